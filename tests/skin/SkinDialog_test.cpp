// The skinned dialog base on the headless display: a small skin written by the test, and the
// default skin that the build generates beside the program.
#include "skin/SkinDialog.h"

#include "skin/CoolButton.h"

#include "host/base/handle.h"
#include "host/base/time.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/module.h"
#include "host/sys/profile.h"
#include "host/user/controls.h"
#include "host/user/sysinfo.h"
#include "platform/LogFile.h"
#include "platform/SkinPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The path comes from the running program and not from the working directory, so the tests can be
// started from anywhere. For /a/bin/tests the result is /a/bin.
std::string BinFolder()
{
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failure returns -1 and ends in an empty folder name.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

// The library is loaded on the first call and kept for the rest of the run. A failed load is kept
// as well, which SetUp turns into a failure of each test.
HMODULE ResLibrary()
{
    static HMODULE s_lib = LoadLibrary((BinFolder() + "/TAVK_Res.dll").c_str());
    return s_lib;
}

// A 24-bit BMP of colour rows made by a function of (x, y).
template <class F> void WriteBmp(const std::string& path, int w, int h, F colour)
{
    // BMP rows are padded to a multiple of four bytes: 30 pixels take 90 bytes and are stored in
    // 92, while 32 pixels take 96 and need no padding.
    const int stride = (w * 3 + 3) & ~3;
    // The pixels follow a file header of 14 bytes and an info header of 40, together 54. The
    // buffer starts as zeros, so the padding and the header fields not set below need no code.
    std::vector<unsigned char> v(54 + static_cast<size_t>(stride) * h, 0);
    // Header numbers are stored with the lowest byte first, whatever the byte order of the
    // machine.
    auto put32 = [&](size_t at, unsigned n) {
        for (int i = 0; i < 4; ++i)
            v[at + i] = static_cast<unsigned char>(n >> (8 * i));
    };
    v[0] = 'B';
    v[1] = 'M';
    put32(2, static_cast<unsigned>(v.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(w));
    // A positive height means that the bottom row comes first in the file, which is why the row is
    // turned round below.
    put32(22, static_cast<unsigned>(h));
    v[26] = 1;
    v[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = colour(x, y);
            // For a 30 x 30 picture the top left pixel is at 54 + 29 * 92 = 2722, at the start of
            // the last row stored.
            size_t at = 54 + static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x) * 3;
            // The file holds blue, green, red, in that order.
            v[at] = GetBValue(c);
            v[at + 1] = GetGValue(c);
            v[at + 2] = GetRValue(c);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    // The ASSERT macros return from the function without a value, so WriteBmp has to return void.
    ASSERT_NE(f, nullptr);
    std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
}

const COLORREF kKey = RGB(255, 0, 255);
const COLORREF kCaption = RGB(0, 0, 200);
const COLORREF kBody = RGB(0, 160, 0);
const COLORREF kInactiveCaption = RGB(100, 100, 100);
// One colour for each cell of a button strip, so a single pixel tells which cell is drawn. The
// tests see the first at rest, the second under the mouse and the third while pressed.
const COLORREF kCells[4] = { RGB(200, 0, 0), RGB(220, 220, 0), RGB(0, 200, 200), RGB(90, 90, 90) };

// Background 30 x 30 (cells of 10): key-colour corners two pixels deep, a caption in the top
// ten rows, a body below.
COLORREF Background(int x, int y, COLORREF caption)
{
    // This is true for four squares of 2 x 2 pixels. It is tested before the caption because the
    // two upper squares lie in the caption's rows.
    bool corner = (x < 2 || x >= 28) && (y < 2 || y >= 28);
    if (corner)
        return kKey;
    return y < 10 ? caption : kBody;
}

class SkinDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // From here time is under the test's control, until TearDown gives the real clock back.
        host::EnableTestClock(true, 1000000);
        host::display::EnsureDisplay();
        ASSERT_NE(ResLibrary(), nullptr);
        // The resource handle and the skin paths are global, so both are saved here for TearDown
        // to put back.
        m_saved = AfxGetResourceHandle();
        AfxSetResourceHandle(ResLibrary());
        m_paths = g_skinPaths;
        char tmpl[] = "/tmp/skindlgXXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs an array it may change
        // and not a literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        WriteBmp(m_dir + "/bk.bmp", 30, 30, [](int x, int y) { return Background(x, y, kCaption); });
        // This name differs from the one above in letter case only. A test that wants the
        // background gone has to remove both files.
        WriteBmp(m_dir + "/BK.bmp", 30, 30, [](int x, int y) { return Background(x, y, kCaption); });
        // Only the caption differs from the active picture, so one caption pixel shows which of
        // the two is in use.
        WriteBmp(m_dir + "/bkna.bmp", 30, 30, [](int x, int y) { return Background(x, y, kInactiveCaption); });
        // 32 columns make four cells of 8, so x / 8 is the cell number: column 17 is in cell 2.
        WriteBmp(m_dir + "/close.bmp", 32, 8, [](int x, int) { return kCells[x / 8]; });
        // The same colours run backwards here, so the maximise button cannot be mistaken for the
        // close button.
        WriteBmp(m_dir + "/max.bmp", 32, 8, [](int x, int) { return kCells[3 - x / 8]; });
        // The first section holds the values common to all skins, and a section with a name after
        // ZKDLG_ replaces single ones for that skin. "Test" is empty and lives on the common
        // values alone, while "NoClose" swaps the close picture for a file that does not exist.
        const std::string ini = "[ZKDLG]\n"
                                "backgrdbmp=bk.bmp\n"
                                "backgrdbmpNA=bkna.bmp\n"
                                "titleclose=close.bmp\n"
                                "CaptionHeight=10\n"
                                "BorderWidth=3\n"
                                "SysBtnRight=2\n"
                                "SysBtnTop=1\n"
                                "titlecolor=255,255,255\n"
                                "ctrlcolor=0,160,0\n"
                                "[ZKDLG_Test]\n"
                                "[ZKDLG_Max]\n"
                                "usetitlemax=1\n"
                                "titlemax=max.bmp\n"
                                "[ZKDLG_Resize]\n"
                                "Resize=1\n"
                                "[ZKDLG_Upper]\n"
                                "backgrdbmp=BK.BMP\n"
                                "[ZKDLG_NoClose]\n"
                                "titleclose=missing.bmp\n";
        FILE* f = std::fopen((m_dir + "/test.thm").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(ini.data(), 1, ini.size(), f);
        std::fclose(f);
        std::snprintf(g_skinPaths.szSkinIni, sizeof g_skinPaths.szSkinIni, "%s/test.thm", m_dir.c_str());
        std::snprintf(g_skinPaths.szSkinFolder, sizeof g_skinPaths.szSkinFolder, "%s/", m_dir.c_str());
        host::display::PumpUntilIdle();
    }
    void TearDown() override
    {
        // The dialogs are locals of the test body and are gone by now; what they left in the queue
        // is handled while the skin files still exist.
        host::display::PumpUntilIdle();
        g_skinPaths = m_paths;
        AfxSetResourceHandle(m_saved);
        // The skin files and any log written beside them go together with the folder.
        std::string cmd = "rm -rf " + m_dir;
        (void)std::system(cmd.c_str());
        host::EnableTestClock(false);
    }
    // A modeless skinned dialog at (100, 80), shown.
    std::unique_ptr<CSkinDialog> Open(const char* skin, UINT id = 29733)
    {
        auto dlg = std::make_unique<CSkinDialog>(id);
        // Without a name the dialog stays unskinned, with the system's own frame.
        if (skin)
            dlg->SetSkinName(skin);
        // A failed creation is handed back as null, which the test of missing pictures relies on.
        if (!dlg->Create(id))
            return nullptr;
        // The fixed place keeps the mouse points of the tests on the screen, and the size stays
        // that of the template.
        dlg->SetWindowPos(nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        dlg->ShowWindow(SW_SHOW);
        host::display::PumpUntilIdle();
        return dlg;
    }
    COLORREF At(CSkinDialog& d, int x, int y) { return host::display::WindowPixel(d.m_hWnd, x, y); }
    // The mask drops the low three bits of red and blue and the low two of green. For 100, 100,
    // 100 this leaves 96, 100, 96. Both sides of a comparison have to go through it.
    static COLORREF Near(COLORREF c) { return c & 0xF8FCF8; } // RGB565 precision of the pictures

    std::string m_dir;
    SkinPaths m_paths;
    HINSTANCE m_saved = nullptr;
};

TEST_F(SkinDialogTest, FrameAndCaptionButtonComeFromTheSkin)
{
    auto dlg = Open("Test");
    ASSERT_NE(dlg, nullptr);
    RECT wr, cr;
    dlg->GetWindowRect(&wr);
    dlg->GetClientRect(&cr);
    const int W = wr.right - wr.left;
    // The client area being as wide as the window shows that the system border is gone.
    EXPECT_EQ(cr.right, W); // no system frame
    EXPECT_EQ(::GetWindowLong(dlg->m_hWnd, GWL_USERDATA), SKINDLG_USERDATA_MARK);
    RECT area;
    dlg->GetClientArea(&area);
    // The left and right margins are BorderWidth, 3, and the top is CaptionHeight, 10.
    EXPECT_EQ(area.left, 3);
    EXPECT_EQ(area.top, 10);
    EXPECT_EQ(area.right, W - 3);
    // The close button: 8 x 8 at the right, 2 pixels in and 1 down.
    RECT btn = dlg->m_SysButtons.m_Buttons[0].rc;
    // SysBtnRight is the gap to the window's right edge, so the button ends at W - 2. Its width of
    // 8 is a quarter of the strip's 32.
    EXPECT_EQ(btn.right, W - 2);
    EXPECT_EQ(btn.top, 1);
    EXPECT_EQ(btn.right - btn.left, 8);
    // Row 4 lies inside the button, which covers rows 1 to 8, and three columns in is clear of its
    // edge.
    EXPECT_EQ(Near(At(*dlg, btn.left + 3, 4)), Near(kCells[0]));
    EXPECT_EQ(Near(At(*dlg, 12, 5)), Near(kCaption));
    EXPECT_EQ(Near(At(*dlg, W / 2, 60)), Near(kBody));
    // Hover, then press, over the button.
    POINT over { wr.left + btn.left + 3, wr.top + 4 };
    // Injected mouse points are screen coordinates, so the window's corner is added to the
    // button's place.
    host::display::InjectMouseMove(over.x, over.y);
    host::display::PumpUntilIdle();
    EXPECT_EQ(Near(At(*dlg, btn.left + 3, 4)), Near(kCells[1]));
    host::display::InjectMouseButton(0, true, over.x, over.y);
    host::display::PumpUntilIdle();
    EXPECT_EQ(Near(At(*dlg, btn.left + 3, 4)), Near(kCells[2]));
    // Released elsewhere on the caption: nothing is posted, the button goes back to normal.
    host::display::InjectMouseMove(wr.left + 12, wr.top + 4);
    // The release is on bare caption, so no button is under it and the dialog has to stay open.
    host::display::InjectMouseButton(0, false, wr.left + 12, wr.top + 4);
    host::display::PumpUntilIdle();
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_EQ(Near(At(*dlg, btn.left + 3, 4)), Near(kCells[0]));
    // Another window active: the inactive background's caption.
    HWND other
        = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 600, 500, 20, 20, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(other);
    host::display::PumpUntilIdle();
    EXPECT_EQ(Near(At(*dlg, 12, 5)), Near(kInactiveCaption));
    // The desktop is shared by the tests, so the extra window must not stay behind.
    DestroyWindow(other);
}

TEST_F(SkinDialogTest, WindowIsCutFromTheKeyColourCorners)
{
    auto dlg = Open("Test");
    ASSERT_NE(dlg, nullptr);
    RECT wr;
    dlg->GetWindowRect(&wr);
    EXPECT_NE(WindowFromPoint(POINT { wr.left, wr.top }), dlg->m_hWnd);
    EXPECT_NE(WindowFromPoint(POINT { wr.right - 1, wr.bottom - 1 }), dlg->m_hWnd);
    // This is the innermost pixel of the bottom left corner. The corners keep their two pixels
    // although the window is much larger than the 30 x 30 picture.
    EXPECT_NE(WindowFromPoint(POINT { wr.left + 1, wr.bottom - 2 }), dlg->m_hWnd);
    // Two pixels in from both edges is the first point outside the corner square, so the cut is
    // checked from both sides.
    EXPECT_EQ(WindowFromPoint(POINT { wr.left + 2, wr.top + 2 }), dlg->m_hWnd);
    EXPECT_EQ(WindowFromPoint(POINT { wr.right - 3, wr.top + 2 }), dlg->m_hWnd);
    EXPECT_EQ(WindowFromPoint(POINT { wr.left + 1, wr.top + 20 }), dlg->m_hWnd);
}

TEST_F(SkinDialogTest, CaptionDragMovesTheWindow)
{
    auto dlg = Open("Test");
    ASSERT_NE(dlg, nullptr);
    RECT before, after;
    dlg->GetWindowRect(&before);
    // Five rows down is inside the caption of ten rows, and 20 columns in is clear of the corner
    // and of the button at the right.
    int x = before.left + 20, y = before.top + 5;
    host::display::InjectMouseButton(0, true, x, y);
    host::display::InjectMouseMove(x + 30, y + 20);
    host::display::InjectMouseButton(0, false, x + 30, y + 20);
    host::display::PumpUntilIdle();
    dlg->GetWindowRect(&after);
    // The window moves by exactly as much as the pointer did between press and release.
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 20);
    // Without "Resize" the edges are not zones: the left edge below the caption is client area.
    EXPECT_EQ(dlg->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(after.left + 1, after.top + 40)), HTCLIENT);
}

TEST_F(SkinDialogTest, ResizeZonesAnswerWhenTheSkinAllowsThem)
{
    auto dlg = Open("Resize");
    ASSERT_NE(dlg, nullptr);
    RECT wr;
    dlg->GetWindowRect(&wr);
    struct Case {
        int x, y;
        LRESULT hit;
    };
    // The points are offsets from the window's corner. At column 40, row 1 is the top edge and row
    // 7 is caption again, so the zone is thinner than the caption's ten rows. Row 5 at the left
    // edge still answers as the corner.
    const Case cases[] = { { 1, 5, HTTOPLEFT }, { 1, 40, HTLEFT }, { wr.right - wr.left - 1, 40, HTRIGHT },
        { 30, wr.bottom - wr.top - 1, HTBOTTOM }, { 40, 1, HTTOP }, { 40, 7, HTCAPTION } };
    for (const Case& c : cases)
        EXPECT_EQ(dlg->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(wr.left + c.x, wr.top + c.y)), c.hit) << c.x;
}

TEST_F(SkinDialogTest, MaximisedWindowHasNoResizeZones)
{
    auto dlg = Open("Resize");
    ASSERT_NE(dlg, nullptr);
    dlg->ShowWindow(SW_MAXIMIZE);
    host::display::PumpUntilIdle();
    ASSERT_TRUE(dlg->IsZoomed());
    RECT wr;
    dlg->GetWindowRect(&wr);
    // The same offset answers HTLEFT in the test above, where the window is not maximised.
    EXPECT_EQ(dlg->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 40)), HTCLIENT);
    EXPECT_EQ(dlg->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(wr.left + 40, wr.top + 5)), HTCAPTION);
    // A press on its caption does not drag it.
    host::display::InjectMouseButton(0, true, wr.left + 40, wr.top + 5);
    host::display::InjectMouseMove(wr.left + 90, wr.top + 45);
    host::display::InjectMouseButton(0, false, wr.left + 90, wr.top + 45);
    host::display::PumpUntilIdle();
    RECT after;
    dlg->GetWindowRect(&after);
    // The pointer went 50 across and 40 down, yet the window must not have moved at all.
    EXPECT_EQ(after.left, wr.left);
    EXPECT_EQ(after.top, wr.top);
    // A double click on the caption of a skin without "usetitlemax" changes nothing.
    dlg->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(wr.left + 40, wr.top + 5));
    EXPECT_TRUE(dlg->IsZoomed());
}

TEST_F(SkinDialogTest, OwnBackgroundServesBothStates)
{
    // "Upper" names its own background, so the common inactive picture is not read.
    auto dlg = Open("Upper");
    ASSERT_NE(dlg, nullptr);
    HWND other
        = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 600, 500, 20, 20, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(other);
    host::display::PumpUntilIdle();
    // The other window is active now, so the normal caption colour shows that the one picture is
    // used for the inactive state too.
    EXPECT_EQ(Near(At(*dlg, 12, 5)), Near(kCaption));
    DestroyWindow(other);
}

TEST_F(SkinDialogTest, CaptionButtonsPostTheirCommands)
{
    auto dlg = Open("Max");
    ASSERT_NE(dlg, nullptr);
    // Buttons are kept from left to right: maximise is 0 and close is 1. The section names no
    // close picture, so that one comes from the common values.
    ASSERT_EQ(dlg->m_SysButtons.m_nCount, 2);
    RECT wr;
    dlg->GetWindowRect(&wr);
    RECT max = dlg->m_SysButtons.m_Buttons[0].rc, close = dlg->m_SysButtons.m_Buttons[1].rc;
    EXPECT_EQ(close.left - max.right, 1);
    EXPECT_EQ(dlg->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(wr.left + max.left + 2, wr.top + 3)), HTMAXBUTTON);
    // Press on the maximise button, release on close: the command of the one under the release.
    host::display::InjectMouseButton(0, true, wr.left + max.left + 2, wr.top + 3);
    // The press and the release are on different buttons on purpose; had the press decided, the
    // window would be maximised and not closed.
    host::display::InjectMouseMove(wr.left + close.left + 2, wr.top + 3);
    host::display::InjectMouseButton(0, false, wr.left + close.left + 2, wr.top + 3);
    host::display::PumpUntilIdle();
    // Closing hides this modeless dialog and keeps its window, so the test can show it again
    // below.
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_EQ(dlg->m_nModalResult, IDCANCEL);
    // The maximise command toggles.
    dlg->ShowWindow(SW_SHOW);
    dlg->SendMessage(WM_COMMAND, IDC_SKINDLG_MAX, 0);
    host::display::PumpUntilIdle();
    EXPECT_TRUE(dlg->IsZoomed());
    dlg->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(wr.left + 5, wr.top + 5));
    // The double click undoes the maximising here because this skin sets "usetitlemax"; with the
    // "Resize" skin it changes nothing.
    EXPECT_FALSE(dlg->IsZoomed());
}

TEST_F(SkinDialogTest, CopyDataTagsHideAndShow)
{
    struct Case {
        bool visibleFirst;
        bool inModal;
        std::vector<ULONG_PTR> sent;
        std::vector<LRESULT> answers;
        bool visibleAfter;
    };
    // Tag 0xEBEBEB00 hides the dialog and remembers whether it was visible; 0xEBEBEB01 brings that
    // state back. In the second row it was hidden before, so it stays hidden, but inside a modal
    // loop, the third row, it is shown all the same. In the last row 0xEBEBEB02 is answered with 1
    // and has no effect, while 0xEBEBEA00 gets 0.
    const Case cases[] = {
        { true, false, { 0xEBEBEB00, 0xEBEBEB01 }, { 1, 1 }, true },
        { false, false, { 0xEBEBEB00, 0xEBEBEB01 }, { 1, 1 }, false },
        { false, true, { 0xEBEBEB00, 0xEBEBEB01 }, { 1, 1 }, true },
        { false, false, { 0xEBEBEB01 }, { 1 }, true }, // visible is what it remembers at first
        { true, false, { 0xEBEBEB02, 0xEBEBEA00 }, { 1, 0 }, true },
    };
    for (const Case& c : cases) {
        auto dlg = Open("Test");
        ASSERT_NE(dlg, nullptr);
        if (!c.visibleFirst)
            dlg->ShowWindow(SW_HIDE);
        // The flag is set by hand, which gives the modal case without running a modal loop.
        dlg->m_bInModal = c.inModal;
        for (size_t i = 0; i < c.sent.size(); ++i) {
            // Only the tag is filled in; the message carries no data.
            COPYDATASTRUCT cds { c.sent[i], 0, nullptr };
            EXPECT_EQ(dlg->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), c.answers[i]);
        }
        EXPECT_EQ(dlg->IsWindowVisible() != FALSE, c.visibleAfter);
    }
    // A dialog without a skin keeps the request too.
    auto plain = Open(nullptr, 29810);
    ASSERT_NE(plain, nullptr);
    COPYDATASTRUCT cds { 0xEBEBEB00, 0, nullptr };
    EXPECT_EQ(plain->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
    EXPECT_FALSE(plain->IsWindowVisible());
    RECT wr, cr;
    plain->GetWindowRect(&wr);
    plain->GetClientRect(&cr);
    EXPECT_LT(cr.right, wr.right - wr.left); // the system frame stays
}

TEST_F(SkinDialogTest, RegionsAreSharedByPictureNameWithoutRegardToCase)
{
    auto a = Open("Test");
    ASSERT_NE(a, nullptr);
    // The cache lives longer than a test and may already hold entries, so the count is compared
    // with itself and not with a fixed number.
    int count = SkinRegionCache::Count();
    auto b = Open("Upper"); // "BK.BMP": the same name in other letters
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SkinRegionCache::Count(), count);
    // Both dialogs hold the same region handle, so neither may delete it while the other is open.
    EXPECT_EQ(a->m_hFrameRgn, b->m_hFrameRgn);
    // Names alike in their first 63 characters are still different pictures.
    std::string stem(63, 'p');
    HRGN r1 = CreateRectRgn(0, 0, 1, 1), r2 = CreateRectRgn(0, 0, 2, 2);
    SkinRegionCache::Add((stem + "1.bmp").c_str(), r1);
    // Only the first name is in the cache yet. A comparison that stopped after 63 characters would
    // hand out r1 here.
    EXPECT_EQ(SkinRegionCache::Find((stem + "2.bmp").c_str()), nullptr);
    SkinRegionCache::Add((stem + "2.bmp").c_str(), r2);
    // Found again under a name with other capitals, and not replaced by the second entry.
    EXPECT_EQ(SkinRegionCache::Find((stem + "1.BMP").c_str()), r1);
    EXPECT_EQ(SkinRegionCache::Find((stem + "2.bmp").c_str()), r2);
}

TEST_F(SkinDialogTest, MissingCloseButtonOrBackgroundFailsCreation)
{
    EXPECT_EQ(Open("NoClose"), nullptr);
    std::remove((m_dir + "/bk.bmp").c_str());
    std::remove((m_dir + "/BK.bmp").c_str());
    EXPECT_EQ(Open("Test"), nullptr);
    CSkinDialog modal(29733);
    modal.SetSkinName("Test");
    // A modal dialog that cannot be built returns -1 at once and never enters its loop.
    EXPECT_EQ(modal.DoModal(), -1);
}

TEST_F(SkinDialogTest, WithoutADeviceContextThePaintIsSkippedWithALogLine)
{
    auto dlg = Open("Test");
    ASSERT_NE(dlg, nullptr);
    // The name is copied into a string of its own because the log is about to get another one.
    const std::string oldLog = theLog.GetFileName();
    const std::string log = m_dir + "/Mahjong.log";
    theLog.SetFileName(log.c_str());
    // Every device context taken: the next paint gets none.
    host::SetHandleLimitsForTest(host::HandleKind::DC, 1, 0, 1);
    std::vector<HDC> held;
    // Contexts are taken until none is left. The bound of 100,000 ends the loop even if the limit
    // set above should not hold.
    for (HDC dc; (dc = ::CreateCompatibleDC(nullptr)) != nullptr && held.size() < 100000;)
        held.push_back(dc);
    dlg->Invalidate();
    // This forces the paint now, while the test still holds the contexts.
    dlg->UpdateWindow();
    host::display::PumpUntilIdle(); // returns: the window is not asked to paint again and again
    for (HDC dc : held)
        ::DeleteDC(dc);
    // The limit and the log name are put back before the text is read, so the dialog can paint
    // again below and nothing more is logged into the folder that TearDown removes.
    host::SetHandleLimitsForTest(host::HandleKind::DC, 0, 0, 0);
    theLog.SetFileName(oldLog.c_str());
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("【CSkinDialog::OnPaint】no device context: the drawing is skipped"), std::string::npos)
        << text;
    // With contexts again it paints as before.
    dlg->Invalidate();
    host::display::PumpUntilIdle();
    EXPECT_EQ(Near(At(*dlg, dlg->m_SysButtons.m_Buttons[0].rc.left + 3, 4)), Near(kCells[0]));
}

TEST_F(SkinDialogTest, DefaultSkinPicture)
{
    // The skin the build generated beside the program.
    ASSERT_TRUE(SetSkinPaths("TAVK", FALSE));
    POINT corner { 140, 120 };
    // The colour is read before the dialog exists, at the very pixel its cut-off corner will
    // cover.
    COLORREF desktop = host::display::ScreenPixel(corner.x, corner.y);
    // Open is not used here, because it would show the dialog before its texts and button are set.
    auto dlg = std::make_unique<CSkinDialog>(29733);
    dlg->SetSkinName("MsgBox");
    ASSERT_TRUE(dlg->Create(29733));
    dlg->SetWindowText("提示");
    dlg->SetDlgItemText(29811, "欢迎来到麻将桌！\n祝你玩得开心。");
    for (int id : { 29852, 29853, 29715, 29716 })
        ::ShowWindow(::GetDlgItem(dlg->m_hWnd, id), SW_HIDE);
    dlg->SendDlgItemMessage(29812, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_ASTERISK)));
    // The message box's own button, as the skinned box attaches it.
    CCoolButton ok;
    // The button is declared after the dialog, so it is destroyed first, while the dialog's window
    // still exists.
    ASSERT_TRUE(ok.AttachSkin(dlg.get(), 29714, dlg->m_szSkinSection, "IDOK", 0, 0, TRUE));
    dlg->SetWindowPos(nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg->ShowWindow(SW_SHOW);
    host::display::PumpUntilIdle();
    RECT wr;
    dlg->GetWindowRect(&wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    std::string out = BinFolder() + "/../test-output";
    // An existing folder makes this call fail, which does no harm; a folder that cannot be written
    // shows up in the next check.
    mkdir(out.c_str(), 0755);
    ASSERT_TRUE(host::display::SaveScreenPng((out + "/skin_dialog.png").c_str()));
    // Key-colour corners show the desktop.
    EXPECT_EQ(host::display::ScreenPixel(wr.left, wr.top), desktop);
    // Title pixels in the title colour, within the caption.
    int titlePixels = 0;
    // Only the 40 columns around the middle are searched, so a title drawn at the left edge would
    // not be counted.
    for (int y = 0; y < dlg->m_nCaptionHeight; ++y)
        for (int x = W / 2 - 20; x < W / 2 + 20; ++x)
            if (host::display::ScreenPixel(wr.left + x, wr.top + y) == dlg->m_crTitle)
                ++titlePixels;
    EXPECT_GT(titlePixels, 10);
    // No frame pixel is the plain dialog grey.
    const COLORREF grey = GetSysColor(COLOR_BTNFACE);
    // The samples are five rows across the whole width and four columns down the whole height.
    // Each match adds 1, so a single grey pixel is enough to fail.
    int greys = 0;
    for (int x = 0; x < W; ++x)
        for (int y : { 0, 5, dlg->m_nCaptionHeight - 1, H - 2, H - 1 })
            greys += host::display::ScreenPixel(wr.left + x, wr.top + y) == grey;
    for (int y = 0; y < H; ++y)
        for (int x : { 0, 2, W - 3, W - 1 })
            greys += host::display::ScreenPixel(wr.left + x, wr.top + y) == grey;
    EXPECT_EQ(greys, 0);
    // Nothing of the key colour shows, the curves of the right-hand corners included.
    int keys = 0;
    // Pure magenta is 0xFF00FF, and the mask turns it into 0xF800F8, so shades that fall on the
    // same reduced colour are caught as well.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            keys += (host::display::ScreenPixel(wr.left + x, wr.top + y) & 0xF8FCF8) == 0xF800F8;
    EXPECT_EQ(keys, 0);
    // The button is the skin's, not the classic grey one.
    EXPECT_EQ(::GetWindowLong(ok.m_hWnd, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_NE(host::display::WindowPixel(ok.m_hWnd, 6, 12), grey);
}

} // namespace

// What the start-up checks of the dialog skin before it connects: each dialog's background, its
// close button and its push buttons' pictures, resolved as the dialog resolves them; the file at
// fault is the picture, or the skin file where it names none.
TEST_F(SkinDialogTest, TheSkinsCheckNamesThePictureOrTheSkinFileThatFails)
{
    // The new entries go into the skin file that SetUp wrote, so the sections from there are still
    // valid.
    const std::string ini = m_dir + "/test.thm";
    WritePrivateProfileString("ZKDLG_Buttons", "IDOK", "close.bmp", ini.c_str());
    WritePrivateProfileString("ZKDLG_Buttons", "IDCANCEL", "gone.bmp", ini.c_str());
    WritePrivateProfileString("ZKDLG_NoBack", "backgrdbmp", "gone.bmp", ini.c_str());
    struct Case {
        const char* name;
        std::vector<LPCSTR> keys;
        std::string failed; // empty: the check passes
    };
    // In the row with two keys the first picture exists and the second does not, so the check has
    // to go on past a good one and name the one that fails.
    const Case cases[] = {
        { "Test", {}, "" }, { "Upper", {}, "" }, { "Buttons", { "IDOK" }, "" },
        { "NoClose", {}, m_dir + "/missing.bmp" }, { "NoBack", {}, m_dir + "/gone.bmp" },
        { "Buttons", { "IDOK", "IDCANCEL" }, m_dir + "/gone.bmp" },
        { "Buttons", { "IDYES" }, ini }, // no picture named, and none of the built-in name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting text shows whether the check wrote to it: a check that passes must leave it
        // alone.
        CString failed = "untouched";
        EXPECT_EQ(CheckDialogSkin(c.name, c.keys.data(), static_cast<int>(c.keys.size()), &failed), c.failed.empty());
        EXPECT_STREQ(failed, c.failed.empty() ? "untouched" : c.failed.c_str());
    }
    // A skin of one line of garbage names no background.
    std::ofstream(ini, std::ios::trunc) << "garbage\n";
    // The stream above is a temporary and closes at the end of its statement, so the garbage is on
    // disk before the file is read.
    CString failed;
    EXPECT_FALSE(CheckDialogSkin("Test", nullptr, 0, &failed));
    // With no picture named there is none to blame, so the skin file itself is reported.
    EXPECT_STREQ(failed, ini.c_str());
}

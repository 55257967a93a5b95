/*
 * Checks an owner-drawn button that takes its look from a strip of state cells named in a skin
 * ini. The fixture makes a real parent and child control, points the global skin paths at a
 * temporary folder and records sounds instead of playing them. A test writes its ini and strip
 * first and attaches afterwards, because the attach picks its strip from them; it then moves the
 * mouse and reads pixels back from the screen. The skin paths and the sound player are globals, so
 * TearDown resets both.
 */
#include "skin/CoolButton.h"

#include "host/picture_writers.h"
#include "host/temp_folder.h"
#include "platform/SkinPaths.h"
#include "skin/window_fixture.h"

#include <sys/stat.h>

using namespace skin_test;

namespace {

// Written as 0xRRGGBB for the bitmap writer; a COLORREF has red in the low byte, so screen
// comparisons go through Ref: 0xC80000 becomes RGB(200, 0, 0).
constexpr uint32_t kCell[4] = { 0xC80000, 0x00C800, 0x0000C8, 0x5A5A5A };
constexpr int kCellW = 20, kCellH = 12;
constexpr int kId = 1;
// The button's top-left on the screen (the parent at 100, 100; the button at 30, 30 in it).
constexpr int kX = 130, kY = 130;

COLORREF Ref(uint32_t rgb) { return RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The sound player is a plain function pointer and can carry no state, so Record reaches the list
// through this static. It outlives a test, which is why SetUp clears it.
std::vector<UINT>& Played()
{
    static std::vector<UINT> s_played;
    return s_played;
}
void Record(UINT id) { Played().push_back(id); }

// A strip of four state cells, and in the five-cell form a mask cell: black in the middle
// (x 2 to 17, y 2 to 9), white around it.
pictures::Bytes Strip(bool fiveCells)
{
    pictures::BmpSpec s;
    s.width = kCellW * (fiveCells ? 5 : 4);
    s.height = kCellH;
    return pictures::MakeBmp(s, [](int x, int y) -> uint32_t {
        int cell = x / kCellW, cx = x % kCellW;
        // Column 87, for instance, is cell 4 at cx 7, so it falls through to the mask.
        if (cell < 4)
            return kCell[cell];
        return (cx >= 2 && cx <= 17 && y >= 2 && y <= 9) ? 0x000000 : 0xFFFFFF;
    });
}

class CoolButtonTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.Ok());
        ::mkdir((folder / "Theme").c_str(), 0755);
        // Must come before the two writes below, or TearDown would restore the test's own paths.
        saved = g_skinPaths;
        std::snprintf(g_skinPaths.szSkinIni, sizeof g_skinPaths.szSkinIni, "%s", (folder / "skin.ini").c_str());
        std::snprintf(g_skinPaths.szSkinFolder, sizeof g_skinPaths.szSkinFolder, "Theme\\");
        Played().clear();
        SetButtonSoundPlayer(Record);
        ASSERT_TRUE(parent.Make(100, 100, 200, 120));
        // Made at 60 x 40, larger than a 20 x 12 cell, so a test can tell that attaching resized
        // it.
        HWND h = ::CreateWindowEx(0, "Button", "OK", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 30, 30, 60, 40,
            parent.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kId)), nullptr, nullptr);
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override
    {
        button.DestroyWindow();
        parent.DestroyWindow();
        SetButtonSoundPlayer(nullptr);
        g_skinPaths = saved;
        WindowTest::TearDown();
    }
    void Write(const char* name, const pictures::Bytes& b)
    {
        ASSERT_TRUE(testing_host::TempFolder::WriteText(folder / name, std::string(b.begin(), b.end())));
    }
    void Ini(const std::string& text) { ASSERT_TRUE(testing_host::TempFolder::WriteText(folder / "skin.ini", text)); }
    // 5 and 6 are the ids that Record later receives for the hover and the press.
    BOOL Attach() { return button.AttachSkin(&parent, kId, "ZKDLG_Test", "IDOK", 5, 6, TRUE); }
    static int Shown()
    {
        // Column 10, row 6 lies inside the mask's black area, so the same probe works for shaped
        // and unshaped buttons.
        COLORREF c = At(kX + 10, kY + 6);
        for (int i = 0; i < 4; ++i)
            if (c == Ref(kCell[i]))
                return i;
        return -1;
    }
    std::vector<WPARAM> PostedCommands()
    {
        // The command is posted, not sent, so it reaches the parent only once the queue is pumped.
        Pump();
        return parent.m_vCommands;
    }

    testing_host::TempFolder folder;
    SkinPaths saved;
    CParentWnd parent;
    CCoolButton button;
};

} // namespace

TEST_F(CoolButtonTest, CommaFormLoadsFiveCellsAndShapesFromTheFifth)
{
    // A value with a comma selects the five-cell form and names the file after the comma. The
    // second test puts x where this one has 1, with the same result.
    Ini("[ZKDLG_Test]\r\nIDOK=1, okbtn.bmp\r\n");
    Write("Theme/okbtn.bmp", Strip(true));
    ASSERT_TRUE(Attach());
    EXPECT_TRUE(button.m_b5Cells);
    EXPECT_EQ(button.m_nID, kId);
    CRect rc;
    button.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(kX, kY, kX + kCellW, kY + kCellH));
    // GetWindowRgn copies into a region that already exists, so an empty one is made first.
    HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(button.m_hWnd, rgn), ERROR);
    RECT box;
    ::GetRgnBox(rgn, &box);
    // The mask is black from 2 to 17 and 2 to 9 inclusive; a region's box excludes its right and
    // bottom edges, hence 18 and 10.
    EXPECT_EQ(CRect(box), CRect(2, 2, 18, 10));
    ::DeleteObject(rgn);
    Pump();
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(At(kX, kY), CParentWnd::kBackground); // outside the shape
}

TEST_F(CoolButtonTest, EmptyValuesFallBackToTheCommonSectionThenDlgButton)
{
    Write("Theme/dlgbutton.bmp", Strip(false));
    Write("Theme/common.bmp", Strip(true));
    Ini("[ZKDLG_Test]\r\nIDOK=\r\n");
    ASSERT_TRUE(Attach());
    // Four cells show that dlgbutton.bmp was taken: common.bmp is on disk too, but no ini entry
    // names it yet.
    EXPECT_FALSE(button.m_b5Cells);
    CRect rc;
    button.GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), kCellW);
    EXPECT_EQ(rc.Height(), kCellH);
    // Frees the id, so that the next attach finds the new control and not this one.
    button.DestroyWindow();

    // Replaces the whole ini, so the dialog's own section is now absent, not merely empty.
    Ini("[ZKDLG]\r\nIDOK=x,common.bmp\r\n");
    HWND h = ::CreateWindowEx(0, "Button", "OK", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 30, 30, 60, 40, parent.m_hWnd,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kId)), nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    CCoolButton second;
    ASSERT_TRUE(second.AttachSkin(&parent, kId, "ZKDLG_Test", "IDOK", 0, 0, TRUE));
    EXPECT_TRUE(second.m_b5Cells);
}

TEST_F(CoolButtonTest, MissingStripOrItemFails)
{
    Ini("[ZKDLG_Test]\r\nIDOK=none.bmp\r\n");
    EXPECT_FALSE(Attach());
    CRect rc;
    button.GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 0);
    EXPECT_EQ(rc.Height(), 0);
    CCoolButton other;
    EXPECT_FALSE(other.AttachSkin(&parent, 99, "ZKDLG_Test", "IDOK", 0, 0, TRUE));
}

TEST_F(CoolButtonTest, StatesSoundsAndTheCommand)
{
    Ini("[ZKDLG_Test]\r\nIDOK=okbtn.bmp\r\n");
    Write("Theme/okbtn.bmp", Strip(false));
    ASSERT_TRUE(Attach());
    Pump();
    EXPECT_EQ(Shown(), 0);
    Move(kX + 5, kY + 5);
    Move(kX + 6, kY + 5); // the same state twice: one hover sound
    EXPECT_EQ(Played(), (std::vector<UINT> { 5 }));
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(button.m_nState, 1);
    EXPECT_EQ(::GetCapture(), button.m_hWnd);

    Button(true, kX + 6, kY + 5);
    EXPECT_EQ(Played(), (std::vector<UINT> { 5, 6 }));
    EXPECT_EQ(Shown(), 2);
    Button(false, kX + 6, kY + 5);
    // The WPARAM is the bare id: the notification code in its high word is 0, the value of
    // BN_CLICKED.
    EXPECT_EQ(PostedCommands(), (std::vector<WPARAM> { kId }));
    EXPECT_EQ(parent.m_vCommandSources[0], 0);
    EXPECT_EQ(Shown(), 1);

    Move(kX + 50, kY + 50);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(Shown(), 0);

    button.EnableWindow(FALSE);
    Pump();
    EXPECT_EQ(Shown(), 3);
}

TEST_F(CoolButtonTest, ReleasingOutsidePostsNoCommand)
{
    Ini("[ZKDLG_Test]\r\nIDOK=okbtn.bmp\r\n");
    Write("Theme/okbtn.bmp", Strip(false));
    ASSERT_TRUE(Attach());
    Move(kX + 5, kY + 5);
    Button(true, kX + 5, kY + 5);
    // Column 40 was inside the control as created but is outside the 20-wide skinned one.
    Move(kX + 40, kY + 5);
    Button(false, kX + 40, kY + 5);
    EXPECT_TRUE(PostedCommands().empty());
    EXPECT_EQ(Shown(), 0);
}

TEST_F(CoolButtonTest, TransparentDrawingShowsTheParentUnderTheKey)
{
    Ini("[ZKDLG_Test]\r\nIDOK=okbtn.bmp\r\n");
    pictures::BmpSpec s;
    s.width = kCellW * 4;
    s.height = kCellH;
    // The left half of every cell is the key colour.
    Write("Theme/okbtn.bmp",
        pictures::MakeBmp(s, [](int x, int) -> uint32_t { return (x % kCellW) < 10 ? 0x00FF00 : kCell[x / kCellW]; }));
    ASSERT_TRUE(Attach());
    button.m_bTransparent = TRUE;
    button.m_crKey = RGB(0, 255, 0);
    // The two fields are set directly after the attach, so a repaint has to be asked for.
    button.Invalidate();
    Pump();
    EXPECT_EQ(At(kX + 3, kY + 6), CParentWnd::kBackground);
    EXPECT_EQ(At(kX + 15, kY + 6), Ref(kCell[0]));
}

TEST_F(CoolButtonTest, TimerBlinksBetweenHoverAndNormalCells)
{
    Ini("[ZKDLG_Test]\r\nIDOK=okbtn.bmp\r\n");
    Write("Theme/okbtn.bmp", Strip(false));
    ASSERT_TRUE(Attach());
    Move(kX + 5, kY + 5);
    ASSERT_EQ(Shown(), 1);
    button.SetTimer(3, 100, nullptr);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        host::display::AdvanceClock(100);
        seen.push_back(Shown());
    }
    // The first tick draws the hover cell again, so the visible change comes with the second.
    EXPECT_EQ(seen, (std::vector<int> { 1, 0, 1, 0 }));
    // Away from the button the timer draws nothing.
    Move(kX + 50, kY + 50);
    host::display::AdvanceClock(100);
    // The last tick above drew the normal cell; a blink still running would show hover here.
    EXPECT_EQ(Shown(), 0);
    button.KillTimer(3);
}

/*
 * Drives an owner-drawn dialog and its title bar and checks where the parts sit, what they draw
 * and how they answer the mouse. Layout and hit codes come from a bare CODTitleBar given a band
 * rectangle; the rest is read from a live window through screen pixels, messages and its window
 * region. The pictures are flat colours, so one pixel tells both the part and its state. Theme
 * values are shared, so the fixture copies them before a test and puts them back once the dialog
 * is gone. Values a dialog has to start with are set before Make creates it.
 */
#include "odctrl/ODDialog.h"

#include "host/dialog_template.h"
#include "host/gdi/region.h"
#include "od_fixture.h"
#include "skin/skin_res_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Key colour handed to LoadStrip for pictures whose corners are to be cut out of the window;
// pictures without a key colour pass -1.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A colour as a picture shows it: through 16 bits (5, 6, 5) and back.
COLORREF Q(COLORREF c)
{
    // The top bits are repeated in the low bits, so 0 stays 0 and the largest value becomes 255.
    // Red 250 gives 31 and comes back as 255; red 100 gives 12 and comes back as 99.
    const int r = GetRValue(c) >> 3, g = GetGValue(c) >> 2, b = GetBValue(c) >> 3;
    return RGB(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
}

// Four states of a button, one colour each: normal, hot, pressed, normal while active.
struct States {
    // The index is the picture's place in the strip. While the dialog is active, a button whose
    // GetButtonState is 0 shows c[3], not c[0].
    COLORREF c[4];
};
// Each button has its own hue and each state its own level, far enough apart to stay distinct
// after the rounding in Q.
constexpr States kClose { { RGB(100, 0, 0), RGB(150, 0, 0), RGB(200, 0, 0), RGB(250, 0, 0) } };
constexpr States kMax { { RGB(0, 100, 0), RGB(0, 150, 0), RGB(0, 200, 0), RGB(0, 250, 0) } };
constexpr States kMin { { RGB(100, 100, 0), RGB(150, 150, 0), RGB(200, 200, 0), RGB(250, 250, 0) } };
constexpr States kZoom { { RGB(0, 100, 100), RGB(0, 150, 150), RGB(0, 200, 200), RGB(0, 250, 250) } };
constexpr COLORREF kSysMenuActive = RGB(0, 0, 200);

void LoadButton(CODImage& img, int w, int h, const States& s)
{
    // The bitmap belongs to this function, which deletes it after the load. The two 4s below go
    // with the strip's four colours.
    HBITMAP bmp = skin_test::MakeStrip(w, h, { s.c[0], s.c[1], s.c[2], s.c[3] });
    img.LoadStrip(bmp, -1, 4, 4, 1, 0, 0);
    DeleteObject(bmp);
}

// The small test skin: a system-menu picture of 16 x 16 and buttons of 16 x 14.
void LoadPictures(CODTitleBar& bar)
{
    // This strip has two states only, and an active dialog shows the second.
    HBITMAP sys = skin_test::MakeStrip(16, 16, { RGB(0, 0, 100), kSysMenuActive });
    bar.m_img[CODTitleBar::kSysMenu].LoadStrip(sys, -1, 2, 2, 1, 0, 0);
    DeleteObject(sys);
    LoadButton(bar.m_img[CODTitleBar::kCloseBtn], 16, 14, kClose);
    LoadButton(bar.m_img[CODTitleBar::kMaxBtn], 16, 14, kMax);
    LoadButton(bar.m_img[CODTitleBar::kMinBtn], 16, 14, kMin);
    LoadButton(bar.m_img[CODTitleBar::kZoomBtn], 16, 14, kZoom);
}

// Each part of the title depends on its own style bit, so tests drop bits from this set to make
// parts disappear. WS_CAPTION contains WS_BORDER.
constexpr DWORD kFull = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Counts WM_CLOSE before the base class handles it, so the count holds whatever the base does with
// the window.
class TestDialog : public CODDialog {
public:
    int m_nCloses = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CLOSE)
            ++m_nCloses;
        return CODDialog::WindowProc(message, wParam, lParam);
    }
};

class ODDialogTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        // Both themes are copied by value before anything below changes them.
        m_dialog = CODDialog::Theme();
        m_title = CODTitleBar::Theme();
        // Equal start and end colours make the gradients flat, so any point can be compared with
        // one colour. Gradients are compared exactly, without Q.
        CODTitleBar::Theme().crStart = CODTitleBar::Theme().crEnd = RGB(0, 0, 120);
        CODDialog::Theme().crClientStart = CODDialog::Theme().crClientEnd = RGB(220, 220, 200);
    }
    void TearDown() override
    {
        // The window goes first, while the test's theme values and the base fixture are still in
        // place.
        m_dlg.reset();
        CODDialog::Theme() = m_dialog;
        CODTitleBar::Theme() = m_title;
        od_test::ODTest::TearDown();
    }
    // A dialog of the style at (100, 100), 300 x 200, with the test skin's pictures.
    TestDialog& Make(DWORD style = kFull, bool pictures = true)
    {
        // A second Make in one test destroys the earlier dialog, so a reference from the first
        // call must not be used afterwards.
        m_dlg = std::make_unique<TestDialog>();
        if (pictures)
            LoadPictures(m_dlg->GetTitleBar());
        // Runs after the pictures are loaded and before the window exists, so creation starts from
        // a layout that fits them.
        m_dlg->RecalcLayout();
        testing_host::TemplateBuilder t(style, 200, 120);
        // EXPECT rather than ASSERT, because ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(m_dlg->CreateIndirect(t.Data(), nullptr));
        // The template's size is in dialog units, which depend on the font; this sets the pixel
        // size the tests count on.
        m_dlg->MoveWindow(100, 100, 300, 200);
        Pump();
        return *m_dlg;
    }

    CODDialog::ThemeValues m_dialog {};
    CODTitleBar::ThemeValues m_title {};
    std::unique_ptr<TestDialog> m_dlg;
};

} // namespace

// Needs no window: the layout follows from the style, the pictures and the band.
TEST_F(ODDialogTest, TitlePartsSitAtTheirDefaultPlaces)
{
    CODTitleBar bar;
    LoadPictures(bar);
    bar.SetStyle(kFull);
    const RECT band { 0, 0, 300, 24 };
    const CODTitleBar::Layout l = bar.GetLayout(band);
    // With buttons 16 wide, close spans 280 to 296, maximise 262 to 278 and minimise 244 to 260.
    // The system-menu picture spans 14 to 30, which leaves 36 to 244 for the text.
    EXPECT_EQ(l.rcClose.right, 296);
    EXPECT_EQ(l.rcMax.right, l.rcClose.left - 2);
    EXPECT_EQ(l.rcMin.right, l.rcMax.left - 2);
    for (const RECT& r : { l.rcClose, l.rcMax, l.rcMin })
        EXPECT_EQ(r.top, (24 - 14) / 2);
    EXPECT_EQ(l.rcSysMenu.left, 14);
    EXPECT_EQ(l.rcSysMenu.top, (24 - 16) / 2);
    EXPECT_EQ(l.rcText.left, l.rcSysMenu.right + 6);
    EXPECT_EQ(l.rcText.right, l.rcMin.left);

    // hit codes, in the order system menu, close, maximise, minimise
    const struct {
        POINT p;
        // rcMax.left and rcMin.right - 1 are the first and last columns inside a button. The point
        // (290, 2) is in the close button's columns but above its top row, 5.
        int hit;
    } hits[] = { { { 20, 12 }, CODTitleBar::kHitSysMenu }, { { 290, 12 }, CODTitleBar::kHitClose },
        { { l.rcMax.left, 12 }, CODTitleBar::kHitMax }, { { l.rcMin.right - 1, 12 }, CODTitleBar::kHitMin },
        { { 150, 12 }, CODTitleBar::kHitNone }, { { 290, 2 }, CODTitleBar::kHitNone } };
    for (const auto& h : hits)
        EXPECT_EQ(bar.HitTest(&band, &h.p), h.hit) << h.p.x << "," << h.p.y;

    // a part whose style bit is missing is neither drawn nor hit; the others move up
    bar.SetStyle(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    const CODTitleBar::Layout n = bar.GetLayout(band);
    EXPECT_TRUE(IsRectEmpty(&n.rcMax));
    EXPECT_EQ(n.rcMin.right, n.rcClose.left - 2);
    // Minimise has moved from 244..260 to 262..278, so the point at 263 now hits it and the point
    // at 245 hits nothing.
    const POINT wasMax { l.rcMax.left + 1, 12 }, wasMin { l.rcMin.left + 1, 12 };
    EXPECT_EQ(bar.HitTest(&band, &wasMax), CODTitleBar::kHitMin);
    EXPECT_EQ(bar.HitTest(&band, &wasMin), CODTitleBar::kHitNone);
    // without a close button the buttons start at the band's right edge
    bar.SetStyle(WS_CAPTION | WS_MAXIMIZEBOX);
    // Without WS_SYSMENU both the close button and the system-menu picture go. Maximise then keeps
    // its gap of 2 from the band's edge, 300 - 2, and the text starts at its own gap of 6.
    EXPECT_EQ(bar.GetLayout(band).rcMax.right, 298);
    EXPECT_EQ(bar.GetLayout(band).rcText.left, 6);
}

TEST_F(ODDialogTest, AButtonsYPlacesItFromTheTopOrFromTheBottom)
{
    CODTitleBar bar;
    LoadPictures(bar);
    bar.SetStyle(kFull);
    const RECT band { 0, 10, 300, 40 };
    const struct {
        // Zero or more counts down from the band's top, 10; a negative y counts up from its
        // bottom, 40, to the button's top edge. So 3 gives 13 and -14 gives 26, where a button 14
        // high ends on the bottom. Centred is 10 + (30 - 14) / 2 = 18.
        int y;
        int top;
    } cases[] = { { 0, 10 }, { 3, 13 }, { -5, 35 }, { -14, 26 }, { CODTitleBar::kCentred, 18 } };
    for (const auto& c : cases) {
        // m_pt is indexed by the kPos constants, not by those used for m_img.
        bar.m_pt[CODTitleBar::kPosClose].y = c.y;
        const RECT r = bar.GetLayout(band).rcClose;
        EXPECT_EQ(r.top, c.top) << c.y;
        // The hit area has to follow the drawn rectangle: its first row hits, the row above does
        // not.
        const POINT first { r.left, r.top }, above { r.left, r.top - 1 };
        EXPECT_EQ(bar.HitTest(&band, &first), CODTitleBar::kHitClose) << c.y;
        EXPECT_NE(bar.HitTest(&band, &above), CODTitleBar::kHitClose) << c.y;
    }
}

TEST_F(ODDialogTest, TheFrameAndTitleAreDrawnAroundTheClientArea)
{
    TestDialog& d = Make();
    // An ASSERT, since every y coordinate below is worked out from this height.
    ASSERT_EQ(d.GetTitleHeight(), 18);
    RECT client;
    d.GetClientRect(&client);
    EXPECT_EQ(client.right, 300 - 4); // two-pixel frame at the sides and the bottom
    // The title takes the place of the top frame, so only the bottom one is subtracted as well:
    // 200 - 18 - 2 = 180.
    EXPECT_EQ(client.bottom, 200 - 18 - 2);
    EXPECT_EQ(d.GetStandardClientSize().cx > 0, true);
    // the active dialog's pictures: state 3 for normal buttons, state 1 for the system menu
    EXPECT_EQ(At(100 + 288, 100 + 9), Q(kClose.c[3]));
    EXPECT_EQ(At(100 + 270, 100 + 9), Q(kMax.c[3]));
    EXPECT_EQ(At(100 + 252, 100 + 9), Q(kMin.c[3]));
    EXPECT_EQ(At(100 + 20, 100 + 9), Q(kSysMenuActive));
    EXPECT_EQ(At(100 + 150, 100 + 1), RGB(0, 0, 120)); // the title's gradient
    EXPECT_EQ(At(100, 100 + 100), RGB(0, 0, 255)); // BorderColor fills the frame
    EXPECT_EQ(At(100 + 150, 100 + 100), RGB(220, 220, 200)); // the client's gradient

    // the title text after the system-menu picture, and the title follows the window text
    CODTxtMov& text = d.GetTitleBar().m_text;
    // A colour used nowhere else in the title, so the scan below can find the text by it.
    text.SetColor(CODTxtMov::kNormal, RGB(255, 255, 0));
    d.SetWindowText("标题");
    Pump();
    // Stays 1000 if no text pixel is found, which then fails the upper bound.
    int first = 1000;
    for (int x = 100; x < 400; ++x)
        for (int y = 100; y < 118; ++y)
            if (At(x, y) == RGB(255, 255, 0))
                first = std::min(first, x - 100);
    // The text area starts at 30 + 6 = 36; the room up to 60 allows for the blank columns before a
    // glyph's ink.
    EXPECT_GE(first, 36);
    EXPECT_LT(first, 60);
    TxtMovItem item;
    text.GetItem(0, 0, item);
    EXPECT_STREQ(item.strText, "标题");
}

TEST_F(ODDialogTest, ButtonsHoverPressAndActOnRelease)
{
    TestDialog& d = Make();
    const int closeX = 100 + 288, maxX = 100 + 270, y = 100 + 9;
    Move(closeX, y);
    EXPECT_EQ(d.GetTitleBar().GetButtonState(CODTitleBar::kClose), 1);
    EXPECT_EQ(At(closeX, y), Q(kClose.c[1]));
    Button(true, closeX, y);
    EXPECT_EQ(At(closeX, y), Q(kClose.c[2]));
    Move(closeX + 2, y + 2); // still over it: still pressed
    EXPECT_EQ(d.GetTitleBar().GetButtonState(CODTitleBar::kClose), 2);
    EXPECT_EQ(d.m_nCloses, 0);
    // into the client area: every button back to normal, and a release there does nothing
    Move(200, 200);
    for (int b = 0; b < CODTitleBar::kButtons; ++b)
        EXPECT_EQ(d.GetTitleBar().GetButtonState(b), 0) << b;
    EXPECT_EQ(At(closeX, y), Q(kClose.c[3]));
    Button(false, 200, 200);
    EXPECT_EQ(d.m_nCloses, 0);

    // maximise acts on its release, and shows the zoom picture while zoomed
    Button(true, maxX, y);
    EXPECT_FALSE(d.IsZoomed());
    Button(false, maxX, y);
    EXPECT_TRUE(d.IsZoomed());
    RECT rc;
    d.GetWindowRect(&rc);
    // Zooming changed the window's width, so the button's place is worked out again. The layout is
    // relative to the window, hence rc.left and rc.top are added.
    const CODTitleBar::Layout l = d.GetTitleBar().GetLayout(RECT { 0, 0, rc.right - rc.left, d.GetTitleHeight() });
    const int zoomX = rc.left + l.rcMax.left + 2, zoomY = rc.top + l.rcMax.top + 2;
    // The zoom picture uses the maximise button's slot, rcMax.
    EXPECT_EQ(At(zoomX, zoomY), Q(kZoom.c[3]));
    Move(zoomX, zoomY);
    EXPECT_EQ(At(zoomX, zoomY), Q(kZoom.c[1]));
    Button(true, zoomX, zoomY);
    Button(false, zoomX, zoomY);
    EXPECT_FALSE(d.IsZoomed());

    // close posts WM_CLOSE on its release
    Button(true, closeX, y);
    Button(false, closeX, y);
    EXPECT_EQ(d.m_nCloses, 1);
}

TEST_F(ODDialogTest, APressOnNoPartOfTheBandMovesTheWindow)
{
    TestDialog& d = Make();
    // Window point (200, 12) lies in the text area, which is no button. Press, move and release
    // are all injected before the one Pump; the shift of 30 in both directions moves the corner
    // from 100 to 130.
    host::display::InjectMouseButton(0, true, 100 + 200, 100 + 12);
    host::display::InjectMouseMove(100 + 230, 100 + 42);
    host::display::InjectMouseButton(0, false, 100 + 230, 100 + 42);
    Pump();
    RECT rc;
    d.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, 130);
    EXPECT_EQ(rc.top, 130);
    // the system-menu picture and a button do not move it
    Button(true, 130 + 288, 130 + 9);
    Move(130 + 250, 130 + 60);
    Button(false, 130 + 250, 130 + 60);
    d.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, 130);
}

TEST_F(ODDialogTest, WithoutCaptionAndBorderThereIsNoNonClientArea)
{
    TestDialog& d = Make(WS_POPUP | WS_VISIBLE, false);
    RECT client;
    d.GetClientRect(&client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(At(100, 100), RGB(220, 220, 200)); // no frame: the client fill reaches the corner
    // a region of the caller's is kept through a size change
    d.SetWindowRgn(CreateEllipticRgn(0, 0, 300, 200), TRUE);
    d.MoveWindow(100, 100, 300, 210);
    Pump();
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    // ERROR would mean the window has no region at all. The corner point lies outside the ellipse
    // and (150, 100) is its centre.
    ASSERT_NE(GetWindowRgn(d.m_hWnd, r), ERROR);
    EXPECT_FALSE(PtInRegion(r, 1, 1));
    EXPECT_TRUE(PtInRegion(r, 150, 100));
    DeleteObject(r);

    // with a border only: the frame all round
    TestDialog& b = Make(WS_POPUP | WS_VISIBLE | WS_BORDER, false);
    b.GetClientRect(&client);
    EXPECT_EQ(client.right, 296);
    EXPECT_EQ(client.bottom, 196);
    EXPECT_EQ(At(100, 100), RGB(0, 0, 255));
}

TEST_F(ODDialogTest, TheWindowRegionIsCutFromTheKeyColours)
{
    CODTitleBar::Theme().nBkMode = 1;
    // Built by hand instead of through Make, because the background pictures must be loaded before
    // RecalcLayout.
    m_dlg = std::make_unique<TestDialog>();
    CODTitleBar& bar = m_dlg->GetTitleBar();
    // Gives MakeStrip a test for a 3 x 3 square whose top left is (cx, cy) in the picture's own
    // coordinates.
    auto corner = [](int cx, int cy) {
        return [cx, cy](int x, int y) { return x >= cx && x < cx + 3 && y >= cy && y < cy + 3; };
    };
    HBITMAP start = skin_test::MakeStrip(20, 18, { RGB(0, 0, 150) }, corner(0, 0));
    HBITMAP centre = skin_test::MakeStrip(4, 18, { RGB(0, 0, 160) });
    HBITMAP end = skin_test::MakeStrip(20, 18, { RGB(0, 0, 170) }, corner(17, 0));
    HBITMAP lb = skin_test::MakeStrip(6, 6, { RGB(0, 90, 0) }, corner(0, 3));
    bar.m_img[CODTitleBar::kStart].LoadStrip(start, kMagenta, 1, 1, 1, 0, 0);
    bar.m_img[CODTitleBar::kCenter].LoadStrip(centre, -1, 1, 1, 1, 0, 0);
    bar.m_img[CODTitleBar::kEnd].LoadStrip(end, kMagenta, 1, 1, 1, 0, 0);
    m_dlg->GetFrame().m_imgCorner[CODSkinFrame::kLeftBottom].LoadStrip(lb, kMagenta, 1, 1, 1, 0, 0);
    for (HBITMAP h : { start, centre, end, lb })
        DeleteObject(h);
    m_dlg->RecalcLayout();
    testing_host::TemplateBuilder t(kFull, 200, 120);
    ASSERT_TRUE(m_dlg->CreateIndirect(t.Data(), nullptr));
    m_dlg->MoveWindow(100, 100, 300, 200);
    Pump();
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(m_dlg->m_hWnd, r), ERROR);
    // Each corner is probed at its outermost pixel, at the last one cut and at the first one kept.
    // The end picture starts at 300 - 20 = 280, so its square at 17 covers 297 to 299. The corner
    // picture starts at 200 - 6 = 194, so its square at 3 covers rows 197 to 199.
    const struct {
        int x, y;
        bool in;
    } probes[]
        = { { 0, 0, false }, { 2, 2, false }, { 3, 3, true }, { 299, 0, false }, { 297, 2, false }, { 296, 3, true },
              { 150, 0, true }, { 0, 199, false }, { 2, 197, false }, { 3, 196, true }, { 150, 100, true } };
    for (const auto& p : probes)
        EXPECT_EQ(PtInRegion(r, p.x, p.y) != 0, p.in) << p.x << "," << p.y;
    DeleteObject(r);
    EXPECT_EQ(At(100 + 10, 100 + 10), Q(RGB(0, 0, 150)));
    EXPECT_EQ(At(100 + 150, 100 + 10), Q(RGB(0, 0, 160)));
}

TEST_F(ODDialogTest, TheLoaderReadsTheDialogsSection)
{
    EXPECT_EQ(ODSetThemeLoader(ODSLOT_DIALOG, &CODDialog::LoadTheme), &CODDialog::LoadTheme);
    ASSERT_TRUE(testing_host::TempFolder::MakeDir(m_tmp / "skin"));
    {
        // The resource file is copied next to the ini file. The inner block closes both streams,
        // so the copy is complete on disk before ODInitialize runs.
        std::ifstream in(od_test::DefaultSkinDir() + "/ODCtrlRes.dll", std::ios::binary);
        std::ofstream out(m_tmp / "skin/ODCtrlRes.dll", std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_TRUE(testing_host::TempFolder::WriteText(m_tmp / "skin/skin.ini",
        "[ODDialog]\nTitleExitBtnPos=(10,-3)\nTxtMovNormalColor=#1#2#3\nTitleMove=1.5\nClientBkMode=1\n"
        "BorderColor=#9#9#9\n"));
    ASSERT_TRUE(ODInitialize(od_test::WinPath(m_tmp / "skin/skin.ini").c_str(), 1));
    const CODTitleBar::ThemeValues& t = CODTitleBar::Theme();
    EXPECT_EQ(t.pt[CODTitleBar::kPosClose].x, 10);
    EXPECT_EQ(t.pt[CODTitleBar::kPosClose].y, -3);
    EXPECT_EQ(t.pt[CODTitleBar::kPosMax].x, 2); // missing keys keep their values
    EXPECT_EQ(t.crText, RGB(1, 2, 3));
    EXPECT_STREQ(t.szMove, "1.5");
    EXPECT_EQ(CODDialog::Theme().nClientBkMode, 1);
    EXPECT_EQ(CODDialog::Theme().crBorder, RGB(9, 9, 9));

    // a moving title runs on the dialog's timer 60004 in the non-client area
    TestDialog& d = Make();
    d.SetWindowText("moving");
    Pump();
    EXPECT_TRUE(d.GetTitleBar().m_text.IsRunning());
    host::display::AdvanceClock(25 * 4);
    // Four timer steps of 25 ms at 1.5 each give 6.0, which a float holds exactly.
    EXPECT_EQ(d.GetTitleBar().m_text.GetRowOffset(0), 6.0f);
}

// Checks only that the picture could be saved. Start and end colours differ here, so real
// gradients show.
TEST_F(ODDialogTest, Screenshot)
{
    CODTitleBar::Theme().crStart = RGB(26, 104, 84);
    CODTitleBar::Theme().crEnd = RGB(84, 178, 148);
    CODDialog::Theme().crBorder = RGB(26, 104, 84);
    CODDialog::Theme().crClientStart = RGB(246, 241, 226);
    CODDialog::Theme().crClientEnd = RGB(226, 222, 204);
    TestDialog& d = Make();
    d.SetWindowText("自绘对话框");
    Pump();
    EXPECT_TRUE(skin_test::SaveShot("od_dialog.png"));
}

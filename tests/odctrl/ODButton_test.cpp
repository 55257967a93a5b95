/*
 * Checks CODButton by injecting input, pumping messages and reading pixels back, and also covers
 * check, radio, default and focus behaviour, skin values, and the free functions for picture
 * layout and darkening. ODButtonTest makes a parent at a fixed place and gives each state its own
 * colour. Make adds a button, Do or Click brings it into a state, and In or Shows tells what it
 * displays. Colours and image ids are static members shared by all buttons, so the fixture saves
 * them before a test and restores them after it.
 */
#include "odctrl/ODButton.h"

#include "host/picture_writers.h"
#include "host/user/dialog.h"
#include "od_fixture.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODListBox.h"
#include "odctrl/SBContainerWnd.h"
#include "skin/GdiHelpers.h"
#include "skin/skin_res_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Off the screen's origin, so a mix-up of screen and client coordinates shows in the pixels read.
constexpr int kParentX = 100, kParentY = 100;
// Stands for no colour: given with a picture it names no see-through key, and given for a state it
// leaves the face unpainted.
constexpr COLORREF kNone = static_cast<COLORREF>(-1);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A parent whose own map also answers the click of button 20.
class CMapParent : public skin_test::CParentWnd {
public:
    int m_nMapClicks = 0;
    afx_msg void OnButton20() { ++m_nMapClicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMapParent, skin_test::CParentWnd)
ON_BN_CLICKED(20, OnButton20)
END_MESSAGE_MAP()

// Every class-wide value, kept and put back around each test.
struct ButtonSkin {
    COLORREF colors[ODBTN_COLOR_COUNT];
    // The sizes 8 and 6 must agree with the lists in Ints and Trans and with the loops in Save and
    // Restore; another class-wide value needs a change in all of them.
    int ints[8];
    COLORREF trans[6];
    // Hands out addresses, so Save and Restore walk one list in one order and slot k means the
    // same variable in both.
    static std::array<int*, 8> Ints()
    {
        return { &CODButton::s_nImageChecked, &CODButton::s_nImageUnchecked, &CODButton::s_nImageRadioed,
            &CODButton::s_nImageUnradioed, &CODButton::s_nImageOut, &CODButton::s_nImageIn,
            &CODButton::s_nSizeToContent, &CODButton::s_nMakeIrregular };
    }
    static std::array<COLORREF*, 6> Trans()
    {
        return { &CODButton::s_crTransChecked, &CODButton::s_crTransUnchecked, &CODButton::s_crTransRadioed,
            &CODButton::s_crTransUnradioed, &CODButton::s_crTransOut, &CODButton::s_crTransIn };
    }
    void Save()
    {
        std::memcpy(colors, CODButton::s_crColors, sizeof colors);
        for (size_t k = 0; k < 8; ++k)
            ints[k] = *Ints()[k];
        for (size_t k = 0; k < 6; ++k)
            trans[k] = *Trans()[k];
    }
    void Restore() const
    {
        std::memcpy(CODButton::s_crColors, colors, sizeof colors);
        for (size_t k = 0; k < 8; ++k)
            *Ints()[k] = ints[k];
        for (size_t k = 0; k < 6; ++k)
            *Trans()[k] = trans[k];
    }
};

HBITMAP Solid(int cx, int cy, COLORREF c) { return skin_test::MakeStrip(cx, cy, { c }); }

// The parent's pixels as the 16-bit snapshot keeps them.
COLORREF Round565(COLORREF c)
{
    // Red and blue keep 5 bits and green keeps 6, and the top bits then fill the gap below. Red
    // 200 becomes 25, then 200 | 6 = 206; green 100 becomes 25, then 100 | 1 = 101; 255 stays 255.
    const int r = GetRValue(c) >> 3, g = GetGValue(c) >> 2, b = GetBValue(c) >> 3;
    return RGB((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}
// Expected where a button paints the parent's snapshot as its own face. Where the button's region
// is cut away, the parent paints itself and kBackground appears unrounded.
const COLORREF kParentSeen = Round565(skin_test::CParentWnd::kBackground);

// Built from the iterators, so zero bytes inside the picture file do not end the string.
std::string Bytes(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }

class ODButtonTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        // Saved before the first assignment below, or Restore would put the test's own colours
        // back.
        m_skin.Save();
        COLORREF* c = CODButton::s_crColors;
        // No two states share a background, so a single pixel tells which state was drawn. The
        // constants kBkIn, kBkOut, kBkFocus, kLight and kDark repeat these values and must change
        // with them.
        c[ODBTN_BK_IN] = RGB(0, 200, 0);
        c[ODBTN_FG_IN] = RGB(255, 255, 255);
        c[ODBTN_BK_OUT] = RGB(0, 0, 160);
        c[ODBTN_FG_OUT] = RGB(255, 255, 0);
        c[ODBTN_BK_FOCUS] = RGB(160, 160, 0);
        c[ODBTN_FG_FOCUS] = RGB(0, 255, 255);
        c[ODBTN_SOLID_BORDER] = RGB(10, 10, 10);
        c[ODBTN_3D_TOPLEFT] = RGB(250, 250, 250);
        c[ODBTN_3D_BOTTOMRIGHT] = RGB(40, 40, 40);
        ASSERT_TRUE(m_parent.Make(kParentX, kParentY, 400, 300));
    }
    void TearDown() override
    {
        // The button objects end while their parent still exists, and the class-wide values return
        // only after the buttons and the parent window are gone.
        m_vButtons.clear();
        if (m_hPlain)
            DestroyWindow(m_hPlain);
        m_parent.DestroyWindow();
        m_skin.Restore();
        od_test::ODTest::TearDown();
    }
    // A button of the parent at (x, y) of its client area.
    CODButton& Make(DWORD style, int x = 10, int y = 10, int cx = 60, int cy = 24, UINT id = 20, const char* text = "")
    {
        // Each button is held through a pointer, so a reference returned earlier stays valid when
        // the vector grows.
        m_vButtons.push_back(std::make_unique<CODButton>());
        CODButton& b = *m_vButtons.back();
        // EXPECT instead of ASSERT, because ASSERT returns without a value and this function has
        // to return a reference.
        EXPECT_TRUE(b.Create(text, WS_CHILD | WS_VISIBLE | style, RECT { x, y, x + cx, y + cy }, &m_parent, id));
        // siblings in the order made, as a dialog lays out its items
        SetWindowPos(b.m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        Pump();
        return b;
    }
    // Takes client coordinates and converts them, since At reads by screen position.
    static COLORREF In(const CODButton& b, int x, int y)
    {
        POINT p { x, y };
        ClientToScreen(b.m_hWnd, &p);
        return At(p.x, p.y);
    }
    // Looks for an exact match anywhere in the client area, for text and pictures whose place the
    // test does not want to fix.
    static bool Shows(const CODButton& b, COLORREF c)
    {
        RECT rc;
        GetClientRect(b.m_hWnd, &rc);
        for (int y = 0; y < rc.bottom; ++y)
            for (int x = 0; x < rc.right; ++x)
                if (In(b, x, y) == c)
                    return true;
        return false;
    }
    static POINT Centre(const CODButton& b)
    {
        RECT rc;
        GetWindowRect(b.m_hWnd, &rc);
        return POINT { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
    }
    static void Click(const CODButton& b)
    {
        // Moves the clock on before each click, so that two clicks on the same point are not
        // joined into a double click.
        host::display::AdvanceClock(1000);
        const POINT c = Centre(b);
        Button(true, c.x, c.y);
        Button(false, c.x, c.y);
    }

    CMapParent m_parent;
    std::vector<std::unique_ptr<CODButton>> m_vButtons;
    // A plain "Button" window without a CODButton object; one test makes it, and TearDown destroys
    // it if it is set.
    HWND m_hPlain = nullptr;
    ButtonSkin m_skin;
};

const COLORREF kBkIn = RGB(0, 200, 0), kBkOut = RGB(0, 0, 160), kBkFocus = RGB(160, 160, 0);
const COLORREF kLight = RGB(250, 250, 250), kDark = RGB(40, 40, 40);

enum class Act { None, Focus, Hover, HoverAndLeave, Press, Disable };

// Acts at the button's centre and pumps at the end, so the new state is painted when the caller
// reads pixels. The mouse stays where the act left it, and after Press the mouse button is still
// down; the caller has to undo both.
void Do(Act act, CODButton& b)
{
    RECT rc;
    GetWindowRect(b.m_hWnd, &rc);
    const int x = (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
    switch (act) {
    case Act::None:
        break;
    case Act::Focus:
        b.SetFocus();
        break;
    case Act::Hover:
        host::display::InjectMouseMove(x, y);
        break;
    case Act::HoverAndLeave:
        host::display::InjectMouseMove(x, y);
        // The button must take in the hover before the mouse goes away, otherwise there would be
        // no hovered state to leave.
        host::display::PumpUntilIdle();
        host::display::InjectMouseMove(rc.right + 40, y);
        break;
    case Act::Press:
        host::display::InjectMouseButton(0, true, x, y);
        break;
    case Act::Disable:
        b.EnableWindow(FALSE);
        break;
    }
    host::display::PumpUntilIdle();
}

} // namespace

TEST_F(ODButtonTest, PushButtonStatesWithAndWithoutPictures)
{
    // The button is 60 x 24, so (59, 23) is its last pixel. A picture of 20 x 20 starts at (0, 0)
    // and covers the first two points but not the third. When pressed it moves to (1, 1): (5, 5)
    // is still red while (0, 0) shows the background.
    const struct {
        const char* what;
        Act act;
        bool pictures;
        COLORREF inside; // at (5, 5)
        COLORREF corner; // at (0, 0)
        COLORREF farCorner; // at the bottom-right
    } cases[] = {
        { "normal", Act::None, false, kBkOut, kBkOut, kBkOut },
        { "focused", Act::Focus, false, kBkFocus, kBkFocus, kBkFocus },
        { "hovered: raised", Act::Hover, false, kBkIn, kLight, kDark },
        { "left again", Act::HoverAndLeave, false, kBkOut, kBkOut, kBkOut },
        { "pressed: sunken", Act::Press, false, kBkIn, kDark, kLight },
        { "disabled", Act::Disable, false, kBkOut, kBkOut, kBkOut },
        { "normal: the out picture", Act::None, true, kBlue, kBlue, kBkOut },
        { "focused: the out picture", Act::Focus, true, kBlue, kBlue, kBkFocus },
        { "hovered: the in picture", Act::Hover, true, kRed, kRed, kBkIn },
        { "pressed: the in picture one pixel on", Act::Press, true, kRed, kBkIn, kBkIn },
        { "disabled: the out picture", Act::Disable, true, kBlue, kBlue, kBkOut },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CODButton& b = Make(0, 10, 10, 60, 24, 21);
        // Make was given style 0, a plain push button; the class turns it into an owner-drawn one.
        ASSERT_EQ(b.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
        if (c.pictures) {
            // Without a border the corner pixel belongs to the picture. With one, as in the other
            // branch, hovering shows a light top left and a dark bottom right, and pressing swaps
            // them.
            b.SetDrawBorder(FALSE, TRUE);
            ASSERT_EQ(b.SetBitmaps(TRUE, Solid(20, 20, kRed), kNone, Solid(20, 20, kBlue), kNone), 0u);
        } else {
            b.SetDrawBorder(TRUE, TRUE);
        }
        Do(c.act, b);
        EXPECT_EQ(In(b, 5, 5), c.inside);
        EXPECT_EQ(In(b, 0, 0), c.corner);
        EXPECT_EQ(In(b, 59, 23), c.farCorner);
        // Released outside the button, so no click follows, and the next button starts neither
        // pressed nor hovered.
        host::display::InjectMouseButton(0, false, 390, 290);
        host::display::InjectMouseMove(390, 290);
        Pump();
        // Make puts new windows at the bottom of the sibling order, so a button left here would
        // cover the next one at the same place.
        m_vButtons.clear();
    }
}

TEST_F(ODButtonTest, AnInPictureAloneServesEveryState)
{
    for (Act act : { Act::None, Act::Focus, Act::Hover, Act::Disable }) {
        CODButton& b = Make(0, 10, 10, 60, 24, 21);
        // The null second picture leaves the out state without one of its own, and the in picture
        // has to stand in for it.
        ASSERT_EQ(b.SetBitmaps(TRUE, Solid(20, 20, kRed), kNone, nullptr, kNone), 0u);
        Do(act, b);
        EXPECT_EQ(In(b, 5, 5), kRed) << static_cast<int>(act);
        host::display::InjectMouseMove(390, 290);
        Pump();
        m_vButtons.clear();
    }
}

TEST_F(ODButtonTest, TextColoursFollowTheState)
{
    // The grey of the disabled row is none of the colours given in SetUp, so it must come from the
    // button's own drawing of disabled text.
    const struct {
        Act act;
        COLORREF text;
    } cases[] = { { Act::None, RGB(255, 255, 0) }, { Act::Focus, RGB(0, 255, 255) }, { Act::Hover, RGB(255, 255, 255) },
        { Act::Disable, RGB(128, 128, 128) } };
    for (const auto& c : cases) {
        CODButton& b = Make(0, 10, 10, 80, 30, 21, "MMM");
        Do(c.act, b);
        EXPECT_TRUE(Shows(b, c.text)) << static_cast<int>(c.act);
        host::display::InjectMouseMove(390, 290);
        Pump();
        m_vButtons.clear();
    }
}

TEST_F(ODButtonTest, CheckBoxTextStandsLeftAndPushButtonTextCentred)
{
    // Scans column by column, so the first hit is the left edge of the text; -1 means no ink at
    // all. The limits 100 and 30 are the size of both buttons below.
    auto firstInkColumn = [](const CODButton& b, COLORREF ink) {
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 30; ++y)
                if (In(b, x, y) == ink)
                    return x;
        return -1;
    };
    CODButton& push = Make(0, 10, 10, 100, 30, 21, "MM");
    CODButton& check = Make(BS_AUTOCHECKBOX, 10, 50, 100, 30, 22, "MM");
    const int pushLeft = firstInkColumn(push, RGB(255, 255, 0));
    // Centred text of width w starts at (100 - w) / 2, so a start between 31 and 49 fits a text 38
    // down to 2 pixels wide.
    EXPECT_GT(pushLeft, 30);
    EXPECT_LT(pushLeft, 50);
    // the margin of the picture (3) and the text offset (2) before a check box's text
    const int checkLeft = firstInkColumn(check, CODButton::s_crColors[ODBTN_CHECK_FG_OUT]);
    // 3 + 2 = 5 is the earliest column; the few columns up to 8 leave room for the blank beside
    // the first letter.
    EXPECT_GE(checkLeft, 5);
    EXPECT_LT(checkLeft, 9);
}

TEST_F(ODButtonTest, CheckBoxesToggleAndTakeBmSetCheck)
{
    CODButton& b = Make(BS_AUTOCHECKBOX, 10, 10, 60, 24, 20);
    ASSERT_TRUE(b.IsCheckBox());
    // For a check box the first picture means checked and the second unchecked, so red and blue
    // tell the state on screen.
    ASSERT_EQ(b.SetBitmaps(TRUE, Solid(10, 10, kRed), kNone, Solid(10, 10, kBlue), kNone), 0u);
    Pump();
    // a see-through face: the parent's pixels beside the picture
    EXPECT_EQ(In(b, 50, 12), kParentSeen);
    EXPECT_TRUE(Shows(b, kBlue));
    Click(b);
    EXPECT_EQ(b.GetCheck(), 1);
    EXPECT_TRUE(Shows(b, kRed));
    EXPECT_FALSE(Shows(b, kBlue));
    Click(b);
    EXPECT_EQ(b.GetCheck(), 0);
    EXPECT_TRUE(Shows(b, kBlue));
    // the reflected handler and the parent's own map both saw every click, and the button took the focus
    EXPECT_EQ(m_parent.m_nMapClicks, 2);
    EXPECT_EQ(GetFocus(), b.m_hWnd);
    // The values 1 and 2 check the box, 0 and 5 clear it. The rows alternate between the two, so a
    // message that was ignored would leave the wrong state behind.
    const struct {
        WPARAM value;
        LRESULT check;
    } sets[] = { { 2, 1 }, { 0, 0 }, { 1, 1 }, { 5, 0 } };
    for (const auto& s : sets) {
        EXPECT_EQ(b.SendMessage(BM_SETCHECK, s.value), 0);
        EXPECT_EQ(b.SendMessage(BM_GETCHECK), s.check) << s.value;
    }
    // a push button keeps no check
    CODButton& push = Make(0, 100, 10);
    push.SendMessage(BM_SETCHECK, 1);
    EXPECT_EQ(push.GetCheck(), 0);
}

TEST_F(ODButtonTest, ARadioClickClearsOnlyTheCheckedRadiosOfThisClassInItsGroup)
{
    // WS_GROUP starts a group, and sibling order decides who belongs to it: r1, r2 and the plain
    // button form the first, r3 opens the second.
    CODButton& r1 = Make(BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 60, 20, 31);
    CODButton& r2 = Make(BS_AUTORADIOBUTTON, 10, 40, 60, 20, 32);
    m_hPlain = CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 10, 70, 60, 20,
        m_parent.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(33)), nullptr, nullptr);
    // Sent to the bottom as Make does, so it stands between r2 and r3 and thus inside the first
    // group.
    SetWindowPos(m_hPlain, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    CODButton& r3 = Make(BS_AUTORADIOBUTTON | WS_GROUP, 10, 100, 60, 20, 34);
    ASSERT_TRUE(r1.IsRadio() && r2.IsRadio() && r3.IsRadio());
    EXPECT_TRUE(r1.SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON);
    // r1, r3 and the plain button are all checked before the click, so each one shows afterwards
    // whether it was cleared or spared.
    r1.SendMessage(BM_SETCHECK, 1);
    r3.SendMessage(BM_SETCHECK, 1);
    SendMessage(m_hPlain, BM_SETCHECK, BST_CHECKED, 0);
    Click(r2);
    EXPECT_EQ(r2.GetCheck(), 1);
    EXPECT_EQ(r1.GetCheck(), 0);
    EXPECT_EQ(SendMessage(m_hPlain, BM_GETCHECK, 0, 0), BST_CHECKED); // another kind of window
    EXPECT_EQ(r3.GetCheck(), 1); // the next group
    Click(r2); // again: stays checked
    EXPECT_EQ(r2.GetCheck(), 1);
}

TEST_F(ODButtonTest, BmSetStyleMakesTheDefaultAndKeepsTheFaceOwnerDrawn)
{
    CODButton& b = Make(0);
    EXPECT_FALSE(b.IsDefault());
    EXPECT_TRUE(b.SendMessage(WM_GETDLGCODE) & DLGC_UNDEFPUSHBUTTON);
    // The message carries a plain button type. Stored as it is, it would replace BS_OWNERDRAW in
    // the type bits, so the default role has to be kept apart from the style and reported through
    // IsDefault and WM_GETDLGCODE.
    b.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_TRUE(b.IsDefault());
    EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_TRUE(b.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON);
    b.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_FALSE(b.IsDefault());
    EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_TRUE(Make(BS_DEFPUSHBUTTON, 100, 10).IsDefault());

    // a dialog's default role reaches it, and it takes the dialog's font
    host::user::DialogTemplate t;
    t.dwStyle = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 100;
    t.cy = 60;
    t.bHasFont = true;
    t.wPointSize = 12;
    t.strFace = "宋体";
    host::user::DialogItem item;
    item.dwStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    item.x = 5;
    item.y = 5;
    item.cx = 40;
    item.cy = 14;
    item.dwId = 40;
    item.strClass = "Button";
    t.vItems.push_back(item);
    HWND dlg = host::user::CreateDialogFromTemplate(t, nullptr, m_parent.m_hWnd, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    {
        // Lives in an inner scope, so the object ends before its dialog is destroyed below.
        CODButton inDialog;
        ASSERT_TRUE(inDialog.SubclassDlgItem(40, CWnd::FromHandle(dlg)));
        // The dialog passes the role on to item 40 with BM_SETSTYLE, the same message as sent by
        // hand above.
        SendMessage(dlg, DM_SETDEFID, 40, 0);
        EXPECT_TRUE(inDialog.IsDefault());
        EXPECT_EQ(inDialog.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
        // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels; the minus sign marks a
        // character height.
        EXPECT_EQ(inDialog.GetLogFont().lfHeight, -16);
        EXPECT_EQ(b.GetLogFont().lfHeight, -14); // not in a dialog: its own font
        EXPECT_STREQ(b.GetLogFont().lfFaceName, "宋体");
    }
    DestroyWindow(dlg);
}

TEST_F(ODButtonTest, SizeToContentFromTheSkinCutsTheWindowFromThePicture)
{
    // 20 x 10: a key colour in the left four columns, green elsewhere
    pictures::BmpSpec spec;
    spec.width = 20;
    spec.height = 10;
    // Both values read the same with red and blue swapped, so the byte order of the pixels does
    // not matter here.
    const std::vector<BYTE> bmp = pictures::MakeBmp(spec, [](int x, int) { return x < 4 ? 0xFF00FFu : 0x00FF00u; });
    // The skin makes image 5 the in picture, names magenta as its key, and turns on both sizing to
    // the picture and the cut-out region for buttons made later.
    ASSERT_TRUE(od_test::StartPackageSkin(m_tmp,
        "[Resource]\r\nZKImage5=btn.bmp\r\n[ODButton]\r\nImageBtnIn=5\r\nTransBtnIn=#255#0#255\r\nSetSizeToContent="
        "1\r\n"
        "DefaultMakeIrregular=1\r\n",
        { od_pack::PackEntry { "btn.bmp", Bytes(bmp) } }));
    EXPECT_EQ(CODButton::s_nImageIn, 5);
    CODButton& b = Make(0, 10, 10, 50, 50);
    RECT rc;
    b.GetWindowRect(&rc);
    // Make asked for 50 x 50; the button took the picture's size instead.
    EXPECT_EQ(rc.right - rc.left, 20);
    EXPECT_EQ(rc.bottom - rc.top, 10);
    Pump();
    EXPECT_EQ(In(b, 10, 5), RGB(0, 255, 0));
    // outside the region the parent's pixels stay
    EXPECT_EQ(In(b, 2, 5), skin_test::CParentWnd::kBackground);
    // pictures a caller set stay over a theme change
    ASSERT_EQ(b.SetBitmaps(TRUE, Solid(20, 10, kRed), kNone, nullptr, kNone), 0u);
    // Reloading the skin's picture here would bring the green back, so red proves that the
    // caller's picture stays.
    b.SendMessage(ODGetThemeMessage());
    Pump();
    EXPECT_EQ(In(b, 10, 5), kRed);
}

TEST_F(ODButtonTest, ThemeColoursFollowUnlessSetForTheButton)
{
    CODButton& b = Make(0);
    // Set before the skin is loaded, so the theme message below has a private colour to leave
    // alone.
    b.SetColor(ODBTN_BK_OUT, RGB(7, 7, 7), TRUE);
    ASSERT_TRUE(od_test::StartPackageSkin(m_tmp, "[ODButton]\r\nColorBkOut=#1#2#3\r\nColorBkFocus=#4#5#6\r\n"));
    EXPECT_EQ(CODButton::s_crColors[ODBTN_BK_OUT], RGB(1, 2, 3));
    EXPECT_EQ(CODButton::s_crColors[ODBTN_BK_IN], kBkIn); // missing keys keep their value
    b.SendMessage(ODGetThemeMessage());
    EXPECT_EQ(b.GetColor(ODBTN_BK_OUT), RGB(7, 7, 7));
    EXPECT_EQ(b.GetColor(ODBTN_BK_FOCUS), RGB(4, 5, 6));
    // Gives up the button's private colour and takes the class-wide one, here (1, 2, 3) from the
    // skin.
    b.SetDefaultColors(FALSE, FALSE);
    EXPECT_EQ(b.GetColor(ODBTN_BK_OUT), RGB(1, 2, 3));
}

TEST_F(ODButtonTest, SeeThroughAndMissingBackgrounds)
{
    CODButton& b = Make(0);
    b.SetDrawTransparent(TRUE);
    Pump();
    EXPECT_EQ(In(b, 5, 5), kParentSeen);
    // without a colour for its state the face keeps what it showed
    CODButton& c = Make(0, 100, 10);
    // Makes sure the face was painted once; without that, the same colour after the repaint would
    // not prove that it was kept.
    ASSERT_EQ(In(c, 5, 5), kBkOut);
    c.SetColor(ODBTN_BK_OUT, kNone, TRUE);
    c.Invalidate();
    Pump();
    EXPECT_EQ(In(c, 5, 5), kBkOut);
}

TEST_F(ODButtonTest, SettersRefuseValuesOutOfRange)
{
    CODButton& b = Make(0);
    // Refused values return a code that differs by setter: 4 for the alignment, 6 for the pressed
    // style, 3 for the colour index. Accepted ones return 0. Colour 14 is the highest index taken
    // and 15 the first refused.
    const struct {
        const char* what;
        std::function<DWORD()> call;
        DWORD result;
    } cases[] = {
        { "align 4", [&] { return b.SetAlign(4, TRUE); }, 4 },
        { "align 2", [&] { return b.SetAlign(2, TRUE); }, 0 },
        { "pressed style 2", [&] { return b.SetPressedStyle(2, TRUE); }, 6 },
        { "pressed style 1", [&] { return b.SetPressedStyle(1, TRUE); }, 0 },
        { "colour 15", [&] { return b.SetColor(15, kRed, TRUE); }, 3 },
        { "colour 14", [&] { return b.SetColor(14, kRed, TRUE); }, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(b.GetColor(14), kRed);
    // a bitmap whose size cannot be read leaves both slots empty
    HBITMAP gone = Solid(4, 4, kRed);
    DeleteObject(gone);
    // Fills the first slot, so the failing call after it has a picture to clear.
    ASSERT_EQ(b.SetBitmaps(FALSE, Solid(4, 4, kBlue), kNone, nullptr, kNone), 0u);
    EXPECT_EQ(b.SetBitmaps(FALSE, gone, kNone, nullptr, kNone), 1u);
    // The picture object itself remains; an empty slot is recognised by its missing pixel bits.
    EXPECT_EQ(b.GetPicture(0).m_pDib->m_pBits, nullptr);
    EXPECT_EQ(b.GetPicture(1).m_pDib->m_pBits, nullptr);
}

TEST_F(ODButtonTest, DisablingMovesTheFocusOnlyWhenTheButtonHadIt)
{
    CODButton& b1 = Make(WS_TABSTOP, 10, 10);
    CODButton& b2 = Make(WS_TABSTOP, 100, 10, 60, 24, 22);
    CODButton& b3 = Make(WS_TABSTOP, 200, 10, 60, 24, 23);
    // The next tab stop follows the sibling order that Make sets up, so b2 is the one after b1.
    b1.SetFocus();
    b1.EnableWindow(FALSE);
    EXPECT_EQ(GetFocus(), b2.m_hWnd);
    // the focus elsewhere stays where it is
    b1.EnableWindow(TRUE);
    // The focus goes to b3 and not to b2, so a wrong move to the next tab stop would be noticed.
    b3.SetFocus();
    b1.EnableWindow(FALSE);
    EXPECT_EQ(GetFocus(), b3.m_hWnd);
    // with no other tab stop the parent takes it
    b1.EnableWindow(TRUE);
    b2.EnableWindow(FALSE);
    b3.EnableWindow(FALSE);
    b1.SetFocus();
    b1.EnableWindow(FALSE);
    EXPECT_EQ(GetFocus(), m_parent.m_hWnd);
}

TEST(ODButtonLayout, PictureAndTextAreaByAlignment)
{
    const RECT item { 0, 0, 100, 40 };
    const POINT org { 3, 3 };
    // The item is 100 x 40, the picture 20 x 20, the margin 3. Left: x from 3 to 23, y from (40 -
    // 20) / 2 = 10, text from 23. Top: y from 3, x from (100 - 20) / 2 = 40, text from 20, without
    // the margin. Right: x from 100 - 3 - 20 = 77, text between 3 and 77. Alignment 3 puts the
    // picture at the origin and leaves the text area whole.
    const struct {
        int align;
        BOOL text;
        RECT picture;
        RECT area;
    } cases[] = {
        { 0, TRUE, { 3, 10, 23, 30 }, { 23, 0, 100, 40 } },
        { 0, FALSE, { 40, 10, 60, 30 }, item },
        { 1, TRUE, { 40, 3, 60, 23 }, { 0, 20, 100, 40 } },
        { 1, FALSE, { 40, 10, 60, 30 }, item },
        { 2, TRUE, { 77, 10, 97, 30 }, { 3, 0, 77, 40 } },
        { 2, FALSE, { 40, 0, 60, 20 }, item },
        { 3, TRUE, { 0, 0, 20, 20 }, item },
        { 3, FALSE, { 0, 0, 20, 20 }, item },
    };
    for (const auto& c : cases) {
        // The function changes the area it is given, so each case starts again from the whole
        // item.
        RECT area = item;
        const RECT pic = ButtonPictureRect(c.align, c.text, item, &area, org, 20, 20);
        EXPECT_TRUE(EqualRect(&pic, &c.picture)) << c.align << c.text;
        EXPECT_TRUE(EqualRect(&area, &c.area)) << c.align << c.text;
    }
}

TEST(ODButtonDarken, KeyPixelsStayAndTheRestDarkens)
{
    const COLORREF key = RGB(255, 0, 255);
    HBITMAP src = skin_test::MakeStrip(2, 1, { RGB(200, 100, 40), key });
    // The factor is the share of light taken away: 0.25 turns 200, 100, 40 into 150, 75, 30, and
    // 1.0 gives black. 0.0 and the out-of-range 1.5 leave the colours as they are.
    const struct {
        double factor;
        COLORREF first;
    } cases[]
        = { { 0.25, RGB(150, 75, 30) }, { 1.0, RGB(0, 0, 0) }, { 0.0, RGB(200, 100, 40) }, { 1.5, RGB(200, 100, 40) } };
    for (const auto& c : cases) {
        HBITMAP out = DarkenBitmap(src, 4, 1, key, c.factor);
        ASSERT_NE(out, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, out);
        EXPECT_EQ(GetPixel(dc, 0, 0), c.first) << c.factor;
        EXPECT_EQ(GetPixel(dc, 2, 0), key) << c.factor;
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(out);
    }
    EXPECT_EQ(DarkenBitmap(nullptr, 4, 1, key), nullptr);
    // The source served all the calls above and still belongs to the caller.
    DeleteObject(src);
}

TEST_F(ODButtonTest, ADarkenedCopyServesAsTheOutPicture)
{
    CODButton& b = Make(0);
    // The constant in the place of the second bitmap asks for a darkened copy of the first one.
    ASSERT_EQ(b.SetBitmaps(TRUE, Solid(10, 10, RGB(0, 0, 248)), kNone, ODBTN_DARKEN_IN, kNone), 0u);
    EXPECT_EQ(b.GetPicture(1).m_cx, 10);
    const int in = GetBValue(b.GetPicture(0).m_pDib->GetPixel(3, 3));
    const int out = GetBValue(b.GetPicture(1).m_pDib->GetPixel(3, 3));
    // Three quarters of the blue remain, for example 186 of 248; the slack of 8 is one step of a
    // 5-bit channel.
    EXPECT_NEAR(out, in * 3 / 4, 8);
    // drawn in the normal state
    Pump();
    EXPECT_EQ(In(b, 5, 5), b.GetPicture(1).m_pDib->GetPixel(3, 3));
}

TEST_F(ODButtonTest, DefaultSkinOnScreen)
{
    // Loading a whole skin also changes the list box and the scroll container, which ButtonSkin
    // does not cover, so their values are kept here and put back at the end.
    const COLORREF listColours[] = { CODListBox::s_crNormalBk, CODListBox::s_crSelBk, CODListBox::s_crNormalText,
        CODListBox::s_crSelText, CODListBox::s_crHotText };
    const int scrollSize = CSBContainerWnd::s_nScrollSize, scrollImage = CSBContainerWnd::s_nScrollImageId;
    const std::string ini = od_test::WinPath(od_test::DefaultSkinDir() + "/TAVK_skn.ini");
    ASSERT_TRUE(ODInitialize(ini.c_str(), 1));
    {
        CSBContainerWnd box;
        CODListBox list;
        const RECT rc { 10, 10, 170, 130 };
        ASSERT_TRUE(box.Create(&rc, &m_parent, 5, WS_CHILD | WS_VISIBLE | WS_BORDER));
        RECT client;
        box.GetClientRect(&client);
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, client, &box, 6));
        box.m_pChild = &list;
        // Fourteen rows of 12 pixels need 168, more than the box's height of 120, so the list has
        // to scroll.
        for (int i = 1; i <= 14; ++i)
            list.AddString(("语音包 " + std::to_string(i)).c_str());
        list.SetCurSel(2);
        // Starts from the selected index 2, so one step down makes index 3 hot.
        list.SendMessage(WM_KEYDOWN, VK_DOWN, 0); // the fourth row hot
        CODButton& ok = Make(WS_TABSTOP, 190, 10, 72, 24, 21, "确定");
        CODButton& hot = Make(WS_TABSTOP, 270, 10, 72, 24, 22, "取消");
        Make(BS_AUTOCHECKBOX, 190, 50, 100, 20, 23, "播放音效").SendMessage(BM_SETCHECK, 1);
        Make(BS_AUTORADIOBUTTON | WS_GROUP, 190, 76, 100, 20, 24, "普通话").SendMessage(BM_SETCHECK, 1);
        Make(BS_AUTORADIOBUTTON, 190, 100, 100, 20, 25, "粤语");
        const POINT c = Centre(hot);
        Move(c.x, c.y);
        Pump();
        // The box stands at 10 inside the parent and has a border of 1, which puts the list's
        // corner at 100 + 11 = 111 on the screen.
        const int lx = kParentX + 11, ly = kParentY + 11;
        EXPECT_EQ(At(lx + 120, ly + 2), RGB(246, 241, 226)); // the list's normal background
        // Index 3 starts 3 * 12 = 36 pixels down; two more lie inside the row, and x = 120 is to
        // the right of the short texts.
        EXPECT_EQ(At(lx + 120, ly + 3 * 12 + 2), RGB(44, 140, 114)); // the hot row
        EXPECT_EQ(In(ok, 3, 3), RGB(58, 150, 122));
        EXPECT_EQ(In(hot, 3, 3), RGB(84, 178, 148));
        EXPECT_TRUE(box.GetScrollBar(1)->HasPicture());
        EXPECT_TRUE(skin_test::SaveShot("od_listbox_buttons.png"));
        m_vButtons.clear();
    }
    CODListBox::s_crNormalBk = listColours[0];
    CODListBox::s_crSelBk = listColours[1];
    CODListBox::s_crNormalText = listColours[2];
    CODListBox::s_crSelText = listColours[3];
    CODListBox::s_crHotText = listColours[4];
    CSBContainerWnd::s_nScrollSize = scrollSize;
    CSBContainerWnd::s_nScrollImageId = scrollImage;
}

/*
 * Drives the skinned combo box inside a dialog with simulated mouse, keyboard and focus input, and
 * compares the notifications the dialog receives with exact expected sequences. MakeDialog builds
 * the dialog, fills a standard combo box and has it replaced; Open then clicks the drop button,
 * and input passes through ModalPreTranslate on its way. DialogProc appends each code to the list
 * behind Notes, which outlives a single test, so the helpers clear it once setup noise has passed.
 * Colours, image ids and scroll sizes are static in the classes under test, so the fixture saves
 * and restores them.
 */
#include "odctrl/ODComboBox.h"

#include "host/display/headless.h"
#include "host/user/dialog.h"
#include "host/user/sysinfo.h"
#include "od_fixture.h"
#include "odctrl/ODCtrl.h"
#include "skin/skin_res_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT kComboId = 1021;
constexpr UINT kEditId = 1020;
constexpr WORD kSelChange = CBN_SELCHANGE, kSetFocus = CBN_SETFOCUS, kKillFocus = CBN_KILLFOCUS,
               kDropDown = CBN_DROPDOWN, kCloseUp = CBN_CLOSEUP, kSelEndOk = CBN_SELENDOK,
               kSelEndCancel = CBN_SELENDCANCEL;
using Codes = std::vector<WORD>;

HWND g_hDialog = nullptr;

// The combo box's notifications, as the dialog receives them.
Codes& Notes()
{
    static Codes s_codes;
    return s_codes;
}

INT_PTR CALLBACK DialogProc(HWND, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_COMMAND && LOWORD(wp) == kComboId)
        Notes().push_back(HIWORD(wp));
    // TRUE for WM_INITDIALOG lets the dialog manager set the initial focus; for other messages the
    // FALSE result leaves the default handling to it, WM_COMMAND included.
    return msg == WM_INITDIALOG;
}

// The modal loop's order: the windows' own pre-translation, climbing from a popup to its owner,
// then the dialog manager.
BOOL ModalPreTranslate(HWND, MSG* msg)
{
    // The windows go first because IsDialogMessage turns keys such as Enter, Escape and the arrows
    // into dialog navigation; once it has taken one, no control can pre-translate it any more.
    if (CWnd::WalkPreTranslateTree(nullptr, msg))
        return TRUE;
    return g_hDialog && IsDialogMessage(g_hDialog, msg);
}

class ODComboBoxTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        m_crBk = CODComboBox::s_crBk;
        m_nIn = CODComboBox::s_nImageDropBtnIn;
        m_nOut = CODComboBox::s_nImageDropBtnOut;
        // TearDown restores these five by index, so the order here and there must stay the same.
        m_list = { CODListBox::s_crNormalBk, CODListBox::s_crSelBk, CODListBox::s_crNormalText, CODListBox::s_crSelText,
            CODListBox::s_crHotText };
        m_nScrollSize = CSBContainerWnd::s_nScrollSize;
        m_nScrollImage = CSBContainerWnd::s_nScrollImageId;
        host::display::SetPreTranslateHook(&ModalPreTranslate);
        Notes().clear();
    }
    void TearDown() override
    {
        // The combo box object goes while its dialog still exists; the hook is removed only after
        // both, and the base class is torn down last, in the reverse of SetUp.
        m_pCombo.reset();
        if (g_hDialog)
            DestroyWindow(g_hDialog);
        g_hDialog = nullptr;
        host::display::SetPreTranslateHook(nullptr);
        host::ClearSystemOverrides();
        CODComboBox::s_crBk = m_crBk;
        CODComboBox::s_nImageDropBtnIn = m_nIn;
        CODComboBox::s_nImageDropBtnOut = m_nOut;
        CODListBox::s_crNormalBk = m_list[0];
        CODListBox::s_crSelBk = m_list[1];
        CODListBox::s_crNormalText = m_list[2];
        CODListBox::s_crSelText = m_list[3];
        CODListBox::s_crHotText = m_list[4];
        CSBContainerWnd::s_nScrollSize = m_nScrollSize;
        CSBContainerWnd::s_nScrollImageId = m_nScrollImage;
        od_test::ODTest::TearDown();
    }
    // A dialog at (x, y) with an edit, the standard combo box 1021 (60 units of drop-down, so
    // 90 pixels) holding the strings, and an OK button, the combo box replaced.
    void MakeDialog(const std::vector<std::string>& strings, int x = 100, int y = 100, bool replace = true)
    {
        host::user::DialogTemplate t;
        t.dwStyle = WS_POPUP | WS_VISIBLE | WS_BORDER | DS_SETFONT;
        t.cx = 140;
        t.cy = 90;
        t.bHasFont = true;
        t.wPointSize = 9;
        t.strFace = "宋体";
        // The order of the calls to this lambda is the tab order: edit, combo box, OK. WS_TABSTOP
        // is added to each item, which the tab position test relies on.
        auto item = [&](const char* cls, DWORD style, short ix, short iy, short cx, short cy, DWORD id) {
            host::user::DialogItem i;
            i.strClass = cls;
            i.dwStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | style;
            i.x = ix;
            i.y = iy;
            i.cx = cx;
            i.cy = cy;
            i.dwId = id;
            t.vItems.push_back(i);
        };
        item("Edit", 0, 5, 5, 80, 12, kEditId);
        item("ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, 5, 22, 80, 60, kComboId);
        item("Button", BS_PUSHBUTTON, 5, 70, 40, 14, IDOK);
        g_hDialog = host::user::CreateDialogFromTemplate(t, nullptr, nullptr, &DialogProc, 0);
        ASSERT_NE(g_hDialog, nullptr);
        SetWindowPos(g_hDialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // The strings go into the standard control before the replacement, so finding them later
        // in the new list proves they were carried over.
        for (const std::string& s : strings)
            SendDlgItemMessage(g_hDialog, kComboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
        if (replace) {
            m_pCombo = std::make_unique<CODComboBox>();
            ASSERT_TRUE(m_pCombo->ReplaceDlgItem(kComboId, CWnd::FromHandle(g_hDialog)));
        }
        Pump();
        Notes().clear();
    }
    CODComboBox& Combo() { return *m_pCombo; }
    CODComboLB& Popup() { return *Combo().GetComboLB(); }
    CODListBox& List() { return *Popup().m_pList; }
    static RECT ScreenRect(HWND h)
    {
        RECT rc;
        GetWindowRect(h, &rc);
        return rc;
    }
    static POINT Centre(HWND h)
    {
        const RECT rc = ScreenRect(h);
        return POINT { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
    }
    static void ClickAt(POINT p)
    {
        host::display::AdvanceClock(1000); // never a double click
        Button(true, p.x, p.y);
        Button(false, p.x, p.y);
    }
    void Open()
    {
        // Works only from the closed state, because a click on the button of an open popup closes
        // it. Clearing the record at the end drops CBN_DROPDOWN and the focus codes, so what a
        // test reads afterwards comes from its own actions. A failed ASSERT here leaves only this
        // helper, not the calling test.
        ClickAt(Centre(Combo().GetButton()->m_hWnd));
        ASSERT_TRUE(Combo().GetDroppedState());
        ASSERT_TRUE(Popup().IsWindowVisible());
        Notes().clear();
    }
    // The screen point of a row of the open list.
    POINT Row(int row)
    {
        // Rows are 12 pixels high and the point is the middle of one: row 2 unscrolled gives y = 2
        // * 12 + 6 = 30, and with the list scrolled by 24 it gives 6. The result is valid only
        // while the list keeps this scroll position.
        POINT p { 20, row * 12 + 6 - List().GetScrollPos(SB_VERT) };
        ClientToScreen(List().m_hWnd, &p);
        return p;
    }
    static void Key(UINT vk)
    {
        host::display::InjectKey(vk, true);
        host::display::InjectKey(vk, false);
        Pump();
    }
    CString EditText() { return Combo().GetEdit()->GetText(); }

    std::unique_ptr<CODComboBox> m_pCombo;
    COLORREF m_crBk = 0;
    int m_nIn = 0, m_nOut = 0;
    std::vector<COLORREF> m_list;
    int m_nScrollSize = 0, m_nScrollImage = 0;
};

const std::vector<std::string> kFruit { "苹果", "香蕉", "橙子", "葡萄", "西瓜" };

} // namespace

TEST_F(ODComboBoxTest, ReplacingKeepsTheStringsTheirOrderAndTheTabPosition)
{
    MakeDialog(kFruit);
    EXPECT_EQ(GetDlgItem(g_hDialog, kComboId), Combo().m_hWnd); // the standard item is gone
    ASSERT_EQ(Combo().GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        CString s;
        List().GetText(i, s);
        EXPECT_STREQ(s, kFruit[static_cast<size_t>(i)].c_str()) << i;
    }
    const HWND edit = GetDlgItem(g_hDialog, kEditId);
    EXPECT_EQ(GetNextDlgTabItem(g_hDialog, edit, FALSE), Combo().m_hWnd);
    EXPECT_EQ(GetNextDlgTabItem(g_hDialog, Combo().m_hWnd, FALSE), GetDlgItem(g_hDialog, IDOK));
    RECT client;
    Combo().GetClientRect(&client);
    EXPECT_EQ(client.bottom, 20);
    // The mask leaves out the class-specific low word. WS_VSCROLL, which the standard item was
    // created with, is not among the expected bits: the face itself has no scroll bar.
    EXPECT_EQ(Combo().GetStyle() & 0xFFFF0000u, 0x50810000u);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetProp(Combo().m_hWnd, "ODComboBox")), 0x100Au);
    // the parts: an edit part and a drop button of the face's height, the button at the right
    const RECT face = ScreenRect(Combo().m_hWnd);
    const RECT btn = ScreenRect(Combo().GetButton()->m_hWnd);
    const RECT ed = ScreenRect(Combo().GetEdit()->m_hWnd);
    EXPECT_EQ(btn.right - btn.left, 20);
    EXPECT_EQ(btn.bottom - btn.top, 20);
    EXPECT_EQ(btn.right, face.right - 1);
    EXPECT_EQ(ed.right, btn.left);
    EXPECT_TRUE(Combo().GetEdit()->IsWindowVisible()); // always editable after a replacement
    EXPECT_FALSE(Popup().IsWindowVisible());
    // open: as wide as the face, as high as the item's dropped rectangle
    Open();
    const RECT pop = ScreenRect(Popup().m_hWnd);
    EXPECT_EQ(pop.right - pop.left, face.right - face.left);
    EXPECT_EQ(pop.bottom - pop.top, 90);
    EXPECT_EQ(pop.left, face.left);
    EXPECT_EQ(pop.top, face.bottom);
    // the container's bars are as wide as the drop button
    EXPECT_EQ(Popup().m_pContainer->GetVertBarWidth(), 20);
}

TEST_F(ODComboBoxTest, OpeningAndEveryClosingPathNotifyOnce)
{
    MakeDialog(kFruit);
    // This first popup is left open; the SetFocus at the top of the loop closes it before the
    // first path opens its own.
    ClickAt(Centre(Combo().GetButton()->m_hWnd));
    EXPECT_EQ(Notes(), Codes { kDropDown });
    EXPECT_EQ(GetFocus(), Popup().m_hWnd);

    struct Path {
        const char* what;
        std::function<void()> act;
        Codes expected;
    };
    // Each entry pairs one way of closing with the exact codes it sends. The double click message
    // is sent alone, without the press that would come before it from a real mouse, so nothing new
    // is selected and kSelChange is absent; its y of 18 lies in row 1. The click on row 2 runs
    // before Enter, so Enter reports kSelChange for a row that is already selected.
    const Path paths[] = {
        { "the drop button's command", [&] { Combo().SendMessage(WM_COMMAND, CODComboBox::kButtonId, 0); },
            Codes { kSelEndOk, kCloseUp } },
        { "a press on the face", [&] { ClickAt(Centre(Combo().GetEdit()->m_hWnd)); },
            Codes { kSelEndCancel, kCloseUp } },
        { "a press on the drop button: closed once, not opened again",
            [&] { ClickAt(Centre(Combo().GetButton()->m_hWnd)); }, Codes { kSelEndCancel, kCloseUp } },
        { "a click on an item", [&] { ClickAt(Row(2)); }, Codes { kSelChange, kSelEndOk, kCloseUp } },
        { "a double click on an item", [&] { List().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 18)); },
            Codes { kSelEndOk, kCloseUp } },
        { "Enter", [&] { Key(VK_RETURN); }, Codes { kSelChange, kSelEndOk, kCloseUp } },
        { "Escape", [&] { Key(VK_ESCAPE); }, Codes { kSelEndCancel, kCloseUp } },
        { "the focus to another window", [&] { SetFocus(GetDlgItem(g_hDialog, kEditId)); },
            Codes { kSelEndCancel, kCloseUp } },
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.what);
        // Starts each path with the focus outside the combo box and the popup closed, whatever the
        // previous path left.
        SetFocus(GetDlgItem(g_hDialog, kEditId));
        Pump();
        Open();
        p.act();
        Pump();
        Codes seen;
        // Focus codes depend on where the focus goes after closing, so only the remaining codes
        // are compared, still in order.
        for (WORD c : Notes())
            if (c != kSetFocus && c != kKillFocus)
                seen.push_back(c);
        EXPECT_EQ(seen, p.expected);
        EXPECT_FALSE(Combo().GetDroppedState());
        EXPECT_FALSE(Popup().IsWindowVisible());
    }
    // the click took the third item into the face
    EXPECT_EQ(Combo().GetCurSel(), 2);
    EXPECT_STREQ(EditText(), "橙子");
}

TEST_F(ODComboBoxTest, TheFocusMovingToTheOwnBarOrListKeepsThePopupOpen)
{
    std::vector<std::string> many;
    // Twenty rows of 12 pixels need 240, far more than the popup's 90, so the vertical bar is
    // shown and can take the focus.
    for (int i = 0; i < 20; ++i)
        many.push_back("第" + std::to_string(i) + "项");
    MakeDialog(many);
    Open();
    CODScrollBarCtrl* bar = Popup().m_pContainer->GetScrollBar(1);
    ASSERT_TRUE(bar->IsWindowVisible());
    bar->SetFocus();
    Pump();
    EXPECT_TRUE(Combo().GetDroppedState());
    // The popup does more than stay open: the focus given to its bar comes back to it, so later
    // keys still reach it.
    EXPECT_EQ(GetFocus(), Popup().m_hWnd);
    List().SetFocus();
    Pump();
    EXPECT_TRUE(Combo().GetDroppedState());
    EXPECT_TRUE(Notes().empty());
    // a later loss still closes it
    SetFocus(GetDlgItem(g_hDialog, kEditId));
    Pump();
    EXPECT_FALSE(Combo().GetDroppedState());
}

TEST_F(ODComboBoxTest, ArrowKeysTakeTheItemsAndEscapeKeepsTheLastOne)
{
    MakeDialog(kFruit);
    Open();
    Key(VK_DOWN); // nothing selected yet: the first item
    EXPECT_EQ(Notes(), Codes { kSelChange });
    EXPECT_STREQ(EditText(), "苹果");
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_UP);
    EXPECT_EQ(Notes(), (Codes { kSelChange, kSelChange, kSelChange, kSelChange }));
    EXPECT_STREQ(EditText(), "香蕉");
    EXPECT_TRUE(Combo().GetDroppedState());
    Notes().clear();
    // The arrow keys have already taken their items into the face, so cancelling does not bring
    // back the empty selection from before the popup opened.
    Key(VK_ESCAPE);
    EXPECT_EQ(Notes(), (Codes { kSelEndCancel, kCloseUp }));
    EXPECT_STREQ(EditText(), "香蕉");
    EXPECT_EQ(Combo().GetCurSel(), 1);
}

TEST_F(ODComboBoxTest, EnterWithOnlyAHotItemChoosesIt)
{
    MakeDialog(kFruit);
    Open();
    Move(Row(3).x, Row(3).y); // hot and selected
    List().ClearSelection(); // the hot item alone
    ASSERT_EQ(List().GetHotItem(), 3);
    Notes().clear();
    Key(VK_RETURN);
    // the selection taken from the click path, then once more from Enter's own report
    EXPECT_EQ(Notes(), (Codes { kSelChange, kSelEndOk, kCloseUp, kSelChange }));
    EXPECT_EQ(Combo().GetCurSel(), 3);
    EXPECT_STREQ(EditText(), "葡萄");
    EXPECT_FALSE(Popup().IsWindowVisible());
}

TEST_F(ODComboBoxTest, FocusNotificationsAndTheEditPartRepainted)
{
    MakeDialog(kFruit);
    Combo().SetFocus();
    Pump();
    // the face passes the focus on to its edit part at once
    EXPECT_EQ(Notes(), (Codes { kSetFocus, kKillFocus }));
    EXPECT_EQ(GetFocus(), Combo().GetEdit()->m_hWnd);
    // the drop button losing the focus repaints the edit part
    Combo().GetButton()->SetFocus();
    Pump();
    RECT dirty;
    // The edit part must have nothing to repaint beforehand, or the check after the focus change
    // would prove nothing. No Pump follows that SetFocus, because painting would empty the update
    // region before it is read.
    ASSERT_FALSE(GetUpdateRect(Combo().GetEdit()->m_hWnd, &dirty, FALSE));
    SetFocus(GetDlgItem(g_hDialog, kEditId));
    EXPECT_TRUE(GetUpdateRect(Combo().GetEdit()->m_hWnd, &dirty, FALSE));
}

TEST_F(ODComboBoxTest, TypingInTheEditPartReportsAnEditChange)
{
    MakeDialog(kFruit);
    Combo().GetEdit()->SetFocus();
    Pump();
    Notes().clear();
    host::display::InjectText("ab");
    Pump();
    EXPECT_STREQ(EditText(), "ab");
    EXPECT_EQ(Notes(), (Codes { CBN_EDITCHANGE, CBN_EDITCHANGE }));
    // a choice taken into the face is no edit
    Notes().clear();
    Combo().SetCurSel(1);
    Pump();
    EXPECT_EQ(Notes(), (Codes { kSelChange, kSelChange }));
}

// The edit part has the class library's default class, so a double click reaches it and
// selects its whole text.
TEST_F(ODComboBoxTest, ADoubleClickInTheEditPartSelectsItsText)
{
    MakeDialog(kFruit);
    Combo().SetCurSel(2);
    Pump();
    CODEdit& edit = *Combo().GetEdit();
    EXPECT_NE(0u, GetClassLong(edit.m_hWnd, GCL_STYLE) & CS_DBLCLKS);
    const POINT p = Centre(edit.m_hWnd);
    ClickAt(p);
    Pump();
    CString sel;
    EXPECT_EQ(0, edit.GetSelText(sel));
    // Moves the clock past the double-click time so that the first of the two clicks does not pair
    // with the one made above.
    host::display::AdvanceClock(1000);
    host::display::InjectClick(p.x, p.y);
    host::display::InjectClick(p.x, p.y);
    Pump();
    EXPECT_EQ(static_cast<int>(std::strlen(kFruit[2].c_str())), edit.GetSelText(sel));
    EXPECT_STREQ(kFruit[2].c_str(), sel);
}

TEST_F(ODComboBoxTest, SetCurSelAndTheStandardMessages)
{
    MakeDialog({ "甲", "", "丙" });
    // an item with text: the list's report and the face's own
    EXPECT_EQ(Combo().SetCurSel(2), 2);
    EXPECT_EQ(Notes(), (Codes { kSelChange, kSelChange }));
    EXPECT_STREQ(EditText(), "丙");
    Notes().clear();
    EXPECT_EQ(Combo().SetCurSel(1), 1); // empty text: the list's report only
    EXPECT_EQ(Notes(), Codes { kSelChange });
    Notes().clear();
    // Both out-of-range indexes return 0 without a notification and leave the selection on item 1.
    // A successful choice of item 0 also returns 0, so the result alone cannot tell the two apart
    // and CB_GETCURSEL is asked as well.
    EXPECT_EQ(Combo().SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1)), 0);
    EXPECT_EQ(Combo().SendMessage(CB_SETCURSEL, 3), 0); // the count
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(Combo().SendMessage(CB_GETCURSEL), 1);
    EXPECT_EQ(Combo().SendMessage(CB_SETCURSEL, 0), 0);
    EXPECT_EQ(Combo().SendMessage(CB_GETCURSEL), 0);
    // item data
    EXPECT_EQ(Combo().SetItemData(2, 31), 0);
    EXPECT_EQ(Combo().GetItemData(2), 31u);
    EXPECT_EQ(Combo().AddString("丁"), 3);
}

TEST_F(ODComboBoxTest, TextMessagesWorkOnTheEditPart)
{
    MakeDialog(kFruit);
    ASSERT_TRUE(Combo().SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abcdef")));
    EXPECT_STREQ(EditText(), "abcdef");
    EXPECT_EQ(Combo().SendMessage(WM_GETTEXTLENGTH), 6);
    char buf[8] = "xxxxxxx";
    // The size counts the terminating zero, so size 4 leaves room for three bytes. With two bytes
    // per Chinese character, three bytes would split the second character of the fourth text, so
    // only 2 are copied; in the last case size 3 leaves two bytes, the letter takes one and the
    // next character no longer fits, giving 1.
    const struct {
        const char* text;
        WPARAM size;
        LRESULT copied;
        const char* expected;
    } cases[] = {
        { "abcdef", 4, 3, "abc" },
        { "abcdef", 0, 0, "xxxxxxx" }, // nothing written
        { "abcdef", 8, 6, "abcdef" },
        { "苹果汁", 4, 2, "苹" }, // never half a character
        { "a苹果", 3, 1, "a" },
    };
    for (const auto& c : cases) {
        Combo().SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text));
        // Refilled with its terminator for each case, so the size 0 row is compared with untouched
        // bytes and not with the previous copy.
        std::memcpy(buf, "xxxxxxx", 8);
        EXPECT_EQ(Combo().SendMessage(WM_GETTEXT, c.size, reinterpret_cast<LPARAM>(buf)), c.copied) << c.text;
        EXPECT_STREQ(buf, c.expected) << c.text << " " << c.size;
    }
    Combo().SendMessage(WM_SETTEXT, 0, 0);
    EXPECT_STREQ(EditText(), "");
}

TEST_F(ODComboBoxTest, ThePopupStaysOnTheScreen)
{
    // The dropped height of 90 pixels decides the side. A dialog unit is about 1.5 pixels high
    // here, so the face starts some 33 pixels down the dialog and ends near 55: at y 640 the popup
    // would reach about 785, past 768, and opens above; at y 500 on the 600 high screen it would
    // reach about 645, also too far. At y 100 it fits below.
    const struct {
        int screenW, screenH;
        int dialogX, dialogY;
        bool above, alignedRight;
    } cases[] = {
        { 1024, 768, 100, 100, false, false },
        { 1024, 768, 100, 640, true, false },
        { 1024, 768, 900, 100, false, true },
        { 800, 600, 600, 500, true, true },
        { 800, 600, 600, 100, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenW << "x" << c.screenH << " at " << c.dialogX << "," << c.dialogY);
        host::SetSystemMetricOverride(SM_CXSCREEN, c.screenW);
        host::SetSystemMetricOverride(SM_CYSCREEN, c.screenH);
        // MakeDialog overwrites g_hDialog without destroying what it held, so the previous combo
        // box and dialog are removed here, in TearDown's order.
        m_pCombo.reset();
        if (g_hDialog)
            DestroyWindow(g_hDialog);
        MakeDialog(kFruit, c.dialogX, c.dialogY);
        Open();
        const RECT face = ScreenRect(Combo().m_hWnd);
        const RECT pop = ScreenRect(Popup().m_hWnd);
        EXPECT_EQ(pop.top, c.above ? face.top - 90 : face.bottom);
        if (c.alignedRight)
            EXPECT_EQ(pop.right, face.right);
        else
            EXPECT_EQ(pop.left, face.left);
        Key(VK_ESCAPE);
    }
}

TEST_F(ODComboBoxTest, OpeningShowsTheSelectedItemFirst)
{
    std::vector<std::string> many;
    for (int i = 0; i < 12; ++i)
        many.push_back("项目" + std::to_string(i));
    MakeDialog(many);
    Combo().SetCurSel(2);
    Open();
    EXPECT_EQ(List().GetTopIndex(), 2);
    // Item 2 is at the top when 2 * 12 = 24 pixels are scrolled away; the 12 rows need 144 pixels,
    // so the list has that much to scroll.
    EXPECT_EQ(List().GetScrollPos(SB_VERT), 24);
}

TEST_F(ODComboBoxTest, ADisabledFaceTakesNoClickOrKey)
{
    MakeDialog(kFruit);
    // Focus goes to the edit part first so that disabling has to take it away; keys typed
    // afterwards then have nowhere in the combo box to go.
    Combo().GetEdit()->SetFocus();
    Combo().EnableWindow(FALSE);
    Pump();
    EXPECT_NE(GetFocus(), Combo().GetEdit()->m_hWnd);
    for (HWND part : { Combo().m_hWnd, Combo().GetEdit()->m_hWnd, Combo().GetButton()->m_hWnd })
        ClickAt(Centre(part));
    EXPECT_FALSE(Combo().GetDroppedState());
    Combo().SetFocus();
    Key(VK_DOWN);
    host::display::InjectText("x");
    Pump();
    EXPECT_STREQ(EditText(), "");
    for (WORD c : Notes())
        EXPECT_TRUE(c == kKillFocus || c == kSetFocus) << c; // at most the focus the edit had
    EXPECT_EQ(Combo().GetCurSel(), -1);
}

TEST_F(ODComboBoxTest, CreatedDropDownListDrawsTheSelectionOnItsFace)
{
    MakeDialog({}, 100, 100, false);
    m_pCombo = std::make_unique<CODComboBox>();
    CODComboBox::s_crBk = RGB(250, 250, 240);
    const RECT rc { 10, 10, 130, 30 };
    ASSERT_TRUE(Combo().Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, &rc, CWnd::FromHandle(g_hDialog), 7));
    EXPECT_EQ(Combo().GetDropWidth(), 120);
    // With CBS_DROPDOWNLIST the edit part is hidden, so the selected text can appear only if the
    // face draws it.
    EXPECT_FALSE(Combo().GetEdit()->IsWindowVisible());
    Combo().AddString("MMMM");
    Combo().SetCurSel(0);
    Pump();
    RECT face = ScreenRect(Combo().m_hWnd);
    // Glyph shapes depend on the font, so one pixel in the text colour anywhere in the left 40
    // columns is enough. The background is then read at x 90, clear of the text.
    bool ink = false;
    for (int x = face.left; x < face.left + 40; ++x)
        for (int y = face.top; y < face.bottom; ++y)
            ink = ink || At(x, y) == List().GetNormalTextColor();
    EXPECT_TRUE(ink);
    EXPECT_EQ(At(face.left + 90, face.top + 3), RGB(250, 250, 240));
}

TEST_F(ODComboBoxTest, TheOpenComboBoxOnTheDefaultSkin)
{
    const std::string ini = od_test::WinPath(od_test::DefaultSkinDir() + "/TAVK_skn.ini");
    ASSERT_TRUE(ODInitialize(ini.c_str(), 1));
    EXPECT_EQ(CODComboBox::s_nImageDropBtnOut, 101);
    std::vector<std::string> packs { "普通话", "粤语", "四川话", "东北话", "上海话", "闽南话", "客家话", "湖南话" };
    MakeDialog(packs, 300, 200);
    Combo().SetCurSel(0);
    Open();
    const POINT hot = Row(3);
    Move(hot.x, hot.y);
    Pump();
    EXPECT_TRUE(skin_test::SaveShot("od_combo_open.png"));
    const RECT face = ScreenRect(Combo().m_hWnd);
    const RECT pop = ScreenRect(Popup().m_hWnd);
    // the skin's jade border around the face and the popup
    EXPECT_EQ(At(face.left, face.top + 5), RGB(26, 104, 84));
    EXPECT_EQ(At(pop.left, pop.top + 30), RGB(26, 104, 84));
    // the drop button's picture, not a plain face
    const RECT btn = ScreenRect(Combo().GetButton()->m_hWnd);
    EXPECT_TRUE(Combo().GetButton()->GetPicture(1).m_pDib->m_pBits != nullptr);
    EXPECT_NE(At(btn.left + 10, btn.top + 10), CODComboBox::s_crBk);
    EXPECT_NE(At(btn.left + 10, btn.top + 10), GetSysColor(COLOR_BTNFACE));
    // the hot row in the selection colours, the others in the normal ones
    EXPECT_EQ(At(pop.left + 80, hot.y), RGB(44, 140, 114));
    EXPECT_EQ(At(pop.left + 80, Row(1).y), RGB(246, 241, 226));
    // Strokes are thin and can miss a single scan line, so two neighbouring lines are searched.
    bool white = false;
    for (int x = pop.left; x < pop.left + 60; ++x)
        white = white || At(x, hot.y) == RGB(255, 255, 255) || At(x, hot.y + 1) == RGB(255, 255, 255);
    EXPECT_TRUE(white);
}

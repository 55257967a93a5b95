/*
 * Checks the combo box whose popup holds a list control with rows and columns: how a row gets into
 * the face, how the popup closes, and how messages climb from the list to the combo.
 * CRecordingComboList keeps the commands and notifications that arrive at the combo's own window,
 * while m_parent keeps what the combo sends outwards. Make builds the control under that parent
 * and clears the outward record, and Open clicks the drop button and clears it again, so Notes
 * then gives only codes caused by the test's own steps.
 */
#include "odctrl/ODComboList.h"

#include "host/display/headless.h"
#include "od_fixture.h"
#include "skin/skin_res_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr UINT kComboId = 31;
using Codes = std::vector<WORD>;

// A combo list that records the commands and notifications reaching its own window.
class CRecordingComboList : public CODComboList {
public:
    std::vector<WPARAM> m_vCommands;
    std::vector<int> m_vNotifyCodes;
    LRESULT m_nNotifyAnswer = 0;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Recorded and then passed on, so the combo still reacts to its commands as it would
        // without the recorder.
        m_vCommands.push_back(wParam);
        return CODComboList::OnCommand(wParam, lParam);
    }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        // Notifications stop here: TRUE marks them as handled and the base class is not called, so
        // the sender gets m_nNotifyAnswer, which is 0 unless a test sets it.
        m_vNotifyCodes.push_back(static_cast<int>(reinterpret_cast<NMHDR*>(lParam)->code));
        *result = m_nNotifyAnswer;
        return TRUE;
    }
};

BOOL ModalPreTranslate(HWND, MSG* msg) { return CWnd::WalkPreTranslateTree(nullptr, msg); }

class ODComboListTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        m_crBk = CODComboList::s_crBk;
        m_nIn = CODComboList::s_nImageDropBtnIn;
        m_nOut = CODComboList::s_nImageDropBtnOut;
        host::display::SetPreTranslateHook(&ModalPreTranslate);
        ASSERT_TRUE(m_parent.Make(100, 100, 300, 200));
    }
    void TearDown() override
    {
        // The combo is a child of m_parent and is released while the parent window still exists.
        // The three static skin values are then put back, since a test may have overwritten them.
        m_pCombo.reset();
        m_parent.DestroyWindow();
        host::display::SetPreTranslateHook(nullptr);
        CODComboList::s_crBk = m_crBk;
        CODComboList::s_nImageDropBtnIn = m_nIn;
        CODComboList::s_nImageDropBtnOut = m_nOut;
        od_test::ODTest::TearDown();
    }
    // A combo list at (20, 20) of the parent, 160 wide, with a column of the rows' texts.
    CRecordingComboList& Make(const std::vector<const char*>& rows, DWORD style = 0)
    {
        m_pCombo = std::make_unique<CRecordingComboList>();
        const RECT rc { 20, 20, 180, 40 };
        EXPECT_TRUE(m_pCombo->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | style, &rc, &m_parent, kComboId));
        CODListCtrl* list = m_pCombo->GetListCtrl();
        EXPECT_NE(list, nullptr);
        // The column comes first because the text given to InsertRow fills its cell, the first
        // one, and that is the text the face takes over.
        list->InsertColumn("名称", 120);
        for (const char* r : rows)
            list->InsertRow(r);
        Pump();
        m_parent.m_vCommands.clear();
        return *m_pCombo;
    }
    // The combo list's notification codes the parent got.
    Codes Notes() const
    {
        // Each recorded WPARAM holds the control id in its low word and the code in its high word.
        // Focus codes are left out so that tests can compare the selection and closing codes
        // alone.
        Codes codes;
        for (WPARAM w : m_parent.m_vCommands)
            if (LOWORD(w) == kComboId && HIWORD(w) != CBN_SETFOCUS && HIWORD(w) != CBN_KILLFOCUS)
                codes.push_back(HIWORD(w));
        return codes;
    }
    void Open()
    {
        RECT rc;
        GetWindowRect(m_pCombo->GetButton()->m_hWnd, &rc);
        host::display::AdvanceClock(1000);
        Button(true, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        Button(false, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ASSERT_TRUE(m_pCombo->GetDroppedState());
        m_parent.m_vCommands.clear();
    }
    static void Key(UINT vk)
    {
        host::display::InjectKey(vk, true);
        host::display::InjectKey(vk, false);
        Pump();
    }
    static bool Selected(CODListCtrl* list, int row) { return (list->GetItemState(row) & ODLIS_SELECTED) != 0; }

    skin_test::CParentWnd m_parent;
    std::unique_ptr<CRecordingComboList> m_pCombo;
    COLORREF m_crBk = 0;
    int m_nIn = 0, m_nOut = 0;
};

} // namespace

TEST_F(ODComboListTest, SetCurSelTakesARowIntoTheFace)
{
    CRecordingComboList& combo = Make({ "甲", "乙", "", "丁" });
    CODListCtrl* list = combo.GetListCtrl();
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), -1);
    EXPECT_EQ(combo.SendMessage(CB_SETCURSEL, 1), 1);
    EXPECT_EQ(Notes(), Codes { CBN_SELCHANGE });
    EXPECT_STREQ(combo.GetEdit()->GetText(), "乙");
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), 1);
    EXPECT_TRUE(Selected(list, 1));
    // the next choice leaves only itself selected
    EXPECT_EQ(combo.SendMessage(CB_SETCURSEL, 3), 3);
    EXPECT_TRUE(Selected(list, 3));
    EXPECT_FALSE(Selected(list, 1));
    EXPECT_EQ(list->GetSelection().size(), 1u);
    EXPECT_STREQ(combo.GetEdit()->GetText(), "丁");
    // an empty first cell keeps the text the face has
    m_parent.m_vCommands.clear();
    EXPECT_EQ(combo.SendMessage(CB_SETCURSEL, 2), 2);
    EXPECT_STREQ(combo.GetEdit()->GetText(), "丁");
    EXPECT_EQ(Notes(), Codes { CBN_SELCHANGE });
    // outside the rows: 0 and nothing changes
    m_parent.m_vCommands.clear();
    // The two edges just outside the four rows: -1, which becomes the largest WPARAM, and 4, the
    // row count. The answer 0 is also what row 0 would give, so the unchanged selection is checked
    // too.
    for (WPARAM outside : { static_cast<WPARAM>(-1), static_cast<WPARAM>(4) })
        EXPECT_EQ(combo.SendMessage(CB_SETCURSEL, outside), 0);
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), 2);
    // the list box calls have no list box here
    EXPECT_EQ(combo.AddString("戊"), -1);
}

TEST_F(ODComboListTest, ReturnCommitsTheFocusedRowAndEscapeCancels)
{
    CRecordingComboList& combo = Make({ "东", "南", "西", "北" });
    CODListCtrl* list = combo.GetListCtrl();
    combo.SetCurSel(3);
    Open();
    // the list takes the focus and is not scrolled to the selection
    EXPECT_EQ(GetFocus(), list->m_hWnd);
    EXPECT_TRUE(combo.GetComboLC()->IsWindowVisible());
    // Row 3 is selected and row 2 gets the focus, so the text that arrives shows which of the two
    // Return commits.
    list->SetFocusCell(2, -1);
    Key(VK_RETURN);
    EXPECT_EQ(Notes(), (Codes { CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP }));
    EXPECT_STREQ(combo.GetEdit()->GetText(), "西");
    EXPECT_FALSE(combo.GetComboLC()->IsWindowVisible());
    ASSERT_FALSE(combo.m_vCommands.empty());
    EXPECT_EQ(combo.m_vCommands.back(), MAKEWPARAM(list->GetDlgCtrlID(), ODCBN_CHOICE));

    Open();
    // The focused row differs from the chosen one, so a cancelled popup that still committed it
    // would show up as a changed text.
    list->SetFocusCell(0, -1);
    Key(VK_ESCAPE);
    EXPECT_EQ(Notes(), (Codes { CBN_SELENDCANCEL, CBN_CLOSEUP }));
    EXPECT_STREQ(combo.GetEdit()->GetText(), "西");
    EXPECT_FALSE(combo.GetDroppedState());
}

TEST_F(ODComboListTest, TheFocusLeavingForItsOwnBarKeepsItOpen)
{
    std::vector<const char*> many(30, "行");
    CRecordingComboList& combo = Make(many);
    Open();
    CODComboLC* popup = combo.GetComboLC();
    CODScrollBarCtrl* bar = popup->m_pContainer->GetScrollBar(1);
    ASSERT_NE(bar, nullptr);
    popup->SetFocus();
    bar->SetFocus();
    Pump();
    EXPECT_TRUE(combo.GetDroppedState());
    popup->SetFocus();
    combo.GetListCtrl()->SetFocus();
    Pump();
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_TRUE(Notes().empty());
    // the list losing the focus to a window outside closes it as cancelled
    ODListNotify nm;
    nm.hdr.hwndFrom = combo.GetListCtrl()->m_hWnd;
    nm.hdr.code = static_cast<UINT>(ODLN_KILLFOCUS);
    // itemData carries the handle of the window gaining the focus. With the popup's own bar there
    // the popup stays open; the second message names m_parent and closes it. Both go to the
    // container because the list's notifications arrive there.
    nm.itemData = reinterpret_cast<LPARAM>(bar->m_hWnd);
    popup->m_pContainer->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    EXPECT_TRUE(combo.GetDroppedState());
    nm.itemData = reinterpret_cast<LPARAM>(m_parent.m_hWnd);
    popup->m_pContainer->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_FALSE(popup->IsWindowVisible());
    EXPECT_EQ(Notes(), (Codes { CBN_SELENDCANCEL, CBN_CLOSEUP }));
    // the popup's own focus loss to an outside window closes it too
    Open();
    popup->SetFocus();
    m_parent.SetFocus();
    Pump();
    EXPECT_FALSE(combo.GetDroppedState());
}

TEST_F(ODComboListTest, TheListsNotificationsReachTheOwner)
{
    CRecordingComboList& combo = Make({ "一" });
    // A value other than the default 0, so getting 7 back from the container proves that the
    // answer of the combo's OnNotify returns through the whole chain.
    combo.m_nNotifyAnswer = 7;
    NMHDR hdr { combo.GetListCtrl()->m_hWnd, 0, static_cast<UINT>(ODLN_CLICK) };
    EXPECT_EQ(combo.GetComboLC()->m_pContainer->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)), 7);
    EXPECT_EQ(combo.m_vNotifyCodes, std::vector<int> { ODLN_CLICK });
}

TEST_F(ODComboListTest, ReturnWithoutAListStillClosesAsChosen)
{
    CRecordingComboList& combo = Make({ "一" });
    CODComboLC bare; // never created: no container, no list
    bare.m_pOwner = &combo;
    // Opened without a click and with the second argument FALSE: no CBN_DROPDOWN shows up in
    // Notes, which is not cleared after this and must hold only the two closing codes.
    combo.SetDroppedState(TRUE, FALSE);
    combo.m_vCommands.clear();
    MSG msg { nullptr, WM_KEYDOWN, VK_RETURN, 0, 0, {} };
    bare.PreTranslateMessage(&msg);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(Notes(), (Codes { CBN_SELENDOK, CBN_CLOSEUP }));
    EXPECT_TRUE(combo.m_vCommands.empty());
}

TEST_F(ODComboListTest, ItsSkinValuesAreACopyOfItsOwn)
{
    const std::string ini = od_test::WinPath(od_test::DefaultSkinDir() + "/TAVK_skn.ini");
    ASSERT_TRUE(ODInitialize(ini.c_str(), 1));
    EXPECT_EQ(CODComboList::s_nImageDropBtnOut, CODComboBox::s_nImageDropBtnOut);
    EXPECT_EQ(CODComboList::s_crBk, CODComboBox::s_crBk);
    const COLORREF own = RGB(200, 230, 250);
    // Set after ODInitialize, which fills the colour from the skin, and before Make, so the
    // control is drawn with it. The equality above and the inequality below together show that the
    // value was copied at loading and is not shared.
    CODComboList::s_crBk = own;
    CRecordingComboList& combo = Make({ "普通话", "粤语", "四川话" }, CBS_DROPDOWNLIST);
    combo.SetCurSel(1);
    Open();
    Pump();
    EXPECT_TRUE(skin_test::SaveShot("od_combo_list_open.png"));
    RECT face;
    combo.GetWindowRect(&face);
    EXPECT_EQ(At(face.left + 100, face.top + 3), own);
    EXPECT_NE(CODComboBox::s_crBk, own);
    // the face of a drop-down list shows the row taken into it
    bool ink = false;
    for (int x = face.left; x < face.left + 40; ++x)
        for (int y = face.top; y < face.bottom; ++y)
            ink = ink || At(x, y) == combo.GetListCtrl()->GetColour(ODLC_TEXT);
    EXPECT_TRUE(ink);
    EXPECT_NE(At(face.right - 10, face.top + 10), own); // the drop button's picture
}

/*
 * Drives an owner-drawable list box with window messages and direct calls, and checks its items,
 * selection, notifications, drawing and scrolling. A test first builds its window, either directly
 * in the parent or inside a scroll-bar container, then sends keys or clicks and reads back the
 * selection, the pixels or the records. The parent keeps the command words the list sends, and a
 * list subclass keeps the arguments of the measure and draw hooks. The list's four colours are
 * static and so shared by all its instances, which is why the fixture saves, replaces and restores
 * them around each test.
 */
#include "odctrl/ODListBox.h"

#include "od_fixture.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/SBContainerWnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr UINT kListId = 7;
// The parent's place on the screen. Adding the list's offset turns a client point into the screen
// point that Move, Button and At take: client x 30 is 100 + 10 + 30 = 140.
constexpr int kParentX = 100, kParentY = 100;
constexpr int kListX = 10, kListY = 10;

// Heights come from the item data; every measuring request is kept.
class CMeasuredList : public CODListBox {
public:
    // Looked up by item data, not by row, and reused in a circle: with { 10, 20, 5 } an item whose
    // data is 4 gets 4 % 3 = 1, so 20. While this is empty, itemHeight stays as it came in.
    std::vector<int> m_vHeights;
    std::vector<MEASUREITEMSTRUCT> m_vMeasured;
    std::vector<DRAWITEMSTRUCT> m_vDrawn;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override
    {
        // Copied before the height is changed, so the record shows the request as the list made
        // it.
        m_vMeasured.push_back(*mis);
        if (!m_vHeights.empty())
            mis->itemHeight = static_cast<UINT>(m_vHeights[mis->itemData % m_vHeights.size()]);
    }
    // Records and paints nothing, so a list that leaves its drawing to this hook is judged by the
    // calls, not by pixels.
    void DrawItem(LPDRAWITEMSTRUCT dis) override { m_vDrawn.push_back(*dis); }
};

class ODListBoxTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        // TearDown restores by the same index order; a further colour needs a slot in m_saved and
        // a line in both places.
        m_saved[0] = CODListBox::s_crNormalBk;
        m_saved[1] = CODListBox::s_crSelBk;
        m_saved[2] = CODListBox::s_crNormalText;
        m_saved[3] = CODListBox::s_crSelText;
        CODListBox::s_crNormalBk = kNormalBk;
        CODListBox::s_crSelBk = kSelBk;
        CODListBox::s_crNormalText = kNormalText;
        CODListBox::s_crSelText = kSelText;
        // Comes after the saving on purpose: when this assertion fails, GoogleTest skips the test
        // body but still runs TearDown, which then finds valid values in m_saved.
        ASSERT_TRUE(m_parent.Make(kParentX, kParentY, 400, 300));
    }
    void TearDown() override
    {
        // From the inside out: the list may be a child of the container, and the container is a
        // child of the parent.
        m_pList.reset();
        m_pContainer.reset();
        m_parent.DestroyWindow();
        CODListBox::s_crNormalBk = m_saved[0];
        CODListBox::s_crSelBk = m_saved[1];
        CODListBox::s_crNormalText = m_saved[2];
        CODListBox::s_crSelText = m_saved[3];
        od_test::ODTest::TearDown();
    }
    // A 120 x 60 list (five rows of 12) directly in the parent, with that many items.
    void MakeList(DWORD style = 0, int items = 5)
    {
        // Dropping the old pair first lets one test call this twice with different styles. A
        // failed ASSERT below leaves only this helper, and the calling test runs on.
        Fresh();
        ASSERT_TRUE(List().Create(
            WS_CHILD | WS_VISIBLE | style, RECT { kListX, kListY, kListX + 120, kListY + 60 }, &m_parent, kListId));
        // The returned index has to equal the loop count, so that tests can rely on row i holding
        // "item i".
        for (int i = 0; i < items; ++i)
            ASSERT_EQ(List().AddString(("item " + std::to_string(i)).c_str()), i);
        // What creation and filling cause is pumped through before the record is cleared, so
        // Codes() later shows only what the test itself does.
        Pump();
        m_parent.m_vCommands.clear();
    }
    // The list inside a 120 x 60 scroll-bar container, as the combo box's drop-down holds it.
    void MakeContained(DWORD style, std::vector<int> heights = {})
    {
        Fresh();
        // Set before Create, because the list may ask for heights from then on: a fixed list
        // measures at creation, a variable one at each insertion.
        List().m_vHeights = std::move(heights);
        ASSERT_TRUE(Box().Create(&kContainerRect, &m_parent, 5, WS_CHILD | WS_VISIBLE));
        RECT client;
        Box().GetClientRect(&client);
        ASSERT_TRUE(List().Create(WS_CHILD | WS_VISIBLE | style, client, m_pContainer.get(), kListId));
        // The container lays out the child named here; that is how moving the box later changes
        // the list's width.
        Box().m_pChild = m_pList.get();
    }
    CMeasuredList& List() { return *m_pList; }
    CSBContainerWnd& Box() { return *m_pContainer; }
    // A new list and container in place of the last ones.
    void Fresh()
    {
        // Assigning the new objects destroys the old ones, list before container as in TearDown.
        // References taken earlier through List() or Box() end here.
        m_pList = std::make_unique<CMeasuredList>();
        m_pContainer = std::make_unique<CSBContainerWnd>();
        m_parent.m_vCommands.clear();
    }
    // Takes the notification code from the high word of each recorded WM_COMMAND and checks on the
    // way that the low word is the list's id. The record is not emptied, so a test clears
    // m_vCommands before an action it wants to judge alone.
    std::vector<WORD> Codes()
    {
        std::vector<WORD> v;
        for (WPARAM w : m_parent.m_vCommands) {
            EXPECT_EQ(LOWORD(w), kListId);
            v.push_back(HIWORD(w));
        }
        return v;
    }
    void Key(UINT vk) { List().SendMessage(WM_KEYDOWN, vk, 0); }
    // A click on the item at its row's middle, sent straight to the list with the key flags.
    void ClickRow(int row, UINT keys = 0)
    {
        // Row 2 gives y = 2 * 12 + 6 = 30, the middle of 24 to 36. This holds only for rows of 12
        // in a list scrolled to the top.
        const LPARAM at = MAKELPARAM(30, row * 12 + 6);
        List().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
        List().SendMessage(WM_LBUTTONUP, keys, at);
    }
    // Reads the state bit of each item, so it also answers for multiple selection, where a single
    // current index could not.
    std::vector<int> Selected()
    {
        std::vector<int> v;
        for (int i = 0; i < List().GetCount(); ++i) {
            ODListBoxItem item {};
            if (List().GetItem(i, &item) && (item.dwState & ODLB_SELECTED))
                v.push_back(i);
        }
        return v;
    }

    // The four colours differ from each other, so a pixel read back tells which of them was
    // painted.
    static constexpr COLORREF kNormalBk = RGB(240, 232, 200);
    static constexpr COLORREF kSelBk = RGB(0, 96, 64);
    static constexpr COLORREF kNormalText = RGB(0, 0, 0);
    static constexpr COLORREF kSelText = RGB(255, 255, 255);
    static constexpr RECT kContainerRect { kListX, kListY, kListX + 120, kListY + 60 };

    // Declared before the container and the list, so C++ destroys it after them.
    skin_test::CParentWnd m_parent;
    std::unique_ptr<CSBContainerWnd> m_pContainer = std::make_unique<CSBContainerWnd>();
    std::unique_ptr<CMeasuredList> m_pList = std::make_unique<CMeasuredList>();
    COLORREF m_saved[4] {};
};

constexpr WORD kSel = LBN_SELCHANGE;

} // namespace

TEST_F(ODListBoxTest, ItemsAreCopiedAndIndexesChecked)
{
    MakeList(0, 0);
    EXPECT_EQ(List().GetTopIndex(), -1);
    EXPECT_EQ(List().GetCurSel(), -1);
    char text[] = "middle";
    const ODListBoxItem rec { 40, text, 0x55, ODLB_SELECTED, ODLB_TEXT, -1, 0 };
    // Has a text pointer but lacks the ODLB_TEXT flag that rec carries, so its text is not taken:
    // GetText gives "" and GetItem a null pszText.
    const ODListBoxItem noText { 0, text, 0x66, 0, 0, -1, 0 };
    EXPECT_EQ(List().AddString("b"), 0);
    // The return value is the new last index, not the place of the insertion: this item goes in
    // front of "b" and still yields 1, and the next goes to 1 and yields 2. An index below 0 means
    // the front, one past the end means the back.
    EXPECT_EQ(List().InsertItem(-3, &noText), 1); // first
    EXPECT_EQ(List().InsertItem(1, &rec), 2); // before "b"
    EXPECT_EQ(List().InsertItem(99, &rec), 3); // last
    text[0] = 'X'; // the list keeps its own copy
    CString s;
    const char* expected[] = { "", "middle", "b", "middle" };
    for (int i = 0; i < 4; ++i) {
        List().GetText(i, s);
        EXPECT_STREQ(s, expected[i]) << i;
    }
    ODListBoxItem out {};
    // Item 1 came from rec, which asked for ODLB_SELECTED; its data is kept, but an item cannot
    // arrive selected.
    ASSERT_TRUE(List().GetItem(1, &out));
    EXPECT_EQ(out.dwData, 0x55u);
    EXPECT_EQ(out.dwState, 0u); // state cleared
    ASSERT_TRUE(List().GetItem(0, &out));
    EXPECT_EQ(out.pszText, nullptr);
    EXPECT_FALSE(List().GetItem(4, &out));
    EXPECT_FALSE(List().GetItem(-1, &out));
    // s still holds "middle" from the loop above, so this shows that a bad index empties the
    // string instead of leaving it alone.
    List().GetText(4, s);
    EXPECT_STREQ(s, "");
    List().SetItemData(2, 9);
    List().SetItemData(4, 9);
    EXPECT_EQ(List().GetItemData(2), 9u);
    EXPECT_EQ(List().GetItemData(4), 0u);
    EXPECT_EQ(List().GetItemData(-1), 0u);
    // fixed rows of 12 from the client top
    RECT rc;
    List().GetItemRect(3, &rc);
    EXPECT_EQ(rc.top, 36);
    EXPECT_EQ(rc.bottom, 48);
    EXPECT_EQ(rc.right, 120);
    EXPECT_EQ(List().GetItemHeight(3), 12);
    LOGFONT lf;
    List().GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
    EXPECT_STREQ(lf.lfFaceName, "宋体");
    // These window properties hold plain numbers in place of a handle, so they are compared as
    // integers.
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetProp(List().m_hWnd, "ODListBox")), 0x1006u);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetProp(List().m_hWnd, "ODCtrl")), 0x1000u);
}

// Starts at item 0 of five, so Up has to wrap to 4 and Down from there back to 0. The selection
// and the highlight move together.
TEST_F(ODListBoxTest, ArrowKeysWrapWithOneNotificationEach)
{
    MakeList();
    List().SetCurSel(0);
    // SetCurSel sends a code of its own, which has to go before the key is judged.
    m_parent.m_vCommands.clear();
    Key(VK_UP);
    EXPECT_EQ(List().GetCurSel(), 4);
    EXPECT_EQ(List().GetHotItem(), 4);
    EXPECT_EQ(Codes(), std::vector<WORD> { kSel });
    m_parent.m_vCommands.clear();
    Key(VK_DOWN);
    EXPECT_EQ(List().GetCurSel(), 0);
    EXPECT_EQ(Codes(), std::vector<WORD> { kSel });
    EXPECT_EQ(m_parent.m_vCommandSources.back(), reinterpret_cast<LPARAM>(List().m_hWnd));
    // another key keeps the item and says nothing
    m_parent.m_vCommands.clear();
    Key(VK_RIGHT);
    EXPECT_EQ(List().GetCurSel(), 0);
    EXPECT_TRUE(Codes().empty());
    // with nothing selected any key selects the last item
    List().ClearSelection();
    // Down is an exception to this: with nothing selected it goes to item 0, as the highlight test
    // below relies on.
    Key('A');
    EXPECT_EQ(List().GetCurSel(), 4);
    // The record was not cleared after ClearSelection, so a single code also shows that clearing
    // the selection sends nothing.
    EXPECT_EQ(Codes(), std::vector<WORD> { kSel });
    // Without this answer a dialog's keyboard handling would use the arrows to move between its
    // controls.
    EXPECT_EQ(List().SendMessage(WM_GETDLGCODE) & DLGC_WANTARROWS, static_cast<LRESULT>(DLGC_WANTARROWS));
}

// Wrapping needs an end to wrap to; with a count of 0 neither direction may produce an index or a
// code.
TEST_F(ODListBoxTest, AnEmptyListIgnoresKeys)
{
    MakeList(0, 0);
    Key(VK_DOWN);
    Key(VK_UP);
    EXPECT_EQ(List().GetCurSel(), -1);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(ODListBoxTest, ClicksNotifyAndMovesSelectSilently)
{
    MakeList();
    // Screen coordinates. Row 1 covers client y 12 to 24, so its middle is 100 + 10 + 18 = 128.
    const int x = kParentX + kListX + 30;
    const int row1 = kParentY + kListY + 18;
    // moving over the items moves the selection and the highlight without a word
    Move(x, row1);
    EXPECT_EQ(List().GetCurSel(), 1);
    EXPECT_EQ(List().GetHotItem(), 1);
    // Client y is now 18 + 24 = 42, inside row 3 (36 to 48).
    Move(x, row1 + 24);
    EXPECT_EQ(List().GetCurSel(), 3);
    EXPECT_TRUE(Codes().empty());
    // a click: 1006, then LBN_SELCHANGE, also on the selected item; the list takes the focus
    for (int round = 0; round < 2; ++round) {
        host::display::AdvanceClock(2000); // not a double click
        m_parent.m_vCommands.clear();
        Button(true, x, row1);
        Button(false, x, row1);
        EXPECT_EQ(Codes(), (std::vector<WORD> { ODLBN_CLICKED, kSel })) << round;
        EXPECT_EQ(List().GetCurSel(), 1);
    }
    EXPECT_EQ(GetFocus(), List().m_hWnd);
    // a press below the items changes nothing and says nothing
    List().AddString("last");
    m_parent.m_vCommands.clear();
    // Six rows of 12 end at 72, so y = 200 lies under the last item.
    List().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 200));
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(List().GetCurSel(), 1);
    // a double click
    m_parent.m_vCommands.clear();
    List().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 18));
    EXPECT_EQ(Codes(), std::vector<WORD> { LBN_DBLCLK });
}

// Only the reporting is off, the selection has to go on working. A click, a key, SetCurSel and a
// double click are tried before one look at the record, and the last step shows that the switch
// can be turned back on.
TEST_F(ODListBoxTest, WithNotifyOffNothingIsSaid)
{
    MakeList();
    List().SetNotify(FALSE);
    ClickRow(2);
    EXPECT_EQ(List().GetCurSel(), 2);
    Key(VK_DOWN);
    EXPECT_EQ(List().GetCurSel(), 3);
    List().SetCurSel(0);
    EXPECT_EQ(List().GetCurSel(), 0);
    List().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 6));
    EXPECT_TRUE(Codes().empty());
    List().SetNotify(TRUE);
    List().SetCurSel(1);
    EXPECT_EQ(Codes(), std::vector<WORD> { kSel });
}

TEST_F(ODListBoxTest, SetCurSelLeavesTheHighlightAndSkipsMultipleSelection)
{
    MakeList();
    Key(VK_DOWN); // nothing selected: item 0 becomes hot and selected
    ASSERT_EQ(List().GetHotItem(), 0);
    List().SetCurSel(3); // the selection moves alone
    EXPECT_EQ(List().GetCurSel(), 3);
    EXPECT_EQ(List().GetHotItem(), 0);
    List().SetCurSel(7); // outside: nothing selected, still a notification
    EXPECT_EQ(List().GetCurSel(), -1);
    MakeList(LBS_MULTIPLESEL);
    List().SetSel(1, TRUE);
    List().SetCurSel(3);
    EXPECT_EQ(Selected(), std::vector<int> { 1 });
    // Covers both calls since MakeList: SetSel sends no code, and neither does the SetCurSel that
    // was ignored.
    EXPECT_TRUE(Codes().empty());
}

TEST_F(ODListBoxTest, MultipleAndExtendedSelectionByMouse)
{
    MakeList(LBS_MULTIPLESEL);
    ClickRow(1);
    ClickRow(3);
    EXPECT_EQ(Selected(), (std::vector<int> { 1, 3 }));
    // In this mode a plain click toggles its row, so a second one on row 1 takes it out and leaves
    // 3.
    ClickRow(1);
    EXPECT_EQ(Selected(), std::vector<int> { 3 });
    EXPECT_EQ(Codes(), (std::vector<WORD> { ODLBN_CLICKED, kSel, ODLBN_CLICKED, kSel, ODLBN_CLICKED, kSel }));

    MakeList(LBS_EXTENDEDSEL);
    // Shift with no anchor yet: from item 0
    ClickRow(2, MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int> { 0, 1, 2 }));
    ClickRow(3); // plain: only it, and it becomes the anchor
    EXPECT_EQ(Selected(), std::vector<int> { 3 });
    ClickRow(1, MK_SHIFT); // from the anchor back
    EXPECT_EQ(Selected(), (std::vector<int> { 1, 2, 3 }));
    ClickRow(4, MK_CONTROL); // toggles and anchors
    EXPECT_EQ(Selected(), (std::vector<int> { 1, 2, 3, 4 }));
    // Taking a row out of the selection still makes it the anchor.
    ClickRow(2, MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int> { 1, 3, 4 }));
    // Shift alone replaces the selection: 3 and 4 are dropped and the range 0 to 2 remains. Row 2
    // was just switched off, yet as the anchor it is selected again.
    ClickRow(0, MK_SHIFT); // from the new anchor 2
    EXPECT_EQ(Selected(), (std::vector<int> { 0, 1, 2 }));
}

TEST_F(ODListBoxTest, DrawsTheHotItemInTheSelectionColours)
{
    MakeList();
    List().SetCurSel(0); // the selection bit alone draws nothing
    Key(VK_DOWN); // hot and selected: item 1
    Key(VK_DOWN); // item 2
    Pump();
    const int left = kParentX + kListX, top = kParentY + kListY;
    // x + 110 is right of the short texts, so only background is read. The offsets 2, 26 and 50
    // fall in rows 0, 2 and 4.
    EXPECT_EQ(At(left + 110, top + 2), kNormalBk);
    EXPECT_EQ(At(left + 110, top + 26), kSelBk);
    EXPECT_EQ(At(left + 110, top + 50), kNormalBk);
    // the hot row's text in the selection text colour, the others' in the normal one
    auto rowHas = [&](int row, COLORREF c) {
        // One pixel of exactly that colour is enough, since where the glyphs fall depends on the
        // font.
        for (int y = top + row * 12; y < top + row * 12 + 12; ++y)
            for (int x = left; x < left + 60; ++x)
                if (At(x, y) == c)
                    return true;
        return false;
    };
    EXPECT_TRUE(rowHas(2, kSelText));
    EXPECT_TRUE(rowHas(0, kNormalText));
    EXPECT_FALSE(rowHas(0, kSelText));
}

TEST_F(ODListBoxTest, NoColourLeavesTheBackgroundUndrawn)
{
    MakeList();
    // a DC of the list's size filled with a marker colour, drawn into at scroll position 0
    HDC screen = GetDC(nullptr);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(CDC::FromHandle(screen)));
    HBITMAP bmp = CreateCompatibleBitmap(screen, 120, 60);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = dc.SelectObject(bmp);
    const COLORREF marker = RGB(255, 0, 255);
    // The pass with a real colour shows that OnDraw reaches both sample points; only then does an
    // untouched marker in the second pass mean that -1 leaves out the fill.
    for (COLORREF bk : { kNormalBk, static_cast<COLORREF>(-1) }) {
        CODListBox::s_crNormalBk = bk;
        List().ApplyTheme();
        // Filled again on each pass, or the colour painted by the first would still be there in
        // the second.
        dc.FillSolidRect(0, 0, 120, 60, marker);
        List().OnDraw(&dc);
        const COLORREF expected = bk == static_cast<COLORREF>(-1) ? marker : bk;
        EXPECT_EQ(dc.GetPixel(110, 2), expected) << bk;
        EXPECT_EQ(dc.GetPixel(110, 58), expected) << bk;
    }
    // A bitmap has to be out of the DC before it can be deleted.
    dc.SelectObject(old);
    DeleteObject(bmp);
}

TEST_F(ODListBoxTest, OwnerDrawnListsHandTheDrawingToTheirHooks)
{
    // Eight items where 60 / 12 = 5 fit, so the draw calls below also show that rows out of view
    // are left out.
    MakeList(LBS_OWNERDRAWFIXED, 8);
    Key(VK_DOWN); // item 0 hot and selected
    // Adds item 2 without taking item 0 out, though the list has no multiple-selection style. That
    // gives one row that is selected but not hot.
    List().SetSel(2, TRUE);
    List().m_vDrawn.clear();
    List().Invalidate(FALSE);
    Pump();
    // the background once, then the five visible rows
    ASSERT_EQ(List().m_vDrawn.size(), 6u);
    const DRAWITEMSTRUCT& bk = List().m_vDrawn[0];
    EXPECT_EQ(bk.CtlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(bk.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    // Row 0 carries the same itemID, so a hook can tell the background call from it only by
    // itemAction.
    EXPECT_EQ(bk.itemID, 0u);
    EXPECT_EQ(bk.rcItem.bottom, 60);
    for (UINT i = 0; i < 5; ++i) {
        const DRAWITEMSTRUCT& d = List().m_vDrawn[i + 1];
        EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_SELECT));
        EXPECT_EQ(d.itemID, i);
        EXPECT_EQ(d.rcItem.top, static_cast<LONG>(12 * i));
        const UINT state = i == 0 ? (ODS_SELECTED | ODS_HOTLIGHT) : i == 2 ? ODS_SELECTED : 0;
        EXPECT_EQ(d.itemState, state) << i;
    }
    // the fixed list is measured once at creation
    ASSERT_EQ(List().m_vMeasured.size(), 1u);
    EXPECT_EQ(List().m_vMeasured[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
}

TEST_F(ODListBoxTest, VariableHeightsAreMeasuredAndMeasuredAgainAtANewWidth)
{
    MakeContained(LBS_OWNERDRAWVARIABLE, { 10, 20, 5 });
    for (DWORD i = 0; i < 3; ++i) {
        const ODListBoxItem rec { 0, nullptr, i, 0, 0, -1, 0 };
        ASSERT_EQ(List().InsertItem(static_cast<int>(i), &rec), static_cast<int>(i));
    }
    ASSERT_EQ(List().m_vMeasured.size(), 3u);
    EXPECT_EQ(List().m_vMeasured[2].itemID, 2u);
    EXPECT_EQ(List().m_vMeasured[2].itemData, 2u);
    // 10 + 20 + 5 = 35; item 2 then starts at 10 + 20 = 30.
    EXPECT_EQ(List().GetTotalSize().cy, 35);
    RECT rc;
    List().GetItemRect(2, &rc);
    EXPECT_EQ(rc.top, 30);
    EXPECT_EQ(rc.bottom, 35);
    // a new width (the container lays its list out) measures every item again
    List().m_vMeasured.clear();
    // The list is not told of the new heights. It can reach the total 1 + 2 + 3 = 6 only by asking
    // for them again.
    List().m_vHeights = { 1, 2, 3 };
    Box().MoveWindow(kListX, kListY, 80, 60);
    EXPECT_EQ(List().m_vMeasured.size(), 3u);
    EXPECT_EQ(List().GetTotalSize().cy, 6);
    List().m_vMeasured.clear();
    Box().MoveWindow(kListX, kListY, 80, 50); // the same width: nothing
    EXPECT_TRUE(List().m_vMeasured.empty());
}

TEST_F(ODListBoxTest, TopIndexAndHitTestAgreeWithAScanOfEveryItem)
{
    // A fixed seed, so a failing round comes back the same on the next run.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 12; ++round) {
        // heights of 0 to 30, empty rows included
        const int n = 1 + static_cast<int>(rng() % 40);
        std::vector<int> heights;
        for (int i = 0; i < n; ++i)
            heights.push_back(static_cast<int>(rng() % 31));
        MakeContained(LBS_OWNERDRAWVARIABLE, heights);
        for (int i = 0; i < n; ++i) {
            const ODListBoxItem rec { 0, nullptr, static_cast<DWORD>(i), 0, 0, -1, 0 };
            List().InsertItem(i, &rec);
        }
        // tops[i] is where item i starts and the last entry is the total height: heights 5, 0, 7
        // give { 0, 5, 5, 12 }.
        std::vector<int> tops { 0 };
        for (int h : List().m_vHeights)
            tops.push_back(tops.back() + h);
        RECT client;
        List().GetClientRect(&client);
        // The furthest scroll position, where the last item ends at the client's bottom edge; 0
        // when everything fits.
        const int limit = std::max(0, tops.back() - static_cast<int>(client.bottom));
        for (int probe = 0; probe < 20; ++probe) {
            List().SetScrollPos(SB_VERT, limit ? static_cast<int>(rng() % static_cast<unsigned>(limit + 1)) : 0);
            const int pos = List().GetScrollPos(SB_VERT);
            int top = -1;
            // The first item that overlaps the view from pos to pos + client.bottom. An item of
            // height 0 is never the answer, because the first one ending after pos starts at or
            // before it. If all heights are 0, the answer stays -1.
            for (int i = 0; i < n && top < 0; ++i)
                if (tops[i] < pos + client.bottom && tops[i + 1] > pos)
                    top = i;
            ASSERT_EQ(List().GetTopIndex(), top) << "round " << round << " pos " << pos;
            // Both ranges reach past the edges on purpose: x runs from -10 to 129 and y from -10
            // to 69.
            const int x = static_cast<int>(rng() % 140) - 10;
            const int y = static_cast<int>(rng() % 80) - 10;
            int hit = -1;
            // Only x is held to the client. With pos = 50, y = -5 names the item at 45, although
            // that is scrolled out above.
            for (int i = 0; i < n && hit < 0; ++i)
                if (x >= 0 && x < client.right && y + pos >= tops[i] && y + pos < tops[i + 1])
                    hit = i;
            ASSERT_EQ(List().HitTest(x, y), hit) << "round " << round << " pos " << pos << " at " << x << "," << y;
        }
    }
}

TEST_F(ODListBoxTest, SetTopIndexAndKeysScrollTheList)
{
    MakeContained(0);
    for (int i = 0; i < 20; ++i)
        List().AddString(("row " + std::to_string(i)).c_str());
    Pump();
    ASSERT_TRUE(Box().GetScrollBar(SB_VERT)->IsWindowVisible());
    RECT client;
    List().GetClientRect(&client);
    // 20 rows of 12 are 240 high; the list can scroll until the last row touches the bottom.
    const int limit = 240 - client.bottom;
    List().SetTopIndex(5);
    // Positions are pixels here: row 5 starts at 5 * 12 = 60.
    EXPECT_EQ(List().GetScrollPos(SB_VERT), 60);
    EXPECT_EQ(List().GetTopIndex(), 5);
    // Up from the first item wraps to the last and brings it into view
    List().SetTopIndex(0);
    List().SetCurSel(0);
    Key(VK_UP);
    EXPECT_EQ(List().GetCurSel(), 19);
    EXPECT_EQ(List().GetScrollPos(SB_VERT), limit);
    EXPECT_TRUE(List().IsItemVisible(19, nullptr, FALSE));
    Key(VK_DOWN);
    EXPECT_EQ(List().GetCurSel(), 0);
    EXPECT_EQ(List().GetScrollPos(SB_VERT), 0);
    // the notifications went through the container to its parent
    EXPECT_FALSE(Codes().empty());
    // without a shown bar the list stays at the top
    MakeContained(0);
    List().AddString("one");
    List().SetTopIndex(0);
    EXPECT_EQ(List().GetScrollPos(SB_VERT), 0);
}

TEST_F(ODListBoxTest, TheThemeMessageReloadsTheColours)
{
    const ODThemeLoader mine = &CODListBox::LoadTheme;
    // Setting a loader returns the one that was in the slot. Getting the same one back shows that
    // it was already registered, and leaves the slot unchanged.
    EXPECT_EQ(ODSetThemeLoader(ODSLOT_LISTBOX, mine), mine);
    ASSERT_TRUE(od_test::StartPackageSkin(m_tmp, "[ODListBox]\r\nColorNormalBk=#10#20#30\r\nColorSelBk=-1\r\n"));
    // The parts between the # signs are read as decimal numbers.
    EXPECT_EQ(CODListBox::s_crNormalBk, RGB(10, 20, 30));
    EXPECT_EQ(CODListBox::s_crSelBk, static_cast<COLORREF>(-1));
    EXPECT_EQ(CODListBox::s_crNormalText, kNormalText); // missing keys keep their value
    MakeList();
    // Moves the painted colour away from the skin's first, so the last check passes only if the
    // message both reloads the colours and has the list redrawn.
    CODListBox::s_crNormalBk = RGB(1, 2, 3);
    List().ApplyTheme();
    Pump();
    EXPECT_EQ(At(kParentX + kListX + 110, kParentY + kListY + 2), RGB(1, 2, 3));
    List().SendMessage(ODGetThemeMessage());
    Pump();
    EXPECT_EQ(At(kParentX + kListX + 110, kParentY + kListY + 2), RGB(10, 20, 30));
}

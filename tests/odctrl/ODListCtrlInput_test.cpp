/*
 * Exercises the list control through mouse, keys, messages and direct calls: selection and focus,
 * trees, sorting, searching, cell editing, columns and the view that hosts it. The fixture's
 * parent records the notification codes it gets and can refuse one chosen code, so a test sees
 * both what the list reports and how it takes a refusal. A test builds a list with MakeList, acts
 * on it, and reads the state back. Two numberings meet here: a row's index stays with it through a
 * sort, while its display position changes with sorting and with opening or closing branches.
 * DisplayToRow and RowToDisplay convert between them, and in a list with an entry row, index -1
 * names that row.
 */
#include "odctrl/ODListCtrl.h"

#include "host/sys/registry.h"
#include "host/sys/thread.h"
#include "host/sys/wait.h"
#include "od_fixture.h"
#include "odctrl/ODColumnListBox.h"
#include "odctrl/ODListEdit.h"
#include "odctrl/ODListView.h"
#include "platform/registry_fixture.h"
#include "skin/skin_res_fixture.h"

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A list that records the rows it reads while searching.
class CProbeList : public CODListCtrl {
public:
    std::vector<int> m_vRead;
    // Off by default, since other calls may read rows too; the search test turns it on around a
    // single call.
    bool m_bRecord = false;
    // Only stores the value. The first column keeps its width until a later column removal applies
    // the extra.
    void SetIndentExtra(int extra) { m_nIndentExtra = extra; }
    ODListRow* GetRowRecord(int row, int column, UINT mask) override
    {
        if (m_bRecord)
            m_vRead.push_back(row);
        return CODListCtrl::GetRowRecord(row, column, mask);
    }
};

class ODListInputTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        ASSERT_TRUE(m_parent.Make(100, 100, 420, 320));
        // The handler holds a pointer to the fixture, so the parent window must not be used after
        // it; TearDown destroys the window.
        m_parent.m_fnHandler = [this](UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
            if (msg != WM_NOTIFY)
                return false;
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            const int code = static_cast<int>(nm->code);
            m_vCodes.push_back(code);
            // The header is the start of a larger structure whose type depends on the code, so
            // each cast is made only after its code has matched.
            if (code == ODLN_CLICK)
                m_nClickRow = reinterpret_cast<ODListNotify*>(lp)->row;
            if (code == ODLN_ENDEDIT) {
                auto* info = reinterpret_cast<ODListEditInfo*>(lp);
                m_nEndKey = info->key;
                // Copied at once, because the text is the sender's; a null text is kept as an
                // empty one.
                m_strEndText = info->text ? info->text : "";
            }
            *r = code == m_nRefuse ? 1 : 0;
            return true;
        };
    }
    void TearDown() override
    {
        // The list is a child window of the parent, so it goes first.
        m_list.reset();
        m_parent.DestroyWindow();
        od_test::ODTest::TearDown();
    }
    void MakeList(DWORD style, int rows = 0, std::vector<int> widths = { 100, 100 })
    {
        m_list = std::make_unique<CProbeList>();
        // The window is 400 x 280. With the default columns of 100 + 100 the space right of x =
        // 200 belongs to no column.
        ASSERT_TRUE(m_list->Create(WS_CHILD | WS_VISIBLE | style, RECT { 10, 10, 410, 290 }, &m_parent, 7));
        for (size_t i = 0; i < widths.size(); ++i)
            m_list->InsertColumn(("c" + std::to_string(i)).c_str(), widths[i]);
        for (int i = 0; i < rows; ++i)
            m_list->InsertRow(("row" + std::to_string(i)).c_str());
        Pump();
    }
    // Client point of display row d, column x.
    LPARAM At(int d, int x = 50) const
    {
        // Three pixels below the row's upper edge. d counts from the top of the page, so it is a
        // display position only while the list is not scrolled.
        return MAKELPARAM(x, m_list->GetItemsRect().top + d * m_list->GetRowHeight() + 3);
    }
    void Click(int d, WPARAM keys = 0, int x = 50)
    {
        m_list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, At(d, x));
        m_list->SendMessage(WM_LBUTTONUP, keys, At(d, x));
        Pump();
    }
    void Key(UINT vk)
    {
        m_list->SendMessage(WM_KEYDOWN, vk, 0);
        Pump();
    }
    // Walks display positions, so in a sorted list or a tree the numbers returned are not row
    // indexes.
    std::vector<int> Selected()
    {
        std::vector<int> out;
        for (int d = 0; d < m_list->GetItemCount(); ++d)
            if (m_list->GetRowState(d) & ODLIS_SELECTED)
                out.push_back(d);
        return out;
    }
    int Focus() const { return m_list->GetFocusCell(nullptr); }
    CODListEdit* Editor() const
    {
        // Looks up only window objects the program itself attached, so the cast sees the object's
        // real class; without an open editor the result is null.
        return dynamic_cast<CODListEdit*>(CWnd::FromHandlePermanent(m_list->GetEditWindow()));
    }

    skin_test::CParentWnd m_parent;
    std::unique_ptr<CProbeList> m_list;
    std::vector<int> m_vCodes;
    // The one code the parent answers with 1, which the list takes as a refusal; the default 0
    // stands for none.
    int m_nRefuse = 0;
    // Starts at a number that no test clicks, so a click that was not reported cannot pass for a
    // reported one.
    int m_nClickRow = 99;
    int m_nEndKey = 0;
    std::string m_strEndText;
};

TEST_F(ODListInputTest, ClicksSelectByTheirKeys)
{
    MakeList(0, 8);
    // The steps build on one another, so their order matters. Shift spans from the anchor and
    // leaves it in place: rows 5 and 1 both reach from 3. Ctrl toggles one row and moves the
    // anchor, even when it deselects. Ctrl with Shift adds the range from anchor 2 to 4 to { 1, 3,
    // 6 } and moves the anchor to 4.
    struct Step {
        int row;
        WPARAM keys;
        std::vector<int> selected;
        int anchor;
    } steps[] = {
        { 3, 0, { 3 }, 3 },
        { 5, MK_SHIFT, { 3, 4, 5 }, 3 },
        { 1, MK_SHIFT, { 1, 2, 3 }, 3 },
        { 6, MK_CONTROL, { 1, 2, 3, 6 }, 6 },
        { 2, MK_CONTROL, { 1, 3, 6 }, 2 },
        { 4, MK_CONTROL | MK_SHIFT, { 1, 2, 3, 4, 6 }, 4 },
        { 7, 0, { 7 }, 7 },
    };
    for (const Step& s : steps) {
        Click(s.row, s.keys);
        EXPECT_EQ(Selected(), s.selected) << s.row << " " << s.keys;
        EXPECT_EQ(m_list->GetAnchor(), s.anchor) << s.row;
        EXPECT_EQ(Focus(), s.row);
    }
    EXPECT_EQ(m_list->GetSelection().size(), 1u);
    // below the last row: nothing selected, the focus stays, the click reported with row -2
    Click(12);
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(m_list->GetSelection().empty());
    EXPECT_EQ(Focus(), 7);
    EXPECT_EQ(m_nClickRow, -2);
}

TEST_F(ODListInputTest, HitTestFindsTheRowsParts)
{
    MakeList(ODLS_TREE, 0);
    ODListNode* a = m_list->InsertNode(nullptr, "a");
    m_list->InsertNode(a, "a1");
    // a row spanning its columns is one cell across the row, with its button like any other
    ODListNode* s = m_list->InsertNode(nullptr, "s");
    m_list->InsertNode(s, "s1");
    m_list->SetItemText(s->row, 1, "span");
    // Column 1 now fills the row from display column 0 on, so the cases for this row expect column
    // 1 together with displayColumn 0.
    s->spanColumn = 1;
    Pump();
    const int h = m_list->GetRowHeight(), top = m_list->GetItemsRect().top;
    const int bottom = m_list->GetItemsRect().bottom;
    // The tree button takes the first h pixels, so the label starts at h. Both branches are
    // closed, which puts s in display row 1. At x = 98 the point is past the label but still in
    // the cell, so the flags say nowhere while the row and column are given. Points outside the
    // cells give row -2 and column -1.
    struct Case {
        int x, y;
        UINT flags;
        int row, column, displayColumn;
        int rectLeft, rectRight;
    } cases[] = {
        { h / 2, top + 3, ODLHT_ONBUTTON, a->row, 0, 0, 0, h },
        { h + 10, top + 3, ODLHT_ONLABEL, a->row, 0, 0, h, 100 },
        { 150, top + 3, ODLHT_ONLABEL, a->row, 1, 1, 100, 200 },
        { 98, top + 3, ODLHT_NOWHERE, a->row, 0, 0, h, 100 },
        { h / 2, top + h + 3, ODLHT_ONBUTTON, s->row, 1, 0, 0, h },
        { 150, top + h + 3, ODLHT_ONLABEL, s->row, 1, 0, h, 200 },
        { 250, top + 3, ODLHT_NOWHERE, -2, -1, -1, 0, 0 },
        { 50, top + 5 * h, ODLHT_NOWHERE, -2, -1, -1, 0, 0 },
        { 50, bottom + 1, ODLHT_BELOW, -2, -1, -1, 0, 0 },
    };
    for (const Case& c : cases) {
        ODListHitInfo hit;
        hit.pt = POINT { c.x, c.y };
        EXPECT_EQ(m_list->HitTest(&hit), c.row) << c.x << "," << c.y;
        EXPECT_EQ(hit.flags, c.flags) << c.x << "," << c.y;
        EXPECT_EQ(hit.column, c.column) << c.x << "," << c.y;
        EXPECT_EQ(hit.displayColumn, c.displayColumn) << c.x << "," << c.y;
        // Without a row there is no cell whose rectangle could be compared.
        if (c.row >= 0) {
            EXPECT_EQ(hit.rect.left, c.rectLeft) << c.x << "," << c.y;
            if (c.flags != ODLHT_ONBUTTON) {
                EXPECT_EQ(hit.rect.right, c.rectRight) << c.x << "," << c.y;
            }
        }
    }
    // so a click on the spanning row's button opens its branch
    Click(1, 0, h / 2);
    EXPECT_TRUE(s->expanded);
}

TEST_F(ODListInputTest, SingleSelectionAndARefusingParent)
{
    MakeList(ODLS_SINGLESEL, 6);
    Click(1);
    Click(4, MK_SHIFT);
    // Shift makes no range in this mode; only the row clicked last stays selected.
    EXPECT_EQ(Selected(), (std::vector<int> { 4 }));
    m_list.reset();
    MakeList(0, 6);
    // From here on each request to change a row's state is answered with 1. The selection has to
    // stay empty while the focus still moves, so the two must not be tied together.
    m_nRefuse = ODLN_STATECHANGING;
    Click(2);
    Click(4, MK_SHIFT);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Focus(), 4);
}

TEST_F(ODListInputTest, KeysMoveTheFocus)
{
    MakeList(0, 40);
    m_list->SetHasFocus(TRUE);
    // no focus yet: Down goes to row 0
    ASSERT_EQ(Focus(), -1);
    Key(VK_DOWN);
    EXPECT_EQ(Focus(), 0);
    Key(VK_DOWN);
    EXPECT_EQ(Focus(), 1);
    EXPECT_EQ(Selected(), (std::vector<int> { 1 }));
    int top = 0, last = -1;
    // last becomes the last row that fits on the first page. The first Page Down stops there, the
    // second goes past it and scrolls.
    m_list->CountRowsFitting(TRUE, &top, &last, FALSE);
    Key(VK_NEXT);
    EXPECT_EQ(Focus(), last);
    Key(VK_NEXT);
    EXPECT_GT(Focus(), last);
    EXPECT_GT(m_list->GetScrollPosition(SB_VERT, FALSE), 0);
    Key(VK_END);
    EXPECT_EQ(Focus(), 39);
    Key(VK_PRIOR);
    // The vertical position counts rows, not pixels, so after Page Up it equals the number of the
    // row at the top, where the focus has to be.
    EXPECT_EQ(Focus(), m_list->GetScrollPosition(SB_VERT, FALSE));
    Key(VK_HOME);
    EXPECT_EQ(Focus(), 0);
    EXPECT_EQ(m_list->GetScrollPosition(SB_VERT, FALSE), 0);
    EXPECT_EQ(Selected(), (std::vector<int> { 0 }));

    // with an entry row, Down from no focus goes to the entry row first
    m_list.reset();
    MakeList(ODLS_ENTRYROW, 3);
    Click(12);
    // Puts the focus on no row at all. That has to be -2 here, because -1 is the entry row; in the
    // list above, without such a row, -1 was the value before the first key.
    m_list->SelectRange(-2, -2, FALSE, TRUE, FALSE, FALSE);
    ASSERT_EQ(Focus(), -2);
    Key(VK_DOWN);
    EXPECT_EQ(Focus(), -1);
    Key(VK_DOWN);
    EXPECT_EQ(Focus(), 0);
}

TEST_F(ODListInputTest, LeftAndRightInTreesAndCells)
{
    MakeList(ODLS_TREE, 0);
    ODListNode* a = m_list->InsertNode(nullptr, "a");
    ODListNode* a1 = m_list->InsertNode(a, "a1");
    m_list->Expand(a, 1);
    Click(1);
    ASSERT_EQ(m_list->DisplayToRow(Focus()), a1->row);
    // From a child, Left only moves to the parent and leaves the branch open; a second Left closes
    // it. Right goes back in the same two steps, opening first and then entering the child.
    Key(VK_LEFT);
    EXPECT_EQ(m_list->DisplayToRow(Focus()), a->row);
    EXPECT_TRUE(a->expanded);
    Key(VK_LEFT);
    EXPECT_FALSE(a->expanded);
    EXPECT_EQ(m_list->DisplayToRow(Focus()), a->row);
    Key(VK_RIGHT);
    EXPECT_TRUE(a->expanded);
    Key(VK_RIGHT);
    EXPECT_EQ(m_list->DisplayToRow(Focus()), a1->row);

    m_list.reset();
    MakeList(ODLS_CELLFOCUS, 2, { 80, 80, 80 });
    ODListColumn column;
    Click(0, 0, 10);
    int focusColumn = -9;
    m_list->GetFocusCell(&focusColumn);
    EXPECT_EQ(focusColumn, 0);
    // Three presses for two moves, 0 to 1 to 2: the third has to stop at the last column.
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    m_list->GetFocusCell(&focusColumn);
    EXPECT_EQ(focusColumn, 2);
    // Going left does not stop at column 0: from 2 the presses give 1, 0 and then -1, which is no
    // column.
    Key(VK_LEFT);
    Key(VK_LEFT);
    Key(VK_LEFT);
    m_list->GetFocusCell(&focusColumn);
    EXPECT_EQ(focusColumn, -1);
    (void)column;
}

// Messages the list posted to itself, taken off the queue.
int TakePosted(HWND list, WPARAM code)
{
    int n = 0;
    MSG msg;
    // Each WM_VSCROLL is removed but only the wanted code is counted, so a call also leaves the
    // queue empty for the next step. The messages are not dispatched, so the list does not scroll
    // by them.
    while (PeekMessage(&msg, list, WM_VSCROLL, WM_VSCROLL, PM_REMOVE))
        n += LOWORD(msg.wParam) == code;
    return n;
}

TEST_F(ODListInputTest, TheWheelFollowsTheSetting)
{
    testing_platform::ScopedRegistry registry;
    MakeList(0, 50);
    auto set = [&](const char* value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr),
            ERROR_SUCCESS);
        // The length of a REG_SZ value includes the terminating zero, hence the + 1.
        RegSetValueEx(key, "WheelScrollLines", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
            static_cast<DWORD>(std::strlen(value) + 1));
        RegCloseKey(key);
        m_list->SendMessage(WM_SETTINGCHANGE, 0, 0);
    };
    // The delta is a signed number in the high word, so it goes through short to keep its sign.
    auto wheel = [&](int delta) { m_list->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<short>(delta)), 0); };
    set("-1");
    // 240 is two wheel notches of 120, and with the setting at -1 each notch is one page.
    wheel(240);
    EXPECT_EQ(TakePosted(m_list->m_hWnd, SB_PAGEUP), 2);
    set("3");
    wheel(-120);
    EXPECT_EQ(TakePosted(m_list->m_hWnd, SB_LINEDOWN), 3);
    set("1000000");
    // One notch is held to the list's 50 rows; taken literally, the setting would post a million
    // messages.
    wheel(-120);
    EXPECT_EQ(TakePosted(m_list->m_hWnd, SB_LINEDOWN), 50);
}

TEST_F(ODListInputTest, FlatSortOrdersByTheComparison)
{
    MakeList(0, 0);
    std::mt19937 rng(7);
    const char* words[] = { "b", "a", "中", "ab", "B", "", "zz" };
    for (int i = 0; i < 60; ++i) {
        // 0 to 6 pick a word and 7 inserts a row without text. With 60 rows and 8 choices there
        // are sure to be equal rows.
        const int w = static_cast<int>(rng() % 8);
        m_list->InsertRow(w == 7 ? nullptr : words[w]);
    }
    for (BOOL ascending : { TRUE, FALSE }) {
        ASSERT_TRUE(m_list->SortItems(0, ascending));
        std::multiset<int> rows;
        for (int d = 0; d < 60; ++d)
            rows.insert(m_list->DisplayToRow(d));
        EXPECT_EQ(rows.size(), 60u);
        // 60 different indexes in 60 display positions: no row was lost or doubled by the sort.
        EXPECT_EQ(std::set<int>(rows.begin(), rows.end()).size(), 60u);
        for (int d = 1; d < 60; ++d) {
            // Uses the list's own comparison, so the test does not have to know how mixed case and
            // Chinese text rank.
            const int c = m_list->CompareItems(m_list->DisplayToRow(d - 1), 0, m_list->DisplayToRow(d), 0);
            EXPECT_TRUE(ascending ? c <= 0 : c >= 0) << d;
        }
    }
    // a cell without text sorts with the empty texts, first when ascending
    m_list->SortItems(0, TRUE);
    EXPECT_EQ(m_list->GetItemText(m_list->DisplayToRow(0), 0), CString(""));
    BOOL ascending = FALSE;
    EXPECT_EQ(m_list->GetHeaderCtrl()->GetSortMark(&ascending), 0);
    EXPECT_TRUE(ascending);
}

// Values fixed the first time a comparison sees them: each new value is the smallest yet, so
// every pivot is the smallest of its range.
struct LazyKeys {
    // 0 marks a row that has not been compared yet, so the values given out start at -1 and fall:
    // the first two rows seen get -1 and -2.
    std::vector<int> values;
    int next = 0;
    int Of(int row)
    {
        if (values[static_cast<size_t>(row)] == 0)
            values[static_cast<size_t>(row)] = --next;
        return values[static_cast<size_t>(row)];
    }
};

int CALLBACK LazyCompare(int rowA, int, int rowB, int, LPARAM data)
{
    auto* keys = reinterpret_cast<LazyKeys*>(data);
    // The value for rowA is fetched before the one for rowB, so which of two new rows ranks lower
    // is settled. Once given, a value stays, and the answers remain consistent with each other.
    const int a = keys->Of(rowA), b = keys->Of(rowB);
    return a < b ? -1 : a > b ? 1 : 0;
}

int CALLBACK RandomCompare(int, int, int, int, LPARAM data)
{
    // The remainder is 0 to 2 and is cast before the subtraction, so 0 becomes -1 instead of
    // wrapping round as an unsigned number. The answers follow no order and may contradict each
    // other.
    return static_cast<int>((*reinterpret_cast<std::mt19937*>(data))() % 3) - 1;
}

struct SortJob {
    CODListCtrl* list;
    int count;
};

// The quicksort alone: no window is touched off the window's thread.
DWORD WINAPI SortOnThread(LPVOID p)
{
    auto* job = static_cast<SortJob*>(p);
    // Both ends of the range belong to it, hence count - 1.
    job->list->SortRange(0, 0, job->count - 1, TRUE);
    return 0;
}

TEST_F(ODListInputTest, OwnerComparisonsOnASmallStack)
{
    MakeList(0, 0);
    // Turned off so that the inserts and the sort do not redraw the list as they go.
    m_list->m_bAutoRedraw = FALSE;
    const int n = 10000;
    for (int i = 0; i < n; ++i)
        m_list->InsertRow("x");
    LazyKeys keys;
    keys.values.assign(n, 0);
    m_list->SetCompareFunction(&LazyCompare, reinterpret_cast<LPARAM>(&keys));
    SortJob job { m_list.get(), n };
    // With the smallest key as every pivot, one side of each split is empty. A quicksort that
    // recursed into the long side would go about 10000 levels deep, and 128 * 1024 bytes leave
    // some 13 for each level. The sort therefore has to keep its depth small whatever the keys
    // are.
    HANDLE thread = CreateThread(nullptr, 128 * 1024, &SortOnThread, &job, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The job and the keys live in this function, and the list must not be read while the thread
    // sorts it. The limit of 60 seconds turns a sort that does not end into a failure.
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
    for (int d = 1; d < n; ++d)
        ASSERT_LE(keys.Of(m_list->DisplayToRow(d - 1)), keys.Of(m_list->DisplayToRow(d))) << d;

    // an answer at random still leaves every row once in the order
    std::mt19937 rng(3);
    m_list->SetCompareFunction(&RandomCompare, reinterpret_cast<LPARAM>(&rng));
    // Odd rounds sort ascending, even ones descending.
    for (int round = 0; round < 5; ++round)
        m_list->SortItems(0, round % 2);
    std::vector<int> rows;
    for (int d = 0; d < n; ++d)
        rows.push_back(m_list->DisplayToRow(d));
    // Sorted by index, the rows must read 0 to 9999, which holds only if each one occurs exactly
    // once.
    std::sort(rows.begin(), rows.end());
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(rows[static_cast<size_t>(i)], i);
}

TEST_F(ODListInputTest, TreeSortKeepsBranchesAndReversesEquals)
{
    MakeList(ODLS_TREE, 0);
    ODListNode* b = m_list->InsertNode(nullptr, "b");
    ODListNode* a = m_list->InsertNode(nullptr, "a");
    ODListNode* b2 = m_list->InsertNode(b, "y");
    ODListNode* b1 = m_list->InsertNode(b, "x");
    ODListNode* e1 = m_list->InsertNode(a, "same");
    ODListNode* e2 = m_list->InsertNode(a, "same");
    // Both branches are opened because the check reads display positions, and the rows of a closed
    // branch have none.
    m_list->Expand(a, 1);
    m_list->Expand(b, 1);
    ASSERT_TRUE(m_list->SortItems(0, TRUE));
    std::vector<ODListNode*> order;
    for (int d = 0; d < m_list->GetItemCount(); ++d)
        order.push_back(m_list->GetNode(m_list->DisplayToRow(d)));
    // a moves ahead of b and each takes its children along; in b, "x" goes before "y". The equal
    // pair was inserted as e1, e2 and comes out as e2, e1, so code that sorts a tree must not
    // count on insertion order among equals.
    EXPECT_EQ(order, (std::vector<ODListNode*> { a, e2, e1, b, b1, b2 }));
    EXPECT_EQ(e1->parent, a);
    EXPECT_EQ(b2->parent, b);
}

TEST_F(ODListInputTest, CollapsingAnAncestorTakesTheFocus)
{
    MakeList(ODLS_TREE, 0);
    ODListNode* a = m_list->InsertNode(nullptr, "a");
    ODListNode* a1 = m_list->InsertNode(a, "a1");
    ODListNode* a11 = m_list->InsertNode(a1, "a11");
    m_list->Expand(a, 1);
    m_list->Expand(a1, 1);
    m_list->InsertNode(nullptr, "b");
    // The rows on display are a, a1, a11, b, so this selects a1, and the Ctrl click adds a11 and
    // gives it the focus.
    Click(1);
    Click(2, MK_CONTROL);
    ASSERT_EQ(m_list->DisplayToRow(Focus()), a11->row);
    ASSERT_TRUE(m_list->Expand(a, 0));
    // The focused row goes out of sight two levels down, so the focus moves up to a, the node that
    // was closed.
    EXPECT_EQ(m_list->DisplayToRow(Focus()), a->row);
    EXPECT_TRUE(m_list->GetSelection().empty());
    // The hidden rows lose their selected bit as well as their place in the selection list, so the
    // two stay in agreement.
    EXPECT_FALSE(m_list->GetItemState(a1->row) & ODLIS_SELECTED);
    EXPECT_FALSE(m_list->GetItemState(a11->row) & ODLIS_SELECTED);
    EXPECT_EQ(m_list->RowToDisplay(a1->row), -2);
    // Only a and b are left on display. b was inserted fourth and keeps index 3, because hidden
    // rows keep their indexes.
    EXPECT_EQ(m_list->DisplayToRow(1), 3);
}

TEST_F(ODListInputTest, FindWrapsOnceOverEveryRow)
{
    MakeList(ODLS_ENTRYROW, 5);
    ODListFindInfo info;
    info.flags = ODLFI_TEXT | ODLFI_WRAP;
    info.text = "none";
    m_list->m_bRecord = true;
    EXPECT_EQ(m_list->FindItem(&info, 0, -2), -2);
    m_list->m_bRecord = false;
    // Every row is read before the search gives up, the entry row -1 included. A set is used, so
    // the order of reading does not count.
    EXPECT_EQ(std::set<int>(m_list->m_vRead.begin(), m_list->m_vRead.end()), (std::set<int> { -1, 0, 1, 2, 3, 4 }));
    info.text = "row";
    info.flags = ODLFI_TEXT | ODLFI_PARTIAL | ODLFI_WRAP;
    // The search begins after the start row: from 3 it finds 4, and from 4, the last, it wraps
    // round to 0.
    EXPECT_EQ(m_list->FindItem(&info, 0, 3), 4);
    EXPECT_EQ(m_list->FindItem(&info, 0, 4), 0);
    info.flags = ODLFI_TEXT;
    info.text = "row2";
    EXPECT_EQ(m_list->FindItem(&info, 0, -2), 2);
    // A null info gives -1, whereas a search without a match gives -2.
    EXPECT_EQ(m_list->FindItem(nullptr, 0, -2), -1);
    // after a sort the walk still goes by row index: each match once, from each one to the next
    m_list->SetItemText(0, 0, "m");
    m_list->SetItemText(1, 0, "m");
    ASSERT_TRUE(m_list->SortItems(0, FALSE));
    // Row 4 is now on top and the two "m" rows are at the bottom, so display order and index order
    // differ.
    ASSERT_EQ(m_list->DisplayToRow(0), 4);
    info.text = "m";
    std::vector<int> found;
    // The limit of 5 ends the loop if the search should keep returning the same rows.
    for (int r = m_list->FindItem(&info, 0, -2); r >= 0 && found.size() < 5; r = m_list->FindItem(&info, 0, r))
        found.push_back(r);
    EXPECT_EQ(found, (std::vector<int> { 0, 1 }));
    m_list->SetItemText(0, 0, "row0");
    m_list->SetItemText(1, 0, "row1");
    // the list-view message answers the same, -1 for none
    LVFINDINFO lv {};
    lv.flags = LVFI_STRING;
    lv.psz = "row3";
    // A start of -1 means from the beginning for this message, not the entry row as it would for
    // FindItem.
    EXPECT_EQ(m_list->SendMessage(LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&lv)), 3);
    lv.psz = "nope";
    EXPECT_EQ(m_list->SendMessage(LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&lv)), -1);
    // from the beginning means row 0 on: the entry row is no item, even when its text matches
    ASSERT_TRUE(m_list->SetItemText(-1, 0, "row3"));
    lv.psz = "row3";
    lv.flags = LVFI_STRING | LVFI_WRAP;
    EXPECT_EQ(m_list->SendMessage(LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&lv)), 3);
    char buffer[3] = "";
    LVITEM item {};
    item.iSubItem = 0;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    // The room of 3 includes the terminating zero, so "row1" is cut to "ro" and the length
    // returned is 2.
    EXPECT_EQ(m_list->SendMessage(LVM_GETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&item)), 2);
    EXPECT_EQ(std::string(buffer), "ro");
    // pszText is not const because the structure serves reading and writing alike; for setting,
    // the text is only read.
    item.pszText = const_cast<char*>("set");
    EXPECT_TRUE(m_list->SendMessage(LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(m_list->GetItemText(1, 0), CString("set"));
}

TEST_F(ODListInputTest, DeletingARowLowersTheIndicesAbove)
{
    MakeList(0, 5);
    m_list->SetItemState(1, ODLIS_SELECTED, ODLIS_SELECTED);
    m_list->SetItemState(4, ODLIS_SELECTED, ODLIS_SELECTED);
    ASSERT_TRUE(m_list->DeleteRow(2));
    EXPECT_EQ(m_list->GetItemCount(), 4);
    EXPECT_EQ(m_list->GetItemText(2, 0), CString("row3"));
    EXPECT_EQ(m_list->DisplayToRow(3), 3);
    EXPECT_EQ(m_list->RowToDisplay(3), 3);
    // Row 1 lies before the deleted row 2 and keeps its number; row 4 lay after it and becomes 3.
    EXPECT_EQ(m_list->GetSelection(), (std::list<int> { 1, 3 }));

    m_list.reset();
    MakeList(ODLS_TREE, 0);
    ODListNode* a = m_list->InsertNode(nullptr, "a");
    ODListNode* b = m_list->InsertNode(nullptr, "b");
    ODListNode* b1 = m_list->InsertNode(b, "b1");
    m_list->Expand(b, 1);
    ASSERT_TRUE(m_list->DeleteNode(a));
    // Nodes carry their row index themselves, so removing row 0 has to renumber each node after
    // it: b goes from 1 to 0 and b1 from 2 to 1.
    EXPECT_EQ(b->row, 0);
    EXPECT_EQ(b1->row, 1);
    EXPECT_EQ(m_list->GetItemText(b1->row, 0), CString("b1"));
    EXPECT_EQ(m_list->DisplayToRow(1), 1);
}

TEST_F(ODListInputTest, ItemRectsOfRowsOffThePage)
{
    MakeList(0, 40);
    ODListItem item;
    // An indent and a state image give the cell more parts than its text, so more of the codes
    // below have something to compare.
    item.mask = ODLIF_INDENT | ODLIF_STATEIMAGE;
    item.column = 0;
    item.indent = 2;
    item.stateImage = 1;
    // Both rows get the same settings, so their rectangles may differ only in height on the page.
    for (int row : { 1, 30 }) {
        item.row = row;
        ASSERT_TRUE(m_list->SetItem(&item));
    }
    Pump();
    const int h = m_list->GetRowHeight();
    RECT onPage {}, rect {}, off {};
    // Row 30 is off the page, and there GetSubItemRect fails. GetItemRect has to work it out all
    // the same.
    ASSERT_FALSE(m_list->GetSubItemRect(30, 0, &onPage, 0));
    // row 1 on the page gives the parts GetSubItemRect gives; row 30 the same parts lower down
    for (int code = 0; code <= 5; ++code) {
        const BOOL sub = m_list->GetSubItemRect(1, 0, &onPage, code);
        EXPECT_EQ(m_list->GetItemRect(1, 0, &rect, code), sub) << code;
        EXPECT_EQ(m_list->GetItemRect(30, 0, &off, code), sub) << code;
        if (!sub)
            continue;
        EXPECT_EQ(rect.left, onPage.left) << code;
        EXPECT_EQ(rect.right, onPage.right) << code;
        EXPECT_EQ(rect.top, onPage.top) << code;
        EXPECT_EQ(off.left, onPage.left) << code;
        EXPECT_EQ(off.right, onPage.right) << code;
        EXPECT_EQ(off.top, onPage.top + 29 * h) << code;
    }
    // the whole row only as bounds
    EXPECT_TRUE(m_list->GetItemRect(30, -1, &rect, 0));
    EXPECT_FALSE(m_list->GetItemRect(30, -1, &rect, 3));
    // The indexes run from 0 to 39, so 40 is just past the end.
    EXPECT_FALSE(m_list->GetItemRect(40, 0, &rect, 0));
}

TEST_F(ODListInputTest, ColumnWidthsAndRemovals)
{
    MakeList(0, 2, { 100 });
    m_list->InsertColumn("lim", 50, ODLCF_LEFT, 60, 150);
    // Column 1 is held between its limits of 60 and 150: the request that gives 200 in column 0
    // gives 150 there, and 10 becomes 60. Column 0 was made without limits and takes 80 as asked.
    struct Case {
        int column, width, expect;
    } cases[] = { { 0, -5, 200 }, { 1, -5, 150 }, { 1, 10, 60 }, { 0, 80, 80 } };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_list->SetColumnWidth(c.column, c.width));
        ODListColumn column;
        m_list->GetColumn(c.column, &column);
        EXPECT_EQ(column.width, c.expect) << c.column << " " << c.width;
    }
    Pump();
    EXPECT_EQ(m_list->GetTotalWidth(), 80 + 60);
    m_list->SetItemText(1, 1, "kept");
    ASSERT_TRUE(m_list->DeleteColumn(1));
    EXPECT_FALSE(m_list->HasColumn(1));
    // Removing a column takes it out of the view but not its cells out of the rows; the text can
    // still be read by the column's id.
    EXPECT_EQ(m_list->GetItemText(1, 1), CString("kept"));
    EXPECT_EQ(m_list->GetTotalWidth(), 80);
    EXPECT_FALSE(m_list->DeleteColumn(1));
}

TEST_F(ODListInputTest, RemovingAColumnRewidensTheFirst)
{
    MakeList(0, 1, { 100, 100, 100 });
    m_list->SetIndentExtra(16);
    auto first = [this](int* minWidth = nullptr) {
        ODListColumn column;
        m_list->GetColumn(m_list->GetColumnId(0), &column);
        if (minWidth)
            *minWidth = column.minWidth;
        return column.width;
    };
    int minWidth = 0;
    ASSERT_TRUE(m_list->DeleteColumn(2));
    // The first column becomes 100 + 16 = 116 and gets the 16 as its smallest width; with the
    // other column the total is 116 + 100 = 216.
    EXPECT_EQ(first(&minWidth), 116);
    EXPECT_EQ(minWidth, 16);
    EXPECT_EQ(m_list->GetTotalWidth(), 216);
    ColumnRecord limits;
    // The header keeps its own copy of the limits, so the new minimum has to reach it too.
    ASSERT_TRUE(m_list->GetHeaderCtrl()->GetColumnInfo(m_list->GetHeaderCtrl()->OrderToIndex(0), &limits));
    EXPECT_EQ(limits.nMinWidth, 16);
    // undone before the next removal, not added twice
    ASSERT_TRUE(m_list->DeleteColumn(1));
    // 100 + 16 once more; adding to the widened column would give 116 + 16 = 132.
    EXPECT_EQ(first(), 116);
    EXPECT_EQ(m_list->GetTotalWidth(), 116);
    // the removed first column keeps its own width and limits
    ASSERT_TRUE(m_list->DeleteColumn(0));
    ODListColumn removed;
    m_list->GetColumn(0, &removed);
    EXPECT_EQ(removed.width, 100);
    EXPECT_EQ(removed.minWidth, 0);
    EXPECT_EQ(m_list->GetTotalWidth(), 0);
}

TEST_F(ODListInputTest, RowTextForCopying)
{
    MakeList(ODLS_TREE, 0, { 100, 100, 100 });
    ODListNode* a = m_list->InsertNode(nullptr, "a\tb");
    ODListNode* a1 = m_list->InsertNode(a, "child");
    m_list->Expand(a, 1);
    ODListItem item;
    item.mask = ODLIF_IMAGE;
    item.row = a->row;
    item.column = 1;
    item.image = 3;
    m_list->SetItem(&item);
    item.mask = ODLIF_STATEIMAGE;
    item.column = 2;
    item.stateImage = 1;
    m_list->SetItem(&item);
    // The '-' marks the open branch. The tab inside the text becomes a space, or it would read as
    // a separator. Cells without text give their image number, 3, or their state image number, 1.
    EXPECT_EQ(m_list->GetRowText(a->row, '\t'), CString("-a b\t3\t1\n"));
    // The child is indented by spaces, and its two empty cells still get their separators, so the
    // columns stay lined up.
    EXPECT_EQ(m_list->GetRowText(a1->row, ','), CString("   child,,\n"));
}

TEST_F(ODListInputTest, EditingACellByMouseAndKeys)
{
    MakeList(ODLS_CELLFOCUS, 2);
    m_list->SetItemText(0, 1, "hello");
    // x = 150 lies in column 1. The first click only gives the cell the focus.
    Click(0, 0, 150);
    ASSERT_EQ(m_list->GetEditWindow(), nullptr);
    // a second click on the focused cell opens the editor over the label, caret at the end
    Click(0, 0, 150);
    CODListEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    RECT label, rc;
    ASSERT_TRUE(m_list->GetSubItemRect(0, 1, &label, 3));
    ::GetWindowRect(editor->m_hWnd, &rc);
    m_list->ScreenToClient(&rc);
    EXPECT_EQ(rc.left, label.left);
    EXPECT_EQ(rc.top, label.top + 2);
    int start = 0, end = 0;
    editor->GetSel(start, end);
    // The caret stands behind the 5 characters of "hello", so the '!' is appended.
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 5);
    editor->SendMessage(WM_CHAR, '!', 0);
    Pump();
    skin_test::SaveShot("od_list_edit.png");
    editor->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_EQ(m_list->GetEditWindow(), nullptr);
    EXPECT_EQ(m_list->GetItemText(0, 1), CString("hello!"));
    // 13 is the code of the Enter key that ended the edit.
    EXPECT_EQ(m_nEndKey, 13);

    // Esc discards and reports 27
    Click(0, 0, 150);
    // One click was enough this time, because the cell kept the focus when the editor closed.
    ASSERT_NE(Editor(), nullptr);
    Editor()->SendMessage(WM_CHAR, 'x', 0);
    Editor()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(m_nEndKey, 27);
    EXPECT_EQ(m_list->GetItemText(0, 1), CString("hello!"));

    // type to edit: a letter replaces the text; a click elsewhere ends it with 13
    m_list->SendMessage(WM_KEYDOWN, 'Q', 0);
    // Windows normally makes the character message from the key press; both are sent by hand here,
    // in that order.
    m_list->SendMessage(WM_CHAR, 'q', 0);
    ASSERT_NE(Editor(), nullptr);
    Click(1, 0, 50);
    EXPECT_EQ(m_nEndKey, 13);
    EXPECT_EQ(m_list->GetItemText(0, 1), CString("q"));
}

TEST_F(ODListInputTest, StartKeysOfTheEditor)
{
    // A letter replaces the text and 8, Backspace, takes off its last character. 13 and 1 leave
    // the text and put the caret at the end. 32, the space, leaves it too but selects it whole, so
    // the next character typed replaces it.
    struct Case {
        int key;
        std::string text;
        int selStart, selEnd;
    } cases[]
        = { { 'z', "z", 1, 1 }, { 8, "abc", 3, 3 }, { 13, "abcd", 4, 4 }, { 1, "abcd", 4, 4 }, { 32, "abcd", 0, 4 } };
    for (const Case& c : cases) {
        auto* editor = new CODListEdit(0, 0, 0);
        ASSERT_TRUE(editor->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, RECT { 0, 0, 80, 20 }, &m_parent, 0));
        editor->SetWindowText("abcd");
        editor->BeginWithKey(c.key);
        CString text;
        editor->GetWindowText(text);
        EXPECT_EQ(std::string(static_cast<LPCSTR>(text)), c.text) << c.key;
        int start = 0, end = 0;
        editor->GetSel(start, end);
        EXPECT_EQ(start, c.selStart) << c.key;
        EXPECT_EQ(end, c.selEnd) << c.key;
        editor->DestroyWindow();
    }
}

TEST_F(ODListInputTest, BrowseButtonOnlyWhenWideEnough)
{
    for (int width : { 30, 60 }) {
        auto* editor = new CODListEdit(0, 0, 1);
        ASSERT_TRUE(editor->Create(WS_CHILD | WS_VISIBLE, RECT { 10, 10, 10 + width, 32 }, &m_parent, 0));
        RECT rc;
        ::GetWindowRect(editor->m_hWnd, &rc);
        CWnd* button = editor->GetBrowseButton();
        if (width == 30) {
            EXPECT_EQ(button, nullptr);
            EXPECT_EQ(rc.right - rc.left, 30);
        } else {
            ASSERT_NE(button, nullptr);
            // The button takes 22 off the editor, 60 - 22 = 38, and stands right beside it, as
            // high as the editor: 32 - 10 = 22. At a width of 30 only 8 would be left for the
            // text, and no button is made.
            EXPECT_EQ(rc.right - rc.left, 38);
            RECT b;
            ::GetWindowRect(button->m_hWnd, &b);
            EXPECT_EQ(b.right - b.left, 22);
            EXPECT_EQ(b.bottom - b.top, 22);
            EXPECT_EQ(b.left, rc.right);
        }
        editor->DestroyWindow();
    }
}

TEST_F(ODListInputTest, HeaderClicksSortAndDragsRemove)
{
    MakeList(ODLS_DRAGREMOVE, 0);
    m_list->InsertRow("b");
    m_list->InsertRow("a");
    m_list->InsertRow("c");
    CODListHeader* header = m_list->GetHeaderCtrl();
    RECT rc;
    ::GetWindowRect(header->m_hWnd, &rc);
    // Works in screen coordinates, with x measured from the header's left edge, so 50 is in column
    // 0 and 150 in column 1.
    auto clickHeader = [&](int x) {
        host::display::InjectMouseButton(0, true, rc.left + x, rc.top + 5);
        host::display::InjectMouseButton(0, false, rc.left + x, rc.top + 5);
        Pump();
    };
    // The first click sorts ascending and brings "a" to the top; the second turns the order round
    // and brings "c" there.
    clickHeader(50);
    EXPECT_EQ(m_list->GetItemText(m_list->DisplayToRow(0), 0), CString("a"));
    // not a double click
    host::AdvanceTestClock(1000);
    clickHeader(50);
    EXPECT_EQ(m_list->GetItemText(m_list->DisplayToRow(0), 0), CString("c"));
    // a column dragged out of the header leaves it; its cells stay, and the chooser offers it
    CODColumnListBox chooser(m_list.get());
    ASSERT_TRUE(chooser.Create(WS_CHILD, RECT { 0, 0, 100, 60 }, &m_parent, 9));
    m_list->SetColumnChooser(&chooser);
    m_list->SetItemText(0, 1, "cell");
    host::display::InjectMouseButton(0, true, rc.left + 150, rc.top + 5);
    Move(rc.left + 150, rc.top + 60);
    // Well below the header when the button is released, which makes this a removal and not a move
    // within the header.
    Move(rc.left + 150, rc.top + 120);
    host::display::InjectMouseButton(0, false, rc.left + 150, rc.top + 120);
    Pump();
    EXPECT_FALSE(m_list->HasColumn(1));
    EXPECT_EQ(header->GetItemCount(), 1);
    EXPECT_EQ(m_list->GetItemText(0, 1), CString("cell"));
    ASSERT_EQ(chooser.GetCount(), 1);
    // The chooser's item data is the id of the removed column.
    EXPECT_EQ(chooser.GetItemData(0), 1u);
    // The chooser is a local object, so the list has to let go of it before it is destroyed.
    m_list->SetColumnChooser(nullptr);
    chooser.DestroyWindow();
}

TEST_F(ODListInputTest, DividerDoubleClickFitsTheColumnUnlessFixed)
{
    MakeList(0, 0, { 100 });
    m_list->InsertColumn("fixed", 100, ODLCF_NOAUTOSIZE);
    m_list->InsertRow("WWWWWWWWWWWWWWWWWWWW");
    // Both columns hold the same long text, so only the flag can explain why one grows and the
    // other does not.
    m_list->SetItemText(0, 1, "WWWWWWWWWWWWWWWWWWWW");
    CODListHeader* header = m_list->GetHeaderCtrl();
    NMHEADER nm {};
    nm.hdr.hwndFrom = header->m_hWnd;
    // Sent by hand in the header's name, so the test needs no exact divider position and no
    // double-click timing.
    nm.hdr.code = HDN_DIVIDERDBLCLICK;
    nm.iItem = 1;
    m_list->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    ODListColumn column;
    m_list->GetColumn(1, &column);
    EXPECT_EQ(column.width, 100);
    nm.iItem = 0;
    m_list->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    Pump();
    m_list->GetColumn(0, &column);
    // Only a lower bound, because the fitted width depends on the font.
    EXPECT_GT(column.width, 150);
}

class CFrame : public CFrameWnd { };

TEST_F(ODListInputTest, ListViewMadeOnce)
{
    // Made with new and not deleted here: a CFrameWnd deletes itself once its window is destroyed.
    auto* frame = new CFrame;
    ASSERT_TRUE(frame->Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, RECT { 0, 0, 300, 200 }));
    auto* view = static_cast<CODListView*>(frame->CreateView(
        &CODListView::CreateObject, AFX_IDW_PANE_FIRST, AFX_WS_DEFAULT_VIEW | ODLS_TREE | ODLS_HGRID));
    ASSERT_NE(view, nullptr);
    // a resize before the first initial update creates nothing
    view->MoveWindow(0, 0, 250, 150, TRUE);
    // The container and the list are not made with the view's window but at the first initial
    // update.
    EXPECT_FALSE(view->GetContainer().m_hWnd);
    frame->InitialUpdateFrame();
    Pump();
    CODListCtrl* list = view->GetListCtrl();
    ASSERT_TRUE(list->m_hWnd);
    // The list's style bits were given to CreateView; the view has to hand them on to the list it
    // makes.
    EXPECT_EQ(list->GetStyle() & (ODLS_TREE | ODLS_HGRID), ODLS_TREE | ODLS_HGRID);
    EXPECT_NE(list->InsertNode(nullptr, "tree"), nullptr);
    const HWND made = list->m_hWnd;
    // A second initial update must not build a second list. The unchanged handle shows that for
    // the list, and the container being the view's only child shows it for the container.
    view->SendMessage(WM_INITIALUPDATE);
    EXPECT_EQ(list->m_hWnd, made);
    HWND child = ::GetWindow(view->m_hWnd, GW_CHILD);
    EXPECT_EQ(child, view->GetContainer().m_hWnd);
    EXPECT_EQ(::GetWindow(child, GW_HWNDNEXT), nullptr);
    frame->DestroyWindow();
}

} // namespace

/*
 * Drives the list control through its public calls and checks what it stores, displays, asks for
 * and reports. A shared fixture puts the list under a real parent window whose handler logs each
 * WM_NOTIFY code and answers requests for display data. Tests build the list, change it, then read
 * cells back into one shared text buffer, so a later read replaces the text of an earlier one. The
 * codec tests need no window and work on the packed row string directly. Stored row numbers and
 * display positions are separate here, and several tests check how one maps to the other.
 */
#include "odctrl/ODListCtrl.h"

#include "host/base/handle.h"
#include "od_fixture.h"
#include "odctrl/SBContainerWnd.h"
#include "skin/Dib16.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The parent's client at (100, 100) on the screen; the list fills most of it.
constexpr int kX = 100, kY = 100;

// The parent is created in SetUp, but the list waits for MakeList, since style and column count
// differ by test. The handler captures this and fills m_vCodes and m_vAsked while the list is
// working, so a test clears them right before the step it wants to measure.
class ODListModelTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        ASSERT_TRUE(m_parent.Make(kX, kY, 400, 300));
        m_parent.m_fnHandler = [this](UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
            if (msg != WM_NOTIFY)
                return false;
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            // Logged before the answer is given, so display requests show up in m_vCodes too. The
            // cast to int is needed because NMHDR holds the code unsigned while the ODLN codes are
            // negative.
            m_vCodes.push_back(static_cast<int>(nm->code));
            *r = 0;
            if (static_cast<int>(nm->code) == ODLN_GETDISPINFO)
                Answer(reinterpret_cast<ODListDispInfo*>(lp));
            return true;
        };
    }
    void TearDown() override
    {
        // The child goes before its parent. The handle is checked because a test may never create
        // m_list, as the container test does with its own lists.
        if (m_list.m_hWnd)
            m_list.DestroyWindow();
        m_parent.DestroyWindow();
        od_test::ODTest::TearDown();
    }
    // Columns are named c0, c1 and so on, each 100 wide, which the width and click positions in
    // later tests rely on. InsertColumn has to return the index of the new column, counting up
    // from 0.
    void MakeList(DWORD style = 0, int columns = 3)
    {
        ASSERT_TRUE(m_list.Create(WS_CHILD | WS_VISIBLE | style, RECT { 10, 10, 390, 290 }, &m_parent, 7));
        for (int i = 0; i < columns; ++i)
            ASSERT_EQ(m_list.InsertColumn(("c" + std::to_string(i)).c_str(), 100), i);
    }
    // Virtual mode: "r<row>c<column>", image = row, and a record of every question.
    virtual void Answer(ODListDispInfo* info)
    {
        // Logging comes first, so Asked counts questions put to the owner and not answers the list
        // took from its cache.
        m_vAsked.emplace_back(info->item.row, info->item.column);
        std::snprintf(info->szText, sizeof info->szText, "r%dc%d", info->item.row, info->item.column);
        // The bit is added to the mask the list sent, which keeps the bits already there and marks
        // the image as supplied.
        info->item.mask |= ODLIF_IMAGE;
        info->item.image = info->item.row;
    }
    // Requests every field and returns the item by value. On return the mask has been narrowed to
    // the fields the cell really has, so tests compare the mask to tell "not set" from a default
    // value. The text pointer in the result refers to m_szText and holds good only until the next
    // Read.
    ODListItem Read(int row, int column)
    {
        ODListItem item;
        item.mask = ODLIF_ALL;
        item.row = row;
        item.column = column;
        item.text = m_szText;
        item.textMax = sizeof m_szText;
        EXPECT_TRUE(m_list.GetItem(&item));
        return item;
    }
    int Asked(int row, int column) const
    {
        int n = 0;
        // Each comparison adds 1 or 0, because == and && bind tighter than +=.
        for (const auto& [r, c] : m_vAsked)
            n += r == row && c == column;
        return n;
    }

    skin_test::CParentWnd m_parent;
    CODListCtrl m_list;
    std::vector<int> m_vCodes;
    std::vector<std::pair<int, int>> m_vAsked;
    // Holds the longest text a cell keeps, 255 bytes, plus the terminator.
    char m_szText[256] {};
};

// A packed row is a run of fields, each five numbers in parentheses, then the text, then a bar.
// The first number is the image, the third the kind, the fourth the colour and the fifth the text
// length in bytes; -1 stands for unset.
TEST(ODListCodecTest, FieldOperations)
{
    std::string text = CODListCtrl::EmptyRowText(3);
    EXPECT_EQ(text, "(-1,-1,-1,-1,-1)|(-1,-1,-1,-1,-1)|(-1,-1,-1,-1,-1)|");
    // Seeded with 9 so the checks below prove that a failed parse still overwrites its outputs
    // with -1.
    int image = 9, length = 9;
    char buffer[16] = "x";
    // a field without content parses to nothing
    EXPECT_FALSE(CODListCtrl::ParseField(text, 1, &image, nullptr, nullptr, nullptr, &length, buffer, sizeof buffer));
    EXPECT_EQ(image, -1);
    EXPECT_EQ(length, -1);

    // The text has parentheses of its own, which must not be taken for the end of the number
    // block. Its 5 bytes become the fifth number, giving (4,-1,2,3,5).
    ASSERT_TRUE(CODListCtrl::ReplaceField(text, 1, 4, -1, 2, 3, "a(b)c"));
    EXPECT_EQ(text, "(-1,-1,-1,-1,-1)|(4,-1,2,3,5)a(b)c|(-1,-1,-1,-1,-1)|");
    int kind = 0, colour = 0;
    ASSERT_TRUE(CODListCtrl::ParseField(text, 1, &image, nullptr, &kind, &colour, &length, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), "a(b)c");
    EXPECT_EQ(image, 4);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(colour, 3);
    EXPECT_EQ(length, 5);
    // the copy is cut to the buffer and terminated
    char small[3] = "zz";
    CODListCtrl::ParseField(text, 1, nullptr, nullptr, nullptr, nullptr, nullptr, small, sizeof small);
    EXPECT_EQ(std::string(small), "a(");

    // a field past the last fails and leaves the text alone
    const std::string before = text;
    // Three fields have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(CODListCtrl::ReplaceField(text, 3, 1, 1, 1, 1, "x"));
    EXPECT_FALSE(CODListCtrl::DeleteField(text, 3));
    EXPECT_EQ(text, before);
    // The field goes together with its bar, and those behind it move down by one: the old field 1
    // is now field 0.
    ASSERT_TRUE(CODListCtrl::DeleteField(text, 0));
    EXPECT_EQ(text, "(4,-1,2,3,5)a(b)c|(-1,-1,-1,-1,-1)|");
}

TEST_F(ODListModelTest, CellsReadBackAsStored)
{
    MakeList();
    ASSERT_EQ(m_list.InsertRow("first"), 0);
    ASSERT_EQ(m_list.InsertRow(nullptr), 1);
    EXPECT_EQ(m_list.GetItemCount(), 2);

    // never set: nothing but state and item data
    ODListItem item = Read(1, 2);
    // Read asked for everything, so the two bits left are what GetItem reports even for a cell
    // nobody has written.
    EXPECT_EQ(item.mask, ODLIF_STATE | ODLIF_PARAM);

    // Empty text and no text are different states. An empty string sets the text bit with length
    // 0, while nullptr takes the text away and the bit with it.
    ASSERT_TRUE(m_list.SetItemText(1, 1, ""));
    item = Read(1, 1);
    EXPECT_EQ(item.mask & ODLIF_TEXT, ODLIF_TEXT);
    EXPECT_EQ(std::string(m_szText), "");
    ASSERT_TRUE(m_list.SetItemText(1, 1, nullptr));
    EXPECT_EQ(Read(1, 1).mask & ODLIF_TEXT, 0u);

    // 300 bytes keep 255; 150 two-byte characters keep 127 of them, never half of one
    ASSERT_TRUE(m_list.SetItemText(0, 1, std::string(300, 'x').c_str()));
    EXPECT_EQ(m_list.GetItemText(0, 1), CString(std::string(255, 'x').c_str()));
    // 150 characters make 300 bytes. A plain cut at 255 would keep the first byte of the 128th
    // character, so the cut falls back to 127 * 2 = 254.
    std::string wide;
    for (int i = 0; i < 150; ++i)
        wide += "中";
    ASSERT_TRUE(m_list.SetItemText(0, 2, wide.c_str()));
    EXPECT_EQ(std::string(static_cast<LPCSTR>(m_list.GetItemText(0, 2))), wide.substr(0, 254));

    // a separator cuts the text and adds no field
    ASSERT_TRUE(m_list.SetItemText(0, 0, "left|right"));
    // The bar ends a field in the packed row. If it were stored, "right" would push the later
    // columns along, which is why both neighbours are read again below.
    EXPECT_EQ(m_list.GetItemText(0, 0), CString("left"));
    EXPECT_EQ(m_list.GetItemText(0, 1), CString(std::string(255, 'x').c_str()));
    EXPECT_EQ(std::string(static_cast<LPCSTR>(m_list.GetItemText(0, 2))), wide.substr(0, 254));

    // buffers: none written at size 0, cut and terminated otherwise
    char buffer[4] = "abc";
    EXPECT_EQ(m_list.GetItemText(0, 0, buffer, 0), 0);
    EXPECT_EQ(std::string(buffer), "abc");
    // The return value counts the bytes copied without the terminator: a size of 3 leaves room for
    // "le" and the zero, so 2.
    EXPECT_EQ(m_list.GetItemText(0, 0, buffer, 3), 2);
    EXPECT_EQ(std::string(buffer), "le");

    // rows outside -1..count-1 and columns past the records fail
    for (auto [row, column] : { std::pair { -2, 0 }, { 2, 0 }, { 0, 3 } }) {
        // With two rows and three columns, -2 and 2 lie just outside the valid rows -1 to 1, and 3
        // is the first column without a field.
        ODListItem bad;
        bad.row = row;
        bad.column = column;
        EXPECT_FALSE(m_list.GetItem(&bad)) << row << "," << column;
    }
    // the entry row is a row of its own
    ASSERT_TRUE(m_list.SetItemText(-1, 0, "entry"));
    EXPECT_EQ(m_list.GetItemText(-1, 0), CString("entry"));
}

TEST_F(ODListModelTest, SetItemFieldsAndTheListsOwnStateBits)
{
    MakeList();
    ASSERT_EQ(m_list.InsertRow("a"), 0);
    struct Case {
        UINT mask;
        ODListItem given;
        UINT expectMask;
    };
    ODListItem all;
    all.textColour = 2;
    all.image = 3;
    all.stateImage = 5;
    all.bkColour = 1;
    all.extraHeight = 7;
    all.indent = 2;
    all.itemData = 0x1234;
    all.overlay = 4;
    ODListItem item = all;
    // Text and state are left out on purpose. The state bit still comes back in the mask below,
    // because state is reported whether or not it was set, but the text bit stays off.
    item.mask = ODLIF_ALL & ~ODLIF_TEXT & ~ODLIF_STATE;
    item.row = 0;
    item.column = 1;
    ASSERT_TRUE(m_list.SetItem(&item));
    ODListItem back = Read(0, 1);
    EXPECT_EQ(back.mask, ODLIF_ALL & ~ODLIF_TEXT);
    EXPECT_EQ(back.textColour, 2);
    EXPECT_EQ(back.image, 3);
    EXPECT_EQ(back.stateImage, 5);
    EXPECT_EQ(back.overlay, 4);
    EXPECT_EQ(back.bkColour, 1);
    EXPECT_EQ(back.extraHeight, 7);
    EXPECT_EQ(back.indent, 2);
    EXPECT_EQ(back.itemData, 0x1234);
    // the row values are the row's, whatever the column; the cell values stay in their cell
    EXPECT_EQ(Read(0, 0).extraHeight, 7);
    EXPECT_EQ(Read(0, 0).image, -1);
    // The last Read was of cell (0, 0), so the buffer shows that its text outlived a SetItem on
    // the neighbouring cell.
    EXPECT_EQ(std::string(m_szText), "a");

    // a mask naming one field changes only it
    ODListItem one;
    // The other members of this item hold their defaults. Without the mask test they would
    // overwrite the state image 5 and overlay 4 stored above.
    one.mask = ODLIF_IMAGE;
    one.row = 0;
    one.column = 1;
    one.image = 8;
    ASSERT_TRUE(m_list.SetItem(&one));
    back = Read(0, 1);
    EXPECT_EQ(back.image, 8);
    EXPECT_EQ(back.stateImage, 5);
    EXPECT_EQ(back.overlay, 4);

    // focus, selection and the tree bits belong to the list
    m_list.SetItemState(0, ODLIS_SELECTED, ODLIS_SELECTED);
    ODListItem state;
    state.mask = ODLIF_STATE;
    state.row = 0;
    state.column = 0;
    // Asks for all eight low bits except selection. The result keeps the selection that was left
    // out and drops the focus and tree bits that were asked for, so SetItem reaches just bold,
    // read-only, owner-draw and dimmed.
    state.state = 0xFF & ~ODLIS_SELECTED;
    ASSERT_TRUE(m_list.SetItem(&state));
    EXPECT_EQ(Read(0, 0).state, ODLIS_SELECTED | ODLIS_BOLD | ODLIS_READONLY | ODLIS_OWNERDRAW | ODLIS_DIMMED);
    state.state = 0;
    ASSERT_TRUE(m_list.SetItem(&state));
    EXPECT_EQ(Read(0, 0).state, ODLIS_SELECTED);
    EXPECT_EQ(m_list.GetSelection().size(), 1u);
    // The third argument picks the bits to change and the second gives their values, so 0 under
    // the selected mask deselects the row. GetSelection has to follow the state bit.
    m_list.SetItemState(0, 0, ODLIS_SELECTED);
    EXPECT_TRUE(m_list.GetSelection().empty());
    EXPECT_EQ(m_list.GetItemState(0), 0u);
}

TEST_F(ODListModelTest, ColumnsAndRowsKeepTheirShape)
{
    // InsertRow returns the stored row number, which follows the order of insertion whatever place
    // the row gets on display.
    MakeList(0, 2);
    ASSERT_EQ(m_list.InsertRow("b"), 0);
    ASSERT_EQ(m_list.InsertRow("a", ODLI_FIRST), 1);
    ASSERT_EQ(m_list.InsertRow("c", ODLI_SORTED), 2);
    // The 0 is a display position, not a row. The display is a, b, c at this point, so "ab" lands
    // behind "a"; counted as row 0 it would have landed behind "b".
    ASSERT_EQ(m_list.InsertRow("ab", ODLI_AFTER, 0), 3);
    ASSERT_TRUE(m_list.SetItemText(2, 1, "kept"));
    // display order: a, ab, b, c
    std::vector<int> order;
    for (int d = 0; d < 4; ++d)
        order.push_back(m_list.DisplayToRow(d));
    EXPECT_EQ(order, (std::vector<int> { 1, 3, 0, 2 }));
    EXPECT_EQ(m_list.RowToDisplay(2), 3);
    // -2 means not displayed. Here row 9 does not exist; in the tree test the same value marks a
    // child hidden under a collapsed node.
    EXPECT_EQ(m_list.RowToDisplay(9), -2);

    // a later column reads back empty everywhere, and its header item carries its id
    ASSERT_EQ(m_list.InsertColumn("late", 50), 2);
    for (int row = -1; row < 4; ++row)
        EXPECT_EQ(Read(row, 2).mask, ODLIF_STATE | ODLIF_PARAM) << row;
    EXPECT_EQ(m_list.GetItemText(2, 1), CString("kept"));
    EXPECT_EQ(m_list.FindColumn(2), 2);
    EXPECT_EQ(m_list.GetColumnId(2), 2);
    // Two columns of 100 from MakeList plus the late one of 50.
    EXPECT_EQ(m_list.GetTotalWidth(), 250);
    CODListHeader* header = m_list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetItemCount(), 3);
}

TEST_F(ODListModelTest, ColumnLimitsReachTheHeader)
{
    MakeList(0, 0);
    // The requested width of 10 is below the minimum of 30, so the column starts at 30. The header
    // has to know both limits as well.
    ASSERT_EQ(m_list.InsertColumn("limited", 10, ODLCF_LEFT, 30, 120), 0);
    ODListColumn column;
    ASSERT_TRUE(m_list.GetColumn(0, &column));
    EXPECT_EQ(column.width, 30);
    ColumnRecord record;
    ASSERT_TRUE(m_list.GetHeaderCtrl()->GetColumnInfo(0, &record));
    EXPECT_EQ(record.nMinWidth, 30);
    EXPECT_EQ(record.nMaxWidth, 120);
}

TEST_F(ODListModelTest, HeaderRightClickAsksTheParentWithTheColumn)
{
    MakeList(0, 2);
    // Starts at a value that is no column, so a notification that never arrives fails the check.
    int column = -9;
    m_parent.m_fnHandler = [&](UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
        if (msg != WM_NOTIFY || static_cast<int>(reinterpret_cast<NMHDR*>(lp)->code) != ODLN_HEADERRCLICK)
            return false;
        column = reinterpret_cast<ODListColumnNotify*>(lp)->column;
        *r = 1;
        return true;
    };
    Pump();
    RECT rc;
    ::GetWindowRect(m_list.GetHeaderCtrl()->m_hWnd, &rc);
    // Button 1 is the right one. With two columns of 100, x = 150 falls in the second, which
    // covers 100 to 199, hence column 1.
    host::display::InjectMouseButton(1, true, rc.left + 150, rc.top + 5);
    host::display::InjectMouseButton(1, false, rc.left + 150, rc.top + 5);
    Pump();
    EXPECT_EQ(column, 1);
}

TEST_F(ODListModelTest, VirtualRowsAreAskedOncePerSlot)
{
    MakeList(ODLS_VIRTUAL, 2);
    m_list.SetVirtualCount(200);
    Pump();
    // Painting in Pump has already asked for visible rows. Their cached answers are dropped and
    // the log cleared, so the counts below belong to the reads alone.
    m_list.CacheInvalidate(-2);
    m_vAsked.clear();
    EXPECT_EQ(m_list.GetItemText(0, 0), CString("r0c0"));
    EXPECT_EQ(m_list.GetItemText(0, 1), CString("r0c1"));
    // Image and text come from the same answer, so reading the image of an already fetched cell
    // asks nothing new. Each cell of a row is fetched separately, which is why both counts end at
    // 1.
    EXPECT_EQ(Read(0, 1).image, 0);
    EXPECT_EQ(m_list.GetItemText(0, 0), CString("r0c0"));
    EXPECT_EQ(Asked(0, 0), 1);
    EXPECT_EQ(Asked(0, 1), 1);

    m_list.CacheInvalidate(0);
    m_list.GetItemText(0, 1);
    EXPECT_EQ(Asked(0, 1), 2);

    // row 128 takes row 0's slot
    EXPECT_EQ(m_list.GetItemText(128, 0), CString("r128c0"));
    // Only column 0 of row 128 was read, yet column 1 of row 0 must be asked for again: a slot is
    // given up as a whole, not cell by cell.
    m_list.GetItemText(0, 1);
    EXPECT_EQ(Asked(0, 1), 3);
    // the list stores nothing of its own in virtual mode
    EXPECT_FALSE(m_list.SetItemText(0, 0, "x"));
    EXPECT_EQ(m_list.GetItemCount(), 200);
}

// An owner that fills the whole buffer without a terminator and puts separators in its text.
class ODListUnrulyOwnerTest : public ODListModelTest {
protected:
    void Answer(ODListDispInfo* info) override
    {
        // No zero byte is left in the buffer, so the list has to stop at the buffer's size. Column
        // 0 then starts with "a|b", which must be cut to "a" at the bar.
        std::memset(info->szText, 'y', sizeof info->szText);
        if (info->item.column == 0)
            std::memcpy(info->szText, "a|b", 3);
    }
};

TEST_F(ODListUnrulyOwnerTest, AnswersAreReadWithinTheirBuffer)
{
    MakeList(ODLS_VIRTUAL, 2);
    m_list.SetVirtualCount(3);
    EXPECT_EQ(m_list.GetItemText(1, 0), CString("a"));
    EXPECT_EQ(m_list.GetItemText(1, 1), CString(std::string(255, 'y').c_str()));
    // Read a second time after the long answer for column 1, to show that the neighbour did not
    // disturb the cached cell.
    EXPECT_EQ(m_list.GetItemText(1, 0), CString("a"));
}

TEST_F(ODListModelTest, NotifyMaskAndDeletionNotes)
{
    MakeList(0, 1);
    m_list.InsertRow("a");
    m_list.InsertRow("b");
    m_vCodes.clear();
    // Each notification has its own bit, numbered downwards from -2048: the code -2048 would be
    // bit 0, -2049 bit 1. The inverted mask silences the row deletion and leaves the rest on.
    m_list.SetNotifyMask(~(1u << (-2048 - ODLN_DELETEROW)));
    m_list.DeleteAllItems();
    EXPECT_TRUE(m_vCodes.empty());
    m_list.InsertRow("c");
    m_list.SetNotifyMask(0xFFFFFFFF);
    m_list.DeleteAllItems();
    // One row gives exactly one note, and neither the insertion nor the emptying of the list adds
    // another code.
    EXPECT_EQ(m_vCodes, (std::vector<int> { ODLN_DELETEROW }));
    EXPECT_EQ(m_list.GetItemCount(), 0);
}

TEST_F(ODListModelTest, TreeRowsFollowTheirNodes)
{
    MakeList(ODLS_TREE, 1);
    ODListNode* b = m_list.InsertNode(nullptr, "b");
    // Sorted among the top-level nodes, "a" is displayed above "b" although it was inserted later.
    // A node carries its stored row, so the tests go through node->row and not through display
    // positions.
    ODListNode* a = m_list.InsertNode(nullptr, "a", ODLI_SORTED);
    ODListNode* child = m_list.InsertNode(b, "b1");
    ASSERT_TRUE(a && b && child);
    // children of a collapsed node are not displayed
    EXPECT_EQ(m_list.GetItemCount(), 3);
    EXPECT_EQ(m_list.DisplayToRow(0), a->row);
    EXPECT_EQ(m_list.DisplayToRow(1), b->row);
    EXPECT_EQ(m_list.RowToDisplay(child->row), -2);
    EXPECT_EQ(Read(b->row, 0).state & (ODLIS_COLLAPSED | ODLIS_EXPANDED), ODLIS_COLLAPSED);
    EXPECT_EQ(Read(b->row, 0).indent, 1);

    ASSERT_TRUE(m_list.Expand(b, 2));
    EXPECT_EQ(m_list.DisplayToRow(2), child->row);
    EXPECT_EQ(Read(b->row, 0).state & (ODLIS_COLLAPSED | ODLIS_EXPANDED), ODLIS_EXPANDED);
    EXPECT_EQ(Read(child->row, 0).indent, 2);
    // Code 3 leads from the child to its parent and from a top-level node to nothing; code 2 leads
    // from b to a, the sibling displayed before it.
    EXPECT_EQ(m_list.GetNextNode(child, 3), b);
    EXPECT_EQ(m_list.GetNextNode(b, 2), a);
    EXPECT_EQ(m_list.GetNextNode(child, 0), b);
    EXPECT_EQ(m_list.GetNextNode(a, 3), nullptr);
    // The row text starts with the tree's own prefix: three spaces for the child, a minus sign for
    // the expanded node. The tab would separate columns, and there is only one.
    EXPECT_EQ(m_list.GetRowText(child->row, '\t'), CString("   b1\n"));
    EXPECT_EQ(m_list.GetRowText(b->row, '\t'), CString("-b\n"));
    EXPECT_FALSE(m_list.Expand(b, 3));
}

// A container of a derived class with a record of its own is not the scroll-bar container: the
// list keeps its own bars.
class CDerivedContainer : public CSBContainerWnd {
    DECLARE_DYNAMIC(CDerivedContainer)
};
// Gives the class its own runtime record with CSBContainerWnd as base. IsKindOf would still accept
// it, so the result expected below needs an exact comparison of the class.
IMPLEMENT_DYNAMIC(CDerivedContainer, CSBContainerWnd)

TEST_F(ODListModelTest, ScrollBarsOfAContainerParentOnly)
{
    for (bool derived : { false, true }) {
        std::unique_ptr<CSBContainerWnd> container(derived ? new CDerivedContainer : new CSBContainerWnd);
        const RECT area { 0, 0, 300, 200 };
        ASSERT_TRUE(container->Create(&area, &m_parent, 3, WS_CHILD | WS_VISIBLE));
        CODListCtrl list;
        RECT rc;
        container->GetClientRect(&rc);
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, rc, container.get(), 0));
        container->m_pChild = &list;
        list.InsertColumn("c", 100);
        // Forty rows give a scroll range of 0 to 39, so a maximum of 39 tells which set of bars
        // the list has driven.
        for (int i = 0; i < 40; ++i)
            list.InsertRow("row");
        Pump();
        SCROLLINFO own {};
        own.cbSize = sizeof own;
        own.fMask = SIF_RANGE;
        ::GetScrollInfo(list.m_hWnd, SB_VERT, &own);
        int min = 0, max = 0;
        container->GetBarRange(SB_VERT, &min, &max);
        // the bars the list did not choose keep whatever they held
        EXPECT_EQ(own.nMax == 39, derived);
        EXPECT_EQ(max == 39, !derived);
        // Both objects are local to the loop, and the list is a child of the container, so its
        // window is closed first.
        list.DestroyWindow();
        container->DestroyWindow();
    }
}

TEST_F(ODListModelTest, ThemeChangeKeepsTheProgramsColours)
{
    const std::string ini = "[ODListCtrl]\nColorBackground=#1#2#3\nColorText=#4#5#6\n";
    // The theme table is static and shared by all lists. It is saved here and put back at the end
    // so that later tests see the colours they expect.
    COLORREF before[ODLC_COUNT];
    std::copy(std::begin(CODListCtrl::s_aThemeColours), std::end(CODListCtrl::s_aThemeColours), before);
    MakeList();
    m_list.SetColour(ODLC_TEXT, RGB(200, 0, 0));
    m_list.SetColour(ODLC_TREELINE, RGB(0, 0, 200));
    ASSERT_TRUE(od_test::StartPackageSkin(m_tmp, ini));
    // Three cases follow. The background takes the theme's value, the two colours set by the
    // program stay, and the grid colour, absent from the ini text, keeps its earlier value.
    m_list.SendMessage(ODGetThemeMessage());
    EXPECT_EQ(CODListCtrl::s_aThemeColours[ODLC_BACKGROUND], RGB(1, 2, 3));
    EXPECT_EQ(m_list.GetColour(ODLC_BACKGROUND), RGB(1, 2, 3));
    EXPECT_EQ(m_list.GetColour(ODLC_TEXT), RGB(200, 0, 0));
    EXPECT_EQ(m_list.GetColour(ODLC_TREELINE), RGB(0, 0, 200));
    EXPECT_EQ(m_list.GetColour(ODLC_GRID), before[ODLC_GRID]);
    // Drops the program's own colours, so the text colour falls back to the theme's (4, 5, 6) that
    // it had been hiding.
    m_list.ResetColours();
    EXPECT_EQ(m_list.GetColour(ODLC_TEXT), RGB(4, 5, 6));
    EXPECT_FALSE(m_list.IsOwnColour(ODLC_TEXT));
    std::copy(std::begin(before), std::end(before), CODListCtrl::s_aThemeColours);
}

TEST_F(ODListModelTest, BorderImagesTakeOneBitmapOnce)
{
    MakeList();
    HBITMAP one = skin_test::MakeStrip(4, 3, { RGB(0, 255, 0) });
    // Counted after the strip is made, so the difference shows what the call itself does. TRUE
    // hands the bitmaps over; the same handle given three times must be released once, for a net
    // change of one.
    const size_t live = host::LiveHandleCount(host::HandleKind::GdiBitmap);
    m_list.SetBorderImages(TRUE, one, one, one);
    EXPECT_EQ(host::LiveHandleCount(host::HandleKind::GdiBitmap), live - 1);
    HBITMAP a = skin_test::MakeStrip(4, 3, { RGB(0, 255, 0) });
    HBITMAP b = skin_test::MakeStrip(2, 2, { RGB(0, 0, 255) });
    const size_t live2 = host::LiveHandleCount(host::HandleKind::GdiBitmap);
    // Two different handles in three places, so the count drops by two.
    m_list.SetBorderImages(TRUE, a, b, a);
    EXPECT_EQ(host::LiveHandleCount(host::HandleKind::GdiBitmap), live2 - 2);
    HBITMAP kept = skin_test::MakeStrip(2, 2, { RGB(0, 0, 255) });
    m_list.SetBorderImages(FALSE, kept, nullptr, nullptr);
    // With FALSE the caller stays the owner. The deletion succeeds only if the list has left the
    // handle alone.
    EXPECT_TRUE(DeleteObject(kept));
}

} // namespace

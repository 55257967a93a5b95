/*
 * Draws real list windows on the screen and compares single pixels, pixel counts and reported
 * rectangles with what each style, colour and item state should give. The fixture makes a parent
 * window for every test, and MakeList puts a fresh list with known columns and colours into it. A
 * test then fills in rows, calls Redraw so that the painting is done, and only then reads pixels.
 * Pixels are read in screen coordinates, while the list reports its rectangles in its own client
 * coordinates, so kX, kY or RowTop must be added before the two are compared.
 */
#include "odctrl/ODListCtrl.h"

#include "host/user/sysinfo.h"
#include "od_fixture.h"
#include "odctrl/SBContainerWnd.h"
#include "skin/Dib16.h"
#include "skin/skin_res_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The list's client area starts at (110, 110) on the screen.
constexpr int kX = 110, kY = 110;
// These colours all differ from one another, so the value of one pixel tells which colour setting
// painted it. Keep them distinct when adding one.
constexpr COLORREF kBack = RGB(250, 250, 240);
constexpr COLORREF kBkSel = RGB(0, 0, 160);
constexpr COLORREF kBkSelNoFocus = RGB(160, 160, 160);
constexpr COLORREF kText = RGB(20, 20, 20);
constexpr COLORREF kTextSel = RGB(255, 255, 0);
constexpr COLORREF kTextSelNoFocus = RGB(0, 120, 0);
constexpr COLORREF kGrid = RGB(200, 100, 0);
constexpr COLORREF kOwn = RGB(220, 0, 0);

// Holds the parent window and the list under test. The list sits at (10, 10) in a parent made at
// (100, 100), which is where kX and kY come from; move one and the others must follow.
class ODListPaintTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        ASSERT_TRUE(m_parent.Make(100, 100, 420, 320));
    }
    void TearDown() override
    {
        // The list object goes first, while its parent window still exists; destroying the parent
        // would take the child window down with it.
        m_list.reset();
        m_parent.DestroyWindow();
        od_test::ODTest::TearDown();
    }
    // A new list each time.
    void MakeList(DWORD style, int height = 280, std::vector<int> widths = { 100, 100, 100 })
    {
        m_list = std::make_unique<CODListCtrl>();
        MakeListInto(style, height, widths);
    }
    // The same into the list object already made.
    void MakeListInto(DWORD style, int height = 280, std::vector<int> widths = { 100, 100, 100 })
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The list is 400
        // wide while the default columns take 300, so 100 pixels at the right belong to no column.
        ASSERT_TRUE(m_list->Create(WS_CHILD | WS_VISIBLE | style, RECT { 10, 10, 410, 10 + height }, &m_parent, 7));
        for (size_t i = 0; i < widths.size(); ++i)
            ASSERT_EQ(m_list->InsertColumn(("c" + std::to_string(i)).c_str(), widths[i]), static_cast<int>(i));
        const std::pair<int, COLORREF> colours[] = { { ODLC_BACKGROUND, kBack }, { ODLC_BKSELECTED, kBkSel },
            { ODLC_BKSELECTEDNOFOCUS, kBkSelNoFocus }, { ODLC_TEXT, kText }, { ODLC_TEXTSELECTED, kTextSel },
            { ODLC_TEXTSELECTEDNOFOCUS, kTextSelNoFocus }, { ODLC_GRID, kGrid } };
        for (auto [which, colour] : colours)
            m_list->SetColour(which, colour);
        // Entry 0 is the colour a cell gets when SetCell gives it text colour 0: the item holds an
        // index into this table, not a colour value.
        m_list->SetColourTableEntry(0, kOwn);
    }
    void Redraw()
    {
        // Invalidate only marks the window as needing paint; the pixels are up to date once the
        // messages have been pumped. With FALSE the old background is not erased first.
        m_list->Invalidate(FALSE);
        Pump();
    }
    // Row top on the screen, for display rows on the first page.
    int RowTop(int d) const { return kY + m_list->GetItemsRect().top + d * m_list->GetRowHeight(); }
    // The right and bottom edges are excluded, so a whole row is counted from its top to top + row
    // height, and neighbouring ranges never count a pixel twice.
    static int Count(int left, int top, int right, int bottom, COLORREF colour)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += At(x, y) == colour;
        return n;
    }
    // Writes the same value into all four fields and lets the mask choose which one the list takes
    // over, so one helper serves text colour, image, check box and indent.
    void SetCell(int row, int column, UINT mask, int value)
    {
        ODListItem item;
        item.mask = mask;
        item.row = row;
        item.column = column;
        item.textColour = item.image = item.stateImage = item.indent = value;
        ASSERT_TRUE(m_list->SetItem(&item));
    }

    skin_test::CParentWnd m_parent;
    // Made up front so that a test can call Create or MakeListInto directly; MakeList replaces
    // this object with a new one.
    std::unique_ptr<CODListCtrl> m_list = std::make_unique<CODListCtrl>();
};

TEST_F(ODListPaintTest, AreasByStyle)
{
    // Despite its name this is the system's dialog frame height. The entry row is expected to be
    // one row plus twice this value high.
    const int header = GetSystemMetrics(SM_CYDLGFRAME);
    struct Case {
        DWORD style;
        bool headerShown;
        int extraTop;
    } cases[] = { { 0, true, 0 }, { ODLS_NOHEADER, false, 0 }, { ODLS_ENTRYROW, true, 1 } };
    for (const Case& c : cases) {
        MakeList(c.style);
        Pump();
        const RECT& items = m_list->GetItemsRect();
        const RECT& head = m_list->GetHeaderRect();
        const int rowHeight = m_list->GetRowHeight();
        EXPECT_EQ(::IsWindowVisible(m_list->GetHeaderCtrl()->m_hWnd) != FALSE, c.headerShown) << c.style;
        EXPECT_EQ(head.bottom - head.top, c.headerShown ? 18 : 0) << c.style;
        // The areas are stacked without gaps: header, entry row if there is one, then the items.
        // Without a header the first height is 0 and the items move up.
        EXPECT_EQ(items.top, head.bottom + c.extraTop * (rowHeight + 2 * header)) << c.style;
        if (c.extraTop) {
            EXPECT_EQ(m_list->GetEntryRowRect().top, head.bottom);
            EXPECT_EQ(m_list->GetEntryRowRect().bottom, items.top);
        } else {
            EXPECT_TRUE(IsRectEmpty(&m_list->GetEntryRowRect()));
        }
        m_list->DestroyWindow();
    }
}

// A row whose lower edge meets the bottom of the list counts as partly shown. The rows have 10 *
// 14 = 140 pixels here, yet a whole page is 9 rows, and paging and scrolling must use that 9.
TEST_F(ODListPaintTest, ARowEndingAtTheBottomIsNotWhole)
{
    // 18 for the header and ten rows of 14 exactly
    MakeList(0, 18 + 10 * 14);
    ASSERT_EQ(m_list->GetRowHeight(), 14);
    for (int i = 0; i < 20; ++i)
        m_list->InsertRow(("row" + std::to_string(i)).c_str());
    Pump();
    int first = 0, last = -1;
    // Counting forward, first is the starting row and last receives the result: rows 0 to 8 are
    // whole. With FALSE as the first argument the partly shown row 9 counts too, which gives 10.
    EXPECT_EQ(m_list->CountRowsFitting(TRUE, &first, &last, FALSE), 9);
    EXPECT_EQ(last, 8);
    EXPECT_EQ(m_list->CountRowsFitting(FALSE, &first, &last, FALSE), 10);
    SCROLLINFO si {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(::GetScrollInfo(m_list->m_hWnd, SB_VERT, &si));
    // The scroll bar gets the whole rows as its page. With 20 rows nMax is 19, so the furthest
    // position is 19 - 9 + 1 = 11, the same top row that the backward count and EnsureVisible give
    // below.
    EXPECT_EQ(si.nPage, 9u);
    EXPECT_EQ(si.nMax, 19);
    // the cells of the partly shown row still have rectangles; the row after it has none
    RECT rc;
    EXPECT_TRUE(m_list->GetCellRect(9, 1, &rc, 0));
    EXPECT_EQ(rc.left, 100);
    EXPECT_EQ(rc.top, 18 + 9 * 14);
    EXPECT_FALSE(m_list->GetCellRect(10, 1, &rc, 0));
    // backward from row 19 the whole page starts at row 11
    first = -1;
    // Counting backward the roles change: last is the starting row and first receives the result.
    last = 19;
    EXPECT_EQ(m_list->CountRowsFitting(TRUE, &first, &last, TRUE), 9);
    EXPECT_EQ(first, 11);
    ASSERT_TRUE(m_list->EnsureVisible(19, TRUE));
    EXPECT_EQ(m_list->GetScrollPosition(SB_VERT, FALSE), 11);
    // With row 11 at the top, row 10 lies above the visible part and has no rectangle, while row
    // 19 is the last whole one.
    EXPECT_FALSE(m_list->GetCellRect(10, -1, &rc, 0));
    EXPECT_TRUE(m_list->GetCellRect(19, -1, &rc, 0));
}

TEST_F(ODListPaintTest, SelectedRowColours)
{
    // bk and text are expected in cell 0, which has no colour of its own, and own is the text
    // colour expected in cell 1, which has one. Without focus and without ODLS_SHOWSELALWAYS a
    // selected row looks like any other. Otherwise the selection colour replaces the cell's own
    // unless ODLS_KEEPCELLCOLOURS is set.
    struct Case {
        BOOL focus;
        DWORD style;
        COLORREF bk, text, own;
    } cases[] = {
        { TRUE, 0, kBkSel, kTextSel, kTextSel },
        { FALSE, 0, kBack, kText, kOwn },
        { FALSE, ODLS_SHOWSELALWAYS, kBkSelNoFocus, kTextSelNoFocus, kTextSelNoFocus },
        { TRUE, ODLS_KEEPCELLCOLOURS, kBkSel, kTextSel, kOwn },
        { FALSE, ODLS_SHOWSELALWAYS | ODLS_KEEPCELLCOLOURS, kBkSelNoFocus, kTextSelNoFocus, kOwn },
    };
    for (const Case& c : cases) {
        MakeList(c.style);
        m_list->InsertRow("WWWW");
        m_list->SetItemText(0, 1, "WWWW");
        SetCell(0, 1, ODLIF_TEXTCOLOR, 0);
        m_list->SetItemState(0, ODLIS_SELECTED, ODLIS_SELECTED);
        m_list->SetHasFocus(c.focus);
        Redraw();
        const int top = RowTop(0), bottom = top + m_list->GetRowHeight();
        // The point at 90 lies to the right of the short text, so it shows bare background. The
        // text checks ask only for a minimum, since the number of pixels a glyph fills depends on
        // the font.
        EXPECT_EQ(At(kX + 90, top + 1), c.bk) << c.style << " " << c.focus;
        EXPECT_GT(Count(kX, top, kX + 100, bottom, c.text), 10) << c.style << " " << c.focus;
        EXPECT_GT(Count(kX + 100, top, kX + 200, bottom, c.own), 10) << c.style << " " << c.focus;
        // the row below is unselected
        EXPECT_EQ(At(kX + 90, bottom + 2), kBack);
        m_list->DestroyWindow();
    }
}

// With ODLS_CELLFOCUS the focused cell of a selected row is left out of the selection colours: it
// keeps the normal background and text and gets a frame, while the other cells stay highlighted.
TEST_F(ODListPaintTest, FocusedCellOnThePlainBackground)
{
    MakeList(ODLS_CELLFOCUS);
    m_list->InsertRow("WWWW");
    m_list->SetItemText(0, 1, "WWWW");
    m_list->SetItemState(0, ODLIS_SELECTED, ODLIS_SELECTED);
    ASSERT_TRUE(m_list->SetFocusCell(0, 1));
    m_list->SetHasFocus(TRUE);
    Redraw();
    const int top = RowTop(0), bottom = top + m_list->GetRowHeight();
    // Probes two pixels below the row's top, because the frame takes the cell's first and last
    // pixel lines.
    EXPECT_EQ(At(kX + 50, top + 2), kBkSel);
    EXPECT_EQ(At(kX + 190, top + 2), kBack);
    EXPECT_GT(Count(kX + 100, top, kX + 200, bottom, kText), 10);
    EXPECT_EQ(Count(kX + 100, top, kX + 200, bottom, kTextSel), 0);
    // the focus frame (solid here) in its black around the cell
    EXPECT_EQ(At(kX + 150, top), RGB(0, 0, 0));
    EXPECT_EQ(At(kX + 150, bottom - 1), RGB(0, 0, 0));
    // a column that never takes the focus is refused
    EXPECT_FALSE(m_list->SetFocusCell(5, 1));
}

// A list whose first column is widened for its tree, with the strip beside it.
class CStripList : public CODListCtrl {
public:
    // The strip settings are in place before the window is created. A test must therefore use
    // MakeListInto with this class; MakeList would put a plain list in its place.
    CStripList()
    {
        m_nIndentExtra = 16;
        m_bIndentStrip = TRUE;
    }
};

TEST_F(ODListPaintTest, TreeStripBesideTheFirstColumn)
{
    constexpr COLORREF kFace = RGB(10, 200, 200);
    for (bool strip : { true, false }) {
        m_list = strip ? std::make_unique<CStripList>() : std::make_unique<CODListCtrl>();
        MakeListInto(ODLS_TREE);
        m_list->SetColour(ODLC_3DFACE, kFace);
        m_list->InsertNode(nullptr, "a");
        Redraw();
        const int h = m_list->GetRowHeight();
        // Row 2 is below the only node, so this also shows that the strip runs on through the
        // empty area. It is as wide as a row is high, not as wide as m_nIndentExtra.
        EXPECT_EQ(At(kX + 1, RowTop(2)), strip ? kFace : kBack);
        EXPECT_EQ(At(kX + h - 1, RowTop(2)), strip ? kFace : kBack);
        EXPECT_EQ(At(kX + h + 1, RowTop(2)), kBack);
        if (strip) {
            EXPECT_TRUE(skin_test::SaveShot("od_list_tree_strip.png"));
        }
    }
}

TEST_F(ODListPaintTest, GridLinesAndIndentedRows)
{
    MakeList(ODLS_HGRID | ODLS_VGRID);
    // The horizontal grid line adds one pixel to the row height, 15 instead of 14, and is drawn in
    // the last pixel line of the row.
    ASSERT_EQ(m_list->GetRowHeight(), 15);
    m_list->InsertRow("WW");
    m_list->InsertRow("WW");
    SetCell(0, 0, ODLIF_INDENT, 2);
    Redraw();
    const int h = m_list->GetRowHeight();
    const int bottom0 = RowTop(0) + h - 1;
    // the horizontal line starts at the item area's left even under the indent
    EXPECT_EQ(At(kX + 2, bottom0), kGrid);
    EXPECT_EQ(At(kX + 2, RowTop(1) + h - 1), kGrid);
    EXPECT_EQ(At(kX + 2, RowTop(0) + 3), kBack);
    // vertical lines at the end of each column, down to the last row
    EXPECT_EQ(At(kX + 99, RowTop(0) + 3), kGrid);
    EXPECT_EQ(At(kX + 199, RowTop(1) + 3), kGrid);
    // Only rows 0 and 1 exist, so at row 3 the column's edge shows plain background.
    EXPECT_EQ(At(kX + 99, RowTop(3)), kBack);

    // the indented first column keeps its right edge; its label starts after the indent
    RECT label, plain;
    ASSERT_TRUE(m_list->GetSubItemRect(0, 0, &label, 3));
    ASSERT_TRUE(m_list->GetSubItemRect(1, 0, &plain, 3));
    EXPECT_EQ(label.right, plain.right);
    // Each indent step is one row height wide and the text margin is 6: two steps of 15 put the
    // label at 36, against 6 in the row without indent.
    EXPECT_EQ(label.left, 2 * h + 6);
    EXPECT_EQ(plain.left, 6);
    EXPECT_EQ(Count(kX, RowTop(0), kX + 2 * h + 5, RowTop(0) + h - 1, kText), 0);
    EXPECT_GT(Count(kX + 2 * h + 6, RowTop(0), kX + 100, RowTop(0) + h - 1, kText), 5);
    // parts: no image, no check box
    EXPECT_FALSE(m_list->GetSubItemRect(0, 0, &label, 1));
    EXPECT_FALSE(m_list->GetSubItemRect(0, 0, &label, 2));
    EXPECT_FALSE(m_list->GetSubItemRect(0, 0, &label, 5));
    // Part 4 is not limited to column 0: it ends 6 short of 300, the right edge of the last
    // column.
    ASSERT_TRUE(m_list->GetSubItemRect(0, 0, &label, 4));
    EXPECT_EQ(label.right, 300 - 6);
}

TEST_F(ODListPaintTest, CheckBoxKinds)
{
    MakeList(0);
    // Row i gets kinds[i], so rows 0 to 5 show the kind of their own number and row 6 shows kind
    // 9.
    const int kinds[] = { 0, 1, 2, 3, 4, 5, 9 };
    for (size_t i = 0; i < std::size(kinds); ++i) {
        m_list->InsertRow(nullptr);
        SetCell(static_cast<int>(i), 0, ODLIF_STATEIMAGE, kinds[i]);
    }
    Redraw();
    // The box leaves one pixel free above and below, hence the + 1 in the helpers below.
    const int size = m_list->GetRowHeight() - 2;
    // the box of row i: at the cell's left margin, centred in the row
    auto box = [&](int i, int x, int y) { return At(kX + 6 + x, RowTop(i) + 1 + y); };
    auto count
        = [&](int i, COLORREF c) { return Count(kX + 6, RowTop(i) + 1, kX + 6 + size, RowTop(i) + 1 + size, c); };
    // Marks and box edges use system colours, not the colours set on the list. Kinds 2 and 3 are
    // told apart from kind 1 by their red mark.
    const COLORREF mark = GetSysColor(COLOR_WINDOWTEXT), shadow = GetSysColor(COLOR_3DSHADOW);
    EXPECT_EQ(box(0, 0, 0), shadow);
    EXPECT_EQ(count(0, mark), 0);
    EXPECT_GT(count(1, mark), 5);
    EXPECT_GT(count(2, RGB(255, 0, 0)), 5);
    EXPECT_EQ(count(2, mark), 0);
    EXPECT_GT(count(3, RGB(255, 0, 0)), 5);
    // a radio box is round: its corner shows the row, its centre is marked only when on
    EXPECT_EQ(box(4, 0, 0), kBack);
    EXPECT_NE(box(4, size / 2, size / 2), mark);
    EXPECT_EQ(box(5, size / 2, size / 2), mark);
    // kind 9 is a plain box
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            ASSERT_EQ(box(6, x, y), box(0, x, y)) << x << "," << y;
}

TEST_F(ODListPaintTest, TreeButtonsAndDottedLines)
{
    MakeList(ODLS_TREE | ODLS_HGRID);
    const COLORREF line = RGB(0, 128, 255), shadow = RGB(90, 90, 90);
    m_list->SetColour(ODLC_TREELINE, line);
    m_list->SetColour(ODLC_3DSHADOW, shadow);
    ODListNode* a = m_list->InsertNode(nullptr, "a");
    m_list->InsertNode(nullptr, "b");
    ODListNode* child = m_list->InsertNode(a, "a1");
    ODListNode* c = m_list->InsertNode(nullptr, "c");
    m_list->InsertNode(c, "c1");
    ASSERT_TRUE(child && c);
    ASSERT_TRUE(m_list->Expand(a, 1));
    Redraw();
    const int h = m_list->GetRowHeight();
    // display: a (expanded), a1, b, c (collapsed); the buttons sit in the last indent step
    const int cx = h / 2, cy0 = RowTop(0) + h / 2, cy3 = RowTop(3) + h / 2;
    // The button's border has its corner four pixels from the centre. An expanded node shows only
    // the horizontal stroke, so two pixels above the centre is background; a collapsed one also
    // has the vertical stroke there.
    EXPECT_EQ(At(kX + cx - 4, cy0 - 4), shadow);
    EXPECT_EQ(At(kX + cx, cy0), kText);
    EXPECT_EQ(At(kX + cx, cy0 - 2), kBack);
    EXPECT_EQ(At(kX + cx, cy3 - 2), kText);
    EXPECT_EQ(At(kX + cx, cy3), kText);
    // the child's button column is empty: a leaf has none
    EXPECT_EQ(Count(kX + h, RowTop(1), kX + 2 * h, RowTop(1) + h - 1, shadow), 0);

    // lines only when switched on
    EXPECT_EQ(Count(kX, RowTop(0), kX + 3 * h, RowTop(4), line), 0);
    // display a, b, c: each line 12 points from x + 5 leftwards, each vertical one 25 points
    // down to the next sibling; every second point is set, counted on across the lines
    ASSERT_TRUE(m_list->Expand(a, 0));
    m_list->SetTreeLines(TRUE);
    Redraw();
    const int x = kX + h + 5;
    // The dots are counted on from line to line and the odd points are set. Node a starts at point
    // 0, so x is empty and x - 1 is set. Node b starts at 12 + 25 = 37, which is odd, so x is set.
    // Node c starts at 37 + 37 = 74, and x is empty again. Changing the length or order of any
    // line shifts the pattern of those after it.
    const int y[3] = { RowTop(0) + h / 2, RowTop(1) + h / 2, RowTop(2) + h / 2 };
    EXPECT_NE(At(x, y[0]), line);
    EXPECT_EQ(At(x - 1, y[0]), line);
    EXPECT_EQ(At(x, y[1]), line);
    EXPECT_NE(At(x - 1, y[1]), line);
    EXPECT_NE(At(x, y[2]), line);
    EXPECT_EQ(At(x - 1, y[2]), line);
    // a's vertical line at the button's centre
    const int vx = kX + h - h / 2;
    EXPECT_NE(At(vx, RowTop(0)), line);
    EXPECT_EQ(At(vx, RowTop(0) + 1), line);
}

TEST_F(ODListPaintTest, EntryRowAndEmptyText)
{
    MakeList(ODLS_ENTRYROW);
    Redraw();
    const RECT entry = m_list->GetEntryRowRect();
    // The background count below uses the full 400 pixels of the list's width, so the area to the
    // right of the last column must be painted as well.
    const RECT items = m_list->GetItemsRect();
    // an empty list with no empty text: only the background
    EXPECT_EQ(Count(kX, kY + items.top, kX + 400, kY + items.bottom, kBack), 400 * (items.bottom - items.top));
    // the entry row is painted even without rows, above its band
    m_list->SetItemText(-1, 0, "WWWW");
    Redraw();
    EXPECT_GT(Count(kX, kY + entry.top, kX + 100, kY + entry.bottom - 6, kText), 10);
    // The band fills the last six pixel lines of the entry row, from the highlight at its top to
    // the dark shadow at its bottom, which is why the text count stops at bottom - 6.
    EXPECT_EQ(At(kX + 200, kY + entry.bottom - 6), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(At(kX + 200, kY + entry.bottom - 1), GetSysColor(COLOR_3DDKSHADOW));
    // Text in the entry row, addressed as row -1, does not make the list non-empty, so the empty
    // text still appears.
    m_list->SetEmptyText("WWWW");
    Redraw();
    EXPECT_GT(Count(kX + 100, kY + items.top, kX + 200, kY + items.top + 20, kText), 10);
}

TEST_F(ODListPaintTest, ImagesFromTheListsImageList)
{
    MakeList(0);
    auto* images = new CDibImageList;
    images->m_pImage = new CDib16;
    // Two cells of 16 by 16, green as image 0 and blue as image 1. The function picks the
    // transparent pixels: a 2 by 2 corner and the last column of each cell.
    HBITMAP strip = skin_test::MakeStrip(
        16, 16, { RGB(0, 255, 0), RGB(0, 0, 255) }, [](int x, int y) { return (x < 2 && y < 2) || x == 15; });
    ASSERT_TRUE(images->m_pImage->CreateFromBitmap(strip));
    DeleteObject(strip);
    images->m_nCount = 2;
    images->m_nCellWidth = images->m_nCellHeight = 16;
    m_list->SetImageList(images);
    // The row grows to the image height plus one, since 16 + 1 is more than the 14 that text alone
    // needs.
    EXPECT_EQ(m_list->GetRowHeight(), 17);
    m_list->InsertRow("WW");
    SetCell(0, 0, ODLIF_IMAGE, 1);
    m_list->InsertRow("WW");
    m_list->SetItemText(1, 1, "WW");
    SetCell(1, 1, ODLIF_IMAGE, 0);
    Redraw();
    // the image at the cell's margin, its keyed pixels showing the row; the label after it
    EXPECT_EQ(At(kX + 6 + 8, RowTop(0) + 9), RGB(0, 0, 255));
    EXPECT_EQ(At(kX + 6, RowTop(0) + 1), kBack);
    EXPECT_EQ(At(kX + 106 + 8, RowTop(1) + 9), RGB(0, 255, 0));
    RECT rc;
    ASSERT_TRUE(m_list->GetSubItemRect(0, 0, &rc, 1));
    EXPECT_EQ(rc.left, 6);
    EXPECT_EQ(rc.right, 22);
    ASSERT_TRUE(m_list->GetSubItemRect(0, 0, &rc, 3));
    // The image runs from 6 to 22 and another margin of 6 follows, so the label starts at 28.
    EXPECT_EQ(rc.left, 28);
    EXPECT_EQ(Count(kX, RowTop(0), kX + 27, RowTop(0) + 17, kText), 0);
    EXPECT_GT(Count(kX + 28, RowTop(0), kX + 100, RowTop(0) + 17, kText), 5);
}

TEST_F(ODListPaintTest, HidingTheHorizontalBarOfAContainerLeavesTheHeader)
{
    CSBContainerWnd container;
    const RECT area { 10, 10, 310, 210 };
    ASSERT_TRUE(container.Create(&area, &m_parent, 3, WS_CHILD | WS_VISIBLE));
    RECT rc;
    container.GetClientRect(&rc);
    ASSERT_TRUE(m_list->Create(WS_CHILD | WS_VISIBLE, rc, &container, 0));
    // The list is both the child window of the container and registered as its child here, and
    // this is done before any scroll bar is hidden.
    container.m_pChild = m_list.get();
    m_list->InsertColumn("c", 100);
    Pump();
    HWND header = m_list->GetHeaderCtrl()->m_hWnd;
    // Starting point for the checks below: the header has nothing left to paint. No messages are
    // pumped after this, since painting would clear the update region before it could be looked
    // at.
    ASSERT_FALSE(::GetUpdateRect(header, nullptr, FALSE));
    m_list->ShowScrollBar(SB_HORZ, FALSE);
    EXPECT_FALSE(::GetUpdateRect(header, nullptr, FALSE));
    m_list->ShowScrollBar(SB_VERT, FALSE);
    EXPECT_TRUE(::GetUpdateRect(header, nullptr, FALSE));
    // The container is local and is gone before TearDown runs, so both windows are destroyed here,
    // the child first.
    m_list->DestroyWindow();
    container.DestroyWindow();
}

TEST_F(ODListPaintTest, AListOnScreen)
{
    MakeList(ODLS_TREE | ODLS_HGRID | ODLS_SHOWSELALWAYS, 200, { 140, 90, 120 });
    m_list->SetTreeLines(TRUE);
    m_list->SetColour(ODLC_TREELINE, RGB(128, 128, 128));
    const char* names[] = { "东风", "南风", "西风" };
    for (const char* name : names) {
        ODListNode* node = m_list->InsertNode(nullptr, name);
        // The row is looked up after each insertion because earlier nodes may be expanded. The
        // first node shows its two children, so the three nodes land in rows 0, 3 and 4, and their
        // check boxes get 0, 1 and 0.
        int row = m_list->GetNodeRow(node);
        m_list->SetItemText(row, 1, "三");
        m_list->InsertNode(node, "一万");
        m_list->InsertNode(node, "九万");
        m_list->Expand(node, node == m_list->GetNode(0) ? 1 : 0);
        ODListItem item;
        item.mask = ODLIF_STATEIMAGE;
        item.row = row;
        item.column = 2;
        item.stateImage = row % 2;
        m_list->SetItem(&item);
    }
    m_list->SetItemState(0, ODLIS_SELECTED, ODLIS_SELECTED);
    Redraw();
    skin_test::SaveShot("od_list.png");
    // The list was never given the focus, so ODLS_SHOWSELALWAYS leads to the selection colour
    // without focus. The point at 130 is still inside the first column, which is 140 wide here.
    EXPECT_EQ(At(kX + 130, RowTop(0) + 3), kBkSelNoFocus);
}

} // namespace

/*
 * Checks that a column list box built over a list control offers exactly the columns that are
 * absent from the header and that its AcceptColumn override lets through. The list control is
 * created first, columns are taken out of its header, and Refill then reads that state. The same
 * box is afterwards used to check its background in both enabled states.
 */
#include "odctrl/ODColumnListBox.h"

#include "host/user/commctrl.h"
#include "od_fixture.h"
#include "odctrl/ODListCtrl.h"

#include <string>

namespace {

class ODColumnListBoxTest : public od_test::ODTest {
protected:
    void TearDown() override
    {
        m_parent.DestroyWindow();
        od_test::ODTest::TearDown();
    }
    skin_test::CParentWnd m_parent;
};

TEST_F(ODColumnListBoxTest, OffersTheHiddenColumnsItAccepts)
{
    struct NoFirst : CODColumnListBox {
        using CODColumnListBox::CODColumnListBox;
        BOOL AcceptColumn(int column) override { return column != 0; }
    };
    ASSERT_TRUE(m_parent.Make(100, 100, 400, 300));
    CODListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, 300, 200 }, &m_parent, 7));
    for (const char* title : { "东", "南", "西", "北" })
        ASSERT_GE(list.InsertColumn(title, 60), 0);
    // Take columns 0, 1 and 3 out of the header (item 3 first, then 1 and 0).
    HWND header = list.GetHeaderCtrl()->m_hWnd;
    // Deleting from the highest index down keeps the remaining indexes valid; taking 0 first would
    // turn item 1 into item 0.
    for (int item : { 3, 1, 0 })
        ::SendMessage(header, HDM_DELETEITEM, static_cast<WPARAM>(item), 0);
    list.SyncColumnOrder();

    NoFirst box(&list);
    ASSERT_TRUE(box.Create(WS_VISIBLE, RECT { 0, 210, 120, 290 }, &m_parent, 8));
    // This entry must vanish: the count of 2 below holds only if Refill empties the box first.
    box.AddString("stale");
    EXPECT_TRUE(box.Refill());
    ASSERT_EQ(box.GetCount(), 2); // 0 refused, 2 still shown
    CString s;
    box.GetText(0, s);
    EXPECT_EQ(std::string(s), "南");
    EXPECT_EQ(box.GetItemData(0), 1u);
    box.GetText(1, s);
    EXPECT_EQ(std::string(s), "北");
    EXPECT_EQ(box.GetItemData(1), 3u);

    // Disabled, it erases in the button face; enabled, with the parent's list-box brush.
    for (BOOL enabled : { FALSE, TRUE }) {
        box.EnableWindow(enabled);
        HDC dc = ::GetDC(box.m_hWnd);
        box.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
        EXPECT_EQ(::GetPixel(dc, 100, 70), ::GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE)) << enabled;
        ::ReleaseDC(box.m_hWnd, dc);
    }
    box.DestroyWindow();
    list.DestroyWindow();
}

} // namespace

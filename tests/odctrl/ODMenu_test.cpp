// The popup menu on the headless display under the test clock, with the pumps' pre-translation
// set so that the menu relays to its tooltip: layout, placement, painting, mouse, keys,
// sub-menus and closing. Commands are logged by the owner.
#include "host/sys/shell.h"
#include "od_fixture.h"
#include "odctrl/ODMenu.h"
#include "skin/skin_res_fixture.h"

#include <gtest/gtest.h>

namespace {

struct Metrics {
    int widest = 0, height = 0;
};

Metrics Measure(const std::vector<const char*>& texts)
{
    LOGFONT lf = ODDefaultLogFont(-12);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    Metrics m;
    for (const char* t : texts) {
        SIZE sz {};
        GetTextExtentPoint32(dc, t, static_cast<int>(std::strlen(t)), &sz);
        m.widest = std::max<int>(m.widest, sz.cx);
        m.height = std::max<int>(m.height, sz.cy);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return m;
}

class ODMenuTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        host::display::SetPreTranslateHook(&CWnd::WalkPreTranslateTree);
        ASSERT_TRUE(m_owner.Make(0, 0, 1024, 768));
        ::SetActiveWindow(m_owner.m_hWnd);
        Pump();
    }
    void TearDown() override
    {
        host::SetTaskbarOverride(nullptr, ABE_BOTTOM);
        if (m_menu.m_hWnd)
            m_menu.DestroyWindow();
        if (m_sub.m_hWnd)
            m_sub.DestroyWindow();
        host::display::SetPreTranslateHook(nullptr);
        m_owner.DestroyWindow();
        od_test::ODTest::TearDown();
    }
    // The edit's menu: four items, a separator and a fifth.
    void Build(int columns = 1)
    {
        ASSERT_TRUE(m_menu.Popup(&m_owner, columns, FALSE));
        const char* texts[] = { "剪切", "复制", "粘贴", "删除" };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m_menu.AddItem(texts[i], 9001 + i, CString("tip ") + texts[i], FALSE, 0), i);
        EXPECT_EQ(m_menu.AddItem("", 0, "", FALSE, 0), 4);
        EXPECT_EQ(m_menu.AddItem("全选", 9005, "", FALSE, 0), 5);
    }
    CRect MenuRect() const
    {
        CRect rc;
        ::GetWindowRect(m_menu.m_hWnd, &rc);
        return rc;
    }
    // The screen centre of entry i of column c (no separator above it unless after is set).
    CPoint ItemPoint(const CODMenu& menu, int c, int i, int separatorsAbove = 0) const
    {
        CRect rc;
        ::GetWindowRect(menu.m_hWnd, &rc);
        const int x = rc.left + 1 + c * (menu.GetColumnWidth() + 1) + menu.GetColumnWidth() / 2;
        const int y = rc.top + 1 + 2 + (i - separatorsAbove) * (menu.GetItemHeight() + 2) + separatorsAbove * 7
            + menu.GetItemHeight() / 2;
        return CPoint(x, y);
    }
    bool Open() const { return m_menu.m_hWnd && ::IsWindowVisible(m_menu.m_hWnd); }
    void Key(UINT vk)
    {
        host::display::InjectKey(vk, true);
        host::display::InjectKey(vk, false);
        Pump();
    }

    skin_test::CParentWnd m_owner;
    CODMenu m_menu;
    CODMenu m_sub;
};

TEST_F(ODMenuTest, TheEditsMenuMeasuresItsColumnFromTheWidestText)
{
    Build();
    m_menu.Track(0, 100, 100, &m_owner);
    Pump();
    const Metrics m = Measure({ "剪切", "复制", "粘贴", "删除", "全选" });
    const int itemHeight = std::max(20, m.height + 4);
    EXPECT_EQ(m_menu.GetImageWidth(), 8);
    EXPECT_EQ(m_menu.GetColumnWidth(), 16 + 8 + 2 + 2 + 8 + m.widest);
    EXPECT_EQ(m_menu.GetItemHeight(), itemHeight);
    EXPECT_EQ(m_menu.GetTotalHeight(), 2 + 5 * (itemHeight + 2) + (5 + 2));
    EXPECT_EQ(MenuRect(), CRect(100, 100, 100 + m_menu.GetColumnWidth() + 2, 100 + m_menu.GetTotalHeight() + 2));
    // A top-level window owned by the owner, active, not topmost.
    EXPECT_EQ(::GetWindow(m_menu.m_hWnd, GW_OWNER), m_owner.m_hWnd);
    EXPECT_EQ(::GetActiveWindow(), m_menu.m_hWnd);
    EXPECT_EQ(::GetFocus(), m_menu.m_hWnd);
    EXPECT_EQ(::GetWindowLong(m_menu.m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    skin_test::SaveShot("od_menu.png");
    // Painting: the separator's two lines, the image strip and the text background.
    const CRect rc = MenuRect();
    const int sepY = rc.top + 1 + 2 + 4 * (itemHeight + 2) + 5 / 2;
    const int sepX = rc.left + 1 + 2 + 8 + 8 + 4;
    const CODMenu::Theme& t = CODMenu::SharedTheme();
    EXPECT_EQ(At(sepX, sepY), t.crColors[CODMenu::CLR_SEPSHADOW]);
    EXPECT_EQ(At(sepX, sepY + 1), t.crColors[CODMenu::CLR_SEPHILIGHT]);
    EXPECT_EQ(At(rc.left, rc.top), GetSysColor(COLOR_BTNSHADOW));
    // After a popup has closed the next uses margins of 4.
    Key(VK_ESCAPE);
    EXPECT_FALSE(m_menu.m_hWnd);
    Build();
    m_menu.Track(0, 100, 100, &m_owner);
    Pump();
    EXPECT_EQ(m_menu.GetLeftMargin(), 4);
    EXPECT_EQ(m_menu.GetColumnWidth(), 16 + 8 + 4 + 4 + 8 + m.widest);
}

TEST_F(ODMenuTest, PlacementKeepsTheMenuOnTheWorkArea)
{
    Build();
    m_menu.Track(0, 1000, 100, &m_owner);
    Pump();
    const CSize size = MenuRect().Size();
    EXPECT_EQ(MenuRect().right, 1000);
    m_menu.Track(0, 100, 760, &m_owner);
    EXPECT_EQ(MenuRect().bottom, 760);
    m_menu.Track(0x4000, 1000, 760, &m_owner);
    EXPECT_EQ(MenuRect().BottomRight(), CPoint(1024, 768));
    m_menu.Track(0x4, 400, 300, &m_owner);
    EXPECT_EQ(MenuRect().left, 400 - size.cx / 2);
    const RECT bar { 0, 728, 1024, 768 };
    host::SetTaskbarOverride(&bar, ABE_BOTTOM);
    m_menu.Track(0x4000, 100, 760, &m_owner);
    EXPECT_EQ(MenuRect().bottom, 728);
}

TEST_F(ODMenuTest, HoverHighlightsAndAClickPostsTheCommandOnceAndCloses)
{
    Build();
    m_menu.GetItem(0, 3)->SetEnabled(FALSE);
    m_menu.Track(0, 100, 100, &m_owner);
    Pump();
    const CPoint second = ItemPoint(m_menu, 0, 1);
    Move(second.x, second.y);
    EXPECT_EQ(m_menu.GetHotItem(), 1);
    EXPECT_EQ(m_menu.GetItem(0, 1)->GetState(), CODMenuItem::STATE_HOT);
    EXPECT_STREQ(m_menu.GetCurrentTip(), "tip 复制");
    const CODMenu::Theme& t = CODMenu::SharedTheme();
    EXPECT_EQ(At(MenuRect().left + 12, second.y), t.crColors[CODMenu::CLR_ITEMBK_MOVE]);
    // The tip relays before the menu handles the move: the next move carries the item's tip.
    Move(second.x + 1, second.y);
    host::display::AdvanceClock(500);
    EXPECT_TRUE(::IsWindowVisible(m_menu.GetTooltip().m_hWnd));
    skin_test::SaveShot("od_menu_hot.png");
    // A separator and a disabled item are never hot; leaving the window resets the item.
    const CPoint sep = ItemPoint(m_menu, 0, 4);
    Move(sep.x, ItemPoint(m_menu, 0, 4).y - m_menu.GetItemHeight() / 2 + 3);
    EXPECT_EQ(m_menu.GetHotItem(), -1);
    const CPoint disabled = ItemPoint(m_menu, 0, 3);
    Move(disabled.x, disabled.y);
    EXPECT_EQ(m_menu.GetHotItem(), -1);
    Move(second.x, second.y);
    Move(700, 600);
    EXPECT_EQ(m_menu.GetItem(0, 1)->GetState(), CODMenuItem::STATE_NORMAL);
    // Clicks on the separator and the disabled item do nothing.
    host::display::InjectClick(sep.x, ItemPoint(m_menu, 0, 4).y - m_menu.GetItemHeight() / 2 + 3);
    host::display::InjectClick(disabled.x, disabled.y);
    Pump();
    EXPECT_TRUE(Open());
    EXPECT_TRUE(m_owner.m_vCommands.empty());
    host::display::InjectClick(second.x, second.y);
    Pump();
    EXPECT_EQ(m_owner.m_vCommands, (std::vector<WPARAM> { 9002 }));
    EXPECT_FALSE(m_menu.m_hWnd);
}

TEST_F(ODMenuTest, KeysWalkTheColumnsAndChoose)
{
    ASSERT_TRUE(m_menu.Popup(&m_owner, 2, FALSE));
    for (int i = 0; i < 11; ++i)
        m_menu.AddItem(CString("项") + char('a' + i), 100 + i, "", i == 2, 0);
    m_menu.AddItem("", 0, "", FALSE, 1);
    m_menu.AddItem("右", 200, "", FALSE, 1);
    m_menu.Track(0, 50, 50, &m_owner);
    Pump();
    Key(VK_END);
    EXPECT_EQ(m_menu.GetHotColumn() * 100 + m_menu.GetHotItem(), 101);
    Key(VK_DOWN); // from the last entry of the last column to the first of the first
    EXPECT_EQ(m_menu.GetHotColumn() * 100 + m_menu.GetHotItem(), 0);
    EXPECT_EQ(m_menu.GetItem(0, 0)->GetState(), CODMenuItem::STATE_HOT);
    Key(VK_UP); // and back: the second column's last entry
    EXPECT_EQ(m_menu.GetHotColumn() * 100 + m_menu.GetHotItem(), 101);
    EXPECT_EQ(m_menu.GetItem(0, 0)->GetState(), CODMenuItem::STATE_NORMAL);
    Key(VK_UP); // the column's first entry is a separator: nothing is hot there
    EXPECT_EQ(m_menu.GetHotColumn() * 100 + m_menu.GetHotItem(), 100);
    Key(VK_UP); // from the first entry to the previous column's last
    EXPECT_EQ(m_menu.GetHotColumn() * 100 + m_menu.GetHotItem(), 10);
    Key(VK_HOME);
    EXPECT_EQ(m_menu.GetHotColumn() * 100 + m_menu.GetHotItem(), 0);
    Key('5');
    EXPECT_EQ(m_menu.GetHotItem(), 4);
    Key('0');
    EXPECT_EQ(m_menu.GetHotItem(), 10);
    // Ctrl with a digit chooses only a command-always item.
    host::display::InjectKey(VK_CONTROL, true);
    Key('2');
    EXPECT_TRUE(m_owner.m_vCommands.empty());
    EXPECT_TRUE(Open());
    Key('3');
    host::display::InjectKey(VK_CONTROL, false);
    Pump();
    EXPECT_EQ(m_owner.m_vCommands, (std::vector<WPARAM> { 102 }));
    EXPECT_FALSE(m_menu.m_hWnd);
    // Enter chooses the hot item; Left in a root menu does nothing.
    ASSERT_TRUE(m_menu.Popup(&m_owner, 1, FALSE));
    m_menu.AddItem("一", 1, "", FALSE, 0);
    m_menu.AddItem("二", 2, "", FALSE, 0);
    m_menu.Track(0, 50, 50, &m_owner);
    Pump();
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_LEFT);
    EXPECT_TRUE(Open());
    Key(VK_RETURN);
    EXPECT_EQ(m_owner.m_vCommands, (std::vector<WPARAM> { 102, 2 }));
    // Without columns, or on an empty column, the keys change nothing.
    for (int columns : { 0, 1 }) {
        ASSERT_TRUE(m_menu.Popup(&m_owner, columns, FALSE));
        m_menu.Track(0, 50, 50, &m_owner);
        Pump();
        for (UINT vk : { UINT(VK_DOWN), UINT(VK_UP), UINT(VK_END), UINT('1'), UINT(VK_RETURN), UINT(VK_RIGHT) })
            Key(vk);
        EXPECT_EQ(m_menu.GetHotColumn() * 100 + m_menu.GetHotItem(), -101);
        EXPECT_TRUE(Open());
    }
}

TEST_F(ODMenuTest, AClickInTheSecondColumnChoosesTheItemDrawnThere)
{
    ASSERT_TRUE(m_menu.Popup(&m_owner, 2, FALSE));
    for (int i = 0; i < 3; ++i) {
        m_menu.AddItem(CString("左") + char('a' + i), 10 + i, "", FALSE, 0);
        m_menu.AddItem(CString("右") + char('a' + i), 20 + i, "", FALSE, 1);
    }
    m_menu.Track(0, 50, 50, &m_owner);
    Pump();
    const CRect rc = MenuRect();
    EXPECT_EQ(rc.Width(), 2 * m_menu.GetColumnWidth() + 1 + 2);
    // The strip between the columns.
    EXPECT_EQ(
        At(rc.left + 1 + m_menu.GetColumnWidth(), rc.top + 10), CODMenu::SharedTheme().crColors[CODMenu::CLR_COLUMN]);
    // Near the right end of the second column's third item.
    const CPoint p = ItemPoint(m_menu, 1, 2);
    host::display::InjectClick(rc.right - 8, p.y);
    Pump();
    EXPECT_EQ(m_owner.m_vCommands, (std::vector<WPARAM> { 22 }));
}

TEST_F(ODMenuTest, SubMenusOpenAndCloseOnTheirTimersAndEscapeClosesTheChain)
{
    Build();
    EXPECT_FALSE(m_menu.SetSubMenu(0, 0, &m_menu));
    EXPECT_FALSE(m_menu.SetSubMenu(0, 4, &m_sub)); // a separator
    ASSERT_TRUE(m_menu.SetSubMenu(0, 1, &m_sub));
    EXPECT_FALSE(m_sub.SetSubMenu(0, 0, &m_menu)); // its own ancestor
    ASSERT_TRUE(m_sub.Popup(&m_owner, 1, FALSE));
    m_sub.AddItem("甲", 501, "", FALSE, 0);
    m_sub.AddItem("乙", 502, "", FALSE, 0);
    m_menu.Track(0, 1020, 100, &m_owner);
    Pump();
    const CPoint second = ItemPoint(m_menu, 0, 1);
    Move(second.x, second.y);
    host::display::AdvanceClock(499);
    EXPECT_FALSE(::IsWindowVisible(m_sub.m_hWnd));
    host::display::AdvanceClock(1);
    ASSERT_TRUE(::IsWindowVisible(m_sub.m_hWnd));
    // It would pass the right edge, so it opens to the left of its parent.
    CRect sub;
    ::GetWindowRect(m_sub.m_hWnd, &sub);
    EXPECT_EQ(sub.right, MenuRect().left + 1);
    // Clicking an item that only opens a sub-menu does nothing.
    host::display::InjectClick(second.x, second.y);
    Pump();
    EXPECT_TRUE(Open());
    EXPECT_TRUE(m_owner.m_vCommands.empty());
    // Another item: the sub-menu closes 500 ms later.
    const CPoint first = ItemPoint(m_menu, 0, 0);
    Move(first.x, first.y);
    host::display::AdvanceClock(499);
    EXPECT_TRUE(::IsWindowVisible(m_sub.m_hWnd));
    host::display::AdvanceClock(1);
    EXPECT_FALSE(::IsWindowVisible(m_sub.m_hWnd));
    // Keys: Right opens with its first item hot, Left closes, Escape in it closes the chain.
    EXPECT_EQ(m_menu.GetHotItem(), 0);
    Key(VK_DOWN);
    EXPECT_EQ(m_menu.GetHotItem(), 1);
    Key(VK_RIGHT);
    ASSERT_TRUE(::IsWindowVisible(m_sub.m_hWnd));
    EXPECT_EQ(::GetFocus(), m_sub.m_hWnd);
    EXPECT_EQ(m_sub.GetItem(0, 0)->GetState(), CODMenuItem::STATE_HOT);
    Key(VK_LEFT);
    EXPECT_FALSE(::IsWindowVisible(m_sub.m_hWnd));
    EXPECT_EQ(::GetFocus(), m_menu.m_hWnd);
    EXPECT_TRUE(Open());
    Key(VK_RIGHT);
    Key(VK_ESCAPE);
    EXPECT_FALSE(m_menu.m_hWnd);
    EXPECT_FALSE(m_sub.m_hWnd);
    EXPECT_TRUE(m_owner.m_vCommands.empty());
}

TEST_F(ODMenuTest, DeactivationAndFocusElsewhereCloseWithoutACommand)
{
    Build();
    m_menu.Track(0, 100, 100, &m_owner);
    Pump();
    // The focus going to the menu's own tooltip keeps it.
    ::SetFocus(m_menu.GetTooltip().m_hWnd);
    Pump();
    EXPECT_TRUE(Open());
    ::SetActiveWindow(nullptr);
    Pump();
    EXPECT_FALSE(m_menu.m_hWnd);
    Build();
    m_menu.Track(0, 100, 100, &m_owner);
    Pump();
    ::SetFocus(m_owner.m_hWnd);
    Pump();
    EXPECT_FALSE(m_menu.m_hWnd);
    EXPECT_TRUE(m_owner.m_vCommands.empty());
}

TEST_F(ODMenuTest, AnAutoDeleteMenuDeletesItselfAfterItsWindow)
{
    auto* menu = new CODMenu(TRUE);
    ASSERT_TRUE(menu->Popup(&m_owner, 1, TRUE));
    menu->AddItem("一", 1, "", FALSE, 0);
    menu->Track(0, 100, 100, &m_owner);
    Pump();
    const HWND h = menu->m_hWnd;
    EXPECT_TRUE(::GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
    Key(VK_DOWN);
    Key(VK_RETURN); // deletes the object; nothing may touch it afterwards
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(m_owner.m_vCommands, (std::vector<WPARAM> { 1 }));
}

} // namespace

namespace {

TEST_F(ODMenuTest, TheSkinSectionReachesTheNextPopupAndMissingKeysKeepTheirValues)
{
    const CODMenu::Theme saved = CODMenu::SharedTheme();
    ASSERT_TRUE(od_test::StartPackageSkin(m_tmp, "[ODMenu]\r\nItemBkMoveColor=#1#2#3\r\nColumnColor=255\r\n"));
    EXPECT_EQ(CODMenu::SharedTheme().crColors[CODMenu::CLR_ITEMBK_MOVE], RGB(1, 2, 3));
    EXPECT_EQ(CODMenu::SharedTheme().crColors[CODMenu::CLR_COLUMN], 255u);
    EXPECT_EQ(CODMenu::SharedTheme().crColors[CODMenu::CLR_TEXTBK], saved.crColors[CODMenu::CLR_TEXTBK]);
    Build();
    EXPECT_EQ(m_menu.GetItem(0, 0)->GetColor(CODMenuItem::ROW_BACKGROUND, CODMenuItem::STATE_HOT), RGB(1, 2, 3));
    CODMenu::SharedTheme() = saved;
}

} // namespace

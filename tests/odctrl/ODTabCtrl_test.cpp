/*
 * Checks the painting order and colours of an owner-drawn tab control, the order in which it reads
 * its skin keys, and its handling of the up-down child that appears when the tabs do not fit.
 * CRecordingTab logs the drawing calls and passes them on to the base class, so one paint yields
 * both a call list and real pixels. The painting test clears the log after setup and forces a
 * fresh paint, because inserting and selecting tabs can paint too.
 */
#include "odctrl/ODTabCtrl.h"

#include "od_fixture.h"
#include "skin/skin_res_fixture.h"

#include <string>
#include <vector>

namespace {

// Records the drawing calls of a paint.
class CRecordingTab : public CODTabCtrl {
public:
    std::vector<std::string> m_vCalls;
    // The checks sit inside the override, so they run on each paint and not just on the one a test
    // forces.
    void DrawMainFrame(LPDRAWITEMSTRUCT dis) override
    {
        EXPECT_EQ(dis->CtlType, static_cast<UINT>(ODT_TAB));
        EXPECT_EQ(dis->itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
        m_vCalls.push_back("frame");
        CODTabCtrl::DrawMainFrame(dis);
    }
    void DrawTabItem(LPDRAWITEMSTRUCT dis) override
    {
        // A trailing "s" marks the selected tab, for example "item1s".
        m_vCalls.push_back("item" + std::to_string(dis->itemID) + (dis->itemState & ODS_SELECTED ? "s" : ""));
        CODTabCtrl::DrawTabItem(dis);
    }
    void DrawTabBorder(LPDRAWITEMSTRUCT dis) override
    {
        m_vCalls.push_back("border" + std::to_string(dis->itemID));
        CODTabCtrl::DrawTabBorder(dis);
    }
};

// The lookup observer is a lambda without captures, so the keys it sees go into a list it can
// reach without the fixture.
std::vector<std::string>& Lookups()
{
    static std::vector<std::string> s;
    return s;
}

class ODTabTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        ASSERT_TRUE(m_parent.Make(100, 100, 400, 200));
    }
    void TearDown() override
    {
        // The key-reading test never creates the tab window, hence the check.
        if (m_tab.m_hWnd)
            m_tab.DestroyWindow();
        m_parent.DestroyWindow();
        od_test::ODTest::TearDown();
    }
    skin_test::CParentWnd m_parent;
    CRecordingTab m_tab;
};

// Counts direct children whose window class is the up-down class, to show that no second one
// appears.
int UpDownChildren(HWND tab)
{
    int n = 0;
    for (HWND c = GetWindow(tab, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[64] = "";
        GetClassName(c, cls, sizeof cls);
        n += std::string(cls) == UPDOWN_CLASS;
    }
    return n;
}

} // namespace

TEST_F(ODTabTest, PaintsUnselectedTabsLastToFirstThenTheSelectedOne)
{
    ASSERT_TRUE(m_tab.Create(WS_CHILD | WS_VISIBLE, RECT { 10, 10, 390, 190 }, &m_parent, 3));
    for (const char* t : { "东", "南", "西", "北" })
        m_tab.InsertItem(m_tab.GetItemCount(), t);
    m_tab.SetCurSel(1);
    Pump();
    m_tab.m_vCalls.clear();
    m_tab.Invalidate();
    Pump();
    // With tab 1 of 0 to 3 selected, the others come as 3, 2, 0 and tab 1 last. Whatever is
    // painted later covers its neighbours where they overlap, so the selected tab ends on top.
    EXPECT_EQ(m_tab.m_vCalls,
        (std::vector<std::string> {
            "frame", "item3", "border3", "item2", "border2", "item0", "border0", "item1s", "border1" }));
    // The selected tab in its colour, an unselected one in the other, the frame's border.
    RECT r0, r1;
    m_tab.GetItemRect(0, &r0);
    m_tab.GetItemRect(1, &r1);
    // At takes screen coordinates: the parent's 100 plus the tab's offset of 10 give the 110.
    EXPECT_EQ(At(110 + r1.left + 3, 110 + r1.top + 2), CODTabCtrl::s_crSelTab);
    EXPECT_EQ(At(110 + r0.left + 3, 110 + r0.top + 3), CODTabCtrl::s_crBackTab);
    EXPECT_EQ(At(110 + r0.left, 110 + r0.top + 3), CODTabCtrl::s_crBorder);
    // One pixel inside the left edge the body has the selected tab's colour; the edge itself, at x
    // 110, is border.
    EXPECT_EQ(At(110 + 1, 110 + 170), CODTabCtrl::s_crSelTab);
    EXPECT_EQ(At(110, 110 + 170), CODTabCtrl::s_crBorder);
    skin_test::SaveShot("od_tab.png");

    // No tabs: the frame alone.
    m_tab.DeleteAllItems();
    m_tab.m_vCalls.clear();
    m_tab.Invalidate();
    Pump();
    EXPECT_EQ(m_tab.m_vCalls, (std::vector<std::string> { "frame" }));
}

TEST_F(ODTabTest, TheSkinKeysAreReadInOrder)
{
    Lookups().clear();
    ODSetColorLookupObserver([](const char* section, const char* key) {
        EXPECT_STREQ(section, "ODTabCtrl");
        Lookups().push_back(key);
    });
    CODTabCtrl::LoadTheme();
    // Removed right after the load, so lookups made later do not reach this section check.
    ODSetColorLookupObserver(nullptr);
    EXPECT_EQ(Lookups(),
        (std::vector<std::string> { "ColorBorder", "ColorSelTab", "ColorBackTab", "ColorTabText", "ColorBackTabText",
            "DefBkImage", "FlipLeftOutImage", "FlipLeftInImage", "FlipRightOutImage", "FlipRightInImage",
            "FlipTopOutImage", "FlipTopInImage", "FlipBottomOutImage", "FlipBottomInImage" }));
    // Passing null returns the registered loader but empties the slot, so the next line has to put
    // it back.
    EXPECT_EQ(ODSetThemeLoader(ODSLOT_TABCTRL, nullptr), &CODTabCtrl::LoadTheme);
    ODSetThemeLoader(ODSLOT_TABCTRL, &CODTabCtrl::LoadTheme);
}

TEST_F(ODTabTest, TheUpDownChildIsSubclassedOnceWhenItAppears)
{
    // At 140 wide one tab fits, so there is no up-down yet; the four added below overflow the row
    // and bring it up.
    ASSERT_TRUE(m_tab.Create(WS_CHILD | WS_VISIBLE, RECT { 10, 10, 150, 110 }, &m_parent, 3));
    m_tab.InsertItem(0, "one");
    EXPECT_EQ(m_tab.GetUpDown(), nullptr);
    for (const char* t : { "two", "three", "four", "five" })
        m_tab.InsertItem(m_tab.GetItemCount(), t);
    ASSERT_NE(m_tab.GetUpDown(), nullptr);
    HWND ud = m_tab.GetUpDown()->m_hWnd;
    // The permanent handle map leads back to the same object, which shows that the child window
    // really is attached to it.
    EXPECT_EQ(CWnd::FromHandlePermanent(ud), m_tab.GetUpDown());
    // One more tab and a new size must keep the same child window and its wrapper.
    m_tab.InsertItem(5, "six");
    m_tab.MoveWindow(10, 10, 160, 100);
    Pump();
    EXPECT_EQ(m_tab.GetUpDown()->m_hWnd, ud);
    EXPECT_EQ(UpDownChildren(m_tab.m_hWnd), 1);

    // Its arrows are the skin's: pressed, the right one turns the unselected-tab colour.
    RECT ur;
    GetWindowRect(ud, &ur);
    Move(ur.right - 3, ur.top + 3);
    Button(true, ur.right - 3, ur.top + 3);
    EXPECT_EQ(m_tab.GetUpDown()->m_nPressed, 1);
    EXPECT_EQ(At(ur.right - 3, ur.top + 2), CODTabCtrl::s_crBackTab);
    EXPECT_EQ(At(ur.left + 2, ur.top + 2), CODTabCtrl::s_crSelTab);
    Button(false, ur.right - 3, ur.top + 3);
    // Zero means that no arrow is held; the right arrow reads 1 while it is down.
    EXPECT_EQ(m_tab.GetUpDown()->m_nPressed, 0);
    RECT r1;
    m_tab.GetItemRect(1, &r1);
    // The first tab has scrolled out, so the second now starts at the left margin.
    EXPECT_EQ(r1.left, 2); // scrolled by one tab
    skin_test::SaveShot("od_tab_scrolled.png");
}

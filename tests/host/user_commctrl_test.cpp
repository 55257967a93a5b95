/*
 * Header, up-down, tab, image list and tooltip behaviour is tested by driving real windows with
 * injected mouse input and a clock the tests advance themselves. Controls report to a parent
 * window whose handler stores the notifications in g_notes and can refuse one code through
 * g_refuse. A test injects input, pumps the queue until idle, then compares the notes and the
 * control's state. Because notes pile up, a test clears them before a step whose exact list it
 * checks, and it advances the clock between presses that must not join into a double click.
 */
#include "host/user/commctrl.h"
#include "host/user/sysinfo.h"
#include "user_fixture.h"

#include <string>
#include <vector>

namespace {

// What the parent was told: code, item (or position/delta) and, for the header, the order.
struct Note {
    UINT code;
    int item;
    int value;
};
std::vector<Note> g_notes;
LRESULT g_answer = 0; // the parent's answer to every notification
UINT g_refuse = 0; // a code answered with 1

LRESULT NotifyHandler(HWND, UINT m, WPARAM, LPARAM l)
{
    if (m == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(l);
        // Codes that carry no item keep -1 and 0.
        Note n { nm->code, -1, 0 };
        if (nm->code == UDN_DELTAPOS) {
            auto* ud = reinterpret_cast<NMUPDOWN*>(l);
            n.item = ud->iPos;
            n.value = ud->iDelta;
        } else if (nm->code >= HDN_ENDDRAG && nm->code <= HDN_FIRST) {
            // Header codes count downwards from HDN_FIRST, so HDN_ENDDRAG is the low end of the
            // range.
            auto* h = reinterpret_cast<NMHEADER*>(l);
            n.item = h->iItem;
            // The value is the position when the item's mask carries HDI_ORDER, otherwise the
            // width; without an item it is 0.
            n.value = h->pitem ? ((h->pitem->mask & HDI_ORDER) ? h->pitem->iOrder : h->pitem->cxy) : 0;
        }
        g_notes.push_back(n);
        // For codes such as HDN_BEGINDRAG, UDN_DELTAPOS and TCN_SELCHANGING a non-zero answer
        // forbids the step.
        return nm->code == g_refuse ? 1 : g_answer;
    }
    return -12345;
}

// The codes in order of arrival, so one comparison checks both which notifications came and their
// sequence.
std::vector<UINT> Codes()
{
    std::vector<UINT> r;
    for (auto& n : g_notes)
        r.push_back(n.code);
    return r;
}

class CommCtrlTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        InitCommonControls();
        // The handler is a plain function working on globals, so leftovers of an earlier test must
        // go before this one starts.
        g_notes.clear();
        g_answer = 0;
        g_refuse = 0;
        Handler() = &NotifyHandler;
        // The parent's origin is at screen (100, 100) and it has no frame. Mouse input takes
        // screen positions, so x 50 in a child placed at 0 is x 150 on the screen.
        m_parent = Make(WS_POPUP | WS_VISIBLE, 100, 100, 400, 200);
        ASSERT_TRUE(m_parent);
    }
    void TearDown() override
    {
        // The clip rectangle is not tied to a window, so a test that failed halfway would leave
        // the pointer confined for the next.
        ClipCursor(nullptr);
        UserTest::TearDown();
    }
    HWND Child(const char* cls, DWORD style, int x, int y, int w, int h, int id = 7)
    {
        // For a child window the menu argument carries its id.
        return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_parent,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    }
    static void Pump() { host::display::PumpUntilIdle(); }
    // Presses or releases the left button at a screen position and handles the resulting messages
    // before returning, so the caller can check the effects at once.
    static void Press(int x, int y, bool down)
    {
        host::display::InjectMouseButton(0, down, x, y);
        Pump();
    }
    static void MoveTo(int x, int y)
    {
        host::display::InjectMouseMove(x, y);
        Pump();
    }
    HWND m_parent = nullptr;
};

// Item i gets the text "c" plus i and the value 100 + i, by which a test can recognise it after
// its index has changed.
HWND MakeHeader(CommCtrlTest* t, HWND parent, DWORD style, std::vector<int> widths)
{
    (void)t;
    HWND h = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 400, 24, parent,
        reinterpret_cast<HMENU>(7), nullptr, nullptr);
    for (size_t i = 0; i < widths.size(); ++i) {
        // Lives for one pass of the loop, so the header has to keep its own copy of the text.
        std::string text = "c" + std::to_string(i);
        HDITEM it {};
        it.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
        it.cxy = widths[i];
        it.pszText = text.data();
        it.fmt = HDF_STRING;
        it.lParam = static_cast<LPARAM>(100 + i);
        SendMessage(h, HDM_INSERTITEM, i, reinterpret_cast<LPARAM>(&it));
    }
    return h;
}

std::vector<int> Order(HWND h)
{
    // The header fills the array in place, so it needs its full size first.
    std::vector<int> o(static_cast<size_t>(SendMessage(h, HDM_GETITEMCOUNT, 0, 0)));
    SendMessage(h, HDM_GETORDERARRAY, o.size(), reinterpret_cast<LPARAM>(o.data()));
    return o;
}

} // namespace

TEST_F(CommCtrlTest, ClipCursorKeepsThePointerInside)
{
    // Right and bottom are exclusive: the pointer can reach x 259 at most, and the single row is y
    // 150.
    RECT rc { 200, 150, 260, 151 };
    ASSERT_TRUE(ClipCursor(&rc));
    RECT got {};
    GetClipCursor(&got);
    EXPECT_EQ(got.left, 200);
    EXPECT_EQ(got.right, 260);
    MoveTo(500, 400);
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 259);
    EXPECT_EQ(pt.y, 150);
    // Setting the position directly is held to the rectangle as well: 10 becomes 200.
    SetCursorPos(10, 10);
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 200);
    ClipCursor(nullptr);
    // With no clip set, the rectangle reported is the whole screen.
    GetClipCursor(&got);
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.right, GetSystemMetrics(SM_CXSCREEN));
    MoveTo(500, 400);
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 500);
    EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 4);
    EXPECT_EQ(GetSystemMetrics(SM_CYDRAG), 4);
}

TEST_F(CommCtrlTest, HeaderItemsOrderAndHitTest)
{
    // The widths put the right edges at 50, 110, 110 and 180; item 2 is hidden at width 0.
    HWND h = MakeHeader(this, m_parent, 0, { 50, 60, 0, 70 });
    ASSERT_TRUE(h);
    EXPECT_EQ(SendMessage(h, HDM_GETITEMCOUNT, 0, 0), 4);
    // Texts come back through the caller's buffer, cut and terminated.
    char buf[3] = "zz";
    HDITEM it {};
    it.mask = HDI_TEXT | HDI_LPARAM | HDI_ORDER;
    it.pszText = buf;
    // The size includes the terminator, so "c1" comes back as "c".
    it.cchTextMax = 2;
    ASSERT_TRUE(SendMessage(h, HDM_GETITEM, 1, reinterpret_cast<LPARAM>(&it)));
    EXPECT_STREQ(buf, "c");
    EXPECT_EQ(it.lParam, 101);
    EXPECT_EQ(it.iOrder, 1);

    // A divider is caught a few pixels to both sides of its edge: 48 and 52 both hit the one at
    // 50. Around 110, where two edges coincide, 108 takes item 1 and 111 the hidden item 2. 300
    // lies past the last edge.
    struct Case {
        int x, y;
        int item;
        UINT flags;
    } cases[] = {
        { 10, 5, 0, HHT_ONHEADER },
        { 48, 5, 0, HHT_ONDIVIDER },
        { 52, 5, 0, HHT_ONDIVIDER },
        { 80, 5, 1, HHT_ONHEADER },
        { 108, 5, 1, HHT_ONDIVIDER },
        { 111, 5, 2, HHT_ONDIVOPEN }, // past the edge, where the hidden column opens
        { 150, 5, 3, HHT_ONHEADER },
        { 300, 5, -1, HHT_NOWHERE },
        { 10, -1, -1, HHT_ABOVE },
        { 10, 30, -1, HHT_BELOW },
    };
    for (const Case& c : cases) {
        HDHITTESTINFO hi { { c.x, c.y }, 0, 0 };
        EXPECT_EQ(SendMessage(h, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), c.item) << c.x << "," << c.y;
        EXPECT_EQ(hi.flags, c.flags) << c.x << "," << c.y;
        EXPECT_EQ(hi.iItem, c.item);
    }

    // Order arrays: a permutation is taken, anything else refused; rectangles follow the order.
    int order[4] = { 3, 0, 1, 2 };
    ASSERT_TRUE(SendMessage(h, HDM_SETORDERARRAY, 4, reinterpret_cast<LPARAM>(order)));
    EXPECT_EQ(Order(h), (std::vector<int> { 3, 0, 1, 2 }));
    EXPECT_EQ(SendMessage(h, HDM_ORDERTOINDEX, 0, 0), 3);
    RECT rc {};
    SendMessage(h, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
    // Item 3, 70 wide, now stands first, so item 0 runs from 70 to 70 + 50 = 120.
    EXPECT_EQ(rc.left, 70);
    EXPECT_EQ(rc.right, 120);
    // Item 0 appears twice and item 3 is absent.
    int bad[4] = { 0, 0, 1, 2 };
    EXPECT_FALSE(SendMessage(h, HDM_SETORDERARRAY, 4, reinterpret_cast<LPARAM>(bad)));
    // The count must match the number of items, four.
    EXPECT_FALSE(SendMessage(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    // Deleting an item renumbers the others in the order.
    ASSERT_TRUE(SendMessage(h, HDM_DELETEITEM, 0, 0));
    // Taking 0 out of {3, 0, 1, 2} leaves {3, 1, 2}, and each index above 0 drops by one.
    EXPECT_EQ(Order(h), (std::vector<int> { 2, 0, 1 }));
    // Inserting before shifts them; without an order the new item stands at its index.
    HDITEM add {};
    add.mask = HDI_WIDTH;
    add.cxy = 10;
    EXPECT_EQ(SendMessage(h, HDM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&add)), 0);
    // The old indexes {2, 0, 1} go up by one to {3, 1, 2}, and the new item 0 takes position 0 in
    // front of them.
    EXPECT_EQ(Order(h), (std::vector<int> { 0, 3, 1, 2 }));

    // Layout: the header's height at the top of the rectangle.
    RECT area { 0, 0, 300, 200 };
    WINDOWPOS wp {};
    HDLAYOUT lay { &area, &wp };
    ASSERT_TRUE(SendMessage(h, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&lay)));
    EXPECT_GT(wp.cy, 12);
    // The rectangle is changed too: its top moves down by the header's height, leaving the space
    // for the content.
    EXPECT_EQ(area.top, wp.cy);
    EXPECT_EQ(wp.cx, 300);
}

TEST_F(CommCtrlTest, HeaderDividerDragResizesWithCapture)
{
    HWND h = MakeHeader(this, m_parent, 0, { 50, 60 });
    Press(150, 105, true); // the first divider, at x 50 of the header
    EXPECT_EQ(GetCapture(), h);
    // 30 pixels right of the press, so the width becomes 50 + 30 = 80.
    MoveTo(180, 140); // far below: still tracking under the capture
    HDITEM it {};
    it.mask = HDI_WIDTH;
    SendMessage(h, HDM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    EXPECT_EQ(it.cxy, 80);
    ASSERT_FALSE(g_notes.empty());
    EXPECT_EQ(g_notes.back().code, HDN_ITEMCHANGED);
    EXPECT_EQ(g_notes.back().value, 80);
    // 150 pixels left of the press would give 50 - 150 = -100.
    MoveTo(0, 105); // never below 0
    SendMessage(h, HDM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    EXPECT_EQ(it.cxy, 0);
    Press(0, 105, false);
    EXPECT_EQ(GetCapture(), nullptr);
    // A cancel ends a resize too.
    Press(160, 105, true); // the second divider (0 + 60)
    EXPECT_EQ(GetCapture(), h);
    SendMessage(h, WM_CANCELMODE, 0, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    g_notes.clear();
    // With the resize cancelled, the move must not reach the header as a change of width.
    MoveTo(200, 105);
    EXPECT_TRUE(g_notes.empty());
}

TEST_F(CommCtrlTest, HeaderClicksDoubleClicksAndDragDrop)
{
    HWND h = MakeHeader(this, m_parent, HDS_DRAGDROP, { 50, 60, 70 });
    // Header x 20, well inside item 0 and away from its divider at 50.
    Press(120, 105, true);
    Press(120, 105, false);
    EXPECT_EQ(Codes(), (std::vector<UINT> { HDN_ITEMCLICK }));
    EXPECT_EQ(g_notes[0].item, 0);
    host::display::AdvanceClock(1000);
    g_notes.clear();
    // No time passes on the test clock between these two clicks, so they count as one double click
    // on the divider.
    host::display::InjectClick(150, 105);
    host::display::InjectClick(150, 105);
    Pump();
    ASSERT_FALSE(g_notes.empty());
    EXPECT_EQ(g_notes.back().code, HDN_DIVIDERDBLCLICK);
    EXPECT_EQ(g_notes.back().item, 0);
    host::display::AdvanceClock(1000);

    // Item 0 dragged right of item 2's centre lands last.
    g_notes.clear();
    Press(110, 105, true);
    // 3 pixels, under the drag width of 4 that the system metrics report; the next move makes it
    // 20.
    MoveTo(113, 105); // within the drag distance: nothing
    EXPECT_TRUE(g_notes.empty());
    MoveTo(130, 105);
    EXPECT_EQ(Codes(), (std::vector<UINT> { HDN_BEGINDRAG }));
    // Header x 170. Item 2 spans 110 to 180 with its centre at 145, so the drop falls behind it.
    MoveTo(270, 105);
    Press(270, 105, false);
    EXPECT_EQ(Codes(), (std::vector<UINT> { HDN_BEGINDRAG, HDN_ENDDRAG }));
    // The end note carries the new position, 2 being the last of three.
    EXPECT_EQ(g_notes.back().value, 2);
    EXPECT_EQ(Order(h), (std::vector<int> { 1, 2, 0 }));
    EXPECT_EQ(GetCapture(), nullptr);

    // A parent refusing the drag keeps the order.
    host::display::AdvanceClock(1000);
    g_refuse = HDN_BEGINDRAG;
    Press(110, 105, true); // item 1 now stands first
    // The same movement as the accepted drag above, so the refusal alone makes the difference.
    MoveTo(270, 105);
    Press(270, 105, false);
    EXPECT_EQ(Order(h), (std::vector<int> { 1, 2, 0 }));
}

TEST_F(CommCtrlTest, UpDownAsksItsParentAndMovesThePosition)
{
    // On the screen the control covers x 110 to 150, with its halves meeting at 130.
    HWND ud = Child(UPDOWN_CLASS, UDS_HORZ, 10, 10, 40, 20);
    ASSERT_TRUE(ud);
    SendMessage(ud, UDM_SETRANGE32, 0, 5);
    SendMessage(ud, UDM_SETPOS32, 0, 9); // clamped
    EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 5);
    Press(140, 115, true); // right half
    Press(140, 115, false);
    EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 5); // at the top already
    ASSERT_FALSE(g_notes.empty());
    EXPECT_EQ(g_notes[0].code, UDN_DELTAPOS);
    // The parent is asked about a step of +1 even though the position is at its limit and cannot
    // follow.
    EXPECT_EQ(g_notes[0].value, 1);
    g_notes.clear();
    // Empties the fixture's message log, so the first WM_HSCROLL found below stems from the next
    // click.
    ClearLog();
    host::display::AdvanceClock(1000);
    Press(115, 115, true); // left half
    Press(115, 115, false);
    EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 4);
    ASSERT_EQ(g_notes.size(), 1u);
    // The note holds the position before the step, 5, along with the change of -1.
    EXPECT_EQ(g_notes[0].item, 5);
    EXPECT_EQ(g_notes[0].value, -1);
    auto scrolls = Of(WM_HSCROLL);
    ASSERT_FALSE(scrolls.empty());
    EXPECT_EQ(LOWORD(scrolls[0].wp), SB_THUMBPOSITION);
    // The scroll message comes with the position after the step, in its high word.
    EXPECT_EQ(HIWORD(scrolls[0].wp), 4);
    // A refused step changes nothing.
    host::display::AdvanceClock(1000);
    g_refuse = UDN_DELTAPOS;
    Press(115, 115, true);
    Press(115, 115, false);
    EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 4);
    // Held, it repeats.
    g_refuse = 0;
    host::display::AdvanceClock(1000);
    Press(115, 115, true);
    // Time on the test clock is what drives the repeat. 750 ms are enough to count from 4 down to
    // 0, where the range stops it.
    host::display::AdvanceClock(750);
    EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 0);
    Press(115, 115, false);
    // Vertical: the upper half counts up.
    HWND v = Child(UPDOWN_CLASS, 0, 60, 10, 20, 40, 8);
    SendMessage(v, UDM_SETRANGE32, 0, 10);
    host::display::AdvanceClock(1000);
    // The control starts at screen y 110 and is 40 high, so 112 is in its upper half.
    Press(170, 112, true);
    Press(170, 112, false);
    EXPECT_EQ(SendMessage(v, UDM_GETPOS32, 0, 0), 1);
}

TEST_F(CommCtrlTest, TabsSelectAdjustAndScroll)
{
    HWND tab = Child(WC_TABCONTROL, 0, 0, 0, 120, 100);
    ASSERT_TRUE(tab);
    // Inserts a tab at the given index and returns the index it really got.
    auto add = [&](int at, const char* text) {
        TCITEM it {};
        it.mask = TCIF_TEXT;
        it.pszText = const_cast<LPSTR>(text);
        return SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&it));
    };
    EXPECT_EQ(add(0, "one"), 0);
    // An index past the end appends: with one tab present, 5 becomes 1.
    EXPECT_EQ(add(5, "two"), 1);
    // The first tab inserted is selected without being asked for.
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
    RECT r0 {}, r1 {};
    SendMessage(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
    SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
    EXPECT_EQ(r0.right, r1.left);
    RECT area { 0, 0, 120, 100 };
    // FALSE turns the control's rectangle into the area left for the page below the tabs; TRUE,
    // further down, goes the other way and must bring back 0 and 100.
    SendMessage(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    EXPECT_GT(area.top, r0.bottom);
    RECT back = area;
    SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.top, 0);
    EXPECT_EQ(back.bottom, 100);
    // Two tabs fit in the width of 120, so no scroll child has been made.
    EXPECT_EQ(GetWindow(tab, GW_CHILD), nullptr);

    // A click on the second tab asks first; refused, nothing changes.
    g_refuse = TCN_SELCHANGING;
    // The middle of the second tab, moved by the parent's origin of 100.
    Press(100 + (r1.left + r1.right) / 2, 105, true);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
    g_refuse = 0;
    g_notes.clear();
    host::display::AdvanceClock(1000);
    Press(100 + (r1.left + r1.right) / 2, 105, true);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
    // The question comes before the change, the report after it.
    EXPECT_EQ(Codes(), (std::vector<UINT> { TCN_SELCHANGING, TCN_SELCHANGE }));
    Press(100 + (r1.left + r1.right) / 2, 105, false);

    // Tabs that do not fit bring an up-down child, which scrolls the row.
    add(2, "three");
    add(3, "four");
    // The tab control creates this child itself, so the test finds it by looking for the first
    // child.
    HWND ud = GetWindow(tab, GW_CHILD);
    ASSERT_TRUE(ud);
    char cls[32] = "";
    GetClassName(ud, cls, sizeof cls);
    EXPECT_STREQ(cls, UPDOWN_CLASS);
    EXPECT_TRUE(IsWindowVisible(ud));
    EXPECT_TRUE(GetWindowLong(ud, GWL_STYLE) & UDS_HORZ);
    RECT ur;
    GetWindowRect(ud, &ur);
    host::display::AdvanceClock(1000);
    // GetWindowRect gives screen positions, so no offset is added. Near the right edge means the
    // right half, which scrolls forward by one tab.
    Press(ur.right - 3, ur.top + 3, true);
    Press(ur.right - 3, ur.top + 3, false);
    RECT r1b {};
    SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1b));
    EXPECT_EQ(r1b.left, 2); // the second tab now starts the row
    // Removing tabs until they fit hides it; the same child comes back later.
    SendMessage(tab, TCM_DELETEITEM, 3, 0);
    SendMessage(tab, TCM_DELETEITEM, 2, 0);
    EXPECT_FALSE(IsWindowVisible(ud));
    add(2, "three");
    add(3, "four");
    EXPECT_EQ(GetWindow(tab, GW_CHILD), ud);
    // No sibling follows: the hidden child was shown again and no second one was made beside it.
    EXPECT_EQ(GetWindow(ud, GW_HWNDNEXT), nullptr);
}

TEST_F(CommCtrlTest, ImageListsKeepMaskedImages)
{
    HDC screen = GetDC(nullptr);
    HBITMAP strip = CreateCompatibleBitmap(screen, 8, 4);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, strip);
    // The strip holds two 4 by 4 images, red and blue. A 2 by 2 square in the key colour sits in
    // the middle of the red one.
    RECT a { 0, 0, 4, 4 }, b { 4, 0, 8, 4 }, key { 1, 1, 3, 3 };
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255)),
           mag = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(mem, &a, red);
    FillRect(mem, &b, blue);
    FillRect(mem, &key, mag);
    // A bitmap can be selected into one DC at a time, so the strip is released before the image
    // list reads it.
    SelectObject(mem, old);
    HIMAGELIST il = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
    ASSERT_TRUE(il);
    // The result is the index of the first image added; the strip's width of 8 makes 8 / 4 = 2
    // images.
    EXPECT_EQ(ImageList_AddMasked(il, strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(il), 2);
    IMAGEINFO info {};
    ASSERT_TRUE(ImageList_GetImageInfo(il, 1, &info));
    // Images lie side by side, so image 1 begins at x 4.
    EXPECT_EQ(info.rcImage.left, 4);
    EXPECT_EQ(info.rcImage.bottom, 4);
    // Drawn over green, the masked pixels show the green.
    HBITMAP target = CreateCompatibleBitmap(screen, 8, 4);
    old = SelectObject(mem, target);
    RECT all { 0, 0, 8, 4 };
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(mem, &all, green);
    ImageList_Draw(il, 0, mem, 0, 0, ILD_NORMAL);
    ImageList_Draw(il, 1, mem, 4, 0, ILD_IMAGE);
    // A corner outside the key square stays red, (1, 1) lies within the square and lets the
    // background through, and (5, 1) is pixel (1, 1) of the blue image.
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(mem, 5, 1), RGB(0, 0, 255));
    // The target must leave the DC before DeleteObject can delete it.
    SelectObject(mem, old);
    EXPECT_TRUE(ImageList_Destroy(il));
    // A destroyed list is recognised: destroying it again fails and its count reads 0.
    EXPECT_FALSE(ImageList_Destroy(il));
    EXPECT_EQ(ImageList_GetImageCount(il), 0);
    for (HGDIOBJ o : { static_cast<HGDIOBJ>(strip), static_cast<HGDIOBJ>(target), static_cast<HGDIOBJ>(red),
             static_cast<HGDIOBJ>(blue), static_cast<HGDIOBJ>(mag), static_cast<HGDIOBJ>(green) })
        DeleteObject(o);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

namespace {

// A window whose left 50 pixels form one tool with id 5. The hit test names the tool but not its
// text, which is requested later through OnNotify and counted in m_nAsked.
class CTipWnd : public CWnd {
public:
    std::string m_strTip = "a tip";
    int m_nAsked = 0;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override
    {
        if (point.x >= 50)
            return -1;
        pTI->hwnd = m_hWnd;
        pTI->uId = 5;
        // Asks for the text by notification when it is needed, in place of giving it here.
        pTI->lpszText = LPSTR_TEXTCALLBACK;
        return 5;
    }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) override
    {
        auto* di = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        // FALSE leaves other notifications and other tools unhandled.
        if (di->hdr.code != TTN_NEEDTEXTA || di->hdr.idFrom != 5)
            return FALSE;
        ++m_nAsked;
        // Passes a pointer and no copy, so the string is a member that outlives this call.
        di->lpszText = m_strTip.data();
        *pResult = 0;
        return TRUE;
    }
};

} // namespace

TEST_F(CommCtrlTest, ToolTipsAskTheirTextAfterTheDelay)
{
    CTipWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "tips", WS_POPUP | WS_VISIBLE, 500, 300, 100, 40, nullptr, nullptr));
    w.EnableToolTips(TRUE);
    // The window starts at (500, 300), so this is x 10 inside it, on the tool.
    MoveTo(510, 310);
    // Still too early after 300 ms, while 600 ms in total bring the request: the delay lies
    // between the two.
    host::display::AdvanceClock(300);
    EXPECT_EQ(w.m_nAsked, 0);
    host::display::AdvanceClock(300);
    EXPECT_EQ(w.m_nAsked, 1);
    std::string text;
    EXPECT_TRUE(host::user::ToolTipShown(&text));
    EXPECT_EQ(text, "a tip");
    // Off the tool the tip goes; a press also ends it.
    MoveTo(570, 310);
    EXPECT_FALSE(host::user::ToolTipShown(nullptr));
    // Coming back onto the tool starts the delay afresh.
    MoveTo(520, 310);
    host::display::AdvanceClock(600);
    EXPECT_TRUE(host::user::ToolTipShown(nullptr));
    Press(520, 310, true);
    EXPECT_FALSE(host::user::ToolTipShown(nullptr));
    Press(520, 310, false);
    w.DestroyWindow();
    Pump();
}

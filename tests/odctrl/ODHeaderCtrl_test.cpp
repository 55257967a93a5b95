/*
 * Drives a CODHeaderCtrl with simulated mouse input and checks column resizing, drag and drop,
 * tips, painting and its theme loader slot. The fixture places the header in a parent window whose
 * handler records each notification code and can refuse one of them. Tests create the columns
 * first, then set limits, move the pointer and read back widths, order, capture, cursor clipping
 * and helper windows. Many pointer positions are sums of the column widths, so changing a width
 * means recalculating the coordinates that follow it.
 */
#include "odctrl/ODHeaderCtrl.h"

#include "host/user/sysinfo.h"
#include "od_fixture.h"
#include "skin/skin_res_fixture.h"

#include <string>
#include <vector>

namespace {

// The header lies at the parent's top-left, the parent's client at (100, 100) on the screen.
constexpr int kX = 100, kY = 100, kMid = kY + 12;

class ODHeaderTest : public od_test::ODTest {
protected:
    void SetUp() override
    {
        od_test::ODTest::SetUp();
        ASSERT_TRUE(m_parent.Make(kX, kY, 400, 200));
        m_parent.m_fnHandler = [this](UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
            if (msg != WM_NOTIFY)
                return false;
            auto* nm = reinterpret_cast<NMHEADER*>(lp);
            // The zone is read while the header is still sending the notification, since a test
            // regains control only after the release has been handled.
            if (nm->hdr.code == HDN_ENDDRAG)
                m_nZoneAtEnd = m_header.GetDropZone();
            m_vCodes.push_back(nm->hdr.code);
            *r = nm->hdr.code == m_nRefuse ? 1 : 0;
            return true;
        };
    }
    void TearDown() override
    {
        // Frees the cursor even when a test stopped in the middle of a resize, so that its
        // clipping cannot affect the next test.
        ClipCursor(nullptr);
        if (m_header.m_hWnd)
            m_header.DestroyWindow();
        m_parent.DestroyWindow();
        od_test::ODTest::TearDown();
    }
    void MakeHeader(std::vector<int> widths, DWORD style = HDS_DRAGDROP)
    {
        ASSERT_TRUE(m_header.Create(WS_CHILD | WS_VISIBLE | style, RECT { 0, 0, 400, 24 }, &m_parent, 5));
        for (size_t i = 0; i < widths.size(); ++i) {
            // The item holds only a pointer to this text, so the string must stay alive until
            // InsertItem returns.
            std::string text = "col" + std::to_string(i);
            HDITEM it {};
            it.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
            it.cxy = widths[i];
            it.pszText = text.data();
            it.fmt = HDF_STRING;
            ASSERT_EQ(m_header.InsertItem(static_cast<int>(i), &it), static_cast<int>(i));
        }
        Pump();
    }
    int Width(int item)
    {
        HDITEM it {};
        it.mask = HDI_WIDTH;
        m_header.GetItem(item, &it);
        return it.cxy;
    }
    // Index is the position from the left and the value is the item there: { 1, 2, 0 } means item
    // 0 stands last.
    std::vector<int> Order()
    {
        std::vector<int> o(static_cast<size_t>(m_header.GetItemCount()));
        m_header.GetOrderArray(o.data(), static_cast<int>(o.size()));
        return o;
    }
    static bool Shown(const char* cls)
    {
        HWND w = FindWindow(cls, nullptr);
        return w && IsWindowVisible(w);
    }
    static bool Exists(const char* cls) { return FindWindow(cls, nullptr) != nullptr; }
    // Without clipping, the clip rectangle is the whole screen, so it starts at 0, 0 and is as
    // wide as the screen.
    static bool CursorFree()
    {
        RECT rc;
        GetClipCursor(&rc);
        return rc.left == 0 && rc.top == 0 && rc.right == GetSystemMetrics(SM_CXSCREEN);
    }
    void Limit(int item, int flags, int minWidth, int maxWidth, const char* tip = "")
    {
        // Replaces the whole record, so a later call for the same item must repeat any limit or
        // tip it wants to keep.
        ColumnRecord rec;
        rec.nFlags = flags;
        rec.nMinWidth = minWidth;
        rec.nMaxWidth = maxWidth;
        rec.strTip = tip;
        ASSERT_TRUE(m_header.SetColumnInfo(item, rec));
    }
    // Presses item's centre and drags it beyond the drag distance.
    void StartDrag(int x)
    {
        Move(x, kMid);
        Button(true, x, kMid);
        Move(x + 10, kMid);
    }

    skin_test::CParentWnd m_parent;
    CODHeaderCtrl m_header;
    std::vector<UINT> m_vCodes;
    UINT m_nRefuse = 0;
    // 99 is a value that no test expects as a zone, so it shows when no end of drag was reported.
    int m_nZoneAtEnd = 99;
};

int Count(const std::vector<UINT>& v, UINT code) { return static_cast<int>(std::count(v.begin(), v.end(), code)); }

} // namespace

TEST_F(ODHeaderTest, DividerDragsStayWithinTheColumnLimits)
{
    MakeHeader({ 50, 60, 70 });
    Limit(0, 0, 30, 120);
    Move(kX + 50, kMid);
    Button(true, kX + 50, kMid);
    EXPECT_EQ(GetCapture(), m_header.m_hWnd);
    RECT clip;
    GetClipCursor(&clip);
    // The cursor is confined to the positions the divider may take: 30 to 120 from the column's
    // left edge. The right side of a clip rectangle is exclusive, hence 121.
    EXPECT_EQ(clip.left, kX + 30);
    EXPECT_EQ(clip.right, kX + 121);
    // Far beyond the limit, the width must stop at 120 and not follow to 300.
    Move(kX + 300, kMid);
    EXPECT_EQ(Width(0), 120);
    Move(kX + 2, kMid);
    EXPECT_EQ(Width(0), 30);
    Button(false, kX + 2, kMid);
    EXPECT_TRUE(CursorFree());
    EXPECT_EQ(GetCapture(), nullptr);

    // Column 1 has no limits: it follows the pointer and the cursor stays free.
    int divider = kX + 30 + 60;
    // Column 0 is now 30 wide, so column 1 runs from 130 to 190 on the screen and its divider is
    // at 190.
    Move(divider, kMid);
    Button(true, divider, kMid);
    EXPECT_TRUE(CursorFree());
    Move(divider + 200, kMid);
    EXPECT_EQ(Width(1), 260);
    // 100 to the left would make the width 60 - 100 = -40; it stops at 0.
    Move(divider - 100, kMid);
    EXPECT_EQ(Width(1), 0);
    Button(false, divider - 100, kMid);
    EXPECT_GE(Count(m_vCodes, HDN_ITEMCHANGED), 2);
}

TEST_F(ODHeaderTest, AFixedColumnIgnoresItsDivider)
{
    MakeHeader({ 50, 60, 70 });
    Limit(0, CODHeaderCtrl::COLUMN_FIXED, 0, 0);
    ColumnRecord info;
    ASSERT_TRUE(m_header.GetColumnInfo(0, &info));
    // Limits of 0 were passed in, but a fixed column reports its current width of 50 as both
    // minimum and maximum.
    EXPECT_EQ(info.nMinWidth, 50);
    EXPECT_EQ(info.nMaxWidth, 50);
    EXPECT_FALSE(m_header.GetColumnInfo(3, &info));

    Move(kX + 50, kMid);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    Button(true, kX + 50, kMid);
    EXPECT_EQ(GetCapture(), nullptr);
    Move(kX + 90, kMid);
    Button(false, kX + 90, kMid);
    EXPECT_EQ(Width(0), 50);
    // Moves the clock on so that the earlier press does not count as the first half of the double
    // click below.
    host::display::AdvanceClock(1000);
    Move(kX + 50, kMid);
    host::display::InjectClick(kX + 50, kMid);
    host::display::InjectClick(kX + 50, kMid);
    Pump();
    EXPECT_EQ(Count(m_vCodes, HDN_DIVIDERDBLCLICK), 0);

    // The resizable divider next to it shows the sizing cursor and reports its double click.
    host::display::AdvanceClock(1000);
    // 110 is 50 + 60, the right edge of column 1, which has no record and can be resized.
    Move(kX + 110, kMid);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
    host::display::InjectClick(kX + 110, kMid);
    host::display::InjectClick(kX + 110, kMid);
    Pump();
    EXPECT_EQ(Count(m_vCodes, HDN_DIVIDERDBLCLICK), 1);
}

TEST_F(ODHeaderTest, DragAndDropReordersThroughTheOrderArrays)
{
    MakeHeader({ 50, 60, 70 });
    StartDrag(kX + 25);
    EXPECT_EQ(Count(m_vCodes, HDN_BEGINDRAG), 1);
    EXPECT_TRUE(Shown("MFCODFHDragWnd"));
    EXPECT_EQ(GetCapture(), m_header.m_hWnd);
    // Over its own item and the left half of the next: the places it stands already.
    Move(kX + 40, kMid);
    EXPECT_FALSE(Exists("MFCODFHDropWnd"));
    Move(kX + 60, kMid);
    EXPECT_FALSE(Exists("MFCODFHDropWnd"));
    // Column 2 spans 110 to 180 with its middle at 145, so 170 means a drop after it.
    Move(kX + 170, kMid); // right half of column 2
    EXPECT_TRUE(Shown("MFCODFHDropWnd"));
    EXPECT_EQ(m_header.GetDropZone(), 0);
    RECT mr;
    GetWindowRect(FindWindow("MFCODFHDropWnd", nullptr), &mr);
    EXPECT_EQ(mr.left, kX + 180 - 6); // centred on the header's right end
    Button(false, kX + 170, kMid);
    EXPECT_EQ(Count(m_vCodes, HDN_ENDDRAG), 1);
    EXPECT_EQ(Order(), (std::vector<int> { 1, 2, 0 }));
    EXPECT_FALSE(Exists("MFCODFHDragWnd"));
    EXPECT_FALSE(Exists("MFCODFHDropWnd"));
    EXPECT_EQ(GetCapture(), nullptr);
    // The release ended a drag, so it must not count as a click on the item too.
    EXPECT_EQ(Count(m_vCodes, HDN_ITEMCLICK), 0);

    // A drop on its own place or the one after changes nothing.
    host::display::AdvanceClock(1000);
    StartDrag(kX + 25); // column 1, first now
    // Column 1 is 60 wide and now first, so column 2 spans 60 to 130 and its middle is at 95. A
    // drop at 70 would go before column 2, where column 1 already stands.
    Move(kX + 70, kMid); // the left half of the column after it
    EXPECT_FALSE(Exists("MFCODFHDropWnd"));
    Button(false, kX + 70, kMid);
    EXPECT_EQ(Order(), (std::vector<int> { 1, 2, 0 }));

    // A parent refusing the drag: no picture, no reorder.
    host::display::AdvanceClock(1000);
    // The handler answers 1 to this code, which tells the header not to start the drag.
    m_nRefuse = HDN_BEGINDRAG;
    StartDrag(kX + 25);
    EXPECT_FALSE(Exists("MFCODFHDragWnd"));
    Move(kX + 170, kMid);
    Button(false, kX + 170, kMid);
    EXPECT_EQ(Order(), (std::vector<int> { 1, 2, 0 }));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ODHeaderTest, AReleaseOutsideTheItemsReportsItsZone)
{
    MakeHeader({ 50, 60, 70 });
    // Column 1 carries COLUMN_KEEP, and the two cases compare it with plain column 0: released
    // below the header, the plain one reports zone -1 and this one 2.
    Limit(1, CODHeaderCtrl::COLUMN_KEEP, 0, 0);
    struct Case {
        int x;
        int zone;
    } cases[] = { { kX + 25, -1 }, { kX + 80, 2 } };
    for (const Case& c : cases) {
        host::display::AdvanceClock(1000);
        m_nZoneAtEnd = 99;
        StartDrag(c.x);
        Move(c.x, kY + 150);
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_NO));
        EXPECT_EQ(m_header.GetDropZone(), c.zone);
        // A hit test outside the items mid-drag keeps the pressed column hot.
        m_header.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(c.x, kY + 150));
        Button(false, c.x, kY + 150);
        // The parent must see the same zone during the end notification as was shown while
        // dragging. Neither zone changes the order.
        EXPECT_EQ(m_nZoneAtEnd, c.zone) << c.x;
        EXPECT_EQ(Order(), (std::vector<int> { 0, 1, 2 }));
        EXPECT_FALSE(Exists("MFCODFHDragWnd"));
    }
}

TEST_F(ODHeaderTest, CancelAndCaptureLossEndResizesAndDrags)
{
    MakeHeader({ 50, 60, 70 });
    Limit(0, 0, 30, 120);
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP | WS_VISIBLE, 600, 500, 50, 50, nullptr, nullptr));
    for (int way = 0; way < 2; ++way) {
        // Two ways to lose the mouse: a cancel message sent to the header, and another window
        // taking the capture. Both must clean up the same way.
        auto end = [&]() {
            if (way == 0)
                m_header.SendMessage(WM_CANCELMODE);
            else
                other.SetCapture();
            Pump();
        };
        host::display::AdvanceClock(1000);
        Move(kX + 50, kMid);
        Button(true, kX + 50, kMid);
        ASSERT_FALSE(CursorFree());
        end();
        EXPECT_TRUE(CursorFree()) << way;
        // In the second way the other window still holds the capture, which has to be given up
        // before the button release and the next drag.
        ReleaseCapture();
        Button(false, kX + 50, kMid);

        host::display::AdvanceClock(1000);
        StartDrag(kX + 80);
        Move(kX + 170, kMid);
        ASSERT_TRUE(Exists("MFCODFHDragWnd"));
        ASSERT_TRUE(Exists("MFCODFHDropWnd"));
        end();
        EXPECT_FALSE(Exists("MFCODFHDragWnd")) << way;
        EXPECT_FALSE(Exists("MFCODFHDropWnd")) << way;
        // Compared with the header and not with null, because in the second way the capture now
        // belongs to the other window.
        EXPECT_NE(GetCapture(), m_header.m_hWnd);
        ReleaseCapture();
        Button(false, kX + 170, kMid);
        // The button goes up over a valid target, but the drag has already ended, so nothing is
        // moved.
        EXPECT_EQ(Order(), (std::vector<int> { 0, 1, 2 }));
    }
    other.DestroyWindow();
}

TEST_F(ODHeaderTest, ALongTipArrivesCutAndTerminated)
{
    MakeHeader({ 50, 60, 70 });
    // 70 ASCII letters, then two-byte characters across the 80-byte boundary.
    std::string tip(70, 'a');
    for (int i = 0; i < 10; ++i)
        tip += "表";
    Limit(0, 0, 0, 0, tip.c_str());
    Move(kX + 20, kMid);
    NMTTDISPINFOA di {};
    // Fills the buffer with non-zero bytes, so a terminator found later must have been written by
    // the header.
    std::memset(di.szText, 'x', sizeof di.szText);
    di.hdr.hwndFrom = nullptr;
    di.hdr.idFrom = CODHeaderCtrl::TOOL_ID;
    di.hdr.code = TTN_NEEDTEXTA;
    m_header.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&di));
    ASSERT_EQ(di.lpszText, di.szText);
    // The buffer holds 80 bytes. A fifth two-byte character would take bytes 78 and 79 and leave
    // no room for the terminator, so the text ends after the fourth and no character is split.
    EXPECT_EQ(std::strlen(di.szText), 78u); // 70 + 4 whole characters
    EXPECT_EQ(std::string(di.szText), tip.substr(0, 78));

    NMTTDISPINFOW dw {};
    dw.hdr.idFrom = CODHeaderCtrl::TOOL_ID;
    dw.hdr.code = TTN_NEEDTEXTW;
    m_header.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&dw));
    ASSERT_EQ(dw.lpszText, dw.szText);
    // In the wide form each character takes one unit, so the tip is 80 long. One is dropped for
    // the terminator at index 79, and index 78 holds the ninth of the ten.
    EXPECT_EQ(dw.szText[79], 0);
    EXPECT_EQ(dw.szText[0], u'a');
    EXPECT_EQ(dw.szText[78], u'表');

    // Resting on the column shows it in the tip window.
    host::display::AdvanceClock(600);
    std::string shown;
    // The pointer has not moved since it was placed on column 0, so advancing the clock is enough
    // to bring up the tip.
    EXPECT_TRUE(host::user::ToolTipShown(&shown));
    EXPECT_EQ(shown, tip.substr(0, 78));
    // No tip for a column without one.
    Move(kX + 80, kMid);
    host::display::AdvanceClock(600);
    EXPECT_FALSE(host::user::ToolTipShown(nullptr));
}

TEST_F(ODHeaderTest, ItemsPaintTheirPartsByAlignment)
{
    constexpr COLORREF kImage = RGB(0, 200, 0), kBitmap = RGB(0, 0, 200);
    MakeHeader({ 120, 120, 120 });
    HBITMAP strip = skin_test::MakeStrip(10, 10, { kImage });
    CImageList images;
    ASSERT_TRUE(images.Create(10, 10, ILC_COLOR32, 1, 1));
    // The cast selects the overload with a mask bitmap; a bare null could also be read as a mask
    // colour.
    images.Add(CBitmap::FromHandle(strip), static_cast<CBitmap*>(nullptr));
    m_header.SetImageList(&images);
    HBITMAP bmp = skin_test::MakeStrip(12, 12, { kBitmap });
    struct Spec {
        int fmt;
    } specs[] = {
        { HDF_LEFT | HDF_IMAGE | HDF_BITMAP | HDF_STRING },
        { HDF_RIGHT | HDF_BITMAP | HDF_STRING },
        { HDF_CENTER | HDF_STRING },
    };
    for (int i = 0; i < 3; ++i) {
        HDITEM it {};
        // Only the parts named in the mask change, so widths and texts from MakeHeader stay. The
        // format is replaced as a whole, so HDF_STRING has to be given again. All three items
        // receive a bitmap and an image index, but their format flags differ.
        it.mask = HDI_FORMAT | HDI_BITMAP | HDI_IMAGE;
        it.fmt = specs[i].fmt;
        it.hbm = bmp;
        it.iImage = 0;
        m_header.SetItem(i, &it);
    }
    m_header.SetSortMark(1, TRUE);
    m_header.Invalidate();
    Pump();
    // Left: the image at the left edge (after the margin), the bitmap at the right end.
    EXPECT_EQ(At(kX + 6 + 2, kY + 12), kImage);
    // Measured back from the item's right end: 6 for the margin, then 2 more to land inside the
    // bitmap.
    EXPECT_EQ(At(kX + 120 - 6 - 2, kY + 12), kBitmap);
    // Right: the bitmap first at the left, the sort arrow at the right end.
    EXPECT_EQ(At(kX + 120 + 6 + 2, kY + 12), kBitmap);
    // Item 1 ends at 240; less the margin of 6 and the arrow's 8, the arrow starts at 226.
    // Vertically, (24 - 8 - 1) / 2 gives 7 pixels from the top.
    const int ax = kX + 240 - 6 - 8, ay = kY + (24 - 8 - 1) / 2;
    EXPECT_EQ(At(ax + 3, ay), RGB(10, 2, 0)); // the apex, dark
    EXPECT_EQ(At(ax + 3, ay + 7), RGB(150, 128, 89)); // the base, light
    // The text in the header's text colour somewhere in the centred item.
    bool text = false;
    // Where the glyphs fall depends on the font, so the item is searched until one pixel has the
    // exact text colour.
    for (int x = kX + 240; x < kX + 360 && !text; ++x)
        for (int y = kY + 4; y < kY + 20 && !text; ++y)
            text = At(x, y) == CODHeaderCtrl::s_crText;
    EXPECT_TRUE(text);
    // Dividers: dark one pixel left of the edge, light on it, 2 pixels short of each end.
    EXPECT_EQ(At(kX + 119, kY + 12), CODHeaderCtrl::s_crDividerDark);
    EXPECT_EQ(At(kX + 120, kY + 12), CODHeaderCtrl::s_crDividerLight);
    EXPECT_EQ(At(kX + 120, kY + 2), CODHeaderCtrl::s_crDividerLight);
    EXPECT_NE(At(kX + 120, kY + 1), CODHeaderCtrl::s_crDividerLight);
    // The header is 24 high, so the light line covers rows 2 to 21 and row 22 is already free.
    EXPECT_NE(At(kX + 120, kY + 22), CODHeaderCtrl::s_crDividerLight);
    skin_test::SaveShot("od_header.png");
    // Descending: the base on top, dark from the apex to the left corner.
    m_header.SetSortMark(1, FALSE);
    Pump();
    EXPECT_EQ(At(ax + 5, ay), RGB(10, 2, 0));
    EXPECT_EQ(At(ax + 3, ay + 7), RGB(10, 2, 0));
    // The image list is local to this test while the header lives until TearDown, so the header
    // must let go of it first.
    m_header.SetImageList(nullptr);
    DeleteObject(strip);
    DeleteObject(bmp);
}

TEST_F(ODHeaderTest, TheSkinLoaderFillsItsSlot)
{
    // Setting a loader returns the one it replaces, so passing null reads the slot. This empties
    // it, and the next call puts the loader back for whatever runs afterwards.
    EXPECT_EQ(ODSetThemeLoader(ODSLOT_HEADERCTRL, nullptr), &CODHeaderCtrl::LoadTheme);
    ODSetThemeLoader(ODSLOT_HEADERCTRL, &CODHeaderCtrl::LoadTheme);
}

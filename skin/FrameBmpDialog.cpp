/*
 * Paints a dialog's non-client area from bitmaps and answers hit tests so that the painted caption
 * and close button work. LoadFrameBitmaps fills the handles and sizes; OnNcCalcSize, GetZones,
 * ApplyRegion and DrawFrame measure from those sizes, so the insets take effect when the pieces
 * are loaded before the frame is calculated. OnNcHitTest tracks hovering, the left-button handlers
 * track pressing, and both show the change through DrawFrame. Destroying the window frees the
 * bitmaps, so they have to be loaded again for a new window.
 */
#include "skin/FrameBmpDialog.h"

#include "host/user/input.h"
#include "platform/LogFile.h"
#include "skin/GdiHelpers.h"
#include "skin/ZKBitmap.h"

namespace {

// Drawing leaves out magenta, while ApplyRegion takes its key from the outermost pixel of the
// corner picture. Both agree when that pixel is magenta.
const COLORREF kCornerKey = RGB(255, 0, 255);

// Gives the shape of a corner picture's non-key pixels, moved to its corner of a W x H window; the
// caller owns the region. Null when the picture cannot be read or consists of key pixels alone.
HRGN CornerShape(HBITMAP bmp, int keyX, int keyY, int moveRight, int moveDown, int W, int H)
{
    HRGN shape = BitmapToRegionAt(bmp, keyX, keyY);
    if (!shape)
        return nullptr;
    RECT box;
    GetRgnBox(shape, &box);
    // A shape whose box runs from 0 to 20 in a window 300 wide gets dx = 280, so its right edge
    // lands on 300.
    const int dx = moveRight ? W - (box.right - box.left) : 0;
    const int dy = moveDown ? H - (box.bottom - box.top) : 0;
    OffsetRgn(shape, dx, dy);
    return shape;
}

} // namespace

BEGIN_MESSAGE_MAP(CFrameBmpDialog, CDialog)
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONUP()
ON_WM_NCRBUTTONUP()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFrameBmpDialog::CFrameBmpDialog(UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent)
    , m_hbmTopLeft(nullptr)
    , m_hbmTop(nullptr)
    , m_hbmTopRight(nullptr)
    , m_hbmLeft(nullptr)
    , m_hbmRight(nullptr)
    , m_hbmBottomLeft(nullptr)
    , m_hbmBottom(nullptr)
    , m_hbmBottomRight(nullptr)
    , m_hbmBackground(nullptr)
    , m_hbmClose(nullptr)
    , m_sizeBackground {}
    , m_sizeLeft {}
    , m_sizeRight {}
    , m_sizeBottom {}
    , m_sizeBottomLeft {}
    , m_sizeBottomRight {}
    , m_sizeTopLeft {}
    , m_sizeTop {}
    , m_sizeTopRight {}
    , m_sizeClose {}
    , m_bCloseHover(0)
    , m_bClosePressed(0)
    , m_bDrawText(1)
    , m_pTitleFont(nullptr)
    , m_crTitle(0)
{
}

CFrameBmpDialog::~CFrameBmpDialog()
{
    // Destroying the window already frees the bitmaps through OnDestroy. The second call covers a
    // dialog whose window was never made, and does nothing otherwise, since freed handles are set
    // to null.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    FreeFrameBitmaps();
}

void CFrameBmpDialog::FreeFrameBitmaps()
{
    HBITMAP* all[] = { &m_hbmTopLeft, &m_hbmTop, &m_hbmTopRight, &m_hbmLeft, &m_hbmRight, &m_hbmBottomLeft,
        &m_hbmBottom, &m_hbmBottomRight, &m_hbmBackground, &m_hbmClose };
    for (HBITMAP* h : all) {
        if (*h)
            ::DeleteObject(*h);
        *h = nullptr;
    }
    SIZE* sizes[] = { &m_sizeBackground, &m_sizeLeft, &m_sizeRight, &m_sizeBottom, &m_sizeBottomLeft,
        &m_sizeBottomRight, &m_sizeTopLeft, &m_sizeTop, &m_sizeTopRight, &m_sizeClose };
    for (SIZE* s : sizes)
        *s = SIZE { 0, 0 };
}

BOOL CFrameBmpDialog::LoadFrameBitmaps()
{
    // Old pieces are released first, so loading again leaks no handles. After a failure the pieces
    // loaded before it stay in place, and those after it stay null with size 0.
    FreeFrameBitmaps();
    struct Piece {
        UINT id;
        HBITMAP* bmp;
        SIZE* size;
    };
    const Piece pieces[] = {
        { IDB_FRAME_TOPLEFT, &m_hbmTopLeft, &m_sizeTopLeft },
        { IDB_FRAME_TOP, &m_hbmTop, &m_sizeTop },
        { IDB_FRAME_TOPRIGHT, &m_hbmTopRight, &m_sizeTopRight },
        { IDB_FRAME_LEFT, &m_hbmLeft, &m_sizeLeft },
        { IDB_FRAME_RIGHT, &m_hbmRight, &m_sizeRight },
        { IDB_FRAME_BOTTOMLEFT, &m_hbmBottomLeft, &m_sizeBottomLeft },
        { IDB_FRAME_BOTTOM, &m_hbmBottom, &m_sizeBottom },
        { IDB_FRAME_BOTTOMRIGHT, &m_hbmBottomRight, &m_sizeBottomRight },
        { IDB_FRAME_BACKGROUND, &m_hbmBackground, &m_sizeBackground },
        { IDB_FRAME_CLOSE, &m_hbmClose, &m_sizeClose },
    };
    for (const Piece& p : pieces) {
        *p.bmp = LoadResourceImageById(AfxGetResourceHandle(), p.id, 0);
        int cx = 0, cy = 0;
        if (!*p.bmp || !GetBitmapSize(*p.bmp, &cx, &cy)) {
            theLog.Printf("【CFrameBmpDialog::LoadFrameBitmaps】bitmap %u cannot be loaded", p.id);
            return FALSE;
        }
        *p.size = SIZE { cx, cy };
    }
    return TRUE;
}

SIZE CFrameBmpDialog::GetMinFrameSize() const
{
    // The extra one leaves a client area of 1 x 1: left and right pieces 4 wide give a minimum
    // width of 9.
    return SIZE { m_sizeLeft.cx + m_sizeRight.cx + 1, m_sizeTop.cy + m_sizeBottom.cy + 1 };
}

FrameZones CFrameBmpDialog::GetZones(int W, int H) const
{
    FrameZones z {};
    z.rcClient = RECT { m_sizeLeft.cx, m_sizeTop.cy, W - m_sizeRight.cx, H - m_sizeBottom.cy };
    // The strip holds four cells side by side. With a 72 x 18 strip, a right piece 4 wide and W =
    // 300, the cell is 18 wide and rcClose runs from 274 to 292; a top-left piece 30 high puts its
    // top at 15 - 9 = 6.
    const int cw = m_sizeClose.cx / 4, ch = m_sizeClose.cy;
    const int right = W - m_sizeRight.cx - 4;
    const int top = m_sizeTopLeft.cy / 2 - ch / 2;
    z.rcClose = RECT { right - cw, top, right, top + ch };
    // The caption band starts at the left edge picture's width, under the corner piece too.
    z.rcCaption = RECT { m_sizeLeft.cx, 4, W - m_sizeRight.cx, 4 + m_sizeTop.cy };
    return z;
}

BOOL CFrameBmpDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // WS_BORDER is one half of WS_CAPTION, so clearing it takes the system caption away as well.
    ModifyStyle(WS_SYSMENU | WS_BORDER, 0);
    return TRUE;
}

void CFrameBmpDialog::ApplyRegion()
{
    if (!m_hWnd || !::IsWindow(m_hWnd) || !m_hbmTopLeft || !m_hbmTopRight || !m_hbmBottomLeft || !m_hbmBottomRight)
        return;
    RECT wr;
    GetWindowRect(&wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    // Starts as the full window rectangle; the corners are cut out as whole rectangles, then their
    // visible shapes are added back, which leaves just the key pixels outside the window.
    HRGN r = ::CreateRectRgn(0, 0, W, H);
    const RECT corners[] = {
        { 0, 0, m_sizeTopLeft.cx, m_sizeTopLeft.cy },
        { W - m_sizeTopRight.cx, 0, W, m_sizeTopRight.cy },
        { W - m_sizeBottomRight.cx, H - m_sizeBottomRight.cy, W, H },
        { 0, H - m_sizeBottomLeft.cy, m_sizeBottomLeft.cx, H },
    };
    for (const RECT& c : corners) {
        HRGN cut = ::CreateRectRgnIndirect(&c);
        ::CombineRgn(r, r, cut, RGN_DIFF);
        ::DeleteObject(cut);
    }
    // The key pixel is the one at the window's outer corner: top left for the first picture, -1
    // choosing the last column or row for the others.
    HRGN shapes[] = {
        CornerShape(m_hbmTopLeft, 0, 0, 0, 0, W, H),
        CornerShape(m_hbmTopRight, -1, 0, 1, 0, W, H),
        CornerShape(m_hbmBottomRight, -1, -1, 1, 1, W, H),
        CornerShape(m_hbmBottomLeft, 0, -1, 0, 1, W, H),
    };
    for (HRGN s : shapes)
        if (s) {
            ::CombineRgn(r, r, s, RGN_OR);
            ::DeleteObject(s);
        }
    // The window owns the region from here on.
    SetWindowRgn(r, TRUE);
}

void CFrameBmpDialog::DrawFrame()
{
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return;
    RECT wr;
    GetWindowRect(&wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    // A window DC has its origin at the window's top-left corner, so the coordinates here match
    // those of GetZones.
    CDC* dc = GetWindowDC();
    if (!dc) {
        SkipPaint(m_hWnd, "CFrameBmpDialog::DrawFrame", false);
        return;
    }
    const HDC hdc = dc->m_hDC;
    auto corner = [&](HBITMAP bmp, const SIZE& sz, int x, int y) {
        if (bmp)
            DrawTransparentBitmap(bmp, kCornerKey, 1, hdc, x, y, sz.cx, sz.cy, FALSE);
    };
    auto edge = [&](HBITMAP bmp, int l, int t, int r, int b) {
        RECT rc { l, t, r, b };
        // Mode 3 tiles the piece along its edge. In a window smaller than the corners the
        // rectangle turns empty or inverted and is skipped.
        if (bmp && r > l && b > t)
            DrawBitmapMode(dc, &rc, bmp, 3, nullptr, 0);
    };
    // The order matters: the top edge runs on to W and the left and bottom edges reach into the
    // lower corners, so the corner pieces drawn later must cover them.
    corner(m_hbmTopLeft, m_sizeTopLeft, 0, 0);
    edge(m_hbmTop, m_sizeTopLeft.cx, 0, W, m_sizeTop.cy);
    corner(m_hbmTopRight, m_sizeTopRight, W - m_sizeTopRight.cx, 0);
    edge(m_hbmLeft, 0, m_sizeTopLeft.cy, m_sizeLeft.cx, H);
    edge(m_hbmBottom, m_sizeLeft.cx, H - m_sizeBottom.cy, W, H);
    edge(m_hbmRight, W - m_sizeRight.cx, m_sizeTopRight.cy, W, H - m_sizeBottom.cy);
    corner(m_hbmBottomLeft, m_sizeBottomLeft, 0, H - m_sizeBottomLeft.cy);
    corner(m_hbmBottomRight, m_sizeBottomRight, W - m_sizeBottomRight.cx, H - m_sizeBottomRight.cy);

    if (m_bDrawText) {
        CString text;
        GetWindowText(text);
        CFont own;
        CFont* font = m_pTitleFont;
        // The size is in tenths of a point, so 90 is 9 points. The old font goes back into the DC
        // before this one is destroyed at the end of the block.
        if (!font) {
            own.CreatePointFont(90, "宋体");
            font = &own;
        }
        CFont* old = dc->SelectObject(font);
        CSize ext = dc->GetTextExtent(text, text.GetLength());
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_crTitle);
        // Centred in the top piece, then 2 pixels lower: a piece 30 high and text 12 high give y =
        // 9 + 2 = 11.
        dc->TextOut(m_sizeTopLeft.cx + 6, (m_sizeTop.cy - ext.cy) / 2 + 2, text, text.GetLength());
        dc->SelectObject(old);
    }

    if (m_hbmClose) {
        const FrameZones z = GetZones(W, H);
        // Cell 0 is normal, 1 hovered, 2 hovered and pressed. Moving off the button while it is
        // held shows cell 0 again.
        const int cell = m_bCloseHover && m_bClosePressed ? 2 : m_bCloseHover ? 1 : 0;
        const int cw = z.rcClose.right - z.rcClose.left;
        BltBitmap(dc, m_hbmClose, z.rcClose.left, z.rcClose.top, cell * cw, 0, cw, z.rcClose.bottom - z.rcClose.top);
    }
    ReleaseDC(dc);
}

void CFrameBmpDialog::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* lpncsp)
{
    // With or without valid rectangles, the first rectangle is the one to inset.
    if (!lpncsp)
        return;
    RECT& r = lpncsp->rgrc[0];
    // The default handling is not called, so the system reserves no frame of its own and these
    // insets alone decide the client area.
    r.left += m_sizeLeft.cx;
    r.top += m_sizeTop.cy;
    r.right -= m_sizeRight.cx;
    r.bottom -= m_sizeBottom.cy;
    // A window smaller than its frame gets an empty client area instead of an inverted rectangle.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
}

void CFrameBmpDialog::OnNcPaint() { DrawFrame(); }

BOOL CFrameBmpDialog::OnEraseBkgnd(CDC* pDC)
{
    if (pDC && m_hbmBackground) {
        RECT rc;
        GetClientRect(&rc);
        DrawBitmapMode(pDC, &rc, m_hbmBackground, 3, nullptr, 0);
    }
    // TRUE also without a background picture, so that Windows does not consider the erasing still
    // to be done.
    return TRUE;
}

void CFrameBmpDialog::OnPaint()
{
    PAINTSTRUCT ps;
    // BeginPaint sends WM_ERASEBKGND when erasing is due, and OnEraseBkgnd draws the background
    // there; the pair then validates the window.
    if (!::BeginPaint(m_hWnd, &ps)) {
        SkipPaint(m_hWnd, "CFrameBmpDialog::OnPaint", true);
        return;
    }
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CFrameBmpDialog::OnNcHitTest(CPoint point)
{
    RECT wr;
    GetWindowRect(&wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    // The button may have been released outside the window, where no WM_NCLBUTTONUP reaches it, so
    // a stale pressed state is dropped here.
    if (m_bClosePressed && !(::GetKeyState(VK_LBUTTON) & 0x8000)) {
        m_bClosePressed = 0;
        DrawFrame();
    }
    const POINT pt { point.x - wr.left, point.y - wr.top };
    const FrameZones z = GetZones(W, H);
    // The client area is tested before the caption because the caption band, shifted down by 4,
    // reaches 4 pixels into it.
    if (PtInRect(&z.rcClient, pt)) {
        if (m_bCloseHover) {
            m_bCloseHover = 0;
            DrawFrame();
        }
        return HTCLIENT;
    }
    // Tested before the caption, since the button can lie inside that band and HTCAPTION would
    // start a drag there.
    if (PtInRect(&z.rcClose, pt)) {
        if (!m_bCloseHover) {
            m_bCloseHover = 1;
            DrawFrame();
        }
        return HTSYSMENU;
    }
    if (m_bCloseHover) {
        m_bCloseHover = 0;
        DrawFrame();
    }
    if (PtInRect(&z.rcCaption, pt))
        return HTCAPTION;
    return HTNOWHERE;
}

void CFrameBmpDialog::OnNcLButtonDown(UINT, CPoint point)
{
    RECT wr;
    GetWindowRect(&wr);
    const POINT pt { point.x - wr.left, point.y - wr.top };
    const FrameZones z = GetZones(wr.right - wr.left, wr.bottom - wr.top);
    if (PtInRect(&z.rcClose, pt)) {
        m_bClosePressed = 1;
        DrawFrame();
    } else if (m_bClosePressed) {
        m_bClosePressed = 0;
        DrawFrame();
    }
    Default();
}

void CFrameBmpDialog::OnNcLButtonUp(UINT, CPoint point)
{
    if (m_bClosePressed) {
        m_bClosePressed = 0;
        DrawFrame();
    }
    DrawFrame();
    RECT wr;
    GetWindowRect(&wr);
    const POINT pt { point.x - wr.left, point.y - wr.top };
    const FrameZones z = GetZones(wr.right - wr.left, wr.bottom - wr.top);
    if (PtInRect(&z.rcClose, pt)) {
        OnCancel();
        // The window may be gone after OnCancel, so nothing more is done with it.
        return;
    }
    Default();
}

void CFrameBmpDialog::OnNcRButtonUp(UINT, CPoint)
{
    // The default handling runs first because it may draw over the frame; DrawFrame then restores
    // it.
    Default();
    DrawFrame();
}

void CFrameBmpDialog::OnSize(UINT, int, int)
{
    Default();
    // The region depends on the window's size, so it is rebuilt before the frame is drawn at the
    // new size.
    ApplyRegion();
    DrawFrame();
}

void CFrameBmpDialog::OnDestroy()
{
    Default();
    FreeFrameBitmaps();
}

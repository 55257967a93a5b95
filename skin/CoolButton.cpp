/*
 * Draws a skinned push button and tracks the mouse over it. AttachSkin comes first: it finds the
 * picture, sizes the window to one cell and stores the sounds and the command id. Mouse messages
 * then go to UpdateState, which compares the live mouse position and button with m_nState, the
 * state last painted, and plays a sound and invalidates on a change. DrawItem works the state out
 * afresh, draws its cell and records it in m_nState. A click reaches the owner as a posted
 * WM_COMMAND.
 */
#include "skin/CoolButton.h"

#include "host/gdi/blit.h"
#include "host/sys/profile.h"
#include "platform/SkinPaths.h"
#include "skin/GdiHelpers.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CCoolButton, CButton)

namespace {

PFN_BUTTONSOUND g_pfnButtonSound = nullptr;

} // namespace

void SetButtonSoundPlayer(PFN_BUTTONSOUND pfn) { g_pfnButtonSound = pfn; }

BEGIN_MESSAGE_MAP(CCoolButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
END_MESSAGE_MAP()

CCoolButton::CCoolButton()
    : m_nID(0)
    , m_bUseAlt(FALSE)
    , m_nState(-1)
    , m_nHoverSound(0)
    , m_nClickSound(0)
    , m_bTransparent(FALSE)
    , m_crKey(0)
    , m_b5Cells(FALSE)
    , m_nBlink(1)
{
}

CCoolButton::~CCoolButton()
{
    m_bmp.DeleteObject();
    m_bmpAlt.DeleteObject();
}

BOOL CCoolButton::PreTranslateMessage(MSG* pMsg) { return CButton::PreTranslateMessage(pMsg); }

// Looks in the dialog's own section, then in ZKDLG, then settles for dlgbutton.bmp. A comma marks
// the five-cell form and the text before it is ignored: "x, ok.bmp" gives the file ok.bmp. Folder
// and file are joined without a separator, so the folder string has to end with one.
CString CCoolButton::SkinPicture(LPCSTR section, LPCSTR key, BOOL* pb5Cells)
{
    char value[260] = {};
    ::GetPrivateProfileString(section, key, "", value, sizeof value, g_skinPaths.szSkinIni);
    if (!value[0])
        ::GetPrivateProfileString("ZKDLG", key, "", value, sizeof value, g_skinPaths.szSkinIni);
    if (!value[0])
        std::strcpy(value, "dlgbutton.bmp");
    const char* file = value;
    *pb5Cells = FALSE;
    if (const char* comma = std::strchr(value, ',')) {
        *pb5Cells = TRUE;
        file = comma + 1;
        while (*file == ' ' || *file == '\t')
            ++file;
    }
    CString path(g_skinPaths.szSkinFolder);
    path += file;
    return path;
}

BOOL CCoolButton::AttachSkin(
    CWnd* parent, int id, LPCSTR section, LPCSTR key, int hoverSound, int clickSound, BOOL subclass)
{
    // With subclass FALSE the object must already be attached to a window, which the next test
    // checks.
    if (subclass && (!parent || !SubclassDlgItem(static_cast<UINT>(id), parent)))
        return FALSE;
    if (!::IsWindow(m_hWnd))
        return FALSE;
    const CString path = SkinPicture(section, key, &m_b5Cells);
    m_bmp.DeleteObject();
    m_bmp.LoadFile(path, TRUE, 0, 0);

    SIZE size {};
    if (!m_bmp.GetSize(&size))
        size = SIZE {};
    // The cells lie side by side: a strip 320 wide gives cells of 80 in the four-cell form and 64
    // in the five-cell form.
    int cellWidth = size.cx / (m_b5Cells ? 5 : 4);
    CRect rc;
    GetWindowRect(&rc);
    // MoveWindow takes a child's position in its parent's client coordinates, while GetWindowRect
    // gives screen ones. The top left corner stays put and only the size changes.
    if (HWND owner = ::GetParent(m_hWnd))
        ::MapWindowPoints(nullptr, owner, reinterpret_cast<LPPOINT>(&rc), 2);
    MoveWindow(rc.left, rc.top, cellWidth, size.cy, TRUE);
    if (m_b5Cells && m_bmp.m_hObject) {
        // The region covers the whole strip, so it is shifted left until the fifth cell lies at 0
        // and then cut to one cell: with cells of 64, columns 256 to 319 become 0 to 63.
        // SetWindowRgn hands the region to the system, which is why only the clipping rectangle is
        // deleted.
        HRGN rgn = BitmapToRegionAt2(static_cast<HBITMAP>(m_bmp.m_hObject), -1, -1);
        if (rgn) {
            ::OffsetRgn(rgn, -4 * cellWidth, 0);
            HRGN cell = ::CreateRectRgn(0, 0, cellWidth, size.cy);
            ::CombineRgn(rgn, rgn, cell, RGN_AND);
            ::DeleteObject(cell);
            ::SetWindowRgn(m_hWnd, rgn, TRUE);
        }
    }
    m_nHoverSound = hoverSound;
    m_nClickSound = clickSound;
    m_nID = id;
    return m_bmp.m_hObject != nullptr;
}

BOOL CCoolButton::IsMouseOver()
{
    POINT pt;
    if (!::GetCursorPos(&pt))
        return FALSE;
    POINT local = pt;
    ::ScreenToClient(m_hWnd, &local);
    HDC dc = ::GetDC(m_hWnd);
    if (!dc)
        return FALSE;
    // Tests the point against the area the window can draw on, so a corner cut away by the window
    // region does not count as the button.
    BOOL visible = ::PtVisible(dc, local.x, local.y);
    ::ReleaseDC(m_hWnd, dc);
    if (!visible)
        return FALSE;
    const HWND owner = host::OwnerOrParent(m_hWnd);
    if (!owner)
        return FALSE;
    POINT inOwner = pt;
    ::ScreenToClient(owner, &inOwner);
    // A sibling lying over the button at this point is returned instead, and the mouse then counts
    // as elsewhere.
    return ::ChildWindowFromPointEx(owner, inOwner, CWP_SKIPINVISIBLE) == m_hWnd;
}

BOOL CCoolButton::IsLButtonDown() { return (::GetKeyState(VK_LBUTTON) & 0x8000) != 0; }

void CCoolButton::PlayButtonSound(int id)
{
    if (id != 0 && g_pfnButtonSound)
        g_pfnButtonSound(static_cast<UINT>(id));
}

// Does not set m_nState itself; that happens in DrawItem once the repaint has run. Until then
// further calls still compare with the old state.
void CCoolButton::UpdateState()
{
    if (!IsWindowEnabled() && m_nState != 3) {
        Invalidate();
        return;
    }
    if (IsMouseOver()) {
        // The capture keeps mouse moves coming after the pointer leaves, so that the hover can be
        // ended further down.
        if (::GetCapture() != m_hWnd)
            ::SetCapture(m_hWnd);
        if (IsLButtonDown()) {
            if (m_nState == 2)
                return;
            PlayButtonSound(m_nClickSound);
            Invalidate();
        } else {
            // State 1 is already on screen, so moving about inside the button neither repeats the
            // sound nor repaints. Coming back from the pressed state passes this test and plays
            // the hover sound again.
            if (m_nState == 1)
                return;
            PlayButtonSound(m_nHoverSound);
            Invalidate();
        }
        return;
    }
    // Only a capture of its own: when another window took it, that window keeps it.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (m_nState != 0)
        Invalidate();
}

// The source column is the width of rc times the cell, so rc must be exactly one cell in size: at
// width 64, cell 2 is read from column 128. AttachSkin gives the window that size.
void CCoolButton::DrawCell(HDC hdc, const RECT& rc, int cell)
{
    CZKBitmap& bmp = m_bUseAlt ? m_bmpAlt : m_bmp;
    if (!bmp.m_hObject)
        return;
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    POINT src { w * cell, 0 };
    SIZE size { w, h };
    // This path comes before the five-cell one, so a transparent button does not use the fifth
    // cell as its mask.
    if (m_bTransparent) {
        // The parent's pixels under the button, then the cell over them but for its key pixels.
        CRect wr;
        GetWindowRect(&wr);
        HWND parent = ::GetParent(m_hWnd);
        if (parent) {
            ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&wr), 2);
            if (HDC pdc = ::GetDC(parent)) {
                ::BitBlt(hdc, rc.left, rc.top, w, h, pdc, wr.left, wr.top, SRCCOPY);
                ::ReleaseDC(parent, pdc);
            } else {
                SkipPaint(parent, "CCoolButton::DrawCell", false);
            }
        }
        // The scratch bitmap gets background XOR cell, is cleared by the mask outside the key
        // pixels, and is XORed with the cell again. With background 0x55 and cell 0x0F the first
        // step gives 0x5A; a key pixel keeps that and returns to 0x55, while another pixel becomes
        // 0 and ends as 0x0F.
        HDC cellDC = ::CreateCompatibleDC(hdc);
        HDC scratchDC = ::CreateCompatibleDC(hdc);
        HDC maskDC = ::CreateCompatibleDC(hdc);
        HBITMAP scratch = ::CreateCompatibleBitmap(hdc, w, h);
        // One bit per pixel: a blit from a colour DC sets the pixels that match the source's
        // background colour and clears the rest.
        HBITMAP mask = ::CreateBitmap(w, h, 1, 1, nullptr);
        HGDIOBJ oldCell = ::SelectObject(cellDC, bmp.m_hObject);
        HGDIOBJ oldScratch = ::SelectObject(scratchDC, scratch);
        HGDIOBJ oldMask = ::SelectObject(maskDC, mask);
        // White where the cell holds the key.
        ::SetBkColor(cellDC, m_crKey);
        ::BitBlt(maskDC, 0, 0, w, h, cellDC, src.x, src.y, SRCCOPY);
        ::BitBlt(scratchDC, 0, 0, w, h, hdc, rc.left, rc.top, SRCCOPY);
        ::BitBlt(scratchDC, 0, 0, w, h, cellDC, src.x, src.y, SRCINVERT);
        ::SetBkColor(scratchDC, RGB(255, 255, 255));
        ::SetTextColor(scratchDC, RGB(0, 0, 0));
        ::BitBlt(scratchDC, 0, 0, w, h, maskDC, 0, 0, SRCAND);
        ::BitBlt(scratchDC, 0, 0, w, h, cellDC, src.x, src.y, SRCINVERT);
        ::BitBlt(hdc, rc.left, rc.top, w, h, scratchDC, 0, 0, SRCCOPY);
        ::SelectObject(maskDC, oldMask);
        ::SelectObject(scratchDC, oldScratch);
        ::SelectObject(cellDC, oldCell);
        ::DeleteObject(mask);
        ::DeleteObject(scratch);
        ::DeleteDC(maskDC);
        ::DeleteDC(scratchDC);
        ::DeleteDC(cellDC);
        return;
    }
    CDC* dc = CDC::FromHandle(hdc);
    if (m_b5Cells) {
        // The mask is taken from the fifth cell whatever the state; only src moves with it.
        POINT maskAt { 4 * w, 0 };
        bmp.Draw(dc, rc.left, rc.top, ZKB_MASKED, &src, &maskAt, &size);
    } else {
        bmp.Draw(dc, rc.left, rc.top, 0, &src, nullptr, &size);
    }
}

void CCoolButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis)
        return;
    int state = 0;
    // The state comes from the window and the mouse, not from dis->itemState, so that it agrees
    // with the tests in UpdateState.
    if (!IsWindowEnabled())
        state = 3;
    else if (IsMouseOver())
        state = IsLButtonDown() ? 2 : 1;
    CRect client;
    GetClientRect(&client);
    RECT rc { dis->rcItem.left, dis->rcItem.top, dis->rcItem.left + client.Width(), dis->rcItem.top + client.Height() };
    DrawCell(dis->hDC, rc, state);
    m_nState = state;
}

void CCoolButton::OnMouseMove(UINT, CPoint)
{
    UpdateState();
    Default();
}

void CCoolButton::OnLButtonDown(UINT, CPoint)
{
    UpdateState();
    Default();
}

// Windows sends the second press of a quick pair as a double click; treating it as a press keeps
// fast clicking in step.
void CCoolButton::OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }

void CCoolButton::OnLButtonUp(UINT, CPoint)
{
    if (IsMouseOver()) {
        const HWND owner = host::OwnerOrParent(m_hWnd);
        // Posted rather than sent, so this handler finishes with the button before the owner acts
        // on the command, which may close the dialog.
        if (owner)
            ::PostMessage(owner, WM_COMMAND, static_cast<WPARAM>(m_nID), 0);
    }
    UpdateState();
}

void CCoolButton::OnCaptureChanged(CWnd*)
{
    UpdateState();
    Default();
}

// Claims the background is erased, which avoids a flash of plain colour before the cell is drawn.
BOOL CCoolButton::OnEraseBkgnd(CDC*) { return TRUE; }

void CCoolButton::OnTimer(UINT_PTR)
{
    Default();
    // Blinks only while the mouse is over an enabled button last painted as normal or hovering, so
    // a press is not painted over.
    if (!IsWindowEnabled() || (m_nState != 0 && m_nState != 1) || !IsMouseOver())
        return;
    CRect client;
    GetClientRect(&client);
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) {
        SkipPaint(m_hWnd, "CCoolButton::OnTimer", false);
        return;
    }
    // Draws straight to the window and leaves m_nState alone. Successive ticks alternate the hover
    // and normal cells, beginning with hover.
    DrawCell(dc, client, m_nBlink);
    ::ReleaseDC(m_hWnd, dc);
    m_nBlink = m_nBlink ? 0 : 1;
}

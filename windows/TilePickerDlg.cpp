/*
 * Turns a click on a fixed grid of tile faces into a tile code. RunTilePicker runs the dialog
 * modally; its creation sets the click zones and the memory context, and its initialisation moves
 * it to the caller's rectangle. A left click stores the tile in the dialog's members before ending
 * it, and the caller reads the code from there while the object still exists.
 */
#include "windows/TilePickerDlg.h"

#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/dc.h"
#include "host/user/paint.h"
#include "table/MahJongApp.h"
#include "table/PtInRectIncl.h"

BOOL PickTileAt(int x, int y, const RECT& rcSuit, const RECT& rcHonour, PickedTile* pOut)
{
    PickedTile t;
    // With the picker's own zones y 72 belongs to both, and the inclusive test would make it a
    // fourth suit row; the extra condition leaves it to the honours.
    if (PtInRectIncl(x, y, rcSuit) && y < rcSuit.bottom) {
        const int row = (y - rcSuit.top) / kPickerFaceHeight, column = (x - rcSuit.left) / kPickerFaceWidth;
        t.nType = row;
        t.nRank = column;
        // Row 1, column 4 gives (16 + 4) * 16 + 1 = 0x141.
        t.nCode = (row * 16 + column) * 16 + 1;
    } else if (PtInRectIncl(x, y, rcHonour)) {
        const int column = (x - rcHonour.left) / kPickerFaceWidth;
        // Columns 0 to 3 are winds, the rest dragons: column 5 becomes type 4, rank 1, code 0x410.
        t.nType = column < 4 ? 3 : 4;
        t.nRank = column < 4 ? column : column - 4;
        t.nCode = (t.nType * 16 + t.nRank) * 16;
    } else {
        return FALSE;
    }
    if (pOut)
        *pOut = t;
    return TRUE;
}

BEGIN_MESSAGE_MAP(CTilePickerDlg, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_CREATE()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CTilePickerDlg::CTilePickerDlg(const RECT& rcPlace, CWnd* pParent)
    : CDialog(IDD_TILEPICKER, pParent)
    , m_rcPlace(rcPlace)
{
}

CTilePickerDlg::~CTilePickerDlg()
{
    if (m_hdcMem) {
        // A bitmap cannot be deleted while selected, so the old one goes back first.
        if (m_hbmOld)
            ::SelectObject(m_hdcMem, m_hbmOld);
        ::DeleteDC(m_hdcMem);
    }
    if (m_hbmMem)
        ::DeleteObject(m_hbmMem);
}

int CTilePickerDlg::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CDialog::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_rcSuitZone = kPickerSuitZone;
    m_rcHonourZone = kPickerHonourZone;
    m_hdcMem = ::CreateCompatibleDC(nullptr);
    if (!m_hdcMem)
        return -1;
    HDC screen = ::GetDC(nullptr);
    // Made from the screen's context, since a new memory context would give a monochrome bitmap.
    m_hbmMem = ::CreateCompatibleBitmap(screen, m_rcPlace.right - m_rcPlace.left, m_rcPlace.bottom - m_rcPlace.top);
    ::ReleaseDC(nullptr, screen);
    if (!m_hbmMem)
        return -1;
    m_hbmOld = static_cast<HBITMAP>(::SelectObject(m_hdcMem, m_hbmMem));
    return 0;
}

BOOL CTilePickerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    MoveWindow(m_rcPlace.left, m_rcPlace.top, m_rcPlace.right - m_rcPlace.left, m_rcPlace.bottom - m_rcPlace.top, TRUE);
    return TRUE;
}

void CTilePickerDlg::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    CMahJongApp* app = GetMahJongApp();
    HBITMAP faces = app ? app->m_themeMgr.GetBitmap("FanHelperTile.bmp") : nullptr;
    if (hdc && m_hdcMem && faces) {
        // The faces are selected only for the copy, then the previous bitmap returns.
        HGDIOBJ previous = ::SelectObject(m_hdcMem, faces);
        ::BitBlt(hdc, 0, 0, kPickerShownWidth, kPickerShownHeight, m_hdcMem, 0, 0, SRCCOPY);
        ::SelectObject(m_hdcMem, previous);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CTilePickerDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    PickedTile t;
    if (PickTileAt(point.x, point.y, m_rcSuitZone, m_rcHonourZone, &t)) {
        m_nPickedCode = t.nCode;
        m_nPickedType = t.nType;
        m_nPickedRank = t.nRank;
        EndDialog(IDOK);
    } else {
        EndDialog(IDCANCEL);
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CTilePickerDlg::OnRButtonDown(UINT nFlags, CPoint point)
{
    EndDialog(IDCANCEL);
    CDialog::OnRButtonDown(nFlags, point);
}

int RunTilePicker(const RECT& rcScreen, int* pnCode)
{
    CTilePickerDlg dlg(rcScreen);
    // A dialog that could not be run also counts as cancelled, and *pnCode stays untouched.
    if (dlg.DoModal() != IDOK)
        return IDCANCEL;
    if (pnCode)
        *pnCode = dlg.m_nPickedCode;
    return IDOK;
}

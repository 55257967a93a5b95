/*
 * Shows a one-line notice while the caller is busy, in a plain and a skinned form. Show creates
 * the window if there is none, measures the text, arranges window and controls around it and
 * paints at once instead of waiting for the message loop. Cancel commands just set m_bCancelled;
 * the window stays up until Hide, which keeps it for the next Show, or Destroy, after which Show
 * builds it anew.
 */
#include "skin/DlgWait.h"

#include "host/sys/profile.h"
#include "host/user/icon.h"
#include "host/user/sysinfo.h"
#include "platform/LogFile.h"
#include "platform/SkinPaths.h"
#include "skin/GdiHelpers.h"

#include <string>

namespace {

// The result is in client coordinates of dlg, as MoveWindow wants them for a child; a control
// without a window gives all zeros.
RECT ChildRect(CWnd* dlg, CWnd& child)
{
    RECT rc { 0, 0, 0, 0 };
    if (child.m_hWnd) {
        child.GetWindowRect(&rc);
        dlg->ScreenToClient(&rc);
    }
    return rc;
}

// The text in one piece (no line breaks) with the dialog's font, cut with "…" to the width the
// work area leaves it.
SIZE FitLine(CWnd* dlg, CFont* font, CString& text, int overhead, const char* where)
{
    // overhead is the width needed beside the text: with a work area of 1920 and an overhead of 82
    // the text gets at most 1838. A cut text goes back into the caller's string and the control,
    // so the returned size matches what is shown. Without a DC the size is 0 by 0.
    SIZE sz { 0, 0 };
    HDC hdc = ::GetDC(dlg->m_hWnd);
    if (!hdc) {
        SkipPaint(dlg->m_hWnd, where, false);
        return sz;
    }
    // A fresh DC holds the system font, which would give wrong widths for the dialog's text.
    HGDIOBJ old = font ? ::SelectObject(hdc, font->m_hObject) : nullptr;
    RECT work { 0, 0, 0, 0 };
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    const std::string fitted
        = CutTextToWidth(hdc, text, static_cast<size_t>(text.GetLength()), (work.right - work.left) - overhead);
    if (fitted != static_cast<LPCSTR>(text)) {
        text = fitted.c_str();
        ::SetDlgItemText(dlg->m_hWnd, IDC_WAIT_TEXT, text);
    }
    ::GetTextExtentPoint32(hdc, text, text.GetLength(), &sz);
    if (old)
        ::SelectObject(hdc, old);
    ::ReleaseDC(dlg->m_hWnd, hdc);
    return sz;
}

// The caller is busy and pumps no messages: the window and its controls are painted now.
void PaintNow(CWnd* dlg)
{
    dlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

bool IsCancelCommand(WPARAM wParam, bool skinned)
{
    const UINT id = LOWORD(wParam);
    if (id == IDC_WAIT_CANCEL && HIWORD(wParam) == BN_CLICKED)
        return true;
    return skinned && id == IDC_SKINDLG_CLOSE && HIWORD(wParam) == 0;
}

} // namespace

// --- plain notice ----------------------------------------------------------------------------

CDlgWaitPlain::CDlgWaitPlain(LPCSTR text, int canCancel, CWnd* pCenterWnd)
    : CDialog(IDD_WAIT_PLAIN)
    , m_bCanCancel(canCancel)
    , m_bCancelled(0)
    , m_bCreated(0)
    , m_pCenterWnd(pCenterWnd)
    , m_pFont(nullptr)
    , m_nHeightFull(0)
    , m_nHeightPlain(0)
{
    // Show creates the window inside the constructor, so the overrides of a derived class are not
    // called yet.
    if (text)
        Show(text, 0);
}

CDlgWaitPlain::~CDlgWaitPlain() { Destroy(); }

void CDlgWaitPlain::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WAIT_CANCEL, m_btnCancel);
    DDX_Control(pDX, IDC_WAIT_ICON, m_stcIcon);
    DDX_Control(pDX, IDC_WAIT_TEXT, m_stcText);
    DDX_Text(pDX, IDC_WAIT_TEXT, m_strText);
}

void CDlgWaitPlain::OnSetFont(CFont* pFont)
{
    m_pFont = pFont;
    CDialog::OnSetFont(pFont);
}

BOOL CDlgWaitPlain::OnInitDialog()
{
    CDialog::OnInitDialog();
    RECT wr, client, btn;
    GetWindowRect(&wr);
    // Both heights are taken once per window, before Show resizes it. The plain one reaches 5
    // pixels past the top of the button, which is hidden then: a button 60 below the client top
    // gives 65.
    m_nHeightFull = wr.bottom - wr.top + 5;
    GetClientRect(&client);
    ClientToScreen(&client);
    m_btnCancel.GetWindowRect(&btn);
    m_nHeightPlain = btn.top - client.top + 5;
    return TRUE;
}

// Enter must not close the notice, so the default handling is left out.
void CDlgWaitPlain::OnOK() { }

// The flag changes when the window's messages are dispatched, so a job that dispatches none never
// sees a cancel.
void CDlgWaitPlain::OnCancel() { m_bCancelled = 1; }

BOOL CDlgWaitPlain::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (IsCancelCommand(wParam, false)) {
        OnCancel();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgWaitPlain::Show(LPCSTR text, int canCancel)
{
    // The handle is tested too, since the window can be destroyed other than through Destroy,
    // leaving m_bCreated at 1.
    if (!m_bCreated || !::IsWindow(m_hWnd)) {
        m_bCreated = 0;
        if (!Create(IDD_WAIT_PLAIN, nullptr)) {
            theLog.Printf("【CDlgWaitPlain::Show】the notice cannot be created");
            return;
        }
        m_bCreated = 1;
    }
    m_bCanCancel = canCancel;
    // Each Show drops an earlier cancel, so a caller that changes the text during a job has to
    // read the flag first.
    m_bCancelled = 0;

    ShowWindow(SW_HIDE);
    m_strText = text ? text : "";
    UpdateData(FALSE);

    RECT rcText = ChildRect(this, m_stcText);
    const SIZE text1 = FitLine(this, m_pFont, m_strText, rcText.left + 32, "CDlgWaitPlain::Show");
    m_stcText.MoveWindow(rcText.left, rcText.top, text1.cx, text1.cy + 2, FALSE);
    // A text at 50 that is 200 wide gives 282; an 80 wide button then goes to 101.
    const int width = rcText.left + text1.cx + 32;

    RECT rcBtn = ChildRect(this, m_btnCancel);
    const int bw = rcBtn.right - rcBtn.left, bh = rcBtn.bottom - rcBtn.top;
    int height;
    if (m_bCanCancel) {
        ModifyStyle(0, WS_CAPTION, SWP_FRAMECHANGED);
        height = m_nHeightFull;
        m_btnCancel.MoveWindow((width - bw) / 2, rcBtn.top, bw, bh, FALSE);
        m_btnCancel.ShowWindow(SW_SHOW);
    } else {
        ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
        height = m_nHeightPlain;
        m_btnCancel.ShowWindow(SW_HIDE);
    }
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CenterWindow(m_pCenterWnd);
    ShowWindow(SW_SHOW);
    PaintNow(this);
}

void CDlgWaitPlain::ShowTextId(UINT nTextId, int canCancel)
{
    CString s;
    s.LoadString(nTextId);
    Show(s, canCancel);
}

void CDlgWaitPlain::Hide()
{
    if (m_bCreated && ::IsWindow(m_hWnd))
        ShowWindow(SW_HIDE);
}

void CDlgWaitPlain::Destroy()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    m_bCreated = 0;
}

// --- skinned notice --------------------------------------------------------------------------

CDlgWait::CDlgWait(LPCSTR text, int canCancel, CWnd* pCenterWnd, LPCSTR skinName)
    : CSkinDialog(IDD_WAIT_SKIN)
    , m_bCanCancel(canCancel)
    , m_bCancelled(0)
    , m_bCreated(0)
    , m_hIcon(nullptr)
    , m_pCenterWnd(pCenterWnd)
    , m_pFont(nullptr)
{
    // The skin name has to be set before Show, which creates the window.
    SetSkinName(skinName ? skinName : "Wait");
    if (text)
        Show(text, 0, 0);
}

CDlgWait::~CDlgWait()
{
    // The window goes before the icon, because OnPaintFore draws with it.
    Destroy();
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
}

void CDlgWait::DoDataExchange(CDataExchange* pDX)
{
    CSkinDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WAIT_ICON, m_stcIcon);
    DDX_Control(pDX, IDC_WAIT_TEXT, m_stcText);
    DDX_Text(pDX, IDC_WAIT_TEXT, m_strText);
}

void CDlgWait::OnSetFont(CFont* pFont)
{
    m_pFont = pFont;
    CSkinDialog::OnSetFont(pFont);
}

BOOL CDlgWait::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    m_stcText.m_crText = m_crCtlText;
    m_btnCancel.AttachSkin(this, IDC_WAIT_CANCEL, m_szSkinSection, "IDCANCEL", 0, 0, TRUE);
    // A window made again after a destroy loads its icon again.
    if (m_hIcon) {
        ::DestroyIcon(m_hIcon);
        m_hIcon = nullptr;
    }
    char name[MAX_PATH] = {};
    ::GetPrivateProfileString(m_szSkinSection, "Icon", "", name, sizeof name, g_skinPaths.szSkinIni);
    if (name[0]) {
        // Folder and name are joined as they are, so the folder has to end in a separator. If
        // loading fails, m_hIcon stays null and Show leaves the icon control visible.
        std::string path = std::string(g_skinPaths.szSkinFolder) + name;
        m_hIcon = static_cast<HICON>(::LoadImage(nullptr, path.c_str(), IMAGE_ICON, 64, 64, LR_LOADFROMFILE));
        if (!m_hIcon)
            theLog.Printf("【CDlgWait::OnInitDialog】icon %s cannot be loaded", path.c_str());
    }
    return TRUE;
}

void CDlgWait::OnOK() { }

void CDlgWait::OnCancel() { m_bCancelled = 1; }

BOOL CDlgWait::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (IsCancelCommand(wParam, true)) {
        OnCancel();
        return TRUE;
    }
    return CSkinDialog::OnCommand(wParam, lParam);
}

void CDlgWait::OnPaintFore(CDC* pDC)
{
    if (!m_hIcon || !pDC || !m_stcIcon.m_hWnd)
        return;
    // The icon control still marks the place when it is hidden; the icon, loaded at 64 pixels, is
    // scaled to 32.
    RECT rc = ChildRect(this, m_stcIcon);
    ::DrawIconEx(pDC->m_hDC, rc.left, rc.top, m_hIcon, 32, 32, 0, nullptr, DI_NORMAL);
}

void CDlgWait::Show(LPCSTR text, int canCancel, int caption)
{
    m_bCanCancel = canCancel;
    m_bCancelled = 0;
    SetCaptionFlag(canCancel || caption ? 1 : 0);
    if (!m_bCreated || !::IsWindow(m_hWnd)) {
        m_bCreated = 0;
        if (!Create(IDD_WAIT_SKIN, nullptr)) {
            theLog.Printf("【CDlgWait::Show】the notice cannot be created");
            return;
        }
        m_bCreated = 1;
    }

    ShowWindow(SW_HIDE);
    m_strText = text ? text : "";
    UpdateData(FALSE);

    RECT inner, wr;
    GetClientArea(&inner);
    GetWindowRect(&wr);
    // s is the border on one side, v the height the window has beyond two such borders: a 300 by
    // 150 window with an inner area of 292 by 118 gives s 4 and v 24.
    int s = ((wr.right - wr.left) - (inner.right - inner.left)) / 2;
    if (s < 0)
        s = 0;
    int v = ((wr.bottom - wr.top) - (inner.bottom - inner.top)) - 2 * s;
    if (v < 0)
        v = 0;

    const SIZE t = FitLine(this, m_pFont, m_strText, 56 + 2 * s, "CDlgWait::Show");
    RECT rcBtn = ChildRect(this, m_btnCancel);
    const int bw = rcBtn.right - rcBtn.left, bh = rcBtn.bottom - rcBtn.top;
    // The 56 is 48 for the icon with 8 on either side, plus 8 right of the text; a text 100 wide
    // gives 156, raised to 200.
    int innerWidth = t.cx + 56;
    if (innerWidth < 200)
        innerWidth = 200;
    // With v 24 and a button 25 high this is 105, and s 4 makes the window 113 high.
    const int height = m_bCanCancel ? v + bh + 56 : 48;

    m_SysButtons.ShowButton(SW_HIDE, 0);
    SetWindowPos(nullptr, 0, 0, innerWidth + 2 * s, height + 2 * s, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The resize changed the inner area, so it is read again before the controls are placed.
    GetClientArea(&inner);
    const int L = inner.left, T = inner.top;
    RECT rcIcon = ChildRect(this, m_stcIcon);
    const int iconH = rcIcon.bottom - rcIcon.top;
    m_stcIcon.MoveWindow(L + 8, T + 8, rcIcon.right - rcIcon.left, iconH, FALSE);
    // OnPaintFore paints the skin's icon here, and the visible control would cover it.
    if (m_hIcon)
        m_stcIcon.ShowWindow(SW_HIDE);
    // The text is centred on the 32-pixel icon: 12 high, it starts 10 below the icon's top.
    m_stcText.MoveWindow(L + 48, T + 8 + (32 - t.cy) / 2, t.cx, iconH, FALSE);
    if (m_bCanCancel) {
        m_btnCancel.MoveWindow((innerWidth - bw) / 2, T + 48, bw, bh, FALSE);
        m_btnCancel.ShowWindow(SW_SHOW);
    } else {
        m_btnCancel.ShowWindow(SW_HIDE);
    }
    CenterWindow(m_pCenterWnd);
    ShowWindow(SW_SHOW);
    PaintNow(this);
}

void CDlgWait::ShowTextId(UINT nTextId, int canCancel, int caption)
{
    CString s;
    s.LoadString(nTextId);
    Show(s, canCancel, caption);
}

void CDlgWait::Hide()
{
    if (m_bCreated && ::IsWindow(m_hWnd))
        ShowWindow(SW_HIDE);
}

void CDlgWait::Destroy()
{
    // The test goes by the handle, so a window is destroyed whatever m_bCreated says, and a second
    // call does no harm.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    m_bCreated = 0;
}

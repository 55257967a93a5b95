#include "skin/DlgWait.h"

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
    if (text)
        Show(text, 0);
}

CDlgWaitPlain::~CDlgWaitPlain() { Destroy(); }

void CDlgWaitPlain::Show(LPCSTR text, int canCancel)
{
    m_bCanCancel = canCancel;
    m_bCancelled = 0;
    m_strText = text ? text : "";
}

void CDlgWaitPlain::ShowTextId(UINT nTextId, int canCancel)
{
    CString s;
    s.LoadString(nTextId);
    Show(s, canCancel);
}

void CDlgWaitPlain::Hide() { }
void CDlgWaitPlain::Destroy() { m_bCreated = 0; }
BOOL CDlgWaitPlain::OnInitDialog() { return CDialog::OnInitDialog(); }
void CDlgWaitPlain::OnSetFont(CFont* pFont) { m_pFont = pFont; }
void CDlgWaitPlain::OnOK() { }
void CDlgWaitPlain::OnCancel() { m_bCancelled = 1; }
void CDlgWaitPlain::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }
BOOL CDlgWaitPlain::OnCommand(WPARAM wParam, LPARAM lParam) { return CDialog::OnCommand(wParam, lParam); }

CDlgWait::CDlgWait(LPCSTR text, int canCancel, CWnd* pCenterWnd, LPCSTR skinName)
    : CSkinDialog(IDD_WAIT_SKIN)
    , m_bCanCancel(canCancel)
    , m_bCancelled(0)
    , m_bCreated(0)
    , m_hIcon(nullptr)
    , m_pCenterWnd(pCenterWnd)
    , m_pFont(nullptr)
{
    SetSkinName(skinName ? skinName : "Wait");
    if (text)
        Show(text, 0, 0);
}

CDlgWait::~CDlgWait() { Destroy(); }

void CDlgWait::Show(LPCSTR text, int canCancel, int)
{
    m_bCanCancel = canCancel;
    m_bCancelled = 0;
    m_strText = text ? text : "";
}

void CDlgWait::ShowTextId(UINT nTextId, int canCancel, int caption)
{
    CString s;
    s.LoadString(nTextId);
    Show(s, canCancel, caption);
}

void CDlgWait::Hide() { }
void CDlgWait::Destroy() { m_bCreated = 0; }
BOOL CDlgWait::OnInitDialog() { return CSkinDialog::OnInitDialog(); }
void CDlgWait::OnSetFont(CFont* pFont) { m_pFont = pFont; }
void CDlgWait::OnOK() { }
void CDlgWait::OnCancel() { m_bCancelled = 1; }
void CDlgWait::DoDataExchange(CDataExchange* pDX) { CSkinDialog::DoDataExchange(pDX); }
void CDlgWait::OnPaintFore(CDC*) { }
BOOL CDlgWait::OnCommand(WPARAM wParam, LPARAM lParam) { return CSkinDialog::OnCommand(wParam, lParam); }

#include "skin/DlgTips.h"

CDlgTips::CDlgTips(CWnd* pParent)
    : CFrameBmpDialog(IDD_TIPS, pParent)
    , m_strTitle("温馨提示")
    , m_rcBrowser {}
    , m_cx(0)
    , m_cy(0)
{
    m_bDrawText = 0;
}

CDlgTips::~CDlgTips() { }
BOOL CDlgTips::Open(int cx, int cy)
{
    m_cx = cx;
    m_cy = cy;
    return FALSE;
}
void CDlgTips::SetSize(int cx, int cy)
{
    m_cx = cx;
    m_cy = cy;
}
void CDlgTips::SetTitle(CString title)
{
    if (!title.IsEmpty())
        m_strTitle = CString("温馨提示 - ") + title;
}
BOOL CDlgTips::Navigate(CString address)
{
    m_strUrl = address;
    return FALSE;
}
void CDlgTips::DrawFrame() { CFrameBmpDialog::DrawFrame(); }
BOOL CDlgTips::OnInitDialog() { return CFrameBmpDialog::OnInitDialog(); }
void CDlgTips::OnCancel() { m_strUrl = "about:blank"; }
void CDlgTips::OnWindowClosing(BOOL, BOOL*) { OnCancel(); }

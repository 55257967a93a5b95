#include "skin/AboutDlg.h"

CAboutDlg::CAboutDlg(UINT nIconId)
    : CSkinDialog(IDD_ABOUT)
    , m_nIconId(nIconId)
    , m_hIcon(nullptr)
{
    SetSkinName("About");
}

CAboutDlg::~CAboutDlg() { }
BOOL CAboutDlg::OnInitDialog() { return CSkinDialog::OnInitDialog(); }
void CAboutDlg::OnPaintFore(CDC*) { }
void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CSkinDialog::DoDataExchange(pDX); }

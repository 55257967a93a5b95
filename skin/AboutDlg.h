// The about box: a skinned dialog (skin "About") with the program's icon and two texts made of
// the version information, its caption "关于 <product>".
#pragma once

#include "skin/CoolButton.h"
#include "skin/LinkStatic.h"
#include "skin/SkinDialog.h"

#define IDD_ABOUT 29891
#define IDC_ABOUT_VERSION 29891
#define IDC_ABOUT_COMPANY 29892
#define IDC_ABOUT_ICON 29893
#define IDS_ABOUT_CAPTION 29933

class CAboutDlg : public CSkinDialog {
public:
    explicit CAboutDlg(UINT nIconId);
    ~CAboutDlg() override;

    CString m_strVersion;
    CString m_strCompany;
    CCoolButton m_btnOK;
    CLinkStatic m_lnkVersion;
    CLinkStatic m_lnkCompany;
    UINT m_nIconId;
    HICON m_hIcon;

    BOOL OnInitDialog() override;
    void OnPaintFore(CDC* pDC) override;
    void DoDataExchange(CDataExchange* pDX) override;
};

/*
 * Fills, lays out and paints a skinned about box. OnInitDialog skins the OK button, sizes the
 * window around the skin's frame, shifts the controls into it and sends the texts out through
 * DoDataExchange. The icon handle it loads stays in the object, where OnPaintFore draws from it
 * and the destructor releases it.
 */
#include "skin/AboutDlg.h"

#include "host/user/icon.h"
#include "platform/ResourceCheck.h"

namespace {

// The caption format comes from the resource library: it is used only when its one conversion
// is the %s of the product name, so a changed string cannot read an argument that is not there.
bool OneTextConversion(const char* fmt)
{
    int texts = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        // A lone % at the end stops here too, since p[1] is then the terminator. "100%% %s" passes
        // with a count of one, "%d" and "%5s" are refused here, and "%s %s" fails on its count of
        // two.
        if (p[1] != 's')
            return false;
        ++texts;
        ++p;
    }
    return texts == 1;
}

} // namespace

CAboutDlg::CAboutDlg(UINT nIconId)
    : CSkinDialog(IDD_ABOUT)
    , m_nIconId(nIconId)
    , m_hIcon(nullptr)
{
    SetSkinName("About");
}

CAboutDlg::~CAboutDlg()
{
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CSkinDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ABOUT_VERSION, m_lnkVersion);
    DDX_Control(pDX, IDC_ABOUT_COMPANY, m_lnkCompany);
    DDX_Text(pDX, IDC_ABOUT_VERSION, m_strVersion);
    DDX_Text(pDX, IDC_ABOUT_COMPANY, m_strCompany);
}

BOOL CAboutDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    m_btnOK.AttachSkin(this, IDOK, m_szSkinSection, "IDOK", 0, 0, TRUE);

    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
    m_hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIconId));
    if (m_hIcon)
        SendDlgItemMessage(IDC_ABOUT_ICON, STM_SETICON, reinterpret_cast<WPARAM>(m_hIcon));

    // The inner area is 332 x 85 whatever the skin's frame.
    SetWindowPos(nullptr, 0, 0, 2 * m_nBorderWidth + 332, m_nBorderWidth + m_nCaptionHeight + 85,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT inner;
    GetClientArea(&inner);
    // The controls are placed as if the inner area began at 0,0, so they move by its corner: with
    // inner at 4,24 a control at 10,10 goes to 14,34. AttachSkin has already given the button its
    // final size, which this move keeps.
    for (int id : { IDC_ABOUT_ICON, IDC_ABOUT_VERSION, IDC_ABOUT_COMPANY, IDOK }) {
        HWND h = ::GetDlgItem(m_hWnd, id);
        if (!h)
            continue;
        RECT rc;
        ::GetWindowRect(h, &rc);
        ScreenToClient(&rc);
        ::MoveWindow(h, rc.left + inner.left, rc.top + inner.top, rc.right - rc.left, rc.bottom - rc.top, FALSE);
    }
    m_lnkVersion.m_crText = m_crCtlText;
    m_lnkCompany.m_crText = m_crCtlText;

    const ProgramVersionInfo& v = g_versionInfo;
    m_strVersion.Format(
        "%s\n%s %s Build%s", v.szFileDescription, v.szProductName, v.szProgramVersion, v.szSpecialBuild);
    m_strCompany.Format("%s\n%s", v.szCompanyName, v.szLegalCopyright);
    // The hidden control keeps its rectangle, and OnPaintFore reads that as the place to draw the
    // icon.
    if (m_hIcon)
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_ABOUT_ICON), SW_HIDE);
    if (CWnd* parent = GetParent())
        CenterWindow(parent);
    // Copies the strings to the controls, so it must follow both Format calls.
    UpdateData(FALSE);

    CString format, caption;
    format.LoadString(IDS_ABOUT_CAPTION);
    if (OneTextConversion(format))
        caption.Format(format, v.szProductName);
    else
        caption = format;
    SetWindowText(caption);
    return TRUE;
}

void CAboutDlg::OnPaintFore(CDC* pDC)
{
    HWND icon = ::GetDlgItem(m_hWnd, IDC_ABOUT_ICON);
    if (!icon || !m_hIcon || !pDC)
        return;
    RECT rc;
    ::GetWindowRect(icon, &rc);
    ScreenToClient(&rc);
    ::DrawIconEx(pDC->m_hDC, rc.left, rc.top, m_hIcon, 32, 32, 0, nullptr, DI_NORMAL);
}

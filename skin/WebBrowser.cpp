#include "skin/WebBrowser.h"

CWebBrowser::~CWebBrowser() { }
BOOL CWebBrowser::Create(HWND parent, const RECT& rc, UINT id, DWORD style)
{
    return CreateControl(parent, rc, id, style);
}
void CWebBrowser::Navigate(LPCSTR) { }
CString CWebBrowser::GetLocationURL() const { return CString(); }
CString CWebBrowser::GetLocationName() const { return CString(); }
void CWebBrowser::OnControlEvent(DISPID, const std::vector<host::DispArg>&) { }

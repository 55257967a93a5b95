/*
 * Drives the browser control by dispatch numbers and turns its window-closing event into a call of
 * m_fnWindowClosing, whose answer goes back through the event's second argument.
 */
#include "skin/WebBrowser.h"

CWebBrowser::~CWebBrowser()
{
    // The control must not call back into a wrapper that is going away.
    if (host::IControlDispatch* control = GetControl())
        control->SetEventSink(nullptr);
    DestroyControl();
}

BOOL CWebBrowser::Create(HWND parent, const RECT& rc, UINT id, DWORD style)
{
    if (!CreateControl(parent, rc, id, style))
        return FALSE;
    GetControl()->SetEventSink(this);
    return TRUE;
}

void CWebBrowser::Navigate(LPCSTR lpszUrl)
{
    InvokeHelper(DISPID_WB_NAVIGATE, DISPATCH_METHOD,
        { host::DispArg::Str(lpszUrl ? lpszUrl : ""), host::DispArg(), host::DispArg(), host::DispArg(),
            host::DispArg() });
}

CString CWebBrowser::GetLocationURL() const
{
    return CString(InvokeHelper(DISPID_WB_LOCATIONURL, DISPATCH_PROPERTYGET, {}).str.c_str());
}

CString CWebBrowser::GetLocationName() const
{
    return CString(InvokeHelper(DISPID_WB_LOCATIONNAME, DISPATCH_PROPERTYGET, {}).str.c_str());
}

void CWebBrowser::OnControlEvent(DISPID id, const std::vector<host::DispArg>& args)
{
    // Without a callback the event's cancel argument stays as the control set it.
    if (id != DISPID_WB_WINDOWCLOSING || !m_fnWindowClosing)
        return;
    const BOOL isChild = !args.empty() && args[0].nValue != 0;
    BOOL cancel = FALSE;
    m_fnWindowClosing(isChild, &cancel);
    // The flag is a 16-bit variant boolean, in which true is -1; it is written just when the
    // control passed a reference to take it.
    if (args.size() > 1 && args[1].nKind == host::DispArg::kI2Ref && args[1].pI2)
        *args[1].pI2 = cancel ? -1 : 0;
}

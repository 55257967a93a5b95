/*
 * Ties the life of a hosted control to a window object and routes dispatch calls to it.
 * CreateControl replaces an earlier control, and both typed calls go through InvokeHelper.
 */
#include "platform/ControlWrapper.h"

#include "platform/LogFile.h"

CControlWrapper::~CControlWrapper() { DestroyControl(); }

void CControlWrapper::DestroyControl()
{
    // The window is let go before the control that owns it is released, so this object does not
    // keep the handle of a destroyed window.
    Detach();
    m_pControl.reset();
}

BOOL CControlWrapper::CreateControl(HWND parent, const RECT& rc, UINT id, DWORD style)
{
    DestroyControl();
    host::ControlCreateParams params;
    params.hParent = parent;
    params.rc = rc;
    params.nId = id;
    params.dwStyle = style;
    m_pControl = host::CreateControl(GetClsid(), params);
    if (!m_pControl) {
        theLog.Printf("【CControlWrapper::CreateControl】control %s could not be created", GetClsid());
        return FALSE;
    }
    if (HWND window = m_pControl->GetControlWindow())
        Attach(window);
    return TRUE;
}

host::DispArg CControlWrapper::InvokeHelper(DISPID id, WORD flags, std::vector<host::DispArg> args) const
{
    host::DispArg result;
    // A refused call may have left something in the result, so it is replaced by an empty one.
    if (m_pControl && !m_pControl->Invoke(id, flags, args, &result))
        result = host::DispArg();
    return result;
}

LONG CControlWrapper::InvokeLong(DISPID id, std::vector<host::DispArg> args) const
{
    return InvokeHelper(id, DISPATCH_METHOD, std::move(args)).nValue;
}

void CControlWrapper::InvokeVoid(DISPID id, std::vector<host::DispArg> args) const
{
    InvokeHelper(id, DISPATCH_METHOD, std::move(args));
}

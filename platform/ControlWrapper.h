// Base of the hosted-control wrappers: creates the control by class id and calls it by dispatch
// id. Without a control every call does nothing and answers 0, as an uninstalled control does.
// The wrapper is the window object of the control's window, as a class-library control site is.
#pragma once

#include "host/com/dispatch.h"
#include "host/user/afxwin.h"

#include <vector>

class CControlWrapper : public CWnd {
public:
    ~CControlWrapper() override; // the control owns its window: it is only let go here

    virtual LPCSTR GetClsid() const = 0;
    // Creates the control as a child of parent; FALSE (with a log line) when it fails.
    BOOL CreateControl(HWND parent, const RECT& rc, UINT id, DWORD style);
    void DestroyControl();

    host::IControlDispatch* GetControl() const { return m_pControl.get(); }
    HWND GetControlWindow() const { return m_pControl ? m_pControl->GetControlWindow() : nullptr; }

    // The call's result; an empty one when there is no control or the control refused the call.
    host::DispArg InvokeHelper(DISPID id, WORD flags, std::vector<host::DispArg> args) const;
    LONG InvokeLong(DISPID id, std::vector<host::DispArg> args) const;
    void InvokeVoid(DISPID id, std::vector<host::DispArg> args) const;

protected:
    std::unique_ptr<host::IControlDispatch> m_pControl;
};

// A handle as the 32-bit number that the controls take, and back.
inline LONG HandleToLong32(const void* h) { return static_cast<LONG>(reinterpret_cast<ULONG_PTR>(h)); }
template <class H> H Long32ToHandle(LONG n)
{
    return reinterpret_cast<H>(static_cast<ULONG_PTR>(static_cast<DWORD>(n)));
}

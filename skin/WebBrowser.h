// The wrapper of the hosted web browser control: navigation, and its event that a page asks to
// close its window.
#pragma once

#include "platform/ControlWrapper.h"

#include <functional>

#define WEBBROWSER_CLSID "{8856F961-340A-11D0-A96B-00C04FD705A2}"
#define DISPID_WB_NAVIGATE 104
#define DISPID_WB_LOCATIONNAME 210
#define DISPID_WB_LOCATIONURL 211
#define DISPID_WB_WINDOWCLOSING 263

class CWebBrowser : public CControlWrapper, private host::IControlEvents {
public:
    ~CWebBrowser() override;
    LPCSTR GetClsid() const override { return WEBBROWSER_CLSID; }
    // Creates the control and listens to its events; FALSE when it cannot be made.
    BOOL Create(HWND parent, const RECT& rc, UINT id, DWORD style);
    // The four optional arguments are left empty.
    void Navigate(LPCSTR lpszUrl);
    CString GetLocationURL() const;
    CString GetLocationName() const;
    // Called when the page asks to close its window (WindowClosing); may set *pCancel.
    std::function<void(BOOL bIsChildWindow, BOOL* pCancel)> m_fnWindowClosing;

private:
    void OnControlEvent(DISPID id, const std::vector<host::DispArg>& args) override;
};

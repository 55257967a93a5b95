// The factories of the control stand-ins that the class registry holds from the start.
#pragma once

#include "host/base/hostlog.h"
#include "host/com/dispatch.h"
#include "host/user/window.h"

namespace host {

std::unique_ptr<IControlDispatch> MakeChatControl(const ControlCreateParams& params);
std::unique_ptr<IControlDispatch> MakeAvatarControl(const ControlCreateParams& params);
std::unique_ptr<IControlDispatch> MakeAdControl(const ControlCreateParams& params);
std::unique_ptr<IControlDispatch> MakeBrowserControl(const ControlCreateParams& params);

// A stand-in's window class with nothing but its procedure.
inline void RegisterControlWindowClass(const char* name, WNDPROC proc)
{
    WNDCLASS wc {};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

// A stand-in's child window where the container asks for it, its object in GWLP_USERDATA;
// null when it cannot be made.
inline HWND CreateControlWindow(const char* cls, DWORD style, const ControlCreateParams& params, void* self)
{
    const RECT& rc = params.rc;
    HWND h = CreateWindowEx(0, cls, "", WS_CHILD | style | params.dwStyle, rc.left, rc.top, rc.right - rc.left,
        rc.bottom - rc.top, params.hParent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(params.nId)), nullptr,
        nullptr);
    if (h)
        SetWindowLong(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    return h;
}

// A stand-in made with its window; null, with a log line under its name, when the window
// cannot be made.
template <class Control>
std::unique_ptr<IControlDispatch> CreateWindowedControl(const ControlCreateParams& params, const char* pszName)
{
    auto control = std::make_unique<Control>();
    if (!control->Create(params)) {
        HostLog("【%s】control window could not be created", pszName);
        return nullptr;
    }
    return control;
}

} // namespace host

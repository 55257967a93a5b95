// The hosted controls' automation: the class library's wrappers call a control by dispatch id
// with typed arguments, and a control is created by its class id. The controls here are our
// own stand-ins; tests register doubles under the same class ids.
#pragma once

#include "host/base/geometry.h"
#include "host/base/types.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

typedef LONG DISPID;
typedef LONG HRESULT;

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4

namespace host {

// One argument or result. Addresses and handles travel as natural pointers (the calls stay
// inside the process); a string is GBK text, and a null string is "none".
struct DispArg {
    enum Kind { kEmpty, kI2, kI4, kBool, kStr, kPtr, kI2Ref, kI4Ref };
    Kind nKind = kEmpty;
    LONG nValue = 0;
    std::string str;
    bool bNullStr = false;
    const void* pData = nullptr;
    SHORT* pI2 = nullptr;
    LONG* pI4 = nullptr;

    static DispArg I2(SHORT v);
    static DispArg I4(LONG v);
    static DispArg Bool(BOOL v);
    static DispArg Str(LPCSTR v); // null: none
    static DispArg Ptr(const void* p);
    static DispArg I2Ref(SHORT* p);
    static DispArg I4Ref(LONG* p);
};

// What a hosted control reports to its host: an event by dispatch id, with its arguments in
// call order (out arguments as references the host may set).
class IControlEvents {
public:
    virtual ~IControlEvents() = default;
    virtual void OnControlEvent(DISPID id, const std::vector<DispArg>& args) = 0;
};

// What a hosted control answers. Arguments come in call order.
class IControlDispatch {
public:
    virtual ~IControlDispatch() = default;
    // FALSE for an unknown id or arguments of the wrong kind or count.
    virtual BOOL Invoke(DISPID id, WORD flags, const std::vector<DispArg>& args, DispArg* result) = 0;
    // The control's window, null for a control without one.
    virtual HWND GetControlWindow() const { return nullptr; }
    // Where the control sends its events; null stops them. Controls without events ignore it.
    virtual void SetEventSink(IControlEvents*) { }
};

struct ControlCreateParams {
    HWND hParent = nullptr;
    RECT rc = {};
    UINT nId = 0;
    DWORD dwStyle = 0;
};

typedef std::unique_ptr<IControlDispatch> (*ControlFactory)(const ControlCreateParams& params);

// Class ids are compared without regard to case, with or without braces. A null factory
// removes the class. Returns the factory it replaced.
ControlFactory RegisterControlClass(const char* clsid, ControlFactory factory);
// Null, with a log line, for a class that is not registered, whose creation fails, or that a
// test made fail.
std::unique_ptr<IControlDispatch> CreateControl(const char* clsid, const ControlCreateParams& params);
void FailControlCreation(const char* clsid, bool fail);

// Checks of argument lists for the stand-ins: the count and each kind.
bool ArgsAre(const std::vector<DispArg>& args, std::initializer_list<DispArg::Kind> kinds);

} // namespace host

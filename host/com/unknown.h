// The component object model as the client uses it with the outside components that are not
// driven by dispatch ids alone: interfaces by position behind IUnknown, automation's IDispatch
// for event sinks, connection points, and objects created by class id. Classes are registered
// in-process by tests; none is registered by default, so a creation fails as it does when the
// component is not installed.
#pragma once

#include "host/base/types.h"

#include <cstring>

typedef LONG HRESULT;
typedef LONG DISPID;
typedef DWORD LCID;
typedef WORD VARTYPE;

#define S_OK 0L
#define S_FALSE 1L
#define E_NOTIMPL static_cast<HRESULT>(0x80004001L)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002L)
#define E_POINTER static_cast<HRESULT>(0x80004003L)
#define E_FAIL static_cast<HRESULT>(0x80004005L)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057L)
#define CLASS_E_NOAGGREGATION static_cast<HRESULT>(0x80040110L)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154L)
#define CONNECT_E_NOCONNECTION static_cast<HRESULT>(0x80040200L)
#define CONNECT_E_CANNOTCONNECT static_cast<HRESULT>(0x80040202L)
#define DISP_E_MEMBERNOTFOUND static_cast<HRESULT>(0x80020003L)
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)

typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// Automation values, as far as events carry them.
#define VT_EMPTY 0
#define VT_I2 2
#define VT_I4 3
#define VT_R8 5
#define VT_BSTR 8
#define VT_BOOL 11
#define VT_I1 16
#define VT_UI1 17
#define VT_UI4 19
#define VT_INT 22
#define VT_ARRAY 0x2000
#define VT_BYREF 0x4000

// A block of elements with its bounds: how events carry bytes with their count.
typedef struct tagSAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND;
typedef struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;

typedef struct tagVARIANT {
    VARTYPE vt;
    union {
        LONG lVal;
        SHORT iVal;
        double dblVal;
        const WCHAR* bstrVal; // the host's wide text; never freed by the receiver
        void* byref;
        SAFEARRAY* parray; // VT_ARRAY | the element type; never freed by the receiver
    };
} VARIANT;

// Arguments in reverse: rgvarg[0] is the last parameter.
typedef struct tagDISPPARAMS {
    VARIANT* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, void** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPSTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
        VARIANT* pVarResult, void* pExcepInfo, UINT* puArgErr)
        = 0;

protected:
    ~IDispatch() = default;
};

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(void** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IUnknown {
public:
    virtual HRESULT EnumConnectionPoints(void** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IConnectionPoint;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_NULL;

// Counts per thread, as the original does; the objects here need no apartment.
HRESULT CoInitialize(void* pvReserved);
void CoUninitialize();
// The registered class's object; REGDB_E_CLASSNOTREG for a class nobody registered.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
// In-process objects are running once made.
HRESULT OleRun(LPUNKNOWN pUnknown);

namespace host {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", braces optional; false for anything else.
bool ParseGuid(const char* text, GUID* out);
// The braced upper-case form.
void FormatGuid(REFGUID guid, char (&out)[39]);
// A GUID from its text, for constants; a malformed text gives the null GUID.
GUID MakeGuid(const char* text);

// Makes an object of the class asking for riid; returns what QueryInterface would.
typedef HRESULT (*ComClassFactory)(REFIID riid, void** ppv);
// A null factory removes the class. Returns the factory it replaced.
ComClassFactory RegisterComClass(REFCLSID clsid, ComClassFactory factory);

} // namespace host

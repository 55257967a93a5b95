// A recording item server: registered under the item server's class id for a test's length, it
// answers the main and second interfaces and the connection point, keeps every call as its
// position and its arguments in text, answers slot 20 with a text the test sets, and can fail
// every call or raise events at the advised sink. Events are raised on the calling thread, the
// tests' user-interface thread, as the component raises them on the thread that made it.
#pragma once

#include "host/com/dispatch.h"
#include "host/com/itemserver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace item_double {

struct Call {
    int nPosition;
    std::string strArgs;
};

struct State {
    std::vector<Call> calls;
    bool bFailAll = false; // every call of the two interfaces returns E_FAIL
    bool bNoSecond = false; // the second interface is not offered
    IUnknown* pSink = nullptr;
    std::string strItemText; // slot 20's answer, cut to the caller's buffer
    LONG nRefs = 0;
    int nCreated = 0;
};

inline State& S()
{
    static State s_state;
    return s_state;
}

class Server final : public IItemServer,
                     public IItemServer2,
                     public IConnectionPointContainer,
                     public IConnectionPoint {
public:
    virtual ~Server() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IItemServer)
            *ppv = static_cast<IItemServer*>(this);
        else if (riid == IID_IItemServer2 && !S().bNoSecond)
            *ppv = static_cast<IItemServer2*>(this);
        else if (riid == IID_IConnectionPointContainer)
            *ppv = static_cast<IConnectionPointContainer*>(this);
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++S().nRefs); }
    ULONG Release() override
    {
        const LONG n = --S().nRefs;
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPSTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, void*, UINT*) override { return E_NOTIMPL; }

    HRESULT Attach(HWND h, LONG a, LONG b, LONG c, LONG d, HWND o) override
    {
        return Rec(7, Fmt("%p,%d,%d,%d,%d,%p", static_cast<void*>(h), a, b, c, d, static_cast<void*>(o)));
    }
    HRESULT Place(LONG x, LONG y, LONG cx, LONG cy) override { return Rec(8, Fmt("%d,%d,%d,%d", x, y, cx, cy)); }
    HRESULT OnGameRecord(const BYTE* p) override
    {
        DWORD id = 0;
        if (p)
            std::memcpy(&id, p, 4);
        return Rec(9, Fmt("0x%X", id));
    }
    HRESULT SetGame(LONG id, LPCSTR product, LONG version) override
    {
        return Rec(10, Fmt("%d,%s,%d", id, product ? product : "", version));
    }
    HRESULT Call11() override { return Rec(11, ""); }
    HRESULT EnableItem(LONG item, LONG on) override { return Rec(12, Fmt("%d,%d", item, on)); }
    HRESULT Call13() override { return Rec(13, ""); }
    HRESULT Reserved14() override { return Rec(14, ""); }
    HRESULT PlayEffect(LONG item, HWND, LONG x, LONG y, LONG a, LONG b, LPCSTR text) override
    {
        return Rec(15, Fmt("%d,%d,%d,%d,%d,%s", item, x, y, a, b, text ? text : ""));
    }
    HRESULT SetAccount(LONG a, LONG v1, LONG v2, LONG b) override { return Rec(16, Fmt("%d,%d,%d,%d", a, v1, v2, b)); }
    HRESULT Reserved17() override { return Rec(17, ""); }
    HRESULT SetItemActive(LONG item, LONG on) override { return Rec(18, Fmt("%d,%d", item, on)); }
    HRESULT Call19(LONG n) override { return Rec(19, Fmt("%d", n)); }
    HRESULT GetItemText(LONG prop, LONG item, char* buf, LONG size) override
    {
        if (buf && size > 0) {
            const size_t n = std::min(S().strItemText.size(), static_cast<size_t>(size) - 1);
            std::memcpy(buf, S().strItemText.data(), n);
            buf[n] = '\0';
        }
        return Rec(20, Fmt("%d,%d,%d", prop, item, size));
    }
    HRESULT Reserved21() override { return Rec(21, ""); }
    HRESULT SetSeatKind(LONG kind) override { return Rec(22, Fmt("%d", kind)); }

    HRESULT Draw(HDC hdc) override { return Rec(103, Fmt("%p", static_cast<void*>(hdc))); }
    HRESULT ShowTip(LONG n) override { return Rec(104, Fmt("%d", n)); }

    HRESULT EnumConnectionPoints(void**) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override
    {
        *pp = nullptr;
        if (!(riid == DIID_IItemServerEvents))
            return CONNECT_E_NOCONNECTION;
        AddRef();
        *pp = this;
        return S_OK;
    }
    HRESULT GetConnectionInterface(IID* p) override
    {
        *p = DIID_IItemServerEvents;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** pp) override
    {
        AddRef();
        *pp = this;
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!sink || S().pSink)
            return CONNECT_E_CANNOTCONNECT;
        sink->AddRef();
        S().pSink = sink;
        *cookie = 1;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        if (cookie != 1 || !S().pSink)
            return CONNECT_E_NOCONNECTION;
        IUnknown* sink = S().pSink;
        S().pSink = nullptr;
        sink->Release();
        return S_OK;
    }
    HRESULT EnumConnections(void**) override { return E_NOTIMPL; }

private:
    // Second-interface calls are kept as 100 + their position.
    HRESULT Rec(int position, std::string args)
    {
        S().calls.push_back({ position, std::move(args) });
        return S().bFailAll ? E_FAIL : S_OK;
    }
    template <class... A> static std::string Fmt(const char* f, A... a)
    {
        char buf[256];
        std::snprintf(buf, sizeof buf, f, a...);
        return buf;
    }
};

inline HRESULT Make(REFIID riid, void** ppv)
{
    ++S().nCreated;
    Server* s = new Server;
    s->AddRef();
    HRESULT hr = s->QueryInterface(riid, ppv);
    s->Release();
    return hr;
}

// Registers the double for one test and removes it again.
class ScopedItemServer {
public:
    ScopedItemServer()
    {
        S() = State();
        m_pfnOld = host::RegisterComClass(CLSID_ItemServer, &Make);
    }
    ~ScopedItemServer() { host::RegisterComClass(CLSID_ItemServer, m_pfnOld); }
    ScopedItemServer(const ScopedItemServer&) = delete;
    ScopedItemServer& operator=(const ScopedItemServer&) = delete;

private:
    host::ComClassFactory m_pfnOld = nullptr;
};

inline std::vector<int> Positions()
{
    std::vector<int> v;
    for (const Call& c : S().calls)
        v.push_back(c.nPosition);
    return v;
}

// An event raised at the advised sink with its arguments in call order (the sink sees them
// reversed, position 0 the last); the sink's answer, or E_FAIL without a sink.
inline HRESULT Fire(DISPID id, std::vector<VARIANT> args = {})
{
    IUnknown* sink = S().pSink;
    IDispatch* disp = nullptr;
    if (!sink || FAILED(sink->QueryInterface(DIID_IItemServerEvents, reinterpret_cast<void**>(&disp))) || !disp)
        return E_FAIL;
    std::reverse(args.begin(), args.end());
    DISPPARAMS params { args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0 };
    const HRESULT hr = disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    disp->Release();
    return hr;
}

inline VARIANT I4(LONG v)
{
    VARIANT r {};
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}
inline VARIANT R8(double v)
{
    VARIANT r {};
    r.vt = VT_R8;
    r.dblVal = v;
    return r;
}
inline VARIANT Ref(void* p)
{
    VARIANT r {};
    r.vt = VT_BYREF;
    r.byref = p;
    return r;
}
inline VARIANT Text(const WCHAR* p)
{
    VARIANT r {};
    r.vt = VT_BSTR;
    r.bstrVal = p;
    return r;
}
// Bytes in a one-dimensional array the caller keeps.
inline VARIANT Bytes(SAFEARRAY* pArray, void* pData, ULONG nBytes)
{
    *pArray = SAFEARRAY {};
    pArray->cDims = 1;
    pArray->cbElements = 1;
    pArray->pvData = pData;
    pArray->rgsabound[0].cElements = nBytes;
    VARIANT r {};
    r.vt = VT_ARRAY | VT_UI1;
    r.parray = pArray;
    return r;
}

} // namespace item_double

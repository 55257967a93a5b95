// The flash player object that plays an item's effect over the table: an outside component the
// item service creates in-process. Nothing here plays anything: the stand-in answers its calls
// and does nothing, so an item's blink is silent; tests register a double under the class id.
#pragma once

#include "host/com/unknown.h"
#include "host/gdi/object.h"

#include <atomic>

extern const CLSID CLSID_FlashPlayer; // {835D604F-C3F7-442C-88D4-6EB6DB6598DC}
extern const IID IID_IFlashPlayer; // {750DBED7-1E58-4A57-9E70-7A3894624E86}

// Positions 7 to 12; the reserved ones are never called by the client.
class IFlashPlayer : public IDispatch {
public:
    virtual HRESULT Reserved7() = 0; // 7
    virtual HRESULT Close(LONG n) = 0; // 8: before the release
    virtual HRESULT Open(LONG a, LONG b) = 0; // 9: right after the creation
    virtual HRESULT Reserved10() = 0; // 10
    virtual HRESULT Reserved11() = 0; // 11
    virtual HRESULT Play(LPCSTR pszFile, LONG x, LONG y, LONG cx, LONG cy, HWND hOwner, LONG nScale, LONG a,
        LONG b)
        = 0; // 12: a file over a screen rectangle

protected:
    ~IFlashPlayer() = default;
};

// What every flash player object answers alike: its interfaces, its count, the dispatch and the
// reserved positions. A player overrides the calls it plays.
class CFlashPlayerObject : public IFlashPlayer {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!(riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IFlashPlayer))
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IFlashPlayer*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
    ULONG Release() override
    {
        const LONG n = --m_nRefs;
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPSTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, void*, UINT*) override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT Close(LONG) override { return S_OK; }
    HRESULT Open(LONG, LONG) override { return S_OK; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Play(LPCSTR, LONG, LONG, LONG, LONG, HWND, LONG, LONG, LONG) override { return S_OK; }

    // A class factory's answer: a new player of class P asked for the interface.
    template <class P> static HRESULT Make(REFIID riid, void** ppv)
    {
        auto* p = new P;
        p->AddRef();
        const HRESULT hr = p->QueryInterface(riid, ppv);
        p->Release();
        return hr;
    }

protected:
    virtual ~CFlashPlayerObject() = default;

private:
    std::atomic<LONG> m_nRefs { 0 };
};

namespace host {

// The stand-in's factory, registered from the start.
HRESULT MakeFlashPlayer(REFIID riid, void** ppv);

} // namespace host

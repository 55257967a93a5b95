#include "host/com/flashplayer.h"

#include <atomic>

const CLSID CLSID_FlashPlayer = host::MakeGuid("{835D604F-C3F7-442C-88D4-6EB6DB6598DC}");
const IID IID_IFlashPlayer = host::MakeGuid("{750DBED7-1E58-4A57-9E70-7A3894624E86}");

namespace host {
namespace {

class CFlashPlayerStandIn final : public IFlashPlayer {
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

private:
    std::atomic<LONG> m_nRefs { 0 };
};

} // namespace

HRESULT MakeFlashPlayer(REFIID riid, void** ppv)
{
    auto* p = new CFlashPlayerStandIn;
    p->AddRef();
    const HRESULT hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
}

} // namespace host

/*
 * Links the item server's COM events to the item service. Connect finds the event connection point
 * and advises this object on it, Invoke passes each event on to the owner, and Disconnect undoes
 * the advise. The point pointer doubles as the connected state, so it is set only after a
 * successful advise.
 */
#include "windows/ItemEventSink.h"

#include "host/com/itemserver.h"
#include "host/sys/interlocked.h"
#include "windows/Item.h"

HRESULT CItemEventSink::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // The output pointer is already null here, as COM requires for a refused interface.
    if (!(riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_IItemServerEvents))
        return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
}

ULONG CItemEventSink::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_nRefs)); }

ULONG CItemEventSink::Release()
{
    const LONG n = InterlockedDecrement(&m_nRefs);
    if (n == 0) {
        if (m_pPoint) {
            // Unadvising hands the server's reference back: keep the count above 0 meanwhile.
            m_nRefs = 1;
            Disconnect();
        }
        delete this;
    }
    return static_cast<ULONG>(n);
}

HRESULT CItemEventSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*, void*, UINT*)
{
    // After Detach there is no owner, and the event is answered as handled.
    if (!m_pOwner)
        return S_OK;
    return m_pOwner->OnEventFiringObjectInvoke(dispIdMember, pDispParams);
}

int CItemEventSink::Connect(IUnknown* pServer)
{
    // A second call while connected succeeds without advising twice.
    if (m_pPoint)
        return 0;
    IConnectionPointContainer* container = nullptr;
    if (!pServer || FAILED(pServer->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))
        || !container)
        return 2;
    IConnectionPoint* point = nullptr;
    HRESULT hr = container->FindConnectionPoint(DIID_IItemServerEvents, &point);
    // The point holds its own reference, so the container can go at once, whether or not the point
    // was found.
    container->Release();
    if (FAILED(hr) || !point)
        return 3;
    DWORD cookie = 0;
    hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
    if (FAILED(hr)) {
        point->Release();
        return 3;
    }
    m_pPoint = point;
    m_dwCookie = cookie;
    return 0;
}

HRESULT CItemEventSink::Disconnect()
{
    if (!m_pPoint)
        return S_OK;
    // On failure the point and cookie are kept, so the sink still counts as connected and the call
    // can be repeated.
    const HRESULT hr = m_pPoint->Unadvise(m_dwCookie);
    if (FAILED(hr))
        return hr;
    m_dwCookie = 0;
    IConnectionPoint* point = m_pPoint;
    m_pPoint = nullptr;
    point->Release();
    return S_OK;
}

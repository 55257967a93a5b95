// The item server's events reach the item service through this sink: a small dispatch object,
// advised on the server's connection point, that hands every event to its owner. The count is
// the only value two parties change, so it moves with interlocked operations; the last release
// disconnects a sink still connected and frees it.
#pragma once

#include "host/com/unknown.h"

class CItem;

class CItemEventSink : public IDispatch {
public:
    explicit CItemEventSink(CItem* pOwner)
        : m_pOwner(pOwner)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPSTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
        VARIANT* pVarResult, void* pExcepInfo, UINT* puArgErr) override;

    // The server's event connection point found and this sink advised on it: 0; 2 when the
    // server has no connection points, 3 when it has none of the events or refused the advise.
    int Connect(IUnknown* pServer);
    // Unadvised and the connection point released; its result, S_OK when not connected.
    HRESULT Disconnect();
    BOOL IsConnected() const { return m_pPoint != nullptr; }
    // The owner goes: events that still arrive are dropped.
    void Detach() { m_pOwner = nullptr; }

private:
    virtual ~CItemEventSink() = default;

    volatile LONG m_nRefs = 1;
    CItem* m_pOwner;
    IConnectionPoint* m_pPoint = nullptr;
    DWORD m_dwCookie = 0;
};

// The flash player object that plays an item's effect over the table: an outside component the
// item service creates in-process. Nothing here plays anything: the stand-in answers its calls
// and does nothing, so an item's blink is silent; tests register a double under the class id.
#pragma once

#include "host/com/unknown.h"
#include "host/gdi/object.h"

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

namespace host {

// The stand-in's factory, registered from the start.
HRESULT MakeFlashPlayer(REFIID riid, void** ppv);

} // namespace host

#include "host/com/flashplayer.h"

const CLSID CLSID_FlashPlayer = host::MakeGuid("{835D604F-C3F7-442C-88D4-6EB6DB6598DC}");
const IID IID_IFlashPlayer = host::MakeGuid("{750DBED7-1E58-4A57-9E70-7A3894624E86}");

namespace host {

// The stand-in answers every call and plays nothing.
HRESULT MakeFlashPlayer(REFIID riid, void** ppv)
{
    class CFlashPlayerStandIn final : public CFlashPlayerObject { };
    return CFlashPlayerObject::Make<CFlashPlayerStandIn>(riid, ppv);
}

} // namespace host

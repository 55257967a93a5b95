/*
 * Supplies a sound object whose operations do nothing, so that the client can use the library's
 * interface without a sound engine behind it.
 */
#include "host/media/soundobject.h"

#include <new>

namespace {

class SilentSoundObject final : public ISoundObject {
public:
    void Reserved0() override { }
    // The object frees itself, so it must come from new and not be used afterwards.
    void Release() override { delete this; }
    void SetOption(int, WPARAM, LPARAM) override { }
    void Reserved3() override { }
    void Reserved4() override { }
    void Reserved5() override { }
    BOOL PreTranslateMessage(tagMSG*) override { return FALSE; }
    void OnRecord(const BYTE*, int) override { }

private:
    ~SilentSoundObject() = default;
};

} // namespace

namespace host {

ISoundObject* WINAPI ZKSoundCreateSoundObject(LPCSTR pszProduct, int nFlags, HWND hOwner)
{
    (void)pszProduct;
    (void)nFlags;
    (void)hOwner;
    return new (std::nothrow) SilentSoundObject;
}

} // namespace host

/*
 * Plays one WAVE resource at a time on a mixer voice. The resource is found, locked and parsed
 * into a clip before the voice of the previous sound is replaced; a missing or unusable resource
 * stops the previous sound too.
 */
#include "host/media/playsound.h"

#include "host/base/hostlog.h"
#include "host/media/audio.h"
#include "host/sys/module.h"

#include <mutex>
#include <string>

namespace {

std::mutex s_lock;
// 0 while no sound has been started or after a stop.
int s_nVoice = 0;

void StopCurrent()
{
    std::lock_guard<std::mutex> guard(s_lock);
    host::StopVoice(s_nVoice);
    s_nVoice = 0;
}

std::string ResourceName(LPCSTR name)
{
    // A numeric id is carried in the pointer itself and must not be read as a string.
    if (IS_INTRESOURCE(name))
        return "resource " + std::to_string(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
    return std::string("resource ") + name;
}

} // namespace

BOOL PlaySound(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound)
{
    if (!pszSound || (fdwSound & SND_PURGE)) {
        StopCurrent();
        return TRUE;
    }
    // SND_RESOURCE is two bits, one of them SND_MEMORY, so the whole mask is compared: 0x0004
    // alone is refused.
    if ((fdwSound & SND_RESOURCE) != SND_RESOURCE) {
        host::HostLog("【PlaySound】only resource sounds are played (flags 0x%X)", static_cast<unsigned>(fdwSound));
        return FALSE;
    }
    HRSRC res = FindResource(hmod, pszSound, "WAVE");
    HGLOBAL mem = res ? LoadResource(hmod, res) : nullptr;
    const BYTE* bytes = mem ? static_cast<const BYTE*>(LockResource(mem)) : nullptr;
    if (!bytes) {
        StopCurrent();
        return FALSE;
    }
    auto clip = std::make_shared<host::PcmClip>();
    std::string why;
    if (!host::ParseWave(bytes, SizeofResource(hmod, res), *clip, &why)) {
        host::HostLog("【PlaySound】%s: %s", ResourceName(pszSound).c_str(), why.c_str());
        StopCurrent();
        return FALSE;
    }
    clip->strName = ResourceName(pszSound);
    // Held over stop and start, so two callers cannot both leave a sound playing.
    std::lock_guard<std::mutex> guard(s_lock);
    host::StopVoice(s_nVoice);
    s_nVoice = host::StartVoice(clip, (fdwSound & SND_LOOP) != 0);
    return TRUE;
}

/*
 * Loads the platform sound library on the first request for an object, keeps it for later requests
 * and frees it in the destructor. Objects run on the library's own code, so they have to be
 * released before it is unloaded. Failures and exceptions during creation are logged and end as
 * null.
 */
#include "platform/SoundDll.h"

#include "host/base/cstring.h"
#include "host/media/musiclib.h"
#include "host/sys/module.h"
#include "platform/LangRsc.h"
#include "platform/LogFile.h"

CSoundDll::CSoundDll() { host::RegisterMediaModules(); }

CSoundDll::~CSoundDll() { Unload(); }

ISoundObject* CSoundDll::CreateSoundObject(LPCSTR product, int flags, HWND owner)
{
    try {
        if (!m_hModule) {
            const CString path = GetRegString("Software\\Zekora\\Game\\Share", "path", "") + "\\ZKSound\\ZKSound.dll";
            m_hModule = LoadLibrary(path);
            // The handle stays null here, so the next call tries the load again.
            if (!m_hModule) {
                theLog.Printf("【CSoundDll::CreateSoundObject】%s not loaded", static_cast<LPCSTR>(path));
                return nullptr;
            }
        }
        auto create = reinterpret_cast<PFN_CREATESOUNDOBJECT>(GetProcAddress(m_hModule, "CreateSoundObject"));
        if (!create) {
            theLog.Printf("【CSoundDll::CreateSoundObject】no CreateSoundObject export");
            return nullptr;
        }
        return create(product, flags, owner);
    } catch (const std::exception& e) {
        theLog.Printf("【CSoundDll::CreateSoundObject】%s", e.what());
    } catch (...) {
        theLog.Printf("【CSoundDll::CreateSoundObject】failed");
    }
    return nullptr;
}

void CSoundDll::ReleaseSoundObject(ISoundObject** ppObject)
{
    if (!ppObject || !*ppObject)
        return;
    // If Release throws, the caller already holds null and cannot release twice.
    ISoundObject* object = *ppObject;
    *ppObject = nullptr;
    try {
        object->Release();
    } catch (...) {
        theLog.Printf("【CSoundDll::ReleaseSoundObject】failed");
    }
}

void CSoundDll::Unload()
{
    if (m_hModule)
        FreeLibrary(m_hModule);
    // Null lets a second Unload pass and a later request load again.
    m_hModule = nullptr;
}

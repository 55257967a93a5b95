/*
 * Provides the export tables of two built-in modules, the code behind the music module's exports,
 * and the registration of both together with the player program. Playing needs a prior
 * initialisation; it turns the Windows path into a local one, starts a mixer voice and keeps its
 * number in a list, which closing stops and empties. Exports that are not offered share a helper
 * that logs their name and returns 0.
 */
#include "host/media/musiclib.h"

#include "host/base/hostlog.h"
#include "host/media/audio.h"
#include "host/media/musicplayer.h"
#include "host/media/soundobject.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "host/sys/program.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace host {

namespace {

// Guards s_vVoices; s_bInit is atomic and is read without it.
std::mutex s_lock;
std::atomic<bool> s_bInit { false };
// May hold voices that have already ended, until the next successful ZKMPPlayFile drops them.
std::vector<int> s_vVoices;

int NotProvided(const char* name)
{
    HostLog("【ZKMPDll.dll】%s is not provided", name);
    return 0;
}

const BuiltinExport s_aMusicExports[] = {
    { "ZKMPInit", reinterpret_cast<FARPROC>(&ZKMPInit) },
    { "ZKMPIsValid", reinterpret_cast<FARPROC>(&ZKMPIsValid) },
    { "ZKMPPlayFile", reinterpret_cast<FARPROC>(&ZKMPPlayFile) },
    { "ZKMPStopPlayName", reinterpret_cast<FARPROC>(&ZKMPStopPlayName) },
    { "ZKMPStopPlayID", reinterpret_cast<FARPROC>(&ZKMPStopPlayID) },
    { "ZKMPCloseAll", reinterpret_cast<FARPROC>(&ZKMPCloseAll) },
    { "ZKMPDeleteMusic", reinterpret_cast<FARPROC>(&ZKMPDeleteMusic) },
    { "ZKMPSetVolume", reinterpret_cast<FARPROC>(&ZKMPSetVolume) },
    { "ZKMPSetMute", reinterpret_cast<FARPROC>(&ZKMPSetMute) },
    { "ZKMPGetMute", reinterpret_cast<FARPROC>(&ZKMPGetMute) },
    { "ZKMPSetVolumeF", reinterpret_cast<FARPROC>(&ZKMPSetVolumeF) },
    { "ZKMPSetVolumeD", reinterpret_cast<FARPROC>(&ZKMPSetVolumeD) },
};
const BuiltinModule s_music = { "ZKMPDll.dll", s_aMusicExports, std::size(s_aMusicExports) };

// The exported name differs from the function's own name; a lookup goes by the string.
const BuiltinExport s_aSoundExports[] = {
    { "CreateSoundObject", reinterpret_cast<FARPROC>(&ZKSoundCreateSoundObject) },
};
const BuiltinModule s_sound = { "ZKSound.dll", s_aSoundExports, std::size(s_aSoundExports) };

} // namespace

BOOL WINAPI ZKMPInit()
{
    s_bInit = true;
    return TRUE;
}

BOOL WINAPI ZKMPIsValid() { return s_bInit ? TRUE : FALSE; }

// Returns the voice number, or 0 before ZKMPInit, for a null or unresolved path, or when no voice
// starts. A mode other than 1 plays the file once.
int WINAPI ZKMPPlayFile(LPCSTR pszPath, int nMode)
{
    std::string path;
    if (!s_bInit || !pszPath || !ToLinuxPath(pszPath, path))
        return 0;
    // Started before the lock is taken, so the lock covers no more than the list.
    const int voice = StartFileVoice(path, nMode == 1);
    if (!voice)
        return 0;
    std::lock_guard<std::mutex> guard(s_lock);
    // Without this the list would grow by one entry for every file played until ZKMPCloseAll.
    std::erase_if(s_vVoices, [](int v) { return !VoicePlaying(v); });
    s_vVoices.push_back(voice);
    return voice;
}

int WINAPI ZKMPCloseAll()
{
    std::lock_guard<std::mutex> guard(s_lock);
    for (int v : s_vVoices)
        StopVoice(v);
    s_vVoices.clear();
    return 1;
}

int WINAPI ZKMPStopPlayName() { return NotProvided("ZKMPStopPlayName"); }
int WINAPI ZKMPStopPlayID() { return NotProvided("ZKMPStopPlayID"); }
int WINAPI ZKMPDeleteMusic() { return NotProvided("ZKMPDeleteMusic"); }
int WINAPI ZKMPSetVolume() { return NotProvided("ZKMPSetVolume"); }
int WINAPI ZKMPSetMute() { return NotProvided("ZKMPSetMute"); }
int WINAPI ZKMPGetMute() { return NotProvided("ZKMPGetMute"); }
int WINAPI ZKMPSetVolumeF() { return NotProvided("ZKMPSetVolumeF"); }
int WINAPI ZKMPSetVolumeD() { return NotProvided("ZKMPSetVolumeD"); }

void RegisterMediaModules()
{
    static std::once_flag once;
    // A caller that arrives during the first registration waits for it to finish, so both modules
    // and the program are registered when this returns.
    std::call_once(once, [] {
        RegisterBuiltinModule(&s_music);
        RegisterBuiltinModule(&s_sound);
        RegisterBuiltinProgram("ZKMusic.exe", &MusicPlayerMain);
    });
}

} // namespace host

/*
 * Runs the music player as a hidden window with a message loop. A WM_COPYDATA message is decoded
 * into a record, which either starts a file on a new voice for its owner or stops that owner's
 * voices, and the result goes back to the sender. The voices are kept by owner in one map under a
 * lock. Destroying the window stops them all and ends the loop.
 */
#include "host/media/musicplayer.h"

#include "host/base/hostlog.h"
#include "host/media/audio.h"
#include "host/sys/path.h"
#include "host/user/message.h"
#include "host/user/window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace host {

namespace {

struct OwnedVoice {
    int nVoice;
    bool bLoop;
};
std::mutex s_lock;
std::map<DWORD, std::vector<OwnedVoice>> s_mapVoices; // owner to voices, oldest first

constexpr const char* kPlayerClass = "ZKMusicPlayer";

LRESULT CALLBACK PlayerProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        MusicRecord record;
        if (!cds || !DecodeMusicRecord(cds->dwData, cds->lpData, cds->cbData, record)) {
            HostLog("【ZKMusic】a malformed record was ignored");
            return FALSE;
        }
        return PlayMusicRecord(record) ? TRUE : FALSE;
    }
    if (msg == WM_DESTROY) {
        StopAllMusic();
        // Makes GetMessage return 0, which ends the loop in MusicPlayerMain.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

} // namespace

// Example: dwData 0x00010001 gives flags 1 (kMusicLoop) and a path; the bytes 34 12 00 00 61 00
// give owner 0x1234 and the path "a".
bool DecodeMusicRecord(ULONG_PTR dwData, const void* pData, DWORD cbData, MusicRecord& record)
{
    record = MusicRecord();
    record.dwFlags = static_cast<DWORD>(dwData >> 16) & 0xFFFF;
    record.bHasPath = (dwData & 0xFFFF) == 1;
    if (!pData || cbData < 4)
        return false;
    const BYTE* p = static_cast<const BYTE*>(pData);
    record.dwOwner = p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
    if (!record.bHasPath)
        return true;
    const char* path = reinterpret_cast<const char*>(p + 4);
    const size_t avail = cbData - 4;
    // The search stays within the received bytes, so a path without a terminator is refused, not
    // read past its end.
    const void* end = std::memchr(path, 0, avail);
    if (!end || end == path)
        return false;
    record.strPath.assign(path, static_cast<const char*>(end));
    return true;
}

bool PlayMusicRecord(const MusicRecord& record)
{
    std::lock_guard<std::mutex> guard(s_lock);
    // Makes an empty entry for a new owner, so a stop for an owner that plays nothing also
    // succeeds.
    std::vector<OwnedVoice>& voices = s_mapVoices[record.dwOwner];
    if (!record.bHasPath) {
        for (const OwnedVoice& v : voices)
            StopVoice(v.nVoice);
        s_mapVoices.erase(record.dwOwner);
        return true;
    }
    // Ended voices go first, so that they do not count towards the limit below.
    std::erase_if(voices, [](const OwnedVoice& v) { return !VoicePlaying(v.nVoice); });
    std::string path;
    if (!ToLinuxPath(record.strPath.c_str(), path)) {
        HostLog("【ZKMusic】no such file: %s", record.strPath.c_str());
        return false;
    }
    if (voices.size() >= kMusicVoicesPerOwner) {
        // New voices are added at the back, so the first match is the oldest. If all eight repeat,
        // the oldest of those is stopped instead.
        auto oldest = std::find_if(voices.begin(), voices.end(), [](const OwnedVoice& v) { return !v.bLoop; });
        if (oldest == voices.end())
            oldest = voices.begin();
        StopVoice(oldest->nVoice);
        voices.erase(oldest);
    }
    const bool bLoop = (record.dwFlags & kMusicLoop) != 0;
    const int voice = StartFileVoice(path, bLoop);
    if (voice)
        voices.push_back({ voice, bLoop });
    return voice != 0;
}

// Takes s_lock itself, so it must not be called with that lock held.
void StopAllMusic()
{
    std::lock_guard<std::mutex> guard(s_lock);
    for (auto& kv : s_mapVoices)
        for (const OwnedVoice& v : kv.second)
            StopVoice(v.nVoice);
    s_mapVoices.clear();
}

// Calls idle once a player window exists, found or newly made, so that whoever waits for it can
// send records from then on.
void MusicPlayerMain(std::function<void()> idle)
{
    if (FindWindow(kPlayerClass, kMusicPlayerTitle)) {
        idle();
        return;
    }
    static std::once_flag once;
    // The main may run again in the same process, while the window class needs registering just
    // once.
    std::call_once(once, [] {
        WNDCLASS wc {};
        wc.lpfnWndProc = &PlayerProc;
        wc.lpszClassName = kPlayerClass;
        RegisterClass(&wc);
    });
    HWND hWnd
        = CreateWindowEx(0, kPlayerClass, kMusicPlayerTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!hWnd) {
        HostLog("【ZKMusic】the player window was not made");
        return;
    }
    idle();
    MSG msg;
    // Stops on 0 (WM_QUIT) and also on -1, which GetMessage returns for an error.
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
}

} // namespace host

/*
 * Controls music in a separate player process by sending it one message for each play or stop.
 * Play settles the owner window, finds the player by its window title or starts it, then sends the
 * record that BuildMusicRecord packs. The owner and player windows are remembered between calls,
 * and the player's handle is checked again before it is reused. Without a player window the
 * request is dropped.
 */
#include "platform/MusicClient.h"

#include "host/base/cstring.h"
#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/media/audio.h"
#include "host/media/musiclib.h"
#include "host/sys/file.h"
#include "host/sys/program.h"
#include "host/user/message.h"
#include "host/user/window.h"
#include "platform/LangRsc.h"
#include "platform/LogFile.h"
#include "platform/SoundApp.h"

#include <cstring>

void BuildMusicRecord(LPCSTR path, BOOL loop, BOOL option, HWND owner, ULONG_PTR& dwData, std::vector<BYTE>& bytes)
{
    const DWORD flags = (loop ? 1u : 0u) | (option ? 0u : 16u);
    const bool hasPath = path && *path;
    // A looped file with the option off gives flags 1 | 16 = 17, so dwData is 0x110001; a stop
    // leaves the low bit 0.
    dwData = static_cast<ULONG_PTR>(flags) << 16 | (hasPath ? 1u : 0u);
    const DWORD number = host::HandleNumber(owner);
    // Low byte first: window number 0x00012345 becomes 45 23 01 00. With the path "a.mp3" the
    // record is 4 + 6 = 10 bytes.
    bytes.assign({ static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
        static_cast<BYTE>(number >> 24) });
    if (hasPath)
        bytes.insert(bytes.end(), path, path + std::strlen(path) + 1);
}

CMusicClient::CMusicClient() { host::RegisterMediaModules(); }

HWND CMusicClient::FindPlayer()
{
    // A closed player fails IsWindow, so one that was restarted is found again by its title. A
    // failed search stores null and the next call searches anew.
    if (m_hPlayer && IsWindow(m_hPlayer))
        return m_hPlayer;
    m_hPlayer = FindWindow(nullptr, "ZKMusic");
    return m_hPlayer;
}

BOOL CMusicClient::StartPlayer()
{
    CString folder;
    if (SoundAppHasSoundObject()) {
        folder = GetRegString("Software\\Zekora\\Game\\Share", "path", "") + "\\ZKSound";
    } else {
        char current[MAX_PATH] = {};
        GetCurrentDirectory(sizeof(current), current);
        folder = current;
    }
    CString command;
    command.Format("%s\\ZKMusic.exe", static_cast<LPCSTR>(folder));
    STARTUPINFO si {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi {};
    // CreateProcess may write into its command line, hence the buffer instead of a constant
    // string. The folder also becomes the player's working directory.
    if (!CreateProcess(nullptr, command.GetBuffer(0), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi)) {
        theLog.Printf("【CMusicClient::StartPlayer】%s not started, error %u", static_cast<LPCSTR>(command),
            static_cast<unsigned>(GetLastError()));
        return FALSE;
    }
    // FALSE can also mean that the process runs but was not idle within 200 ms, so Play looks for
    // the window whatever the result. Closing the handles does not end the process.
    const BOOL started = WaitForInputIdle(pi.hProcess, 200) == 0;
    CloseHandle(pi.hProcess);
    if (pi.hThread)
        CloseHandle(pi.hThread);
    return started;
}

BOOL CMusicClient::DropsFiles()
{
    // Until the player runs a play also starts it, which is not left out.
    return host::AudioOff() && FindPlayer() ? TRUE : FALSE;
}

void CMusicClient::Play(LPCSTR path, BOOL loop, BOOL option, HWND owner)
{
    try {
        if (!owner) {
            // The main window is asked for until it exists, then kept for later calls without an
            // owner.
            if (!m_hOwner)
                m_hOwner = SoundAppMainWindow();
            owner = m_hOwner;
        }
        HWND player = FindPlayer();
        if (!player) {
            StartPlayer();
            player = FindPlayer();
        }
        if (!player)
            return;
        ULONG_PTR data = 0;
        std::vector<BYTE> bytes;
        BuildMusicRecord(path, loop, option, owner, data, bytes);
        COPYDATASTRUCT cds { data, static_cast<DWORD>(bytes.size()), bytes.data() };
        // SendMessage returns after the player has handled the record, so the local bytes live
        // long enough.
        SendMessage(player, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    } catch (const std::exception& e) {
        theLog.Printf("【CMusicClient::Play】%s", e.what());
    } catch (...) {
        theLog.Printf("【CMusicClient::Play】failed");
    }
}

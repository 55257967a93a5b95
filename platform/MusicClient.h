// The platform's music-player process "ZKMusic.exe", driven by WM_COPYDATA records sent to its
// window titled "ZKMusic".
#pragma once

#include "host/base/types.h"

#include <vector>

// The record of a play or stop: dwData = flags << 16 | 1 with a path; the bytes are the owner's
// 32-bit window number, then the path with its terminator (4 bytes without a path).
// Flags: 1 repeats the file, 16 is set when the option is off.
void BuildMusicRecord(LPCSTR path, BOOL loop, BOOL option, HWND owner, ULONG_PTR& dwData, std::vector<BYTE>& bytes);

class CMusicClient {
public:
    CMusicClient();

    // Plays the file for the owner (0: the main window), or stops the owner's music without a
    // path. Starts the player when its window is not found.
    void Play(LPCSTR path, BOOL loop, BOOL option, HWND owner);
    // TRUE when the player runs and every file handed to it now would be dropped, the sound
    // device being off for good: a play can be left out, and with it the work that prepares it.
    BOOL DropsFiles();

private:
    HWND FindPlayer();
    BOOL StartPlayer();

    HWND m_hOwner = nullptr;
    HWND m_hPlayer = nullptr;
};

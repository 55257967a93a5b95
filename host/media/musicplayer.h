// "ZKMusic.exe", the platform's music-player process, built in: the record it takes by
// WM_COPYDATA and what it does with it. Each file plays on a voice of its own.
#pragma once

#include "host/base/types.h"

#include <functional>
#include <string>

namespace host {

// The record: dwData = flags << 16 | 1 when a path follows; the bytes are the owner window's
// 32-bit handle number, then the path and its terminator.
constexpr DWORD kMusicLoop = 0x01;
constexpr DWORD kMusicOptionOff = 0x10;

struct MusicRecord {
    DWORD dwFlags = 0;
    DWORD dwOwner = 0;
    bool bHasPath = false;
    std::string strPath; // Windows form, code page 936
};

// False for a record too short for its owner, a path flag without a terminated path, or a path
// flag with no path bytes.
bool DecodeMusicRecord(ULONG_PTR dwData, const void* pData, DWORD cbData, MusicRecord& record);

// Plays the record's file for its owner (repeating with kMusicLoop; the second option is not
// used by this player), or, without a path, stops everything that owner plays. A new file does
// not stop the owner's others: sound effects overlap, up to kMusicVoicesPerOwner at once, past
// which the oldest that does not repeat stops (a burst of records holds a few sounds, not one
// each). False when nothing could be started.
constexpr size_t kMusicVoicesPerOwner = 8;
bool PlayMusicRecord(const MusicRecord& record);
// Stops every file of every owner (the player closes).
void StopAllMusic();

// The title of the player's hidden window.
constexpr const char* kMusicPlayerTitle = "ZKMusic";
// The program's main, started by CreateProcess of "ZKMusic.exe": makes the hidden window that
// takes the records, then pumps its messages until the window is closed. A second start finds
// the first player's window and ends at once.
void MusicPlayerMain(std::function<void()> idle);

} // namespace host

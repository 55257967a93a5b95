// "ZKMPDll.dll", the platform's music library: files played on voices of the mixer device.
#pragma once

#include "host/base/types.h"

namespace host {

// Always succeeds: without a sound device the files are dropped as every sound is.
BOOL WINAPI ZKMPInit();
// Non-zero once initialised.
BOOL WINAPI ZKMPIsValid();
// Starts the file (Windows path) on a voice of its own; mode 1 repeats it until ZKMPCloseAll.
int WINAPI ZKMPPlayFile(LPCSTR pszPath, int nMode);
// Stops every file the library started.
int WINAPI ZKMPCloseAll();
// Resolved by the client and never called: they log and fail.
int WINAPI ZKMPStopPlayName();
int WINAPI ZKMPStopPlayID();
int WINAPI ZKMPDeleteMusic();
int WINAPI ZKMPSetVolume();
int WINAPI ZKMPSetMute();
int WINAPI ZKMPGetMute();
int WINAPI ZKMPSetVolumeF();
int WINAPI ZKMPSetVolumeD();

// Puts "ZKMPDll.dll" and "ZKSound.dll" into the module table and "ZKMusic.exe" among the
// programs; done once, whoever asks first.
void RegisterMediaModules();

} // namespace host

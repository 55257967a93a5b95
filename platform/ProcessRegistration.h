// The process registration that tells the game hall the client runs: a DWORD value named after
// the program under HKCU "Software\Zekora\Game\Share\Settings\MPID", and message 0x1212 to the
// hall's top-level window "switch window". A registration that stands when the process ends
// (exit, or a termination signal) is removed on the way out.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"

// set: the value name = the process id; else the value is deleted. Then 0x1212 with wParam set
// (1 or 0) is posted to "switch window" when it exists. TRUE.
BOOL WriteProcessRegistration(LPCSTR exeName, DWORD processId, BOOL set);
// The program's file name without its folder ("TAVK.exe").
CString GetProgramFileName();
// A registration made by WriteProcessRegistration and not removed since.
BOOL IsProcessRegistrationStanding();

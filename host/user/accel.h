// Keyboard accelerators: tables from the RT_ACCELERATOR resources of a resource library, and
// their translation into WM_COMMAND for a window.
#pragma once

#include "host/base/types.h"
#include "host/sys/module.h"
#include "host/user/message.h"

struct HACCEL__;
typedef HACCEL__* HACCEL;

#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

typedef struct tagACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
} ACCEL, *LPACCEL;

// Null, with a log line, when the module has no such table or its entries are malformed.
HACCEL LoadAccelerators(HINSTANCE hInstance, LPCSTR lpTableName);
HACCEL CreateAcceleratorTable(const ACCEL* paccel, int cAccel);
BOOL DestroyAcceleratorTable(HACCEL hAccel);
// A key-down (virtual keys, with Shift, Ctrl and Alt as the entry asks) or a character that
// the table names becomes WM_COMMAND (id, 1) sent to hWnd; TRUE when it did.
int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);

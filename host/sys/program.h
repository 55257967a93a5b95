// Processes the client starts: only the platform's built-in programs, each run on a thread of
// its own inside this process. Nothing is ever executed from a file.
#pragma once

#include "host/base/types.h"

#include <functional>

struct _SECURITY_ATTRIBUTES;

typedef struct _STARTUPINFO {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFO, *LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// The program is named by the application name, else by the first word of the command line
// (quoted or not), and found by its file name whatever its folder. hThread is null; close
// hProcess. An unknown program fails with ERROR_FILE_NOT_FOUND.
BOOL CreateProcess(LPCSTR lpApplicationName, LPSTR lpCommandLine, _SECURITY_ATTRIBUTES* lpProcessAttributes,
    _SECURITY_ATTRIBUTES* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
    LPCSTR lpCurrentDirectory, LPSTARTUPINFO lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
// 0 once the program said it is ready for input, WAIT_TIMEOUT, or WAIT_FAILED for a bad handle.
DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds);

namespace host {

// A built-in program's main runs on a new thread; it calls idle() once it takes input.
typedef void (*BuiltinProgramMain)(std::function<void()> idle);
void RegisterBuiltinProgram(const char* name, BuiltinProgramMain main);
// Tests hide a program so that starting it fails as a missing file does.
void HideBuiltinProgram(const char* name, bool hidden);

} // namespace host

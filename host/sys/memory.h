// GlobalMemoryStatus from /proc/meminfo. The client was a 32-bit program, so every size
// above 4 GiB reads as 0xFFFFFFFF, and the virtual space is the 2 GiB a 32-bit process had.
#pragma once

#include "host/base/types.h"

typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);

namespace host {

// The figures in bytes, before clamping (sysinfo fills what /proc/meminfo lacks).
struct MemoryFigures {
    ULONGLONG totalPhys = 0;
    ULONGLONG availPhys = 0;
    ULONGLONG totalSwap = 0;
    ULONGLONG freeSwap = 0;
};
MemoryFigures ReadMemoryFigures();

// Fills the record from the figures, clamping each size to 32 bits.
void FillMemoryStatus(const MemoryFigures& figures, MEMORYSTATUS& status);

} // namespace host

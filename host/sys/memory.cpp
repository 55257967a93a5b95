/*
 * Gathers memory and swap figures in bytes and turns them into the record a 32-bit Windows program
 * expects. ReadMemoryFigures takes sysinfo first and then lets each line found in /proc/meminfo
 * overwrite its figure; if both sources fail, the figures stay zero. FillMemoryStatus does the
 * arithmetic apart from the reading, on 64-bit values, and clamps last.
 */
#include "host/sys/memory.h"

#include <cstdio>
#include <cstring>
#include <sys/sysinfo.h>

namespace host {
namespace {

constexpr ULONGLONG kMax32 = 0xFFFFFFFFull;
constexpr ULONGLONG kVirtual32 = 0x7FFE0000ull; // the user space of a 32-bit process

SIZE_T Clamp(ULONGLONG v) { return static_cast<SIZE_T>(v > kMax32 ? kMax32 : v); }

} // namespace

MemoryFigures ReadMemoryFigures()
{
    MemoryFigures m;
    struct sysinfo si;
    if (sysinfo(&si) == 0) {
        ULONGLONG unit = si.mem_unit ? si.mem_unit : 1;
        m.totalPhys = si.totalram * unit;
        m.availPhys = (si.freeram + si.bufferram) * unit;
        m.totalSwap = si.totalswap * unit;
        m.freeSwap = si.freeswap * unit;
    }
    // MemAvailable counts the page cache that can be given back, as Windows' figure does.
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), f)) {
            unsigned long long kb = 0;
            if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1)
                m.totalPhys = kb * 1024;
            else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
                m.availPhys = kb * 1024;
            else if (std::sscanf(line, "SwapTotal: %llu kB", &kb) == 1)
                m.totalSwap = kb * 1024;
            else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1)
                m.freeSwap = kb * 1024;
        }
        std::fclose(f);
    }
    // Free must not exceed total: the load in FillMemoryStatus is unsigned arithmetic and would
    // wrap below zero.
    if (m.availPhys > m.totalPhys)
        m.availPhys = m.totalPhys;
    if (m.freeSwap > m.totalSwap)
        m.freeSwap = m.totalSwap;
    return m;
}

void FillMemoryStatus(const MemoryFigures& m, MEMORYSTATUS& status)
{
    status.dwLength = sizeof(MEMORYSTATUS);
    // Used share in percent, with the free share rounded to the nearest whole: 255 free of 1000
    // gives (25500 + 500) / 1000 = 26, so the load is 74. A total of zero gives 0 instead of a
    // division by zero.
    status.dwMemoryLoad
        = m.totalPhys ? static_cast<DWORD>(100 - (m.availPhys * 100 + m.totalPhys / 2) / m.totalPhys) : 0;
    status.dwTotalPhys = Clamp(m.totalPhys);
    status.dwAvailPhys = Clamp(m.availPhys);
    // The page file figure is the commit limit: memory and swap together.
    status.dwTotalPageFile = Clamp(m.totalPhys + m.totalSwap);
    status.dwAvailPageFile = Clamp(m.availPhys + m.freeSwap);
    status.dwTotalVirtual = Clamp(kVirtual32);
    status.dwAvailVirtual = Clamp(kVirtual32);
}

} // namespace host

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer)
{
    if (!lpBuffer)
        return;
    host::FillMemoryStatus(host::ReadMemoryFigures(), *lpBuffer);
}

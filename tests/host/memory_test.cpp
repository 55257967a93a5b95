/*
 * Checks how memory figures are turned into a MEMORYSTATUS, first with fixed inputs through
 * host::FillMemoryStatus and then with the running machine through GlobalMemoryStatus, where only
 * bounds can be tested.
 */
#include "host/sys/memory.h"

#include <gtest/gtest.h>

namespace {

constexpr ULONGLONG kGiB = 1024ull * 1024 * 1024;

struct MemoryCase {
    host::MemoryFigures figures;
    SIZE_T totalPhys, availPhys, totalPageFile, availPageFile;
    DWORD load;
};

TEST(GlobalMemoryStatusTest, SizesAbove4GiBClamp)
{
    // The page file results include physical memory: in the second row 2 GiB + 2 GiB reaches 4 GiB
    // and clamps, while 1 + 1 GiB available stays 2 GiB. Load comes from the unclamped figures, as
    // 8 of 16 GiB free gives 50 although both results clamp to the same value. A zero total gives
    // load 0.
    const MemoryCase cases[] = {
        { { 1 * kGiB, kGiB / 4, 0, 0 }, SIZE_T(kGiB), SIZE_T(kGiB / 4), SIZE_T(kGiB), SIZE_T(kGiB / 4), 75 },
        { { 2 * kGiB, kGiB, 2 * kGiB, kGiB }, SIZE_T(2 * kGiB), SIZE_T(kGiB), 0xFFFFFFFFu, SIZE_T(2 * kGiB), 50 },
        { { 16 * kGiB, 8 * kGiB, 0, 0 }, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 50 },
        { { 0, 0, 0, 0 }, 0, 0, 0, 0, 0 },
    };
    for (const MemoryCase& c : cases) {
        MEMORYSTATUS ms {};
        host::FillMemoryStatus(c.figures, ms);
        EXPECT_EQ(sizeof(MEMORYSTATUS), ms.dwLength);
        EXPECT_EQ(c.totalPhys, ms.dwTotalPhys);
        EXPECT_EQ(c.availPhys, ms.dwAvailPhys);
        EXPECT_EQ(c.totalPageFile, ms.dwTotalPageFile);
        EXPECT_EQ(c.availPageFile, ms.dwAvailPageFile);
        EXPECT_EQ(c.load, ms.dwMemoryLoad);
        EXPECT_LE(ms.dwAvailVirtual, ms.dwTotalVirtual);
        EXPECT_LT(ms.dwTotalVirtual, SIZE_T(2 * kGiB));
    }
}

TEST(GlobalMemoryStatusTest, ReadsThisMachine)
{
    MEMORYSTATUS ms {};
    GlobalMemoryStatus(&ms);
    EXPECT_EQ(sizeof(MEMORYSTATUS), ms.dwLength);
    EXPECT_GT(ms.dwTotalPhys, 0u);
    EXPECT_LE(ms.dwTotalPhys, 0xFFFFFFFFu);
    EXPECT_LE(ms.dwAvailPhys, ms.dwTotalPhys);
    EXPECT_LE(ms.dwMemoryLoad, 100u);
}

} // namespace

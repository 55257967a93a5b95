/*
 * Named shared memory is tested through the Win32 style calls: the mapping of a name to its system
 * form, the life of a block, and the refused requests. A block is created, viewed, opened a second
 * time by name and compared byte for byte, then views and handles are released step by step to
 * show what still works after each release.
 */
#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/sys/shm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The process id keeps test runs going on side by side from meeting in one block.
std::string UniqueName(const char* tag) { return std::string("tavk\\test/") + tag + "." + std::to_string(getpid()); }

TEST(SharedMemoryTest, NamesFollowTheHallConvention)
{
    EXPECT_EQ(host::SharedMemoryName("a/b\\c"), "/zekora.a_b_c");
    // 200 characters is the longest name taken, 208 with the prefix; one more gives an empty
    // result instead of a cut name.
    EXPECT_EQ(host::SharedMemoryName(std::string(200, 'x').c_str()), "/zekora." + std::string(200, 'x'));
    EXPECT_EQ(host::SharedMemoryName(std::string(201, 'x').c_str()), "");
    EXPECT_EQ(host::SharedMemoryName(""), "");
}

TEST(SharedMemoryTest, ReaderSeesWhatTheCreatorWrote)
{
    const std::string name = UniqueName("rw");
    HANDLE hCreate = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 496, name.c_str());
    ASSERT_NE(hCreate, nullptr);
    BYTE* w = static_cast<BYTE*>(MapViewOfFile(hCreate, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(w, nullptr);
    // The value wraps at 256, so i = 37 stores 259 - 256 = 3.
    for (int i = 0; i < 496; ++i)
        w[i] = static_cast<BYTE>(i * 7);

    HANDLE hOpen = OpenFileMapping(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(hOpen, nullptr);
    const BYTE* r = static_cast<const BYTE*>(MapViewOfFile(hOpen, FILE_MAP_READ, 0, 0, 496));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::memcmp(r, w, 496), 0);
    // A read-only handle gives no writable view; a view past the end and an odd offset fail.
    EXPECT_EQ(MapViewOfFile(hOpen, FILE_MAP_WRITE, 0, 0, 16), nullptr);
    // One byte more than the 496 the block was created with.
    EXPECT_EQ(MapViewOfFile(hOpen, FILE_MAP_READ, 0, 0, 497), nullptr);
    EXPECT_EQ(MapViewOfFile(hOpen, FILE_MAP_READ, 0, 16, 16), nullptr);

    EXPECT_TRUE(UnmapViewOfFile(r));
    EXPECT_FALSE(UnmapViewOfFile(r));
    EXPECT_TRUE(UnmapViewOfFile(w));
    EXPECT_TRUE(CloseHandle(hOpen));
    EXPECT_EQ(MapViewOfFile(hOpen, FILE_MAP_READ, 0, 0, 16), nullptr);

    // A second create opens the same block; closing the creator removes it.
    HANDLE hAgain = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 496, name.c_str());
    ASSERT_NE(hAgain, nullptr);
    // The handle is valid either way, so the error code is what tells an opened block from a new
    // one.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(hAgain));
    EXPECT_TRUE(CloseHandle(hCreate));
    EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(SharedMemoryTest, RefusesFileBackedAndUnnamedMappings)
{
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, nullptr), nullptr);
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "tavk.zero"), nullptr);
    EXPECT_EQ(CreateFileMapping(nullptr, nullptr, PAGE_READWRITE, 0, 16, "tavk.file"), nullptr);
}

} // namespace

/*
 * Checks unpacking of buffers that carry their unpacked size in front, and the one-time loading of
 * the library behind it. Pack builds the inputs, with a size that may be deliberately false. The
 * load result outlives a single call, so the tests reset it before they start; otherwise one
 * test's failed load would decide the next one's outcome.
 */
#include "platform/CompressLib.h"

#include "host/sys/module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {

// Writes the declared size as four bytes, lowest first, then the zlib stream: 5000 is 0x1388 and
// gives 88 13 00 00. The size is separate from the data so that a test can declare a wrong one.
std::vector<BYTE> Pack(const std::vector<BYTE>& raw, DWORD declared)
{
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::vector<BYTE> out(4 + n);
    compress(out.data() + 4, &n, raw.data(), static_cast<uLong>(raw.size()));
    // The buffer was sized for the worst case; compress has since put the real length in n.
    out.resize(4 + n);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(declared >> (8 * i));
    return out;
}

class CompressLibTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCompressLibraryForTest(); }
    void TearDown() override
    {
        // The module is made visible again before the reset, so the next load attempt can find it.
        host::HideBuiltinModule("ZKCompress.dll", false);
        ResetCompressLibraryForTest();
    }
};

TEST_F(CompressLibTest, RoundTripSetsTheLength)
{
    std::vector<BYTE> raw(5000);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<BYTE>(i * 7 % 251);
    std::vector<BYTE> packed = Pack(raw, static_cast<DWORD>(raw.size()));
    int length = static_cast<int>(packed.size());
    // The length goes in as the packed size and comes back as the unpacked one; the caller owns
    // the array and frees it with delete[].
    BYTE* out = UnpackSizedBuffer(packed.data(), &length);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(length, static_cast<int>(raw.size()));
    EXPECT_EQ(std::vector<BYTE>(out, out + length), raw);
    delete[] out;
}

TEST_F(CompressLibTest, BadInputsAreRefused)
{
    const std::vector<BYTE> raw(100, 'x');
    // One byte short of the size field, so there is nothing to unpack and the length stays as it
    // was.
    const BYTE three[3] = { 1, 0, 0 };
    int length = 3;
    EXPECT_EQ(UnpackSizedBuffer(three, &length), nullptr);
    EXPECT_EQ(length, 3);

    std::vector<BYTE> huge = Pack(raw, 0xFFFFFFF0u);
    length = static_cast<int>(huge.size());
    EXPECT_EQ(UnpackSizedBuffer(huge.data(), &length), nullptr);

    std::vector<BYTE> small = Pack(raw, 50); // the stream does not fit its declared size
    length = static_cast<int>(small.size());
    EXPECT_EQ(UnpackSizedBuffer(small.data(), &length), nullptr);

    std::vector<BYTE> damaged = Pack(raw, 100);
    // Bytes 4 and 5 are the zlib header, so this damages the compressed data behind an intact
    // header.
    damaged[6] ^= 0xFF;
    length = static_cast<int>(damaged.size());
    EXPECT_EQ(UnpackSizedBuffer(damaged.data(), &length), nullptr);
}

TEST_F(CompressLibTest, FailedLoadIsNeverRetried)
{
    host::HideBuiltinModule("ZKCompress.dll", true);
    EXPECT_FALSE(LoadCompressLibrary());
    host::HideBuiltinModule("ZKCompress.dll", false);
    // The module can be found again here, so this result comes from the remembered first failure.
    EXPECT_FALSE(LoadCompressLibrary());
    std::vector<BYTE> packed = Pack(std::vector<BYTE>(10, 1), 10);
    int length = static_cast<int>(packed.size());
    EXPECT_EQ(UnpackSizedBuffer(packed.data(), &length), nullptr);
}

TEST(CompressLibConcurrencyTest, FirstCallsFromSeveralThreadsLoadOnce)
{
    ResetCompressLibraryForTest();
    const std::vector<BYTE> raw(300, 'z');
    std::vector<BYTE> packed = Pack(raw, 300);
    std::atomic<int> good { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each thread has its own length because the call overwrites it; the packed bytes are
            // shared and only read.
            int length = static_cast<int>(packed.size());
            BYTE* out = UnpackSizedBuffer(packed.data(), &length);
            if (out && length == 300 && out[299] == 'z')
                ++good;
            delete[] out;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 8);
}

} // namespace

/*
 * Checks the launch record in its three forms: the struct, the fixed block of kSize bytes and the
 * command line. Encoding is compared with literal bytes and decoded back; parsing takes either 14
 * or 15 arguments, or two, the second naming a shared memory block that holds an encoded record.
 * Both ways of parsing store into the global g_launchParams, so tests reset it before they look
 * for leftovers. Seats count from one outside and from zero once stored.
 */
#include "host/base/handle.h"
#include "host/sys/shm.h"
#include "platform/LaunchParams.h"
#include "platform/LogFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace LaunchParamsLayout;

// Each multi-byte number has differing bytes, so a swapped byte order would show in the encoded
// block; the -2 checks that the sign survives.
LaunchParams Sample()
{
    LaunchParams lp;
    lp.nSeat = 0x01020304;
    std::strcpy(lp.szUserName, "ann");
    std::strcpy(lp.szNickName, "\xB0\xA2\xC4\xC8"); // 阿娜
    std::strcpy(lp.szLoginField1, "f1");
    lp.wLoginValue = 0xA1B2;
    std::strcpy(lp.szLoginField2, "f2");
    std::strcpy(lp.szServerHost, "127.0.0.1");
    lp.wServerPort = 0x1F90;
    std::strcpy(lp.szReserved, "r");
    std::strcpy(lp.szChatHost, "chat");
    lp.wChatPort = 0x2233;
    std::strcpy(lp.szChatColumn3, "c3");
    lp.nChatColumn4 = -2;
    lp.nMode = 0x0A0B0C0D;
    return lp;
}

TEST(LaunchParamsTest, EncodesEveryFieldAtItsOffset)
{
    BYTE out[kSize];
    // With this fill a byte the encoder skips stays 0xCC, so the zeros expected below, the unnamed
    // gaps included, must have been written by it.
    std::memset(out, 0xCC, sizeof out);
    EncodeLaunchParams(Sample(), out);
    // Pairs of an offset and the bytes expected there, numbers low byte first: port 0x1F90 at 166
    // is 90 1F.
    const std::vector<std::pair<size_t, std::vector<BYTE>>> golden = {
        { 0, { 0x04, 0x03, 0x02, 0x01 } }, { 4, { 'a', 'n', 'n', 0 } }, { 24, { 0xB0, 0xA2, 0xC4, 0xC8, 0 } },
        { 44, { 'f', '1', 0 } }, { 84, { 0xB2, 0xA1 } }, { 86, { 'f', '2', 0 } },
        { 126, { '1', '2', '7', '.', '0', '.', '0', '.', '1', 0 } }, { 166, { 0x90, 0x1F } }, { 168, { 'r', 0 } },
        { 424, { 'c', 'h', 'a', 't', 0 } }, { 464, { 0x33, 0x22 } }, { 466, { 'c', '3', 0 } },
        { 482, { 0, 0 } }, // unnamed
        { 484, { 0xFE, 0xFF, 0xFF, 0xFF } }, { 488, { 0x0D, 0x0C, 0x0B, 0x0A } }, { 492, { 0, 0, 0, 0 } }, // unnamed
    };
    for (const auto& [at, bytes] : golden)
        for (size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(out[at + i], bytes[i]) << "offset " << at + i;
    // Text fields are zero after their text.
    for (size_t i = 4 + 3; i < 24; ++i)
        EXPECT_EQ(out[i], 0) << i;

    LaunchParams back;
    ASSERT_TRUE(DecodeLaunchParams(out, sizeof out, back));
    BYTE again[kSize];
    // Comparing encoded bytes rather than structs leaves out struct padding and whatever lies
    // behind a text's terminator.
    EncodeLaunchParams(back, again);
    EXPECT_EQ(std::memcmp(out, again, kSize), 0);
}

TEST(LaunchParamsTest, DecodeTerminatesTextsAndRefusesShortBlocks)
{
    // No field in this block has a terminator, so decoding must put one in the last byte of each:
    // the 20-byte user name keeps 19 letters, the 256-byte field 255.
    std::vector<BYTE> block(kSize, 'A');
    LaunchParams lp;
    EXPECT_FALSE(DecodeLaunchParams(block.data(), kSize - 1, lp));
    ASSERT_TRUE(DecodeLaunchParams(block.data(), kSize, lp));
    EXPECT_EQ(std::strlen(lp.szUserName), 19u);
    EXPECT_EQ(std::strlen(lp.szLoginField1), 39u);
    EXPECT_EQ(std::strlen(lp.szReserved), 255u);
    EXPECT_EQ(std::strlen(lp.szChatColumn3), 15u);
}

// Arguments 0 to 13 (and 14): program, seat, user, nick, f1, value, f2, host, port, reserved,
// chat host, chat port, column 3, column 4 [, mode].
std::vector<const char*> Args(const char* seat, const char* user = "ann", const char* mode = nullptr)
{
    std::vector<const char*> v = { "tavk", seat, user, "nick", "secret-1", "7", "secret-2", "10.0.0.1", "8000",
        "reserved", "chat.host", "9000", "col3", "-5" };
    if (mode)
        v.push_back(mode);
    return v;
}

// There is no null pointer after the last argument as in a real argv, so the count is the only
// bound the parser has.
BOOL Parse(const std::vector<const char*>& v) { return ParseLaunchParams(static_cast<int>(v.size()), v.data()); }

TEST(LaunchParamsTest, ParsesFourteenAndFifteenArguments)
{
    g_launchParams = LaunchParams();
    ASSERT_TRUE(Parse(Args("1")));
    EXPECT_EQ(g_launchParams.nSeat, 0);
    EXPECT_STREQ(g_launchParams.szUserName, "ann");
    EXPECT_STREQ(g_launchParams.szNickName, "nick");
    EXPECT_STREQ(g_launchParams.szLoginField1, "secret-1");
    EXPECT_EQ(g_launchParams.wLoginValue, 7);
    EXPECT_STREQ(g_launchParams.szLoginField2, "secret-2");
    EXPECT_STREQ(g_launchParams.szServerHost, "10.0.0.1");
    EXPECT_EQ(g_launchParams.wServerPort, 8000);
    EXPECT_STREQ(g_launchParams.szReserved, "reserved");
    EXPECT_STREQ(g_launchParams.szChatHost, "chat.host");
    EXPECT_EQ(g_launchParams.wChatPort, 9000);
    EXPECT_STREQ(g_launchParams.szChatColumn3, "col3");
    EXPECT_EQ(g_launchParams.nChatColumn4, -5);
    EXPECT_EQ(g_launchParams.nMode, 0);

    ASSERT_TRUE(Parse(Args("6", "ann", "3")));
    EXPECT_EQ(g_launchParams.nSeat, 5);
    EXPECT_EQ(g_launchParams.nMode, 3);
}

TEST(LaunchParamsTest, SeatsAndWidths)
{
    // The stored value counts only when ok is TRUE; the -1 of refused rows is never compared.
    struct Case {
        const char* seat;
        BOOL ok;
        int stored;
    };
    for (const Case& c : { Case { "1", TRUE, 0 }, Case { "4", TRUE, 3 }, Case { "8", TRUE, 7 }, Case { "9", TRUE, 8 },
             Case { "65536", TRUE, 65535 }, Case { "0", FALSE, -1 }, Case { "-1", FALSE, -1 }, Case { "x", FALSE, -1 },
             // Seats that once wrapped to -1 and -2, or past the request's 16-bit field.
             Case { "4294967296", FALSE, -1 }, Case { "4294967295", FALSE, -1 }, Case { "65537", FALSE, -1 },
             Case { "3x", FALSE, -1 }, Case { " 3", FALSE, -1 }, Case { "", FALSE, -1 } }) {
        g_launchParams = LaunchParams();
        // 42 is neither the default nor a result of any row, so it shows whether the seat was
        // written.
        g_launchParams.nSeat = 42;
        EXPECT_EQ(Parse(Args(c.seat)), c.ok) << c.seat;
        EXPECT_EQ(g_launchParams.nSeat, c.ok ? c.stored : 42) << c.seat; // a refused line changes nothing
    }
    // A 25-character user name keeps its first 19; a cut never splits a double-byte character.
    ASSERT_TRUE(Parse(Args("1", "abcdefghijklmnopqrstuvwxy")));
    // The field has 20 bytes, one of them for the terminator.
    EXPECT_STREQ(g_launchParams.szUserName, "abcdefghijklmnopqrs");
    ASSERT_TRUE(Parse(Args("1", "abcdefghijklmnopqr\xB0\xA2")));
    // 18 letters and one two-byte character make 20 bytes. A plain cut at 19 would leave the first
    // half of the character, so all of it goes.
    EXPECT_STREQ(g_launchParams.szUserName, "abcdefghijklmnopqr");
    // Other counts.
    for (int n : { 0, 1, 3, 13, 16 }) {
        // Starts from 15 arguments and cuts or pads to n. Two is not among the counts because it
        // selects the shared block, and 14 and 15 are the valid ones.
        std::vector<const char*> v = Args("1", "ann", "1");
        v.resize(static_cast<size_t>(n), "1");
        EXPECT_FALSE(Parse(v)) << n;
    }
}

TEST(LaunchParamsTest, PortsAndTheModeAreWholeNumbersInRange)
{
    struct Case {
        size_t arg; // 8 server port, 11 chat port, 14 mode
        const char* text;
        BOOL ok;
    };
    // The two ports differ at zero: the server port refuses it, the chat port takes it. The mode
    // covers a signed 32-bit int, so 2147483647 passes and one more is refused.
    for (const Case& c : { Case { 8, "65535", TRUE }, Case { 8, "1", TRUE }, Case { 8, "70000", FALSE },
             Case { 8, "0", FALSE }, Case { 8, "-1", FALSE }, Case { 8, "8000x", FALSE }, Case { 11, "0", TRUE },
             Case { 11, "65536", FALSE }, Case { 11, "9000 ", FALSE }, Case { 14, "-7", TRUE },
             Case { 14, "2147483647", TRUE }, Case { 14, "2147483648", FALSE }, Case { 14, "3x", FALSE } }) {
        std::vector<const char*> v = Args("2", "ann", "0");
        v[c.arg] = c.text;
        g_launchParams = LaunchParams();
        EXPECT_EQ(Parse(v), c.ok) << c.arg << " " << c.text;
        if (!c.ok) {
            // Seat "2" would have been stored as 1, so 0 means the parser stopped before storing,
            // even when the bad argument comes long after the seat.
            EXPECT_EQ(g_launchParams.nSeat, 0) << c.text; // nothing stored
        }
    }
    ASSERT_TRUE(Parse(Args("2", "ann", "-7")));
    EXPECT_EQ(g_launchParams.nMode, -7);
}

TEST(LaunchParamsTest, CredentialsStayOutOfTheLog)
{
    char path[] = "/tmp/tavk_launch_log_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string old = theLog.GetFileName();
    theLog.SetFileName(path);
    // Seat 0 is refused while the line carries "secret-1" and "secret-2", so the report of the
    // refusal is what could leak them.
    EXPECT_FALSE(Parse(Args("0")));
    const char* block[] = { "tavk", "no.such.block" };
    EXPECT_FALSE(ParseLaunchParams(2, block));
    theLog.SetFileName(old.c_str());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    // Without this check an empty log would pass the search below and prove nothing.
    EXPECT_FALSE(text.str().empty());
    EXPECT_EQ(text.str().find("secret"), std::string::npos);
}

// Puts an encoded record into a named shared memory block and has the parser open it by name. The
// process id in the name keeps test runs side by side apart, and m_hMap stays open until TearDown
// because the block lives only as long as something holds it.
class LaunchBlockTest : public ::testing::Test {
protected:
    void Make(size_t size, int seat, WORD port = 0x1F90)
    {
        m_strName = "tavk.launch." + std::to_string(getpid());
        m_hMap = CreateFileMapping(
            INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size), m_strName.c_str());
        ASSERT_NE(m_hMap, nullptr);
        BYTE* view = static_cast<BYTE*>(MapViewOfFile(m_hMap, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_NE(view, nullptr);
        LaunchParams lp = Sample();
        lp.nSeat = seat;
        lp.wServerPort = port;
        BYTE bytes[kSize];
        EncodeLaunchParams(lp, bytes);
        // A block made smaller than the record gets only the part that fits.
        std::memcpy(view, bytes, std::min(size, kSize));
        UnmapViewOfFile(view);
    }
    void TearDown() override
    {
        if (m_hMap)
            CloseHandle(m_hMap);
    }
    BOOL Parse()
    {
        const char* argv[] = { "tavk", m_strName.c_str() };
        return ParseLaunchParams(2, argv);
    }
    std::string m_strName;
    HANDLE m_hMap = nullptr;
};

TEST_F(LaunchBlockTest, TakesTheRecordAndLowersTheSeat)
{
    // The block may be larger than the record; only its start counts.
    Make(4096, 3);
    g_launchParams = LaunchParams();
    ASSERT_TRUE(Parse());
    EXPECT_EQ(g_launchParams.nSeat, 2);
    EXPECT_STREQ(g_launchParams.szNickName, "\xB0\xA2\xC4\xC8");
    EXPECT_EQ(g_launchParams.wServerPort, 0x1F90);
    EXPECT_EQ(g_launchParams.nMode, 0x0A0B0C0D);
}

TEST_F(LaunchBlockTest, RefusesAShortBlockAndSeatsOrPortsOutOfRange)
{
    Make(kSize - 1, 3);
    g_launchParams = LaunchParams();
    EXPECT_FALSE(Parse());
    EXPECT_EQ(g_launchParams.nSeat, 0);
    struct Case {
        int seat;
        WORD port;
        BOOL ok;
    };
    // 65536 is the highest seat taken and is stored as 65535; one more is refused, as on the
    // command line. The last row has a good seat, so only its port of 0 can cause the refusal.
    for (const Case& c : { Case { 0, 8000, FALSE }, Case { -1, 8000, FALSE }, Case { 0x7FFFFFFF, 8000, FALSE },
             Case { 65537, 8000, FALSE }, Case { 65536, 8000, TRUE }, Case { 3, 0, FALSE } }) {
        // The name is the same for every row, and creating a mapping under a name still in use
        // would open the old block with its old size. The null keeps TearDown from closing the
        // handle twice should Make fail early.
        CloseHandle(m_hMap);
        m_hMap = nullptr;
        Make(kSize, c.seat, c.port);
        g_launchParams = LaunchParams();
        EXPECT_EQ(Parse(), c.ok) << c.seat << " " << c.port;
        EXPECT_EQ(g_launchParams.nSeat, c.ok ? c.seat - 1 : 0) << c.seat;
    }
}

} // namespace

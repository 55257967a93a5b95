/*
 * Drives a client socket over a loopback connection to check what happens when the server installs
 * x86 filter routines for its traffic. A test first writes a PLATMSG_SET_FILTERS frame carrying
 * two start states and two routines, then sends frames either way and compares them with a C++
 * model of the same keystream. Client events run only while the test pumps, so results are awaited
 * with PumpUntil and then read from the recorders for frames, closes and message boxes. A routine
 * that faults, overspends or is badly described must end in one close, one box and no further
 * dispatch.
 */
#include "host/sys/module.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/X86Filter.h"
#include "platform/ZKSocket.h"
#include "resource_files.h"
#include "x86_routines.h"
#include "zksocket_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace testing_zk;

namespace {

// Passes the length explicitly, because machine code may hold zero bytes that would end a C
// string.
template <size_t N> std::string Code(const unsigned char (&a)[N])
{
    return std::string(reinterpret_cast<const char*>(a), N);
}

// What the xor_key routine computes: b ^= key; key = rol(key, 3) + 0x9E3779B9.
void XorKey(std::string& d, DWORD& key)
{
    // Only the low byte of the key touches the data, and the key moves on after each byte. From
    // 0x13572468 the first byte is XORed with 0x68, the next key is 0x9AB92340 + 0x9E3779B9 =
    // 0x38F09CF9 after the carry is dropped, and the second byte is XORed with 0xF9. The key is a
    // reference, so a later call carries on where this one stopped.
    for (char& c : d) {
        c = static_cast<char>(static_cast<BYTE>(c) ^ static_cast<BYTE>(key));
        key = ((key << 3) | (key >> 29)) + 0x9E3779B9u;
    }
}

std::string SetFilters(DWORD sendState, DWORD recvState, const std::string& sendCode, const std::string& recvCode)
{
    // The payload is a 16-byte head of two states and two sizes, then both routines back to back.
    // The send side comes first in each pair.
    return Frame(PLATMSG_SET_FILTERS,
        U32(sendState) + U32(recvState) + U32(static_cast<DWORD>(sendCode.size()))
            + U32(static_cast<DWORD>(recvCode.size())) + sendCode + recvCode);
}

std::string Random(std::mt19937& rng, size_t n)
{
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

std::string ReadFile(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    // A log that was never written yields an empty string, so the searches in it fail instead of
    // the read.
    text << in.rdbuf();
    return text.str();
}

class ZKSocketFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hLib = LoadLibrary(testing_platform::ResDll().c_str());
        AfxSetResourceHandle(m_hLib);
        unlink(kLog);
        m_strOldLog = theLog.GetFileName();
        theLog.SetFileName(kLog);
    }
    void TearDown() override
    {
        theLog.SetFileName(m_strOldLog.c_str());
        unlink(kLog);
        AfxSetResourceHandle(nullptr);
        if (m_hLib)
            FreeLibrary(m_hLib);
    }
    std::vector<UINT> BoxIds() const
    {
        std::vector<UINT> ids;
        for (auto& b : boxes.boxes)
            ids.push_back(b.nStringId);
        return ids;
    }
    // Expects exactly one close and one box, so a fault reported twice fails too. A timeout in the
    // ASSERT leaves only this helper; the calling test runs on.
    void ExpectClosedWithOwnError()
    {
        ASSERT_TRUE(PumpUntil([&] { return !sock.closes.empty(); }));
        EXPECT_EQ(sock.closes, std::vector<int>({ ZKERR_BAD_FRAME }));
        EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29906 }));
        EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
        EXPECT_FALSE(sock.m_bSendFilterOn);
        EXPECT_FALSE(sock.m_bRecvFilterOn);
    }

    // One log per process: ctest runs the tests of this suite side by side in one folder.
    const std::string m_strLog = "zksocket_filter_" + std::to_string(getpid()) + ".log";
    // Points into m_strLog, so that member must stay declared above this one and must not change.
    const char* const kLog = m_strLog.c_str();
    std::string m_strOldLog;
    HMODULE m_hLib = nullptr;
    // Declared before the socket and so destroyed after it: a box raised while the socket is torn
    // down still finds the recorder.
    CMessageBoxRecorder boxes;
    TestSocket sock;
};

// ---- Installed filters ----------------------------------------------------------------------------

TEST_F(ZKSocketFilterTest, XorPairFiltersBothWaysAcrossFramesAndChunkings)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    std::mt19937 rng(352);
    DWORD serverSendKey = 0x13572468u; // the client's receive state
    DWORD serverRecvKey = 0xCAFEF00Du; // the client's send state
    const std::string xorCode = Code(k_x86_xor_key);
    std::vector<std::pair<DWORD, std::string>> sent;
    std::string stream;
    for (int i = 0; i < 40; ++i) {
        // Every third id has its top bit set, and every fifth payload is empty, so the ids and
        // lengths at the edges pass through the filter as well.
        const DWORD id = i % 3 == 0 ? (0x80000100u + static_cast<DWORD>(i)) : (0x300u + static_cast<DWORD>(i));
        std::string payload = Random(rng, i % 5 == 0 ? 0 : rng() % 700);
        sent.push_back({ id, payload });
        std::string f = Frame(id, payload, static_cast<DWORD>(i));
        // The key runs on from frame to frame. A client that restarted its state at a frame
        // boundary would garble everything after the first frame.
        XorKey(f, serverSendKey);
        stream += f;
    }
    // The first filtered byte follows the 352 frame in the same write.
    const size_t firstPart = 1 + rng() % 30;
    // The receive state is written out as a literal because serverSendKey has already advanced
    // over the whole stream. The install frame itself travels unfiltered.
    ASSERT_TRUE(conn.Write(SetFilters(serverRecvKey, 0x13572468u, xorCode, xorCode) + stream.substr(0, firstPart)));
    for (size_t at = firstPart; at < stream.size();) {
        // Pieces of 1 to 3 bytes split the frame heads, and pieces of up to 200 bytes can span
        // several frames. Neither may disturb the key.
        const size_t n = std::min<size_t>(stream.size() - at, 1 + rng() % (rng() % 2 ? 3 : 200));
        ASSERT_TRUE(conn.Write(stream.substr(at, n)));
        at += n;
        PumpFor(static_cast<int>(rng() % 3));
    }
    // Also stops on a close, so a broken stream fails at once instead of waiting out the time
    // limit. The extra frame is the install frame at index 0.
    ASSERT_TRUE(PumpUntil([&] { return sock.seen.size() == sent.size() + 1 || !sock.closes.empty(); }));
    ASSERT_TRUE(sock.closes.empty());
    EXPECT_EQ(sock.seen[0].id, PLATMSG_SET_FILTERS);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sock.seen[i + 1].id, sent[i].first) << i;
        EXPECT_EQ(sock.seen[i + 1].payload, sent[i].second) << i;
    }

    // Outgoing: whole frames filtered in wire order, the caller's bytes untouched.
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        const std::string plain = Frame(0x700u + static_cast<DWORD>(i), Random(rng, rng() % 900));
        HeapFrame f(plain);
        ASSERT_TRUE(sock.Request(f.p, nullptr, 0));
        EXPECT_EQ(std::memcmp(f.p, plain.data(), plain.size()), 0);
        expected += plain;
    }
    std::string wire = conn.Read(expected.size());
    ASSERT_EQ(wire.size(), expected.size());
    // XOR undoes itself, so one pass with the client's start state restores the text. It matches
    // only if the 12 frames were filtered in the order sent, with no byte skipped or filtered
    // twice.
    XorKey(wire, serverRecvKey);
    EXPECT_EQ(wire, expected);
    EXPECT_TRUE(boxes.boxes.empty());
}

// ---- Faults -------------------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    std::string code;
};

TEST_F(ZKSocketFilterTest, FaultingReceiveFilterClosesAndDispatchesNothing)
{
    const FaultCase cases[] = {
        { "endless", Code(k_x86_fault_endless) },
        { "int80", Code(k_x86_fault_int80) },
        { "write_oob", Code(k_x86_fault_write_oob) },
    };
    for (const FaultCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        sock.seen.clear();
        sock.closes.clear();
        boxes.boxes.clear();
        // Each case starts with a new log, otherwise a line left by the previous routine could
        // satisfy the searches below.
        unlink(kLog);
        theLog.SetFileName(kLog);
        Connection conn(sock);
        ASSERT_TRUE(conn.ok);
        // The send routine is a good one, so the fault can only come from the receive side. The
        // frame behind the install arrives in the same write and is the first data to be filtered.
        ASSERT_TRUE(conn.Write(SetFilters(0, 0, Code(k_x86_xor_key), fc.code) + Frame(0x301, "plain text")));
        ExpectClosedWithOwnError();
        ASSERT_EQ(sock.seen.size(), 1u);
        EXPECT_EQ(sock.seen[0].id, PLATMSG_SET_FILTERS);
        char crc[32];
        // The log must identify the routine by checksum and size, which tells the three cases
        // apart.
        std::snprintf(crc, sizeof crc, "CRC-32 0x%08X", CX86Filter::Crc32(fc.code.data(), fc.code.size()));
        const std::string log = ReadFile(kLog);
        EXPECT_NE(log.find("【CZKSocket::FilterIncoming】filter fault"), std::string::npos) << log;
        EXPECT_NE(log.find(crc), std::string::npos) << log;
        EXPECT_NE(log.find("routine " + std::to_string(fc.code.size()) + " bytes"), std::string::npos) << log;
    }
}

TEST_F(ZKSocketFilterTest, AFilterSpendingItsBudgetOnEveryTinyFrameCloses)
{
    // Each call stays inside its own budget; the rate over what was filtered does not.
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    const std::string spend = Code(k_x86_spend_budget);
    ASSERT_TRUE(conn.Write(SetFilters(0, 0, Code(k_x86_xor_key), spend)));
    ASSERT_TRUE(PumpUntil([&] { return sock.m_bRecvFilterOn; }));
    // One empty frame is enough: 8 bytes at 4096 instructions each allow 32768, and the routine
    // spends 600002.
    ASSERT_TRUE(conn.Write(Frame(0x301, "")));
    ExpectClosedWithOwnError();
    EXPECT_EQ(sock.seen.size(), 1u); // only the 352
    const std::string log = ReadFile(kLog);
    EXPECT_NE(log.find("【CZKSocket::FilterIncoming】filter fault: 600002 instructions on the last 8 bytes filtered, "
                       "more than 4096 a byte; routine "
                  + std::to_string(spend.size()) + " bytes"),
        std::string::npos)
        << log;
}

TEST_F(ZKSocketFilterTest, FaultingSendFilterSendsNothingAndCloses)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    ASSERT_TRUE(conn.Write(SetFilters(0, 0, Code(k_x86_fault_endless), Code(k_x86_xor_key))));
    // Without this wait the request could go out before the install is dispatched, and the
    // faulting routine would not run.
    ASSERT_TRUE(PumpUntil([&] { return sock.m_bSendFilterOn; }));
    HeapFrame f(Frame(0x444, "secret"));
    EXPECT_FALSE(sock.Request(f.p, nullptr, 0));
    ExpectClosedWithOwnError();
    // Nothing may reach the wire, neither the plain frame nor a partly filtered one.
    EXPECT_EQ(conn.Read(1, 200), "");
    EXPECT_NE(ReadFile(kLog).find("【CZKSocket::FilterOutgoing】filter fault"), std::string::npos);
}

// ---- Bad installs ---------------------------------------------------------------------------------

TEST_F(ZKSocketFilterTest, BadSetFiltersPayloadCloses)
{
    const std::string xorCode = Code(k_x86_xor_key);
    auto sizes = [](DWORD s, DWORD r) { return U32(1) + U32(2) + U32(s) + U32(r); };
    // The first payload is one byte short of the 16-byte head. The next two claim 41 bytes of code
    // where 40 follow. In the wrapping case 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, exactly the 16
    // bytes present, so a plain 32-bit sum would accept it. The last is one byte over the 0x10000
    // limit.
    const std::pair<const char*, std::string> cases[] = {
        { "shorter than the sizes", std::string(15, '\0') },
        { "send routine past the payload", sizes(40, 1) + std::string(40, 'x') },
        { "receive routine past the payload", sizes(1, 40) + std::string(40, 'x') },
        { "sizes that wrap round", sizes(0xFFFFFFF0u, 0x20) + std::string(16, 'x') },
        { "empty send routine", sizes(0, static_cast<DWORD>(xorCode.size())) + xorCode },
        { "empty receive routine", sizes(static_cast<DWORD>(xorCode.size()), 0) + xorCode },
        { "routine above 64 KiB", sizes(0x10001, 1) + std::string(0x10001, '\xC3') + "\xC3" },
    };
    for (const auto& [name, payload] : cases) {
        SCOPED_TRACE(name);
        sock.seen.clear();
        sock.closes.clear();
        boxes.boxes.clear();
        Connection conn(sock);
        ASSERT_TRUE(conn.ok);
        ASSERT_TRUE(conn.Write(Frame(PLATMSG_SET_FILTERS, payload) + Frame(0x301, "after")));
        ExpectClosedWithOwnError();
        // The recorder still sees the rejected install frame, but not the one behind it.
        EXPECT_EQ(sock.seen.size(), 1u);
    }
}

TEST_F(ZKSocketFilterTest, RoutineOfExactly64KiBIsInstalled)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    std::string big = Code(k_x86_xor_key);
    // Pads with x86 nops to 65536 bytes, the largest size accepted; one more is refused in the
    // test above.
    big.resize(0x10000, '\x90');
    ASSERT_TRUE(conn.Write(SetFilters(0, 0, big, Code(k_x86_xor_key))));
    ASSERT_TRUE(PumpUntil([&] { return sock.m_bSendFilterOn || !sock.closes.empty(); }));
    EXPECT_TRUE(sock.closes.empty());
    EXPECT_TRUE(sock.m_bRecvFilterOn);
}

// ---- A sender on another thread -----------------------------------------------------------------

TEST(ZKSocketFilterConcurrency, SendFilterFaultOnWorkerFailsTheSendAndPostsTheClose)
{
    CMessageBoxRecorder boxes;
    TestSocket sock;
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    ASSERT_TRUE(conn.Write(SetFilters(0, 0, Code(k_x86_fault_int80), Code(k_x86_xor_key))));
    ASSERT_TRUE(PumpUntil([&] { return sock.m_bSendFilterOn; }));
    // Both start as TRUE, so the worker must really store a failure. They are read only after the
    // join.
    BOOL sent = TRUE;
    BOOL sentAgain = TRUE;
    std::thread worker([&] {
        HeapFrame f(Frame(0x445, "from the worker"));
        sent = sock.Request(f.p, nullptr, 0);
        sentAgain = sock.Request(f.p, nullptr, 0);
    });
    worker.join();
    EXPECT_FALSE(sent);
    EXPECT_FALSE(sentAgain);
    // The worker may only post the close. This thread has not pumped since, so a close or box seen
    // here would have run on the worker.
    EXPECT_TRUE(sock.closes.empty());
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_TRUE(PumpUntil([&] { return !sock.closes.empty(); }));
    EXPECT_EQ(sock.closes[0], ZKERR_BAD_FRAME);
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(conn.Read(1, 200), "");
}

} // namespace

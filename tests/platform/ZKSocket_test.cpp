/*
 * Checks how the socket cuts a byte stream into frames, inflates them, waits for replies and
 * closes, with a Connection playing the server on the loopback. A frame is an id, a payload
 * length, a status word if bit 31 of the id is set, and the payload; bit 30 marks a compressed
 * payload. What the server writes is read and dispatched while this thread pumps messages or waits
 * in Request, so a test must do one of them before it looks at seen or closes. Message boxes go to
 * a recorder, which answers in the user's place. Tests that need both ends at work run the server
 * on a thread and join it before reading its results.
 */
#include "platform/ZKSocket.h"

#include "host/base/time.h"
#include "host/sys/module.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "resource_files.h"
#include "zksocket_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

using namespace testing_zk;

namespace {

// Puts the raw size in front of a zlib stream. The size is a parameter of its own so that a test
// can announce a wrong one, such as 10 for 300 bytes.
std::string Compressed(const std::string& data, DWORD rawSize)
{
    // compressBound gives the worst case. compress then stores the real length in n, and the
    // buffer is cut to it.
    uLongf n = compressBound(data.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(n);
    return U32(rawSize) + out;
}

// Byte i is (7 * i + 13 * seed) mod 256; seed 1 begins 13, 20, 27. The bytes repeat after 256, so
// a lost or swapped piece shows unless it is a multiple of that. Seeds that are 256 apart give the
// same bytes.
std::string Pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 13) & 0xFF);
    return s;
}

class ZKSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resource strings come from this library, so it is loaded before a socket can raise a
        // box.
        m_hLib = LoadLibrary(testing_platform::ResDll().c_str());
        AfxSetResourceHandle(m_hLib);
    }
    void TearDown() override
    {
        // The handle is withdrawn before the library is freed, so nothing looks up strings in an
        // unloaded module.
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

    HMODULE m_hLib = nullptr;
    // Declared before the socket and so destroyed after it: the recorder is still in place while
    // the socket goes.
    CMessageBoxRecorder boxes;
    TestSocket sock;
};

// ---- Reassembly -------------------------------------------------------------------------------

struct Chunking {
    const char* name;
    std::vector<std::string> chunks; // written one at a time, each read before the next
    std::vector<std::pair<DWORD, std::string>> frames; // id and payload dispatched, in order
};

TEST_F(ZKSocketTest, ChunkingsReassembleWholeFrames)
{
    const std::string head = Frame(0x1234, "hello");
    const std::string body = Pattern(20, 1);
    const std::string byByte = Frame(7, body);
    // Bit 31 is set, so this header has 12 bytes and can be split between the length and the
    // status word.
    const std::string reply = Frame(0x80000005, "xyz", 9);
    std::vector<std::string> bytes;
    // The header goes in one piece and the 20 payload bytes follow singly, which makes 21 writes.
    for (char c : byByte.substr(8))
        bytes.push_back(std::string(1, c));
    std::vector<std::string> trickle = { byByte.substr(0, 8) };
    trickle.insert(trickle.end(), bytes.begin(), bytes.end());
    const Chunking cases[] = {
        { "header 1/3/4", { head.substr(0, 1), head.substr(1, 3), head.substr(4, 4), head.substr(8) },
            { { 0x1234, "hello" } } },
        { "payload byte by byte", trickle, { { 7, body } } },
        { "12-byte header in two steps", { reply.substr(0, 8), reply.substr(8, 4), reply.substr(12) },
            { { 0x80000005, "xyz" } } },
        { "two frames in one write", { Frame(0x10, "a") + Frame(0x11, "bc") }, { { 0x10, "a" }, { 0x11, "bc" } } },
        { "zero-length payloads", { Frame(513, "") + Frame(0x80000201, "", 3) }, { { 513, "" }, { 0x80000201, "" } } },
    };
    for (const Chunking& c : cases) {
        SCOPED_TRACE(c.name);
        // A new socket for each case, so that no half-read frame or recorded message carries over.
        TestSocket s;
        Connection conn(s);
        ASSERT_TRUE(conn.ok);
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            ASSERT_TRUE(conn.Write(c.chunks[i]));
            // The last chunk completes the frame, so the check for early dispatch stops before it.
            if (i + 1 < c.chunks.size()) {
                // Each piece is taken in before the next arrives; nothing is dispatched early.
                ASSERT_TRUE(PumpUntil([&] { return Unread(s) == 0; }));
                PumpFor(5);
                EXPECT_TRUE(s.seen.empty());
            }
        }
        ASSERT_TRUE(PumpUntil([&] { return s.seen.size() >= c.frames.size(); }));
        // Pumps on after the expected count is reached, to catch a frame that is dispatched twice.
        PumpFor(20);
        ASSERT_EQ(s.seen.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(s.seen[i].id, c.frames[i].first);
            EXPECT_EQ(s.seen[i].payload, c.frames[i].second);
        }
        EXPECT_TRUE(s.closes.empty());
    }
}

TEST_F(ZKSocketTest, NeverReadsPastTheCurrentFrame)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    const std::string second = Frame(0x80000022, "second", 4);
    ASSERT_TRUE(conn.Write(Frame(0x21, "first") + second));
    ASSERT_TRUE(PumpUntil([&] { return sock.seen.size() == 2; }));
    // Both frames were sent in one write. All 18 bytes of the second, 12 of header and 6 of
    // payload, must still be unread while the first is dispatched; a socket that reads ahead would
    // leave fewer.
    EXPECT_EQ(sock.seen[0].waitingAfter, second.size());
    EXPECT_EQ(sock.seen[1].waitingAfter, 0u);
    EXPECT_EQ(sock.seen[1].status, 4u);
}

TEST_F(ZKSocketTest, OversizedIncomingFrameClosesWithOwnError)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    // The length is chosen so that adding the 8-byte header wraps to 0 in 32 bits. It must be
    // refused from the header alone, as no payload ever follows.
    ASSERT_TRUE(conn.Write(U32(0x99) + U32(0xFFFFFFF8u)));
    ASSERT_TRUE(PumpUntil([&] { return !sock.closes.empty(); }));
    EXPECT_EQ(sock.closes, std::vector<int>({ ZKERR_BAD_FRAME }));
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29906 }));
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

// ---- Compressed frames ------------------------------------------------------------------------

TEST_F(ZKSocketTest, CompressedFramesInflate)
{
    const std::string data = Pattern(5000, 3);
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    // The handler sees id 0x100: bit 30 is removed once the payload has been inflated.
    ASSERT_TRUE(conn.Write(Frame(0x40000100, Compressed(data, 5000))));
    // With both bits set the status word stays outside the compressed part. The id becomes
    // 0x80000200, and 77 arrives unchanged.
    ASSERT_TRUE(conn.Write(Frame(0xC0000200, Compressed("status kept", 11), 77)));
    // A raw size of 0 is valid and gives an empty payload, not an error.
    ASSERT_TRUE(conn.Write(Frame(0x40000300, Compressed("", 0))));
    // The kick-out id has bit 30 and is never inflated.
    ASSERT_TRUE(conn.Write(Frame(0xFFFFFFFF, "\x01\x02\x03\x04\x05", 6)));
    ASSERT_TRUE(PumpUntil([&] { return sock.seen.size() == 4; }));
    EXPECT_EQ(sock.seen[0].id, 0x100u);
    EXPECT_EQ(sock.seen[0].payload, data);
    EXPECT_EQ(sock.seen[1].id, 0x80000200u);
    EXPECT_EQ(sock.seen[1].status, 77u);
    EXPECT_EQ(sock.seen[1].payload, "status kept");
    EXPECT_EQ(sock.seen[2].id, 0x300u);
    EXPECT_EQ(sock.seen[2].payload, "");
    EXPECT_EQ(sock.seen[3].id, 0xFFFFFFFFu);
    EXPECT_EQ(sock.seen[3].status, 6u);
    EXPECT_EQ(sock.seen[3].payload, "\x01\x02\x03\x04\x05");
    // The kick-out is acted on: the socket closes itself, once.
    EXPECT_EQ(sock.closes, std::vector<int>({ -1 }));
}

TEST_F(ZKSocketTest, BadCompressedFramesClose)
{
    std::string corrupt = Compressed(Pattern(300, 4), 300);
    // Bytes 0 to 3 are the raw size and 4 and 5 the zlib header, so byte 8 lies in the compressed
    // data. The announced size stays right, and the inflating itself has to fail.
    corrupt[8] ^= 0x55;
    const struct {
        const char* name;
        std::string frame;
    } cases[] = {
        { "corrupt stream", Frame(0x40000100, corrupt) },
        { "raw size above the limit", Frame(0x40000100, Compressed("abc", 0x7FFFFFFF)) },
        { "raw size too small", Frame(0x40000100, Compressed(Pattern(300, 5), 10)) },
        { "shorter than its raw-size word", Frame(0x40000100, "ab") },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSocket s;
        // A recorder for this case alone, so the single box counted below belongs to it.
        CMessageBoxRecorder rec;
        Connection conn(s);
        ASSERT_TRUE(conn.ok);
        ASSERT_TRUE(conn.Write(c.frame));
        ASSERT_TRUE(PumpUntil([&] { return !s.closes.empty(); }));
        EXPECT_TRUE(s.seen.empty());
        EXPECT_EQ(s.closes, std::vector<int>({ ZKERR_BAD_FRAME }));
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].nStringId, 29906u);
    }
}

TEST_F(ZKSocketTest, MissingZipLibraryIsNotRemembered)
{
    // An already loaded library would be used again and hiding it would have no effect, so it is
    // forgotten first.
    ForgetZipLibraryForTest();
    host::HideBuiltinModule("ZKZip.dll", true);
    {
        Connection conn(sock);
        ASSERT_TRUE(conn.ok);
        ASSERT_TRUE(conn.Write(Frame(0x40000100, Compressed("abc", 3))));
        ASSERT_TRUE(PumpUntil([&] { return !sock.closes.empty(); }));
        EXPECT_TRUE(sock.seen.empty());
    }
    host::HideBuiltinModule("ZKZip.dll", false);
    // Same socket, new connection: the library must be looked for again, because a failure kept
    // from the first try would close this one too.
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    ASSERT_TRUE(conn.Write(Frame(0x40000100, Compressed("abc", 3))));
    ASSERT_TRUE(PumpUntil([&] { return !sock.seen.empty(); }));
    EXPECT_EQ(sock.seen[0].payload, "abc");
    EXPECT_EQ(sock.closes.size(), 1u);
}

// ---- Requests and reply waiting -----------------------------------------------------------------

TEST_F(ZKSocketTest, KeptReplyIsNotDispatchedKeepNothingIs)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    // Request holds this thread until the reply is there, so the server needs its own.
    std::thread server([&] {
        std::string req = conn.Read(8 + 3);
        conn.Write(Frame(0x80000300, "kept", 1));
        req = conn.Read(8);
        conn.Write(Frame(0x80000301, "both", 2));
    });
    HeapFrame a(Frame(0x300, "req"));
    MsgHeader* reply = nullptr;
    // With a pointer to fill, the reply goes to the caller, who frees it, and does not reach the
    // message handler. Its id is the request's with bit 31 set: 0x300 is answered by 0x80000300.
    EXPECT_TRUE(sock.Request(a.p, &reply, 0));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->id, 0x80000300u);
    EXPECT_EQ(reply->status, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply) + 12, reply->len), "kept");
    std::free(reply);
    EXPECT_TRUE(sock.seen.empty());

    HeapFrame b(Frame(0x301, ""));
    // KEEP_NOTHING waits for the reply as well, but leaves it to the message handler, so there is
    // nothing to free.
    EXPECT_TRUE(sock.Request(b.p, KEEP_NOTHING, 0));
    server.join();
    ASSERT_EQ(sock.seen.size(), 1u);
    EXPECT_EQ(sock.seen[0].id, 0x80000301u);
    EXPECT_EQ(sock.seen[0].payload, "both");
}

TEST_F(ZKSocketTest, LoginBusyRefusesOtherRequests)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    std::thread server([&] {
        conn.Read(8 + 4);
        // Arrives before the login's reply, so its handler runs inside the waiting Request. That
        // is how the test gets to send a second request in the middle of the first.
        conn.Write(Frame(0x600, "notice"));
        conn.Read(8, 300); // nothing should come while the login waits
        conn.Write(Frame(0x80000200, "ok", 0));
    });
    std::vector<BOOL> during;
    sock.onMessage = [&](MsgHeader* f) {
        if (f->id != 0x600)
            return;
        // Must come back FALSE at once without sending anything, as the login still occupies the
        // socket.
        HeapFrame other(Frame(0x700, ""));
        during.push_back(sock.Request(other.p, nullptr, 0));
    };
    HeapFrame login(Frame(512, "user"));
    MsgHeader* reply = nullptr;
    EXPECT_TRUE(sock.Request(login.p, &reply, 0));
    server.join();
    std::free(reply);
    EXPECT_EQ(during, std::vector<BOOL>({ FALSE }));
    // The same request goes through once the login is over, so the refusal did not last.
    HeapFrame after(Frame(0x700, ""));
    EXPECT_TRUE(sock.Request(after.p, nullptr, 0));
    EXPECT_EQ(conn.Read(8), Frame(0x700, ""));
}

class ZKSocketTimeoutTest : public ZKSocketTest {
protected:
    void SetUp() override
    {
        ZKSocketTest::SetUp();
        // With the test clock, waits of 30000 and more ticks pass without the test taking that
        // long.
        host::EnableTestClock(true, 5000000);
    }
    void TearDown() override
    {
        // The clock is shared by the whole process; later tests need the real one.
        host::EnableTestClock(false);
        ZKSocketTest::TearDown();
    }
};

TEST_F(ZKSocketTimeoutTest, NoClosesWithTimeoutYesWaitsAgain)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    std::vector<DWORD> asked;
    boxes.answer = [&](const CMessageBoxRecorder::Box& b) {
        asked.push_back(GetTickCount());
        // The time is noted before the count is compared, so the first two questions are answered
        // Yes, with 1 and 2 entries, and the third No.
        return b.nStringId == 29910 && asked.size() < 3 ? IDYES : IDNO;
    };
    const DWORD start = GetTickCount();
    HeapFrame req(Frame(0x300, ""));
    MsgHeader* reply = nullptr;
    EXPECT_FALSE(sock.Request(req.p, &reply, 0));
    // The caller and the close handling get different codes: the requester learns that the wait
    // was given up, the close is reported as WSAETIMEDOUT.
    EXPECT_EQ(WSAGetLastError(), ZKERR_REPLY_GIVEN_UP);
    EXPECT_EQ(reply, nullptr);
    ASSERT_EQ(asked.size(), 3u);
    // Every Yes starts a whole new time-out.
    EXPECT_GE(asked[0] - start, 30000u);
    EXPECT_GE(asked[1] - asked[0], 30000u);
    EXPECT_GE(asked[2] - asked[1], 30000u);
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29910, 29910, 29910 })); // the user declined: no 29907
    EXPECT_EQ(boxes.boxes[0].nType, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(sock.closes, std::vector<int>({ WSAETIMEDOUT }));
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

TEST_F(ZKSocketTimeoutTest, WithoutBoxesTheFirstTimeoutCloses)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    // Without boxes nobody can be asked, so the first time-out counts as No.
    sock.m_bMsgBoxAllowed = FALSE;
    HeapFrame req(Frame(0x300, ""));
    MsgHeader* reply = nullptr;
    EXPECT_FALSE(sock.Request(req.p, &reply, 0));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(sock.closes, std::vector<int>({ WSAETIMEDOUT }));
}

TEST_F(ZKSocketTimeoutTest, ReplyDuringTheQuestionCompletesOnYes)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    boxes.answer = [&](const CMessageBoxRecorder::Box&) {
        // The box's modal loop runs while the reply comes in.
        conn.Write(Frame(0x80000300, "late", 5));
        // Answers when the waiter is marked done, that is, while the box is still open. Yes must
        // then return the reply already there and not start another wait.
        PumpUntil([&] { return sock.m_aWaiters[0].done; });
        return IDYES;
    };
    HeapFrame req(Frame(0x300, ""));
    MsgHeader* reply = nullptr;
    EXPECT_TRUE(sock.Request(req.p, &reply, 0));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply) + 12, reply->len), "late");
    std::free(reply);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(sock.closes.empty());
    // The late reply was kept for the caller, so the handler did not see it.
    EXPECT_TRUE(sock.seen.empty());
}

TEST_F(ZKSocketTest, LargestFrameGoesOutOneMoreIsRefused)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    std::string got;
    // Reads the largest frame and one bare header: exactly what should arrive if the refused frame
    // sends nothing.
    std::thread server([&] { got = conn.Read(65536 + 8); });
    // The limit of 65536 covers the whole frame: 65528 bytes of payload and 8 of header.
    HeapFrame big(Frame(0x400, Pattern(65536 - 8, 6)));
    EXPECT_TRUE(sock.Request(big.p, nullptr, 0));
    HeapFrame tooBig(Frame(0x401, Pattern(65537 - 8, 7)));
    EXPECT_FALSE(sock.Request(tooBig.p, nullptr, 0));
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29674 }));
    EXPECT_EQ(boxes.boxes[0].nType, static_cast<UINT>(MB_ICONASTERISK));
    EXPECT_EQ(boxes.nCancelModes, 0);
    HeapFrame marker(Frame(0x402, ""));
    EXPECT_TRUE(sock.Request(marker.p, nullptr, 0));
    server.join();
    // Nothing of the refused frame left: the marker follows the first frame directly.
    EXPECT_EQ(got, Frame(0x400, Pattern(65536 - 8, 6)) + Frame(0x402, ""));
    EXPECT_NE(sock.m_hSocket, INVALID_SOCKET);
}

TEST_F(ZKSocketTest, PartlySentFrameClosesTheConnection)
{
    // The small buffers cannot take 65536 bytes, so the send gets stuck part of the way while the
    // server reads nothing.
    Connection conn(sock, 4096, 4096);
    ASSERT_TRUE(conn.ok);
    // The server takes nothing and then resets: the frame cannot leave whole.
    std::thread server([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        conn.ResetServer();
    });
    HeapFrame big(Frame(0x400, Pattern(65536 - 8, 8)));
    char logPath[] = "/tmp/tavk_partial_log_XXXXXX";
    const int fd = mkstemp(logPath);
    ASSERT_GE(fd, 0);
    // mkstemp has created the file and its name; the log opens it by name, so this descriptor is
    // not needed.
    close(fd);
    const std::string oldLog = theLog.GetFileName();
    theLog.SetFileName(logPath);
    EXPECT_FALSE(sock.Request(big.p, nullptr, 0));
    // The old log comes back before the first ASSERT, which could otherwise leave the test with
    // the log redirected.
    theLog.SetFileName(oldLog.c_str());
    server.join();
    ASSERT_EQ(sock.closes.size(), 1u);
    EXPECT_EQ(sock.closes[0], WSAECONNRESET);
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    // The line says how much left before the failure.
    std::ifstream in(logPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(logPath);
    std::smatch m;
    // 10054 is WSAECONNRESET. The count must lie between the ends: with 0 bytes sent, or all of
    // them, this would not be a partly sent frame.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(failed \(10054, (\d+) of 65536 bytes sent\))"))) << text;
    EXPECT_GT(std::stoi(m[1]), 0);
    EXPECT_LT(std::stoi(m[1]), 65536);
}

// ---- Dispatch flow ------------------------------------------------------------------------------

// Suspended, the socket reads on and holds what it reads: only the address query is answered
// meanwhile. The frames around it, and the server's close behind them, come in order once
// dispatching resumes.
TEST_F(ZKSocketTest, SuspendedHoldsFramesButAnswersTheAddressQueryResumeReplaysInOrder)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    sock.SuspendDispatch();
    EXPECT_FALSE(sock.IsDispatching());
    // The query lies between two ordinary frames, so the first one must be taken in and set aside
    // before the query can be seen.
    ASSERT_TRUE(conn.Write(Frame(0x50, "held back") + Frame(PLATMSG_QUERY_ADDR, "") + Frame(0x51, "and this")));
    // Ends the server's sending direction only, so the address reply can still be read from this
    // side.
    shutdown(conn.server, SD_SEND);
    ASSERT_TRUE(PumpUntil([&] { return !sock.seen.empty() && Unread(sock) == 0; }));
    EXPECT_EQ(static_cast<size_t>(12 + 8), conn.Read(12 + 8).size()) << "the address reply";
    PumpFor(50);
    // Frames 0x50 and 0x51 have been read by now but are not dispatched.
    ASSERT_EQ(1u, sock.seen.size());
    EXPECT_EQ(static_cast<DWORD>(PLATMSG_QUERY_ADDR), sock.seen[0].id);
    EXPECT_TRUE(sock.closes.empty()) << "the close waits behind the frames held";
    sock.ResumeDispatch();
    EXPECT_TRUE(sock.IsDispatching());
    ASSERT_TRUE(PumpUntil([&] { return !sock.closes.empty(); }));
    ASSERT_EQ(3u, sock.seen.size());
    EXPECT_EQ(sock.seen[1].payload, "held back");
    EXPECT_EQ(sock.seen[2].payload, "and this");
    EXPECT_EQ(1u, sock.closes.size());
}

// A hold keeps at most its room of frames: the rest waits unread in the socket, and all of it
// is dispatched in order after the resume.
TEST_F(ZKSocketTest, AHoldStopsReadingAtItsRoom)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    sock.SuspendDispatch();
    // Frames of 60000 bytes, about twice as much as a hold keeps, so reading has to stop before
    // the end.
    const int nFrames = static_cast<int>(2 * CZKSocket::kHeldBytesMax / 60000);
    // On its own thread, because a write blocks once the socket no longer reads and the buffers
    // between are full.
    std::thread writer([&] {
        for (int i = 0; i < nFrames; ++i)
            conn.Write(Frame(0x60, Pattern(60000 - 8, i)));
    });
    // Until the socket has stopped reading: what waits unread stays as it is.
    DWORD unread = 0;
    // Ten equal counts above zero in a row mean that reading has stopped; one alone could fall
    // between two reads. The limit of 500 rounds ends the loop if the count never settles.
    for (int still = 0, i = 0; still < 10 && i < 500; ++i) {
        PumpFor(20);
        const DWORD now = Unread(sock);
        still = now > 0 && now == unread ? still + 1 : 0;
        unread = now;
    }
    EXPECT_GT(Unread(sock), 0u);
    EXPECT_TRUE(sock.seen.empty());
    sock.ResumeDispatch();
    ASSERT_TRUE(PumpUntil([&] { return sock.seen.size() == static_cast<size_t>(nFrames); }, 10000));
    // Joined after the pumping, since the writer can finish only when the socket reads again.
    writer.join();
    for (int i = 0; i < nFrames; ++i)
        EXPECT_EQ(sock.seen[static_cast<size_t>(i)].payload, Pattern(60000 - 8, i)) << i;
}

// User and system time of the whole process, all threads included. It grows while the pump spins
// and hardly at all while it sleeps.
long CpuMicroseconds()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000L + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
}

TEST_F(ZKSocketTest, KickOutBeforeCloseThenOneCloseAndIdle)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    // The second argument is the payload and the third the status. Status 0 is none of the known
    // kinds, so the box shows the general string 29922.
    ASSERT_TRUE(conn.Write(Frame(0xFFFFFFFF, U32(2), 0)));
    conn.CloseServer();
    ASSERT_TRUE(PumpUntil([&] { return !sock.closes.empty(); }));
    PumpFor(50);
    ASSERT_EQ(sock.seen.size(), 1u);
    EXPECT_EQ(sock.seen[0].id, 0xFFFFFFFFu);
    // The kick-out closes the socket itself: the server's close that follows is never reported.
    EXPECT_EQ(sock.closes, std::vector<int>({ -1 }));
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29922 }));
    EXPECT_EQ(boxes.boxes[0].nType, static_cast<UINT>(MB_ICONHAND));
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    // Nothing left spinning in the pump: a spin would take the whole second, an idle pump a few
    // milliseconds (more under the sanitizers on a loaded machine).
    const long before = CpuMicroseconds();
    PumpFor(1000);
    EXPECT_LT(CpuMicroseconds() - before, 200000);
}

TEST_F(ZKSocketTest, ResetGivesOneCloseWith10054)
{
    Connection conn(sock);
    ASSERT_TRUE(conn.ok);
    conn.ResetServer();
    ASSERT_TRUE(PumpUntil([&] { return !sock.closes.empty(); }));
    // Pumps a little longer, so that a second close would still be recorded.
    PumpFor(30);
    EXPECT_EQ(sock.closes, std::vector<int>({ WSAECONNRESET }));
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29900 }));
}

TEST_F(ZKSocketTest, ReportErrorTexts)
{
    const std::pair<int, UINT> table[] = { { 0, 29900 }, { 10054, 29900 }, { 10061, 29901 }, { 10052, 29902 },
        { 10053, 29903 }, { 10201, 29904 }, { 10202, 29905 }, { 10060, 29907 }, { 11001, 29909 }, { 10300, 29906 },
        { ZKERR_BAD_FRAME, 29906 }, { 10200, 0 }, { -1, 0 } };
    // An id of 0 in the table stands for errors that must show no box, here 10200 and -1.
    for (auto& [error, id] : table) {
        SCOPED_TRACE(error);
        boxes.boxes.clear();
        sock.ReportError(error);
        EXPECT_EQ(BoxIds(), id ? std::vector<UINT>({ id }) : std::vector<UINT>());
    }
    boxes.boxes.clear();
    sock.m_bMsgBoxAllowed = FALSE;
    sock.ReportError(0);
    // Boxes are allowed again, so the silence of the next call is due to the user's cancelling
    // alone.
    sock.m_bMsgBoxAllowed = TRUE;
    sock.m_bUserCancelled = TRUE;
    sock.ReportError(0);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ZKSocketTest, ExceptionInHandlerEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start, so the log's name must not vary.
    const char* path = "zksocket_exception.log";
    // Removes the log of an earlier run, whose exception line would make the search below succeed
    // by itself.
    unlink(path);
    // The handler's exception must end the child with code 1. Should it be swallowed, the pump
    // runs out and the child leaves with 0, which fails the test.
    EXPECT_EXIT(
        {
            theLog.SetFileName(path);
            TestSocket s;
            Connection conn(s);
            s.onMessage = [](MsgHeader*) { throw std::runtime_error("handler"); };
            conn.Write(Frame(0x77, ""));
            PumpFor(3000);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[exception]"), std::string::npos);
    unlink(path);
}

// ---- Two senders --------------------------------------------------------------------------------

TEST(ZKSocketConcurrency, SendsFromTwoThreadsArriveWholeAndInOrder)
{
    CMessageBoxRecorder boxes;
    TestSocket sock;
    // Frames reach about 20000 bytes and the buffers are smaller, so a send can go out in several
    // parts. Two sends that were not kept apart would then mix their bytes.
    Connection conn(sock, 8192, 8192);
    ASSERT_TRUE(conn.ok);
    constexpr int kFrames = 150;
    // Lengths vary from 100 to below 20100: frame 0 has 100 bytes, frame 1 has 497 and frame 51
    // wraps round to 347. The seed depends on thread and number, so the reader can rebuild what it
    // should get.
    auto payload
        = [](int thread, int i) { return Pattern(100 + static_cast<size_t>(i * 397 % 20000), thread * 1000 + i); };
    std::atomic<bool> readerOk { true };
    std::vector<std::pair<int, int>> order;
    std::thread reader([&] {
        for (int n = 0; n < 2 * kFrames; ++n) {
            std::string head = conn.Read(8, 5000);
            if (head.size() != 8) {
                readerOk = false;
                return;
            }
            // These ids have bit 31 clear, so 8 bytes are the whole header and the payload follows
            // at once.
            DWORD id, len;
            std::memcpy(&id, head.data(), 4);
            std::memcpy(&len, head.data() + 4, 4);
            std::string body = conn.Read(len, 5000);
            // The id carries the sender above bit 12 and the frame number below: 0xB005 gives
            // thread 1, frame 5. Numbers must stay below 4096, which 150 frames do.
            int thread = static_cast<int>(id >> 12) - 0xA;
            int i = static_cast<int>(id & 0xFFF);
            if ((thread != 0 && thread != 1) || body != payload(thread, i)) {
                readerOk = false;
                return;
            }
            order.push_back({ thread, i });
        }
    });
    // Counted on the worker and checked after the join, so the check itself runs on the test's
    // thread.
    std::atomic<int> workerFailures { 0 };
    std::thread worker([&] {
        for (int i = 0; i < kFrames; ++i) {
            HeapFrame f(Frame(0xB000 + static_cast<DWORD>(i), payload(1, i)));
            if (!sock.Request(f.p, nullptr, 0))
                workerFailures.fetch_add(1);
        }
    });
    int uiFailures = 0;
    for (int i = 0; i < kFrames; ++i) {
        HeapFrame f(Frame(0xA000 + static_cast<DWORD>(i), payload(0, i)));
        if (!sock.Request(f.p, nullptr, 0))
            ++uiFailures;
    }
    worker.join();
    reader.join();
    EXPECT_EQ(uiFailures, 0);
    EXPECT_EQ(workerFailures.load(), 0);
    ASSERT_TRUE(readerOk.load());
    // How the two threads interleave is left open. Within one thread the numbers must run 0, 1, 2
    // without a gap, which the counters follow separately.
    int next[2] = { 0, 0 };
    for (auto& [thread, i] : order)
        EXPECT_EQ(i, next[thread]++);
    EXPECT_EQ(next[0], kFrames);
    EXPECT_EQ(next[1], kFrames);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(sock.closes.empty());
}

TEST(ZKSocketConcurrency, FailedSendOnWorkerPostsTheClose)
{
    CMessageBoxRecorder boxes;
    TestSocket sock;
    Connection conn(sock, 4096, 4096);
    ASSERT_TRUE(conn.ok);
    std::thread server([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        conn.ResetServer();
    });
    // Written by the worker and read after its join, so it needs no lock.
    BOOL sent = TRUE;
    std::thread worker([&] {
        HeapFrame big(Frame(0x400, Pattern(65536 - 8, 9)));
        sent = sock.Request(big.p, nullptr, 0);
    });
    // This thread does not pump while it waits here, so a close posted by the worker is still
    // pending at the checks that follow.
    worker.join();
    server.join();
    EXPECT_FALSE(sent);
    // The worker neither closed the socket nor showed a box.
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(sock.closes.empty());
    // Pumping delivers the posted close, and the socket is closed on this thread with the error
    // the worker met.
    ASSERT_TRUE(PumpUntil([&] { return !sock.closes.empty(); }));
    EXPECT_EQ(sock.closes[0], WSAECONNRESET);
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

} // namespace

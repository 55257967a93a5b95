// The login and the client's own requests against the scripted loopback server.
#include "platmsg_fixture.h"
#include "registry_fixture.h"

#include "host/sys/cmdline.h"
#include "platform/LogFile.h"
#include "platform/SkinPaths.h"
#include "platform/SocketWindows.h"
#include "tools/testserver/ScriptedServer.h"

#include "../host/loopback_peer.h"

#include <gtest/gtest.h>

using namespace testing_platmsg;
using tavktest::Bytes;
using tavktest::EncodeFrame;
using tavktest::ScriptedServer;
using tavktest::WireFrame;
using testing_zk::PumpFor;
using testing_zk::PumpUntil;

namespace {

const std::string kBig5Name = "\xA4\xA4\xA4\xE5"; // 中文 in code page 950
// The same two characters in code page 936, so a converted name can be compared byte for byte.
const std::string kGbkName = "\xD6\xD0\xCE\xC4";

class LoginTest : public PlatformMessageTest {
protected:
    void SetUp() override
    {
        PlatformMessageTest::SetUp();
        // No language file beside the program, so no relay port.
        mkdir((m_strFolder + "/prog").c_str(), 0700);
        host::SetModuleFolderForTest((m_strFolder + "/prog").c_str());
        std::strcpy(lp.szUserName, "Ann");
        std::strcpy(lp.szNickName, "nick");
        std::strcpy(lp.szLoginField1, "first field");
        std::strcpy(lp.szLoginField2, "second field");
        lp.wLoginValue = 0x0177;
        lp.nSeat = 2;
        std::strcpy(lp.szServerHost, "127.0.0.1");
        lp.wServerPort = server.Port();
        // A start value different from the ones in the replies, so a test can see that the login
        // stored the new one.
        g_skinPaths.nLoginValue = 2;
    }
    void TearDown() override
    {
        // Many tests have already closed the socket and finished the server, and some never start
        // it, so both calls must be harmless here. The module folder is reset before the base
        // cleans up.
        sock.Close();
        server.Finish(2000);
        host::SetModuleFolderForTest(nullptr);
        PlatformMessageTest::TearDown();
    }
    // Builds the 108 bytes expected on the wire: 20 + 40 + 40 for the texts, 2 + 2 for the login
    // value and the seat, and 4 at the end. The second login field goes before the first, and the
    // nickname is not sent. The last string needs its explicit length because of its zero bytes.
    static Bytes LoginFrame(const LaunchParams& p, int seat)
    {
        return EncodeFrame(PLATMSG_LOGIN,
            Padded(p.szUserName, 20) + Padded(p.szLoginField2, 40) + Padded(p.szLoginField1, 40) + U16(p.wLoginValue)
                + U16(static_cast<WORD>(seat)) + std::string("\x03\0\0\0", 4));
    }
    // One entry takes 48 bytes: 4 + 20 + 20 + 4. The fixed pattern at the end shows whether the
    // entries are read at the right stride.
    static Bytes Entry(DWORD idCodePage, const std::string& name, const std::string& nick)
    {
        return U32(idCodePage) + Padded(name, 20) + Padded(nick, 20) + U32(0x55AA55AA);
    }
    // An accepted reply with no entries and an empty first block.
    static Bytes Accepted() { return U16(0) + U16(2) + U32(0); }
    BOOL Login() { return sock.Login(&lp, &count, &entries, &len1, &data1, &len2, &data2); }

    ScriptedServer server;
    // The counts start at -1, so a login that leaves an output unwritten is noticed even where 0
    // is expected.
    int count = -1;
    LoginSeatEntry* entries = nullptr;
    int len1 = -1;
    BYTE* data1 = nullptr;
    int len2 = -1;
    BYTE* data2 = nullptr;
};

} // namespace

TEST_F(LoginTest, RequestRepliesEntriesAndTheReadyMessage)
{
    // The high word of the first field is the code page and the low word the id: 0x03B60012 is
    // page 950 (0x3B6) with id 0x12, and 0x03A80013 is page 936 with id 0x13. A zero high word
    // names no page.
    const Bytes entryBytes = Entry(0x00000011, "Ann", "nick") + Entry(0x03B60012, "Bob", kBig5Name)
        + Entry(0x03A80013, "Cid", kGbkName) + Entry(0x00000014, "Dee", "d");
    // The reply holds the entry count, the new login value, the entries and two blocks, each led
    // by its length. Status 1 accepts the login.
    server.Expect(LoginFrame(lp, 2), "login")
        .SendFrame(PLATMSG_LOGIN_REPLY, U16(4) + U16(9) + entryBytes + U32(3) + "abc" + U32(2) + "xy", 1)
        // held back until the table dispatches again
        .SendFrame(0x700, "after")
        .ExpectFrame(PLATMSG_READY, nullptr, "ready");
    server.Start();
    ASSERT_TRUE(Login()) << server.Report();
    EXPECT_EQ(count, 4);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries[0].dwIdCodePage, 0x11u);
    EXPECT_EQ(entries[1].dwIdCodePage, 0x12u); // the code page is gone once the text is converted
    EXPECT_EQ(std::string(entries[1].szNickName), kGbkName);
    EXPECT_EQ(entries[2].dwIdCodePage, 0x13u); // 936 is the local page: not converted
    EXPECT_EQ(std::string(entries[2].szNickName), kGbkName);
    EXPECT_STREQ(entries[3].szUserName, "Dee");
    EXPECT_EQ(entries[3].dwReserved, 0x55AA55AAu);
    EXPECT_EQ(g_skinPaths.nLoginValue, 9);
    // The lengths bound the comparison, because nothing in the reply ends the blocks with a zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data1), static_cast<size_t>(len1)), "abc");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data2), static_cast<size_t>(len2)), "xy");
    EXPECT_TRUE(boxes->boxes.empty());

    // Login returns with dispatching off, so the frame sent right behind the reply must wait.
    // Pumping for a while shows that it is held, and resuming shows that it was not lost.
    EXPECT_FALSE(sock.IsDispatching());
    PumpFor(100);
    EXPECT_TRUE(sock.seen.empty());
    sock.ResumeDispatch();
    ASSERT_TRUE(PumpUntil([&] { return !sock.seen.empty(); }));
    EXPECT_EQ(sock.seen[0].id, 0x700u);
    sock.SendReady();
    EXPECT_TRUE(server.Finish()) << server.Report();
}

TEST_F(LoginTest, ReplyWithoutSecondBlock)
{
    server.Expect(LoginFrame(lp, 2), "login").SendFrame(PLATMSG_LOGIN_REPLY, U16(0) + U16(3) + U32(1) + "z", 1);
    server.Start();
    ASSERT_TRUE(Login()) << server.Report();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(len1, 1);
    EXPECT_EQ(*data1, 'z');
    // A reply that stops after the first block is valid; the second is then reported as empty with
    // a null pointer.
    EXPECT_EQ(len2, 0);
    EXPECT_EQ(data2, nullptr);
    EXPECT_TRUE(server.Finish()) << server.Report();
}

TEST_F(LoginTest, WithoutSocketWindowsTheLoginConnectsWithoutANotice)
{
    // The skinned notice would need the dialog skin, which this program does not have.
    ASSERT_EQ(GetSocketWindows(), nullptr);
    const BOOL saved = g_skinPaths.bSkinnedDialogs;
    g_skinPaths.bSkinnedDialogs = TRUE;
    server.Expect(LoginFrame(lp, 2), "login").SendFrame(PLATMSG_LOGIN_REPLY, Accepted(), 1);
    server.Start();
    // EXPECT rather than ASSERT, so that the global flag is restored even when the login fails.
    EXPECT_TRUE(Login()) << server.Report();
    g_skinPaths.bSkinnedDialogs = saved;
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(server.Finish()) << server.Report();
}

TEST_F(LoginTest, RefusalsCloseBeforeTheirBox)
{
    // Only the low byte of the status counts: 0x304 gives 4 and the same box as a plain 4. The cut
    // reply announces two entries, 96 bytes, but carries 48. The last one announces a block of 100
    // bytes and holds 3.
    const struct {
        const char* name;
        DWORD status;
        Bytes payload;
        UINT box;
    } cases[] = {
        { "status 4", 4, Accepted(), 29915 },
        { "low byte 4", 0x304, Accepted(), 29915 },
        { "status 0", 0, Accepted(), 29914 },
        { "status 2", 2, Accepted(), 29914 },
        { "accepted but cut", 1, U16(2) + U16(0) + Entry(1, "a", "b"), 29914 },
        { "block past the end", 1, U16(0) + U16(0) + U32(100) + "abc", 29914 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer peer;
        lp.wServerPort = peer.Port();
        peer.Expect(LoginFrame(lp, 2), "login")
            .SendFrame(PLATMSG_LOGIN_REPLY, c.payload, c.status)
            .ExpectClose("closed");
        peer.Start();
        boxes->boxes.clear();
        boxes->nCancelModes = 0;
        bool closedFirst = false;
        // The order can only be seen from inside the box: once Login has returned, the socket is
        // closed either way.
        boxes->answer = [&](const CMessageBoxRecorder::Box& b) {
            closedFirst = sock.m_hSocket == INVALID_SOCKET;
            return DefaultBoxAnswer(b.nType);
        };
        EXPECT_FALSE(Login());
        EXPECT_EQ(BoxIds(), std::vector<UINT>({ c.box }));
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->boxes[0].nType, static_cast<UINT>(MB_ICONHAND));
        EXPECT_EQ(boxes->nCancelModes, 0); // plain
        EXPECT_TRUE(closedFirst);
        EXPECT_TRUE(peer.Finish()) << peer.Report();
    }
}

TEST_F(LoginTest, RefusalWithoutBoxesIsSilent)
{
    sock.m_bMsgBoxAllowed = FALSE;
    // Status 4 would show box 29915, but with boxes disallowed the login only fails and closes.
    server.Expect(LoginFrame(lp, 2), "login").SendFrame(PLATMSG_LOGIN_REPLY, Accepted(), 4).ExpectClose("closed");
    server.Start();
    EXPECT_FALSE(Login());
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_TRUE(server.Finish()) << server.Report();
}

TEST_F(LoginTest, FailedConnectEndsTheLogin)
{
    lp.wServerPort = static_cast<WORD>(testing_net::ClosedPort());
    EXPECT_FALSE(Login());
    // Exactly one box: the connect error is not followed by the general login failure 29914.
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29901 }));
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

TEST_F(LoginTest, LaunchParamsSeatIsZeroBasedOnlyInTheRequest)
{
    const LaunchParams saved = g_launchParams;
    g_launchParams = lp;
    // The request must carry seat 2, one less than this, while the global shows 3 again after the
    // call. The seat in lp plays no part, since LoginFrame gets its seat as an argument.
    g_launchParams.nSeat = 3; // the hall's seat
    sock.m_pLaunch = &g_launchParams;
    server.Expect(LoginFrame(lp, 2), "login")
        .SendFrame(PLATMSG_LOGIN_REPLY, U16(1) + U16(2) + Entry(5, "Ann", "n") + U32(0), 1);
    server.Start();
    EXPECT_TRUE(sock.LoginFromLaunchParams()) << server.Report();
    EXPECT_EQ(g_launchParams.nSeat, 3);
    EXPECT_EQ(sock.m_nSeatCount, 1);
    ASSERT_NE(sock.m_pSeatEntries, nullptr);
    EXPECT_STREQ(sock.m_pSeatEntries[0].szUserName, "Ann");
    // The reply has an empty first block and no second one; both end up with length 0.
    EXPECT_EQ(sock.m_nLoginBlock1Len, 0);
    EXPECT_EQ(sock.m_nLoginBlock2Len, 0);
    EXPECT_TRUE(server.Finish()) << server.Report();
    g_launchParams = saved;
}

TEST_F(LoginTest, FourteenArgumentsAreParsedAgain)
{
    const LaunchParams saved = g_launchParams;
    const std::string port = std::to_string(server.Port());
    {
        // A seat of 0 is no seat: the login does not start.
        const char* bad[]
            = { "tavk", "0", "Ann", "n", "f1", "1", "f2", "127.0.0.1", port.c_str(), "", "", "0", "", "0", nullptr };
        // The count leaves out the closing null pointer, so the array has 15 elements. This
        // attempt must fail before connecting, as the server is not started yet.
        host::SetCommandLine(14, const_cast<char**>(bad));
        EXPECT_FALSE(sock.LoginFromLaunchParams());
        EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29912 }));
    }
    // The seat is argument 1, the user name 2, the first login field 4, the login value 5, the
    // second field 6, and the host and port 7 and 8. Seat 2 becomes 1 in the request.
    const char* args[]
        = { "tavk", "2", "Ann", "n", "f1", "1", "f2", "127.0.0.1", port.c_str(), "", "", "0", "", "0", nullptr };
    host::SetCommandLine(14, const_cast<char**>(args));
    sock.m_pLaunch = &g_launchParams;
    LaunchParams want;
    std::strcpy(want.szUserName, "Ann");
    std::strcpy(want.szLoginField1, "f1");
    std::strcpy(want.szLoginField2, "f2");
    want.wLoginValue = 1;
    server.Expect(LoginFrame(want, 1), "login").SendFrame(PLATMSG_LOGIN_REPLY, Accepted(), 1);
    server.Start();
    EXPECT_TRUE(sock.LoginFromLaunchParams()) << server.Report();
    EXPECT_EQ(g_launchParams.nSeat, 2); // the hall's seat again for the caller
    EXPECT_TRUE(server.Finish()) << server.Report();
    // The argument arrays and the port text live in this function, so the command line is cleared
    // before they go.
    host::SetCommandLine(0, nullptr);
    g_launchParams = saved;
}

// ---- The client's requests ------------------------------------------------------------------------

TEST_F(LoginTest, KeepAliveResultActionsAndLeave)
{
    // The frame holds seven 32-bit values, with the value first and two fixed zeros among the
    // flags.
    auto action = [](int value, int f1, int f2, int f3, int f4) {
        return EncodeFrame(PLATMSG_RESULT_ACTION, I32(value) + I32(0) + I32(f1) + I32(f2) + I32(f3) + I32(0) + I32(f4));
    };
    // The script is strict about order and content. Kind 1 sets the first flag and kind 4 the
    // last; kind 9 sets none, yet its frame is still sent with the value.
    server.Expect(LoginFrame(lp, 2), "login")
        .SendFrame(PLATMSG_LOGIN_REPLY, Accepted(), 1)
        .Expect(EncodeFrame(PLATMSG_KEEPALIVE, ""), "keep-alive")
        .Expect(action(77, 1, 0, 0, 0), "kind 1")
        .Expect(action(-3, 0, 0, 0, 1), "kind 4")
        .Expect(action(5, 0, 0, 0, 0), "kind 9")
        .Expect(EncodeFrame(PLATMSG_LEAVE, ""), "leave")
        .ExpectClose("closed after the leave");
    server.Start();
    ASSERT_TRUE(Login()) << server.Report();
    sock.ResumeDispatch();
    sock.SendKeepAlive();
    sock.SendResultAction(1, 77);
    sock.SendResultAction(4, -3);
    sock.SendResultAction(9, 5);
    sock.Leave();
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    EXPECT_TRUE(server.Finish()) << server.Report();
    // Without a connection nothing is sent and nothing fails.
    sock.SendKeepAlive();
    sock.SendReady();
    sock.Leave();
    // With no connection at all Quit stays silent, unlike a quit that goes unanswered, which shows
    // box 29944.
    sock.Quit();
    EXPECT_TRUE(boxes->boxes.empty());
}

TEST_F(LoginTest, QuitConfirmedRefusedAndUnanswered)
{
    const Bytes quit = EncodeFrame(PLATMSG_QUIT, Padded("Ann", 20));
    const struct {
        const char* name;
        bool reply;
        DWORD status;
        bool confirmed;
    } cases[] = {
        { "confirmed", true, 1, true },
        { "refused", true, 0, false },
        { "unanswered", false, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer peer;
        lp.wServerPort = peer.Port();
        peer.Expect(LoginFrame(lp, 2), "login").SendFrame(PLATMSG_LOGIN_REPLY, Accepted(), 1).Expect(quit, "quit");
        // The unanswered case closes the connection after reading the quit, so the client has to
        // give up without a reply.
        if (c.reply)
            peer.SendFrame(PLATMSG_QUIT_REPLY, Padded("Ann", 20), c.status);
        else
            peer.Close();
        peer.Start();
        ASSERT_TRUE(Login()) << peer.Report();
        sock.ResumeDispatch();
        boxes->boxes.clear();
        // All cases share one socket object, so a confirmation left from the first case would hide
        // a refusal in the next.
        sock.m_bQuitConfirmed = FALSE;
        sock.Quit();
        EXPECT_EQ(sock.m_bQuitConfirmed != FALSE, c.confirmed);
        if (c.confirmed) {
            EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
            EXPECT_TRUE(boxes->boxes.empty());
        } else {
            // The closed connection's own report may come first; the refusal is the last box.
            ASSERT_FALSE(boxes->boxes.empty());
            EXPECT_EQ(boxes->boxes.back().nStringId, 29944u);
        }
        // A refused quit may leave the connection open, so it is closed here before the peer's
        // script is checked.
        sock.Close();
        EXPECT_TRUE(peer.Finish()) << peer.Report();
    }
}

TEST(IdleSecondsTest, RegistryValueOrTwoMinutes)
{
    testing_platform::ScopedRegistry reg;
    EXPECT_EQ(GetIdleSeconds(), 120);
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Zekora\\Game\\Share", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &h, nullptr),
        ERROR_SUCCESS);
    // The key now exists without the value, which gives the default just as a missing key does.
    EXPECT_EQ(GetIdleSeconds(), 120);
    const DWORD v = 45;
    RegSetValueEx(h, "IdleSecond", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    EXPECT_EQ(GetIdleSeconds(), 45);
    // Text of the same number, 3 bytes with its closing zero, is not converted: the value type has
    // to be REG_DWORD.
    RegSetValueEx(h, "IdleSecond", 0, REG_SZ, reinterpret_cast<const BYTE*>("45"), 3);
    EXPECT_EQ(GetIdleSeconds(), 120);
    RegCloseKey(h);
}

TEST_F(LoginTest, LoginFieldsNeverReachTheLog)
{
    // The process id makes both values unusual enough that a match in the log can only come from
    // the login fields.
    const std::string secret1 = "pw1-" + std::to_string(getpid());
    const std::string secret2 = "tk2-" + std::to_string(getpid());
    std::strcpy(lp.szLoginField1, secret1.c_str());
    std::strcpy(lp.szLoginField2, secret2.c_str());
    const std::string oldLog = theLog.GetFileName();
    const std::string log = m_strFolder + "/Mahjong.log";
    theLog.SetFileName(log.c_str());
    // A refusal and a malformed reply write their lines.
    for (DWORD status : { 4u, 1u }) {
        ScriptedServer peer;
        lp.wServerPort = peer.Port();
        peer.Expect(LoginFrame(lp, 2), "login").SendFrame(PLATMSG_LOGIN_REPLY, U16(9), status).ExpectClose("closed");
        peer.Start();
        EXPECT_FALSE(Login());
        EXPECT_TRUE(peer.Finish()) << peer.Report();
    }
    theLog.SetFileName(oldLog.c_str());
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Has to hold for the next two checks to mean anything, since an empty log would pass them as
    // well.
    EXPECT_NE(text.find("CZKSocket::Login"), std::string::npos); // the log was written
    EXPECT_EQ(text.find(secret1), std::string::npos);
    EXPECT_EQ(text.find(secret2), std::string::npos);
}

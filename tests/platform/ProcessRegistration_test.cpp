// The process registration for the game hall: made at 417, gone whenever the client goes.
#include "platmsg_fixture.h"

#include "host/sys/process.h"
#include "tools/testserver/ScriptedServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace testing_platmsg;
using testing_zk::PumpUntil;

namespace {

// Register and ExpectRemoved work as a pair: the first leaves one notice with wParam 1 in
// hall.got, and the second waits for a total of two, so it cannot pass on its own. What ends the
// session goes between the two calls.
class ProcessRegistrationTest : public PlatformMessageTest {
protected:
    // The hall's window got 0x1212 with these wParams, in order.
    std::vector<WPARAM> Notices(RecordingWindow& hall)
    {
        std::vector<WPARAM> v;
        for (auto& m : hall.got)
            if (m.msg == WM_ZK_SWITCH_NOTIFY)
                v.push_back(m.wParam);
        return v;
    }
    void Register(RecordingWindow& hall)
    {
        Deliver(Frame(PLATMSG_ENTER_CONFIRM, "ignored"));
        EXPECT_EQ(sock.results.back(), TRUE);
        // RegisteredPid gives -1 when there is no value, hence the signed 64-bit comparison.
        EXPECT_EQ(RegisteredPid(), static_cast<long long>(GetCurrentProcessId()));
        EXPECT_TRUE(IsProcessRegistrationStanding());
        // The notice is waited for by pumping messages. A failed ASSERT leaves this helper, not
        // the test that called it.
        ASSERT_TRUE(PumpUntil([&] { return Notices(hall).size() == 1; }));
        EXPECT_EQ(Notices(hall), std::vector<WPARAM>({ 1 }));
    }
    void ExpectRemoved(RecordingWindow& hall)
    {
        EXPECT_EQ(RegisteredPid(), -1);
        EXPECT_FALSE(IsProcessRegistrationStanding());
        ASSERT_TRUE(PumpUntil([&] { return Notices(hall).size() == 2; }));
        EXPECT_EQ(Notices(hall), std::vector<WPARAM>({ 1, 0 }));
    }
};

} // namespace

TEST_F(ProcessRegistrationTest, RemovedWhenTheServerCloses)
{
    RecordingWindow hall(ZK_SWITCH_WINDOW_TITLE, WS_POPUP);
    Connect();
    Register(hall);
    conn->CloseServer();
    // ExpectRemoved looks at the registry before it pumps, so the close has to be handled first.
    ASSERT_TRUE(PumpUntil([&] { return !sock.closes.empty(); }));
    ExpectRemoved(hall);
}

TEST_F(ProcessRegistrationTest, RemovedAtCloseAfterALeave)
{
    RecordingWindow hall(ZK_SWITCH_WINDOW_TITLE, WS_POPUP);
    Connect();
    Register(hall);
    // The server does not close here: the client's own leave has to remove the value.
    sock.Leave();
    EXPECT_EQ(conn->Read(8), Frame(PLATMSG_LEAVE, ""));
    ExpectRemoved(hall);
}

TEST_F(ProcessRegistrationTest, RemovedAtTheOwnQuitReply)
{
    RecordingWindow hall(ZK_SWITCH_WINDOW_TITLE, WS_POPUP);
    Connect();
    Register(hall);
    Deliver(Frame(PLATMSG_QUIT_REPLY, Padded("Ann", 20), 1));
    EXPECT_TRUE(sock.m_bQuitConfirmed);
    ExpectRemoved(hall);
}

TEST_F(ProcessRegistrationTest, WithoutTheHallsWindowOnlyTheValue)
{
    // This test creates no hall window to be told, and writing must still succeed.
    EXPECT_TRUE(WriteProcessRegistration("Other.exe", 1234, TRUE));
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, ZK_MPID_KEY, 0, KEY_READ, &h), ERROR_SUCCESS);
    DWORD v = 0, type = 0, size = sizeof v;
    EXPECT_EQ(RegQueryValueEx(h, "Other.exe", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(v, 1234u);
    RegCloseKey(h);
    EXPECT_TRUE(WriteProcessRegistration("Other.exe", 1234, FALSE));
    EXPECT_FALSE(IsProcessRegistrationStanding());
    // Removing what is not there is no failure.
    EXPECT_TRUE(WriteProcessRegistration("Other.exe", 1234, FALSE));
}

// The way out of a process with a registration standing, in a child process each.
class ProcessRegistrationExitTest : public PlatformMessageTest {
protected:
    void SetUp() override
    {
        // Forked without a new start, so that the child writes the registry of this test.
        GTEST_FLAG_SET(death_test_style, "fast");
        PlatformMessageTest::SetUp();
    }
};

TEST_F(ProcessRegistrationExitTest, RemovedAtExit)
{
    // The child exits with 7 only if it could read its own registration back, so a failed write
    // cannot pass as a removal.
    EXPECT_EXIT(
        {
            WriteProcessRegistration("TAVK.exe", GetCurrentProcessId(), TRUE);
            std::exit(RegisteredPid() == static_cast<long long>(GetCurrentProcessId()) ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
    // Read in the parent after the child has ended: -1 shows that the value went on the way out
    // through std::exit.
    EXPECT_EQ(RegisteredPid(), -1);
}

TEST_F(ProcessRegistrationExitTest, RemovedAtTerminationSignals)
{
    for (int sig : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(sig);
        // KilledBySignal demands death by the signal itself, so after the removal the process must
        // still die of it rather than exit normally. The loop waits at least 500 * 10 ms = 5 s for
        // that; then _Exit(3) skips the exit handlers and fails the match.
        EXPECT_EXIT(
            {
                WriteProcessRegistration("TAVK.exe", GetCurrentProcessId(), TRUE);
                kill(getpid(), sig);
                for (int i = 0; i < 500; ++i)
                    usleep(10000); // the watcher ends the process
                std::_Exit(3);
            },
            testing::KilledBySignal(sig), "");
        EXPECT_EQ(RegisteredPid(), -1);
    }
}

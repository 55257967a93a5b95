/*
 * Checks the worker that resolves a host and connects on its own thread. A test starts it, polls
 * its state, then calls Finish and takes the socket or the error, or calls Kill to give the
 * attempt up. Loopback peers and replaced name resolvers keep the outcomes under the tests'
 * control. The two Kill tests also compare open descriptor counts, to show that an abandoned
 * thread leaves no socket behind.
 */
#include "../host/loopback_peer.h"
#include "host/base/error.h"
#include "host/net/resolve.h"
#include "host/net/socket.h"
#include "host/sys/thread.h"
#include "platform/ConnectWorker.h"
#include "platform/ProxySettings.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace testing_net;

namespace {

// Polls the worker as the socket's wait does, for at most two seconds.
int WaitDone(CConnectWorker& worker)
{
    // State 1 is an attempt still under way; it ends as 2 when connected and as 0 when it failed
    // or was given up.
    for (int i = 0; i < 400 && worker.GetState() == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return worker.GetState();
}

class ConnectWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { host::SetNameResolverForTest(&TestResolver); }
    void TearDown() override { host::SetNameResolverForTest(nullptr); }
};

// A lookup that hangs until the test lets it go.
std::mutex s_lock;
std::condition_variable s_cond;
bool s_bRelease = false;
// Ends with success and the loopback address, so a worker that carried on after Kill would really
// reach the peer. The wait ends after five seconds even without a release, and the flag is tested
// under the lock, so a release that comes before the wait still counts.
int HangingResolver(const char*, ULONG* pAddr)
{
    std::unique_lock<std::mutex> lock(s_lock);
    s_cond.wait_for(lock, std::chrono::seconds(5), [] { return s_bRelease; });
    *pAddr = Loopback(1);
    return 0;
}

} // namespace

TEST_F(ConnectWorkerTest, ConnectsAndHandsOverTheSocket)
{
    for (const char* host : { "127.0.0.1", "localhost" }) {
        LoopbackPeer peer([&](SOCKET s, int) { peer.Record(ReadBytes(s, 5, 2000)); });
        ASSERT_TRUE(peer.Ok());
        CConnectWorker worker;
        ASSERT_TRUE(worker.Start(host, peer.Port(), FALSE));
        ASSERT_EQ(WaitDone(worker), 2) << host;
        worker.Finish();
        EXPECT_FALSE(worker.IsRunning());
        // From here the caller owns the socket and has to close it.
        SOCKET s = worker.TakeSocket();
        ASSERT_NE(s, INVALID_SOCKET);
        EXPECT_EQ(worker.TakeSocket(), INVALID_SOCKET); // handed over once
        EXPECT_EQ(send(s, "hello", 5, 0), 5);
        // The peer's thread must be finished before its record is read.
        peer.Join();
        closesocket(s);
        EXPECT_EQ(peer.Received(), std::vector<std::string> { "hello" });
    }
}

TEST_F(ConnectWorkerTest, FailuresReportTheirErrors)
{
    const int closed = ClosedPort();
    // One closed port serves the cases: a direct connect reports the refusal itself, while with
    // the proxy switched on the same refusal is reported as a proxy error.
    const struct {
        const char* host;
        BOOL bProxyOn;
        int error;
    } cases[] = {
        { "127.0.0.1", FALSE, WSAECONNREFUSED }, { "no.such.host", FALSE, WSAHOST_NOT_FOUND },
        { "127.0.0.1", TRUE, ZKERR_PROXY_CONNECT }, // through a proxy
    };
    for (const auto& c : cases) {
        CConnectWorker worker;
        ASSERT_TRUE(worker.Start(c.host, closed, c.bProxyOn));
        EXPECT_EQ(WaitDone(worker), 0);
        worker.Finish();
        EXPECT_EQ(worker.GetLastError(), c.error) << c.host << " " << c.bProxyOn;
        EXPECT_EQ(worker.TakeSocket(), INVALID_SOCKET);
    }
}

TEST_F(ConnectWorkerTest, AGivenUpConnectLeavesAtOnceAndWritesNothingBack)
{
    // a listener whose queue is full keeps the connect pending
    int port = 0;
    SOCKET listener = Listener(Loopback(1), 0, &port);
    std::vector<SOCKET> fill;
    for (int i = 0; i < 8; ++i) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        // Non-blocking, so that connect returns at once and the wait below decides whether it
        // completed.
        ULONG on = 1;
        ioctlsocket(s, FIONBIO, &on);
        sockaddr_in to = Address(Loopback(1), port);
        connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
        fill.push_back(s);
        // A connect that is not through within 100 ms shows that the queue is full; its socket is
        // already in the list and gets closed with the others.
        if (host::WaitSocket(s, true, 100) != 1)
            break;
    }
    // Counted after the filling sockets are open and before the worker starts, so a difference
    // later can only come from the worker.
    const int before = OpenDescriptors();
    CConnectWorker worker;
    ASSERT_TRUE(worker.Start("127.0.0.1", port, FALSE));
    // Gives the thread time to get into the pending connect, so that Kill interrupts a real wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(worker.GetState(), 1);
    auto start = std::chrono::steady_clock::now();
    worker.Kill();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)); // it left, not detached
    EXPECT_EQ(worker.GetState(), 0);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.TakeSocket(), INVALID_SOCKET);
    // Kill can return slightly before the last descriptor is closed, so the count gets up to a
    // second (100 times 10 ms) to settle.
    for (int i = 0; i < 100 && OpenDescriptors() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the thread's own wake descriptor goes last
    EXPECT_EQ(OpenDescriptors(), before); // the thread closed its socket
    for (SOCKET s : fill)
        closesocket(s);
    closesocket(listener);
}

TEST_F(ConnectWorkerTest, AHangingLookupIsLeftBehindAndItsSocketClosed)
{
    LoopbackPeer peer([](SOCKET s, int) { ReadBytes(s, 1, 500); });
    ASSERT_TRUE(peer.Ok());
    // The flag is static and would still be set if this test ran again in the same process.
    s_bRelease = false;
    host::SetNameResolverForTest(&HangingResolver);
    const int before = OpenDescriptors();
    CConnectWorker worker;
    ASSERT_TRUE(worker.Start("slow.name", peer.Port(), FALSE));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Kill blocks this thread until the worker has left, so the lookup has to be released from
    // another one, here after 200 ms.
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard<std::mutex> guard(s_lock);
        s_bRelease = true;
        s_cond.notify_all();
    });
    worker.Kill(); // returns once the thread has left (the lookup came back meanwhile)
    release.join();
    EXPECT_EQ(worker.GetState(), 0);
    EXPECT_EQ(worker.TakeSocket(), INVALID_SOCKET);
    for (int i = 0; i < 100 && OpenDescriptors() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(peer.Accepted(), 0); // the abandoned thread never connected
}

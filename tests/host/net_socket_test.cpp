/*
 * Tests the WinSock-style socket calls, address functions and error numbers, mostly over real TCP
 * connections on 127.0.0.1. A LoopbackPeer plays the far end by running the handler it is given on
 * the connected socket; FullListener stands in where a connect has to stay pending. Failed calls
 * are followed at once by a look at the last error, since a later call may replace it. Upper time
 * limits are wide, so that a busy machine does not fail them.
 */
#include "host/base/error.h"
#include "host/net/resolve.h"
#include "host/net/socket.h"
#include "host/sys/interlocked.h"
#include "host/sys/thread.h"
#include "host/sys/wait.h"
#include "loopback_peer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace testing_net;

namespace {

// The steady clock is not moved by changes to the system time. Parts of a millisecond are cut off,
// so 149.9 counts as 149.
int Elapsed(std::chrono::steady_clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// A listener on 127.0.0.1 whose accept queue is already full, so that a further connect stays
// pending; the filler connections are closed at the end.
class FullListener {
public:
    FullListener()
    {
        m_hListen = Listener(Loopback(1), 0, &m_nPort);
        for (int i = 0; i < 8 && m_hListen != INVALID_SOCKET; ++i) {
            SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
            ULONG on = 1;
            // Non-blocking mode lets connect return at once; otherwise the constructor would hang
            // on the first connection that the queue cannot take.
            ioctlsocket(s, FIONBIO, &on);
            sockaddr_in to = Address(Loopback(1), m_nPort);
            connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
            // Stored before the wait, so that the connection held back is kept open too and is
            // closed with the rest.
            m_vFill.push_back(s);
            if (host::WaitSocket(s, true, 100) != 1)
                break; // this one is held back: the queue is full
        }
    }
    ~FullListener()
    {
        for (SOCKET s : m_vFill)
            closesocket(s);
        closesocket(m_hListen);
    }
    int Port() const { return m_nPort; }

private:
    SOCKET m_hListen = INVALID_SOCKET;
    int m_nPort = 0;
    std::vector<SOCKET> m_vFill;
};

} // namespace

TEST(NetErrors, SystemErrorsBecomeWinSockNumbers)
{
    // Several system errors may share one number: EPIPE and ECONNRESET both become WSAECONNRESET,
    // so a lost peer looks the same whether a write or a read finds it.
    const struct {
        int err;
        int wsa;
    } cases[] = {
        { EAGAIN, WSAEWOULDBLOCK },
        { EINPROGRESS, WSAEINPROGRESS },
        { ENETRESET, WSAENETRESET },
        { ECONNABORTED, WSAECONNABORTED },
        { ECONNRESET, WSAECONNRESET },
        { EPIPE, WSAECONNRESET },
        { ETIMEDOUT, WSAETIMEDOUT },
        { ECONNREFUSED, WSAECONNREFUSED },
        { EINTR, WSAEINTR },
        { EBADF, WSAEBADF },
        { EADDRINUSE, WSAEADDRINUSE },
        { ENOTCONN, WSAENOTCONN },
        { EHOSTUNREACH, WSAEHOSTUNREACH },
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::WsaErrorFromErrno(c.err), c.wsa) << c.err;
    WSASetLastError(WSAECONNRESET);
    // The socket error and the general last error are one and the same value.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNRESET));
}

TEST(NetAddresses, DottedFormsAndTheResolverSeam)
{
    EXPECT_EQ(inet_addr("127.0.0.1"), Loopback(1));
    EXPECT_EQ(inet_addr("10.0.0.5"), htonl(0x0A000005));
    // Exactly four numbers from 0 to 255 are expected. Too few or too many parts, 256, a trailing
    // space, letters and an empty part are each refused.
    for (const char* bad : { "", "1.2.3", "1.2.3.4.5", "256.0.0.1", "1.2.3.4 ", "a.b.c.d", "localhost", "1..2.3" })
        EXPECT_EQ(inet_addr(bad), INADDR_NONE) << bad;
    in_addr a;
    a.s_addr = htonl(0xC0A80102);
    // Read byte by byte, C0 A8 01 02 is 192, 168, 1 and 2.
    EXPECT_STREQ(inet_ntoa(a), "192.168.1.2");
    // Port 8000 is 0x1F40; in network order its two bytes change places on a little-endian
    // machine.
    EXPECT_EQ(htons(0x1F40), 0x401F);
    EXPECT_EQ(ntohl(htonl(0x01020304)), 0x01020304u);

    // The replacement resolver serves the whole process until the null at the end of the test
    // removes it.
    host::SetNameResolverForTest(&TestResolver);
    hostent* h = gethostbyname("localhost");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h_length, 4);
    ULONG addr;
    // The list holds plain char pointers to four raw bytes in network order, so the address is
    // copied out and not read through a cast.
    std::memcpy(&addr, h->h_addr_list[0], 4);
    EXPECT_EQ(addr, Loopback(1));
    EXPECT_EQ(h->h_addr_list[1], nullptr);
    EXPECT_EQ(gethostbyname("no.such.name"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    ASSERT_TRUE(host::ResolveName("127.0.0.9", &addr)); // dotted names never reach the resolver
    EXPECT_EQ(addr, Loopback(9));
    host::SetNameResolverForTest(nullptr);
}

TEST(NetSocket, ConnectSendReceiveAndEndOfStream)
{
    LoopbackPeer peer([&](SOCKET s, int) {
        peer.Record(ReadBytes(s, 5));
        WriteBytes(s, "pong!");
    });
    ASSERT_TRUE(peer.Ok());
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in to = Address(Loopback(1), peer.Port());
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    sockaddr_in local;
    int len = sizeof local;
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&local), &len), 0);
    EXPECT_EQ(local.sin_family, AF_INET);
    EXPECT_EQ(local.sin_addr.s_addr, Loopback(1));
    // The client never called bind, so the system picked its port during connect.
    EXPECT_NE(local.sin_port, 0);

    ASSERT_EQ(send(s, "ping!", 5, 0), 5);
    char buf[16];
    std::string got;
    // TCP keeps no message boundaries, so the five bytes may come in several pieces.
    while (got.size() < 5) {
        int r = recv(s, buf, sizeof buf, 0);
        ASSERT_GT(r, 0);
        got.append(buf, static_cast<size_t>(r));
    }
    EXPECT_EQ(got, "pong!");
    // Waits for the handler to end. After that its record is complete and the stream has been
    // closed, which the next receive reports as 0.
    peer.Join();
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), 0); // the peer closed
    EXPECT_EQ(peer.Received(), std::vector<std::string> { "ping!" });
    closesocket(s);
}

TEST(NetSocket, NonBlockingModeAndOptions)
{
    LoopbackPeer peer([&](SOCKET s, int) {
        WriteBytes(s, "abc");
        ReadBytes(s, 1, 2000); // until the client closes
    });
    ASSERT_TRUE(peer.Ok());
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ULONG on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    sockaddr_in to = Address(Loopback(1), peer.Port());
    int r = connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // A loopback connect may complete at once. If not, the error has to be WSAEWOULDBLOCK,
    // although the general table turns the system's EINPROGRESS into WSAEINPROGRESS.
    if (r != 0) {
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    // With true the wait is for writability, which is how a pending connect reports its end, good
    // or bad. SO_ERROR then tells which of the two it was.
    ASSERT_EQ(host::WaitSocket(s, true, 2000), 1);
    int err = -1;
    int len = sizeof err;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len), 0);
    EXPECT_EQ(err, 0);

    ASSERT_EQ(host::WaitSocket(s, false, 2000), 1);
    // The socket turns readable with the first byte; the pause lets all three arrive before they
    // are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ULONG waiting = 0;
    ASSERT_EQ(ioctlsocket(s, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 3u);
    char buf[8];
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), 3);
    // The peer is still holding the connection open, so an empty socket gives an error here. A 0
    // would mean the end of the stream.
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    LINGER l { 1, 5 };
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l), 0);
    LINGER back { 0, 0 };
    len = sizeof back;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&back), &len), 0);
    EXPECT_EQ(back.l_onoff, 1);
    EXPECT_EQ(back.l_linger, 5);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&on), sizeof on), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    closesocket(s);
}

TEST(NetSocket, ErrorsOfAClosedPortAStaleSocketAndAGonePeer)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = Address(Loopback(1), ClosedPort());
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(s);

    char c = 0;
    EXPECT_EQ(recv(INVALID_SOCKET, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(socket(AF_INET, 2, 0), INVALID_SOCKET);

    // a peer that is gone: the send fails with a reset instead of raising SIGPIPE
    LoopbackPeer peer([](SOCKET, int) {});
    ASSERT_TRUE(peer.Ok());
    s = socket(AF_INET, SOCK_STREAM, 0);
    to = Address(Loopback(1), peer.Port());
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    peer.Join();
    std::string block(65536, 'x');
    int r = 0;
    // The first sends may succeed, because the system buffers them before the peer's reset
    // arrives. The loop repeats 64 KiB blocks until one fails, and gives up after 50.
    for (int i = 0; i < 50 && r != SOCKET_ERROR; ++i)
        r = send(s, block.data(), static_cast<int>(block.size()), 0);
    EXPECT_EQ(r, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(s);
}

TEST(NetConnectWithin, TimesOutOrEndsOnTheCancelFlag)
{
    // Has to live as long as both connects below, since its full queue is what keeps them pending.
    FullListener full;
    sockaddr_in to = Address(Loopback(1), full.Port());

    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host::ConnectWithin(s, &to, 150, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    // Allows 10 ms below the limit of 150 for rounding between clocks.
    EXPECT_GE(Elapsed(start), 140);
    EXPECT_LT(Elapsed(start), 2000);
    closesocket(s);

    volatile LONG cancel = 0;
    s = socket(AF_INET, SOCK_STREAM, 0);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        InterlockedExchange(&cancel, 1);
    });
    start = std::chrono::steady_clock::now();
    // Without a time limit, the flag set by the other thread after about 100 ms is what ends this
    // call, and WSAEINTR tells that apart from a timeout.
    EXPECT_EQ(host::ConnectWithin(s, &to, INFINITE, &cancel), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINTR);
    EXPECT_LT(Elapsed(start), 2000);
    // The thread refers to the local flag, so it has to end before the flag goes out of scope.
    canceller.join();
    closesocket(s);
}

TEST(NetSocket, AnAbandonedThreadLeavesItsBlockingReceive)
{
    // The peer sends nothing and keeps the connection open for up to 3 seconds, so the receive on
    // the other side really blocks.
    LoopbackPeer peer([](SOCKET s, int) { ReadBytes(s, 1, 3000); });
    ASSERT_TRUE(peer.Ok());
    // Lives on the stack of the test while the thread writes to it, so the test waits for the
    // thread before it returns. The results are atomic because two threads use them.
    struct Arg {
        int port;
        std::atomic<int> result { 0 };
        std::atomic<int> error { 0 };
    } arg;
    arg.port = peer.Port();
    auto proc = [](LPVOID p) -> DWORD {
        Arg* a = static_cast<Arg*>(p);
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to = Address(Loopback(1), a->port);
        connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
        char c;
        a->result = recv(s, &c, 1, 0);
        a->error = WSAGetLastError();
        closesocket(s);
        return 0;
    };
    HANDLE h = CreateThread(nullptr, 0, proc, &arg, 0, nullptr);
    ASSERT_NE(h, nullptr);
    // Gives the thread time to connect and to reach its receive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = std::chrono::steady_clock::now();
    // The blocked receive comes back with an error and the procedure runs on: it stores both
    // results and closes its own socket, as the checks below show.
    EXPECT_TRUE(TerminateThread(h, 0));
    EXPECT_LT(Elapsed(start), 1000); // it left rather than being detached after the wait
    EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(arg.result.load(), SOCKET_ERROR);
    EXPECT_EQ(arg.error.load(), WSAEINTR);
    CloseHandle(h);
}

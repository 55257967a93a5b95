/*
 * Tests which notifications CAsyncSocket delivers through the message queue, in what order and how
 * often, and how a blocking CSocket send treats a nested one. Each test joins its socket to a
 * loopback Pair, acts on one of the ends and then runs messages, because the overrides are called
 * as messages are dispatched. Recorder keeps a letter for each event, so a whole sequence can be
 * compared with a string such as "wrr".
 */
#include "host/net/asyncsocket.h"

#include "host/user/message.h"
#include "host/user/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Event {
    char kind; // r read, w write, c close
    int error;
};

// With bytesPerRead at 0 the handler notes the event and leaves the data unread, which also leaves
// the read notification unarmed. A positive value reads up to that many bytes per call and must
// not exceed the 64-byte buffer.
class Recorder : public CAsyncSocket {
public:
    void OnReceive(int e) override
    {
        events.push_back({ 'r', e });
        if (bytesPerRead > 0) {
            char buf[64];
            int n = Receive(buf, bytesPerRead);
            if (n > 0)
                received.append(buf, static_cast<size_t>(n));
        }
    }
    void OnSend(int e) override { events.push_back({ 'w', e }); }
    void OnClose(int e) override { events.push_back({ 'c', e }); }
    std::string Kinds() const
    {
        std::string s;
        for (auto& e : events)
            s += e.kind;
        return s;
    }
    std::vector<Event> events;
    std::string received;
    int bytesPerRead = 0;
};

// A connected pair on 127.0.0.1: the client end attached to the recorder, the server end blocking.
struct Pair {
    explicit Pair(CAsyncSocket& sock)
    {
        SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(l, 1);
        int len = sizeof sa;
        // The port was left at 0, so the system chose a free one at bind; it is read back here for
        // the client to connect to.
        getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len);
        SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
        // One thread can connect before it accepts, because the system completes the handshake for
        // a listening socket and queues the connection.
        connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        server = accept(l, nullptr, nullptr);
        closesocket(l);
        // The client end passes to sock here, while Pair goes on owning the server end. Tests have
        // to check ok before they use either.
        ok = server != INVALID_SOCKET && sock.Attach(c, FD_ALL_EVENTS);
    }
    ~Pair()
    {
        // A test that closes the server end itself sets it to INVALID_SOCKET, so that it is not
        // closed twice.
        if (server != INVALID_SOCKET)
            closesocket(server);
    }
    void Write(const std::string& s) { host::SendAll(server, s.data(), static_cast<int>(s.size())); }
    SOCKET server = INVALID_SOCKET;
    bool ok = false;
};

// Pumps for ms of real time, or until done() holds.
void Pump(
    int ms, const std::function<bool()>& done = [] { return false; })
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is checked before each message, so the loop can end with messages still
    // queued. Tests that must rule out a surplus event pump a little longer afterwards.
    while (std::chrono::steady_clock::now() < end && !done()) {
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

TEST(AsyncSocket, WriteNotificationOnceAfterAttach)
{
    Recorder s;
    Pair p(s);
    ASSERT_TRUE(p.ok);
    Pump(50);
    EXPECT_EQ(s.Kinds(), "w");
}

TEST(AsyncSocket, OneReadNotificationUntilTheNextReceive)
{
    Recorder s;
    Pair p(s);
    ASSERT_TRUE(p.ok);
    p.Write("abcde");
    Pump(80);
    EXPECT_EQ(s.Kinds(), "wr"); // the handler read nothing: no second notification
    char c;
    // Takes the "a". Four bytes still wait, so the re-armed socket reports once more.
    EXPECT_EQ(s.Receive(&c, 1), 1);
    Pump(80);
    EXPECT_EQ(s.Kinds(), "wrr");
    // A handler that reads one byte each time is called again while bytes wait.
    s.bytesPerRead = 1;
    // Takes the "b" and re-arms. Three handler calls then read "c", "d" and "e", which adds three
    // r to the two already seen.
    EXPECT_EQ(s.Receive(&c, 1), 1);
    Pump(500, [&] { return s.received.size() == 3; });
    Pump(30);
    EXPECT_EQ(s.received, "cde");
    EXPECT_EQ(s.Kinds(), "wrrrrr");
}

TEST(AsyncSocket, AsyncSelectZeroStopsAndSixtyThreeRestarts)
{
    Recorder s;
    Pair p(s);
    ASSERT_TRUE(p.ok);
    Pump(30);
    // Drops the write notification that follows the attach, so that the checks below see read
    // events alone.
    s.events.clear();
    p.Write("xy");
    Pump(50, [&] { return !s.events.empty(); });
    ASSERT_EQ(s.Kinds(), "r"); // queued and not yet re-armed
    s.events.clear();
    char c;
    s.Receive(&c, 1); // re-arms: a notification will be queued at the next check
    EXPECT_TRUE(s.AsyncSelect(0));
    Pump(80);
    EXPECT_EQ(s.Kinds(), ""); // dropped, and none while off
    // The "y" was never read, so turning notifications on again reports it without new data
    // arriving.
    EXPECT_TRUE(s.AsyncSelect(FD_ALL_EVENTS));
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)); // queued at once
    Pump(50);
    EXPECT_EQ(s.Kinds(), "r");
}

TEST(AsyncSocket, BytesBeforeTheCloseThenOneClose)
{
    Recorder s;
    s.bytesPerRead = 2;
    Pair p(s);
    ASSERT_TRUE(p.ok);
    p.Write("123456");
    // The close travels behind the six bytes. The handler reads two at a time, so the close may be
    // reported only after all of them have been read.
    closesocket(p.server);
    p.server = INVALID_SOCKET;
    Pump(500, [&] { return !s.events.empty() && s.events.back().kind == 'c'; });
    Pump(50);
    EXPECT_EQ(s.received, "123456");
    ASSERT_FALSE(s.events.empty());
    // The first c being the last letter proves both that there is one close and that nothing
    // follows it.
    EXPECT_EQ(s.Kinds().find('c'), s.Kinds().size() - 1);
    EXPECT_EQ(s.events.back().error, 0);
}

TEST(AsyncSocket, ResetIsACloseWith10054)
{
    Recorder s;
    Pair p(s);
    ASSERT_TRUE(p.ok);
    // Lingering switched on with a time of zero makes closesocket reset the connection instead of
    // ending it in order.
    LINGER l { 1, 0 };
    setsockopt(p.server, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    closesocket(p.server);
    p.server = INVALID_SOCKET;
    Pump(500, [&] { return !s.events.empty() && s.events.back().kind == 'c'; });
    Pump(30);
    EXPECT_EQ(s.Kinds(), "wc");
    EXPECT_EQ(s.events.back().error, WSAECONNRESET);
}

class Blocker : public CSocket {
public:
    void OnReceive(int) override { ++reads; }
    int reads = 0;
};

TEST(AsyncSocket, BlockingSendPumpsAndRefusesASecondSendOfItsThread)
{
    Blocker s;
    Pair p(s);
    ASSERT_TRUE(p.ok);
    // A small send buffer cannot take the 1 MiB block, so the send has to wait for the reader.
    int small = 4096;
    s.SetSockOpt(SO_SNDBUF, &small, sizeof small);
    // While the send waits for the reader, a posted message runs a nested send on the same thread.
    static Blocker* s_pSock;
    // The window procedure becomes a plain function pointer and cannot capture locals, hence the
    // statics. They keep their values between runs and are set again below.
    static int s_nNested, s_nNestedError;
    s_pSock = &s;
    s_nNested = s_nNestedError = 0;
    WNDCLASS wc {};
    wc.lpfnWndProc = [](HWND hw, UINT m, WPARAM w, LPARAM lp) -> LRESULT {
        if (m != WM_USER + 7)
            return DefWindowProc(hw, m, w, lp);
        s_nNested = s_pSock->Send("z", 1);
        // Read straight after the send, before another call can replace the error.
        s_nNestedError = WSAGetLastError();
        return 0;
    };
    wc.lpszClassName = "AsyncSocketTestWnd";
    RegisterClass(&wc);
    HWND h = CreateWindowEx(0, "AsyncSocketTestWnd", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    std::string got;
    // The first pause lets the main thread get into its send. The second leaves time for the
    // posted message to run while that send is still blocked, since draining earlier could let it
    // finish first.
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PostMessage(h, WM_USER + 7, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char buf[65536];
        while (got.size() < 1 << 20) {
            int n = recv(p.server, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
    });
    std::string big(1 << 20, 'q');
    EXPECT_EQ(s.Send(big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    // The reader fills got without a lock, so it has to end before got is looked at.
    reader.join();
    EXPECT_EQ(got.size(), big.size());
    EXPECT_EQ(s_nNested, SOCKET_ERROR);
    EXPECT_EQ(s_nNestedError, WSAEINPROGRESS);
    DestroyWindow(h);
}

} // namespace

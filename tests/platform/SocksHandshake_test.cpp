/*
 * Runs SOCKS 4, 4a and 5 client handshakes over a real loopback connection against a proxy
 * scripted in the test. A LoopbackPeer lambda plays the proxy: it reads and records the client's
 * bytes and writes canned replies, while the test thread calls Socks4Connect or Socks5Connect on a
 * TestChannel. The successful scripts put "FRAME" right behind the last reply, and the test then
 * reads it from the same channel, which shows that the handshake took its reply to the last byte
 * and nothing after it. Where recorded requests are compared, the peer is joined first so that the
 * recording is complete.
 */
#include "../host/loopback_peer.h"
#include "host/net/resolve.h"
#include "host/net/socket.h"
#include "host/sys/interlocked.h"
#include "host/sys/username.h"
#include "platform/ProxySettings.h"
#include "platform/SocksHandshake.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_net;

namespace {

// Builds a byte string from int values, so that 0xFF or 0x90 can be listed without a narrowing
// error. Zero bytes count like others: Bytes({ 0, 90 }) has length 2.
std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// The user field expected in a SOCKS 4 request: the login name and its terminating zero. When the
// name can't be read, the field is the zero alone.
std::string UserId()
{
    char name[257] = "";
    // One less than the array, so the last element keeps the zero it was initialised with.
    DWORD size = 256;
    if (!GetUserName(name, &size))
        name[0] = '\0';
    // The conversion from char* stops at the first zero, so the terminator has to be appended
    // again to be part of the string's length.
    return std::string(name) + '\0';
}

// The socket side as CZKSocket gives it after attaching: a non-blocking handle, a wait step that
// ends when the cancel flag is set, and the exact-length read over them.
class TestChannel : public ISocksChannel, public IRecvExactSource {
public:
    // Connects while the socket still blocks and makes it non-blocking afterwards. In the other
    // order connect would return before the connection stood, and m_bConnected would be false.
    explicit TestChannel(int port)
    {
        m_hSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to = Address(Loopback(1), port);
        m_bConnected = connect(m_hSocket, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        ULONG on = 1;
        ioctlsocket(m_hSocket, FIONBIO, &on);
    }
    ~TestChannel() override { closesocket(m_hSocket); }

    // Reports the whole length or SOCKET_ERROR, with no partial count in between. The flags
    // argument is ignored.
    int Send(const void* data, int len, int) override
    {
        return host::SendAll(m_hSocket, data, len) ? len : SOCKET_ERROR;
    }
    // Passes this object as the source of the loop, which works through HasHandle, WaitStep and
    // Receive below. The error and the reason for stopping are kept in members so that a test can
    // look at them after the handshake has returned.
    BOOL RecvExact(void* buf, int n, int flags) override
    {
        BOOL bWaitEnded = FALSE;
        const BOOL ok = RecvExactLoop(*this, buf, n, flags, &m_nError, &bWaitEnded);
        m_bWaitEnded = bWaitEnded;
        return ok;
    }
    BOOL HasHandle() override { return m_hSocket != INVALID_SOCKET; }
    // FALSE stops the exact read, TRUE lets it try again. The flag is tested before the wait and
    // again after it, so a cancel that arrives during the wait ends this very step. The result of
    // WaitSocket is not used: TRUE does not promise that data is there.
    BOOL WaitStep() override
    {
        if (m_nCancel)
            return FALSE;
        host::WaitSocket(m_hSocket, false, 20, &m_nCancel);
        return m_nCancel ? FALSE : TRUE;
    }
    int Receive(void* buf, int len, int flags) override { return recv(m_hSocket, static_cast<char*>(buf), len, flags); }

    // What is left on the connection after the handshake.
    std::string Rest(size_t n)
    {
        // A read that falls short gives a text that differs from the expected "FRAME", so it shows
        // up as a plain comparison failure.
        std::string out(n, '\0');
        return RecvExact(out.data(), static_cast<int>(n), 0) ? out : std::string("<short>");
    }

    SOCKET m_hSocket = INVALID_SOCKET;
    bool m_bConnected = false;
    // Filled by RecvExactLoop through the pointer that RecvExact hands over.
    int m_nError = 0;
    // Tells a read that was cancelled from one that met the end of the stream; both make RecvExact
    // fail.
    BOOL m_bWaitEnded = FALSE;
    // Set from another thread with InterlockedExchange and polled by WaitStep, which also hands
    // its address to WaitSocket.
    volatile LONG m_nCancel = 0;
};

const std::string kIpv4Ok = Bytes({ 5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x40 });

} // namespace

TEST(SocksHandshake, Socks4WithADottedAddressAnd4aWithAName)
{
    const struct {
        const char* host;
        std::string expected;
    } cases[] = {
        { "127.0.0.1", Bytes({ 4, 1, 0x1F, 0x40, 127, 0, 0, 1 }) + UserId() },
        { "game.example", Bytes({ 4, 1, 0x1F, 0x40, 0, 0, 0, 1 }) + UserId() + std::string("game.example") + '\0' },
    };
    for (const auto& c : cases) {
        LoopbackPeer peer([&](SOCKET s, int) {
            peer.Record(ReadBytes(s, c.expected.size(), 2000));
            // Status 90 grants the request. The 8-byte reply and "FRAME" go out in one write, so a
            // client that received more than 8 bytes would lose the start of the frame.
            WriteBytes(s, Bytes({ 0, 90, 0x1F, 0x40, 127, 0, 0, 1 }) + "FRAME");
        });
        ASSERT_TRUE(peer.Ok());
        TestChannel channel(peer.Port());
        ASSERT_TRUE(channel.m_bConnected);
        EXPECT_TRUE(Socks4Connect(channel, c.host, 8000)) << c.host;
        EXPECT_EQ(channel.Rest(5), "FRAME");
        peer.Join();
        EXPECT_EQ(peer.Received(), std::vector<std::string> { c.expected }) << c.host;
    }
}

// The proxy picks the method. With 0 the request follows the greeting directly; with 2 the user
// and password exchange comes in between, each text preceded by its length: 1, 3, "ann", 6,
// "s3cr3t". A host name is sent as type 3 with a length byte, 9 for "localhost".
TEST(SocksHandshake, Socks5RequestsWithAndWithoutUserName)
{
    // Version 5 and two offered methods: 0 for no authentication and 2 for user name and password.
    const std::string greeting = Bytes({ 5, 2, 0, 2 });
    const struct {
        const char* name;
        const char* host;
        int method;
        std::string auth; // expected sub-negotiation, empty without one
        std::string request;
    } cases[] = {
        { "no authentication", "127.0.0.1", 0, "", Bytes({ 5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x40 }) },
        { "user and password", "127.0.0.1", 2, Bytes({ 1, 3 }) + "ann" + Bytes({ 6 }) + "s3cr3t",
            Bytes({ 5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x40 }) },
        { "a name", "localhost", 0, "", Bytes({ 5, 1, 0, 3, 9 }) + "localhost" + Bytes({ 0x1F, 0x40 }) },
    };
    for (const auto& c : cases) {
        LoopbackPeer peer([&](SOCKET s, int) {
            peer.Record(ReadBytes(s, greeting.size(), 2000));
            WriteBytes(s, Bytes({ 5, c.method }));
            // This step has to match the method just sent: without method 2 the client goes
            // straight on to its request, and a read here would swallow that.
            if (c.method == 2) {
                peer.Record(ReadBytes(s, c.auth.size(), 2000));
                WriteBytes(s, Bytes({ 1, 0 }));
            }
            peer.Record(ReadBytes(s, c.request.size(), 2000));
            WriteBytes(s, kIpv4Ok + "FRAME");
        });
        ASSERT_TRUE(peer.Ok());
        TestChannel channel(peer.Port());
        EXPECT_TRUE(Socks5Connect(channel, c.host, 8000, "ann", "s3cr3t")) << c.name;
        EXPECT_EQ(channel.Rest(5), "FRAME") << c.name;
        peer.Join();
        std::vector<std::string> expected { greeting };
        if (c.method == 2)
            expected.push_back(c.auth);
        expected.push_back(c.request);
        EXPECT_EQ(peer.Received(), expected) << c.name;
    }
}

// The length of a reply follows from its fourth byte: type 4 makes 4 + 16 + 2 = 22 bytes, type 3
// with "proxy" 4 + 1 + 5 + 2 = 12, and type 1 makes 10. A wrong length would shift the "FRAME"
// that is read next.
TEST(SocksHandshake, Socks5RepliesAreConsumedWholeByAddressType)
{
    const std::string replies[] = {
        Bytes({ 5, 0, 0, 4, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1F, 0x40 }),
        Bytes({ 5, 0, 0, 3, 5 }) + "proxy" + Bytes({ 0x1F, 0x40 }),
        kIpv4Ok,
    };
    for (const std::string& reply : replies) {
        LoopbackPeer peer([&](SOCKET s, int) {
            ReadBytes(s, 4, 2000);
            WriteBytes(s, Bytes({ 5, 0 }));
            ReadBytes(s, 10, 2000);
            WriteBytes(s, reply + "FRAME");
        });
        ASSERT_TRUE(peer.Ok());
        TestChannel channel(peer.Port());
        EXPECT_TRUE(Socks5Connect(channel, "127.0.0.1", 8000, "", ""));
        EXPECT_EQ(channel.Rest(5), "FRAME") << static_cast<int>(reply[3]);
    }
}

// Each script holds the proxy's replies back to back. In "connect refused", 5, 0 accepts the
// method and the next ten bytes carry status 5; in "unknown address type" the status is 0 but the
// type is 7. Both SOCKS 4 scripts start with 0 and differ in the status, 91 and 92.
TEST(SocksHandshake, RefusalsFail)
{
    const struct {
        const char* name;
        int version;
        std::string script; // the proxy's replies, sent as soon as it has read the client's bytes
    } cases[] = {
        { "SOCKS 4 rejected", 4, Bytes({ 0, 91, 0, 0, 0, 0, 0, 0 }) },
        { "SOCKS 4 reply of another version byte", 4, Bytes({ 0, 92, 0, 0, 0, 0, 0, 0 }) },
        { "no acceptable method", 5, Bytes({ 5, 0xFF }) },
        { "an unknown method", 5, Bytes({ 5, 1 }) },
        { "user name refused", 5, Bytes({ 5, 2, 1, 1 }) },
        { "connect refused", 5, Bytes({ 5, 0, 5, 5, 0, 1, 0, 0, 0, 0, 0, 0 }) },
        { "unknown address type", 5, Bytes({ 5, 0, 5, 0, 0, 7, 0, 0, 0, 0, 0, 0 }) },
    };
    for (const auto& c : cases) {
        LoopbackPeer peer([&](SOCKET s, int) {
            // Writing single bytes means that a reply can reach the client in pieces, which its
            // exact reads have to put together.
            for (char b : c.script) {
                ReadBytes(s, 1, 100); // whatever the client sends, then one byte of the script
                WriteBytes(s, std::string(1, b));
            }
            ReadBytes(s, 1, 300);
        });
        ASSERT_TRUE(peer.Ok());
        TestChannel channel(peer.Port());
        const BOOL ok = c.version == 4 ? Socks4Connect(channel, "127.0.0.1", 8000)
                                       : Socks5Connect(channel, "127.0.0.1", 8000, "ann", "pw");
        EXPECT_FALSE(ok) << c.name;
    }
}

TEST(SocksHandshake, ShortRepliesFailAtTheEndOfTheStreamOrWhenTheWaitEnds)
{
    {
        LoopbackPeer peer([&](SOCKET s, int) {
            ReadBytes(s, 4, 2000);
            WriteBytes(s, Bytes({ 5 })); // one byte of two, then the proxy closes
        });
        ASSERT_TRUE(peer.Ok());
        TestChannel channel(peer.Port());
        // The time limit shows that the closed connection is noticed at once and not waited out.
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Socks5Connect(channel, "127.0.0.1", 8000, "", ""));
        EXPECT_EQ(channel.m_nError, ZKERR_PROXY_HANDSHAKE);
        EXPECT_FALSE(channel.m_bWaitEnded);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    {
        LoopbackPeer peer([&](SOCKET s, int) {
            // The request's length depends on the login name, so this asks for more than is
            // expected and relies on the time limit to end the read.
            ReadBytes(s, 40, 300);
            WriteBytes(s, Bytes({ 0, 90, 0 })); // three bytes of eight, and the proxy stays
            // Keeps the connection open while the client waits for the other five bytes, so the
            // cancel flag is what ends its read.
            ReadBytes(s, 1, 2000);
        });
        ASSERT_TRUE(peer.Ok());
        TestChannel channel(peer.Port());
        // Socks4Connect blocks the test thread, so the flag has to come from a second one. The
        // checks before the join are EXPECT: a return from here with the thread still joinable
        // would end the program.
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            InterlockedExchange(&channel.m_nCancel, 1);
        });
        EXPECT_FALSE(Socks4Connect(channel, "127.0.0.1", 8000));
        EXPECT_TRUE(channel.m_bWaitEnded);
        canceller.join();
    }
}

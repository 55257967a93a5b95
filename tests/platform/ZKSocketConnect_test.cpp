/*
 * Drives CZKSocket::Connect against loopback listeners that act out a server, a SOCKS proxy or a
 * relay by script. The fixture redirects the registry, name resolver, program folder and resource
 * strings, and TearDown puts them back. After a successful connect a test sends a marker frame and
 * compares the bytes the peer got, which shows what the connect put in front of it. After a failed
 * one it checks the close error, the box's string id and the reset state. The wait tests hold a
 * connect pending on a full accept queue and measure the timeout with a test clock.
 */
#include "host/base/time.h"
#include "host/net/resolve.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "host/sys/username.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/ProxySettings.h"
#include "platform/ZKSocket.h"
#include "proxy_registry.h"
#include "resource_files.h"
#include "zksocket_fixture.h"

#include "../host/loopback_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_zk;
using testing_net::ClosedPort;
using testing_net::LoopbackPeer;
using testing_net::ReadBytes;
using testing_net::WriteBytes;

namespace {

class ZKSocketConnectTest : public testing_proxy::RegistryTest {
protected:
    void SetUp() override
    {
        // Has to come first: MakeDirs below builds under the folder that the base fixture
        // supplies.
        RegistryTest::SetUp();
        m_hLib = LoadLibrary(testing_platform::ResDll().c_str());
        AfxSetResourceHandle(m_hLib);
        CZKSocket::SocketInit();
        host::SetNameResolverForTest(testing_net::TestResolver);
        // A program folder with no language file beside it: no relay port unless a test writes one.
        host::SetModuleFolderForTest(MakeDirs("Platform/share/Game").c_str());
    }
    void TearDown() override
    {
        // The socket is closed first, while the folder, resolver and strings it works with are
        // still in place.
        sock.Close();
        host::SetModuleFolderForTest(nullptr);
        host::SetNameResolverForTest(nullptr);
        AfxSetResourceHandle(nullptr);
        // SetUp does not insist that the library loaded, so the handle can be null.
        if (m_hLib)
            FreeLibrary(m_hLib);
        RegistryTest::TearDown();
    }
    // Creates one level per path part: "a/b" makes a, then a/b. A level that exists already just
    // makes mkdir fail, which is ignored, so calls may share a prefix such as Platform.
    std::string MakeDirs(const std::string& rel)
    {
        std::string path = m_strFolder;
        size_t start = 0;
        while (start <= rel.size()) {
            size_t slash = rel.find('/', start);
            path += "/" + rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            mkdir(path.c_str(), 0700);
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        return path;
    }
    // The address is fixed to loopback, so a test picks its proxy by port. Version 1 stands for
    // the HTTP proxy in these tests, 4 and 5 for SOCKS.
    static void Socks(DWORD version, int port)
    {
        SetDword(PROXY_REG_KEY, "ProxyEnable", 1);
        SetString(PROXY_REG_KEY, "SocksServer", "127.0.0.1");
        SetDword(PROXY_REG_KEY, "SocksPort", static_cast<DWORD>(port));
        SetDword(PROXY_REG_KEY, "SocksVersion", version);
    }
    // The string ids in the order in which the boxes were shown.
    std::vector<UINT> BoxIds() const
    {
        std::vector<UINT> ids;
        for (auto& b : boxes.boxes)
            ids.push_back(b.nStringId);
        return ids;
    }
    // A frame after the connect, so the peer sees what the connection carries.
    void SendMarker()
    {
        // A frame with an empty payload is 8 bytes, the amount the peers' scripts read for it.
        HeapFrame marker(Frame(0x700, ""));
        EXPECT_TRUE(sock.Request(marker.p, nullptr, 0));
    }

    HMODULE m_hLib = nullptr;
    // Declared before the socket, so it still exists while the socket is destroyed.
    CMessageBoxRecorder boxes;
    TestSocket sock;
};

// Takes ints so that values such as 0xFF can be written without casts. Appending one character at
// a time keeps zero bytes, which a C string would end at.
std::string Bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += static_cast<char>(b);
    return s;
}

// ---- Direct connects ----------------------------------------------------------------------------

TEST_F(ZKSocketConnectTest, DirectConnectByAddressAndByName)
{
    for (const char* host : { "127.0.0.1", "localhost" }) {
        SCOPED_TRACE(host);
        LoopbackPeer peer([&](SOCKET s, int) { peer.Record(ReadBytes(s, 8)); });
        ASSERT_TRUE(peer.Ok());
        ASSERT_TRUE(sock.Connect(host, peer.Port(), TRUE));
        // The state is 2 once connected, 1 while an attempt is running and 0 after a failure.
        EXPECT_EQ(sock.m_nConnectState, 2);
        EXPECT_NE(sock.m_hSocket, INVALID_SOCKET);
        EXPECT_FALSE(sock.m_bConnecting);
        EXPECT_TRUE(sock.m_bMsgBoxAllowed);
        SendMarker();
        // Waits for the script to end, so what it recorded is complete before it is compared.
        peer.Join();
        EXPECT_EQ(peer.Received(), std::vector<std::string>({ Frame(0x700, "") }));
        EXPECT_TRUE(boxes.boxes.empty());
        // The same socket object is used for the next host and has to start closed.
        sock.Close();
    }
}

// The error is what the socket reports on closing, and the string id is the text of the box shown
// for it.
struct FailCase {
    const char* name;
    DWORD proxyVersion; // 0: no proxy
    const char* host;
    int error;
    UINT stringId;
};

TEST_F(ZKSocketConnectTest, FailuresCloseAndShowTheirString)
{
    const FailCase cases[] = {
        { "refused", 0, "127.0.0.1", WSAECONNREFUSED, 29901 },
        { "unknown name", 0, "no.such.host", WSAHOST_NOT_FOUND, 29909 },
        // the HTTP proxy without a complete configuration: direct, but reported as the proxy's failure
        { "http proxy incomplete", 1, "127.0.0.1", ZKERR_PROXY_CONNECT, 29904 },
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Registry values last from one case to the next, so the proxy is switched off before a
        // case may turn it on.
        Delete(PROXY_REG_KEY, "ProxyEnable");
        if (c.proxyVersion)
            Socks(c.proxyVersion, ClosedPort());
        boxes.boxes.clear();
        sock.closes.clear();
        sock.m_bMsgBoxAllowed = FALSE; // the call's own flag decides, and the old one comes back
        EXPECT_FALSE(sock.Connect(c.host, ClosedPort(), TRUE));
        // One entry, so the failure closes the socket and reports it once.
        EXPECT_EQ(sock.closes, std::vector<int>({ c.error }));
        EXPECT_EQ(BoxIds(), std::vector<UINT>({ c.stringId }));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_FALSE(boxes.boxes[0].text.empty());
        EXPECT_EQ(boxes.boxes[0].nType, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
        EXPECT_EQ(sock.m_nConnectState, 0);
        EXPECT_FALSE(sock.m_bConnecting);
        EXPECT_FALSE(sock.m_bMsgBoxAllowed);
    }
}

// ---- Proxy and relay port -----------------------------------------------------------------------

TEST_F(ZKSocketConnectTest, Socks5ThroughAScriptedProxy)
{
    LoopbackPeer proxy([&](SOCKET s, int) {
        proxy.Record(ReadBytes(s, 4));
        WriteBytes(s, Bytes({ 5, 0 }));
        proxy.Record(ReadBytes(s, 10));
        WriteBytes(s, Bytes({ 5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x40 }));
        proxy.Record(ReadBytes(s, 8));
    });
    ASSERT_TRUE(proxy.Ok());
    Socks(5, proxy.Port());
    ASSERT_TRUE(sock.Connect("127.0.0.1", 8000, TRUE));
    EXPECT_TRUE(sock.IsDispatching());
    SendMarker();
    proxy.Join();
    EXPECT_EQ(proxy.Received(),
        std::vector<std::string>(
            { Bytes({ 5, 2, 0, 2 }), Bytes({ 5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x40 }), Frame(0x700, "") }));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ZKSocketConnectTest, Socks5RefusalIsTheHandshakeError)
{
    LoopbackPeer proxy([&](SOCKET s, int) {
        ReadBytes(s, 4);
        // 0xFF is the SOCKS 5 reply for no acceptable method.
        WriteBytes(s, Bytes({ 5, 0xFF }));
        // Holds the connection open, so it is the client that ends it.
        ReadBytes(s, 1, 500);
    });
    ASSERT_TRUE(proxy.Ok());
    Socks(5, proxy.Port());
    EXPECT_FALSE(sock.Connect("127.0.0.1", 8000, TRUE));
    EXPECT_EQ(sock.closes, std::vector<int>({ ZKERR_PROXY_HANDSHAKE }));
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29905 }));
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

struct RefusalCase {
    const char* name;
    DWORD version;
    // the proxy's script: read so many bytes, then answer; an empty answer closes the connection
    std::vector<std::pair<size_t, std::string>> steps;
};

TEST_F(ZKSocketConnectTest, SocksRefusalsAreTheHandshakeError)
{
    // The process id makes the password distinctive enough to search for in the log.
    const std::string password = "pw-" + std::to_string(getpid()) + "-secret";
    char user[257] = "";
    DWORD size = 256;
    // A failed lookup counts as an empty name.
    if (!GetUserName(user, &size))
        user[0] = '\0';
    // A SOCKS 4 request is 8 bytes, the user name and a zero. The script waits for exactly this
    // many bytes, so the name must be the one the client sends: "ann" would make 12.
    const size_t socks4 = 8 + std::strlen(user) + 1;
    // Version, name length, the three letters of "ann", password length and password: 6 bytes and
    // the password.
    const size_t auth = 1 + 1 + 3 + 1 + password.size();
    // The scripts fail at different stages: the method choice, the login, the connect reply and a
    // reply that breaks off. In SOCKS 4, 90 grants and 91 rejects, so the cut reply starts like a
    // success and has to fail for its length.
    const RefusalCase cases[] = {
        { "SOCKS 4 rejected", 4, { { socks4, Bytes({ 0, 91, 0, 0, 0, 0, 0, 0 }) } } },
        { "SOCKS 4 reply cut short", 4, { { socks4, Bytes({ 0, 90, 0 }) }, { 0, "" } } },
        { "SOCKS 5 unknown method", 5, { { 4, Bytes({ 5, 1 }) } } },
        { "SOCKS 5 user name refused", 5, { { 4, Bytes({ 5, 2 }) }, { auth, Bytes({ 1, 1 }) } } },
        { "SOCKS 5 connect refused", 5,
            { { 4, Bytes({ 5, 2 }) }, { auth, Bytes({ 1, 0 }) }, { 10, Bytes({ 5, 5, 0, 1, 0, 0, 0, 0, 0, 0 }) } } },
        { "SOCKS 5 unknown address type", 5,
            { { 4, Bytes({ 5, 0 }) }, { 10, Bytes({ 5, 0, 0, 7, 0, 0, 0, 0, 0, 0 }) } } },
        { "SOCKS 5 proxy closes mid-reply", 5, { { 4, Bytes({ 5, 0 }) }, { 10, Bytes({ 5, 0, 0 }) }, { 0, "" } } },
    };
    const std::string oldLog = theLog.GetFileName();
    const std::string log = m_strFolder + "/Mahjong.log";
    // Sends the log to a file of this test, so its text can be searched afterwards.
    theLog.SetFileName(log.c_str());
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer proxy([&](SOCKET s, int) {
            for (const auto& step : c.steps) {
                if (step.second.empty())
                    return;
                // A short read ends the script, so an unexpected request is not answered as if it
                // were right.
                if (ReadBytes(s, step.first).size() != step.first)
                    return;
                WriteBytes(s, step.second);
            }
            ReadBytes(s, 1, 500); // until the client hangs up
        });
        ASSERT_TRUE(proxy.Ok());
        Socks(c.version, proxy.Port());
        // Set for every case, though the password is sent when a script answers the SOCKS 5
        // greeting with method 2.
        SetString(PROXY_REG_KEY, "UserName", "ann");
        SetString(PROXY_REG_KEY, "Password", password);
        boxes.boxes.clear();
        sock.closes.clear();
        EXPECT_FALSE(sock.Connect("127.0.0.1", 8000, TRUE));
        EXPECT_EQ(sock.closes, std::vector<int>({ ZKERR_PROXY_HANDSHAKE }));
        EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29905 }));
        EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
        EXPECT_FALSE(sock.m_bConnecting);
    }
    theLog.SetFileName(oldLog.c_str());
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The log must name the refusal but not contain the password.
    EXPECT_NE(text.find("user name and password refused"), std::string::npos) << text;
    EXPECT_EQ(text.find(password), std::string::npos);
}

TEST_F(ZKSocketConnectTest, AFrameBehindTheSocksReplyIsDispatchedAfterTheHandshake)
{
    LoopbackPeer proxy([&](SOCKET s, int) {
        ReadBytes(s, 4);
        WriteBytes(s, Bytes({ 5, 0 }));
        ReadBytes(s, 10);
        // the server's first frame in the same segment as the reply
        WriteBytes(s, Bytes({ 5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x40 }) + Frame(0x703, "hi"));
        // Keeps the connection up while the client pumps.
        ReadBytes(s, 1, 1000);
    });
    ASSERT_TRUE(proxy.Ok());
    Socks(5, proxy.Port());
    ASSERT_TRUE(sock.Connect("127.0.0.1", 8000, TRUE));
    EXPECT_TRUE(sock.seen.empty()); // nothing is dispatched inside the connect
    // The frame may be read together with the 10 reply bytes, so a connect that dropped what
    // follows the reply would lose it.
    EXPECT_TRUE(PumpUntil([&] { return !sock.seen.empty(); }));
    ASSERT_EQ(sock.seen.size(), 1u);
    EXPECT_EQ(sock.seen[0].id, 0x703u);
    EXPECT_EQ(sock.seen[0].payload, "hi");
    sock.Close();
}

// An HTTP proxy setting leads to a direct connection whether or not it is complete. What differs
// is m_bProxyEnable, which stays set in the incomplete case and makes a failed connect count as
// the proxy's.
TEST_F(ZKSocketConnectTest, HttpProxySettingsConnectStraightToTheServer)
{
    const struct {
        const char* name;
        bool bComplete;
        BOOL bProxyAfter; // what turns a failed connect into 10201
    } cases[] = {
        { "complete HTTP configuration", true, FALSE },
        { "incomplete HTTP configuration", false, TRUE },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer proxy([&](SOCKET s, int) { proxy.Record(ReadBytes(s, 1, 500)); });
        LoopbackPeer server([&](SOCKET s, int) { server.Record(ReadBytes(s, 8)); });
        ASSERT_TRUE(proxy.Ok() && server.Ok());
        Socks(1, proxy.Port());
        SetDword(PROXY_REG_KEY, "HttpProxyType", 0);
        // Nothing listens on this port, so a connect that went there would fail.
        SetDword(PROXY_REG_KEY, "TransServerPort", static_cast<DWORD>(ClosedPort()));
        if (c.bComplete)
            SetString(PROXY_REG_KEY, "TransServer", "127.0.0.1");
        else
            Delete(PROXY_REG_KEY, "TransServer");
        ASSERT_TRUE(sock.Connect("127.0.0.1", server.Port(), TRUE));
        EXPECT_EQ(sock.m_bProxyEnable, c.bProxyAfter);
        SendMarker();
        server.Join();
        EXPECT_EQ(server.Received(), std::vector<std::string>({ Frame(0x700, "") })); // no handshake before it
        EXPECT_EQ(proxy.Accepted(), 0);
        EXPECT_TRUE(boxes.boxes.empty());
        sock.Close();
    }
}

TEST_F(ZKSocketConnectTest, RelayPortIsConnectedAndHelloGoesFirst)
{
    // The hello frame takes 16 bytes and the marker 8.
    LoopbackPeer relay([&](SOCKET s, int) { relay.Record(ReadBytes(s, 16 + 8)); });
    ASSERT_TRUE(relay.Ok());
    // A closed port, so success proves that the connection went to the relay.
    const int serverPort = ClosedPort();
    // The entry maps the server's port to the relay's, in the form 8000=9000. The folder lies
    // beside the program's own, under Platform.
    std::ofstream(MakeDirs("Platform/Share") + "/LangRsc.ini") << "[P80Port]\n"
                                                               << serverPort << "=" << relay.Port() << "\n";
    ASSERT_TRUE(sock.Connect("127.0.0.1", serverPort, TRUE));
    EXPECT_EQ(sock.m_nP80Port, relay.Port());
    SendMarker();
    relay.Join();
    BYTE payload[P80_HELLO_PAYLOAD_SIZE];
    // The hello is built from the server's port, because the connection itself names just the
    // relay's.
    EncodeP80HelloPayload(payload, serverPort, 0);
    const std::string hello
        = Frame(PLATMSG_P80_HELLO, std::string(reinterpret_cast<const char*>(payload), sizeof payload));
    EXPECT_EQ(relay.Received(), std::vector<std::string>({ hello + Frame(0x700, "") }));
}

// ---- The wait -----------------------------------------------------------------------------------

// A listener whose accept queue is full: a further connect stays pending.
class PendingTarget {
public:
    PendingTarget()
    {
        m_hListen = testing_net::Listener(testing_net::Loopback(1), 0, &port);
        const sockaddr_in to = testing_net::Address(testing_net::Loopback(1), port);
        for (int i = 0; i < 3; ++i) {
            SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
            ULONG on = 1;
            // Non-blocking, because a connect that no longer fits the queue would otherwise hang
            // the constructor.
            ioctlsocket(c, FIONBIO, &on);
            connect(c, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            // Kept open until the destructor, since it is these unaccepted connections that hold
            // the queue full.
            m_vFill.push_back(c);
        }
        Sleep(100); // the handshakes of the fill complete
    }
    ~PendingTarget()
    {
        for (SOCKET c : m_vFill)
            closesocket(c);
        closesocket(m_hListen);
    }
    // A copy would close the same sockets a second time.
    PendingTarget(const PendingTarget&) = delete;
    PendingTarget& operator=(const PendingTarget&) = delete;

    int port = 0;

private:
    SOCKET m_hListen = INVALID_SOCKET;
    std::vector<SOCKET> m_vFill;
};

class ZKSocketConnectWaitTest : public ZKSocketConnectTest {
protected:
    void SetUp() override
    {
        ZKSocketConnectTest::SetUp();
        // Built before the test clock starts, because the pause in its constructor has to be real
        // time.
        target = std::make_unique<PendingTarget>();
        host::EnableTestClock(true, 5000000);
    }
    void TearDown() override
    {
        host::EnableTestClock(false);
        target.reset();
        ZKSocketConnectTest::TearDown();
    }
    std::unique_ptr<PendingTarget> target;
};

TEST_F(ZKSocketConnectWaitTest, QuestionAnsweredNoEndsSilentlyAndRefusesASecondConnect)
{
    // These start with values the test must not end with, so an answer function that was never
    // called is noticed.
    BOOL second = TRUE;
    int stateDuring = -1;
    DWORD askedAt = 0;
    // Runs inside the first Connect, while it waits for the question's answer, so the second
    // Connect re-enters the same socket.
    boxes.answer = [&](const CMessageBoxRecorder::Box&) {
        askedAt = GetTickCount();
        stateDuring = sock.m_nConnectState;
        second = sock.Connect("127.0.0.1", target->port, TRUE);
        return IDNO;
    };
    const DWORD start = GetTickCount();
    EXPECT_FALSE(sock.Connect("127.0.0.1", target->port, TRUE));
    EXPECT_FALSE(second);
    EXPECT_EQ(stateDuring, 1); // the refused call left the first one alone
    // Subtracting unsigned ticks stays right even if the counter wraps.
    EXPECT_GE(askedAt - start, 30000u);
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29910 })); // declined: no 29907
    // A single entry, so the refused second call closed nothing.
    EXPECT_EQ(sock.closes, std::vector<int>({ WSAETIMEDOUT }));
    EXPECT_EQ(sock.m_nConnectState, 0);
    EXPECT_FALSE(sock.m_bConnecting);
}

TEST_F(ZKSocketConnectWaitTest, WithoutBoxesTheFirstTimeoutEndsSilently)
{
    const DWORD start = GetTickCount();
    // FALSE suppresses the question, and without it there is nobody to extend the wait.
    EXPECT_FALSE(sock.Connect("127.0.0.1", target->port, FALSE));
    const DWORD elapsed = GetTickCount() - start; // the test clock, moved by the wait's own steps
    EXPECT_GE(elapsed, 30000u);
    // The upper bound rules out a second round of 30 seconds.
    EXPECT_LT(elapsed, 31000u);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(sock.closes, std::vector<int>({ WSAETIMEDOUT }));
    EXPECT_TRUE(sock.m_bMsgBoxAllowed); // restored
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

// ---- Linger close -------------------------------------------------------------------------------

TEST_F(ZKSocketConnectTest, LingerCloseLetsUnsentDataLeave)
{
    // Asks for 65536 bytes, far more than the 4008 sent, so the read goes on until the stream
    // ends.
    LoopbackPeer peer([&](SOCKET s, int) { peer.Record(ReadBytes(s, 1 << 16)); });
    ASSERT_TRUE(peer.Ok());
    ASSERT_TRUE(sock.Connect("127.0.0.1", peer.Port(), TRUE));
    const std::string leave = Frame(0x900, std::string(4000, 'x'));
    HeapFrame last(leave);
    EXPECT_TRUE(sock.Request(last.p, nullptr, 0));
    // Called straight after the request, when part of the frame may still be unsent.
    sock.LingerClose();
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    peer.Join(); // the peer's read ends at the end of the stream, so the close reached it
    const std::vector<std::string> got = peer.Received();
    ASSERT_EQ(got.size(), 1u);
    // Compared inside EXPECT_TRUE, so a failure prints the size and not thousands of characters.
    EXPECT_TRUE(got[0] == leave) << got[0].size() << " bytes arrived";
}

} // namespace

// The game socket and the HTTP connector through real proxies: Debian's dante-server (SOCKS 4
// and 5) and tinyproxy (HTTP CONNECT). Each test starts its proxy as a child in the foreground,
// with its own configuration, port and files in the test's folder, and stops it at the end.
// Proxy and game server alike are on 127.0.0.1; the proxies pass nothing outside 127.0.0.0/8.
#include "host/net/resolve.h"
#include "host/sys/path.h"
#include "peer_daemon.h"
#include "platform/LogFile.h"
#include "platform/MessageBox.h"
#include "platform/ProxySettings.h"
#include "platform/ProxyTunnel.h"
#include "platform/ZKSocket.h"
#include "proxy_registry.h"
#include "resource_files.h"
#include "zksocket_fixture.h"

#include "../host/loopback_peer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

using namespace testing_zk;
using testing_daemon::Daemon;
using testing_daemon::FindProgram;
using testing_daemon::FreeLoopbackPort;
using testing_daemon::RunningAsRoot;
using testing_net::LoopbackPeer;
using testing_net::ReadBytes;
using testing_net::WriteBytes;

namespace {

// The game server: every frame is answered with its reply (id | bit 31, status 7, the payload
// echoed) until the client goes. What it received is recorded frame by frame.
class EchoServer {
public:
    // The handler captures this, so the object must stay at its address while the peer can still
    // call Serve.
    EchoServer()
        : m_peer([this](SOCKET s, int) { Serve(s); })
    {
    }
    bool Ok() const { return m_peer.Ok(); }
    int Port() const { return m_peer.Port(); }
    int Accepted() const { return m_peer.Accepted(); }
    // Once the client has gone (the frames of a connection that never came are none).
    std::vector<std::string> Frames()
    {
        // Serve returns only when a read comes up short, so the caller closes its own socket
        // before asking for the frames; otherwise this wait has nothing to end it.
        if (m_peer.Accepted() > 0)
            m_peer.Join();
        return m_peer.Received();
    }

private:
    // Reads an 8-byte head (id, then payload length), then that many payload bytes. For "ping"
    // sent as 0x701 that is 8 bytes with len 4, then 4 more. A short head means the client has
    // gone and ends the loop.
    void Serve(SOCKET s)
    {
        for (;;) {
            const std::string head = ReadBytes(s, 8);
            if (head.size() < 8)
                return;
            DWORD id, len;
            std::memcpy(&id, head.data(), 4);
            std::memcpy(&len, head.data() + 4, 4);
            const std::string payload = ReadBytes(s, len);
            // Recorded before the length check, so a frame cut off in its payload still shows up
            // in Frames() and fails the comparison there.
            m_peer.Record(head + payload);
            if (payload.size() < len)
                return;
            // The hello is recorded but gets no answer, so the first reply on the connection
            // belongs to the first real request.
            if (id != PLATMSG_P80_HELLO)
                WriteBytes(s, Frame(id | MSG_REPLY_FLAG, payload, 7));
        }
    }

    LoopbackPeer m_peer;
};

// Fixture for one proxy child and the client's surroundings: registry, log file, module folder,
// resolver and message boxes. A test first builds its server or proxy, then writes the registry
// settings with Socks() or by hand, then connects. The start functions give a reason in pWhy
// instead of failing, so a machine without the proxy skips the test.
class RealProxyTest : public testing_proxy::RegistryTest {
protected:
    // The base class goes first because the folders and the log below are placed in m_strFolder.
    void SetUp() override
    {
        RegistryTest::SetUp();
        m_hLib = LoadLibrary(testing_platform::ResDll().c_str());
        AfxSetResourceHandle(m_hLib);
        CZKSocket::SocketInit();
        // This replaces lookups made inside the test process only; the proxy is a separate process
        // and resolves names with the machine's own means.
        host::SetNameResolverForTest(testing_net::TestResolver);
        // the program's folder; the language file with the relay ports is ../Share/LangRsc.ini
        host::SetModuleFolderForTest(MakeDir("Platform").c_str());
        MakeDir("Share");
        // Kept so that TearDown can hand the global log back to the file it had before.
        m_strOldLog = theLog.GetFileName();
        m_strLog = m_strFolder + "/Mahjong.log";
        theLog.SetFileName(m_strLog.c_str());
        // A proxy that stops answering ends the connect at the first 30 s question, never hangs.
        m_boxes.answer = [](const CMessageBoxRecorder::Box& box) {
            // The low four bits of the type hold the button set, and the icon bits lie above them.
            // MB_YESNO with a question icon is 0x24, and 0x24 & 0xF gives 4, which is MB_YESNO.
            return (box.nType & 0xF) == MB_YESNO ? IDNO : DefaultBoxAnswer(box.nType);
        };
    }
    // Undoes SetUp with the child stopped first, while its folder and log are still in place. The
    // resource handle is cleared before the library is freed, so that it doesn't name an unloaded
    // module.
    void TearDown() override
    {
        m_proxy.Stop();
        theLog.SetFileName(m_strOldLog.c_str());
        host::SetModuleFolderForTest(nullptr);
        host::SetNameResolverForTest(nullptr);
        AfxSetResourceHandle(nullptr);
        if (m_hLib)
            FreeLibrary(m_hLib);
        RegistryTest::TearDown();
    }
    // Makes one level below the test's folder and returns the path. The result of mkdir isn't
    // checked, so a folder that already exists is simply reused.
    std::string MakeDir(const std::string& rel)
    {
        const std::string path = m_strFolder + "/" + rel;
        mkdir(path.c_str(), 0700);
        return path;
    }

    // Writes the configuration that config(port) gives and starts the program on a free port;
    // a port that another test took meanwhile is tried again with a new one.
    bool StartProxy(const char* program, const std::function<std::vector<std::string>(const std::string& conf)>& argv,
        const std::function<std::string(int port)>& config, std::string* pWhy)
    {
        // A program that isn't found is a final answer, so it returns at once with the reason and
        // uses up none of the attempts below.
        const std::string path = FindProgram(program);
        if (path.empty()) {
            *pWhy = std::string(program) + " is not installed (scripts/packages.txt lists its package)";
            return false;
        }
        // Each attempt takes a new port and a configuration file of its own, danted0.conf, then
        // danted1.conf and danted2.conf. After the third failure pWhy holds the last error of the
        // child.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int port = FreeLoopbackPort();
            const std::string conf = m_strFolder + "/" + program + std::to_string(attempt) + ".conf";
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before the program is started on it.
            std::ofstream(conf) << config(port);
            std::vector<std::string> args = argv(conf);
            // The argv callbacks give the options only; the program's path goes in front as the
            // first argument.
            args.insert(args.begin(), path);
            if (m_proxy.Start(args, m_strFolder + "/" + program + ".out", port)) {
                // Set only after a successful start. Socks() and the tinyproxy test write this
                // port to the registry, so they must come after it.
                m_nProxyPort = port;
                return true;
            }
            *pWhy = m_proxy.Error();
        }
        return false;
    }

    // SOCKS 4 and 5 on 127.0.0.1 with the method given ("none" or "username"), passing only
    // connects between loopback addresses. As root it needs an account to drop to.
    bool StartDante(const char* method, std::string* pWhy)
    {
        // Stays empty for an ordinary user, and the configuration then has no user lines at all.
        std::string users;
        if (RunningAsRoot()) {
            std::string user, group;
            if (!testing_daemon::UnprivilegedUser(&user, &group)) {
                *pWhy = "no account \"nobody\" for danted to drop to";
                return false;
            }
            users = "user.privileged: root\nuser.unprivileged: " + user + "\n";
        }
        const std::string pid = m_strFolder + "/danted.pid";
        // The callbacks capture locals by reference, which holds because StartProxy calls them
        // before it returns. The pid file goes into the test's folder, so the daemon needs no
        // system folder for it.
        return StartProxy(
            "danted",
            [&](const std::string& conf) {
                return std::vector<std::string> { "-f", conf, "-p", pid };
            },
            [&](int port) {
                return "logoutput: stderr\n"
                       "internal: 127.0.0.1 port = "
                    + std::to_string(port)
                    + "\n"
                      "external: 127.0.0.1\n"
                      "socksmethod: "
                    + method + "\nclientmethod: none\n" + users
                    + "client pass { from: 127.0.0.0/8 to: 127.0.0.0/8 }\n"
                      "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }\n";
            },
            pWhy);
    }

    // HTTP CONNECT on 127.0.0.1 with Basic authorisation, to the one port given only.
    bool StartTinyproxy(const std::string& user, const std::string& password, int connectPort, std::string* pWhy)
    {
        // The account lines for tinyproxy, empty unless the test runs as root. They are kept apart
        // from the user parameter, which is the name a client must give to the proxy.
        std::string users;
        std::string user0, group0;
        if (RunningAsRoot()) {
            if (!testing_daemon::UnprivilegedUser(&user0, &group0)) {
                *pWhy = "no account \"nobody\" for tinyproxy to drop to";
                return false;
            }
            users = "User " + user0 + "\nGroup " + group0 + "\n";
        }
        return StartProxy(
            "tinyproxy",
            [](const std::string& conf) {
                // With -d tinyproxy stays in the foreground, so the child that was started is the
                // proxy itself and can be stopped through m_proxy.
                return std::vector<std::string> { "-d", "-c", conf };
            },
            [&](int port) {
                // ConnectPort limits CONNECT to the echo server's port, so that server must
                // already be listening when the configuration is written. BasicAuth takes the name
                // and the password separated by a blank, so neither may contain one.
                return users + "Port " + std::to_string(port)
                    + "\nListen 127.0.0.1\nTimeout 10\nMaxClients 8\nAllow 127.0.0.1\n"
                      "PidFile \""
                    + m_strFolder + "/tinyproxy.pid\"\nConnectPort " + std::to_string(connectPort) + "\nBasicAuth "
                    + user + " " + password + "\nDisableViaHeader Yes\n";
            },
            pWhy);
    }

    // Writes the settings the client reads for a SOCKS proxy on the port StartProxy found. The
    // user name and password are written even when empty, which wipes those of an earlier case.
    void Socks(DWORD version, const std::string& user = "", const std::string& password = "")
    {
        SetDword(PROXY_REG_KEY, "ProxyEnable", 1);
        SetString(PROXY_REG_KEY, "SocksServer", "127.0.0.1");
        SetDword(PROXY_REG_KEY, "SocksPort", static_cast<DWORD>(m_nProxyPort));
        SetDword(PROXY_REG_KEY, "SocksVersion", version);
        SetString(PROXY_REG_KEY, "UserName", user);
        SetString(PROXY_REG_KEY, "Password", password);
    }

    // One request through the connection and its reply, as the login makes it.
    static std::string Exchange(CZKSocket& sock, const std::string& payload)
    {
        // Sends the payload as message 0x701 and returns the echoed payload. The two failures come
        // back as texts in angle brackets, so a failed comparison shows which step went wrong.
        HeapFrame request(Frame(0x701, payload));
        MsgHeader* reply = nullptr;
        if (!sock.Request(request.p, &reply, 0) || !reply)
            return "<no reply>";
        // A reply carries a status word after id and length, so its payload starts at byte 12, not
        // 8. It is copied out here because the buffer is freed just below.
        const std::string got(reinterpret_cast<const char*>(reply) + 12, reply->len);
        const bool bStatus = reply->status == 7;
        // Request hands over the reply buffer, and the caller releases it with free. The status
        // has to be read before this.
        std::free(reply);
        return bStatus ? got : "<wrong status>";
    }

    // Reads the whole log of this test; a file that was never written gives an empty string.
    std::string LogText() const
    {
        std::ifstream in(m_strLog);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The string ids of the boxes in the order they came up, so one comparison checks both their
    // number and their texts.
    std::vector<UINT> BoxIds() const
    {
        std::vector<UINT> ids;
        for (const auto& b : m_boxes.boxes)
            ids.push_back(b.nStringId);
        return ids;
    }

    HMODULE m_hLib = nullptr;
    CMessageBoxRecorder m_boxes;
    std::string m_strLog;
    std::string m_strOldLog;
    Daemon m_proxy;
    // 0 until StartProxy succeeds.
    int m_nProxyPort = 0;
};

TEST_F(RealProxyTest, SocksThroughDante)
{
    std::string why;
    if (!StartDante("none", &why))
        GTEST_SKIP() << "danted could not be started: " << why;
    const struct {
        const char* name;
        DWORD version;
        const char* host;
        bool bRelay; // the server's port maps to the echo server's port in [P80Port]
    } cases[] = {
        { "SOCKS 4 to a dotted address", 4, "127.0.0.1", false },
        { "SOCKS 5 to a dotted address", 5, "127.0.0.1", false },
        { "SOCKS 5 to a name, resolved by the proxy", 5, "localhost", false },
        { "SOCKS 5 to the relay port, hello first", 5, "127.0.0.1", true },
        { "SOCKS 4 to the relay port, hello first", 4, "127.0.0.1", true },
    };
    // The proxy looks the name up itself: a machine without a hosts entry for it cannot.
    const bool knowsLocalhost = testing_daemon::MachineResolves("localhost");
    // Each case has a new server and a new socket but shares the one proxy, so the frames counted
    // at the end belong to that case alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves out this case only; the dotted and relay cases still run.
        if (std::string(c.host) == "localhost" && !knowsLocalhost) {
            std::printf("skipped \"%s\": this machine does not resolve localhost\n", c.name);
            continue;
        }
        EchoServer server;
        ASSERT_TRUE(server.Ok());
        int port = server.Port();
        if (c.bRelay) {
            // Nothing listens on this port, so the connection can succeed only if the client looks
            // it up in [P80Port] and goes to the server's port instead. The file is rewritten for
            // each relay case because both ports change, and the plain cases run before it exists.
            port = testing_net::ClosedPort();
            std::ofstream(m_strFolder + "/Share/LangRsc.ini") << "[P80Port]\n" << port << "=" << server.Port() << "\n";
        }
        Socks(c.version);
        m_boxes.boxes.clear();
        TestSocket sock;
        ASSERT_TRUE(sock.Connect(c.host, port, TRUE));
        EXPECT_EQ(Exchange(sock, "ping"), "ping");
        EXPECT_TRUE(m_boxes.boxes.empty());
        // Closing ends the server's read loop, which Frames() below waits for.
        sock.Close();
        std::vector<std::string> expected;
        if (c.bRelay) {
            // The hello carries the port the client asked for, not the relay port it was sent to,
            // and must be the first frame the server sees.
            BYTE hello[P80_HELLO_PAYLOAD_SIZE];
            EncodeP80HelloPayload(hello, port, 0);
            expected.push_back(Frame(PLATMSG_P80_HELLO, std::string(reinterpret_cast<const char*>(hello), 8)));
        }
        expected.push_back(Frame(0x701, "ping"));
        EXPECT_EQ(server.Frames(), expected);
    }
}

TEST_F(RealProxyTest, DanteRefusesSocks4aWithTheHandshakeError)
{
    // dante serves no 4a: a name through SOCKS 4 is refused (code 91)
    std::string why;
    if (!StartDante("none", &why))
        GTEST_SKIP() << "danted could not be started: " << why;
    EchoServer server;
    ASSERT_TRUE(server.Ok());
    Socks(4);
    TestSocket sock;
    // The name is one the proxy would have to look up, which is what needs 4a. The dotted address
    // in the test above passes through SOCKS 4 with the same configuration.
    EXPECT_FALSE(sock.Connect("localhost", server.Port(), TRUE));
    // One close with the handshake code and one box: the refusal is reported once, not repeated
    // for each layer it passes.
    EXPECT_EQ(sock.closes, std::vector<int>({ ZKERR_PROXY_HANDSHAKE }));
    EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29905 }));
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    // The proxy refuses before it opens its own connection, so the server never sees a client.
    EXPECT_EQ(server.Accepted(), 0);
}

TEST_F(RealProxyTest, Socks5UserNameAndPasswordThroughDante)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "not root: dante's user name method checks the machine's own accounts, and only root "
                        "can add one; SocksHandshake.Socks5RequestsWithAndWithoutUserName and "
                        "ZKSocketConnectTest.SocksRefusalsAreTheHandshakeError cover it with a scripted proxy";
    testing_daemon::TestAccount account;
    if (!account.Create())
        GTEST_SKIP() << "no test account: " << account.Error();
    std::string why;
    if (!StartDante("username", &why))
        GTEST_SKIP() << "danted could not be started: " << why;

    // Random text, so that finding it in the log at the end could hardly be chance.
    const std::string wrong = testing_daemon::RandomText(20);
    const struct {
        const char* name;
        std::string password;
        bool ok;
    } cases[] = {
        { "the account's password", account.Password(), true },
        { "a wrong password", wrong, false },
    };
    // Both cases go through the same proxy, and the registry is rewritten for each. The good
    // password must get an echo, the wrong one the handshake error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EchoServer server;
        ASSERT_TRUE(server.Ok());
        Socks(5, account.Name(), c.password);
        m_boxes.boxes.clear();
        TestSocket sock;
        EXPECT_EQ(sock.Connect("127.0.0.1", server.Port(), TRUE), c.ok ? TRUE : FALSE);
        if (c.ok) {
            EXPECT_EQ(Exchange(sock, "pong"), "pong");
            EXPECT_TRUE(m_boxes.boxes.empty());
        } else {
            EXPECT_EQ(sock.closes, std::vector<int>({ ZKERR_PROXY_HANDSHAKE }));
            EXPECT_EQ(BoxIds(), std::vector<UINT>({ 29905 }));
        }
        sock.Close();
        // Frames are compared only where a connection was made; for the refused case the accept
        // count of 0 says that nothing came through.
        if (c.ok)
            EXPECT_EQ(server.Frames(), std::vector<std::string>({ Frame(0x701, "pong") }));
        else
            EXPECT_EQ(server.Accepted(), 0);
    }
    // The log runs on over both cases, so one reading covers the accepted and the refused
    // password. The refusal must be noted, but neither password may appear in the text.
    const std::string log = LogText();
    EXPECT_NE(log.find("user name and password refused"), std::string::npos) << log;
    EXPECT_EQ(log.find(account.Password()), std::string::npos);
    EXPECT_EQ(log.find(wrong), std::string::npos);
}

TEST_F(RealProxyTest, HttpConnectThroughTinyproxy)
{
    // The program never switches HTTP proxies on, so the connector is driven directly.
    EchoServer server;
    ASSERT_TRUE(server.Ok());
    const std::string user = "tavk";
    const std::string password = testing_daemon::RandomText(24);
    std::string why;
    // The server comes before the proxy because its port goes into the proxy's configuration.
    if (!StartTinyproxy(user, password, server.Port(), &why))
        GTEST_SKIP() << "tinyproxy could not be started: " << why;

    const std::string wrong = testing_daemon::RandomText(24);
    const struct {
        const char* name;
        std::string password;
        bool ok;
    } cases[] = {
        { "a wrong password", wrong, false },
        { "the right password", password, true },
    };
    const sockaddr_in target = testing_net::Address(testing_net::Loopback(1), server.Port());
    // One server serves both cases, so the count of 1 after the loop speaks for the two together.
    // The refused case leaves the loop early, before anything is sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetDword(PROXY_REG_KEY, "ProxyEnable", 1);
        SetDword(PROXY_REG_KEY, "SocksVersion", 1);
        SetDword(PROXY_REG_KEY, "HttpProxyType", 2);
        SetString(PROXY_REG_KEY, "TransServer", "127.0.0.1");
        // Nothing listens on this port, so a connection that went there instead of to the HTTP
        // proxy would fail.
        SetDword(PROXY_REG_KEY, "TransServerPort", static_cast<DWORD>(testing_net::ClosedPort()));
        SetString(PROXY_REG_KEY, "HttpProxyServer", "localhost");
        SetDword(PROXY_REG_KEY, "HttpProxyPort", static_cast<DWORD>(m_nProxyPort));
        SetString(PROXY_REG_KEY, "HttpProxyUser", user);
        SetString(PROXY_REG_KEY, "HttpProxyPass", c.password);
        // A new tunnel for each case, made after the registry is written, so LoadSettings picks up
        // this case's password.
        CProxyTunnel tunnel;
        int use = 0;
        ASSERT_TRUE(tunnel.LoadSettings(&use));
        ASSERT_TRUE(tunnel.HasAuthorization());
        const SOCKET s = tunnel.Connect(&target);
        if (!c.ok) {
            EXPECT_EQ(s, INVALID_SOCKET);
            continue;
        }
        ASSERT_NE(s, INVALID_SOCKET);
        EXPECT_TRUE(tunnel.IsConnectMode());
        // The request is 8 + 3000 = 3008 bytes and the reply, with its status word, 12 + 3000 =
        // 3012, so more than a few header bytes has to cross the tunnel whole in both directions.
        const std::string frame = Frame(0x702, std::string(3000, 'f'));
        EXPECT_EQ(tunnel.Send(frame.data(), static_cast<int>(frame.size()), 0), static_cast<int>(frame.size()));
        const std::string reply = Frame(0x702 | MSG_REPLY_FLAG, std::string(3000, 'f'), 7);
        EXPECT_TRUE(ReadBytes(s, reply.size()) == reply);
        // Closes the connection so that the server's loop ends and Frames() can return.
        tunnel.Close(0);
        EXPECT_EQ(server.Frames(), std::vector<std::string>({ frame }));
    }
    EXPECT_EQ(server.Accepted(), 1); // the refused CONNECT reached nobody

    const std::string log = LogText();
    // The text stops after 40, so it matches status 401 and would match 407 as well.
    EXPECT_NE(log.find("CONNECT answered with status 40"), std::string::npos) << log; // tinyproxy's 401
    // Each password is looked for as plain text and as the Base64 of user:password, the form in
    // which Basic authorisation sends it. A search for the plain text alone would miss a logged
    // header.
    for (const std::string& secret : { password, wrong }) {
        CString encoded;
        const std::string joined = user + ":" + secret;
        CProxyTunnel::EncodeBase64(
            reinterpret_cast<const BYTE*>(joined.data()), static_cast<int>(joined.size()), encoded);
        EXPECT_EQ(log.find(secret), std::string::npos);
        EXPECT_EQ(log.find(static_cast<LPCSTR>(encoded)), std::string::npos);
    }
    // Not even the scheme's name may be there, which rules out a logged authorisation header
    // whatever its value.
    EXPECT_EQ(log.find("Basic"), std::string::npos);
}

} // namespace

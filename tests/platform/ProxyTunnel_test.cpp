/*
 * Drives CProxyTunnel against scripted servers on loopback addresses and compares the requests
 * they receive. Settings go into the registry through Http, LoadSettings reads them, and Connect
 * then sends CONNECT to a proxy or a GET to the tunnel server, whose serial number is repeated by
 * a POST on a second connection. GetText and PostText hold the wanted requests. Handlers run
 * alongside the client, so Join has to come before a test reads a variable that a handler fills.
 */
#include "../host/loopback_peer.h"
#include "host/net/resolve.h"
#include "host/net/socket.h"
#include "platform/LogFile.h"
#include "platform/ProxySettings.h"
#include "platform/ProxyTunnel.h"
#include "proxy_registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

using namespace testing_net;
using testing_proxy::RegistryTest;

namespace {

std::string B64(const std::string& text)
{
    CString out;
    CProxyTunnel::EncodeBase64(reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()), out);
    return std::string(out);
}

sockaddr_in Target8000() { return Address(Loopback(1), 8000); }

std::string GetText(const std::string& host, const std::string& extra = "")
{
    return "GET /default.asp?SERIALNO=&METHOD=CONNECT&USERID=&SERVERIP=16777343&SERVERPORT=16415 HTTP/1.0\r\n"
           "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\nUSERAGENT: ZKHTTPCLIENT\r\n"
           "Cache-Control: no-cache, max-age=0\r\nHost: "
        + host + "\r\nConnection: keep-alive\r\n" + extra + "\r\n";
}

// The announced length is 1 GiB, so what is sent later on this connection still counts as the body
// of this one POST.
std::string PostText(const std::string& serial, const std::string& host)
{
    return "POST /default.asp HTTP/1.0\r\nUSERAGENT: ZKHTTPCLIENT\r\nMETHOD: SEND\r\nSERIALNO: " + serial
        + "\r\nHost: " + host
        + "\r\nContent-Length: 1073741824\r\nProxy-Connection: Keep-Alive\r\nCache-Control: no-cache, max-age=0\r\n"
          "Content-Type: application/octet-stream\r\n\r\n";
}

class ProxyTunnelTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        // Names resolve through TestResolver, so the outcome does not depend on the machine's DNS.
        // The resolver is set for the whole process, and TearDown has to take it out again.
        host::SetNameResolverForTest(&TestResolver);
    }
    void TearDown() override
    {
        host::SetNameResolverForTest(nullptr);
        RegistryTest::TearDown();
    }
    // SocksVersion 1 selects HTTP. The type picks the way: 0 straight to the tunnel server, 1
    // through the system's proxy, 2 through the one in HttpProxyServer, whose values a test sets
    // itself.
    void Http(DWORD type, const std::string& server, DWORD port)
    {
        SetDword(PROXY_REG_KEY, "ProxyEnable", 1);
        SetDword(PROXY_REG_KEY, "SocksVersion", 1);
        SetDword(PROXY_REG_KEY, "HttpProxyType", type);
        SetString(PROXY_REG_KEY, "TransServer", server);
        SetDword(PROXY_REG_KEY, "TransServerPort", port);
    }
};

} // namespace

TEST(ProxyTunnelText, Base64AndHeaderHelpers)
{
    // Lengths 1 to 6 go twice through two, one and no padding signs. FF FE gives "//4=" only if
    // the bytes are taken as unsigned.
    const std::pair<const char*, const char*> vectors[]
        = { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" }, { "foob", "Zm9vYg==" },
              { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" }, { "\xFF\xFE", "//4=" } };
    for (const auto& v : vectors)
        EXPECT_EQ(B64(v.first), v.second) << v.first;

    EXPECT_EQ(CProxyTunnel::ParseHttpStatus("HTTP/1.1 200 Connection established\r\n"), 200);
    EXPECT_EQ(CProxyTunnel::ParseHttpStatus("HTTP/1.0 302\r\n"), 302);
    EXPECT_EQ(CProxyTunnel::ParseHttpStatus("HTTP/1.0"), -1);
    EXPECT_EQ(CProxyTunnel::ParseHttpStatus("HTTP/1.0 abc"), -1);

    char out[8];
    const char* header = "HTTP/1.0 200 OK\r\nX-SERIALNO:no\r\nSERIALNO: 12345678901\r\nLocation:127.0.0.2:80\n";
    // The name is matched inside longer ones too, so SERIALNO is found in X-SERIALNO and the value
    // is "no". The result is the number of characters copied.
    EXPECT_EQ(CProxyTunnel::GetHttpHeader(header, "SERIALNO", out, sizeof out), 2); // the first "name:"
    EXPECT_STREQ(out, "no");
    EXPECT_EQ(CProxyTunnel::GetHttpHeader(header, "Location", out, sizeof out), 7); // cut to size - 1
    EXPECT_STREQ(out, "127.0.0");
    EXPECT_EQ(CProxyTunnel::GetHttpHeader(header, "Missing", out, sizeof out), -1);

    ULONG addr;
    USHORT port;
    // Both results come back in network order, hence ntohs before the port is compared.
    ASSERT_TRUE(CProxyTunnel::ParseIpPort("127.0.0.3:8080", &addr, &port));
    EXPECT_EQ(addr, Loopback(3));
    EXPECT_EQ(ntohs(port), 8080);
    for (const char* bad : { "127.0.0.3", "127.0.0.3:", "host:80", "127.0.0.3:70000", "127.0.0.3:80x", ":80" })
        EXPECT_FALSE(CProxyTunnel::ParseIpPort(bad, &addr, &port)) << bad;

    // The new line goes in front of the blank line that ends the header; behind it, it would be
    // body.
    CString request = "GET / HTTP/1.0\r\nHost: a\r\n\r\n";
    CProxyTunnel::InsertHeader(request, "X: 1");
    EXPECT_STREQ(request, "GET / HTTP/1.0\r\nHost: a\r\nX: 1\r\n\r\n");
}

TEST_F(ProxyTunnelTest, SettingsDecideTheTunnelAndTheProxy)
{
    CProxyTunnel tunnel;
    int use = 0;
    EXPECT_FALSE(tunnel.LoadSettings(&use)); // no key

    // Port 80 is left out of the host text; further down, 8080 is appended and localhost appears
    // as its address.
    Http(0, "127.0.0.1", 80);
    ASSERT_TRUE(tunnel.LoadSettings(&use));
    EXPECT_EQ(use, 1);
    EXPECT_STREQ(tunnel.GetHostText(), "127.0.0.1");
    EXPECT_FALSE(tunnel.IsUseProxy());
    EXPECT_FALSE(tunnel.HasAuthorization());

    Http(2, "localhost", 8080);
    SetString(PROXY_REG_KEY, "HttpProxyServer", "127.0.0.7");
    SetDword(PROXY_REG_KEY, "HttpProxyPort", 0);
    use = 0;
    ASSERT_TRUE(tunnel.LoadSettings(&use));
    EXPECT_EQ(use, 1);
    EXPECT_STREQ(tunnel.GetHostText(), "127.0.0.1:8080");
    EXPECT_TRUE(tunnel.IsUseProxy());
    EXPECT_EQ(tunnel.GetProxyServer().sin_addr.s_addr, Loopback(7));
    EXPECT_EQ(ntohs(tunnel.GetProxyServer().sin_port), 80); // port 0 means 80

    // the system's proxy
    const char* system = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    Http(1, "127.0.0.1", 8000);
    // The system's ProxyEnable is 0 and its proxy is used all the same, because HttpProxyType 1
    // asks for it.
    SetDword(system, "ProxyEnable", 0);
    SetString(system, "ProxyServer", "127.0.0.8:3128");
    use = 0;
    ASSERT_TRUE(tunnel.LoadSettings(&use));
    EXPECT_TRUE(tunnel.IsSystemProxy());
    EXPECT_TRUE(tunnel.IsUseProxy());
    EXPECT_EQ(tunnel.GetProxyServer().sin_addr.s_addr, Loopback(8));
    EXPECT_EQ(ntohs(tunnel.GetProxyServer().sin_port), 3128);
    // When the system's proxy cannot be used, loading fails as a whole instead of going on without
    // one.
    SetString(system, "ProxyServer", "proxy.example:3128");
    EXPECT_FALSE(tunnel.LoadSettings(&use));

    // incomplete or switched off
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing. In the last two rows loading
        // succeeds while use stays 0: the tunnel server is complete, but no known way to it is
        // chosen.
        void (*change)();
        BOOL result;
    } cases[] = {
        { "tunnel server empty", [] { SetString(PROXY_REG_KEY, "TransServer", ""); }, FALSE },
        { "tunnel server unresolved", [] { SetString(PROXY_REG_KEY, "TransServer", "nowhere.example"); }, FALSE },
        { "tunnel port 0", [] { SetDword(PROXY_REG_KEY, "TransServerPort", 0); }, FALSE },
        { "not HTTP", [] { SetDword(PROXY_REG_KEY, "SocksVersion", 5); }, FALSE },
        { "proxy off", [] { SetDword(PROXY_REG_KEY, "ProxyEnable", 0); }, FALSE },
        { "no proxy type", [] { Delete(PROXY_REG_KEY, "HttpProxyType"); }, TRUE },
        { "unknown proxy type", [] { SetDword(PROXY_REG_KEY, "HttpProxyType", 5); }, TRUE },
    };
    for (const auto& c : cases) {
        // Writes the five base values again, so each row differs from a working setting in one
        // value.
        Http(0, "127.0.0.1", 8000);
        c.change();
        use = 0;
        EXPECT_EQ(tunnel.LoadSettings(&use), c.result) << c.name;
        EXPECT_EQ(use, 0) << c.name;
    }
}

TEST_F(ProxyTunnelTest, ConnectThroughTheProxyCarriesBasicAuthorisation)
{
    // User and password have 63 characters each, which with the colon between them makes 127 bytes
    // and 172 characters of Base64. The colon inside the password does no harm, as the first colon
    // is the separator.
    const std::string user(63, 'u');
    const std::string pass = std::string(62, 'p') + ":";
    LoopbackPeer proxy([&](SOCKET s, int) {
        proxy.Record(ReadHeader(s));
        WriteBytes(s, "HTTP/1.0 200 Connection established\r\n\r\n");
        proxy.Record(ReadBytes(s, 6, 2000));
    });
    ASSERT_TRUE(proxy.Ok());
    Http(2, "127.0.0.1", 8000);
    SetString(PROXY_REG_KEY, "HttpProxyServer", "localhost");
    SetDword(PROXY_REG_KEY, "HttpProxyPort", static_cast<DWORD>(proxy.Port()));
    SetString(PROXY_REG_KEY, "HttpProxyUser", user);
    SetString(PROXY_REG_KEY, "HttpProxyPass", pass);
    CProxyTunnel tunnel;
    int use = 0;
    ASSERT_TRUE(tunnel.LoadSettings(&use));
    EXPECT_TRUE(tunnel.HasAuthorization());
    const sockaddr_in target = Target8000();
    const SOCKET s = tunnel.Connect(&target);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_TRUE(tunnel.IsConnectMode());
    // After the proxy's 200 the bytes travel as they are, without HTTP around them.
    EXPECT_EQ(tunnel.Send("frame!", 6, 0), 6);
    proxy.Join();
    const std::vector<std::string> expected { "CONNECT 127.0.0.1:8000 HTTP/1.1\r\nContent-Type: text/html\r\n"
                                              "Proxy-Connection: Keep-Alive\r\nContent-length: 0\r\n"
                                              "Proxy-Authorization: Basic "
            + B64(user + ":" + pass) + "\r\n\r\n",
        "frame!" };
    EXPECT_EQ(proxy.Received(), expected);
    tunnel.Close(0);
    EXPECT_FALSE(tunnel.IsConnectMode());
    EXPECT_EQ(tunnel.Send("x", 1, 0), SOCKET_ERROR);
}

TEST_F(ProxyTunnelTest, TunnelGetAndPostWithASerialNumber)
{
    // A 100 reply is skipped and the next one read. An empty serial number counts as none, since
    // the POST would have nothing to repeat.
    const struct {
        const char* name;
        std::string reply;
        bool ok;
    } cases[] = {
        { "CR LF header", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nSERIALNO: abc123\r\n\r\n", true },
        { "bare LF header", "HTTP/1.0 200 OK\nSERIALNO: abc123\n\n", true },
        { "no serial number", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n", false },
        { "an empty serial number", "HTTP/1.0 200 OK\r\nSERIALNO: \r\n\r\n", false },
        { "refused", "HTTP/1.0 403 Forbidden\r\n\r\n", false },
    };
    for (const auto& c : cases) {
        // Index 0 is the GET and index 1 the POST, which gets no reply. The last argument is the
        // number of clients: where no serial number is accepted, there is no POST to wait for.
        LoopbackPeer server(
            [&](SOCKET s, int index) {
                server.Record(ReadHeader(s));
                if (index == 0) {
                    // Two bytes, a pause, then the rest: the client has to collect the header over
                    // several reads.
                    WriteBytes(s, c.reply.substr(0, 2)); // the header trickles in
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    WriteBytes(s, c.reply.substr(2));
                    // Holds the GET's connection open for a while after the reply instead of
                    // closing it at once.
                    ReadBytes(s, 1, 300);
                }
            },
            c.ok ? 2 : 1);
        ASSERT_TRUE(server.Ok());
        Http(0, "127.0.0.1", static_cast<DWORD>(server.Port()));
        CProxyTunnel tunnel;
        int use = 0;
        ASSERT_TRUE(tunnel.LoadSettings(&use));
        const sockaddr_in target = Target8000();
        const SOCKET s = tunnel.Connect(&target);
        const std::string host = "127.0.0.1:" + std::to_string(server.Port());
        if (c.ok) {
            EXPECT_NE(s, INVALID_SOCKET) << c.name;
            EXPECT_STREQ(tunnel.GetSerialNo(), "abc123");
        } else {
            EXPECT_EQ(s, INVALID_SOCKET) << c.name;
        }
        tunnel.Close(0);
        server.Join();
        std::vector<std::string> expected { GetText(host) };
        if (c.ok)
            expected.push_back(PostText("abc123", host));
        EXPECT_EQ(server.Received(), expected) << c.name;
    }
}

TEST_F(ProxyTunnelTest, ThreeRedirectsAreFollowedAndTheFourthFails)
{
    // five tunnel servers on 127.0.0.1 to .5, each sending the client on to the next
    std::vector<std::unique_ptr<LoopbackPeer>> servers;
    std::vector<int> ports(6, 0);
    for (int i = 5; i >= 1; --i) {
        const int next = i + 1;
        auto* raw = new LoopbackPeer(
            [&, i, next](SOCKET s, int) {
                servers[static_cast<size_t>(5 - i)]->Record(ReadHeader(s));
                WriteBytes(s,
                    "HTTP/1.0 302 Found\r\nLocation: 127.0.0." + std::to_string(next) + ":"
                        + std::to_string(ports[static_cast<size_t>(next % 6)]) + "\r\nRedirect-Route: hop"
                        + std::to_string(i) + "\r\n\r\n");
            },
            1, Loopback(i));
        // Growing the vector moves the pointers, not the peers, so a peer that is already running
        // keeps its place in memory.
        servers.emplace_back(raw);
        ASSERT_TRUE(raw->Ok());
        ports[static_cast<size_t>(i)] = raw->Port();
    }
    // servers[k] serves 127.0.0.(5 - k); the lambdas read ports[] only once a client arrives
    Http(0, "127.0.0.1", static_cast<DWORD>(ports[1]));
    CProxyTunnel tunnel;
    int use = 0;
    ASSERT_TRUE(tunnel.LoadSettings(&use));
    const sockaddr_in target = Target8000();
    EXPECT_EQ(tunnel.Connect(&target), INVALID_SOCKET);
    // The client follows the redirects of servers 1, 2 and 3; the one from server 4 is the fourth
    // and ends the attempt. Its route is kept all the same.
    EXPECT_STREQ(tunnel.GetRedirectRoute(), "Redirect-Route: hop4");
    // The Host line keeps the first server's address through all the redirects.
    const std::string host = "127.0.0.1:" + std::to_string(ports[1]);
    for (int i = 1; i <= 5; ++i) {
        LoopbackPeer& server = *servers[static_cast<size_t>(5 - i)];
        const std::vector<std::string> got = server.Received();
        if (i == 5) {
            EXPECT_TRUE(got.empty()); // never reached
            continue;
        }
        // A server gets the route of the one before it alone: server 3 sees hop2, not hop1 as
        // well.
        const std::string extra = i == 1 ? "" : "Redirect-Route: hop" + std::to_string(i - 1) + "\r\n";
        EXPECT_EQ(got, std::vector<std::string> { GetText(host, extra) }) << i;
    }
}

TEST_F(ProxyTunnelTest, SendIsWholeOrFails)
{
    const std::string big(8 << 20, 'b'); // far more than the socket buffers take at once
    std::string got;
    LoopbackPeer proxy([&](SOCKET s, int) {
        ReadHeader(s);
        WriteBytes(s, "HTTP/1.0 200 Connection established\r\n\r\n");
        got = ReadBytes(s, big.size());
        LINGER reset { 1, 0 };
        // Linger on with 0 seconds makes closing send a reset, so the client's next send fails
        // instead of filling buffers.
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    });
    ASSERT_TRUE(proxy.Ok());
    Http(2, "127.0.0.1", 8000);
    SetString(PROXY_REG_KEY, "HttpProxyServer", "127.0.0.1");
    SetDword(PROXY_REG_KEY, "HttpProxyPort", static_cast<DWORD>(proxy.Port()));
    CProxyTunnel tunnel;
    int use = 0;
    ASSERT_TRUE(tunnel.LoadSettings(&use));
    const sockaddr_in target = Target8000();
    ASSERT_NE(tunnel.Connect(&target), INVALID_SOCKET);
    // 8 MiB does not fit in one go, so Send has to carry on until the full 8388608 bytes are
    // taken.
    EXPECT_EQ(tunnel.Send(big.data(), static_cast<int>(big.size()), 0), static_cast<int>(big.size()));
    proxy.Join(); // read all of it, then reset the connection
    EXPECT_TRUE(got == big) << got.size() << " bytes arrived";
    EXPECT_EQ(tunnel.Send(big.data(), static_cast<int>(big.size()), 0), SOCKET_ERROR); // never a part
}

TEST_F(ProxyTunnelTest, CredentialsNeverReachTheLog)
{
    const std::string password = "pw-" + std::to_string(getpid()) + "-secret";
    LoopbackPeer proxy(
        [&](SOCKET s, int) {
            proxy.Record(ReadHeader(s));
            WriteBytes(s, "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n");
        },
        2); // the CONNECT, then the tunnel's GET through the same proxy
    ASSERT_TRUE(proxy.Ok());
    Http(2, "127.0.0.1", 8000);
    SetString(PROXY_REG_KEY, "HttpProxyServer", "127.0.0.1");
    SetDword(PROXY_REG_KEY, "HttpProxyPort", static_cast<DWORD>(proxy.Port()));
    SetString(PROXY_REG_KEY, "HttpProxyUser", "ann");
    SetString(PROXY_REG_KEY, "HttpProxyPass", password);
    // theLog is shared by the whole process; its old name goes back in right after Connect, before
    // the results are checked.
    const std::string oldLog = theLog.GetFileName();
    const std::string log = m_strFolder + "/Mahjong.log";
    theLog.SetFileName(log.c_str());
    CProxyTunnel tunnel;
    int use = 0;
    ASSERT_TRUE(tunnel.LoadSettings(&use));
    const sockaddr_in target = Target8000();
    EXPECT_EQ(tunnel.Connect(&target), INVALID_SOCKET);
    theLog.SetFileName(oldLog.c_str());
    proxy.Join();
    const std::string basic = B64("ann:" + password);
    const std::vector<std::string> sent = proxy.Received();
    ASSERT_EQ(sent.size(), 2u);
    // Both requests carried the credentials, so there was something to keep out of the log.
    // Without this the log checks below would prove little.
    for (const std::string& request : sent)
        EXPECT_NE(request.find("Proxy-Authorization: Basic " + basic + "\r\n"), std::string::npos) << request;
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shows that the log was written at all; an empty file would pass the three checks below.
    EXPECT_NE(text.find("407"), std::string::npos) << text;
    EXPECT_EQ(text.find(password), std::string::npos);
    EXPECT_EQ(text.find(basic), std::string::npos);
    EXPECT_EQ(text.find("Basic"), std::string::npos);
}

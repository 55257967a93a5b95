/*
 * Checks how registry values and a language file decide where the client connects.
 * LoadProxySettings reads the SOCKS values, PlanConnect turns proxy, tunnel choice and relay port
 * into a target, and GetP80Port looks a port up in LangRsc.ini, near the program's folder first
 * and then by a registry path. The fixtures write these sources themselves; the module folder is
 * overridden for the whole process and has to be reset after use.
 */
#include "host/sys/path.h"
#include "platform/ProxySettings.h"
#include "proxy_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

using testing_proxy::RegistryTest;

namespace {

class ProxySettingsTest : public RegistryTest {
protected:
    void Socks(DWORD enable, const std::string& server, DWORD port, DWORD version)
    {
        SetDword(PROXY_REG_KEY, "ProxyEnable", enable);
        SetString(PROXY_REG_KEY, "SocksServer", server);
        SetDword(PROXY_REG_KEY, "SocksPort", port);
        SetDword(PROXY_REG_KEY, "SocksVersion", version);
    }
};

} // namespace

TEST_F(ProxySettingsTest, TheProxyIsOnOnlyWithACompleteSetting)
{
    SocksSettings s;
    EXPECT_FALSE(LoadProxySettings(&s)); // no key

    Socks(1, "127.0.0.1", 1080, 5);
    SetString(PROXY_REG_KEY, "UserName", "ann");
    SetString(PROXY_REG_KEY, "Password", "s3cr3t");
    ASSERT_TRUE(LoadProxySettings(&s));
    EXPECT_STREQ(s.szServer, "127.0.0.1");
    EXPECT_EQ(s.nPort, 1080);
    EXPECT_EQ(s.nVersion, 5);
    EXPECT_STREQ(s.szUserName, "ann");
    EXPECT_STREQ(s.szPassword, "s3cr3t");

    // Each row spoils one value of an accepted setting. The last server name has 42 characters and
    // is refused, not cut to fit.
    const struct {
        DWORD enable;
        const char* server;
        DWORD port;
        DWORD version;
    } off[] = {
        { 0, "127.0.0.1", 1080, 5 },
        { 1, "", 1080, 5 },
        { 1, "127.0.0.1", 0, 5 },
        { 1, "127.0.0.1", 1080, 3 },
        { 1, "a-name-longer-than-forty-bytes.example.org", 1080, 4 },
    };
    for (const auto& c : off) {
        Socks(c.enable, c.server, c.port, c.version);
        EXPECT_FALSE(LoadProxySettings(&s)) << c.server << " " << c.port << " " << c.version;
        // s still holds the accepted values when the loop starts, so a refusal must clear them and
        // leave no half-filled target.
        EXPECT_EQ(s.szServer[0], '\0');
        EXPECT_EQ(s.nPort, 0);
        EXPECT_EQ(s.nVersion, 0);
    }
    Socks(1, "localhost", 1080, 4);
    // A missing password is no error; it reads as empty.
    Delete(PROXY_REG_KEY, "Password");
    ASSERT_TRUE(LoadProxySettings(&s));
    EXPECT_STREQ(s.szPassword, "");
}

TEST(ConnectPlan, TheTargetFollowsTheProxyAndTheTunnelChoice)
{
    SocksSettings socks {};
    std::snprintf(socks.szServer, sizeof socks.szServer, "127.0.0.5");
    socks.nPort = 1080;
    // Version 1 stands for HTTP. A SOCKS row targets the proxy itself and ignores the relay port
    // 9000, while without a proxy 9000 replaces 8000.
    const struct {
        const char* name;
        BOOL bProxyOn;
        int version;
        BOOL bTunnelComplete;
        int relay;
        BOOL bProxyAfter;
        const char* host;
        int port;
        int socks;
    } cases[] = {
        { "SOCKS 5", TRUE, 5, FALSE, 0, TRUE, "127.0.0.5", 1080, 5 },
        { "SOCKS 4 with a relay port", TRUE, 4, FALSE, 9000, TRUE, "127.0.0.5", 1080, 4 },
        { "HTTP, complete: straight to the server", TRUE, 1, TRUE, 0, FALSE, "127.0.0.1", 8000, 0 },
        { "HTTP, incomplete: straight, proxy still on", TRUE, 1, FALSE, 0, TRUE, "127.0.0.1", 8000, 0 },
        { "no proxy, relay port", FALSE, 0, FALSE, 9000, FALSE, "127.0.0.1", 9000, 0 },
    };
    for (const auto& c : cases) {
        socks.nVersion = c.version;
        ConnectPlan plan = PlanConnect(c.bProxyOn, socks, c.bTunnelComplete, FALSE, "127.0.0.1", 8000, c.relay);
        EXPECT_EQ(plan.bProxyOn, c.bProxyAfter) << c.name;
        EXPECT_FALSE(plan.bUseTunnel) << c.name;
        EXPECT_STREQ(plan.strTargetHost, c.host) << c.name;
        EXPECT_EQ(plan.nTargetPort, c.port) << c.name;
        EXPECT_EQ(plan.nSocksVersion, c.socks) << c.name;
    }
    // socks.nVersion is still 0 from the last row. With the tunnel chosen, the relay port again
    // replaces 8000.
    ConnectPlan tunnel = PlanConnect(TRUE, socks, TRUE, TRUE, "127.0.0.1", 8000, 9000);
    EXPECT_TRUE(tunnel.bUseTunnel);
    EXPECT_EQ(tunnel.nTargetPort, 9000);
}

TEST(P80Hello, PayloadIsTwoLittleEndianWords)
{
    BYTE out[P80_HELLO_PAYLOAD_SIZE];
    EncodeP80HelloPayload(out, 8000, 0);
    // 8000 is 0x1F40, low byte first: 40 1F. The second word is the 0 passed last.
    const BYTE expected[] = { 0x40, 0x1F, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof expected));
    EXPECT_EQ(PLATMSG_P80_HELLO, 1635);
}

namespace {

class P80PortTest : public RegistryTest {
protected:
    void TearDown() override
    {
        // The override outlives the fixture, so a later test would otherwise look in this one's
        // folder.
        host::SetModuleFolderForTest(nullptr);
        RegistryTest::TearDown();
    }
    std::string MakeDirs(const std::string& rel)
    {
        std::string path = m_strFolder;
        size_t start = 0;
        while (start <= rel.size()) {
            size_t slash = rel.find('/', start);
            path += "/" + rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // The result is ignored because parents may exist: Platform is there already when
            // Platform/Share is made.
            mkdir(path.c_str(), 0700);
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        return path;
    }
    void WriteLang(const std::string& folder, const std::string& body)
    {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the next lookup.
        std::ofstream(folder + "/LangRsc.ini") << "[P80Port]\n" << body;
    }
};

} // namespace

TEST_F(P80PortTest, TheLanguageFileIsFoundBesideTheShareFolder)
{
    // the program inside ...\share\...: the file is ...\Share\LangRsc.ini
    host::SetModuleFolderForTest(MakeDirs("Platform/share/Games/Mahjong").c_str());
    WriteLang(MakeDirs("Platform/Share"), "8000=9000\n8001=\n8002=70000\n");
    // share and Share are two folders on a case-sensitive file system, and the file lies in the
    // second. 70000 is above 65535 and so gives 0.
    EXPECT_EQ(GetP80Port(8000), 9000);
    EXPECT_EQ(GetP80Port(8001), 0); // empty
    EXPECT_EQ(GetP80Port(8002), 0); // no port
    EXPECT_EQ(GetP80Port(8003), 0); // missing

    // without "\share": the parent folder's Share
    host::SetModuleFolderForTest(MakeDirs("Other/Game").c_str());
    // The same lookup gives 0 now and 9100 after the write, so a miss must not be remembered.
    EXPECT_EQ(GetP80Port(8000), 0);
    WriteLang(MakeDirs("Other/Share"), "8000=9100\n");
    EXPECT_EQ(GetP80Port(8000), 9100);
}

TEST_F(P80PortTest, WithShareMissingTheRegistryPathIsTried)
{
    host::SetModuleFolderForTest(MakeDirs("Third/share/Game").c_str());
    EXPECT_EQ(GetP80Port(8000), 0);
    const std::string platform = MakeDirs("Elsewhere");
    WriteLang(platform, "8000=9200\n");
    // The value has a drive letter before the host's absolute path, and the file lies in that
    // folder directly, with no Share below it.
    SetString("Software\\Zekora\\Game\\share", "Path", "C:" + platform);
    EXPECT_EQ(GetP80Port(8000), 9200);
}

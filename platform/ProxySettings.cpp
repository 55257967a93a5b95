/*
 * Gathers what must be known before a connection starts and turns it into one target.
 * LoadProxySettings reads the proxy key through ReadRegValue, GetP80Port looks up a relay port in
 * an ini file, and PlanConnect combines such results with the tunnel's state into host, port and
 * SOCKS version. PlanConnect touches neither registry nor file, so its result depends on its
 * arguments alone.
 */
#include "platform/ProxySettings.h"

#include "host/base/error.h"
#include "host/sys/file.h"
#include "host/sys/profile.h"
#include "host/sys/registry.h"
#include "platform/LangRsc.h"
#include "platform/LogFile.h"
#include "platform/Utilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

BOOL ReadRegValue(HKEY key, LPCSTR name, void* buf, DWORD size)
{
    if (!key || !buf || size == 0)
        return FALSE;
    DWORD type = 0;
    DWORD got = size;
    if (RegQueryValueEx(key, name, nullptr, &type, static_cast<LPBYTE>(buf), &got) != ERROR_SUCCESS)
        return FALSE;
    // The registry may hold a string without its NUL, so one is written after the data or over the
    // last byte: "abcd" stored as 4 bytes and read into a 4-byte buffer comes out as "abc".
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        char* text = static_cast<char*>(buf);
        text[got < size ? got : size - 1] = '\0';
    }
    return TRUE;
}

BOOL LoadProxySettings(SocksSettings* pSettings)
{
    std::memset(pSettings, 0, sizeof *pSettings);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, PROXY_REG_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return FALSE;
    DWORD enable = 0, port = 0, version = 0;
    BOOL bOn = ReadRegValue(key, "ProxyEnable", &enable, sizeof enable)
        && ReadRegValue(key, "SocksServer", pSettings->szServer, sizeof pSettings->szServer)
        && ReadRegValue(key, "SocksPort", &port, sizeof port)
        && ReadRegValue(key, "SocksVersion", &version, sizeof version) && enable != 0 && pSettings->szServer[0] != '\0'
        && port != 0 && port <= 0xFFFF && (version == 1 || version == 4 || version == 5);
    if (bOn) {
        pSettings->nPort = static_cast<int>(port);
        pSettings->nVersion = static_cast<int>(version);
        if (!ReadRegValue(key, "UserName", pSettings->szUserName, sizeof pSettings->szUserName))
            pSettings->szUserName[0] = '\0';
        if (!ReadRegValue(key, "Password", pSettings->szPassword, sizeof pSettings->szPassword))
            pSettings->szPassword[0] = '\0';
    } else {
        // The chain above may have stored the server name before a later value failed, so
        // everything is cleared again.
        std::memset(pSettings, 0, sizeof *pSettings);
    }
    RegCloseKey(key);
    return bOn;
}

namespace {

CString LangFileForRelay()
{
    char module[MAX_PATH + 1] = "";
    GetModuleFileName(nullptr, module, MAX_PATH);
    CString folder(module);
    int slash = folder.ReverseFind('\\');
    folder = slash >= 0 ? folder.Left(slash) : CString();
    folder.MakeLower();
    int share = ReverseFindSubstring(folder, "\\share", -1);
    if (share > 0) {
        CString file = folder.Left(share) + "\\Share\\LangRsc.ini";
        if (FileExists(file))
            return file;
        return GetRegString("Software\\Zekora\\Game\\share", "Path", "") + "\\LangRsc.ini";
    }
    // Without a share folder in the path, the file is expected beside the program's own folder:
    // c:\zekora\game gives c:\zekora\Share\LangRsc.ini.
    int parent = folder.ReverseFind('\\');
    return (parent >= 0 ? folder.Left(parent) : CString()) + "\\Share\\LangRsc.ini";
}

} // namespace

int GetP80Port(int serverPort)
{
    const CString file = LangFileForRelay();
    if (!FileExists(file))
        return 0;
    char key[16];
    std::snprintf(key, sizeof key, "%d", serverPort);
    char text[32] = "";
    GetPrivateProfileString("P80Port", key, "", text, sizeof text, file);
    if (text[0] == '\0')
        return 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // Text that does not start with a number comes out of strtol as 0, which callers take as no
    // relay port.
    if (value < 0 || value > 0xFFFF) {
        theLog.Printf("【GetP80Port】relay port for %d is out of range: %s", serverPort, text);
        return 0;
    }
    return static_cast<int>(value);
}

void EncodeP80HelloPayload(BYTE out[P80_HELLO_PAYLOAD_SIZE], int serverPort, int secondValue)
{
    const uint32_t a = static_cast<uint32_t>(serverPort);
    const uint32_t b = static_cast<uint32_t>(secondValue);
    // Low byte first: 8080 is 0x1F90 and goes out as 90 1F 00 00.
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<BYTE>(a >> (8 * i));
        out[4 + i] = static_cast<BYTE>(b >> (8 * i));
    }
}

ConnectPlan PlanConnect(BOOL bProxyOn, const SocksSettings& socks, BOOL bTunnelComplete, BOOL bTunnelAllowed,
    LPCSTR host, int port, int nRelayPort)
{
    ConnectPlan plan;
    plan.bProxyOn = bProxyOn;
    plan.bUseTunnel = FALSE;
    if (bTunnelComplete) {
        if (bTunnelAllowed)
            plan.bUseTunnel = TRUE;
        else
            plan.bProxyOn = FALSE; // neither SOCKS nor the tunnel: straight to the server
    }
    // A relay port replaces the server port wherever the host itself is the target: port 9000 with
    // relay port 80 gives 80.
    const int gamePort = nRelayPort > 0 ? nRelayPort : port;
    plan.nSocksVersion = 0;
    if (plan.bUseTunnel) {
        plan.strTargetHost = host;
        plan.nTargetPort = gamePort;
    } else if (plan.bProxyOn && socks.nVersion != 1) {
        plan.strTargetHost = socks.szServer;
        plan.nTargetPort = socks.nPort;
        plan.nSocksVersion = socks.nVersion;
    } else {
        plan.strTargetHost = host;
        plan.nTargetPort = gamePort;
    }
    return plan;
}

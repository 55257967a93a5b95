// The connection's proxy settings from the registry, the relay port from the platform's language
// file, and the choice of what the connect thread connects to.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"

#define PROXY_REG_KEY "Software\\Zekora\\Game\\Share\\Proxy"

// Connection error codes of our own, beside WinSock's.
#define ZKERR_TIMEOUT 10060
#define ZKERR_CANCELLED 10200
#define ZKERR_PROXY_CONNECT 10201
#define ZKERR_PROXY_HANDSHAKE 10202
#define ZKERR_REPLY_GIVEN_UP 10203
#define ZKERR_NONE_RECORDED 10300

// The message that opens a connection made through a relay port: {i32 server port; i32 second value}.
#define PLATMSG_P80_HELLO 1635
#define P80_HELLO_PAYLOAD_SIZE 8

// One registry value into buf; TRUE when it was read (it existed and fitted). A string read this
// way is always NUL-terminated within size.
BOOL ReadRegValue(HKEY key, LPCSTR name, void* buf, DWORD size);

// The SOCKS part of the socket's settings.
struct SocksSettings {
    char szServer[40];
    int nPort;
    int nVersion; // 4 or 5: SOCKS; 1: the HTTP proxy
    char szUserName[64];
    char szPassword[64];
};

// CZKSocket::LoadProxySettings: the proxy enable flag (the flag starts at 0 at every read). The
// proxy is on only when the key opens, "ProxyEnable", "SocksServer", "SocksPort" and
// "SocksVersion" read, the flag is nonzero, the server is named, the port is not 0 and the
// version is 1, 4 or 5; the user name and password are then read as far as present. Otherwise
// the server, port and version are cleared. Nothing read here is ever logged.
BOOL LoadProxySettings(SocksSettings* pSettings);

// The relay port for a server port: section "P80Port" of the platform's language file, key the
// port in decimal; 0 when there is none (or the value is no port).
int GetP80Port(int serverPort);

// The payload of PLATMSG_P80_HELLO, little-endian.
void EncodeP80HelloPayload(BYTE out[P80_HELLO_PAYLOAD_SIZE], int serverPort, int secondValue);

// What CZKSocket::Connect decides before it starts the connect thread.
struct ConnectPlan {
    BOOL bProxyOn; // after the tunnel choice
    BOOL bUseTunnel;
    CString strTargetHost; // what the thread connects to (the SOCKS server, or the host)
    int nTargetPort;
    int nSocksVersion; // 4 or 5 when a SOCKS handshake follows the connect, else 0
};

// bTunnelComplete: CProxyTunnel::LoadSettings found a complete HTTP configuration.
// nRelayPort: 0 or the relay port. The tunnel's own target address is the caller's business.
ConnectPlan PlanConnect(BOOL bProxyOn, const SocksSettings& socks, BOOL bTunnelComplete, BOOL bTunnelAllowed,
    LPCSTR host, int port, int nRelayPort);

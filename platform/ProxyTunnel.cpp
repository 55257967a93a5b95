/*
 * Carries a connection over HTTP, either through a proxy's CONNECT or through a tunnel server with
 * a pair of requests. LoadSettings fills addresses and credentials from the registry. Connect then
 * tries CONNECT if a proxy is in use; without one, or when that fails, it opens a GET whose reply
 * brings a serial number and a POST that quotes it. With the pair, Connect hands back the GET
 * socket and Send writes into the POST body; with CONNECT one socket serves both. The object owns
 * its sockets until Close ends them or AdoptConnection moves them to another object.
 */
#include "platform/ProxyTunnel.h"

#include "host/base/error.h"
#include "host/net/resolve.h"
#include "host/sys/registry.h"
#include "host/sys/wait.h"
#include "platform/LogFile.h"
#include "platform/ProxySettings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ReadHttpHeader keeps one byte for the NUL, so a header may take at most 4095 bytes.
constexpr int kHeaderBufferSize = 4096;
// Counts the repeats only: with the first request, Connect sends at most four GETs.
constexpr int kMaxRedirects = 3;

const char kSystemProxyKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// addr is in network order, port in host order. ParseIpPort returns its port in network order, so
// its callers apply ntohs first.
sockaddr_in MakeAddr(ULONG addr, int port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<USHORT>(port));
    sa.sin_addr.s_addr = addr;
    return sa;
}

// Accepts a blank line made of bare line feeds as well as the CRLF form.
bool EndsHeader(const char* buf, int len)
{
    if (len >= 4 && std::memcmp(buf + len - 4, "\r\n\r\n", 4) == 0)
        return true;
    return len >= 2 && buf[len - 1] == '\n' && buf[len - 2] == '\n';
}

} // namespace

ULONG ResolveHost(LPCSTR name)
{
    ULONG addr = INADDR_NONE;
    if (!host::ResolveName(name, &addr))
        return INADDR_NONE;
    return addr;
}

CProxyTunnel::CProxyTunnel()
    : m_hGet(INVALID_SOCKET)
    , m_hPost(INVALID_SOCKET)
    , m_hConnect(INVALID_SOCKET)
    , m_nSelectTimeout(60)
{
    ClearSettings();
    m_nLastError = 0;
    m_szSerialNo[0] = '\0';
    m_bConnectMode = FALSE;
}

CProxyTunnel::~CProxyTunnel() { Close(0); }

// m_nSelectTimeout is left alone, so its value outlives Close and LoadSettings.
void CProxyTunnel::ClearSettings()
{
    m_addrServer = MakeAddr(0, 0);
    m_addrServer.sin_family = 0;
    m_addrProxy = m_addrServer;
    m_bUseProxy = FALSE;
    m_bSystemProxy = FALSE;
    m_szHost[0] = '\0';
    m_strProxyAuth.Empty();
    m_strRedirectRoute.Empty();
}

void CProxyTunnel::CloseSocket(SOCKET& s)
{
    if (s != INVALID_SOCKET) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
}

void CProxyTunnel::Close(int)
{
    CloseSocket(m_hGet);
    CloseSocket(m_hPost);
    CloseSocket(m_hConnect);
    ClearSettings();
    m_nLastError = 0;
    m_szSerialNo[0] = '\0';
    m_bConnectMode = FALSE;
}

// Reports all of len or SOCKET_ERROR, never a partial count. flags has no effect, since SendAll
// ignores it. A length of 0 is answered here because SendAll treats it as a failure.
int CProxyTunnel::Send(const char* data, int len, int flags)
{
    const SOCKET s = m_bConnectMode ? m_hConnect : m_hPost;
    if (s == INVALID_SOCKET) {
        WSASetLastError(WSAENOTCONN);
        return SOCKET_ERROR;
    }
    if (len <= 0)
        return len == 0 ? 0 : SOCKET_ERROR;
    return SendAll(s, data, len, flags) ? len : SOCKET_ERROR;
}

// Takes settings only: sockets, serial number, connect mode, last error and m_pCancel are not
// touched.
void CProxyTunnel::CopySettingsFrom(const CProxyTunnel& other)
{
    m_addrServer = other.m_addrServer;
    m_addrProxy = other.m_addrProxy;
    m_bUseProxy = other.m_bUseProxy;
    m_bSystemProxy = other.m_bSystemProxy;
    std::memcpy(m_szHost, other.m_szHost, sizeof m_szHost);
    m_strProxyAuth = other.m_strProxyAuth;
    m_strRedirectRoute = other.m_strRedirectRoute;
    m_nSelectTimeout = other.m_nSelectTimeout;
}

void CProxyTunnel::AdoptConnection(CProxyTunnel& other)
{
    // Close must come first, because it also wipes the settings and the serial number that are
    // copied below.
    Close(0);
    CopySettingsFrom(other);
    m_hGet = other.m_hGet;
    m_hPost = other.m_hPost;
    m_hConnect = other.m_hConnect;
    // other gives up the handles, so its destructor does not close sockets that now belong here. A
    // Send on it then fails with WSAENOTCONN.
    other.m_hGet = other.m_hPost = other.m_hConnect = INVALID_SOCKET;
    std::memcpy(m_szSerialNo, other.m_szSerialNo, sizeof m_szSerialNo);
    m_bConnectMode = other.m_bConnectMode;
    m_nLastError = other.m_nLastError;
}

// *pbOk is only ever set to FALSE, so the caller must start it at TRUE. A null proxyName means no
// named proxy; m_bSystemProxy then decides whether the system's proxy is looked up, so it must be
// set before the call.
void CProxyTunnel::SetServers(ULONG serverAddr, int serverPort, LPCSTR proxyName, int proxyPort, BOOL* pbOk)
{
    m_addrServer = MakeAddr(serverAddr, serverPort);
    in_addr a;
    a.s_addr = serverAddr;
    // Port 80 is HTTP's default and is left out of the Host text; port 8080 is appended as
    // ":8080".
    if (serverPort == 80)
        std::snprintf(m_szHost, sizeof m_szHost, "%s", inet_ntoa(a));
    else
        std::snprintf(m_szHost, sizeof m_szHost, "%s:%d", inet_ntoa(a), serverPort);
    if (proxyName) {
        const ULONG proxy = ResolveHost(proxyName);
        if (proxy == INADDR_NONE) {
            theLog.Printf("【CProxyTunnel::LoadSettings】the HTTP proxy's name does not resolve");
            *pbOk = FALSE;
            return;
        }
        m_addrProxy = MakeAddr(proxy, proxyPort != 0 ? proxyPort : 80);
        m_bUseProxy = TRUE;
        return;
    }
    if (!m_bSystemProxy)
        return;
    // A missing key or value leaves the connection direct and is no failure. A proxy given by
    // name, such as "myproxy:8080", is one, since ParseIpPort takes dotted addresses only.
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSystemProxyKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD enable = 0;
    char server[64] = "";
    if (ReadRegValue(key, "ProxyEnable", &enable, sizeof enable)
        && ReadRegValue(key, "ProxyServer", server, sizeof server)) {
        ULONG addr;
        USHORT port;
        if (ParseIpPort(server, &addr, &port)) {
            m_addrProxy = MakeAddr(addr, ntohs(port));
            m_bUseProxy = TRUE;
        } else {
            theLog.Printf("【CProxyTunnel::LoadSettings】the system's proxy is not an address and port");
            *pbOk = FALSE;
        }
    }
    RegCloseKey(key);
}

// TRUE does not by itself mean that the tunnel is to be used: *useTunnel becomes 1 only for types
// 0 to 2 and otherwise keeps the caller's value, so the caller must initialise it. ProxyEnable
// must be exactly 1 here, while LoadProxySettings takes any nonzero value.
BOOL CProxyTunnel::LoadSettings(int* useTunnel)
{
    ClearSettings();
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, PROXY_REG_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return FALSE;
    // Closes the key on every return path below.
    struct KeyCloser {
        HKEY h;
        ~KeyCloser() { RegCloseKey(h); }
    } closer { key };

    DWORD enable = 0, version = 0, type = 0;
    if (!ReadRegValue(key, "ProxyEnable", &enable, sizeof enable) || enable != 1
        || !ReadRegValue(key, "SocksVersion", &version, sizeof version) || version != 1)
        return FALSE;
    if (!ReadRegValue(key, "HttpProxyType", &type, sizeof type))
        return TRUE;
    if (type <= 2) {
        char server[100] = "";
        DWORD serverPort = 0;
        if (!ReadRegValue(key, "TransServer", server, sizeof server) || server[0] == '\0'
            || !ReadRegValue(key, "TransServerPort", &serverPort, sizeof serverPort) || serverPort == 0
            || serverPort > 0xFFFF)
            return FALSE;
        const ULONG serverAddr = ResolveHost(server);
        if (serverAddr == INADDR_NONE) {
            theLog.Printf("【CProxyTunnel::LoadSettings】the tunnel server's name does not resolve");
            return FALSE;
        }
        BOOL bOk = TRUE;
        // Type 2 names its own proxy, type 1 looks up the system's, and type 0 goes straight to
        // the tunnel server.
        if (type == 2) {
            char proxy[100] = "";
            DWORD proxyPort = 0;
            if (!ReadRegValue(key, "HttpProxyServer", proxy, sizeof proxy)
                || !ReadRegValue(key, "HttpProxyPort", &proxyPort, sizeof proxyPort) || proxyPort > 0xFFFF)
                return FALSE;
            SetServers(serverAddr, static_cast<int>(serverPort), proxy, static_cast<int>(proxyPort), &bOk);
        } else {
            m_bSystemProxy = type == 1;
            SetServers(serverAddr, static_cast<int>(serverPort), nullptr, 0, &bOk);
        }
        if (!bOk)
            return FALSE;
        *useTunnel = 1;
    }
    char user[64] = "";
    char pass[64] = "";
    // The header is built only when both parts are present: "a" and "b" are joined as "a:b" and
    // encoded as "YTpi".
    if (ReadRegValue(key, "HttpProxyUser", user, sizeof user) && ReadRegValue(key, "HttpProxyPass", pass, sizeof pass)
        && user[0] != '\0' && pass[0] != '\0') {
        CString joined;
        joined.Format("%s:%s", user, pass);
        CString encoded;
        EncodeBase64(reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(joined)), joined.GetLength(), encoded);
        m_strProxyAuth = "Proxy-Authorization: Basic " + encoded;
    }
    std::memset(pass, 0, sizeof pass);
    return TRUE;
}

SOCKET CProxyTunnel::NewConnectedSocket(const sockaddr_in& to)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        m_nLastError = WSAGetLastError();
        return INVALID_SOCKET;
    }
    if (host::ConnectWithin(s, &to, INFINITE, m_pCancel) != 0) {
        // Read before closesocket, which may replace the thread's last error.
        m_nLastError = WSAGetLastError();
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Asks the proxy for a raw channel to target. After a 200 the same socket carries the connection's
// data. Any other outcome closes it, and Connect goes on to the request pair.
SOCKET CProxyTunnel::ConnectRequest(const sockaddr_in* target)
{
    m_hConnect = NewConnectedSocket(m_addrProxy);
    if (m_hConnect == INVALID_SOCKET)
        return INVALID_SOCKET;
    CString request;
    request.Format("CONNECT %s:%d HTTP/1.1\r\nContent-Type: text/html\r\nProxy-Connection: Keep-Alive\r\n"
                   "Content-length: 0\r\n\r\n",
        inet_ntoa(target->sin_addr), ntohs(target->sin_port));
    if (!m_strProxyAuth.IsEmpty())
        InsertHeader(request, m_strProxyAuth);
    std::vector<char> header(kHeaderBufferSize);
    const BOOL bSent = SendAll(m_hConnect, request, request.GetLength(), 0);
    if (!bSent || ReadHttpHeader(m_hConnect, header.data(), kHeaderBufferSize) < 0) {
        m_nLastError = WSAGetLastError();
        CloseSocket(m_hConnect);
        return INVALID_SOCKET;
    }
    const int status = ParseHttpStatus(header.data());
    if (status != 200) {
        theLog.Printf("【CProxyTunnel::Connect】CONNECT answered with status %d", status);
        CloseSocket(m_hConnect);
        return INVALID_SOCKET;
    }
    return m_hConnect;
}

// Opens the receiving half and keeps m_hGet open after a 200 that brings a serial number. FALSE
// with *pbRedirect TRUE means that m_addrServer holds a new address and the request is to be
// repeated; every other failure leaves *pbRedirect FALSE.
BOOL CProxyTunnel::GetRequest(const sockaddr_in* target, BOOL* pbRedirect)
{
    *pbRedirect = FALSE;
    CloseSocket(m_hGet);
    m_hGet = NewConnectedSocket(m_bUseProxy ? m_addrProxy : m_addrServer);
    if (m_hGet == INVALID_SOCKET)
        return FALSE;
    BYTE a[4];
    std::memcpy(a, &target->sin_addr.s_addr, 4);
    BYTE p[2];
    std::memcpy(p, &target->sin_port, 2);
    // Both numbers are the network-order bytes read as little-endian: port 80 is stored as 00 50
    // and goes into the request as 20480.
    const unsigned serverIp = a[0] | (a[1] << 8) | (a[2] << 16) | (static_cast<unsigned>(a[3]) << 24);
    const int serverPort = p[0] | (p[1] << 8);
    CString request;
    request.Format("GET /default.asp?SERIALNO=%s&METHOD=%s&USERID=%s&SERVERIP=%u&SERVERPORT=%d HTTP/1.0\r\n"
                   "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n"
                   "USERAGENT: ZKHTTPCLIENT\r\nCache-Control: no-cache, max-age=0\r\nHost: %s\r\n"
                   "Connection: keep-alive\r\n\r\n",
        "", "CONNECT", "", serverIp, serverPort, m_szHost);
    if (!m_strRedirectRoute.IsEmpty())
        InsertHeader(request, m_strRedirectRoute);
    if (!m_strProxyAuth.IsEmpty())
        InsertHeader(request, m_strProxyAuth);
    if (!SendAll(m_hGet, request, request.GetLength(), 0)) {
        m_nLastError = WSAGetLastError();
        CloseSocket(m_hGet);
        return FALSE;
    }
    std::vector<char> header(kHeaderBufferSize);
    int status;
    // A 100 is an interim answer; the final header follows it on the same socket.
    do {
        if (ReadHttpHeader(m_hGet, header.data(), kHeaderBufferSize) < 0) {
            CloseSocket(m_hGet);
            return FALSE;
        }
        status = ParseHttpStatus(header.data());
    } while (status == 100);
    if (status == 200) {
        // The POST quotes this number, so an empty value (0) fails just as a missing one (-1)
        // does.
        if (GetHttpHeader(header.data(), "SERIALNO", m_szSerialNo, sizeof m_szSerialNo) <= 0) {
            theLog.Printf("【CProxyTunnel::Connect】the tunnel answered without a serial number");
            m_szSerialNo[0] = '\0';
            CloseSocket(m_hGet);
            return FALSE;
        }
        return TRUE;
    }
    if (status == 302) {
        char location[128] = "";
        if (GetHttpHeader(header.data(), "Location", location, sizeof location) > 0) {
            std::vector<char> route(kHeaderBufferSize);
            // The route is optional: without it the redirect goes on with an empty value. The
            // repeated GET sends the line back to the server.
            if (GetHttpHeader(header.data(), "Redirect-Route", route.data(), kHeaderBufferSize) < 0)
                route[0] = '\0';
            m_strRedirectRoute.Format("%s: %s", "Redirect-Route", route.data());
            ULONG addr;
            USHORT port;
            // Only an address:port Location is followed. A full URL fails in ParseIpPort, since
            // the text before its first colon is no address, and the attempt ends.
            if (ParseIpPort(location, &addr, &port)) {
                m_addrServer = MakeAddr(addr, ntohs(port));
                *pbRedirect = TRUE;
            }
        }
    } else {
        theLog.Printf("【CProxyTunnel::Connect】the tunnel answered with status %d", status);
    }
    CloseSocket(m_hGet);
    return FALSE;
}

// Opens the sending half and needs the serial number that GetRequest stored. No reply is read,
// because the request is still unfinished: the bytes passed to Send later are its body, counted
// against the announced length of 1073741824 bytes (1 GiB).
BOOL CProxyTunnel::PostRequest()
{
    CloseSocket(m_hPost);
    m_hPost = NewConnectedSocket(m_bUseProxy ? m_addrProxy : m_addrServer);
    if (m_hPost == INVALID_SOCKET)
        return FALSE;
    CString request;
    request.Format("POST /default.asp HTTP/1.0\r\nUSERAGENT: ZKHTTPCLIENT\r\nMETHOD: SEND\r\nSERIALNO: %s\r\n"
                   "Host: %s\r\nContent-Length: %u\r\nProxy-Connection: Keep-Alive\r\n"
                   "Cache-Control: no-cache, max-age=0\r\nContent-Type: application/octet-stream\r\n\r\n",
        m_szSerialNo, m_szHost, 1073741824u);
    if (!m_strProxyAuth.IsEmpty())
        InsertHeader(request, m_strProxyAuth);
    if (!SendAll(m_hPost, request, request.GetLength(), 0)) {
        m_nLastError = WSAGetLastError();
        CloseSocket(m_hPost);
        return FALSE;
    }
    return TRUE;
}

// The returned socket stays in its member and is closed by Close, so the caller only borrows it. A
// failed CONNECT is not final: the request pair is tried next, also through the proxy.
SOCKET CProxyTunnel::Connect(const sockaddr_in* target)
{
    if (!target)
        return INVALID_SOCKET;
    if (m_bUseProxy) {
        SOCKET s = ConnectRequest(target);
        if (s != INVALID_SOCKET) {
            // From here on Send writes to m_hConnect instead of m_hPost.
            m_bConnectMode = TRUE;
            return s;
        }
    }
    BOOL bRedirect = FALSE;
    BOOL bOk = GetRequest(target, &bRedirect);
    for (int i = 0; !bOk && bRedirect && i < kMaxRedirects; ++i)
        bOk = GetRequest(target, &bRedirect);
    if (!bOk)
        return INVALID_SOCKET;
    // Without the POST nothing could be sent, so the GET socket is given up as well.
    if (!PostRequest()) {
        CloseSocket(m_hGet);
        return INVALID_SOCKET;
    }
    return m_hGet;
}

BOOL CProxyTunnel::SendAll(SOCKET s, const char* data, int len, int)
{
    if (!data || len <= 0)
        return FALSE;
    int sent = 0;
    if (host::SendAll(s, data, len, m_pCancel, &sent))
        return TRUE;
    m_nLastError = WSAGetLastError();
    return FALSE;
}

// A negative value selects m_nSelectTimeout, which the constructor sets to 60 seconds.
int CProxyTunnel::WaitReadable(SOCKET s, int seconds)
{
    const int secs = seconds < 0 ? m_nSelectTimeout : seconds;
    return host::WaitSocket(s, false, static_cast<DWORD>(secs) * 1000u, m_pCancel);
}

// Reads up to and including the blank line, one byte per recv after the first four, because
// whatever follows in the stream is data that the socket's next reader must still find there. The
// timeout applies to each wait, not to the whole header. Callers test only whether the result is
// negative.
int CProxyTunnel::ReadHttpHeader(SOCKET s, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return -1;
    std::memset(buffer, 0, static_cast<size_t>(size));
    if (size < 5)
        return -1;
    int len = 0;
    // the first four bytes, however many receives they take
    while (len < 4) {
        if (WaitReadable(s, -1) <= 0)
            return -1;
        int n = recv(s, buffer + len, 4 - len, 0);
        if (n <= 0) {
            // A recv of 0 means the peer closed the connection; no socket error goes with it, so
            // none is recorded.
            if (n < 0)
                m_nLastError = WSAGetLastError();
            return -1;
        }
        len += n;
    }
    while (!EndsHeader(buffer, len)) {
        if (len >= size - 1)
            return -1;
        if (WaitReadable(s, -1) <= 0)
            return -1;
        int n = recv(s, buffer + len, 1, 0);
        if (n <= 0) {
            if (n < 0)
                m_nLastError = WSAGetLastError();
            return -1;
        }
        ++len;
    }
    buffer[len] = '\0';
    return len - 1;
}

// Takes the number after the first space: "HTTP/1.0 302 Found" gives 302. Missing digits, or
// digits that run into other characters as in "200x", give -1.
int CProxyTunnel::ParseHttpStatus(LPCSTR text)
{
    if (!text)
        return -1;
    const char* space = std::strchr(text, ' ');
    if (!space)
        return -1;
    const char* p = space + 1;
    int value = 0;
    int digits = 0;
    // At most nine digits keep value below 1000000000, which fits an int.
    while (*p >= '0' && *p <= '9' && digits < 9) {
        value = value * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || (*p != ' ' && *p != '\r' && *p != '\n' && *p != '\0'))
        return -1;
    return value;
}

int CProxyTunnel::GetHttpHeader(LPCSTR text, LPCSTR name, char* out, int size)
{
    if (!text || !name || !*name || !out || size <= 0)
        return -1;
    const size_t nameLen = std::strlen(name);
    const char* p = text;
    for (;;) {
        p = std::strstr(p, name);
        if (!p)
            return -1;
        // An occurrence without a colon right after it, such as the name inside some value, is
        // passed over and the search resumes one character later.
        if (p[nameLen] == ':')
            break;
        ++p;
    }
    p += nameLen + 1;
    if (*p == ' ')
        ++p;
    int n = 0;
    // The value ends at its line's end or is cut to size - 1 characters; an empty one returns 0.
    while (p[n] != '\0' && p[n] != '\r' && p[n] != '\n' && n < size - 1) {
        out[n] = p[n];
        ++n;
    }
    out[n] = '\0';
    return n;
}

BOOL CProxyTunnel::ParseIpPort(LPCSTR text, ULONG* pAddress, USHORT* pPort)
{
    if (!text)
        return FALSE;
    const char* colon = std::strchr(text, ':');
    // Four groups of three digits and three dots make 15 characters, the longest dotted address.
    if (!colon || colon == text || colon - text > 15)
        return FALSE;
    const std::string dotted(text, colon);
    const ULONG addr = inet_addr(dotted.c_str());
    if (addr == INADDR_NONE)
        return FALSE;
    const char* p = colon + 1;
    long port = 0;
    int digits = 0;
    // Six digits are enough to catch every bad port: 65536 fails the range test below, and a
    // seventh digit fails the end-of-text test.
    while (*p >= '0' && *p <= '9' && digits < 6) {
        port = port * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || *p != '\0' || port <= 0 || port > 0xFFFF)
        return FALSE;
    *pAddress = addr;
    *pPort = htons(static_cast<USHORT>(port));
    return TRUE;
}

// request must end with its blank line. The last CR begins that line, so cutting there keeps the
// CRLF of the header before it; the new header and a fresh blank line follow. Calls can therefore
// be chained, as GetRequest does with the route and the credentials.
void CProxyTunnel::InsertHeader(CString& request, LPCSTR header)
{
    const int cr = request.ReverseFind('\r');
    if (cr < 0 || !header)
        return;
    request = request.Left(cr) + header + "\r\n\r\n";
}

void CProxyTunnel::EncodeBase64(const BYTE* data, int length, CString& out)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(static_cast<size_t>((length + 2) / 3 * 4));
    for (int i = 0; i < length; i += 3) {
        const unsigned b0 = data[i];
        const unsigned b1 = i + 1 < length ? data[i + 1] : 0;
        const unsigned b2 = i + 2 < length ? data[i + 2] : 0;
        // Three bytes form a 24-bit number that is cut into four 6-bit indexes. Missing bytes
        // count as zero and show as '=': the single byte 0x41 gives the indexes 16 and 16 and so
        // "QQ==".
        const unsigned v = (b0 << 16) | (b1 << 8) | b2;
        text += alphabet[(v >> 18) & 63];
        text += alphabet[(v >> 12) & 63];
        text += i + 1 < length ? alphabet[(v >> 6) & 63] : '=';
        text += i + 2 < length ? alphabet[v & 63] : '=';
    }
    out = text.c_str();
}

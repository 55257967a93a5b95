// CProxyTunnel: the connector for users behind an HTTP proxy. Either a plain CONNECT through
// the proxy, or a tunnel through the platform's tunnel server: the game stream arrives as the
// body of a long GET response and the client's frames leave as the body of a long POST.
// The socket asks it for its settings at every connect; nothing in the program allows the
// socket to use it, so only LoadSettings runs in practice.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"
#include "host/net/socket.h"

class CProxyTunnel {
public:
    CProxyTunnel();
    virtual ~CProxyTunnel(); // closes everything
    CProxyTunnel(const CProxyTunnel&) = delete;
    CProxyTunnel& operator=(const CProxyTunnel&) = delete;

    // Closes the sockets that exist and clears every field but the select time-out.
    virtual void Close(int nUnused);
    // The whole frame on the CONNECT socket in CONNECT mode, else on the POST socket: len, or
    // SOCKET_ERROR (a partial send is never reported as success).
    virtual int Send(const char* data, int len, int flags);

    // Reads the settings; *useTunnel becomes 1 when a complete configuration was found (the
    // caller's flag starts at 0). The authorisation header made here is never logged.
    BOOL LoadSettings(int* useTunnel);
    // The socket to receive on (the CONNECT socket or the GET socket), or INVALID_SOCKET.
    SOCKET Connect(const sockaddr_in* target);

    // Every byte, or FALSE (also for empty data).
    BOOL SendAll(SOCKET s, const char* data, int len, int flags);
    // 1 readable, 0 timed out, -1 failed; seconds -1 means the connector's time-out.
    int WaitReadable(SOCKET s, int seconds);
    // The response header into buffer (NUL-terminated): the index of its last byte, or -1 on a
    // time-out, an error, the end of the stream or a full buffer.
    int ReadHttpHeader(SOCKET s, char* buffer, int size);

    static int ParseHttpStatus(LPCSTR text);
    // The value of the first "name:" in text (one optional space skipped), up to CR, LF or the
    // end, cut to size - 1: its length, or -1 when the name is absent.
    static int GetHttpHeader(LPCSTR text, LPCSTR name, char* out, int size);
    // "a.b.c.d:port": the address and port in network order.
    static BOOL ParseIpPort(LPCSTR text, ULONG* pAddress, USHORT* pPort);
    // The header becomes the request's last header line (the request ends with its blank line).
    static void InsertHeader(CString& request, LPCSTR header);
    // RFC 4648 Base64 with = fill.
    static void EncodeBase64(const BYTE* data, int length, CString& out);

    // The connect thread works on a copy of the settings, so that an abandoned thread touches
    // nothing of the socket's own connector; the socket takes the connection from the copy.
    void CopySettingsFrom(const CProxyTunnel& other);
    void AdoptConnection(CProxyTunnel& other);
    // Blocking steps also end when this flag becomes nonzero.
    void SetCancelFlag(const volatile LONG* pCancel) { m_pCancel = pCancel; }

    // For the socket and the tests.
    int GetLastError() const { return m_nLastError; }
    BOOL IsConnectMode() const { return m_bConnectMode; }
    BOOL IsUseProxy() const { return m_bUseProxy; }
    BOOL IsSystemProxy() const { return m_bSystemProxy; }
    LPCSTR GetHostText() const { return m_szHost; }
    LPCSTR GetSerialNo() const { return m_szSerialNo; }
    const sockaddr_in& GetTunnelServer() const { return m_addrServer; }
    const sockaddr_in& GetProxyServer() const { return m_addrProxy; }
    BOOL HasAuthorization() const { return !m_strProxyAuth.IsEmpty(); }
    LPCSTR GetRedirectRoute() const { return m_strRedirectRoute; }
    void SetSelectTimeout(int seconds) { m_nSelectTimeout = seconds; }

private:
    void ClearSettings();
    void SetServers(ULONG serverAddr, int serverPort, LPCSTR proxyName, int proxyPort, BOOL* pbOk);
    SOCKET NewConnectedSocket(const sockaddr_in& to);
    SOCKET ConnectRequest(const sockaddr_in* target);
    BOOL GetRequest(const sockaddr_in* target, BOOL* pbRedirect);
    BOOL PostRequest();
    void CloseSocket(SOCKET& s);

    SOCKET m_hGet;
    SOCKET m_hPost;
    SOCKET m_hConnect;
    sockaddr_in m_addrServer;
    sockaddr_in m_addrProxy;
    BOOL m_bUseProxy;
    BOOL m_bSystemProxy;
    char m_szHost[64];
    int m_nLastError;
    char m_szSerialNo[128];
    BOOL m_bConnectMode;
    CString m_strProxyAuth; // "Proxy-Authorization: Basic ..." or empty
    CString m_strRedirectRoute; // "Redirect-Route: ..." or empty
    int m_nSelectTimeout;
    const volatile LONG* m_pCancel = nullptr;
};

// A dotted address as it stands, else the first address of the name; INADDR_NONE when none.
ULONG ResolveHost(LPCSTR name);

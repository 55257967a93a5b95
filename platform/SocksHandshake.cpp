/*
 * Asks a SOCKS proxy, over a connection that is already open, to join it to a host and port. Each
 * handshake assembles its messages in a fixed buffer, sends them whole through the channel and
 * reads replies of exact length, so bytes after the handshake stay unread for the caller. SOCKS 5
 * has a fixed order: method choice, user name and password when the proxy picks them, then the
 * connect request. The exact-length loop knows nothing of the protocols and works through its own
 * source interface.
 */
#include "platform/SocksHandshake.h"

#include "host/net/resolve.h"
#include "host/net/socket.h"
#include "host/sys/username.h"
#include "platform/LogFile.h"
#include "platform/ProxySettings.h"

#include <cstring>

namespace {

// A request under construction; every request fits in 600 bytes (names are capped at 255).
class CRequest {
public:
    void Put(BYTE b)
    {
        // Bytes past the end are dropped and remembered as an overflow, so the Put calls need no
        // checks of their own; SendOn then refuses the whole request.
        if (m_nLen < static_cast<int>(sizeof m_a))
            m_a[m_nLen++] = b;
        else
            m_bOver = true;
    }
    void Put(const void* p, size_t n)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        for (size_t i = 0; i < n; ++i)
            Put(b[i]);
    }
    void PutPort(int port)
    {
        // Both protocols want the port high byte first: 1080 is 0x0438 and goes out as 04, 38.
        Put(static_cast<BYTE>((port >> 8) & 0xFF));
        Put(static_cast<BYTE>(port & 0xFF));
    }
    BOOL SendOn(ISocksChannel& channel) const { return !m_bOver && channel.Send(m_a, m_nLen, 0) == m_nLen; }
    ~CRequest() { std::memset(m_a, 0, sizeof m_a); } // a password leaves no copy behind

private:
    BYTE m_a[600];
    int m_nLen = 0;
    bool m_bOver = false;
};

} // namespace

BOOL Socks4Connect(ISocksChannel& channel, LPCSTR host, int port)
{
    if (!host)
        return FALSE;
    CRequest request;
    request.Put(4);
    request.Put(1);
    request.PutPort(port);
    const ULONG addr = inet_addr(host);
    const bool b4a = addr == INADDR_NONE;
    if (b4a) {
        if (std::strlen(host) > 255)
            return FALSE;
        const BYTE marker[4] = { 0, 0, 0, 1 };
        request.Put(marker, 4);
    } else {
        // inet_addr already yields network byte order, so the four bytes are copied as they lie in
        // memory.
        request.Put(&addr, 4);
    }
    char user[257] = "";
    DWORD size = 256;
    if (!GetUserName(user, &size))
        user[0] = '\0';
    // The terminating zero is part of the message: it is how the proxy finds the end of the user
    // id and of the 4a host name after it.
    request.Put(user, std::strlen(user) + 1);
    if (b4a)
        request.Put(host, std::strlen(host) + 1);
    if (!request.SendOn(channel))
        return FALSE;
    BYTE reply[8];
    if (!channel.RecvExact(reply, 8, 0))
        return FALSE;
    if (reply[1] != 90) {
        theLog.Printf("【CZKSocket::Socks4Connect】refused with code %u", reply[1]);
        return FALSE;
    }
    return TRUE;
}

BOOL Socks5Connect(ISocksChannel& channel, LPCSTR host, int port, LPCSTR userName, LPCSTR password)
{
    if (!host)
        return FALSE;
    CRequest greeting;
    // Version 5, then a count of two methods: 0 is no authentication, 2 is user name and password.
    const BYTE methods[4] = { 5, 2, 0, 2 };
    greeting.Put(methods, 4);
    if (!greeting.SendOn(channel))
        return FALSE;
    BYTE choice[2];
    if (!channel.RecvExact(choice, 2, 0))
        return FALSE;
    if (choice[1] == 2) {
        const size_t userLen = userName ? std::strlen(userName) : 0;
        const size_t passLen = password ? std::strlen(password) : 0;
        // Lengths travel in one byte, so 256 would go out as 0.
        if (userLen > 255 || passLen > 255)
            return FALSE;
        CRequest auth;
        auth.Put(1);
        auth.Put(static_cast<BYTE>(userLen));
        auth.Put(userName, userLen);
        auth.Put(static_cast<BYTE>(passLen));
        auth.Put(password, passLen);
        if (!auth.SendOn(channel))
            return FALSE;
        BYTE status[2];
        if (!channel.RecvExact(status, 2, 0))
            return FALSE;
        if (status[1] != 0) {
            theLog.Printf("【CZKSocket::Socks5Connect】user name and password refused");
            return FALSE;
        }
    } else if (choice[1] != 0) {
        theLog.Printf("【CZKSocket::Socks5Connect】no acceptable method (%u)", choice[1]);
        return FALSE;
    }
    CRequest request;
    const BYTE head3[3] = { 5, 1, 0 };
    request.Put(head3, 3);
    const ULONG addr = inet_addr(host);
    if (addr != INADDR_NONE) {
        request.Put(1);
        request.Put(&addr, 4);
    } else {
        const size_t nameLen = std::strlen(host);
        if (nameLen == 0 || nameLen > 255)
            return FALSE;
        request.Put(3);
        request.Put(static_cast<BYTE>(nameLen));
        request.Put(host, nameLen);
    }
    request.PutPort(port);
    if (!request.SendOn(channel))
        return FALSE;
    // version, reply, reserved, address type; then the bound address and port
    BYTE head[4];
    if (!channel.RecvExact(head, 4, 0))
        return FALSE;
    int rest;
    switch (head[3]) {
    case 1:
        rest = 4 + 2;
        break;
    case 4:
        rest = 16 + 2;
        break;
    case 3: {
        BYTE len;
        if (!channel.RecvExact(&len, 1, 0))
            return FALSE;
        rest = len + 2;
        break;
    }
    default:
        theLog.Printf("【CZKSocket::Socks5Connect】reply with unknown address type %u", head[3]);
        return FALSE;
    }
    // Sized for the longest reply: a 255-byte name and the 2-byte port.
    BYTE bound[257];
    if (!channel.RecvExact(bound, rest, 0))
        return FALSE;
    // The result is tested after the whole reply is in, so a refusal leaves no reply bytes in the
    // stream either.
    if (head[1] != 0) {
        theLog.Printf("【CZKSocket::Socks5Connect】refused with code %u", head[1]);
        return FALSE;
    }
    return TRUE;
}

BOOL RecvExactLoop(IRecvExactSource& source, void* buf, int n, int flags, int* pnError, BOOL* pbWaitEnded)
{
    *pbWaitEnded = FALSE;
    if (!source.HasHandle()) {
        *pbWaitEnded = TRUE;
        return FALSE;
    }
    BYTE* p = static_cast<BYTE*>(buf);
    int got = 0;
    while (got < n) {
        // Other code may run during the wait and close the socket, so the handle is checked again
        // before the receive.
        if (!source.WaitStep() || !source.HasHandle()) {
            *pbWaitEnded = TRUE;
            return FALSE;
        }
        // A stream may deliver in pieces: with n = 8 and 3 bytes in, the next receive asks for 5
        // at offset 3.
        int r = source.Receive(p + got, n - got, flags);
        if (r == SOCKET_ERROR) {
            int err = WSAGetLastError();
            if (err == WSAEWOULDBLOCK || err == WSAEINPROGRESS)
                continue;
            *pnError = err;
            return FALSE;
        }
        if (r == 0) {
            *pnError = ZKERR_PROXY_HANDSHAKE;
            return FALSE;
        }
        got += r;
    }
    return TRUE;
}

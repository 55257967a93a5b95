// The SOCKS 4, 4a and 5 handshakes and the exact-length read they use. They run over the
// connection that CZKSocket has just attached: CZKSocket::Socks4Connect and
// CZKSocket::Socks5Connect pass themselves as the channel (Send is CZKSocket::Send, RecvExact
// is CZKSocket::RecvExact) with the relay port in place of the port when there is one, and
// CZKSocket::RecvExact runs RecvExactLoop over its Receive and its WaitStep.
#pragma once

#include "host/base/types.h"

// What a handshake needs of its connection.
class ISocksChannel {
public:
    virtual ~ISocksChannel() = default;
    // Writes the whole request or fails (0 or SOCKET_ERROR).
    virtual int Send(const void* data, int len, int flags) = 0;
    // Exactly n bytes, or FALSE.
    virtual BOOL RecvExact(void* buf, int n, int flags) = 0;
};

// SOCKS 4 to a dotted address, 4a (address 0.0.0.1 and the name) to any other host; the user
// id is the process's user name. TRUE when the proxy granted the connection (reply code 90).
BOOL Socks4Connect(ISocksChannel& channel, LPCSTR host, int port);

// SOCKS 5 offering no authentication and user name and password (RFC 1929); the address is
// sent as IPv4 for a dotted host, else as a name. The reply is read whole by its address type
// (IPv4, name or IPv6), so nothing of it is left for the frame reader. Neither the user name
// nor the password is ever logged.
BOOL Socks5Connect(ISocksChannel& channel, LPCSTR host, int port, LPCSTR userName, LPCSTR password);

// The socket side of the exact-length read.
class IRecvExactSource {
public:
    virtual ~IRecvExactSource() = default;
    virtual BOOL HasHandle() = 0;
    // One step of the wait (CZKSocket::WaitStep with pumping): FALSE ends the read.
    virtual BOOL WaitStep() = 0;
    // One receive (CZKSocket::Receive): bytes read, 0 at end of stream, or SOCKET_ERROR with
    // the error in WSAGetLastError.
    virtual int Receive(void* buf, int len, int flags) = 0;
};

// Reads until n bytes are in. A would-block or in-progress receive adds nothing and the wait
// goes on; the end of the stream fails with ZKERR_PROXY_HANDSHAKE (it never waits for the
// time-out); any other receive error fails with its code. On failure *pnError receives the
// code, except when the wait step ended the read or the handle went (it keeps its own error);
// *pbWaitEnded tells which.
BOOL RecvExactLoop(IRecvExactSource& source, void* buf, int n, int flags, int* pnError, BOOL* pbWaitEnded);

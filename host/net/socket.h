// Sockets: the WinSock calls the client makes, over POSIX IPv4 stream sockets.
//
// A SOCKET is the descriptor's number. Errors are WinSock numbers (WSAGetLastError is the
// thread's GetLastError, as on Windows), mapped from errno. Blocking calls (connect, send, recv
// and accept on a socket in blocking mode) wait in short poll slices that also watch the
// calling thread's wake descriptor, so a thread abandoned by TerminateThread leaves them at once
// with WSAEINTR. No call raises SIGPIPE.
#pragma once

#include "host/base/types.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~(UINT_PTR)0))
#define SOCKET_ERROR (-1)

#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define IPPROTO_TCP 6
#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7f000001)
#define INADDR_NONE ((ULONG)0xffffffff)

#define SOL_SOCKET 0xffff
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_LINGER 0x0080
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_ERROR 0x1007
#define TCP_NODELAY 0x0001

#define MSG_OOB 0x1
#define MSG_PEEK 0x2

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

#define FIONREAD 0x4004667F
#define FIONBIO 0x8004667E

#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// Addresses keep WinSock's layout: the port and the address in network byte order.
struct in_addr {
    ULONG s_addr;
};

struct sockaddr {
    USHORT sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    SHORT sin_family;
    USHORT sin_port;
    struct in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr) == 16, "WinSock address layout");

typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct in_addr IN_ADDR;

struct linger {
    USHORT l_onoff;
    USHORT l_linger;
};
typedef struct linger LINGER;

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

#define MAKEWORD_WS(a, b) ((WORD)(((BYTE)(a)) | (((WORD)((BYTE)(b))) << 8)))

// The version asked for, capped at 2.2; the high version is 2.2.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int iError);

USHORT htons(USHORT hostshort);
USHORT ntohs(USHORT netshort);
ULONG htonl(ULONG hostlong);
ULONG ntohl(ULONG netlong);

// IPv4 stream sockets only (af AF_INET, type SOCK_STREAM, protocol 0 or IPPROTO_TCP).
SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const struct sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen);
// Blocking mode: waits until connected (or refused, or the thread is abandoned).
// Non-blocking mode: WSAEWOULDBLOCK while the connect goes on, as WinSock reports it.
int connect(SOCKET s, const struct sockaddr* name, int namelen);
// Blocking mode: every byte leaves, or SOCKET_ERROR. Non-blocking mode: what fitted, or
// SOCKET_ERROR with WSAEWOULDBLOCK when nothing did.
int send(SOCKET s, const char* buf, int len, int flags);
// 0 at end of stream. Blocking mode waits for at least one byte; non-blocking mode gives
// WSAEWOULDBLOCK when none waits.
int recv(SOCKET s, char* buf, int len, int flags);
int shutdown(SOCKET s, int how);
// FIONBIO (0 blocking, nonzero non-blocking) and FIONREAD (bytes waiting).
int ioctlsocket(SOCKET s, long cmd, ULONG* argp);
// SOL_SOCKET: SO_LINGER (struct linger), SO_REUSEADDR, SO_KEEPALIVE, SO_SNDBUF, SO_RCVBUF,
// SO_ERROR (get); IPPROTO_TCP: TCP_NODELAY. Options are ints unless said.
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int getsockname(SOCKET s, struct sockaddr* name, int* namelen);
int getpeername(SOCKET s, struct sockaddr* name, int* namelen);

namespace host {

// The WinSock number for an errno value.
int WsaErrorFromErrno(int err);

// What a wait for a socket watches besides the socket: an optional cancel flag (nonzero
// cancels; set it with InterlockedExchange) and the calling thread's wake descriptor.
// Result of WaitSocket: 1 ready, 0 timed out, -1 failed or cancelled (WSAGetLastError tells:
// WSAEINTR when cancelled or abandoned).
// Time-outs are real time, in milliseconds; INFINITE (0xFFFFFFFF) waits for ever.
int WaitSocket(SOCKET s, bool bWrite, DWORD dwTimeoutMs, const volatile LONG* pCancel = nullptr);

// A connect that ends at the time-out (WSAETIMEDOUT), when *pCancel becomes nonzero or when
// the thread is abandoned (WSAEINTR). The socket's blocking mode is kept. 0 or SOCKET_ERROR.
int ConnectWithin(SOCKET s, const struct sockaddr_in* target, DWORD dwTimeoutMs, const volatile LONG* pCancel);

// Sends every byte (waiting in slices while the socket is full, in either mode); *pnSent
// (when given) receives how many left before a failure. TRUE when all left.
BOOL SendAll(SOCKET s, const void* data, int len, const volatile LONG* pCancel = nullptr, int* pnSent = nullptr);

// The descriptor behind a socket, for the message pump's wait sources.
inline int SocketFd(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(s); }

} // namespace host

// The system's socket calls behind the WinSock layer.
#include "host/net/internal.h"

#include "host/base/error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

// Gives the WinSock number for a system error; the socket classes compare against these values,
// for instance 10035 (WSAEWOULDBLOCK) to tell an idle socket from a broken one. Several system
// errors share a result, so the mapping cannot be reversed.
int WsaErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return 0;
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
    // Where both names have the same value, a second case label would not compile, hence the
    // preprocessor test.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return 10035;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
    case EPIPE: // the peer is gone: WinSock reports a reset
        return 10054;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
        return 10058;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    // Errors without a counterpart become WSAEINVAL, so a failure never turns into 0.
    default:
        return 10022;
    }
}

} // namespace host

namespace host::netsys {

namespace {

// The common failure exit: stores the translated error for the thread and returns -1, so callers
// can write return Fail(errno). The errno value is passed as an argument and so is read before
// anything here can change it.
int Fail(int err)
{
    SetLastError(static_cast<DWORD>(WsaErrorFromErrno(err)));
    return -1;
}

// Address and port are stored as they come, already in network byte order; converting them here
// would swap them twice.
sockaddr_in MakeAddr(ULONG addr, USHORT port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = port;
    sa.sin_addr.s_addr = addr;
    return sa;
}

// Translates the neutral option numbers and fills the outputs only when it returns true. Level 0
// with name 2 gives SO_SNDBUF and level 1 with name 5 gives TCP_NODELAY, while level 1 with name 1
// is refused.
bool MapOption(int level, int name, int* pLevel, int* pName)
{
    if (level == 1) {
        if (name != 5)
            return false;
        *pLevel = IPPROTO_TCP;
        *pName = TCP_NODELAY;
        return true;
    }
    // The index is the option number, so the order must stay in step with the list in the header.
    static const int names[] = { SO_REUSEADDR, SO_KEEPALIVE, SO_SNDBUF, SO_RCVBUF, SO_ERROR };
    if (level != 0 || name < 0 || name > 4)
        return false;
    *pLevel = SOL_SOCKET;
    *pName = names[name];
    return true;
}

} // namespace

int Socket()
{
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started by exec.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? Fail(errno) : fd;
}

int Close(int fd) { return ::close(fd) == 0 ? 0 : Fail(errno); }

int Bind(int fd, ULONG addr, USHORT port)
{
    sockaddr_in sa = MakeAddr(addr, port);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : Fail(errno);
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : Fail(errno); }

int Accept(int fd, ULONG* pAddr, USHORT* pPort)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    int nfd = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (nfd < 0)
        return Fail(errno);
    // the accepted socket starts in blocking mode, as WinSock's does for a blocking listener
    int flags = ::fcntl(nfd, F_GETFL);
    // If the flags cannot be read, the connection is still returned, left non-blocking.
    if (flags >= 0)
        ::fcntl(nfd, F_SETFL, flags & ~O_NONBLOCK);
    *pAddr = sa.sin_addr.s_addr;
    *pPort = sa.sin_port;
    return nfd;
}

int ConnectStart(int fd, ULONG addr, USHORT port)
{
    sockaddr_in sa = MakeAddr(addr, port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return 0;
    // After EINTR the system carries on with the connect in the background, just as with
    // EINPROGRESS, so both count as under way and ConnectResult gives the outcome later.
    if (errno == EINPROGRESS || errno == EINTR)
        return 1;
    return Fail(errno);
}

// Meant for when the descriptor has become writable or failed. Reading SO_ERROR also clears it, so
// a failure is reported once and a second call may return 0.
int ConnectResult(int fd)
{
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return Fail(errno);
    return err == 0 ? 0 : Fail(err);
}

int Send(int fd, const void* buf, int len, bool bOob)
{
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that would
    // end the process; MSG_DONTWAIT makes the call non-blocking whatever the descriptor's mode.
    // The count may be less than len.
    ssize_t n = ::send(fd, buf, static_cast<size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT | (bOob ? MSG_OOB : 0));
    return n < 0 ? Fail(errno) : static_cast<int>(n);
}

// For a stream and a len above zero, 0 means the peer has closed its side; CheckReadable relies on
// this when it peeks one byte.
int Recv(int fd, void* buf, int len, bool bPeek, bool bOob)
{
    ssize_t n = ::recv(fd, buf, static_cast<size_t>(len), MSG_DONTWAIT | (bPeek ? MSG_PEEK : 0) | (bOob ? MSG_OOB : 0));
    return n < 0 ? Fail(errno) : static_cast<int>(n);
}

int Shutdown(int fd, int how)
{
    // 0 and 1 close the receiving or the sending half; any other value closes both.
    int sys = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(fd, sys) == 0 ? 0 : Fail(errno);
}

int Poll(int fd, bool bWrite, int fdWake, int timeoutMs)
{
    pollfd fds[2];
    fds[0].fd = fd;
    fds[0].events = bWrite ? POLLOUT : POLLIN;
    fds[0].revents = 0;
    fds[1].fd = fdWake;
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    // A negative fdWake means there is no wake descriptor, and only the first entry is polled.
    int r = ::poll(fds, fdWake >= 0 ? 2 : 1, timeoutMs);
    // A signal looks like a time-out, so 0 can come back before timeoutMs has passed; a caller
    // with a deadline has to check the clock.
    if (r < 0)
        return errno == EINTR ? 0 : Fail(errno);
    // Tested first, so the wake descriptor wins when both are ready.
    if (fdWake >= 0 && fds[1].revents)
        return 2;
    // poll reports a descriptor that is not open in revents, not by failing. Errors and hang-ups
    // count as ready, and the next read or write shows the cause.
    if (fds[0].revents & POLLNVAL)
        return Fail(EBADF);
    return fds[0].revents ? 1 : 0;
}

int GetNonBlocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return Fail(errno);
    return (flags & O_NONBLOCK) ? 1 : 0;
}

int SetNonBlocking(int fd, bool bOn)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return Fail(errno);
    // Changes the one bit and writes the other status flags back as they were.
    int want = bOn ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, want) == 0 ? 0 : Fail(errno);
}

int BytesWaiting(int fd, ULONG* pCount)
{
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0)
        return Fail(errno);
    *pCount = static_cast<ULONG>(n < 0 ? 0 : n);
    return 0;
}

int SetLinger(int fd, bool bOn, int seconds)
{
    struct linger l;
    l.l_onoff = bOn ? 1 : 0;
    l.l_linger = seconds;
    return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : Fail(errno);
}

int GetLinger(int fd, bool* pOn, int* pSeconds)
{
    struct linger l;
    socklen_t len = sizeof l;
    if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len) != 0)
        return Fail(errno);
    *pOn = l.l_onoff != 0;
    *pSeconds = l.l_linger;
    return 0;
}

int SetIntOption(int fd, int level, int name, int value)
{
    int sysLevel, sysName;
    // SO_ERROR can only be read. The order matters: sysName has a value only when MapOption
    // succeeded.
    if (!MapOption(level, name, &sysLevel, &sysName) || sysName == SO_ERROR)
        return Fail(ENOPROTOOPT);
    return ::setsockopt(fd, sysLevel, sysName, &value, sizeof value) == 0 ? 0 : Fail(errno);
}

// A pending error is returned as a WinSock number, not as errno, and reading it clears it in the
// system.
int GetIntOption(int fd, int level, int name, int* pValue)
{
    int sysLevel, sysName;
    if (!MapOption(level, name, &sysLevel, &sysName))
        return Fail(ENOPROTOOPT);
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, sysLevel, sysName, &value, &len) != 0)
        return Fail(errno);
    *pValue = sysName == SO_ERROR ? WsaErrorFromErrno(value) : value;
    return 0;
}

// One routine for both ends: bPeer picks the remote address, otherwise the local one. The outputs
// are written only on success.
int SockName(int fd, bool bPeer, ULONG* pAddr, USHORT* pPort)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    int r = bPeer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                  : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    if (r != 0)
        return Fail(errno);
    *pAddr = sa.sin_addr.s_addr;
    *pPort = sa.sin_port;
    return 0;
}

// Returns the WinSock resolver code itself instead of -1: 11002 for a temporary failure, 11003 for
// a permanent one, 11001 for everything else.
int Resolve(const char* name, ULONG* pAddr)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // Limiting the answer to IPv4 is what allows the cast to sockaddr_in below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int r = ::getaddrinfo(name, nullptr, &hints, &list);
    if (r != 0 || !list) {
        if (list)
            ::freeaddrinfo(list);
        return r == EAI_AGAIN ? 11002 : r == EAI_FAIL ? 11003 : 11001;
    }
    *pAddr = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(list);
    return 0;
}

} // namespace host::netsys

/*
 * Carries the WinSock calls over to host::netsys and gives their outcome as WinSock results, with
 * the error left in the thread's last error. Handles are range-checked by BadSocket before Fd
 * converts them, and addresses pass through ReadAddress and WriteAddress without byte swapping.
 * Blocking accept and recv wait in WaitSocket directly, blocking connect through ConnectWithin,
 * and blocking send, out-of-band data apart, through SendAll, so cancellation and abandonment are
 * noticed between short polls. In non-blocking mode these calls make a single attempt.
 */
#include "host/net/socket.h"

#include "host/base/error.h"
#include "host/net/internal.h"
#include "host/sys/thread.h"
#include "host/sys/wait.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// A blocking call looks at its cancel flag and the clock this often.
constexpr int kSliceMs = 50;

// SOCKET is unsigned and can be wider than int. Values above 0x7FFFFFFF would turn negative or
// lose bits in the cast, so they give -1.
int Fd(SOCKET s) { return s == INVALID_SOCKET || s > 0x7FFFFFFF ? -1 : static_cast<int>(s); }

int Error(int code)
{
    SetLastError(static_cast<DWORD>(code));
    return SOCKET_ERROR;
}

// Checks the range only, not whether the descriptor is open. True means the error is already set
// and the caller just returns its own failure value.
bool BadSocket(SOCKET s)
{
    if (Fd(s) >= 0)
        return false;
    SetLastError(WSAENOTSOCK);
    return true;
}

// Outputs are written only on success. Copying into a local makes the read independent of the
// caller's alignment.
bool ReadAddress(const struct sockaddr* name, int namelen, ULONG* pAddr, USHORT* pPort)
{
    if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) {
        SetLastError(WSAEFAULT);
        return false;
    }
    sockaddr_in sa;
    std::memcpy(&sa, name, sizeof sa);
    if (sa.sin_family != AF_INET) {
        SetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    *pAddr = sa.sin_addr.s_addr;
    *pPort = sa.sin_port;
    return true;
}

// *namelen goes in as the room available and comes out as the 16 bytes written. A shorter buffer
// gets WSAEFAULT and is left untouched, not filled with a truncated address.
bool WriteAddress(struct sockaddr* name, int* namelen, ULONG addr, USHORT port)
{
    if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) {
        SetLastError(WSAEFAULT);
        return false;
    }
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = port;
    sa.sin_addr.s_addr = addr;
    std::memcpy(name, &sa, sizeof sa);
    *namelen = sizeof sa;
    return true;
}

// A result other than 0 counts as non-blocking, so the caller then makes one attempt and does not
// enter a wait.
bool Blocking(int fd) { return host::netsys::GetNonBlocking(fd) == 0; }

// The flag is read atomically because another thread may set it during the wait. Abandonment
// counts even when no flag is given.
bool Cancelled(const volatile LONG* pCancel)
{
    return (pCancel && __atomic_load_n(pCancel, __ATOMIC_SEQ_CST) != 0) || host::CurrentThreadAbandoned();
}

} // namespace

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData)
{
    if (!lpWSAData)
        return WSAEFAULT;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    // Set before the version check, so a refused caller can still read the highest version on
    // offer.
    lpWSAData->wHighVersion = 0x0202;
    // The major version is the low byte and the minor the high one: 1.1 (0x0101) is granted as
    // asked, 3.0 (0x0003) is cut to 0x0202 and 1.0 (0x0001) is refused. Errors here are returned
    // directly and do not touch the thread's last error.
    BYTE major = static_cast<BYTE>(wVersionRequested & 0xFF);
    BYTE minor = static_cast<BYTE>(wVersionRequested >> 8);
    if (major == 0 || (major == 1 && minor == 0))
        return WSAVERNOTSUPPORTED;
    lpWSAData->wVersion = (major > 2 || (major == 2 && minor > 2)) ? 0x0202 : wVersionRequested;
    std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    return 0;
}

// WSAStartup keeps no count and no state, so there is nothing to release and calls need not
// balance.
int WSACleanup() { return 0; }
int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }

// v is promoted to int, and the cast drops what was shifted above bit 15: 0x1234 gives 0x123412,
// then 0x3412. The swap is its own inverse, so ntohs reuses it.
USHORT htons(USHORT v) { return static_cast<USHORT>((v >> 8) | (v << 8)); }
USHORT ntohs(USHORT v) { return htons(v); }
// Each byte moves to its mirrored place: 0x7F000001 becomes 0x0100007F.
ULONG htonl(ULONG v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }
ULONG ntohl(ULONG v) { return htonl(v); }

SOCKET socket(int af, int type, int protocol)
{
    if (af != AF_INET) {
        SetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != SOCK_STREAM || (protocol != 0 && protocol != IPPROTO_TCP)) {
        SetLastError(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    int fd = host::netsys::Socket();
    return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd);
}

int closesocket(SOCKET s)
{
    if (BadSocket(s))
        return SOCKET_ERROR;
    return host::netsys::Close(Fd(s)) == 0 ? 0 : SOCKET_ERROR;
}

int bind(SOCKET s, const struct sockaddr* name, int namelen)
{
    ULONG addr;
    USHORT port;
    if (BadSocket(s) || !ReadAddress(name, namelen, &addr, &port))
        return SOCKET_ERROR;
    return host::netsys::Bind(Fd(s), addr, port) == 0 ? 0 : SOCKET_ERROR;
}

int listen(SOCKET s, int backlog)
{
    if (BadSocket(s))
        return SOCKET_ERROR;
    return host::netsys::Listen(Fd(s), backlog) == 0 ? 0 : SOCKET_ERROR;
}

SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen)
{
    if (BadSocket(s))
        return INVALID_SOCKET;
    const int fd = Fd(s);
    const bool bBlocking = Blocking(fd);
    // A connection reported by the wait can be gone by the time of Accept, for instance taken by
    // another thread. WSAEWOULDBLOCK then sends a blocking call back to waiting, while other
    // errors end it.
    for (;;) {
        if (bBlocking && host::WaitSocket(s, false, INFINITE) < 0)
            return INVALID_SOCKET;
        ULONG peer = 0;
        USHORT port = 0;
        int nfd = host::netsys::Accept(fd, &peer, &port);
        if (nfd >= 0) {
            if (addr && addrlen)
                WriteAddress(addr, addrlen, peer, port);
            // The new socket takes the listener's non-blocking mode, as in WinSock, so the caller
            // need not set FIONBIO on it.
            if (!bBlocking)
                host::netsys::SetNonBlocking(nfd, true);
            return static_cast<SOCKET>(nfd);
        }
        if (!bBlocking || WSAGetLastError() != WSAEWOULDBLOCK)
            return INVALID_SOCKET;
    }
}

int connect(SOCKET s, const struct sockaddr* name, int namelen)
{
    ULONG addr;
    USHORT port;
    if (BadSocket(s) || !ReadAddress(name, namelen, &addr, &port))
        return SOCKET_ERROR;
    const int fd = Fd(s);
    if (Blocking(fd)) {
        sockaddr_in target;
        // ReadAddress has already checked the length and the family, so a whole sockaddr_in can be
        // copied.
        std::memcpy(&target, name, sizeof target);
        return host::ConnectWithin(s, &target, INFINITE, nullptr);
    }
    int r = host::netsys::ConnectStart(fd, addr, port);
    // 1 means the connect has started but not finished; the caller learns the outcome later.
    if (r == 1)
        return Error(WSAEWOULDBLOCK);
    return r == 0 ? 0 : SOCKET_ERROR;
}

int send(SOCKET s, const char* buf, int len, int flags)
{
    if (BadSocket(s))
        return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0))
        return Error(WSAEFAULT);
    const int fd = Fd(s);
    const bool bOob = (flags & MSG_OOB) != 0;
    // A blocking send gives len or SOCKET_ERROR, never a partial count; code that must know how
    // much left before a failure calls SendAll with pnSent. Out-of-band data is tried once in
    // either mode.
    if (Blocking(fd) && !bOob)
        return host::SendAll(s, buf, len) ? len : SOCKET_ERROR;
    int n = host::netsys::Send(fd, buf, len, bOob);
    return n < 0 ? SOCKET_ERROR : n;
}

int recv(SOCKET s, char* buf, int len, int flags)
{
    if (BadSocket(s))
        return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0))
        return Error(WSAEFAULT);
    const int fd = Fd(s);
    const bool bBlocking = Blocking(fd);
    for (;;) {
        if (bBlocking && host::WaitSocket(s, false, INFINITE) < 0)
            return SOCKET_ERROR;
        int n = host::netsys::Recv(fd, buf, len, (flags & MSG_PEEK) != 0, (flags & MSG_OOB) != 0);
        if (n >= 0)
            return n;
        // Another reader may have taken the bytes since the wait, so blocking mode waits again
        // instead of passing WSAEWOULDBLOCK to a caller that does not expect it.
        if (!bBlocking || WSAGetLastError() != WSAEWOULDBLOCK)
            return SOCKET_ERROR;
    }
}

int shutdown(SOCKET s, int how)
{
    if (BadSocket(s))
        return SOCKET_ERROR;
    if (how < SD_RECEIVE || how > SD_BOTH)
        return Error(WSAEINVAL);
    return host::netsys::Shutdown(Fd(s), how) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET s, long cmd, ULONG* argp)
{
    if (BadSocket(s))
        return SOCKET_ERROR;
    if (!argp)
        return Error(WSAEFAULT);
    if (cmd == static_cast<long>(FIONBIO))
        return host::netsys::SetNonBlocking(Fd(s), *argp != 0) == 0 ? 0 : SOCKET_ERROR;
    if (cmd == static_cast<long>(FIONREAD))
        return host::netsys::BytesWaiting(Fd(s), argp) == 0 ? 0 : SOCKET_ERROR;
    return Error(WSAEINVAL);
}

namespace {

// Our option numbers for the POSIX side; false when the option is not one we carry.
bool OptionIndex(int level, int optname, int* pLevel, int* pName)
{
    // The index pairs are a private code shared with netsys's option calls, so both sides must
    // agree on each number. *pLevel can be written even when the result is false; use the outputs
    // only after true.
    if (level == IPPROTO_TCP && optname == TCP_NODELAY) {
        *pLevel = 1;
        *pName = 5;
        return true;
    }
    if (level != SOL_SOCKET)
        return false;
    *pLevel = 0;
    switch (optname) {
    case SO_REUSEADDR:
        *pName = 0;
        return true;
    case SO_KEEPALIVE:
        *pName = 1;
        return true;
    case SO_SNDBUF:
        *pName = 2;
        return true;
    case SO_RCVBUF:
        *pName = 3;
        return true;
    case SO_ERROR:
        *pName = 4;
        return true;
    default:
        return false;
    }
}

} // namespace

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen)
{
    if (BadSocket(s))
        return SOCKET_ERROR;
    if (!optval)
        return Error(WSAEFAULT);
    // SO_LINGER carries a struct, not an int, so it is handled ahead of OptionIndex, which would
    // reject it.
    if (level == SOL_SOCKET && optname == SO_LINGER) {
        if (optlen < static_cast<int>(sizeof(LINGER)))
            return Error(WSAEFAULT);
        LINGER l;
        std::memcpy(&l, optval, sizeof l);
        return host::netsys::SetLinger(Fd(s), l.l_onoff != 0, l.l_linger) == 0 ? 0 : SOCKET_ERROR;
    }
    int sysLevel, sysName;
    if (!OptionIndex(level, optname, &sysLevel, &sysName))
        return Error(WSAENOPROTOOPT);
    if (optlen < static_cast<int>(sizeof(int)))
        return Error(WSAEFAULT);
    int value;
    // optval is a char pointer with no promised alignment, hence the copy.
    std::memcpy(&value, optval, sizeof value);
    return host::netsys::SetIntOption(Fd(s), sysLevel, sysName, value) == 0 ? 0 : SOCKET_ERROR;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen)
{
    if (BadSocket(s))
        return SOCKET_ERROR;
    if (!optval || !optlen)
        return Error(WSAEFAULT);
    if (level == SOL_SOCKET && optname == SO_LINGER) {
        // *optlen is the caller's room on entry and the size written on success; too little room
        // fails before anything is copied.
        if (*optlen < static_cast<int>(sizeof(LINGER)))
            return Error(WSAEFAULT);
        bool bOn = false;
        int seconds = 0;
        if (host::netsys::GetLinger(Fd(s), &bOn, &seconds) != 0)
            return SOCKET_ERROR;
        LINGER l;
        l.l_onoff = bOn ? 1 : 0;
        l.l_linger = static_cast<USHORT>(seconds);
        std::memcpy(optval, &l, sizeof l);
        *optlen = sizeof l;
        return 0;
    }
    int sysLevel, sysName;
    if (!OptionIndex(level, optname, &sysLevel, &sysName))
        return Error(WSAENOPROTOOPT);
    if (*optlen < static_cast<int>(sizeof(int)))
        return Error(WSAEFAULT);
    int value = 0;
    if (host::netsys::GetIntOption(Fd(s), sysLevel, sysName, &value) != 0)
        return SOCKET_ERROR;
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

int getsockname(SOCKET s, struct sockaddr* name, int* namelen)
{
    ULONG addr = 0;
    USHORT port = 0;
    // The flag picks the end of the connection: false for the local address here, true for the
    // peer's in getpeername.
    if (BadSocket(s) || host::netsys::SockName(Fd(s), false, &addr, &port) != 0)
        return SOCKET_ERROR;
    return WriteAddress(name, namelen, addr, port) ? 0 : SOCKET_ERROR;
}

int getpeername(SOCKET s, struct sockaddr* name, int* namelen)
{
    ULONG addr = 0;
    USHORT port = 0;
    if (BadSocket(s) || host::netsys::SockName(Fd(s), true, &addr, &port) != 0)
        return SOCKET_ERROR;
    return WriteAddress(name, namelen, addr, port) ? 0 : SOCKET_ERROR;
}

namespace host {

int WaitSocket(SOCKET s, bool bWrite, DWORD dwTimeoutMs, const volatile LONG* pCancel)
{
    if (BadSocket(s))
        return -1;
    // Polled along with the socket, so abandoning the thread ends a poll at once and not at the
    // end of its slice.
    const int fdWake = CurrentThreadWakeFd();
    // Used only for a finite time-out; with INFINITE the loop skips the clock. A steady clock
    // keeps changes of the system time out of the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeoutMs);
    for (;;) {
        // Looked at before each poll, so a flag set during one is seen about 50 ms later at most.
        // It comes ahead of the deadline test: a wait both cancelled and expired reports WSAEINTR.
        if (Cancelled(pCancel)) {
            SetLastError(WSAEINTR);
            return -1;
        }
        int slice = kSliceMs;
        if (dwTimeoutMs != INFINITE) {
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                      .count();
            if (left <= 0)
                return 0;
            // The last slice is cut to the time left: 120 ms is waited as about 50, 50 and 20.
            slice = static_cast<int>(std::min<long long>(left, kSliceMs));
        }
        int r = netsys::Poll(Fd(s), bWrite, fdWake, slice);
        if (r == 1)
            return 1;
        // 2 means the wake descriptor fired. A result of 0 ends only this slice, and the loop goes
        // round again.
        if (r == 2) {
            SetLastError(WSAEINTR);
            return -1;
        }
        if (r < 0)
            return -1;
    }
}

int ConnectWithin(SOCKET s, const struct sockaddr_in* target, DWORD dwTimeoutMs, const volatile LONG* pCancel)
{
    if (BadSocket(s))
        return SOCKET_ERROR;
    if (!target)
        return Error(WSAEFAULT);
    if (target->sin_family != AF_INET)
        return Error(WSAEAFNOSUPPORT);
    // Tested before the socket is touched, so a call cancelled beforehand starts no connect and
    // leaves the mode alone.
    if (Cancelled(pCancel))
        return Error(WSAEINTR);
    const int fd = Fd(s);
    const bool bWasBlocking = Blocking(fd);
    // The connect must return at once for the wait below to watch the time-out and the flag.
    if (bWasBlocking && netsys::SetNonBlocking(fd, true) != 0)
        return SOCKET_ERROR;
    int result = SOCKET_ERROR;
    int r = netsys::ConnectStart(fd, target->sin_addr.s_addr, target->sin_port);
    if (r == 0) {
        result = 0;
    } else if (r == 1) {
        // A connecting socket becomes writable when the attempt ends, whether it succeeded or
        // failed, so ConnectResult has to tell which.
        int w = WaitSocket(s, true, dwTimeoutMs, pCancel);
        if (w == 1)
            result = netsys::ConnectResult(fd) == 0 ? 0 : SOCKET_ERROR;
        else if (w == 0)
            SetLastError(WSAETIMEDOUT);
    }
    // Saved before the mode is restored, since that call may change the last error. Failure,
    // time-out and cancellation all pass through here, so none of them leaves a blocking socket
    // non-blocking.
    const DWORD err = GetLastError();
    if (bWasBlocking)
        netsys::SetNonBlocking(fd, false);
    SetLastError(result == 0 ? 0 : err);
    return result;
}

BOOL SendAll(SOCKET s, const void* data, int len, const volatile LONG* pCancel, int* pnSent)
{
    int sent = 0;
    // Cleared first, so a call refused for its arguments also reports 0 bytes.
    if (pnSent)
        *pnSent = 0;
    if (BadSocket(s))
        return FALSE;
    if (len < 0 || (!data && len > 0)) {
        SetLastError(WSAEFAULT);
        return FALSE;
    }
    const char* p = static_cast<const char*>(data);
    while (sent < len) {
        // Sending comes before waiting, so the cancel flag is looked at only when the socket takes
        // no more. If 6000 of 10000 bytes go the first time, the next call offers 4000 from p +
        // 6000. A length of 0 skips the loop and gives TRUE.
        int n = netsys::Send(Fd(s), p + sent, len - sent, false);
        if (n > 0) {
            sent += n;
            if (pnSent)
                *pnSent = sent;
            continue;
        }
        if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)
            return FALSE;
        // With INFINITE the wait cannot return 0, so only failure needs a test.
        if (WaitSocket(s, true, INFINITE, pCancel) < 0)
            return FALSE;
    }
    return TRUE;
}

} // namespace host

// The POSIX side of the sockets, kept apart so that the WinSock declarations and the system's
// never meet in one file. Addresses and ports are in network byte order. Every call sets the
// thread's WinSock error when it fails.
#pragma once

#include "host/base/types.h"

namespace host {
int WsaErrorFromErrno(int err); // also declared in socket.h
}

namespace host::netsys {

int Socket();
int Close(int fd);
int Bind(int fd, ULONG addr, USHORT port);
int Listen(int fd, int backlog);
// Takes one waiting connection without blocking: the new descriptor, or -1 (WSAEWOULDBLOCK when none).
int Accept(int fd, ULONG* pAddr, USHORT* pPort);
// 0 connected, 1 under way, -1 failed.
int ConnectStart(int fd, ULONG addr, USHORT port);
// The outcome of a connect that was under way: 0 connected, -1 failed (the error set).
int ConnectResult(int fd);
// One try, never blocking: bytes moved, or -1 (WSAEWOULDBLOCK when it would block).
int Send(int fd, const void* buf, int len, bool bOob);
int Recv(int fd, void* buf, int len, bool bPeek, bool bOob);
int Shutdown(int fd, int how);
// 1 ready (or in error or hung up), 0 timed out, 2 the wake descriptor fired, -1 failed.
int Poll(int fd, bool bWrite, int fdWake, int timeoutMs);
int GetNonBlocking(int fd); // 1, 0, or -1
int SetNonBlocking(int fd, bool bOn);
int BytesWaiting(int fd, ULONG* pCount);
int SetLinger(int fd, bool bOn, int seconds);
int GetLinger(int fd, bool* pOn, int* pSeconds);
// level 0 socket, 1 TCP; names: 0 reuse address, 1 keep-alive, 2 send buffer, 3 receive buffer,
// 4 pending error (get only), 5 no delay.
int SetIntOption(int fd, int level, int name, int value);
int GetIntOption(int fd, int level, int name, int* pValue);
int SockName(int fd, bool bPeer, ULONG* pAddr, USHORT* pPort);
// The first IPv4 address of a name from the system's resolver: 0, or a WinSock error.
int Resolve(const char* name, ULONG* pAddr);

} // namespace host::netsys

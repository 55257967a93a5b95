// Addresses and names: inet_addr, inet_ntoa, gethostbyname, and the seam that tests put in
// place of the system's resolver (no test may depend on the machine's name service).
#pragma once

#include "host/base/types.h"
#include "host/net/socket.h"

struct hostent {
    char* h_name;
    char** h_aliases;
    SHORT h_addrtype;
    SHORT h_length;
    char** h_addr_list;
};
typedef struct hostent HOSTENT;
typedef struct hostent* LPHOSTENT;

// Four decimal parts of 0 to 255 separated by dots, in network order; INADDR_NONE otherwise.
ULONG inet_addr(const char* cp);
// The dotted form, in a buffer of the calling thread that the next call reuses.
char* inet_ntoa(struct in_addr in);
// One IPv4 address (a dotted name gives itself), in storage of the calling thread that the
// next call reuses; null with WSAHOST_NOT_FOUND (or the resolver's error) when none.
struct hostent* gethostbyname(const char* name);

namespace host {

// A name lookup: 0 and the address in network order, or a WinSock error (WSAHOST_NOT_FOUND...).
typedef int (*NameResolver)(const char* name, ULONG* pAddr);

// Tests replace the system's resolver; null restores it. Dotted addresses never reach it.
void SetNameResolverForTest(NameResolver resolver);

// A dotted address as it stands, else the resolver's first IPv4 address. Sets the error on failure.
BOOL ResolveName(const char* name, ULONG* pAddr);

} // namespace host

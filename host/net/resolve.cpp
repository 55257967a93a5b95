/*
 * Turns names and dotted text into IPv4 addresses and back. gethostbyname relies on
 * host::ResolveName, which tries inet_addr first and otherwise asks a resolver: the one stored by
 * a test, or else netsys::Resolve. Addresses stay in network order throughout, and returned text
 * and entries live in thread-local storage.
 */
#include "host/net/resolve.h"

#include "host/base/error.h"
#include "host/net/internal.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::atomic<host::NameResolver> s_pfnResolver { nullptr };

} // namespace

ULONG inet_addr(const char* cp)
{
    if (!cp)
        return INADDR_NONE;
    BYTE parts[4];
    const char* p = cp;
    for (int i = 0; i < 4; ++i) {
        if (*p < '0' || *p > '9')
            return INADDR_NONE;
        int value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            // Checked at each digit, so value cannot overflow: 256 fails at its third digit, 0001
            // at its fourth. Leading zeros stay decimal: 010 is 10.
            if (++digits > 3 || value > 255)
                return INADDR_NONE;
            ++p;
        }
        parts[i] = static_cast<BYTE>(value);
        if (i < 3) {
            if (*p != '.')
                return INADDR_NONE;
            ++p;
        }
    }
    if (*p != '\0')
        return INADDR_NONE;
    ULONG addr;
    std::memcpy(&addr, parts, sizeof addr);
    return addr;
}

char* inet_ntoa(struct in_addr in)
{
    thread_local char text[16];
    BYTE b[4];
    std::memcpy(b, &in.s_addr, sizeof b);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

struct hostent* gethostbyname(const char* name)
{
    thread_local hostent entry;
    thread_local std::string strName;
    thread_local ULONG addr;
    thread_local char* addrList[2];
    thread_local char* aliases[1];
    ULONG found = 0;
    if (!host::ResolveName(name, &found))
        return nullptr;
    // Runs after the lookup, so a failed call leaves the thread's previous entry intact. h_name is
    // set again below because this assignment may move the string's buffer.
    strName = name;
    addr = found;
    addrList[0] = reinterpret_cast<char*>(&addr);
    addrList[1] = nullptr;
    aliases[0] = nullptr;
    entry.h_name = strName.data();
    entry.h_aliases = aliases;
    entry.h_addrtype = AF_INET;
    entry.h_length = 4;
    entry.h_addr_list = addrList;
    return &entry;
}

namespace host {

void SetNameResolverForTest(NameResolver resolver) { s_pfnResolver.store(resolver); }

BOOL ResolveName(const char* name, ULONG* pAddr)
{
    if (!name || !*name || !pAddr) {
        SetLastError(WSAHOST_NOT_FOUND);
        return FALSE;
    }
    ULONG addr = inet_addr(name);
    if (addr != INADDR_NONE) {
        *pAddr = addr;
        return TRUE;
    }
    // Loaded once, so the null test and the call use the same pointer even if it is swapped
    // meanwhile.
    NameResolver resolver = s_pfnResolver.load();
    int err = resolver ? resolver(name, &addr) : netsys::Resolve(name, &addr);
    if (err != 0) {
        SetLastError(static_cast<DWORD>(err));
        return FALSE;
    }
    *pAddr = addr;
    return TRUE;
}

} // namespace host

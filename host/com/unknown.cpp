/*
 * Keeps a process-wide table from class id to factory function, creates objects through it, and
 * turns GUIDs into text and back. RegisterComClass changes the table and CoCreateInstance looks it
 * up, both under ClassLock. The interface ids below are parsed by MakeGuid while static objects
 * are initialised.
 */
#include "host/com/unknown.h"

#include "host/base/hostlog.h"
#include "host/com/flashplayer.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

const IID IID_IUnknown = host::MakeGuid("{00000000-0000-0000-C000-000000000046}");
const IID IID_IDispatch = host::MakeGuid("{00020400-0000-0000-C000-000000000046}");
const IID IID_IConnectionPoint = host::MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
const IID IID_IConnectionPointContainer = host::MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
const IID IID_NULL = {};

namespace host {
namespace {

struct GuidLess {
    // Compares the raw bytes; the order means nothing by itself and only has to be consistent for
    // the map.
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// A function-local static is built at first use, so the lock and the table also work when called
// during static initialisation elsewhere.
std::mutex& ClassLock()
{
    static std::mutex s_lock;
    return s_lock;
}

std::map<GUID, ComClassFactory, GuidLess>& Classes()
{
    // The stand-ins registered from the start.
    static std::map<GUID, ComClassFactory, GuidLess> s_classes
        = { { MakeGuid("{835D604F-C3F7-442C-88D4-6EB6DB6598DC}"), &MakeFlashPlayer } };
    return s_classes;
}

thread_local int t_nComInits = 0;

// Stops at the first character that is no hex digit; the terminating zero is one, so a short text
// fails without being read past its end.
bool Hex(const char*& p, int digits, unsigned long long& out)
{
    out = 0;
    for (int i = 0; i < digits; ++i, ++p) {
        if (!std::isxdigit(static_cast<unsigned char>(*p)))
            return false;
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        // "7D" gives 7 * 16 + 13 = 125.
        out = out * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return true;
}

} // namespace

bool ParseGuid(const char* text, GUID* out)
{
    if (!text || !out)
        return false;
    const char* p = text;
    const bool braced = *p == '{';
    if (braced)
        ++p;
    GUID g {};
    unsigned long long v = 0;
    if (!Hex(p, 8, v) || *p++ != '-')
        return false;
    g.Data1 = static_cast<DWORD>(v);
    if (!Hex(p, 4, v) || *p++ != '-')
        return false;
    g.Data2 = static_cast<WORD>(v);
    if (!Hex(p, 4, v) || *p++ != '-')
        return false;
    g.Data3 = static_cast<WORD>(v);
    for (int i = 0; i < 8; ++i) {
        // The fourth group holds the first two bytes of Data4, so the last dash comes before byte
        // 2.
        if (i == 2 && *p++ != '-')
            return false;
        if (!Hex(p, 2, v))
            return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    if (braced && *p++ != '}')
        return false;
    if (*p)
        return false;
    *out = g;
    return true;
}

void FormatGuid(REFGUID g, char (&out)[39])
{
    std::snprintf(out, sizeof out, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
        g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
        g.Data4[7]);
}

GUID MakeGuid(const char* text)
{
    GUID g {};
    if (!ParseGuid(text, &g))
        g = GUID {};
    return g;
}

ComClassFactory RegisterComClass(REFCLSID clsid, ComClassFactory factory)
{
    std::lock_guard<std::mutex> g(ClassLock());
    auto it = Classes().find(clsid);
    // Read before the table changes, so that a caller can later register it again to restore the
    // earlier state.
    ComClassFactory old = it == Classes().end() ? nullptr : it->second;
    if (factory)
        Classes()[clsid] = factory;
    else if (it != Classes().end())
        Classes().erase(it);
    return old;
}

} // namespace host

// The first call on a thread gives S_OK, later ones S_FALSE; both count and need their
// CoUninitialize.
HRESULT CoInitialize(void*) { return host::t_nComInits++ ? S_FALSE : S_OK; }

void CoUninitialize()
{
    if (host::t_nComInits > 0)
        --host::t_nComInits;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    host::ComClassFactory factory = nullptr;
    {
        // Held for the lookup only: the mutex is not recursive, so a factory that registers or
        // creates a class itself would deadlock if it ran under it.
        std::lock_guard<std::mutex> g(host::ClassLock());
        auto it = host::Classes().find(rclsid);
        if (it != host::Classes().end())
            factory = it->second;
    }
    if (!factory) {
        char name[39];
        host::FormatGuid(rclsid, name);
        host::HostLog("【CoCreateInstance】class %s is not registered", name);
        return REGDB_E_CLASSNOTREG;
    }
    return factory(riid, ppv);
}

HRESULT OleRun(LPUNKNOWN pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }

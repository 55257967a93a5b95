#include "host/com/dispatch.h"

#include "host/base/hostlog.h"
#include "host/com/adctrl.h"
#include "host/com/avatarctrl.h"
#include "host/com/browserctrl.h"
#include "host/com/builtin.h"
#include "host/com/chatctrl.h"

#include <cctype>
#include <map>
#include <mutex>
#include <set>

namespace host {

DispArg DispArg::I2(SHORT v)
{
    DispArg a;
    a.nKind = kI2;
    a.nValue = v;
    return a;
}

DispArg DispArg::I4(LONG v)
{
    DispArg a;
    a.nKind = kI4;
    a.nValue = v;
    return a;
}

DispArg DispArg::Bool(BOOL v)
{
    DispArg a;
    a.nKind = kBool;
    // Any nonzero value becomes TRUE, so 5 and 1 compare equal afterwards.
    a.nValue = v ? TRUE : FALSE;
    return a;
}

DispArg DispArg::Str(LPCSTR v)
{
    DispArg a;
    a.nKind = kStr;
    // Null and "" both leave str empty; this flag alone tells them apart.
    a.bNullStr = v == nullptr;
    if (v)
        a.str = v;
    return a;
}

DispArg DispArg::Ptr(const void* p)
{
    DispArg a;
    a.nKind = kPtr;
    // Only the address is kept, so what it points to must outlive the argument; the same holds for
    // I2Ref and I4Ref.
    a.pData = p;
    return a;
}

DispArg DispArg::I2Ref(SHORT* p)
{
    DispArg a;
    a.nKind = kI2Ref;
    a.pI2 = p;
    return a;
}

DispArg DispArg::I4Ref(LONG* p)
{
    DispArg a;
    a.nKind = kI4Ref;
    a.pI4 = p;
    return a;
}

bool ArgsAre(const std::vector<DispArg>& args, std::initializer_list<DispArg::Kind> kinds)
{
    // Comparing the counts first keeps args[i++] in range. Kinds must match exactly: a kI2 does
    // not pass for a kI4.
    if (args.size() != kinds.size())
        return false;
    size_t i = 0;
    for (DispArg::Kind k : kinds)
        if (args[i++].nKind != k)
            return false;
    return true;
}

namespace {

std::string Key(const char* clsid)
{
    std::string key;
    // "{ab-1}" and "AB-1" both give "AB-1", and null gives an empty key. The cast is needed
    // because toupper is undefined for negative char values.
    for (const char* p = clsid ? clsid : ""; *p; ++p)
        if (*p != '{' && *p != '}')
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return key;
}

struct Registry {
    // The stand-ins are there from the start, so that a window that hosts one never goes on
    // without it because nobody registered it; the item server's class is left out on purpose.
    Registry()
    {
        factories[Key(HOST_CHAT_CLSID)] = &MakeChatControl;
        factories[Key(HOST_AVATAR_CLSID)] = &MakeAvatarControl;
        factories[Key(HOST_AD_CLSID)] = &MakeAdControl;
        factories[Key(HOST_BROWSER_CLSID)] = &MakeBrowserControl;
    }
    // Guards both containers below.
    std::mutex lock;
    std::map<std::string, ControlFactory> factories;
    // Kept apart from the factories, so a forced failure outlasts registering the class again.
    std::set<std::string> failing;
};

Registry& Classes()
{
    static Registry s_registry;
    return s_registry;
}

} // namespace

ControlFactory RegisterControlClass(const char* clsid, ControlFactory factory)
{
    Registry& r = Classes();
    std::lock_guard<std::mutex> guard(r.lock);
    const std::string key = Key(clsid);
    // The old factory is handed back so that a caller can restore it by registering it again. A
    // null factory is never stored, only erased.
    ControlFactory old = nullptr;
    auto it = r.factories.find(key);
    if (it != r.factories.end()) {
        old = it->second;
        r.factories.erase(it);
    }
    if (factory)
        r.factories[key] = factory;
    return old;
}

void FailControlCreation(const char* clsid, bool fail)
{
    Registry& r = Classes();
    std::lock_guard<std::mutex> guard(r.lock);
    if (fail)
        r.failing.insert(Key(clsid));
    else
        r.failing.erase(Key(clsid));
}

std::unique_ptr<IControlDispatch> CreateControl(const char* clsid, const ControlCreateParams& params)
{
    ControlFactory factory = nullptr;
    {
        Registry& r = Classes();
        std::lock_guard<std::mutex> guard(r.lock);
        const std::string key = Key(clsid);
        // Checked before the lookup, so a registered class is refused too.
        if (r.failing.count(key)) {
            HostLog("【CreateControl】creation of %s refused", clsid ? clsid : "");
            return nullptr;
        }
        auto it = r.factories.find(key);
        // The pointer is copied out under the lock. std::mutex is not recursive, so a factory that
        // came back to the registry while it was held would deadlock.
        if (it != r.factories.end())
            factory = it->second;
    }
    if (!factory) {
        HostLog("【CreateControl】class %s is not registered", clsid ? clsid : "");
        return nullptr;
    }
    // The factory may create windows; it runs outside the registry's lock.
    std::unique_ptr<IControlDispatch> control = factory(params);
    if (!control)
        HostLog("【CreateControl】creation of %s failed", clsid ? clsid : "");
    return control;
}

} // namespace host

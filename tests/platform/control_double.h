// A recording stand-in for a hosted control: registered under a class id for the test's length,
// it keeps every call and answers from a table of results by dispatch id.
#pragma once

#include "host/com/dispatch.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_platform {

struct RecordedCall {
    DISPID id;
    WORD flags;
    std::vector<host::DispArg> args;
    std::string blob; // the bytes of an address argument followed by its length
};

struct ControlLog {
    std::vector<RecordedCall> calls;
    std::map<DISPID, LONG> results;
    // Answers dispatch 8 from the value of 7 when set.
    LONG (*pfnAnswer)(LONG first, LONG second) = nullptr;
    LONG nFirst = 0;
};

inline ControlLog& Log()
{
    static ControlLog s_log;
    return s_log;
}

class RecordingControl : public host::IControlDispatch {
public:
    BOOL Invoke(DISPID id, WORD flags, const std::vector<host::DispArg>& args, host::DispArg* result) override
    {
        ControlLog& log = Log();
        std::string blob;
        if (args.size() >= 2 && args[0].nKind == host::DispArg::kPtr && args[1].nKind == host::DispArg::kI4
            && args[0].pData && args[1].nValue > 0)
            blob.assign(static_cast<const char*>(args[0].pData), static_cast<size_t>(args[1].nValue));
        log.calls.push_back({ id, flags, args, blob });
        LONG value = log.results.count(id) ? log.results[id] : 0;
        if (log.pfnAnswer && id == 7 && !args.empty())
            log.nFirst = args[0].nValue;
        if (log.pfnAnswer && id == 8 && !args.empty())
            value = log.pfnAnswer(log.nFirst, args[0].nValue);
        if (result)
            *result = host::DispArg::I4(value);
        return TRUE;
    }
};

inline std::unique_ptr<host::IControlDispatch> MakeRecording(const host::ControlCreateParams&)
{
    return std::make_unique<RecordingControl>();
}

// Registers the double for one test and restores the class that was there.
class ScopedDouble {
public:
    explicit ScopedDouble(const char* clsid)
        : m_strClsid(clsid)
    {
        Log() = ControlLog();
        m_pfnOld = host::RegisterControlClass(clsid, &MakeRecording);
    }
    ~ScopedDouble() { host::RegisterControlClass(m_strClsid.c_str(), m_pfnOld); }
    ScopedDouble(const ScopedDouble&) = delete;
    ScopedDouble& operator=(const ScopedDouble&) = delete;

private:
    std::string m_strClsid;
    host::ControlFactory m_pfnOld = nullptr;
};

inline std::vector<DISPID> CallIds()
{
    std::vector<DISPID> ids;
    for (const RecordedCall& c : Log().calls)
        ids.push_back(c.id);
    return ids;
}

} // namespace testing_platform

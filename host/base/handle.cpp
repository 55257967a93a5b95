#include "host/base/handle.h"

#include "host/base/error.h"

#include <mutex>
#include <unordered_map>

namespace host {
namespace {

constexpr uint32_t kSerialBits = 24;
constexpr uint32_t kSerialMask = (1u << kSerialBits) - 1;

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uint32_t, std::shared_ptr<HandleObject>> live;
    uint32_t nextSerial[static_cast<size_t>(HandleKind::Count)] = {};
};

HandleTable& Table()
{
    static HandleTable* s_pTable = new HandleTable(); // outlives every static destructor
    return *s_pTable;
}

} // namespace

void* IssueHandle(HandleKind kind, std::shared_ptr<HandleObject> object)
{
    if (kind == HandleKind::None || kind >= HandleKind::Count || !object)
        return nullptr;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    uint32_t& serial = t.nextSerial[static_cast<size_t>(kind)];
    if (serial >= kSerialMask)
        return nullptr;
    ++serial;
    uint32_t number = (static_cast<uint32_t>(kind) << kSerialBits) | serial;
    t.live.emplace(number, std::move(object));
    return HandleFromNumber(number);
}

HandleKind KindOfHandle(const void* handle)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    if (v == 0 || v > 0xFFFFFFFFu)
        return HandleKind::None;
    uint32_t k = static_cast<uint32_t>(v) >> kSerialBits;
    return k < static_cast<uint32_t>(HandleKind::Count) ? static_cast<HandleKind>(k) : HandleKind::None;
}

std::shared_ptr<HandleObject> LookupHandle(const void* handle, HandleKind kind)
{
    if (kind == HandleKind::None || KindOfHandle(handle) != kind)
        return nullptr;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(HandleNumber(handle));
    return it == t.live.end() ? nullptr : it->second;
}

size_t LiveHandleCount(HandleKind kind)
{
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    size_t n = 0;
    for (const auto& entry : t.live)
        if (entry.first >> kSerialBits == static_cast<uint32_t>(kind))
            ++n;
    return n;
}

bool ReleaseHandle(const void* handle, HandleKind kind)
{
    if (kind == HandleKind::None || KindOfHandle(handle) != kind)
        return false;
    std::shared_ptr<HandleObject> object;
    {
        HandleTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.live.find(HandleNumber(handle));
        if (it == t.live.end())
            return false;
        object = std::move(it->second);
        t.live.erase(it);
    }
    object->OnClose();
    return true;
}

} // namespace host

BOOL CloseHandle(HANDLE hObject)
{
    using host::HandleKind;
    HandleKind kind = host::KindOfHandle(hObject);
    switch (kind) {
    case HandleKind::Event:
    case HandleKind::Mutex:
    case HandleKind::Thread:
    case HandleKind::Process:
    case HandleKind::File:
    case HandleKind::FileMapping:
        if (host::ReleaseHandle(hObject, kind))
            return TRUE;
        break;
    default:
        break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

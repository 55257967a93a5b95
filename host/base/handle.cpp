#include "host/base/handle.h"

#include "host/base/error.h"

#include <deque>
#include <mutex>
#include <vector>

namespace host {
namespace {

// A number: kind (5 bits) | generation (9 bits) | slot (18 bits). A freed slot comes back with
// the next generation, and only after kReuseDelay others were freed, so a stale number names a
// live object only after hundreds of thousands of frees.
constexpr uint32_t kSlotBits = 18;
constexpr uint32_t kGenerationBits = 9;
constexpr uint32_t kKindShift = kSlotBits + kGenerationBits;
static_assert(static_cast<uint32_t>(HandleKind::Count) <= (1u << (32 - kKindShift)), "kinds fit their bits");
constexpr uint32_t kMaxSlots = (1u << kSlotBits) - 1; // the last number stays unused
constexpr uint32_t kGenerations = 1u << kGenerationBits;
constexpr size_t kReuseDelay = 1024;

struct Slot {
    std::shared_ptr<HandleObject> object;
    uint32_t generation = 0;
};

struct KindTable {
    std::vector<Slot> slots;
    std::deque<uint32_t> freed; // oldest first
    uint32_t maxSlots = kMaxSlots;
    uint32_t generations = kGenerations;
    size_t reuseDelay = kReuseDelay;
};

struct HandleTable {
    std::mutex lock;
    KindTable kinds[static_cast<size_t>(HandleKind::Count)];
};

HandleTable& Table()
{
    static HandleTable* s_pTable = new HandleTable(); // outlives every static destructor
    return *s_pTable;
}

// The live slot a number names, else null; the caller holds the lock.
Slot* Find(HandleTable& t, const void* handle, HandleKind kind)
{
    if (kind == HandleKind::None || KindOfHandle(handle) != kind)
        return nullptr;
    const uint32_t number = HandleNumber(handle);
    const uint32_t index = number & ((1u << kSlotBits) - 1);
    const uint32_t generation = (number >> kSlotBits) & (kGenerations - 1);
    KindTable& k = t.kinds[static_cast<size_t>(kind)];
    if (index >= k.slots.size())
        return nullptr;
    Slot& slot = k.slots[index];
    return slot.object && slot.generation == generation ? &slot : nullptr;
}

} // namespace

void* IssueHandle(HandleKind kind, std::shared_ptr<HandleObject> object)
{
    if (kind == HandleKind::None || kind >= HandleKind::Count || !object)
        return nullptr;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    KindTable& k = t.kinds[static_cast<size_t>(kind)];
    uint32_t index;
    if (!k.freed.empty() && (k.freed.size() >= k.reuseDelay || k.slots.size() >= k.maxSlots)) {
        index = k.freed.front();
        k.freed.pop_front();
    } else if (k.slots.size() < k.maxSlots) {
        index = static_cast<uint32_t>(k.slots.size());
        k.slots.emplace_back();
    } else {
        return nullptr; // every slot of the kind is live
    }
    Slot& slot = k.slots[index];
    slot.object = std::move(object);
    const uint32_t number = static_cast<uint32_t>(kind) << kKindShift | slot.generation << kSlotBits | index;
    return HandleFromNumber(number);
}

HandleKind KindOfHandle(const void* handle)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    if (v == 0 || v > 0xFFFFFFFFu)
        return HandleKind::None;
    uint32_t k = static_cast<uint32_t>(v) >> kKindShift;
    return k < static_cast<uint32_t>(HandleKind::Count) ? static_cast<HandleKind>(k) : HandleKind::None;
}

std::shared_ptr<HandleObject> LookupHandle(const void* handle, HandleKind kind)
{
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Slot* slot = Find(t, handle, kind);
    return slot ? slot->object : nullptr;
}

size_t LiveHandleCount(HandleKind kind)
{
    if (kind == HandleKind::None || kind >= HandleKind::Count)
        return 0;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const KindTable& k = t.kinds[static_cast<size_t>(kind)];
    return k.slots.size() - k.freed.size();
}

bool ReleaseHandle(const void* handle, HandleKind kind)
{
    std::shared_ptr<HandleObject> object;
    {
        HandleTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        Slot* slot = Find(t, handle, kind);
        if (!slot)
            return false;
        object = std::move(slot->object);
        KindTable& k = t.kinds[static_cast<size_t>(kind)];
        slot->generation = (slot->generation + 1) % k.generations;
        k.freed.push_back(HandleNumber(handle) & ((1u << kSlotBits) - 1));
    }
    object->OnClose();
    return true;
}

void SetHandleLimitsForTest(HandleKind kind, uint32_t maxSlots, uint32_t generations, size_t reuseDelay)
{
    if (kind == HandleKind::None || kind >= HandleKind::Count)
        return;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    KindTable& k = t.kinds[static_cast<size_t>(kind)];
    k.maxSlots = maxSlots && maxSlots < kMaxSlots ? maxSlots : kMaxSlots;
    k.generations = generations && generations < kGenerations ? generations : kGenerations;
    k.reuseDelay = reuseDelay ? reuseDelay : kReuseDelay;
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

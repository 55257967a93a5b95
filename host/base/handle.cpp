#include "host/base/handle.h"

#include "host/base/error.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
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

// Look-ups take no table lock: a slot never moves once made (slots come in chunks that live to
// the end), its object is read under the slot's own spin lock, held for a reference count's
// increment, and its generation is read before and after, so that a handle freed (and its slot
// issued again) meanwhile is not found. Issuing and releasing take the table's lock.
class Slot {
public:
    std::shared_ptr<HandleObject> Load() const
    {
        Hold hold(m_busy);
        return m_object;
    }
    void Store(std::shared_ptr<HandleObject> object)
    {
        Hold hold(m_busy);
        m_object.swap(object);
    }
    std::shared_ptr<HandleObject> Take()
    {
        std::shared_ptr<HandleObject> object;
        {
            Hold hold(m_busy);
            object.swap(m_object);
        }
        return object;
    }

    std::atomic<uint32_t> generation { 0 };

private:
    class Hold {
    public:
        explicit Hold(std::atomic<bool>& busy)
            : m_busy(busy)
        {
            while (m_busy.exchange(true, std::memory_order_acquire))
                while (m_busy.load(std::memory_order_relaxed))
                    std::this_thread::yield();
        }
        ~Hold() { m_busy.store(false, std::memory_order_release); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        std::atomic<bool>& m_busy;
    };

    mutable std::atomic<bool> m_busy { false };
    std::shared_ptr<HandleObject> m_object;
};

constexpr uint32_t kChunkBits = 10;
constexpr uint32_t kChunkSlots = 1u << kChunkBits;
constexpr uint32_t kChunks = (kMaxSlots + kChunkSlots - 1) / kChunkSlots;

struct KindTable {
    std::atomic<Slot*> chunks[kChunks] = {};
    std::atomic<uint32_t> used { 0 }; // slots made, in order
    std::deque<uint32_t> freed; // oldest first
    uint32_t maxSlots = kMaxSlots;
    uint32_t generations = kGenerations;
    size_t reuseDelay = kReuseDelay;

    Slot* At(uint32_t index) const
    {
        Slot* chunk = chunks[index >> kChunkBits].load(std::memory_order_acquire);
        return chunk ? &chunk[index & (kChunkSlots - 1)] : nullptr;
    }
};

struct HandleTable {
    std::mutex lock; // issuing and releasing
    KindTable kinds[static_cast<size_t>(HandleKind::Count)];
};

HandleTable& Table()
{
    static HandleTable* s_pTable = new HandleTable(); // outlives every static destructor
    return *s_pTable;
}

struct Named {
    KindTable* table = nullptr;
    Slot* slot = nullptr;
    uint32_t generation = 0;
};

// The slot a number names and the generation it names, when the slot exists.
Named Decode(HandleTable& t, const void* handle, HandleKind kind)
{
    if (kind == HandleKind::None || KindOfHandle(handle) != kind)
        return {};
    const uint32_t number = HandleNumber(handle);
    const uint32_t index = number & ((1u << kSlotBits) - 1);
    KindTable& k = t.kinds[static_cast<size_t>(kind)];
    if (index >= k.used.load(std::memory_order_acquire))
        return {};
    return Named { &k, k.At(index), (number >> kSlotBits) & (kGenerations - 1) };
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
    const uint32_t used = k.used.load(std::memory_order_relaxed);
    if (!k.freed.empty() && (k.freed.size() >= k.reuseDelay || used >= k.maxSlots)) {
        index = k.freed.front();
        k.freed.pop_front();
    } else if (used < k.maxSlots) {
        index = used;
        std::atomic<Slot*>& chunk = k.chunks[index >> kChunkBits];
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new Slot[kChunkSlots], std::memory_order_release); // lives to the end
    } else {
        return nullptr; // every slot of the kind is live
    }
    Slot& slot = *k.At(index);
    slot.Store(std::move(object));
    if (index == used)
        k.used.store(used + 1, std::memory_order_release);
    const uint32_t generation = slot.generation.load(std::memory_order_relaxed);
    const uint32_t number = static_cast<uint32_t>(kind) << kKindShift | generation << kSlotBits | index;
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
    const Named n = Decode(Table(), handle, kind);
    if (!n.slot || n.slot->generation.load(std::memory_order_acquire) != n.generation)
        return nullptr;
    std::shared_ptr<HandleObject> object = n.slot->Load();
    // Released (and perhaps issued again) since the first look: not this handle's object.
    if (n.slot->generation.load(std::memory_order_acquire) != n.generation)
        return nullptr;
    return object;
}

size_t LiveHandleCount(HandleKind kind)
{
    if (kind == HandleKind::None || kind >= HandleKind::Count)
        return 0;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const KindTable& k = t.kinds[static_cast<size_t>(kind)];
    return k.used.load(std::memory_order_relaxed) - k.freed.size();
}

bool ReleaseHandle(const void* handle, HandleKind kind)
{
    std::shared_ptr<HandleObject> object;
    {
        HandleTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        const Named n = Decode(t, handle, kind);
        if (!n.slot || n.slot->generation.load(std::memory_order_relaxed) != n.generation)
            return false;
        object = n.slot->Take();
        if (!object)
            return false;
        n.slot->generation.store((n.generation + 1) % n.table->generations, std::memory_order_release);
        n.table->freed.push_back(HandleNumber(handle) & ((1u << kSlotBits) - 1));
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

// Handles: opaque pointer-typed values whose numbers fit in 32 bits, one table per kind.
// A number carries its kind, its slot and the slot's generation: a freed slot is issued again
// with the next generation, so a stale, closed or wrong-kind handle is not found and never
// reaches freed memory, and a program that makes and frees handles forever never runs out.
#pragma once

#include "host/base/types.h"

#include <memory>

namespace host {

enum class HandleKind : uint8_t {
    None = 0,
    Event,
    Mutex,
    Thread,
    Process,
    File,
    FindFile,
    FileMapping,
    Module,
    RegKey,
    Window,
    DC,
    GdiBitmap,
    GdiBrush,
    GdiPen,
    GdiFont,
    GdiRegion,
    GdiPalette,
    Icon,
    Cursor,
    Menu,
    Accelerator,
    Resource,
    Socket,
    ImageList,
    Other,
    Count
};

// What a handle refers to. Kernel objects that CloseHandle ends override OnClose,
// which runs once when the handle is closed (waiters, for example, are released).
class HandleObject {
public:
    virtual ~HandleObject() = default;
    virtual void OnClose() { }
};

// Issues a new handle of the kind for the object; null while every slot of the kind is live.
void* IssueHandle(HandleKind kind, std::shared_ptr<HandleObject> object);

// The object of a live handle of that kind, else null.
std::shared_ptr<HandleObject> LookupHandle(const void* handle, HandleKind kind);

template <class T> std::shared_ptr<T> LookupHandleAs(const void* handle, HandleKind kind)
{
    std::shared_ptr<HandleObject> object = LookupHandle(handle, kind);
    T* typed = dynamic_cast<T*>(object.get());
    return typed ? std::shared_ptr<T>(std::move(object), typed) : nullptr;
}

// Removes a live handle of that kind (calling OnClose); false when it was not live.
bool ReleaseHandle(const void* handle, HandleKind kind);

HandleKind KindOfHandle(const void* handle);

// How many handles of the kind are live (tests check that objects release what they made).
size_t LiveHandleCount(HandleKind kind);

// Tests: fewer slots and generations for a kind (0 keeps the default), and how many freed
// slots wait before one is issued again. Live handles stay valid.
void SetHandleLimitsForTest(HandleKind kind, uint32_t maxSlots, uint32_t generations, size_t reuseDelay);

// The 32-bit number of a handle, for records that carry handles in 32 bits, and back.
inline DWORD HandleNumber(const void* handle) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle)); }
inline void* HandleFromNumber(DWORD number) { return reinterpret_cast<void*>(static_cast<uintptr_t>(number)); }

} // namespace host

// Closes the kernel kinds (event, mutex, thread, process, file, file mapping).
BOOL CloseHandle(HANDLE hObject);

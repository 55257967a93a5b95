/*
 * Provides named shared memory behind the Windows file-mapping calls, using POSIX shared memory
 * objects. Creating or opening a mapping turns the name into a shm name and wraps the descriptor
 * in a MappingObject reached through a handle. MapViewOfFile looks that object up, checks access
 * and range, and records each view's length in a process-wide table that UnmapViewOfFile needs
 * later. A view does not depend on its handle: the memory stays mapped after the descriptor is
 * closed.
 */
#include "host/sys/shm.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/base/handle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

constexpr size_t kMaxName = 200;
// View offsets must be multiples of this, as on Windows: 65536 passes, while 4096 is refused even
// where mmap would accept it.
constexpr uint64_t kGranularity = 65536;

class MappingObject : public HandleObject {
public:
    int nFd = -1;
    bool bWritable = false;
    bool bCreator = false;
    std::string strName;

    // Resetting nFd keeps the destructor from closing the same number again, which by then may
    // belong to another file. The creator also removes the name: later opens no longer find it,
    // but existing descriptors and views keep working.
    void OnClose() override
    {
        if (nFd >= 0)
            ::close(nFd);
        nFd = -1;
        if (bCreator)
            ::shm_unlink(strName.c_str());
    }
    // Covers an object dropped without OnClose; it releases the descriptor but leaves the name in
    // place.
    ~MappingObject() override
    {
        if (nFd >= 0)
            ::close(nFd);
    }
};

// Maps a view's base address to its length, because munmap needs a length and UnmapViewOfFile
// receives only the address.
struct Views {
    std::mutex lock;
    std::map<uintptr_t, size_t> map;
};

Views& TheViews()
{
    // Never deleted, so views can still be unmapped while other statics are being destroyed at
    // exit.
    static Views* v = new Views;
    return *v;
}

} // namespace

// The length limit counts GBK bytes, before conversion. Slashes are replaced after conversion
// because a GBK trail byte can equal a backslash, while in UTF-8 that byte is always a real one.
// "Local\Map" becomes "/zekora.Local_Map"; an empty result means the name is unusable.
std::string SharedMemoryName(const char* name)
{
    if (!name || !*name || std::strlen(name) > kMaxName)
        return std::string();
    std::string utf8;
    GbkToUtf8(name, utf8);
    std::string out = "/zekora.";
    for (char c : utf8)
        out.push_back(c == '/' || c == '\\' ? '_' : c);
    return out;
}

} // namespace host

using namespace host;

HANDLE CreateFileMapping(
    HANDLE hFile, LPVOID lpAttributes, DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName)
{
    (void)lpAttributes;
    // The cast comes before the shift, which would overflow in 32 bits. High 1 and low 0 give 4
    // GiB.
    const uint64_t size = static_cast<uint64_t>(dwMaximumSizeHigh) << 32 | dwMaximumSizeLow;
    if (hFile != INVALID_HANDLE_VALUE || size == 0 || (flProtect & 0xFF) != PAGE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string name = SharedMemoryName(lpName);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    bool existed = false;
    // O_EXCL reveals whether this call made the object; that decides who sets the size and who
    // later unlinks the name.
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        existed = true;
        fd = ::shm_open(name.c_str(), O_RDWR, 0600);
    }
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    // Only a new object is sized. An existing one keeps its size, whatever the caller asked for.
    if (!existed && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Read errno first, since the cleanup calls may overwrite it.
        SetLastError(ErrorFromErrno(errno));
        ::close(fd);
        ::shm_unlink(name.c_str());
        return nullptr;
    }
    auto obj = std::make_shared<MappingObject>();
    obj->nFd = fd;
    obj->bWritable = true;
    obj->bCreator = !existed;
    obj->strName = name;
    HANDLE h = IssueHandle(HandleKind::FileMapping, obj);
    if (!h) {
        obj->OnClose();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The handle is valid in both cases; the last error is how a caller learns that it joined an
    // existing mapping.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenFileMapping(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName)
{
    (void)bInheritHandle;
    const std::string name = SharedMemoryName(lpName);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    const int fd = ::shm_open(name.c_str(), write ? O_RDWR : O_RDONLY, 0);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return nullptr;
    }
    auto obj = std::make_shared<MappingObject>();
    obj->nFd = fd;
    // bCreator stays false, so closing an opened mapping leaves the name for others.
    obj->bWritable = write;
    obj->strName = name;
    HANDLE h = IssueHandle(HandleKind::FileMapping, obj);
    if (!h) {
        obj->OnClose();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return h;
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
    SIZE_T dwNumberOfBytesToMap)
{
    auto obj = LookupHandleAs<MappingObject>(hFileMappingObject, HandleKind::FileMapping);
    if (!obj || obj->nFd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    if (write && !obj->bWritable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const uint64_t offset = static_cast<uint64_t>(dwFileOffsetHigh) << 32 | dwFileOffsetLow;
    struct stat st;
    // The size comes from the object itself, as it may have been set by another process.
    if (offset % kGranularity != 0 || ::fstat(obj->nFd, &st) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (offset >= size) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Zero means up to the end: with 100000 bytes and offset 65536, the view gets 34464. The
    // earlier offset check keeps the subtraction from wrapping, and comparing against the
    // remainder avoids overflow in offset + bytes.
    const uint64_t bytes = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : size - offset;
    if (bytes > size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* p = ::mmap(nullptr, static_cast<size_t>(bytes), write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
        obj->nFd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    Views& v = TheViews();
    std::lock_guard<std::mutex> guard(v.lock);
    v.map[reinterpret_cast<uintptr_t>(p)] = static_cast<size_t>(bytes);
    return p;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress)
{
    Views& v = TheViews();
    // Held across both munmap and erase: once unmapped, the address can be reused by another
    // thread's view, whose new record must not be the one erased.
    std::lock_guard<std::mutex> guard(v.lock);
    // Only the exact base address of a recorded view matches; an address inside one is refused.
    auto it = v.map.find(reinterpret_cast<uintptr_t>(lpBaseAddress));
    if (it == v.map.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ::munmap(const_cast<void*>(lpBaseAddress), it->second);
    v.map.erase(it);
    return TRUE;
}

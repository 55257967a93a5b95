/*
 * Holds one process-wide clipboard, a map from format to handle, and mirrors CF_TEXT to the
 * desktop through an optional bridge. Setting text converts it from GBK to UTF-8 and passes it on;
 * getting text asks the bridge first and refreshes the stored block if the desktop's text differs.
 * Reading, writing and emptying need OpenClipboard first, while the availability check does not.
 */
#include "host/user/clipboard.h"

#include "host/base/codepage.h"
#include "host/gdi/object.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

struct Board {
    // Recursive because the bridge functions are called with the lock held and may come back into
    // the clipboard on the same thread.
    std::recursive_mutex lock;
    bool open = false;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> data;
    host::ClipboardBridge bridge;
};

Board& B()
{
    // Lives to the end: other threads and static objects of the program reach it at exit.
    static auto* s_board = new Board;
    return *s_board;
}

// The format decides how a handle is freed: a bitmap is a GDI object, anything else is treated as
// a global block.
void Release(UINT format, HANDLE h)
{
    if (!h)
        return;
    if (format == CF_BITMAP)
        DeleteObject(static_cast<HGDIOBJ>(h));
    else
        GlobalFree(h);
}

// One byte more than the text, for the terminating zero that CF_TEXT readers rely on.
HGLOBAL TextBlock(const std::string& gbk)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, gbk.size() + 1);
    if (char* p = static_cast<char*>(GlobalLock(h))) {
        std::memcpy(p, gbk.c_str(), gbk.size() + 1);
        GlobalUnlock(h);
    }
    return h;
}

} // namespace

void host::SetClipboardBridge(const ClipboardBridge& bridge)
{
    std::lock_guard<std::recursive_mutex> g(B().lock);
    B().bridge = bridge;
}

BOOL OpenClipboard(HWND hWndNewOwner)
{
    Board& b = B();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    if (b.open)
        return FALSE;
    b.open = true;
    b.owner = hWndNewOwner;
    return TRUE;
}

BOOL CloseClipboard()
{
    Board& b = B();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    if (!b.open)
        return FALSE;
    b.open = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    Board& b = B();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    if (!b.open)
        return FALSE;
    for (auto& [f, h] : b.data)
        Release(f, h);
    b.data.clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    Board& b = B();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    if (!b.open || !hMem)
        return nullptr;
    auto it = b.data.find(uFormat);
    // Setting the same handle again must not free it, as it is about to be stored.
    if (it != b.data.end() && it->second != hMem)
        Release(uFormat, it->second);
    b.data[uFormat] = hMem;
    if (uFormat == CF_TEXT && b.bridge.set) {
        std::string utf8;
        if (const char* p = static_cast<const char*>(GlobalLock(hMem))) {
            // GlobalSize bounds the search, so a block without a terminating zero is not read past
            // its end.
            std::string gbk(p, strnlen(p, GlobalSize(hMem)));
            GlobalUnlock(hMem);
            // Bytes that do not convert become '?', as the rest must still reach the desktop.
            host::GbkToUtf8(gbk, utf8);
            b.bridge.set(utf8);
        }
    }
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat)
{
    Board& b = B();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    if (!b.open)
        return nullptr;
    if (uFormat == CF_TEXT && b.bridge.get) {
        std::string utf8, gbk;
        if (b.bridge.get(&utf8)) {
            // Characters without a GBK form become '?'; the rest still pastes.
            host::Utf8ToGbk(utf8, gbk);
            auto it = b.data.find(CF_TEXT);
            std::string mine;
            if (it != b.data.end())
                if (const char* p = static_cast<const char*>(GlobalLock(it->second))) {
                    mine.assign(p, strnlen(p, GlobalSize(it->second)));
                    GlobalUnlock(it->second);
                }
            // Unchanged text keeps its block, so a handle from an earlier call stays valid; only
            // different text frees and replaces it.
            if (it == b.data.end() || mine != gbk) {
                if (it != b.data.end())
                    Release(CF_TEXT, it->second);
                b.data[CF_TEXT] = TextBlock(gbk);
            }
        }
    }
    auto it = b.data.find(uFormat);
    return it == b.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    Board& b = B();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    if (format == CF_TEXT && b.bridge.get) {
        std::string utf8;
        // Empty desktop text does not settle the question; the process's own data is still looked
        // up below.
        if (b.bridge.get(&utf8) && !utf8.empty())
            return TRUE;
    }
    return b.data.count(format) ? TRUE : FALSE;
}

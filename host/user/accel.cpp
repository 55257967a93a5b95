/*
 * Keeps accelerator tables behind handles and turns matching key messages into WM_COMMAND. Tables
 * come from a resource or from a caller's array, and both paths end in Issue. TranslateAccelerator
 * then scans the entries in order and stops at the first match.
 */
#include "host/user/accel.h"

#include "host/base/handle.h"
#include "host/base/hostlog.h"
#include "host/user/input.h"
#include "host/user/window.h"

#include <cstring>
#include <vector>

namespace {

class AccelTable : public host::HandleObject {
public:
    std::vector<ACCEL> entries;
};

// The resource's entries: {WORD flags (0x80 on the last); WORD key; WORD command; WORD padding}.
constexpr size_t kEntrySize = 8;
constexpr WORD kLastEntry = 0x80;

HACCEL Issue(std::vector<ACCEL> entries)
{
    auto table = std::make_shared<AccelTable>();
    table->entries = std::move(entries);
    return static_cast<HACCEL>(host::IssueHandle(host::HandleKind::Accelerator, table));
}

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

} // namespace

HACCEL LoadAccelerators(HINSTANCE hInstance, LPCSTR lpTableName)
{
    HRSRC res = FindResource(hInstance, lpTableName, RT_ACCELERATOR);
    const BYTE* p = res ? static_cast<const BYTE*>(LockResource(LoadResource(hInstance, res))) : nullptr;
    const DWORD size = res ? SizeofResource(hInstance, res) : 0;
    if (!p || size < kEntrySize) {
        host::HostLog("【LoadAccelerators】no accelerator table %p", static_cast<const void*>(lpTableName));
        return nullptr;
    }
    std::vector<ACCEL> entries;
    // Only whole entries are read: 20 bytes give offsets 0 and 8, and the last 4 are ignored.
    // Reaching the end without the last-entry mark rejects the table.
    for (size_t off = 0; off + kEntrySize <= size; off += kEntrySize) {
        WORD w[4];
        // Copied rather than cast, since the resource bytes need not be aligned for WORD.
        std::memcpy(w, p + off, sizeof w);
        // The mask drops the end mark, so flags 0x8B are stored as 0x0B.
        entries.push_back({ static_cast<BYTE>(w[0] & 0x7F), w[1], w[2] });
        if (w[0] & kLastEntry)
            return Issue(std::move(entries));
    }
    host::HostLog("【LoadAccelerators】the table has no last entry");
    return nullptr;
}

HACCEL CreateAcceleratorTable(const ACCEL* paccel, int cAccel)
{
    if (!paccel || cAccel <= 0)
        return nullptr;
    return Issue(std::vector<ACCEL>(paccel, paccel + cAccel));
}

BOOL DestroyAcceleratorTable(HACCEL hAccel)
{
    return host::ReleaseHandle(hAccel, host::HandleKind::Accelerator) ? TRUE : FALSE;
}

int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg)
{
    auto table = host::LookupHandleAs<AccelTable>(hAccTable, host::HandleKind::Accelerator);
    if (!table || !lpMsg || !IsWindow(hWnd))
        return 0;
    const UINT m = lpMsg->message;
    const bool key = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    const bool chr = m == WM_CHAR || m == WM_SYSCHAR;
    if (!key && !chr)
        return 0;
    for (const ACCEL& a : table->entries) {
        const bool virt = (a.fVirt & FVIRTKEY) != 0;
        // Key messages match only FVIRTKEY entries, and character messages only the others.
        if (virt != key || a.key != static_cast<WORD>(lpMsg->wParam))
            continue;
        // Modifiers must match exactly: a Ctrl entry does not fire while Shift is down too.
        // Character entries skip this test.
        if (virt
            && (Down(VK_SHIFT) != ((a.fVirt & FSHIFT) != 0) || Down(VK_CONTROL) != ((a.fVirt & FCONTROL) != 0)
                || Down(VK_MENU) != ((a.fVirt & FALT) != 0)))
            continue;
        // The 1 in the high word marks the command as coming from an accelerator. The send is
        // synchronous, and the result is 1 whatever the handler returns.
        SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

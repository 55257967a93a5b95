/*
 * Opens a link through the shell, or, while a recorder is registered, only checks and records it;
 * a null or empty link is refused before either.
 */
#include "platform/OpenLink.h"

#include "host/sys/shell.h"
#include "host/user/window.h"
#include "platform/LogFile.h"

#include <atomic>

namespace {

std::atomic<CLinkOpenRecorder*> s_pRecorder { nullptr };

} // namespace

BOOL OpenServerLink(LPCSTR url)
{
    if (!url || !*url)
        return FALSE;
    if (CLinkOpenRecorder* rec = s_pRecorder.load()) {
        const bool ok = !host::CheckOutsideLink(url).empty();
        rec->links.push_back({ url, ok });
        return ok ? TRUE : FALSE;
    }
    const HINSTANCE h = ShellExecute(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success by a value above 32; the result is not a real module handle.
    if (reinterpret_cast<UINT_PTR>(h) <= 32) {
        theLog.Printf("【OpenServerLink】a link of the server was not opened");
        return FALSE;
    }
    return TRUE;
}

CLinkOpenRecorder::CLinkOpenRecorder() { s_pRecorder.store(this); }

CLinkOpenRecorder::~CLinkOpenRecorder()
{
    CLinkOpenRecorder* self = this;
    // Clears the pointer only if it still names this recorder, not a later one.
    s_pRecorder.compare_exchange_strong(self, nullptr);
}

/*
 * Answers from the clipboard at each call, and only while attached; data leaves as the caller's
 * own block, copied before the clipboard closes.
 */
#include "host/user/dataobject.h"

#include <cstring>

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat) const
{
    return m_bClipboard && IsClipboardFormatAvailable(cfFormat);
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat) const
{
    // CF_BITMAP is refused because its handle is a GDI object, not a global block that GlobalSize
    // and GlobalLock can read.
    if (!m_bClipboard || cfFormat == CF_BITMAP || !OpenClipboard(nullptr))
        return nullptr;
    HGLOBAL copy = nullptr;
    if (HANDLE data = GetClipboardData(cfFormat)) {
        const SIZE_T size = GlobalSize(data);
        const void* from = GlobalLock(data);
        if (from && size) {
            copy = GlobalAlloc(GMEM_MOVEABLE, size);
            if (void* to = GlobalLock(copy)) {
                std::memcpy(to, from, size);
                GlobalUnlock(copy);
            }
        }
        if (from)
            GlobalUnlock(data);
    }
    CloseClipboard();
    return copy;
}

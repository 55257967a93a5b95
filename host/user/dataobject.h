// The class library's OLE data object over the clipboard: the formats the clipboard holds and a
// copy of one of them as a global block.
#pragma once

#include "host/user/clipboard.h"

typedef WORD CLIPFORMAT;

class COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject() { Release(); }
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    // From now on the object answers from the clipboard as it stands at each call.
    void AttachClipboard() { m_bClipboard = TRUE; }
    void Release() { m_bClipboard = FALSE; }
    BOOL IsDataAvailable(CLIPFORMAT cfFormat) const;
    // A new movable block holding a copy of the format's data, which the caller frees with
    // GlobalFree; null when the format is missing or the clipboard is busy.
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat) const;

private:
    BOOL m_bClipboard = FALSE;
};

// The advertisement control wrapper, the advertisement record made from the server's message,
// and the page addresses it falls back to.
#pragma once

#include "host/base/cstring.h"
#include "platform/ComponentVersion.h"
#include "platform/ControlWrapper.h"

#define ZKADCTRL_CLSID "{11DC869E-8872-401D-BE9C-8B139E766743}"

enum ZKAdDispId : DISPID {
    kAdSetValue = 3,
    kAdSetOwner = 5,
    kAdHandshake1 = 7,
    kAdHandshake2 = 8,
    kAdShowPage = 9,
    kAdShowPopup = 10,
    kAdShowPopupAt = 11,
    kAdShowPopupPlaced = 12,
};

class CZKAdCtrl : public CControlWrapper {
    DECLARE_DYNAMIC(CZKAdCtrl)
public:
    CZKAdCtrl(); // reads the version of "ZKAdCtrl.ocx" in the platform folder

    LPCSTR GetClsid() const override { return ZKADCTRL_CLSID; }

    // The start-up exchange, then the owner window (0 when none) and the value. FALSE, with
    // nothing else called, when the control's answer is not the expected one.
    BOOL Initialize(HWND owner, int value);
    BOOL IsNewVersion() const;
    BOOL IsUsable() const;
    HWND GetOwner() const { return m_hOwner; }

    void ShowPage(LONG id, LPCSTR text1, LPCSTR text2, LPCSTR text4, LONG low, LONG high);

private:
    CComponentVersion m_version;
    BOOL m_bNewVersion = FALSE;
    BOOL m_bCreated = FALSE; // nothing sets it: the control is always taken as an old one
    HWND m_hOwner = nullptr;
};

struct AdvertRecord {
    DWORD dwType = 0;
    DWORD dwId = 0;
    WORD wHigh8 = 0;
    WORD wLow8 = 0;
    WORD wPopupKind = 0; // 1 to 4
    WORD wSeconds = 0;
    WORD wX = 0;
    WORD wY = 0;
    char szText1[256] = {}; // the page
    char szText2[256] = {};
    char szText3[256] = {}; // the popup's page
    char szText4[256] = {};
};

// The payload's fixed part: six u32 (the fifth unread) and four text lengths.
constexpr size_t kAdvertFixedSize = 28;

// The numbers and the four texts of a payload; FALSE when the payload is shorter than its fixed
// part or than the texts its lengths give.
BOOL DecodeAdvertPayload(const BYTE* payload, size_t size, AdvertRecord& rec);

// From a stored frame (header and payload): the texts made local pages or default pages, and
// "%1"/"%2" replaced by first and second when both are given. Null for a null or malformed
// frame. A text that would not fit its field, or a page name that leaves the advertisement
// folder, is taken as a missing page. The caller deletes the record.
AdvertRecord* LoadAdvertRecord(const void* frame, LPCSTR first, LPCSTR second, LPCSTR defaultText);
// As above with the platform folder given and the payload alone.
AdvertRecord* MakeAdvertRecord(
    const BYTE* payload, size_t size, LPCSTR first, LPCSTR second, LPCSTR defaultText, const CString& folder);

// The default page of an advertisement type, in out (256 bytes); FALSE (out empty) when it
// would not fit.
BOOL AdvertPageUrl(int type, char* out, CString folder);

// Plays the advertisement of a stored frame on the control. Safe from a worker thread.
void ShowAdvert(const void* frame, LPCSTR first, LPCSTR second, CZKAdCtrl* control);
// The calls ShowAdvert makes for a record.
void ShowAdvertRecord(AdvertRecord& rec, CZKAdCtrl* control);

/*
 * Turns a stored advertisement frame into calls on the advertisement control. ShowAdvert drives
 * the path: LoadAdvertRecord finds the payload behind the frame's header, MakeAdvertRecord decodes
 * it, swaps page names for local addresses or default pages and fills in the marks, and
 * ShowAdvertRecord picks the control method by type and popup kind. The texts stay in 256-byte
 * fields throughout, and a page that is not found or does not fit gives way to a default instead
 * of being cut.
 */
#include "platform/ZKAdCtrl.h"

#include "host/base/codepage.h"
#include "host/base/time.h"
#include "host/com/adctrl.h"
#include "host/sys/crt.h"
#include "platform/CodePageLib.h"
#include "platform/LangRsc.h"
#include "platform/LogFile.h"
#include "platform/SkinPaths.h"
#include "platform/Utilities.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

IMPLEMENT_DYNAMIC(CZKAdCtrl, CWnd)

using host::DispArg;

CZKAdCtrl::CZKAdCtrl()
{
    m_version.Locate("ZKAdCtrl.ocx", "Share");
    m_bNewVersion = m_version.IsAtLeast("2.2.0.0");
}

BOOL CZKAdCtrl::Initialize(HWND owner, int value)
{
    static std::atomic<DWORD> s_nCalls { 0 };
    // The call counter is spread by an odd multiplier, so two calls in the same clock tick still
    // send different numbers. The control must answer with what AdHandshakeAnswer gives for the
    // pair.
    const DWORD first = GetTickCount() ^ (++s_nCalls * 0x9E3779B9u);
    const DWORD second = first * 1103515245u + 12345u;
    InvokeVoid(kAdHandshake1, { DispArg::I4(static_cast<LONG>(first)) });
    const DWORD answer = static_cast<DWORD>(InvokeLong(kAdHandshake2, { DispArg::I4(static_cast<LONG>(second)) }));
    if (answer != host::AdHandshakeAnswer(first, second)) {
        theLog.Printf("【CZKAdCtrl::Initialize】the control did not answer the start-up exchange");
        return FALSE;
    }
    // The owner is stored only after a correct answer, so when the first exchange fails GetOwner
    // still gives null.
    m_hOwner = owner;
    InvokeVoid(kAdSetOwner, { DispArg::I4(HandleToLong32(owner)) });
    InvokeVoid(kAdSetValue, { DispArg::I4(value) });
    return TRUE;
}

BOOL CZKAdCtrl::IsNewVersion() const { return m_bCreated && m_version.IsAtLeast("2.2.0.0") ? TRUE : FALSE; }

BOOL CZKAdCtrl::IsUsable() const { return m_bCreated ? m_bNewVersion : TRUE; }

void CZKAdCtrl::ShowPage(LONG id, LPCSTR text1, LPCSTR text2, LPCSTR text4, LONG low, LONG high)
{
    InvokeVoid(kAdShowPage,
        { DispArg::I4(id), DispArg::Str(text1), DispArg::Str(text2), DispArg::Str(text4), DispArg::I4(low),
            DispArg::I4(high) });
}

namespace {

DWORD Get32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16
        | static_cast<DWORD>(p[3]) << 24;
}

// A page name from the server may only name a file below the advertisement folder.
bool IsInsideName(const std::string& name)
{
    if (name.empty() || name[0] == '\\' || name[0] == '/')
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        // The loop runs one step past the end with a made-up backslash, so the last component is
        // tested like the others: in "a\.." the ".." starts at 2 and is refused at the end.
        const unsigned char c = i < name.size() ? static_cast<unsigned char>(name[i]) : '\\';
        if (c == ':')
            return false;
        if (c == '\\' || c == '/') {
            if (name.compare(start, i - start, "..") == 0 && i - start == 2)
                return false;
            start = i + 1;
            continue;
        }
        if (host::IsGbkLead(c) && i + 1 < name.size())
            ++i; // a trail byte is never a separator
    }
    return true;
}

// Copies text into a 256-byte field; false (field unchanged) when it does not fit.
bool SetText(char (&field)[256], const std::string& text)
{
    if (text.size() >= sizeof(field))
        return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

void SetDefault(char (&field)[256], DWORD type, LPCSTR defaultText, const CString& folder)
{
    // A non-null defaultText wins even when it is empty, which then means no page; null selects
    // the page file for the type. The field ends up empty if the default does not fit.
    if (defaultText) {
        if (!SetText(field, defaultText))
            field[0] = '\0';
        return;
    }
    AdvertPageUrl(static_cast<int>(type), field, folder);
}

// A text that names a page of the advertisement's own folder becomes its file address when the
// file is there, else the default.
void LocalisePage(char (&field)[256], const AdvertRecord& rec, LPCSTR defaultText, const CString& folder)
{
    if (!field[0] || StrStrNoCase(field, "http://"))
        return;
    std::string name = field;
    // The query is cut for the file test but stays in the address, which is built from field. With
    // id 7, "a.htm?x=1" is looked up as Advert\7\a.htm and addressed as Advert\7\a.htm?x=1.
    const size_t query = name.find('?');
    if (query != std::string::npos && query != 0)
        name.resize(query);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    char local[MAX_PATH];
    char address[256];
    const int id = static_cast<int>(rec.dwId);
    const int localLen
        = _snprintf(local, sizeof(local), "%s\\Advert\\%0d\\%s", static_cast<LPCSTR>(folder), id, name.c_str());
    const int addressLen
        = _snprintf(address, sizeof(address), "file://%s\\Advert\\%0d\\%s", static_cast<LPCSTR>(folder), id, field);
    bool ok = IsInsideName(name);
    if (!ok)
        theLog.Printf("【LoadAdvertRecord】page name %s leaves the advertisement folder", name.c_str());
    // _snprintf returns a negative number for a cut text and writes no terminator when the text
    // exactly fills the buffer, so both cases are ruled out before FileExists reads local.
    ok = ok && localLen >= 0 && static_cast<size_t>(localLen) < sizeof(local);
    ok = ok && addressLen >= 0 && static_cast<size_t>(addressLen) < sizeof(address);
    ok = ok && FileExists(local);
    if (ok)
        SetText(field, address);
    else
        SetDefault(field, rec.dwType, defaultText, folder);
}

void Substitute(
    char (&field)[256], LPCSTR first, LPCSTR second, const AdvertRecord& rec, LPCSTR defaultText, const CString& folder)
{
    std::string text = field;
    const std::pair<const char*, const char*> marks[] = { { "%1", first }, { "%2", second } };
    for (const auto& mark : marks) {
        const std::string value = mark.second;
        // The search resumes behind the inserted value, so a value that contains its own mark is
        // not replaced again and the loop ends.
        for (size_t at = text.find(mark.first); at != std::string::npos; at = text.find(mark.first, at)) {
            text.replace(at, 2, value);
            at += value.size();
        }
    }
    if (!SetText(field, text)) {
        theLog.Printf("【LoadAdvertRecord】text of advertisement %lu too long after substitution",
            static_cast<unsigned long>(rec.dwId));
        SetDefault(field, rec.dwType, defaultText, folder);
    }
}

} // namespace

BOOL DecodeAdvertPayload(const BYTE* payload, size_t size, AdvertRecord& rec)
{
    if (!payload || size < kAdvertFixedSize)
        return FALSE;
    const BYTE* lengths = payload + 24;
    // Four length bytes add at most 1020, so the sum cannot overflow; lengths 10, 0, 5 and 3 need
    // 28 + 18 = 46 bytes. Bytes beyond the total are ignored, and rec is still untouched when this
    // fails.
    const size_t total = kAdvertFixedSize + lengths[0] + lengths[1] + lengths[2] + lengths[3];
    if (total > size)
        return FALSE;
    rec.dwType = Get32(payload);
    rec.dwId = Get32(payload + 4);
    const DWORD v8 = Get32(payload + 8);
    const DWORD v12 = Get32(payload + 12);
    const DWORD v20 = Get32(payload + 20);
    rec.wHigh8 = static_cast<WORD>(v8 >> 16);
    rec.wLow8 = static_cast<WORD>(v8);
    // Each of these words carries two 16-bit values, the first in the upper half: v12 = 0x00020005
    // gives popup kind 2 and 5 seconds.
    rec.wPopupKind = static_cast<WORD>(v12 >> 16);
    rec.wSeconds = static_cast<WORD>(v12);
    rec.wX = static_cast<WORD>(v20 >> 16);
    rec.wY = static_cast<WORD>(v20);
    char* texts[4] = { rec.szText1, rec.szText2, rec.szText3, rec.szText4 };
    const BYTE* p = payload + kAdvertFixedSize;
    for (int i = 0; i < 4; ++i) {
        std::memcpy(texts[i], p, lengths[i]); // a length byte is at most 255
        texts[i][lengths[i]] = '\0';
        p += lengths[i];
    }
    return TRUE;
}

AdvertRecord* MakeAdvertRecord(
    const BYTE* payload, size_t size, LPCSTR first, LPCSTR second, LPCSTR defaultText, const CString& folder)
{
    AdvertRecord* rec = new AdvertRecord;
    if (!DecodeAdvertPayload(payload, size, *rec)) {
        theLog.Printf(
            "【LoadAdvertRecord】advertisement payload of %lu bytes is malformed", static_cast<unsigned long>(size));
        delete rec;
        return nullptr;
    }
    // Page names are resolved before the marks are filled in, so first and second take no part in
    // the file test. The fourth text is not looked up as a page.
    LocalisePage(rec->szText1, *rec, defaultText, folder);
    LocalisePage(rec->szText2, *rec, defaultText, folder);
    LocalisePage(rec->szText3, *rec, defaultText, folder);
    if (!rec->szText1[0] && rec->dwType <= 2)
        SetDefault(rec->szText1, rec->dwType, defaultText, folder);
    if (first && second) {
        char(*texts[4])[256] = { &rec->szText1, &rec->szText2, &rec->szText3, &rec->szText4 };
        for (auto* text : texts)
            Substitute(*text, first, second, *rec, defaultText, folder);
    }
    return rec;
}

AdvertRecord* LoadAdvertRecord(const void* frame, LPCSTR first, LPCSTR second, LPCSTR defaultText)
{
    if (!frame)
        return nullptr;
    const BYTE* p = static_cast<const BYTE*>(frame);
    const DWORD id = Get32(p);
    const DWORD length = Get32(p + 4);
    // The top bit of the first word marks a header of 12 bytes instead of 8. The length comes from
    // the frame itself, so the caller must pass a frame that really holds that many bytes after
    // the header.
    const size_t header = (id & 0x80000000u) ? 12 : 8;
    const CString folder = GetRegString("Software\\Zekora\\Game\\Share", "Path", "");
    return MakeAdvertRecord(p + header, length, first, second, defaultText, folder);
}

BOOL AdvertPageUrl(int type, char* out, CString folder)
{
    const char* format = "file://%s\\gg.htm";
    switch (type) {
    case 1003:
    case 1009:
        format = "file://%s\\default_qxp.htm";
        break;
    case 1004:
        format = "file://%s\\warning60.htm";
        break;
    case 1006:
        format = "file://%s\\exitad.htm";
        break;
    case 1007:
        format = "file://%s\\exdlgad.htm";
        break;
    default:
        break;
    }
    char text[512];
    const int n = _snprintf(text, sizeof(text), format, static_cast<LPCSTR>(folder));
    // out holds 256 bytes, so 255 characters is the longest address that fits with its terminator.
    // A text cut by _snprintf gives a negative n and ends here too.
    if (n < 0 || n >= 256) {
        theLog.Printf("【AdvertPageUrl】page address of type %d does not fit", type);
        out[0] = '\0';
        return FALSE;
    }
    std::memcpy(out, text, static_cast<size_t>(n) + 1);
    return TRUE;
}

void ShowAdvertRecord(AdvertRecord& rec, CZKAdCtrl* control)
{
    const LONG id = static_cast<LONG>(rec.dwId);
    const LONG ms = static_cast<LONG>(rec.wSeconds) * 1000;
    // Position 0, 0 means that none was given; one non-zero coordinate is enough to count as
    // placed.
    const bool placed = rec.wX != 0 || rec.wY != 0;
    if (rec.dwType < 0x100000) {
        // The fourth text is converted from code page 936 to 950 inside the record, so show a
        // record only once: a second pass would convert text that is already converted.
        if (rec.szText4[0] && g_skinPaths.nLocalCodePage == 950)
            TranStrCodePage(rec.szText4, rec.szText4, 936, 950);
        control->ShowPage(id, rec.szText1[0] ? rec.szText1 : nullptr, rec.szText2[0] ? rec.szText2 : nullptr,
            rec.szText4[0] ? rec.szText4 : nullptr, rec.wLow8, rec.wHigh8);
        return;
    }
    if (!rec.szText3[0])
        return;
    // Kinds 1 and 2 share one call and differ in its last argument. Kinds 3 and 4 differ only when
    // placed; without a position both make the same kAdShowPopup call. Other kinds show nothing.
    switch (rec.wPopupKind) {
    case 1:
    case 2:
        control->InvokeVoid(kAdShowPopupAt,
            { DispArg::I4(id), DispArg::Str(rec.szText3), DispArg::I4(4),
                DispArg::I4(placed ? HandleToLong32(control->GetOwner()) : 0), DispArg::I4(placed ? rec.wX : 0),
                DispArg::I4(placed ? rec.wY : 0), DispArg::I4(ms), DispArg::I4(rec.wPopupKind == 2) });
        break;
    case 3:
    case 4:
        if (placed)
            control->InvokeVoid(kAdShowPopupPlaced,
                { DispArg::I4(id), DispArg::Str(rec.szText3), DispArg::I4(rec.wX), DispArg::I4(rec.wY), DispArg::I4(20),
                    DispArg::I4(ms), DispArg::I4(rec.wPopupKind == 4) });
        else
            control->InvokeVoid(kAdShowPopup,
                { DispArg::I4(id), DispArg::Str(rec.szText3), DispArg::I4(0), DispArg::I4(20), DispArg::I4(ms) });
        break;
    default:
        break;
    }
}

void ShowAdvert(const void* frame, LPCSTR first, LPCSTR second, CZKAdCtrl* control)
{
    if (!control || !control->IsUsable())
        return;
    // A failed allocation or another std::exception ends in the log and does not reach the calling
    // thread; unique_ptr frees the record on that path too.
    try {
        std::unique_ptr<AdvertRecord> rec(
            LoadAdvertRecord(frame, first, second, control->IsNewVersion() ? "" : nullptr));
        if (rec)
            ShowAdvertRecord(*rec, control);
    } catch (const std::exception& e) {
        theLog.Printf("【ShowAdvert】%s", e.what());
    }
}

/*
 * Packs the login request and unpacks the server's replies and records, with helpers for
 * fixed-width text and code pages. Each decoder checks the size before it reads, and its output
 * counts only when it returns TRUE. The login, notice and popup results point into the payload, so
 * that buffer must outlive them; the question and message texts are copies. Text fields decoded in
 * place are terminated inside their widths, which changes the payload itself.
 */
#include "platform/PlatformMsg.h"

#include "platform/CodePageLib.h"
#include "platform/LogFile.h"
#include "platform/SkinPaths.h"

#include <cstring>
#include <vector>

namespace {

void Put16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

// Up to the terminator, never past the width: the launch record's texts end inside their
// widths, but a record filled by hand need not.
void CopyText(BYTE* dst, const char* src, size_t width)
{
    // The terminator is not copied: EncodeLoginRequest has zeroed the record, so a shorter text is
    // padded and one of full width has no terminator.
    const size_t n = BoundedLength(reinterpret_cast<const BYTE*>(src), width);
    std::memcpy(dst, src, n);
}

bool IsLead(BYTE c) { return c >= 0x81 && c <= 0xFE; }

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

void EncodeLoginRequest(const LaunchParams& lp, int seat, BYTE (&out)[LOGIN_REQUEST_SIZE])
{
    std::memset(out, 0, sizeof out);
    CopyText(out + 0, lp.szUserName, 20);
    CopyText(out + 20, lp.szLoginField2, 40);
    // The two fields go out in reverse order, szLoginField2 before szLoginField1; the offsets are
    // the wire layout.
    CopyText(out + 60, lp.szLoginField1, 40);
    Put16(out + 100, lp.wLoginValue);
    // The mask keeps the low 16 bits, so a seat of -1 is sent as 0xFFFF.
    Put16(out + 102, static_cast<WORD>(seat & 0xFFFF));
    out[104] = 3;
}

BOOL DecodeLoginReply(MsgHeader* reply, LoginReplyView* out)
{
    *out = LoginReplyView();
    if (!reply || !(reply->id & MSG_REPLY_FLAG))
        return FALSE;
    BYTE* p = MsgPayload(reply);
    const unsigned long long n = reply->len;
    if (n < 4) {
        theLog.Printf("【DecodeLoginReply】payload of %llu bytes has no entry count", n);
        return FALSE;
    }
    out->nCount = PayloadU16(p);
    out->wValue = PayloadU16(p + 2);
    // Entries are 48 bytes each: with two of them the first block's length is at 4 + 96 = 100 and
    // its data at 104. The 64-bit sums keep a huge length from wrapping past the checks.
    unsigned long long at = 4 + 48ull * out->nCount;
    if (at + 4 > n) {
        theLog.Printf(
            "【DecodeLoginReply】%u entries and the first block's length do not fit in %llu bytes", out->nCount, n);
        return FALSE;
    }
    const DWORD len1 = PayloadU32(p + at);
    if (at + 4 + len1 > n) {
        theLog.Printf("【DecodeLoginReply】first block of %u bytes reaches past the payload", len1);
        return FALSE;
    }
    out->pEntries = out->nCount ? reinterpret_cast<LoginSeatEntry*>(p + 4) : nullptr;
    out->nLen1 = len1;
    out->pData1 = p + at + 4;
    at += 4ull + len1;
    // The second block is optional: a payload that ends exactly here is complete, while one to
    // three further bytes are an error. Bytes after a second block are ignored.
    if (at < n) {
        if (at + 4 > n) {
            theLog.Printf("【DecodeLoginReply】%llu bytes after the first block hold no length", n - at);
            return FALSE;
        }
        const DWORD len2 = PayloadU32(p + at);
        if (at + 4 + len2 > n) {
            theLog.Printf("【DecodeLoginReply】second block of %u bytes reaches past the payload", len2);
            return FALSE;
        }
        out->bHasBlock2 = TRUE;
        out->nLen2 = len2;
        out->pData2 = p + at + 4;
    }
    // Done last, so that a reply refused by a check above is left unmodified.
    for (int i = 0; i < out->nCount; ++i) {
        TerminateInWidth(out->pEntries[i].szUserName, sizeof out->pEntries[i].szUserName);
        TerminateInWidth(out->pEntries[i].szNickName, sizeof out->pEntries[i].szNickName);
    }
    return TRUE;
}

BOOL DecodeNotice(const BYTE* p, size_t n, NoticeRecord* out)
{
    // A short record leaves out untouched. One of exactly the fixed size is accepted, with
    // nDataLen 0.
    if (n < NOTICE_FIXED_SIZE)
        return FALSE;
    out->nStringId = PayloadI32(p);
    out->nBoxType = PayloadI32(p + 4);
    out->nExpected = PayloadI32(p + 8);
    out->nOpenLink = PayloadI32(p + 12);
    out->nCloseAfter = PayloadI32(p + 16);
    out->nDisconnectAfter = PayloadI32(p + 20);
    out->nCodePageOffset = PayloadI32(p + 24);
    out->pData = p + NOTICE_FIXED_SIZE;
    out->nDataLen = n - NOTICE_FIXED_SIZE;
    return TRUE;
}

BOOL DecodeQuestion(const BYTE* p, size_t n, QuestionRecord* out)
{
    if (n < QUESTION_FIXED_SIZE)
        return FALSE;
    out->nQuestionId = PayloadI32(p);
    out->nBoxType = PayloadI32(p + 4);
    out->nCountdown = PayloadI32(p + 8);
    out->nWantText = PayloadI32(p + 12);
    out->strText = ReadTrailingText(p + QUESTION_FIXED_SIZE, n - QUESTION_FIXED_SIZE);
    return TRUE;
}

BOOL DecodeShowMessage(const BYTE* p, size_t n, ShowMessageRecord* out)
{
    if (n < SHOW_MESSAGE_FIXED_SIZE)
        return FALSE;
    out->nStringId = PayloadI32(p);
    out->nBoxType = PayloadI32(p + 4);
    out->nTimeout = PayloadI32(p + 8);
    out->strText = ReadTrailingText(p + SHOW_MESSAGE_FIXED_SIZE, n - SHOW_MESSAGE_FIXED_SIZE);
    return TRUE;
}

BOOL DecodePopupPage(BYTE* p, size_t n, PopupPageRecord* out)
{
    // The payload must be writable, as both texts get their terminators in place; bytes past the
    // record are ignored.
    if (n < POPUP_RECORD_SIZE)
        return FALSE;
    char* title = reinterpret_cast<char*>(p);
    char* url = reinterpret_cast<char*>(p + POPUP_TITLE_WIDTH);
    TerminateInWidth(title, POPUP_TITLE_WIDTH);
    TerminateInWidth(url, POPUP_URL_WIDTH);
    out->pszTitle = title;
    out->pszUrl = url;
    out->nWidth = PayloadI32(p + POPUP_TITLE_WIDTH + POPUP_URL_WIDTH);
    out->nHeight = PayloadI32(p + POPUP_TITLE_WIDTH + POPUP_URL_WIDTH + 4);
    return TRUE;
}

size_t BoundedLength(const BYTE* p, size_t n)
{
    // Without a zero byte the whole n counts, so callers must not take the result as proof of a
    // terminator. An empty range is not searched.
    const void* end = n ? std::memchr(p, 0, n) : nullptr;
    return end ? static_cast<size_t>(static_cast<const BYTE*>(end) - p) : n;
}

// The text ends at its first zero byte or at the end of the record, so the sender may leave the
// terminator out.
CString ReadTrailingText(const BYTE* p, size_t n)
{
    const size_t len = BoundedLength(p, n);
    // A frame is far below 2 GiB; the cut keeps the length an int in any case.
    return CString(reinterpret_cast<const char*>(p), static_cast<int>(len > 0x7FFFFFF0u ? 0x7FFFFFF0u : len));
}

// A field that already holds a zero byte is left alone. Otherwise the text is cut: in width 4 the
// bytes B0 A1 B0 A1 end after the first pair, with the zero at index 2, because the second pair
// would need the last byte too.
void TerminateInWidth(char* field, size_t width)
{
    if (width == 0)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(field);
    if (std::memchr(p, 0, width))
        return;
    // Walk whole characters so that the cut never leaves a lead byte without its trail.
    size_t i = 0;
    while (i < width - 1) {
        if (IsLead(p[i])) {
            if (i + 2 > width - 1)
                break;
            i += 2;
        } else {
            ++i;
        }
    }
    field[i] = '\0';
}

// ASCII letters match in either case, but double-byte characters must match exactly. A trail byte
// can look like a letter: 81 61 and 81 41 are different characters, though folding would make them
// equal. Two empty names match; a null matches nothing, not even another null.
BOOL SameUserName(const char* a, const char* b)
{
    if (!a || !b)
        return FALSE;
    while (*a && *b) {
        if (IsLead(static_cast<BYTE>(*a))) {
            if (*a != *b || !a[1] || a[1] != b[1])
                return FALSE;
            a += 2;
            b += 2;
            continue;
        }
        if (FoldAscii(*a) != FoldAscii(*b))
            return FALSE;
        ++a;
        ++b;
    }
    return *a == *b ? TRUE : FALSE;
}

void ConvertFieldCodePage(char* field, size_t width, int fromCodePage, int toCodePage)
{
    // On this path the field is not terminated either; a caller that needs a terminator has to see
    // to it.
    if (width == 0 || fromCodePage == toCodePage || !IsCodePageLibraryLoaded())
        return;
    TerminateInWidth(field, width);
    // The conversion goes to a separate buffer, so a failure leaves the field's own text in place.
    std::vector<char> dst(width + 1, '\0');
    if (!TranStrCodePage(field, dst.data(), fromCodePage, toCodePage, 0x5F5F))
        return;
    dst[width] = '\0';
    // Clearing the whole width first keeps the tail of a longer old text from staying behind a
    // shorter new one.
    std::memset(field, 0, width);
    std::memcpy(field, dst.data(), BoundedLength(reinterpret_cast<const BYTE*>(dst.data()), width));
    // The converted text may fill the whole width, so it is cut again at a character boundary.
    TerminateInWidth(field, width);
}

// Falls back to the text as received when it is empty, already in the local code page, or cannot
// be converted, so callers get no error to handle.
CString ConvertToLocal(const CString& text, int fromCodePage)
{
    const int local = g_skinPaths.nLocalCodePage;
    if (text.IsEmpty() || fromCodePage == local || !IsCodePageLibraryLoaded())
        return text;
    std::vector<char> dst(static_cast<size_t>(text.GetLength()) + 1, '\0');
    if (!TranStrCodePage(text, dst.data(), fromCodePage, local, 0x5F5F))
        return text;
    dst.back() = '\0';
    return CString(dst.data());
}

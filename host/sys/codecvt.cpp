/*
 * Converts a string between code pages one character at a time, going through UTF-16, and stops at
 * the first character that would exceed the source's byte length.
 */
#include "host/sys/codecvt.h"

#include "host/base/hostlog.h"

#include "host/base/codepage.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace host {

int CodecvtTranStrCodePage(LPCSTR src, LPSTR dst, int fromCodePage, int toCodePage, int defaultChar)
{
    if (!src || !dst)
        return 0;
    const std::string in(src); // src and dst may overlap
    const UINT from = static_cast<UINT>(fromCodePage);
    const UINT to = static_cast<UINT>(toCodePage);
    char fallback[3] = { static_cast<char>(defaultChar & 0xFF), static_cast<char>((defaultChar >> 8) & 0xFF), 0 };
    // A zero low byte selects "?" even when the high byte is set, because the fallback is measured
    // as a C string.
    if (fallback[0] == 0) {
        fallback[0] = '?';
        fallback[1] = 0;
    }
    const size_t fallbackLen = std::strlen(fallback);
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        size_t len = 1;
        if (c >= 0x80 && IsDBCSLeadByteEx(from, c)) {
            if (i + 1 >= in.size())
                break; // a lead byte without its trail
            len = 2;
        }
        char ch[8] = {};
        size_t chLen = 0;
        if (c < 0x80 || from == to) {
            std::memcpy(ch, in.data() + i, len);
            chLen = len;
        } else {
            // An invalid source sequence makes the first call give 0, and a character the target
            // lacks sets usedDefault; both end in the fallback. Best-fit mapping is off so that a
            // look-alike is not taken for a match.
            WCHAR wide[4] = {};
            const int n
                = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data() + i, static_cast<int>(len), wide, 4);
            BOOL usedDefault = FALSE;
            const int m = n > 0
                ? WideCharToMultiByte(to, WC_NO_BEST_FIT_CHARS, wide, n, ch, sizeof(ch), nullptr, &usedDefault)
                : 0;
            if (m > 0 && !usedDefault) {
                chLen = static_cast<size_t>(m);
            } else {
                std::memcpy(ch, fallback, fallbackLen);
                chLen = fallbackLen;
            }
        }
        // Keeps the result within the source's length. A two-byte character that needs three bytes
        // in the target gives 0 + 3 > 2, so nothing is written but the terminator.
        if (out.size() + chLen > in.size())
            break;
        out.append(ch, chLen);
        i += len;
    }
    std::memcpy(dst, out.data(), out.size());
    dst[out.size()] = '\0';
    return static_cast<int>(out.size());
}

int CodecvtTranCodePage()
{
    host::HostLog("【codecvt.dll】TranCodePage is not provided");
    return 0;
}

int CodecvtTranDatCodePage()
{
    host::HostLog("【codecvt.dll】TranDatCodePage is not provided");
    return 0;
}

} // namespace host

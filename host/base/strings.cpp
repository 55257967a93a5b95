/*
 * Byte-string helpers with Windows and C runtime semantics, built on a few shared routines. The
 * case-insensitive comparisons end in host::CompareNoCase, and the two in-place case conversions
 * are instances of FoldInPlace; both routines walk the text as GBK lead and trail bytes. Number
 * formatting runs from _ltoa through _itoa into FormatRadix, and wsprintf hands its arguments to
 * wvsprintf. No state is kept between calls, so they need no particular order.
 */
#include "host/base/strings.h"

#include "host/base/codepage.h"

#include <cstdio>
#include <cstring>

namespace host {

// A GBK trail byte can have the value of an ASCII letter, such as 0x41, so folding it would make
// two different characters compare equal. Callers that want no limit pass the largest size_t as
// count, and the loop then ends at a difference or at the terminator.
int CompareNoCase(const char* a, const char* b, size_t count)
{
    // While the two strings agree they agree on which bytes are trail bytes too, since a
    // lead byte folds to itself.
    if (a == nullptr)
        a = "";
    if (b == nullptr)
        b = "";
    bool trail = false;
    for (size_t i = 0; i < count; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (!trail) {
            ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(ca)));
            cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(cb)));
        }
        // The bytes are compared unsigned, so 0x80 and above sort after ASCII. A string that ends
        // first supplies 0 here and sorts lower.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
        // A trail byte cannot start a new pair. In 0x81 0x81 0x41 the second byte is a trail, so
        // the third is an ordinary 'A' and is folded.
        trail = !trail && IsGbkLead(ca);
    }
    return 0;
}

} // namespace host

namespace {

template <char (*Fold)(char)> char* FoldInPlace(char* str)
{
    if (str == nullptr)
        return nullptr;
    for (char* p = str; *p != 0; ++p) {
        if (host::IsGbkLead(static_cast<unsigned char>(*p))) {
            // A lead byte right before the terminator has no partner. Skipping two bytes here
            // would step over the terminator and run on past the string.
            if (p[1] == 0)
                break;
            ++p;
            continue;
        }
        *p = Fold(*p);
    }
    return str;
}

// Digits come out lowest first and are then copied in reverse: 10 in radix 2 yields 0, 1, 0, 1 and
// is stored as "1010". The sign arrives separately, so magnitude is plain unsigned.
char* FormatRadix(unsigned long long magnitude, bool negative, char* buffer, int radix)
{
    if (buffer == nullptr)
        return nullptr;
    // An unusable radix yields an empty string; it also keeps radix 0 away from the division
    // below.
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    // Radix 2 needs the most room, 64 digits for a 64-bit magnitude.
    char digits[72];
    int n = 0;
    // The test comes last so that zero still produces one digit.
    do {
        const unsigned d = static_cast<unsigned>(magnitude % static_cast<unsigned>(radix));
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    char* p = buffer;
    if (negative)
        *p++ = '-';
    while (n > 0)
        *p++ = digits[--n];
    *p = 0;
    return buffer;
}

} // namespace

int lstrlen(LPCSTR lpString) { return lpString == nullptr ? 0 : static_cast<int>(std::strlen(lpString)); }

LPSTR lstrcpy(LPSTR lpString1, LPCSTR lpString2)
{
    if (lpString1 == nullptr || lpString2 == nullptr)
        return nullptr;
    return std::strcpy(lpString1, lpString2);
}

LPSTR lstrcpyn(LPSTR lpString1, LPCSTR lpString2, int iMaxLength)
{
    if (lpString1 == nullptr)
        return nullptr;
    // With no room even for a terminator the destination stays untouched.
    if (iMaxLength <= 0)
        return lpString1;
    // With iMaxLength 4, "hello" becomes "hel" and i ends at 3, the terminator's place. A null
    // source leaves i at 0 and gives an empty string.
    int i = 0;
    if (lpString2 != nullptr) {
        for (; i < iMaxLength - 1 && lpString2[i] != 0; ++i)
            lpString1[i] = lpString2[i];
    }
    lpString1[i] = 0;
    return lpString1;
}

LPSTR lstrcat(LPSTR lpString1, LPCSTR lpString2)
{
    if (lpString1 == nullptr || lpString2 == nullptr)
        return nullptr;
    return std::strcat(lpString1, lpString2);
}

int lstrcmp(LPCSTR lpString1, LPCSTR lpString2)
{
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    const int r = std::strcmp(lpString1 ? lpString1 : "", lpString2 ? lpString2 : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int lstrcmpi(LPCSTR lpString1, LPCSTR lpString2)
{
    return host::CompareNoCase(lpString1 ? lpString1 : "", lpString2 ? lpString2 : "", static_cast<size_t>(-1));
}

int _stricmp(const char* string1, const char* string2)
{
    return host::CompareNoCase(string1, string2, static_cast<size_t>(-1));
}

int _strnicmp(const char* string1, const char* string2, size_t count)
{
    return host::CompareNoCase(string1, string2, count);
}

char* _strupr(char* str) { return FoldInPlace<host::AsciiUpper>(str); }

char* _strlwr(char* str) { return FoldInPlace<host::AsciiLower>(str); }

char* _itoa(int value, char* buffer, int radix)
{
    // Widening before the negation lets -2147483648 be negated without overflow.
    if (radix == 10 && value < 0)
        return FormatRadix(static_cast<unsigned long long>(-static_cast<long long>(value)), true, buffer, radix);
    // The cast through 32 bits stops sign extension: -1 in radix 16 gives "ffffffff", not sixteen
    // digits.
    return FormatRadix(static_cast<uint32_t>(value), false, buffer, radix);
}

// long is 32 bits on the original system, so the value is taken as such.
char* _ltoa(long value, char* buffer, int radix) { return _itoa(static_cast<int32_t>(value), buffer, radix); }

int wvsprintf(LPSTR lpOut, LPCSTR lpFmt, va_list arglist)
{
    if (lpOut == nullptr)
        return 0;
    if (lpFmt == nullptr) {
        lpOut[0] = 0;
        return 0;
    }
    // The limit passed is the fixed 1024, whatever the caller's buffer holds, so lpOut must have
    // room for the formatted text up to that size.
    const int n = std::vsnprintf(lpOut, WSPRINTF_LIMIT, lpFmt, arglist);
    if (n < 0) {
        lpOut[0] = 0;
        return 0;
    }
    // vsnprintf reports the length the whole text would have had; for 2000 bytes of text the
    // stored length is 1023.
    return n < WSPRINTF_LIMIT ? n : WSPRINTF_LIMIT - 1;
}

int wsprintf(LPSTR lpOut, LPCSTR lpFmt, ...)
{
    va_list args;
    va_start(args, lpFmt);
    const int n = wvsprintf(lpOut, lpFmt, args);
    va_end(args);
    return n;
}

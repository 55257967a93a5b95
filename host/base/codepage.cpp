// Code-page conversions. The double-byte code pages (936, 950) go through iconv; UTF-8 is
// plain arithmetic, so that the replacement of bad sequences follows the Unicode rule of
// one replacement per maximal ill-formed subpart, as Windows does.
#include "host/base/codepage.h"

#include "host/base/error.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iconv.h>

static_assert(std::endian::native == std::endian::little, "UTF-16LE is taken as the native char16_t order");

namespace {

enum class Charset { Gbk, Big5, Utf8, Unknown };

Charset CharsetOf(UINT codePage)
{
    switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case 936:
        return Charset::Gbk;
    case 950:
        return Charset::Big5;
    case CP_UTF8:
        return Charset::Utf8;
    default:
        return Charset::Unknown;
    }
}

// How a conversion ended.
enum class Outcome { Clean, Replaced, Invalid, Unavailable };

// iconv descriptors carry shift state and are not safe to share, so each thread keeps its own.
class IconvCache {
public:
    enum Slot { GbkToU16, Big5ToU16, U16ToGbk, U16ToBig5, Count };

    // The handles are forgotten as they close: exit handlers that run after the main thread's
    // thread-local objects have gone (at exit()) still convert, with descriptors opened anew.
    ~IconvCache()
    {
        for (iconv_t& h : m_ah) {
            if (h != kNone)
                iconv_close(h);
            h = kNone;
        }
    }

    iconv_t Get(Slot slot)
    {
        static const char* const s_aFrom[Count] = { "CP936", "CP950", "UTF-16LE", "UTF-16LE" };
        static const char* const s_aTo[Count] = { "UTF-16LE", "UTF-16LE", "CP936", "CP950" };
        // One descriptor of each kind stays open for the whole run, so that closing a
        // thread's own descriptors at its exit never unloads a converter module while
        // another thread loads it.
        static const bool s_bPinned = [] {
            for (int i = 0; i < Count; ++i)
                s_aPinned[i] = iconv_open(s_aTo[i], s_aFrom[i]);
            return true;
        }();
        (void)s_bPinned;
        iconv_t& h = m_ah[slot];
        if (h == kNone)
            h = iconv_open(s_aTo[slot], s_aFrom[slot]);
        if (h != kNone)
            iconv(h, nullptr, nullptr, nullptr, nullptr);
        return h;
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    static inline iconv_t s_aPinned[Count] = {};
    iconv_t m_ah[Count] = { kNone, kNone, kNone, kNone };
};

thread_local IconvCache t_iconv;

bool IsLead(Charset cs, unsigned char c) { return (cs == Charset::Gbk || cs == Charset::Big5) && host::IsGbkLead(c); }

// Trail bytes of both double-byte code pages lie in 0x40..0x7E and 0x80..0xFE (Big5 uses a subset).
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// Double-byte text to UTF-16. A bad character becomes repl, or the conversion stops when
// stopOnError is set. A lead byte with a proper trail byte counts as one bad character;
// otherwise the lead byte alone does, and the next byte is read on its own.
Outcome DecodeDbcs(Charset cs, const char* p, size_t n, std::u16string& out, char16_t repl, bool stopOnError)
{
    iconv_t h = t_iconv.Get(cs == Charset::Gbk ? IconvCache::GbkToU16 : IconvCache::Big5ToU16);
    if (h == reinterpret_cast<iconv_t>(-1))
        return Outcome::Unavailable;
    Outcome result = Outcome::Clean;
    size_t i = 0;
    char16_t chunk[512];
    while (i < n) {
        char* in = const_cast<char*>(p + i);
        size_t inLeft = n - i;
        char* o = reinterpret_cast<char*>(chunk);
        size_t outLeft = sizeof(chunk);
        size_t r = iconv(h, &in, &inLeft, &o, &outLeft);
        int err = errno;
        out.append(chunk, (sizeof(chunk) - outLeft) / sizeof(char16_t));
        i = n - inLeft;
        if (r != static_cast<size_t>(-1))
            break;
        if (err == E2BIG)
            continue;
        // EILSEQ or EINVAL: the character at p[i] does not convert.
        if (stopOnError)
            return Outcome::Invalid;
        result = Outcome::Replaced;
        const unsigned char c = static_cast<unsigned char>(p[i]);
        const bool pair = IsLead(cs, c) && i + 1 < n && IsTrail(static_cast<unsigned char>(p[i + 1]));
        out.push_back(repl);
        i += pair ? 2 : 1;
        iconv(h, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0 with *bad set to the length
// of the maximal ill-formed subpart to replace.
size_t Utf8Sequence(const unsigned char* p, size_t n, char32_t& cp, size_t& bad)
{
    const unsigned char c = p[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (k >= n || p[k] < lo || p[k] > hi) {
            bad = k;
            return 0;
        }
        cp = (cp << 6) | (p[k] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

Outcome DecodeUtf8(const char* s, size_t n, std::u16string& out, char16_t repl, bool stopOnError)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    Outcome result = Outcome::Clean;
    size_t i = 0;
    while (i < n) {
        char32_t cp = 0;
        size_t bad = 0;
        size_t len = Utf8Sequence(p + i, n - i, cp, bad);
        if (len == 0) {
            if (stopOnError)
                return Outcome::Invalid;
            result = Outcome::Replaced;
            out.push_back(repl);
            i += bad;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return result;
}

Outcome Decode(Charset cs, const char* p, size_t n, std::u16string& out, char16_t repl, bool stopOnError)
{
    if (cs == Charset::Utf8)
        return DecodeUtf8(p, n, out, repl, stopOnError);
    return DecodeDbcs(cs, p, n, out, repl, stopOnError);
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 to double-byte text. A character without a mapping (every one outside the BMP, a
// lone surrogate) becomes defaultChar, or the conversion stops when stopOnError is set.
Outcome EncodeDbcs(
    Charset cs, const char16_t* p, size_t n, std::string& out, std::string_view defaultChar, bool stopOnError)
{
    iconv_t h = t_iconv.Get(cs == Charset::Gbk ? IconvCache::U16ToGbk : IconvCache::U16ToBig5);
    if (h == reinterpret_cast<iconv_t>(-1))
        return Outcome::Unavailable;
    Outcome result = Outcome::Clean;
    size_t i = 0;
    char chunk[1024];
    while (i < n) {
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(p + i));
        size_t inLeft = (n - i) * sizeof(char16_t);
        char* o = chunk;
        size_t outLeft = sizeof(chunk);
        size_t r = iconv(h, &in, &inLeft, &o, &outLeft);
        int err = errno;
        out.append(chunk, sizeof(chunk) - outLeft);
        i = n - inLeft / sizeof(char16_t);
        if (r != static_cast<size_t>(-1))
            break;
        if (err == E2BIG)
            continue;
        if (stopOnError)
            return Outcome::Invalid;
        result = Outcome::Replaced;
        out.append(defaultChar);
        i += (IsHigh(p[i]) && i + 1 < n && IsLow(p[i + 1])) ? 2 : 1;
        iconv(h, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD unless stopOnError is set.
Outcome EncodeUtf8(const char16_t* p, size_t n, std::string& out, std::string_view replacement, bool stopOnError)
{
    Outcome result = Outcome::Clean;
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = p[i];
        if (IsHigh(p[i]) && i + 1 < n && IsLow(p[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (IsHigh(p[i]) || IsLow(p[i])) {
            if (stopOnError)
                return Outcome::Invalid;
            result = Outcome::Replaced;
            out.append(replacement);
            continue;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return result;
}

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

Outcome Encode(
    Charset cs, const char16_t* p, size_t n, std::string& out, std::string_view defaultChar, bool stopOnError)
{
    if (cs == Charset::Utf8)
        return EncodeUtf8(p, n, out, defaultChar, stopOnError);
    return EncodeDbcs(cs, p, n, out, defaultChar, stopOnError);
}

size_t WideLength(const WCHAR* p)
{
    size_t n = 0;
    while (p[n] != 0)
        ++n;
    return n;
}

int Fail(DWORD err)
{
    SetLastError(err);
    return 0;
}

} // namespace

int MultiByteToWideChar(
    UINT codePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar)
{
    const Charset cs = CharsetOf(codePage);
    if (cs == Charset::Unknown || lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0
        || (cchWideChar > 0 && lpWideCharStr == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    // With -1 the terminator is converted too and counted in the result.
    const size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::u16string wide;
    const char16_t repl = cs == Charset::Utf8 ? u'\xFFFD' : u'?';
    switch (Decode(cs, lpMultiByteStr, n, wide, repl, (dwFlags & MB_ERR_INVALID_CHARS) != 0)) {
    case Outcome::Invalid:
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    case Outcome::Unavailable:
        return Fail(ERROR_INVALID_PARAMETER);
    default:
        break;
    }
    if (wide.size() > static_cast<size_t>(INT_MAX))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    const int count = static_cast<int>(wide.size());
    if (cchWideChar == 0)
        return count;
    if (count > cchWideChar)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
    return count;
}

int WideCharToMultiByte(UINT codePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
    int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    const Charset cs = CharsetOf(codePage);
    if (cs == Charset::Unknown || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0
        || (cbMultiByte > 0 && lpMultiByteStr == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    // UTF-8 has no default character: both arguments must be null there.
    if (cs == Charset::Utf8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    const size_t n = cchWideChar == -1 ? WideLength(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);

    std::string_view defaultChar = cs == Charset::Utf8 ? kUtf8Replacement : std::string_view("?");
    if (lpDefaultChar != nullptr && lpDefaultChar[0] != 0) {
        // Only the first character of the default string is used.
        const bool two = IsLead(cs, static_cast<unsigned char>(lpDefaultChar[0])) && lpDefaultChar[1] != 0;
        defaultChar = std::string_view(lpDefaultChar, two ? 2 : 1);
    }
    std::string bytes;
    const bool strict = cs == Charset::Utf8 && (dwFlags & WC_ERR_INVALID_CHARS) != 0;
    const Outcome outcome = Encode(cs, lpWideCharStr, n, bytes, defaultChar, strict);
    if (outcome == Outcome::Invalid)
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (outcome == Outcome::Unavailable)
        return Fail(ERROR_INVALID_PARAMETER);
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    const int count = static_cast<int>(bytes.size());
    if (cbMultiByte != 0) {
        if (count > cbMultiByte)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(lpMultiByteStr, bytes.data(), bytes.size());
    }
    if (lpUsedDefaultChar != nullptr)
        *lpUsedDefaultChar = outcome == Outcome::Replaced ? TRUE : FALSE;
    return count;
}

UINT GetACP() { return 936; }

BOOL IsDBCSLeadByte(BYTE testChar) { return host::IsGbkLead(testChar) ? TRUE : FALSE; }

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar)
{
    const Charset cs = CharsetOf(codePage);
    return IsLead(cs, testChar) ? TRUE : FALSE;
}

LPSTR CharNext(LPCSTR lpsz)
{
    if (lpsz == nullptr)
        return nullptr;
    if (*lpsz == 0)
        return const_cast<LPSTR>(lpsz);
    if (host::IsGbkLead(static_cast<unsigned char>(*lpsz)) && lpsz[1] != 0)
        return const_cast<LPSTR>(lpsz + 2);
    return const_cast<LPSTR>(lpsz + 1);
}

LPSTR CharPrev(LPCSTR lpszStart, LPCSTR lpszCurrent)
{
    if (lpszStart == nullptr || lpszCurrent == nullptr || lpszCurrent <= lpszStart)
        return const_cast<LPSTR>(lpszStart);
    // Whether a byte is a trail byte depends on everything before it, so walk from the start.
    LPCSTR p = lpszStart;
    for (;;) {
        LPCSTR next = CharNext(p);
        if (next >= lpszCurrent || next == p)
            return const_cast<LPSTR>(p);
        p = next;
    }
}

namespace host {

bool ConvertCodePage(UINT fromCodePage, UINT toCodePage, std::string_view in, std::string& out, bool replace)
{
    out.clear();
    const Charset from = CharsetOf(fromCodePage);
    const Charset to = CharsetOf(toCodePage);
    if (from == Charset::Unknown || to == Charset::Unknown)
        return false;
    std::u16string wide;
    const Outcome decoded = Decode(from, in.data(), in.size(), wide, u'?', !replace);
    if (decoded == Outcome::Invalid || decoded == Outcome::Unavailable)
        return false;
    const Outcome encoded = Encode(to, wide.data(), wide.size(), out, "?", !replace);
    if (encoded == Outcome::Invalid || encoded == Outcome::Unavailable) {
        out.clear();
        return false;
    }
    return decoded == Outcome::Clean && encoded == Outcome::Clean;
}

bool GbkToUtf8(std::string_view gbk, std::string& utf8, bool replace)
{
    return ConvertCodePage(936, CP_UTF8, gbk, utf8, replace);
}

bool Utf8ToGbk(std::string_view utf8, std::string& gbk, bool replace)
{
    return ConvertCodePage(CP_UTF8, 936, utf8, gbk, replace);
}

} // namespace host

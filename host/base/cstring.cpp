/*
 * Implements a byte string whose searches, trims and case changes step through whole GBK
 * characters. Forward walks take their step from CharLen, and many go through FindChar, which
 * hands each character's offset and length to a match function. Positions and lengths are byte
 * counts throughout, and Clamp brings those given by the caller into range before they reach
 * std::string. Formatting builds its text apart from the string it will change, and resource
 * strings come through a function pointer that must be set first.
 */
#include "host/base/cstring.h"

#include "host/base/codepage.h"
#include "host/base/strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Null until it is set; until then LoadString empties the string and returns FALSE.
BOOL (*host::g_pfnLoadString)(UINT nID, CString& str) = nullptr;

namespace {

// Bytes in the character that starts at s[i]: a lead byte takes the next byte with it
// unless the string ends there.
size_t CharLen(const std::string& s, size_t i)
{
    // A lead byte at the end or before a NUL counts as one byte, so a walk by this length ends
    // exactly at s.size().
    return (host::IsGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() && s[i + 1] != 0) ? 2 : 1;
}

// Needs a NUL-terminated p. Reading p[1] stays in bounds because a lead byte is never the
// terminator.
size_t CharLenZ(const char* p) { return (host::IsGbkLead(static_cast<unsigned char>(*p)) && p[1] != 0) ? 2 : 1; }

// Whether the character c of len bytes occurs in set as a whole character.
bool SetHas(LPCTSTR set, const char* c, size_t len)
{
    // A null set holds no character, so trimming by it removes nothing and SpanExcluding returns
    // the whole string.
    if (set == nullptr)
        return false;
    for (const char* p = set; *p != 0;) {
        const size_t l = CharLenZ(p);
        // The lengths must agree as well as the bytes, so a single byte never matches half of a
        // two-byte character in the set.
        if (l == len && std::memcmp(p, c, len) == 0)
            return true;
        p += l;
    }
    return false;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Clamps a count or position given by the caller to 0..limit.
size_t Clamp(long long v, size_t limit)
{
    // The sign is tested before the cast, which would turn -1 into a huge size. With limit 5, -3
    // gives 0 and 9 gives 5.
    if (v < 0)
        return 0;
    return static_cast<size_t>(v) > limit ? limit : static_cast<size_t>(v);
}

// Index of the first character at or after nStart whose bytes satisfy match, or npos.
template <typename Match> size_t FindChar(const std::string& s, size_t start, Match match)
{
    // The walk begins at 0 even for a later start, because only the bytes before it tell where
    // characters begin. In the bytes 81 5C 5C with start 1, the 5C at 1 is a trail byte, so a
    // search for 5C finds index 2.
    for (size_t i = 0; i < s.size();) {
        const size_t len = CharLen(s, i);
        if (i >= start && match(i, len))
            return i;
        i += len;
    }
    return std::string::npos;
}

int ToIndex(size_t pos) { return pos == std::string::npos ? -1 : static_cast<int>(pos); }

// A pointer value from 1 to 0xFFFF is taken as a resource id; null is not one.
bool IsIntResource(LPCSTR p) { return p != nullptr && (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

} // namespace

CString::CString(LPCSTR lpsz)
{
    // The id test must come before the copy, since an id is not an address that can be read. If
    // the load fails, the string stays empty.
    if (IsIntResource(lpsz)) {
        LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpsz)));
    } else if (lpsz != nullptr) {
        m_str = lpsz;
    }
}

CString::CString(LPCSTR lpch, int nLength)
{
    // Copies exactly nLength bytes, embedded NULs included, so lpch must have that many to read.
    if (lpch != nullptr && nLength > 0)
        m_str.assign(lpch, static_cast<size_t>(nLength));
}

CString::CString(char ch, int nRepeat)
{
    if (nRepeat > 0)
        m_str.assign(static_cast<size_t>(nRepeat), ch);
}

char CString::GetAt(int nIndex) const
{
    // An index equal to the length also gives 0, so a loop may run until it reads 0.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_str.size())
        return 0;
    return m_str[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch)
{
    // Writes only over existing bytes; an index outside the string is ignored and never lengthens
    // it.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_str.size())
        return;
    m_str[static_cast<size_t>(nIndex)] = ch;
}

CString& CString::operator=(LPCSTR lpsz)
{
    // lpsz may point into this string.
    std::string value = lpsz != nullptr ? std::string(lpsz) : std::string();
    m_str.swap(value);
    return *this;
}

CString& CString::operator=(char ch)
{
    m_str.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const CString& str)
{
    m_str += str.m_str;
    return *this;
}

CString& CString::operator+=(LPCSTR lpsz)
{
    // The temporary copy keeps the source bytes steady when lpsz points into this string and the
    // append moves its storage.
    if (lpsz != nullptr)
        m_str += std::string(lpsz);
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_str.push_back(ch);
    return *this;
}

int CString::Compare(LPCTSTR lpsz) const
{
    // Both sides are read up to their first NUL, and null compares as an empty string. The result
    // is reduced to -1, 0 or 1.
    const int r = std::strcmp(m_str.c_str(), lpsz != nullptr ? lpsz : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(LPCTSTR lpsz) const
{
    return host::CompareNoCase(m_str.c_str(), lpsz, static_cast<size_t>(-1));
}

CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const
{
    // The start is clamped first so that the subtraction below cannot wrap. On a 5-byte string,
    // Mid(3, 10) gets first 3 and count 2, and Mid(9, 1) is empty.
    const size_t first = Clamp(nFirst, m_str.size());
    const size_t count = Clamp(nCount, m_str.size() - first);
    CString result;
    result.m_str = m_str.substr(first, count);
    return result;
}

CString CString::Left(int nCount) const { return Mid(0, nCount); }

CString CString::Right(int nCount) const
{
    const size_t count = Clamp(nCount, m_str.size());
    CString result;
    result.m_str = m_str.substr(m_str.size() - count);
    return result;
}

CString CString::SpanIncluding(LPCTSTR lpszCharSet) const
{
    // The end is the offset of the first character not in the set; npos means that none was found
    // and the whole string is kept.
    const size_t end
        = FindChar(m_str, 0, [&](size_t i, size_t len) { return !SetHas(lpszCharSet, m_str.data() + i, len); });
    return Left(end == std::string::npos ? GetLength() : static_cast<int>(end));
}

CString CString::SpanExcluding(LPCTSTR lpszCharSet) const
{
    const size_t end
        = FindChar(m_str, 0, [&](size_t i, size_t len) { return SetHas(lpszCharSet, m_str.data() + i, len); });
    return Left(end == std::string::npos ? GetLength() : static_cast<int>(end));
}

CString& CString::MakeUpper()
{
    for (size_t i = 0; i < m_str.size();) {
        const size_t len = CharLen(m_str, i);
        // Two-byte characters are skipped because a trail byte can equal a letter: 0x61 changed to
        // 0x41 would make another character.
        if (len == 1)
            m_str[i] = host::AsciiUpper(m_str[i]);
        i += len;
    }
    return *this;
}

CString& CString::MakeLower()
{
    for (size_t i = 0; i < m_str.size();) {
        const size_t len = CharLen(m_str, i);
        if (len == 1)
            m_str[i] = host::AsciiLower(m_str[i]);
        i += len;
    }
    return *this;
}

CString& CString::MakeReverse()
{
    // Characters change places; the two bytes of one stay in order.
    std::string reversed(m_str.size(), '\0');
    // Fills from the back. For the bytes 41 81 40, 41 goes to offset 2 and then the pair 81 40 to
    // offset 0. The character lengths add up to the size, so out ends at 0.
    size_t out = m_str.size();
    for (size_t i = 0; i < m_str.size();) {
        const size_t len = CharLen(m_str, i);
        out -= len;
        std::memcpy(&reversed[out], m_str.data() + i, len);
        i += len;
    }
    m_str.swap(reversed);
    return *this;
}

int CString::Replace(char chOld, char chNew)
{
    // Equal characters count as no replacement, even where chOld occurs.
    if (chOld == chNew)
        return 0;
    int count = 0;
    for (size_t i = 0; i < m_str.size();) {
        const size_t len = CharLen(m_str, i);
        if (len == 1 && m_str[i] == chOld) {
            m_str[i] = chNew;
            ++count;
        }
        i += len;
    }
    return count;
}

int CString::Replace(LPCTSTR lpszOld, LPCTSTR lpszNew)
{
    // An empty search text would match everywhere without moving i forward, so it is turned away
    // here.
    if (lpszOld == nullptr || *lpszOld == 0)
        return 0;
    const std::string from(lpszOld);
    const std::string to(lpszNew != nullptr ? lpszNew : "");
    std::string result;
    int count = 0;
    for (size_t i = 0; i < m_str.size();) {
        // Matches are tried only at character starts and do not overlap: replacing "aa" with "b"
        // in "aaa" gives "ba" and a count of 1. Inserted text is not searched again.
        if (m_str.compare(i, from.size(), from) == 0) {
            result += to;
            i += from.size();
            ++count;
            continue;
        }
        const size_t len = CharLen(m_str, i);
        result.append(m_str, i, len);
        i += len;
    }
    if (count > 0)
        m_str.swap(result);
    return count;
}

int CString::Remove(char ch)
{
    std::string result;
    result.reserve(m_str.size());
    int count = 0;
    for (size_t i = 0; i < m_str.size();) {
        const size_t len = CharLen(m_str, i);
        if (len == 1 && m_str[i] == ch) {
            ++count;
        } else {
            result.append(m_str, i, len);
        }
        i += len;
    }
    m_str.swap(result);
    return count;
}

int CString::Insert(int nIndex, char ch)
{
    // A negative index inserts at the front and one past the end appends. The index counts bytes,
    // so the caller must pick a character boundary.
    m_str.insert(Clamp(nIndex, m_str.size()), 1, ch);
    return GetLength();
}

int CString::Insert(int nIndex, LPCTSTR psz)
{
    if (psz != nullptr)
        m_str.insert(Clamp(nIndex, m_str.size()), std::string(psz));
    return GetLength();
}

int CString::Delete(int nIndex, int nCount)
{
    // A negative index becomes 0 without shortening nCount: Delete(-1, 2) removes the first two
    // bytes.
    const size_t first = Clamp(nIndex, m_str.size());
    m_str.erase(first, Clamp(nCount, m_str.size() - first));
    return GetLength();
}

namespace {

template <typename Match> void TrimLeftWhere(std::string& s, Match match)
{
    const size_t keep = FindChar(s, 0, [&](size_t i, size_t len) { return !match(s.data() + i, len); });
    // npos means that every character matched, or that there were none, so everything goes.
    s.erase(0, keep == std::string::npos ? s.size() : keep);
}

template <typename Match> void TrimRightWhere(std::string& s, Match match)
{
    // A trail byte at the end belongs to the character before it, so walk from the start.
    size_t end = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t len = CharLen(s, i);
        // The end moves past each character that must stay, so inner matches survive: trimming
        // blanks from "a b  " sets it to 1, then 3, and the resize leaves "a b".
        if (!match(s.data() + i, len))
            end = i + len;
        i += len;
    }
    s.resize(end);
}

auto BlankMatch()
{
    return [](const char* c, size_t len) { return len == 1 && IsBlank(*c); };
}
auto CharMatch(char ch)
{
    return [ch](const char* c, size_t len) { return len == 1 && *c == ch; };
}
auto SetMatch(LPCTSTR set)
{
    // The lambda holds only the pointer, so the set must stay valid until the trim is done.
    return [set](const char* c, size_t len) { return SetHas(set, c, len); };
}

} // namespace

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString& CString::Trim(LPCTSTR lpszTargets) { return TrimRight(lpszTargets).TrimLeft(lpszTargets); }

CString& CString::TrimLeft()
{
    TrimLeftWhere(m_str, BlankMatch());
    return *this;
}

CString& CString::TrimLeft(char chTarget)
{
    TrimLeftWhere(m_str, CharMatch(chTarget));
    return *this;
}

CString& CString::TrimLeft(LPCTSTR lpszTargets)
{
    TrimLeftWhere(m_str, SetMatch(lpszTargets));
    return *this;
}

CString& CString::TrimRight()
{
    TrimRightWhere(m_str, BlankMatch());
    return *this;
}

CString& CString::TrimRight(char chTarget)
{
    TrimRightWhere(m_str, CharMatch(chTarget));
    return *this;
}

CString& CString::TrimRight(LPCTSTR lpszTargets)
{
    TrimRightWhere(m_str, SetMatch(lpszTargets));
    return *this;
}

int CString::Find(char ch, int nStart) const
{
    // Leaves early when no character can start at or after nStart; a negative nStart searches from
    // 0.
    if (nStart >= GetLength())
        return -1;
    const size_t start = Clamp(nStart, m_str.size());
    return ToIndex(FindChar(m_str, start, [&](size_t i, size_t len) { return len == 1 && m_str[i] == ch; }));
}

int CString::Find(LPCTSTR lpszSub, int nStart) const
{
    // A start equal to the length is let through, since an empty lpszSub is found there.
    if (lpszSub == nullptr || nStart > GetLength())
        return -1;
    const size_t start = Clamp(nStart, m_str.size());
    const std::string_view sub(lpszSub);
    if (sub.empty()) {
        // An empty text is found at the first character start at or after nStart, or at the end
        // when there is none.
        const size_t at = FindChar(m_str, start, [](size_t, size_t) { return true; });
        return at == std::string::npos ? GetLength() : static_cast<int>(at);
    }
    return ToIndex(FindChar(m_str, start, [&](size_t i, size_t) { return m_str.compare(i, sub.size(), sub) == 0; }));
}

int CString::ReverseFind(char ch) const
{
    int found = -1;
    // Goes forward and keeps the last hit, as a trail byte cannot be told from a single byte when
    // reading backwards.
    for (size_t i = 0; i < m_str.size();) {
        const size_t len = CharLen(m_str, i);
        if (len == 1 && m_str[i] == ch)
            found = static_cast<int>(i);
        i += len;
    }
    return found;
}

int CString::FindOneOf(LPCTSTR lpszCharSet) const
{
    return ToIndex(
        FindChar(m_str, 0, [&](size_t i, size_t len) { return SetHas(lpszCharSet, m_str.data() + i, len); }));
}

namespace {

std::string FormatText(LPCTSTR lpszFormat, va_list argList)
{
    if (lpszFormat == nullptr)
        return std::string();
    // Formatting uses up a va_list, so the sizing and writing passes each work on a copy of their
    // own.
    va_list sizing;
    va_copy(sizing, argList);
    const int n = std::vsnprintf(nullptr, 0, lpszFormat, sizing);
    va_end(sizing);
    // Covers both a formatting error (negative) and empty output.
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    va_list writing;
    va_copy(writing, argList);
    // The size plus one counts the terminator that std::string already keeps room for after its
    // text.
    std::vsnprintf(text.data(), text.size() + 1, lpszFormat, writing);
    va_end(writing);
    return text;
}

} // namespace

void CString::Format(LPCTSTR lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    FormatV(lpszFormat, args);
    va_end(args);
}

// The text is complete before m_str is replaced, so an argument may point into this string's old
// content.
void CString::FormatV(LPCTSTR lpszFormat, va_list argList) { m_str = FormatText(lpszFormat, argList); }

void CString::AppendFormat(LPCTSTR lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    m_str += FormatText(lpszFormat, args);
    va_end(args);
}

LPTSTR CString::GetBuffer(int nMinBufLength)
{
    // Only ever grows the string, padding with NULs, and GetLength reports the larger size until
    // ReleaseBuffer. A later change that moves the storage makes the pointer invalid.
    if (nMinBufLength > GetLength())
        m_str.resize(static_cast<size_t>(nMinBufLength));
    return m_str.data();
}

LPTSTR CString::GetBufferSetLength(int nNewLength)
{
    m_str.resize(nNewLength > 0 ? static_cast<size_t>(nNewLength) : 0);
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    // The search for a NUL stops at the current size. A given length can only shorten the string,
    // never extend it.
    const size_t len = nNewLength < 0 ? strnlen(m_str.data(), m_str.size()) : Clamp(nNewLength, m_str.size());
    m_str.resize(len);
}

BOOL CString::LoadString(UINT nID)
{
    // Loading into a local string means that a failed load leaves this one empty, with neither its
    // old text nor a partial one.
    CString text;
    const BOOL ok = host::g_pfnLoadString != nullptr && host::g_pfnLoadString(nID, text);
    m_str = ok ? std::move(text.m_str) : std::string();
    return ok ? TRUE : FALSE;
}

CString operator+(const CString& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, LPCTSTR b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(LPCTSTR a, const CString& b)
{
    // Built by the pointer constructor, so a null a counts as empty and a resource id is loaded.
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, char b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(char a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

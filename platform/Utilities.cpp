/*
 * Cuts and creates paths, asks about files and reads numbers out of text. Path cutting, folder
 * creation and the text search step over two-byte GBK characters, because a trail byte can have
 * the same value as a backslash or a letter. Decimal numbers go through one saturating parser,
 * while hexadecimal numbers and version parts wrap. Apart from that parser, the public functions
 * accept null.
 */
#include "platform/Utilities.h"

#include "host/base/codepage.h"
#include "host/sys/crt.h"
#include "host/sys/file.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The position just past the last of the separators in a GBK text (trail bytes are not
// separators), or -1 when there is none.
int LastSeparator(const char* s, const char* separators)
{
    int last = -1;
    for (int i = 0; s[i];) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (host::IsGbkLead(c) && s[i + 1]) {
            i += 2;
            continue;
        }
        // The index kept is that of the separator itself, so a caller that writes the terminator
        // there drops the separator too.
        if (std::strchr(separators, c))
            last = i;
        ++i;
    }
    return last;
}

// A lower-case copy of at most 1023 bytes; trail bytes stay as they are.
void LowerCopy(const char* s, char* out)
{
    size_t i = 0;
    for (; s[i] && i < 1023; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Both bytes of a pair are copied untouched and nothing changes length, so offsets in the
        // copy equal those in the source; StrStrNoCase relies on that.
        if (host::IsGbkLead(c) && s[i + 1] && i + 1 < 1023) {
            out[i] = s[i];
            ++i;
            out[i] = s[i];
            continue;
        }
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : s[i];
    }
    out[i] = '\0';
}

} // namespace

int SaturatingAtoi(const char* p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    long long v = 0;
    for (; IsDigit(*p); ++p) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1; // stays past every int, so the rest can only saturate
    }
    // Magnitude 2147483648 is the clamp value: with a minus it gives INT_MIN, exact for
    // "-2147483648" and saturated beyond; without one it gives INT_MAX.
    if (negative)
        return v > INT_MAX ? INT_MIN : static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

void GetExeDir(char* buffer)
{
    if (!buffer)
        return;
    // The caller's buffer must hold MAX_PATH bytes.
    if (GetModuleFileName(nullptr, buffer, MAX_PATH) == 0) {
        buffer[0] = '\0';
        return;
    }
    int slash = LastSeparator(buffer, "\\");
    if (slash >= 0)
        buffer[slash] = '\0';
}

BOOL IsDirectory(LPCSTR path)
{
    if (!path || !*path)
        return FALSE;
    DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

BOOL CreateDirectoryTree(LPCSTR path)
{
    if (!path || !*path)
        return FALSE;
    size_t len = std::strlen(path);
    if (len >= MAX_PATH)
        return FALSE;
    char copy[MAX_PATH];
    std::memcpy(copy, path, len + 1);
    // The loop includes the terminator, so the last folder is made without a trailing separator:
    // "a\b" creates "a" at i = 1 and "a\b" at i = 3.
    for (size_t i = 0; i <= len; ++i) {
        unsigned char c = static_cast<unsigned char>(copy[i]);
        if (host::IsGbkLead(c) && i + 1 < len) {
            ++i;
            continue;
        }
        if (c != '\\' && c != '/' && c != '\0')
            continue;
        if (i == 0)
            continue; // a path from the root: the root is there
        char saved = copy[i];
        copy[i] = '\0';
        // EEXIST passes when the folder appeared between the test and _mkdir; a file of that name
        // still fails.
        if (!IsDirectory(copy) && _mkdir(copy) != 0 && !(errno == EEXIST && IsDirectory(copy)))
            return FALSE;
        copy[i] = saved;
    }
    return TRUE;
}

BOOL FileExists(LPCSTR path)
{
    if (!path)
        return FALSE;
    // A folder counts as well.
    return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

BOOL CutFileName(char* path)
{
    if (!path)
        return FALSE;
    int cut = LastSeparator(path, "\\:");
    path[cut >= 0 ? cut : 0] = '\0';
    return TRUE;
}

LPCSTR StrStrNoCase(LPCSTR text, LPCSTR sought)
{
    if (!text || !sought)
        return nullptr;
    char t[1024], s[1024];
    LowerCopy(text, t);
    LowerCopy(sought, s);
    size_t n = std::strlen(s);
    // a match starts at a character, never at a trail byte
    for (size_t i = 0; t[i] || n == 0;) {
        // An empty sought text matches at once at the start, even in an empty text.
        if (std::strncmp(t + i, s, n) == 0)
            return text + i;
        if (!t[i])
            break;
        i += (host::IsGbkLead(static_cast<unsigned char>(t[i])) && t[i + 1]) ? 2 : 1;
    }
    return nullptr;
}

int ParseIntAuto(LPCSTR text)
{
    if (!text)
        return 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        DWORD v = 0; // unsigned: more than eight digits wrap instead of overflowing
        for (const char* p = text + 2;; ++p) {
            char c = *p;
            DWORD d;
            if (IsDigit(c))
                d = static_cast<DWORD>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<DWORD>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<DWORD>(c - 'A' + 10);
            else
                break;
            v = v * 16 + d;
        }
        // "0x1F" gives 1 * 16 + 15 = 31, and "0xFFFFFFFF" comes back as -1.
        return static_cast<int>(v);
    }
    return SaturatingAtoi(text);
}

char* ParseNextInt(char* text, int* out)
{
    if (!text || !*text)
        return nullptr;
    char* p = text;
    while (*p == ' ' || *p == ',')
        ++p;
    if (*p) {
        if (out)
            *out = SaturatingAtoi(p);
        // From "12, 34" the function returns a pointer to "34" with 12 in *out. At the end of the
        // list it returns the terminator's address, for which the next call returns null.
        while (*p && *p != ' ' && *p != ',')
            ++p;
        while (*p == ' ' || *p == ',')
            ++p;
    }
    return p;
}

DWORD ParseVersionString(LPCSTR text)
{
    if (!text)
        return 0;
    const char* p = text;
    // Leading text such as a "v" is skipped; a comma before the first digit ends the search and
    // gives 0.
    while (*p && *p != ',' && !IsDigit(*p))
        ++p;
    BYTE parts[4] = { 0, 0, 0, 0 };
    int group = 0;
    for (; *p; ++p) {
        if (IsDigit(*p)) {
            // The byte wraps: "300" goes 3, 30, 300 and is kept as 44.
            parts[group] = static_cast<BYTE>(parts[group] * 10 + (*p - '0'));
        } else if (*p == '.') {
            if (++group == 4)
                break;
        } else {
            break;
        }
    }
    return (static_cast<DWORD>(parts[0]) << 24) | (static_cast<DWORD>(parts[1]) << 16)
        | (static_cast<DWORD>(parts[2]) << 8) | parts[3];
}

int ReverseFindSubstring(LPCSTR text, LPCSTR sought, int start)
{
    if (!text || !sought || !*sought)
        return -1;
    size_t len = std::strlen(text), n = std::strlen(sought);
    // Rules out a negative last start and a text whose length would not fit an int.
    if (n > len || len > INT_MAX)
        return -1;
    int last = static_cast<int>(len - n);
    int i = (start < 0 || start > last) ? last : start;
    // In "abcabc", "abc" is found at 3 from the end, but start 2 tests 2 and 1 and gives -1.
    for (; i > 0; --i)
        if (std::strncmp(text + i, sought, n) == 0)
            return i;
    return -1;
}

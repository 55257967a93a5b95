/*
 * Checks a format against the caller's list of argument kinds before any argument is read.
 * FormatChecked takes the format directly and FormatStringId loads it from the resource module;
 * both hand their arguments to FormatCheckedV, which formats only if FormatMatches agrees and
 * otherwise returns the format text itself.
 */
#include "platform/SafeFormat.h"

#include "host/sys/module.h"
#include "platform/LogFile.h"

#include <cstdarg>
#include <cstring>

namespace {

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

CString FormatCheckedV(LPCSTR fmt, LPCSTR kinds, va_list args)
{
    if (!fmt)
        return CString();
    if (!FormatMatches(fmt, kinds)) {
        theLog.Printf("【FormatChecked】format \"%.64s\" does not take \"%s\": shown as it stands", fmt, kinds);
        return CString(fmt);
    }
    CString out;
    out.FormatV(fmt, args);
    return out;
}

} // namespace

BOOL FormatMatches(LPCSTR fmt, LPCSTR kinds)
{
    if (!kinds)
        kinds = "";
    if (!fmt)
        return *kinds == '\0';
    const char* want = kinds;
    // Walks format and kinds together: "%-5s: %d%%" fits "sd", while "%5.2f" fits nothing.
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (IsFlag(*p))
            ++p;
        for (int i = 0; IsDigit(*p); ++i, ++p)
            if (i >= 3)
                return FALSE; // widths beyond 999 are no layout of ours
        if (*p == '.') {
            ++p;
            for (int i = 0; IsDigit(*p); ++i, ++p)
                if (i >= 3)
                    return FALSE;
        }
        char kind;
        // A lone % at the end meets the terminator here and is refused, before the loop could step
        // past it.
        switch (*p) {
        case 's':
            kind = 's';
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            kind = 'd';
            break;
        default:
            return FALSE; // '*', length modifiers, %n and the rest
        }
        // With more conversions than kinds, want stands on its terminator, which equals no kind.
        if (*want != kind)
            return FALSE;
        ++want;
    }
    // Kinds left over also refuse the format.
    return *want == '\0';
}

CString FormatChecked(LPCSTR fmt, LPCSTR kinds, ...)
{
    va_list args;
    va_start(args, kinds);
    CString out = FormatCheckedV(fmt, kinds, args);
    va_end(args);
    return out;
}

CString LoadResourceText(UINT id)
{
    // Holds 1023 bytes of text and the terminator; LoadString cuts a longer string.
    char buf[1024];
    const int n = LoadString(AfxGetResourceHandle(), id, buf, sizeof buf);
    if (n <= 0) {
        theLog.Printf("【LoadResourceText】string %u is missing", id);
        return CString();
    }
    return CString(buf, n);
}

CString FormatStringId(UINT id, LPCSTR kinds, ...)
{
    const CString fmt = LoadResourceText(id);
    // LoadResourceText has already logged a missing string.
    if (fmt.IsEmpty())
        return fmt;
    va_list args;
    va_start(args, kinds);
    CString out = FormatCheckedV(fmt, kinds, args);
    va_end(args);
    return out;
}

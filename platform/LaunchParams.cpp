/*
 * Fills the process-wide launch record from the command line or from a named shared-memory block,
 * and converts the record to and from the block's bytes. ParseLaunchParams chooses the form by the
 * argument count and builds a local record. It copies that record to g_launchParams only after the
 * checks have passed, so a refusal leaves the old one whole. Refusals go through Refuse, which
 * logs the reason and hands it to the caller.
 */
#include "platform/LaunchParams.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/sys/cmdline.h"
#include "host/sys/shm.h"
#include "platform/LogFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

LaunchParams g_launchParams;

namespace {

using namespace LaunchParamsLayout;

void Put16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
// The value is shifted as unsigned, so negative numbers keep their bit pattern: -2 is written as
// FE FF FF FF.
void Put32(BYTE* p, int v)
{
    const DWORD u = static_cast<DWORD>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(u >> (8 * i));
}
WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
int Get32(const BYTE* p)
{
    return static_cast<int>(static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16
        | static_cast<DWORD>(p[3]) << 24);
}

// Writes the full width N: at most N - 1 characters, then zeros. The field therefore ends in a
// zero, and no leftover bytes reach the block.
template <size_t N> void PutText(BYTE* p, const char (&text)[N])
{
    size_t n = strnlen(text, N - 1);
    std::memcpy(p, text, n);
    std::memset(p + n, 0, N - n);
}
template <size_t N> void GetText(const BYTE* p, char (&text)[N])
{
    std::memcpy(text, p, N);
    // The block comes from another process and may fill the whole width, so the last byte is
    // forced to zero.
    text[N - 1] = '\0';
}

// Copies at most N - 1 bytes, never ending inside a double-byte character.
template <size_t N> void CopyField(char (&field)[N], const char* src)
{
    size_t n = 0;
    while (src[n] && n < N - 1) {
        // A lead byte at the very end of the text counts as one byte, so the scan cannot step over
        // the terminator.
        const size_t step = host::IsGbkLead(static_cast<unsigned char>(src[n])) && src[n + 1] ? 2 : 1;
        // With N = 20 and a double-byte character at n = 18, 18 + 2 exceeds 19, so the copy ends
        // at 18 bytes.
        if (n + step > N - 1)
            break;
        n += step;
    }
    std::memcpy(field, src, n);
    std::memset(field + n, 0, N - n);
}

// The hall's seats: the login request carries the 0-based seat in 16 bits.
const long long kMaxSeat = 0x10000;

// A whole decimal number (an optional sign, then digits only) inside [lo, hi].
BOOL ParseNumber(const char* text, long long lo, long long hi, long long* out)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // An empty text or a lone sign is refused here, since the loop below would accept it as 0.
    if (!*p)
        return FALSE;
    long long v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return FALSE;
        v = v * 10 + (*p - '0');
        // Testing after each digit keeps v at 2^32 or less before the next multiplication, so a
        // long run of digits cannot overflow the 64-bit value.
        if (v > (1ll << 32))
            return FALSE;
    }
    v = negative ? -v : v;
    if (v < lo || v > hi)
        return FALSE;
    *out = v;
    return TRUE;
}

// Seats, ports and the mode from the command line; the name says which argument failed.
BOOL ParseNumbers(const char* const* argv, int argc, LaunchParams& lp, const char** bad)
{
    long long seat = 0, port = 0, chatPort = 0, mode = 0;
    if (!ParseNumber(argv[1], 1, kMaxSeat, &seat)) {
        *bad = "seat";
        return FALSE;
    }
    if (!ParseNumber(argv[8], 1, 0xFFFF, &port)) {
        *bad = "server port";
        return FALSE;
    }
    // The hall passes 0 when there is no chat server.
    if (!ParseNumber(argv[11], 0, 0xFFFF, &chatPort)) {
        *bad = "chat port";
        return FALSE;
    }
    // Only the 15-entry form carries a mode; with 14 entries it stays 0.
    if (argc == 15 && !ParseNumber(argv[14], INT32_MIN, INT32_MAX, &mode)) {
        *bad = "mode";
        return FALSE;
    }
    // The hall counts seats from 1 and the record from 0: seat 5 becomes 4, the first onlooker.
    // The highest, 65536, becomes 65535 and still fits 16 bits.
    lp.nSeat = static_cast<int>(seat - 1);
    lp.wServerPort = static_cast<WORD>(port);
    lp.wChatPort = static_cast<WORD>(chatPort);
    lp.nMode = static_cast<int>(mode);
    return TRUE;
}

} // namespace

// The seat goes out as it stands. ParseLaunchParams takes one off the seat it reads, so a block
// meant for it must hold the hall's seat, counted from 1.
void EncodeLaunchParams(const LaunchParams& lp, BYTE (&out)[kSize])
{
    std::memset(out, 0, kSize);
    Put32(out + kSeat, lp.nSeat);
    PutText(out + kUserName, lp.szUserName);
    PutText(out + kNickName, lp.szNickName);
    PutText(out + kLoginField1, lp.szLoginField1);
    Put16(out + kLoginValue, lp.wLoginValue);
    PutText(out + kLoginField2, lp.szLoginField2);
    PutText(out + kServerHost, lp.szServerHost);
    Put16(out + kServerPort, lp.wServerPort);
    PutText(out + kReserved, lp.szReserved);
    PutText(out + kChatHost, lp.szChatHost);
    Put16(out + kChatPort, lp.wChatPort);
    PutText(out + kChatColumn3, lp.szChatColumn3);
    Put32(out + kChatColumn4, lp.nChatColumn4);
    Put32(out + kMode, lp.nMode);
}

// Undoes EncodeLaunchParams field by field and judges no value; the range checks on seat and port
// are left to ParseLaunchParams.
BOOL DecodeLaunchParams(const BYTE* data, size_t size, LaunchParams& lp)
{
    if (!data || size < kSize)
        return FALSE;
    lp.nSeat = Get32(data + kSeat);
    GetText(data + kUserName, lp.szUserName);
    GetText(data + kNickName, lp.szNickName);
    GetText(data + kLoginField1, lp.szLoginField1);
    lp.wLoginValue = Get16(data + kLoginValue);
    GetText(data + kLoginField2, lp.szLoginField2);
    GetText(data + kServerHost, lp.szServerHost);
    lp.wServerPort = Get16(data + kServerPort);
    GetText(data + kReserved, lp.szReserved);
    GetText(data + kChatHost, lp.szChatHost);
    lp.wChatPort = Get16(data + kChatPort);
    GetText(data + kChatColumn3, lp.szChatColumn3);
    lp.nChatColumn4 = Get32(data + kChatColumn4);
    lp.nMode = Get32(data + kMode);
    return TRUE;
}

BOOL ParseLaunchParams(CString* pWhy) { return ParseLaunchParams(__argc, __argv, pWhy); }

namespace {

// Returns FALSE so that a caller can log, report and leave in one statement. pWhy may be null; the
// log line is written either way.
BOOL Refuse(CString* pWhy, const CString& why)
{
    theLog.Printf("【ParseLaunchParams】%s", static_cast<LPCSTR>(why));
    if (pWhy)
        *pWhy = why;
    return FALSE;
}

} // namespace

BOOL ParseLaunchParams(int argc, const char* const* argv, CString* pWhy)
{
    CString why;
    if (!argv)
        return Refuse(pWhy, "no command line");
    LaunchParams lp;
    // The count includes the program name, so these are 13 or 14 real arguments.
    if (argc == 14 || argc == 15) {
        for (int i = 1; i < argc; ++i)
            if (!argv[i])
                return Refuse(pWhy, "no command line");
        // A seat below 1 would index the seat tables at -1; numbers that wrap would be worse.
        const char* bad = "";
        if (!ParseNumbers(argv, argc, lp, &bad)) {
            why.Format("bad %s on the command line", bad);
            return Refuse(pWhy, why);
        }
        CopyField(lp.szUserName, argv[2]);
        CopyField(lp.szNickName, argv[3]);
        CopyField(lp.szLoginField1, argv[4]);
        lp.wLoginValue = static_cast<WORD>(std::atol(argv[5]));
        CopyField(lp.szLoginField2, argv[6]);
        CopyField(lp.szServerHost, argv[7]);
        CopyField(lp.szReserved, argv[9]);
        CopyField(lp.szChatHost, argv[10]);
        CopyField(lp.szChatColumn3, argv[12]);
        lp.nChatColumn4 = static_cast<int>(std::atol(argv[13]));
        g_launchParams = lp;
        return TRUE;
    }
    if (argc != 2 || !argv[1]) {
        why.Format("%d launch arguments: the hall gives 13 or 14, or the name of its launch block", argc - 1);
        return Refuse(pWhy, why);
    }
    // A word such as --help would otherwise be looked up as the name of a block.
    if (argv[1][0] == '-') {
        why.Format("%s is no option: the client takes only the hall's launch arguments", argv[1]);
        return Refuse(pWhy, why);
    }
    HANDLE hMap = OpenFileMapping(FILE_MAP_READ, FALSE, argv[1]);
    if (!hMap) {
        why.Format("no launch block named %s (error %u)", argv[1], static_cast<unsigned>(GetLastError()));
        return Refuse(pWhy, why);
    }
    const BYTE* view = static_cast<const BYTE*>(MapViewOfFile(hMap, FILE_MAP_READ, 0, 0, kSize));
    if (!view) {
        // The reason is formatted before CloseHandle, which could change the last error.
        why.Format("the launch block %s cannot be read (error %u)", argv[1], static_cast<unsigned>(GetLastError()));
        CloseHandle(hMap);
        return Refuse(pWhy, why);
    }
    // Cannot fail here, as the view is not null and the size is exactly kSize. The fields are
    // copied, so the view can be unmapped before they are checked.
    DecodeLaunchParams(view, kSize, lp);
    UnmapViewOfFile(view);
    CloseHandle(hMap);
    // The seat is still the hall's own number here, 1 to 65536; it is lowered to the 0-based seat
    // only once the checks are done.
    if (lp.nSeat < 1 || lp.nSeat > kMaxSeat) {
        why.Format("bad seat %d in the launch block", lp.nSeat);
        return Refuse(pWhy, why);
    }
    if (lp.wServerPort == 0)
        return Refuse(pWhy, "bad server port 0 in the launch block");
    lp.nSeat -= 1;
    g_launchParams = lp;
    return TRUE;
}

const char* LaunchUsage()
{
    return "usage: tavk SEAT USER NICKNAME LOGIN1 VALUE LOGIN2 HOST PORT RESERVED CHATHOST CHATPORT CHAT3 CHAT4 "
           "[MODE]\n"
           "   or: tavk BLOCK\n"
           "The game hall starts the client so: SEAT 1 to 4 plays that seat and 5 to 8 watches seat SEAT - 4,\n"
           "HOST and PORT name the game server, BLOCK names the hall's shared launch block.\n"
           "./run.sh plays the hall, with the local table server when it is given no arguments.\n";
}

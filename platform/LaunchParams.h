// The launch record that the game hall hands over: on the command line, or as a 496-byte
// block in named shared memory. The block crosses processes, so its layout is fixed.
#pragma once

#include "host/base/cstring.h"
#include "host/base/types.h"

#include <cstddef>

struct LaunchParams {
    int nSeat = 0; // the hall's seat minus one: 0 to 3 players, 4 to 7 onlookers
    char szUserName[20] = {};
    char szNickName[20] = {};
    char szLoginField1[40] = {};
    WORD wLoginValue = 0;
    char szLoginField2[40] = {};
    char szServerHost[40] = {};
    WORD wServerPort = 0;
    char szReserved[256] = {};
    char szChatHost[40] = {};
    WORD wChatPort = 0;
    char szChatColumn3[16] = {};
    int nChatColumn4 = 0;
    int nMode = 0;
};

// Offsets of the shared block.
namespace LaunchParamsLayout {
constexpr size_t kSeat = 0;
constexpr size_t kUserName = 4;
constexpr size_t kNickName = 24;
constexpr size_t kLoginField1 = 44;
constexpr size_t kLoginValue = 84;
constexpr size_t kLoginField2 = 86;
constexpr size_t kServerHost = 126;
constexpr size_t kServerPort = 166;
constexpr size_t kReserved = 168;
constexpr size_t kChatHost = 424;
constexpr size_t kChatPort = 464;
constexpr size_t kChatColumn3 = 466;
constexpr size_t kChatColumn4 = 484;
constexpr size_t kMode = 488;
constexpr size_t kSize = 496;
static_assert(kUserName == kSeat + 4 && kNickName == kUserName + 20 && kLoginField1 == kNickName + 20);
static_assert(kLoginValue == kLoginField1 + 40 && kLoginField2 == kLoginValue + 2 && kServerHost == kLoginField2 + 40);
static_assert(kServerPort == kServerHost + 40 && kReserved == kServerPort + 2 && kChatHost == kReserved + 256);
static_assert(kChatPort == kChatHost + 40 && kChatColumn3 == kChatPort + 2 && kChatColumn4 == kChatColumn3 + 16 + 2);
static_assert(kMode == kChatColumn4 + 4 && kSize == kMode + 4 + 4);
} // namespace LaunchParamsLayout

// Little-endian, each field at its offset; the unnamed bytes (482-483, 492-495) are zero.
void EncodeLaunchParams(const LaunchParams& lp, BYTE (&out)[LaunchParamsLayout::kSize]);
// FALSE when fewer than 496 bytes are given. Every text ends inside its width.
BOOL DecodeLaunchParams(const BYTE* data, size_t size, LaunchParams& lp);

// The process-wide launch record.
extern LaunchParams g_launchParams;

// From the process's command line: 14 or 15 entries counting the program name, or two, the
// second naming the shared block. FALSE (the record unchanged, the reason in the log and in
// *pWhy) for any other count, a block that does not open or is short, or a seat below 1.
BOOL ParseLaunchParams(CString* pWhy = nullptr);
BOOL ParseLaunchParams(int argc, const char* const* argv, CString* pWhy = nullptr);
// The command line's forms, for a person who started the client by hand (ASCII lines).
const char* LaunchUsage();

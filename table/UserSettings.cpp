/*
 * Turns the table settings into a fixed byte image and back, one integer byte at a time, so the
 * image does not depend on the machine's byte order. Both directions use the same offsets, so
 * moving a field in one means moving it in the other. Neither keeps any state.
 */
#include "table/UserSettings.h"

#include <cstring>

namespace {

void PutInt(BYTE* p, int v)
{
    // Shifting an unsigned copy keeps negative values: -1 becomes four FF bytes.
    const DWORD u = static_cast<DWORD>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(u >> (8 * i));
}

int GetInt(const BYTE* p)
{
    DWORD u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<DWORD>(p[i]) << (8 * i);
    return static_cast<int>(u);
}

constexpr size_t kPath = 12;
// Three ints fill bytes 0 to 11, the path 12 to 271, the tail 272 to 291.
constexpr size_t kTail = kPath + 260;

} // namespace

void EncodeUserSettings(const UserSettings& in, BYTE (&out)[USER_SETTINGS_SIZE])
{
    std::memset(out, 0, sizeof out);
    PutInt(out + 0, in.Watchable);
    PutInt(out + 4, in.EnableSound);
    PutInt(out + 8, in.EnableAnimate);
    const size_t n = strnlen(in.SnapshotPath, sizeof in.SnapshotPath - 1);
    std::memcpy(out + kPath, in.SnapshotPath, n);
    const int tail[5] = { in.ThemeSound, in.Language, in.ListenMode, in.ShowItemTip, in.ShowFlash };
    for (int i = 0; i < 5; ++i)
        PutInt(out + kTail + 4 * i, tail[i]);
}

BOOL DecodeUserSettings(const BYTE* data, size_t len, UserSettings* out)
{
    if (!data || !out || len < USER_SETTINGS_SIZE)
        return FALSE;
    std::memset(out, 0, sizeof *out);
    out->Watchable = GetInt(data + 0);
    out->EnableSound = GetInt(data + 4);
    out->EnableAnimate = GetInt(data + 8);
    // The 260th byte stays 0 from the memset and ends the path.
    std::memcpy(out->SnapshotPath, data + kPath, sizeof out->SnapshotPath - 1);
    out->ThemeSound = GetInt(data + kTail);
    out->Language = GetInt(data + kTail + 4);
    out->ListenMode = GetInt(data + kTail + 8);
    out->ShowItemTip = GetInt(data + kTail + 12);
    out->ShowFlash = GetInt(data + kTail + 16);
    return TRUE;
}

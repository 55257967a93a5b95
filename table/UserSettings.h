// The user's table settings: kept by the main frame, stored in the profile section "Settings",
// and sent whole to the server, so their 292-byte image is also a wire record.
#pragma once

#include "host/base/types.h"

#include <cstddef>

struct UserSettings {
    int Watchable;
    int EnableSound;
    int EnableAnimate;
    char SnapshotPath[260];
    int ThemeSound;
    int Language;
    int ListenMode;
    int ShowItemTip;
    int ShowFlash;
};

constexpr size_t USER_SETTINGS_SIZE = 292;
static_assert(sizeof(UserSettings) == USER_SETTINGS_SIZE, "wire record");

// Little-endian: the three leading ints, the path NUL-terminated in its 260 bytes (zero-filled
// after the text), then the five ints.
void EncodeUserSettings(const UserSettings& in, BYTE (&out)[USER_SETTINGS_SIZE]);
// FALSE for fewer than 292 bytes; a path without its terminator is cut to 259 bytes.
BOOL DecodeUserSettings(const BYTE* data, size_t len, UserSettings* out);

// The avatar control wrapper and the placement of the 150 x 190 control in its frame.
#pragma once

#include "host/base/geometry.h"
#include "host/gdi/object.h"
#include "platform/ControlWrapper.h"

#define ZKAVATAR_CLSID "{26174E2F-0B86-4D78-812B-A8063CBF4333}"

enum ZKAvatarDispId : DISPID {
    kAvatarReset = 1,
    kAvatarSetDescriptor = 8,
    kAvatarShowBadge = 10,
    kAvatarSet12 = 12,
    kAvatarSetState = 14,
    kAvatarSet20 = 20,
    kAvatarDrawTo = 23,
};

constexpr int kAvatarControlWidth = 150;
constexpr int kAvatarControlHeight = 190;
constexpr int kAvatarDescriptorSize = 116;

class CZKAvatar : public CControlWrapper {
    DECLARE_DYNAMIC(CZKAvatar)
public:
    LPCSTR GetClsid() const override { return ZKAVATAR_CLSID; }

    LONG Reset(SHORT* value); // dispatch 1, by reference
    LONG SetDescriptor(const void* data, LONG size);
    // A badge bitmap (by reference, none to clear) and its place in the control.
    LONG ShowBadge(SHORT x, SHORT y, SHORT width, SHORT height, LONG* bitmap);
    LONG Set12(LONG value);
    LONG SetState(LONG state);
    LONG Set20(LONG value);
    // The control draws itself into the context.
    LONG DrawTo(HDC dc, LONG x, LONG y, LONG xOffset, LONG yOffset, LONG width, LONG height);
};

// The control's top-left in an inner area of w x h: centred across, and by the height table down.
POINT AvatarPlacement(int w, int h);
// The badge bitmap id for the badge flags, 0 when no badge shows.
UINT AvatarBadgeBitmap(DWORD flags);
// The badge's place in control coordinates: the bottom right of the part of the control that
// shows in the inner area.
POINT AvatarBadgePlace(int w, int h, POINT controlOffset, SIZE bitmap);

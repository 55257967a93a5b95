/*
 * Forwards calls to the avatar control by dispatch id and works out where the control and its
 * badge go in their frame. AvatarPlacement gives the control's offset in the form that
 * AvatarBadgePlace takes as controlOffset.
 */
#include "platform/ZKAvatar.h"

#include <cstdlib>

IMPLEMENT_DYNAMIC(CZKAvatar, CWnd)

using host::DispArg;

LONG CZKAvatar::Reset(SHORT* value) { return InvokeLong(kAvatarReset, { DispArg::I2Ref(value) }); }

LONG CZKAvatar::SetDescriptor(const void* data, LONG size)
{
    return InvokeLong(kAvatarSetDescriptor, { DispArg::Ptr(data), DispArg::I4(size) });
}

LONG CZKAvatar::ShowBadge(SHORT x, SHORT y, SHORT width, SHORT height, LONG* bitmap)
{
    return InvokeLong(kAvatarShowBadge,
        { DispArg::I2(x), DispArg::I2(y), DispArg::I2(width), DispArg::I2(height), DispArg::I4Ref(bitmap) });
}

LONG CZKAvatar::Set12(LONG value) { return InvokeLong(kAvatarSet12, { DispArg::I4(value) }); }

LONG CZKAvatar::SetState(LONG state) { return InvokeLong(kAvatarSetState, { DispArg::I4(state) }); }

LONG CZKAvatar::Set20(LONG value) { return InvokeLong(kAvatarSet20, { DispArg::I4(value) }); }

LONG CZKAvatar::DrawTo(HDC dc, LONG x, LONG y, LONG xOffset, LONG yOffset, LONG width, LONG height)
{
    return InvokeLong(kAvatarDrawTo,
        { DispArg::I4(HandleToLong32(dc)), DispArg::I4(x), DispArg::I4(y), DispArg::I4(xOffset), DispArg::I4(yOffset),
            DispArg::I4(width), DispArg::I4(height), DispArg::I4(0), DispArg::I4(0) });
}

POINT AvatarPlacement(int w, int h)
{
    POINT pt;
    pt.x = (w - kAvatarControlWidth) / 2;
    // The first branches meet at their limits: h = 54 gives -27, which holds up to 78, then y
    // rises slowly to -22 at 144, where the next branch starts. At h = 100, 5 * (78 - 100) / 61 is
    // -1, so y is -26.
    if (h <= 54)
        pt.y = h / 2 - 54;
    else if (h <= 78)
        pt.y = -27;
    else if (h <= 144)
        pt.y = -(27 + 5 * (78 - h) / 61);
    else if (h <= 190)
        pt.y = (h - 144) / 2 - 22;
    else
        pt.y = (h - 190) / 2;
    return pt;
}

UINT AvatarBadgeBitmap(DWORD flags)
{
    // The first match wins, so the order of the tests is the priority: flags 0x6 give 29709, not
    // 29708.
    if (flags & 0x40)
        return 29713;
    if (flags & 0x4)
        return 29709;
    if (flags & (0x20 | 0x10))
        return 29712;
    if (flags & 0x2)
        return 29708;
    return 0;
}

POINT AvatarBadgePlace(int w, int h, POINT controlOffset, SIZE bitmap)
{
    POINT pt;
    // A negative offset hides that much of the control's left side, so it is added back: w = 100,
    // offset -25 and a bitmap 20 wide give x = 105.
    pt.x = w + (controlOffset.x < 0 ? -controlOffset.x : 0) - bitmap.cx;
    pt.y = h + (controlOffset.y < 0 ? -controlOffset.y : 0) - bitmap.cy;
    return pt;
}

// The point test the table window and the game windows share: every border of the rectangle
// belongs to it, unlike PtInRect, which leaves out the right and bottom edges.
#pragma once

#include "host/base/geometry.h"

inline BOOL PtInRectIncl(int x, int y, const RECT& rc)
{
    return x >= rc.left && x <= rc.right && y >= rc.top && y <= rc.bottom;
}

/*
 * Does the arithmetic on plain RECTs, plus one rounded multiply and divide. The calls that write a
 * rectangle refuse null pointers with FALSE. Intersection, union and subtraction rest on
 * IsRectEmpty, and store all zeros and return FALSE when nothing is left. They read their sources
 * before writing dst, so dst may also be a source.
 */
#include "host/base/geometry.h"

#include <algorithm>

BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom)
{
    if (!rc)
        return FALSE;
    *rc = RECT { left, top, right, bottom };
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src)
{
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}

// Zero or negative width or height counts as empty, and so does a null pointer.
BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }

// The right and bottom edges are outside: {0, 0, 10, 10} holds (9, 9) but not (10, 10).
BOOL PtInRect(const RECT* rc, POINT pt)
{
    return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

BOOL OffsetRect(LPRECT rc, int dx, int dy)
{
    if (!rc)
        return FALSE;
    rc->left += dx;
    rc->right += dx;
    rc->top += dy;
    rc->bottom += dy;
    return TRUE;
}

// Each side moves, so the width changes by 2 * dx; negative amounts shrink and can leave an
// inverted rectangle, which counts as empty.
BOOL InflateRect(LPRECT rc, int dx, int dy)
{
    if (!rc)
        return FALSE;
    rc->left -= dx;
    rc->right += dx;
    rc->top -= dy;
    rc->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    RECT r { std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
        std::min(a->bottom, b->bottom) };
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // An empty source is left out, so its coordinates can't stretch the result: {0, 0, 0, 0} with
    // {5, 5, 9, 9} gives {5, 5, 9, 9}.
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        SetRectEmpty(dst);
        return FALSE;
    }
    if (ea) {
        *dst = *b;
        return TRUE;
    }
    if (eb) {
        *dst = *a;
        return TRUE;
    }
    *dst = RECT { std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
        std::max(a->bottom, b->bottom) };
    return TRUE;
}

BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    RECT r = *a;
    RECT inter;
    // From {0, 0, 10, 10}, {6, -5, 20, 20} overlaps in {6, 0, 10, 10}: full height and touching
    // the right side, so right becomes 6. Full cover moves left onto right, which the empty test
    // below catches.
    if (IntersectRect(&inter, a, b)) {
        // Only a cut that leaves a rectangle changes it: the subtrahend spans one whole side.
        if (inter.top == r.top && inter.bottom == r.bottom) {
            if (inter.left == r.left)
                r.left = inter.right;
            else if (inter.right == r.right)
                r.right = inter.left;
        } else if (inter.left == r.left && inter.right == r.right) {
            if (inter.top == r.top)
                r.top = inter.bottom;
            else if (inter.bottom == r.bottom)
                r.bottom = inter.top;
        }
    }
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    if (!a || !b)
        return FALSE;
    // Two empty rectangles are equal whatever their coordinates.
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea || eb)
        return ea && eb;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0)
        return -1;
    const long long product = static_cast<long long>(nNumber) * nNumerator;
    // Division truncates: 5 * 1 / 2 gives q 2, r 1, stepped to 3. The step's sign comes from the
    // operands, because q may be 0, as in -1 * 1 / 2, which gives -1.
    long long q = product / nDenominator;
    const long long r = product % nDenominator;
    // away from zero at a half or more
    if (r != 0 && 2 * (r < 0 ? -r : r) >= (nDenominator < 0 ? -static_cast<long long>(nDenominator) : nDenominator))
        q += (product < 0) != (nDenominator < 0) ? -1 : 1;
    if (q > 0x7FFFFFFFLL || q < -0x7FFFFFFFLL - 1)
        return -1;
    return static_cast<int>(q);
}

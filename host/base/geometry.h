// RECT, POINT and SIZE with the class library's CRect, CPoint and CSize.
#pragma once

#include "host/base/types.h"

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;
typedef const POINT* LPCPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

// The field order matters: TopLeft and BottomRight view left, top and right, bottom as the x and y
// of a point.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINTS {
    SHORT x;
    SHORT y;
} POINTS;

BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom);
// number * numerator / denominator in 64 bits, rounded half away from zero; -1 for a denominator
// of 0 or a result outside the int range.
int MulDiv(int nNumber, int nNumerator, int nDenominator);
BOOL SetRectEmpty(LPRECT rc);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL IsRectEmpty(const RECT* rc);
BOOL PtInRect(const RECT* rc, POINT pt);
BOOL OffsetRect(LPRECT rc, int dx, int dy);
BOOL InflateRect(LPRECT rc, int dx, int dy);
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);

// Adds constructors and operators to the plain struct but no data, so a CSize can be passed
// wherever a SIZE is taken.
class CSize : public tagSIZE {
public:
    CSize()
        : tagSIZE { 0, 0 }
    {
    }
    CSize(int x, int y)
        : tagSIZE { x, y }
    {
    }
    CSize(SIZE s)
        : tagSIZE(s)
    {
    }
    BOOL operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
    BOOL operator!=(SIZE s) const { return !(*this == s); }
    CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
    CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
    void operator+=(SIZE s)
    {
        cx += s.cx;
        cy += s.cy;
    }
    void operator-=(SIZE s)
    {
        cx -= s.cx;
        cy -= s.cy;
    }
};

class CPoint : public tagPOINT {
public:
    CPoint()
        : tagPOINT { 0, 0 }
    {
    }
    CPoint(int x0, int y0)
        : tagPOINT { x0, y0 }
    {
    }
    CPoint(POINT p)
        : tagPOINT(p)
    {
    }
    CPoint(SIZE s)
        : tagPOINT { s.cx, s.cy }
    {
    }
    // From a message's lParam: low word x, high word y, both signed.
    explicit CPoint(LPARAM lParam)
        : tagPOINT { (SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam) }
    {
    }
    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void SetPoint(int x0, int y0)
    {
        x = x0;
        y = y0;
    }
    BOOL operator==(POINT p) const { return x == p.x && y == p.y; }
    BOOL operator!=(POINT p) const { return !(*this == p); }
    CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    // The distance between two points is a size, while a point less a size is again a point; the
    // operand's type picks the overload.
    CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator-() const { return CPoint(-x, -y); }
    void operator+=(POINT p) { Offset(p); }
    void operator+=(SIZE s) { Offset(s.cx, s.cy); }
    void operator-=(POINT p) { Offset(-p.x, -p.y); }
    void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
};

class CRect : public tagRECT {
public:
    CRect()
        : tagRECT { 0, 0, 0, 0 }
    {
    }
    CRect(int l, int t, int r, int b)
        : tagRECT { l, t, r, b }
    {
    }
    CRect(const RECT& rc)
        : tagRECT(rc)
    {
    }
    // A null pointer gives the all-zero rectangle instead of being dereferenced.
    CRect(const RECT* rc)
        : tagRECT(rc ? *rc : RECT { 0, 0, 0, 0 })
    {
    }
    // The second argument's type decides its meaning: (10, 10) with a SIZE of (5, 5) gives {10,
    // 10, 15, 15}, while a POINT is taken as the bottom right corner itself.
    CRect(POINT pt, SIZE sz)
        : tagRECT { pt.x, pt.y, pt.x + sz.cx, pt.y + sz.cy }
    {
    }
    CRect(POINT tl, POINT br)
        : tagRECT { tl.x, tl.y, br.x, br.y }
    {
    }

    // Negative while left and right are inverted; NormalizeRect puts them in order.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Returns a view of the rectangle's own fields, not a copy: changing the point moves that
    // corner alone, and the reference lasts no longer than the rectangle.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
    // Integer division rounds towards zero, so an odd sum loses its half: 0 and 5 give 2, -5 and 0
    // give -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Lets a CRect be passed straight to the free functions that take a rectangle pointer; they
    // then work on this object itself.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    // The leading :: is needed here and below: inside the class the plain name finds the member,
    // which hides the free function.
    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Stricter than IsRectEmpty: {5, 5, 5, 5} is empty but not null.
    BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    BOOL PtInRect(POINT pt) const { return ::PtInRect(this, pt); }
    void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    // A null src leaves this rectangle as it was, and the caller isn't told.
    void CopyRect(LPCRECT src) { ::CopyRect(this, src); }
    BOOL EqualRect(LPCRECT rc) const { return ::EqualRect(this, rc); }
    void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
    void InflateRect(SIZE s) { ::InflateRect(this, s.cx, s.cy); }
    // Takes an amount for each side, where the two-argument form moves opposite sides by the same
    // amount.
    void InflateRect(int l, int t, int r, int b)
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    // Shrinking is inflating by negated amounts: {0, 0, 10, 10} deflated by 2, 3 becomes {2, 3, 8,
    // 7}.
    void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
    void DeflateRect(SIZE s) { ::InflateRect(this, -s.cx, -s.cy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    // Reads rc as four margins, not as an area; it must not be null.
    void DeflateRect(LPCRECT rc) { DeflateRect(rc->left, rc->top, rc->right, rc->bottom); }
    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
    void OffsetRect(SIZE s) { ::OffsetRect(this, s.cx, s.cy); }
    void MoveToX(int x)
    {
        // right has to be set first, as Width() still needs the old left. Moving 10..30 to 5 gives
        // right = 20 + 5 = 25, then left = 5.
        right = Width() + x;
        left = x;
    }
    void MoveToY(int y)
    {
        bottom = Height() + y;
        top = y;
    }
    void MoveToXY(int x, int y)
    {
        MoveToX(x);
        MoveToY(y);
    }
    void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
    // Swaps inverted edges, so {30, 0, 10, 5} becomes {10, 0, 30, 5}. Until then the rectangle
    // counts as empty, holds no point and is ignored by a union.
    void NormalizeRect()
    {
        if (left > right) {
            LONG t = left;
            left = right;
            right = t;
        }
        if (top > bottom) {
            LONG t = top;
            top = bottom;
            bottom = t;
        }
    }
    // This object receives the result and may also be passed as a or b; when nothing is shared it
    // becomes all zeros.
    BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
    BOOL SubtractRect(LPCRECT a, LPCRECT b) { return ::SubtractRect(this, a, b); }

    // Follows EqualRect, so two empty rectangles compare equal even when their fields differ.
    BOOL operator==(const RECT& rc) const { return ::EqualRect(this, &rc); }
    BOOL operator!=(const RECT& rc) const { return !::EqualRect(this, &rc); }
    void operator+=(POINT p) { OffsetRect(p); }
    void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
    void operator&=(const RECT& rc) { ::IntersectRect(this, this, &rc); }
    // An empty rc doesn't change a non-empty rectangle, so bounds can be gathered by starting from
    // a default CRect: the first non-empty rc replaces it.
    void operator|=(const RECT& rc) { ::UnionRect(this, this, &rc); }
    CRect operator+(POINT p) const
    {
        CRect r(*this);
        r.OffsetRect(p);
        return r;
    }
    CRect operator-(POINT p) const
    {
        CRect r(*this);
        r.OffsetRect(-p.x, -p.y);
        return r;
    }
    // Leaves both operands alone; without an overlap the result is all zeros.
    CRect operator&(const RECT& rc) const
    {
        CRect r;
        ::IntersectRect(&r, this, &rc);
        return r;
    }
    CRect operator|(const RECT& rc) const
    {
        CRect r;
        ::UnionRect(&r, this, &rc);
        return r;
    }
};

// A field or virtual method added to a wrapper would change its size and stop the build here, as
// the pointer casts above need the plain layout.
static_assert(sizeof(RECT) == 16 && sizeof(CRect) == 16 && sizeof(CPoint) == 8 && sizeof(CSize) == 8);

// Regions: sets of pixels kept as y-x banded rectangles, and CRgn.
#pragma once

#include "host/gdi/object.h"

// Both a failure code and the bottom of the region types: any valid region, even an empty one,
// gives a nonzero type.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

// CombineRgn checks a mode by the range RGN_AND to RGN_COPY, so the values must stay contiguous
// with these two at the ends.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// The only fill modes CreatePolygonRgn accepts; they differ only where an outline overlaps itself.
#define ALTERNATE 1
#define WINDING 2

#define RDH_RECTANGLES 1

// dwSize tells a reader where the rectangles begin and nCount how many follow. GetRegionData fills
// in nRgnSize and rcBound, but ExtCreateRegion reads neither.
typedef struct _RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
} RGNDATAHEADER, *PRGNDATAHEADER;

// Buffer marks the start of nCount RECTs. Size an allocation from a GetRegionData call with null
// data, not from sizeof(RGNDATA), which has no room for them.
typedef struct _RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1];
} RGNDATA, *PRGNDATA, *LPRGNDATA;

// The identity has eM11 and eM22 at 1 and the other four at 0; ExtCreateRegion compares exactly.
typedef struct tagXFORM {
    FLOAT eM11;
    FLOAT eM12;
    FLOAT eM21;
    FLOAT eM22;
    FLOAT eDx;
    FLOAT eDy;
} XFORM;

// Four DWORDs and a RECT, so that the rectangles GetRegionData writes start at byte 32, the dwSize
// it reports.
static_assert(sizeof(RGNDATAHEADER) == 32);

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse, int heightEllipse);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rc);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
// Only the identity transform (or none) is taken; the rectangles may overlap.
HRGN ExtCreateRegion(const XFORM* xform, DWORD count, const RGNDATA* data);
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT rc);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// Bytes written (or needed when data is null or too small: then 0 when data is given).
DWORD GetRegionData(HRGN rgn, DWORD count, LPRGNDATA data);

class CDC;

// Thin wrapper over the global functions. The Create methods attach a new handle, while the others
// act on the one already held, so a region must be created before it can be combined, moved or
// set.
class CRgn : public CGdiObject {
public:
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN rgn) { return host::gdi::TempWrapperOf<CRgn>(rgn); }
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(LPCRECT rc) { return Attach(::CreateRectRgnIndirect(rc)); }
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h)
    {
        return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
    }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    BOOL CreatePolygonRgn(const POINT* points, int count, int mode)
    {
        return Attach(::CreatePolygonRgn(points, count, mode));
    }
    // count is the size of data in bytes, not the number of rectangles.
    BOOL CreateFromData(const XFORM* xf, int count, const RGNDATA* data)
    {
        return Attach(::ExtCreateRegion(xf, static_cast<DWORD>(count), data));
    }
    // A null CRgn becomes a null handle, so b may be left out for RGN_COPY.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode)
    {
        return ::CombineRgn(
            *this, a ? static_cast<HRGN>(a->m_hObject) : nullptr, b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
    }
    // Unlike CombineRgn, this dereferences src without a test, so it must not be null.
    int CopyRgn(const CRgn* src) { return ::CombineRgn(*this, static_cast<HRGN>(src->m_hObject), nullptr, RGN_COPY); }
    BOOL EqualRgn(const CRgn* other) const { return ::EqualRgn(*this, static_cast<HRGN>(other->m_hObject)); }
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
    int OffsetRgn(POINT pt) { return ::OffsetRgn(*this, pt.x, pt.y); }
    int GetRgnBox(LPRECT rc) const { return ::GetRgnBox(*this, rc); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT pt) const { return ::PtInRegion(*this, pt.x, pt.y); }
    BOOL RectInRegion(LPCRECT rc) const { return ::RectInRegion(*this, rc); }
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
    void SetRectRgn(LPCRECT rc) { ::SetRectRgn(*this, rc->left, rc->top, rc->right, rc->bottom); }
    // Takes the buffer first and its size second, the reverse of the global function. Pass null
    // data to learn the size needed.
    int GetRegionData(LPRGNDATA data, int count) const
    {
        return static_cast<int>(::GetRegionData(*this, static_cast<DWORD>(count), data));
    }
};

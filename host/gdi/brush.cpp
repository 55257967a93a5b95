/*
 * Turns colours, hatch styles, bitmaps and pen settings into shared Brush and Pen objects and
 * gives callers a handle to each through IssueHandle. The indirect creators only unpack a struct
 * and forward to the direct ones, so range checks and colour masking stay in one place. System
 * colours come from one fixed table, which also feeds a set of shared brushes built on first use.
 * Bad input gives a null handle, or 0 from GetSysColor.
 */
#include "host/gdi/internal.h"

#include "host/base/error.h"

#include <cstring>

using namespace host;
using namespace host::gdi;

namespace {

// The classic scheme.
const COLORREF kSysColours[31] = {
    RGB(212, 208, 200),
    RGB(58, 110, 165),
    RGB(10, 36, 106),
    RGB(128, 128, 128),
    RGB(212, 208, 200),
    RGB(255, 255, 255),
    RGB(0, 0, 0),
    RGB(0, 0, 0),
    RGB(0, 0, 0),
    RGB(255, 255, 255),
    RGB(212, 208, 200),
    RGB(212, 208, 200),
    RGB(128, 128, 128),
    RGB(10, 36, 106),
    RGB(255, 255, 255),
    RGB(212, 208, 200),
    RGB(128, 128, 128),
    RGB(128, 128, 128),
    RGB(0, 0, 0),
    RGB(212, 208, 200),
    RGB(255, 255, 255),
    RGB(64, 64, 64),
    RGB(212, 208, 200),
    RGB(0, 0, 0),
    RGB(255, 255, 225),
    RGB(181, 181, 181),
    RGB(0, 0, 128),
    RGB(166, 202, 240),
    RGB(192, 192, 192),
    RGB(10, 36, 106),
    RGB(212, 208, 200),
};

HBRUSH IssueBrush(std::shared_ptr<Brush> b) { return static_cast<HBRUSH>(IssueHandle(HandleKind::GdiBrush, b)); }

} // namespace

HBRUSH CreateSolidBrush(COLORREF colour)
{
    auto b = std::make_shared<Brush>();
    // The mask drops the top byte, so 0x01FFFFFF is stored as 0x00FFFFFF.
    b->m_lb = { BS_SOLID, colour & 0xFFFFFF, 0 };
    return IssueBrush(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto b = std::make_shared<Brush>();
    b->m_lb = { BS_HATCHED, colour & 0xFFFFFF, static_cast<ULONG_PTR>(hatch) };
    return IssueBrush(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    auto src = LookupBitmap(bitmap);
    if (!src)
        return nullptr;
    auto copy = NewBitmap(src->m_nWidth, src->m_nHeight, src->m_nBpp, true, src->m_bDibSection);
    if (!copy)
        return nullptr;
    // The masks, shifts and bit counts go along with the colour table because the rows are copied
    // raw and must decode as they did in the source.
    std::memcpy(copy->m_aMask, src->m_aMask, sizeof(src->m_aMask));
    std::memcpy(copy->m_aShift, src->m_aShift, sizeof(src->m_aShift));
    std::memcpy(copy->m_aBits, src->m_aBits, sizeof(src->m_aBits));
    copy->SetColours(src->m_vColours.data(), static_cast<int>(src->m_vColours.size()));
    // Row() is asked on both sides, so the two bitmaps need not store their rows in the same
    // order.
    for (int y = 0; y < src->m_nHeight; ++y)
        std::memcpy(copy->Row(y), src->Row(y), static_cast<size_t>(src->m_nStride));
    auto b = std::make_shared<Brush>();
    b->m_lb = { BS_PATTERN, 0, 0 };
    b->m_pattern = copy;
    return IssueBrush(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb)
        return nullptr;
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    // A null brush is the shared stock object, not a new one.
    case BS_NULL:
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default:
        return nullptr;
    }
}

DWORD GetSysColor(int index)
{
    // Valid indexes are 0 to 30. The 0 for a bad index is also black, which index 6 returns
    // properly, so callers cannot tell the two apart.
    if (index < 0 || index >= static_cast<int>(sizeof(kSysColours) / sizeof(kSysColours[0])))
        return 0;
    return kSysColours[index];
}

HBRUSH GetSysColorBrush(int index)
{
    constexpr int n = sizeof(kSysColours) / sizeof(kSysColours[0]);
    if (index < 0 || index >= n)
        return nullptr;
    // The static initialiser runs once, and the array is never freed, so repeated calls for an
    // index return the same handle.
    static HBRUSH* s_brushes = [] {
        auto* a = new HBRUSH[n];
        for (int i = 0; i < n; ++i) {
            auto b = std::make_shared<Brush>();
            b->m_bStock = true;
            b->m_lb = { BS_SOLID, kSysColours[i], 0 };
            a[i] = IssueBrush(b);
        }
        return a;
    }();
    return s_brushes[index];
}

HPEN CreatePen(int style, int width, COLORREF colour)
{
    int kind = style & PS_STYLE_MASK;
    if (kind > PS_INSIDEFRAME)
        return nullptr;
    auto p = std::make_shared<Pen>();
    // The full style is stored, not just the masked kind. A negative width becomes 0.
    p->m_lp = { static_cast<UINT>(style), { width < 0 ? 0 : width, 0 }, colour & 0xFFFFFF };
    return static_cast<HPEN>(IssueHandle(HandleKind::GdiPen, p));
}

HPEN CreatePenIndirect(const LOGPEN* lp)
{
    if (!lp)
        return nullptr;
    return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

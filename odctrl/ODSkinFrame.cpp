/*
 * Paints a skinned border in layers and builds the matching window region from the same pictures.
 * Border widths size only the solid strips, while edge and corner pictures are placed by their own
 * frame sizes, so the two can differ. Drawing and region share the corner rectangles but not the
 * edge rectangles.
 */
#include "odctrl/ODSkinFrame.h"

#include "odctrl/ODMemDC.h"

#include "host/gdi/brush.h"
#include "host/gdi/region.h"

CODSkinFrame::CODSkinFrame()
    : m_crFrame { GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW),
        GetSysColor(COLOR_3DDKSHADOW) }
    , m_nFlag(1)
    , m_anBorder { 2, 2, 2, 2 }
{
}

CODSkinFrame::~CODSkinFrame() = default;

// The picture keeps its own size and touches its corner of the rectangle: an 8 by 6 right-bottom
// picture in (0, 0, 100, 50) gives (92, 44, 100, 50). The index must be 0 to 3, as it is used on
// the array before the switch.
RECT CODSkinFrame::CornerRect(const RECT& r, int corner)
{
    const SIZE s = m_imgCorner[corner].GetFrameSize();
    switch (corner) {
    case kLeftTop:
        return RECT { r.left, r.top, r.left + s.cx, r.top + s.cy };
    case kRightTop:
        return RECT { r.right - s.cx, r.top, r.right, r.top + s.cy };
    case kLeftBottom:
        return RECT { r.left, r.bottom - s.cy, r.left + s.cx, r.bottom };
    default:
        return RECT { r.right - s.cx, r.bottom - s.cy, r.right, r.bottom };
    }
}

int CODSkinFrame::Draw(CDC* dc, const RECT* rect, int state)
{
    // Four zero widths turn the pictures off as well, not just the strips.
    if (!dc || !rect || (!m_anBorder[0] && !m_anBorder[1] && !m_anBorder[2] && !m_anBorder[3]))
        return 0;
    const RECT& r = *rect;
    ODFillBorder(dc, r, RECT { m_anBorder[0], m_anBorder[1], m_anBorder[2], m_anBorder[3] }, m_crFrame[0]);
    const SIZE left = m_imgEdge[kLeft].GetFrameSize(), right = m_imgEdge[kRight].GetFrameSize();
    const SIZE top = m_imgEdge[kTop].GetFrameSize(), bottom = m_imgEdge[kBottom].GetFrameSize();
    const RECT edges[4] = {
        { r.left, r.top, r.left + left.cx, r.bottom },
        { r.right - right.cx, r.top, r.right, r.bottom },
        { r.left, r.top, r.right, r.top + top.cy },
        { r.left, r.bottom - bottom.cy, r.right, r.bottom },
    };
    for (int i = 0; i < 4; ++i) {
        m_imgEdge[i].SetDrawMode(1);
        m_imgEdge[i].Draw(dc, &edges[i], state);
    }
    // The edges run the full length of their sides, so the corners must come last to cover the
    // edges' ends.
    for (int i = 0; i < 4; ++i) {
        const RECT c = CornerRect(r, i);
        m_imgCorner[i].Draw(dc, &c, state);
    }
    return 1;
}

void CODSkinFrame::SetBorderWidths(RECT* old, const RECT* widths)
{
    // The old widths are written before the new ones are read, so the two pointers must name
    // different rectangles. Either may be null, to only read or only set.
    if (old)
        *old = RECT { m_anBorder[0], m_anBorder[1], m_anBorder[2], m_anBorder[3] };
    if (widths) {
        m_anBorder[0] = widths->left;
        m_anBorder[1] = widths->top;
        m_anBorder[2] = widths->right;
        m_anBorder[3] = widths->bottom;
    }
}

COLORREF CODSkinFrame::SetColor(COLORREF colour, int index)
{
    if (index < 0 || index > 3)
        return static_cast<COLORREF>(-1);
    const COLORREF old = m_crFrame[index];
    m_crFrame[index] = colour;
    return old;
}

HRGN CODSkinFrame::GetWindowRegion(const RECT* rect)
{
    if (!rect)
        return nullptr;
    const RECT& r = *rect;
    const SIZE lt = m_imgCorner[kLeftTop].GetFrameSize(), rt = m_imgCorner[kRightTop].GetFrameSize();
    const SIZE lb = m_imgCorner[kLeftBottom].GetFrameSize(), rb = m_imgCorner[kRightBottom].GetFrameSize();
    const SIZE left = m_imgEdge[kLeft].GetFrameSize(), right = m_imgEdge[kRight].GetFrameSize();
    const SIZE top = m_imgEdge[kTop].GetFrameSize(), bottom = m_imgEdge[kBottom].GetFrameSize();
    // Unlike in Draw, the edges stop at the corners. In a union, an edge running under a corner
    // would fill in the parts that the corner's key leaves out.
    const RECT edges[4] = {
        { r.left, r.top + lt.cy, r.left + left.cx, r.bottom - lb.cy },
        { r.right - right.cx, r.top + rt.cy, r.right, r.bottom - rb.cy },
        { r.left + lt.cx, r.top, r.right - rt.cx, r.top + top.cy },
        { r.left + lb.cx, r.bottom - bottom.cy, r.right - rb.cx, r.bottom },
    };
    HRGN all = nullptr;
    auto join = [&all](HRGN piece) { ODJoinRegion(all, piece); };
    for (int i = 0; i < 4; ++i) {
        const RECT c = CornerRect(r, i);
        join(m_imgCorner[i].GetRegion(&c, 0));
    }
    for (int i = 0; i < 4; ++i)
        join(m_imgEdge[i].GetRegion(&edges[i], 0));
    if (all)
        OffsetRgn(all, r.left, r.top);
    return all;
}

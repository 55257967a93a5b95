// A frame painter without a window: four solid border strips and eight skin pictures (four edges
// tiled along the sides, four corners) around a rectangle, and the window region the pictures'
// key leaves.
#pragma once

#include "odctrl/ODImage.h"

class CODSkinFrame {
public:
    enum { kLeft, kRight, kTop, kBottom };
    enum { kLeftTop, kRightTop, kLeftBottom, kRightBottom };

    CODSkinFrame();
    virtual ~CODSkinFrame();

    // 0 without border widths, else 1; the pictures are drawn in the given state row.
    virtual int Draw(CDC* dc, const RECT* rect, int state = 0);
    // The widths from the rectangle's left, top, right and bottom; the previous ones into old.
    void SetBorderWidths(RECT* old, const RECT* widths);
    // Colour 0 to 3 (0 fills the strips); the previous colour, or -1 for another index.
    COLORREF SetColor(COLORREF colour, int index);
    // The union of the pictures' keyed parts placed around the rectangle; null when none has one.
    HRGN GetWindowRegion(const RECT* rect);

    COLORREF m_crFrame[4];
    int m_nFlag;
    int m_anBorder[4]; // left, top, right, bottom
    CODImage m_imgEdge[4]; // left, right, top, bottom
    CODImage m_imgCorner[4]; // left-top, right-top, left-bottom, right-bottom

private:
    // The corner rectangles of Draw.
    RECT CornerRect(const RECT& r, int corner);
};

// A multi-colour linear gradient painted as solid strips: as many strips per pair of stops as the
// largest channel difference (never more than the pixels), a part of it (from, to) and a cyclic
// offset. Computed in single precision.
#pragma once

#include "host/gdi/dc.h"

#include <vector>

struct ODFillStrip {
    COLORREF crColor;
    int nLength;
};
typedef std::vector<ODFillStrip> ODFillStrips;

class CODFill {
public:
    // The block keys a progress bar's section holds, class-wide: edge and face colours (and their
    // hot forms), fill, count, smoothing, spacing and mode of the blocks, and their pictures.
    struct BlockTheme {
        COLORREF crEdge, crFace, crEdgeHI, crFaceHI;
        int nFill, nCount, nSmooth, nSpace, nMode;
        char szImg[128];
        char szVertImg[128];
    };
    static BlockTheme& Block();
    static void LoadBlockTheme(const char* section);

    CODFill();
    virtual ~CODFill();

    // count >= 1 colours; the pairs share the length equally. Returns count - 1, or -1 for no colours.
    int SetColors(int count, COLORREF first, ...);
    int SetColors2(COLORREF start, COLORREF end) { return SetColors(2, start, end); }
    // 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top.
    void SetDirection(int direction) { m_nDirection = direction; }
    int GetDirection() const { return m_nDirection; }

    // The band [from, to) along the axis from the direction's start edge; to -1 is the whole extent.
    RECT* StripRect(RECT* out, int left, int top, int right, int bottom, int from, int to) const;
    virtual void Draw(CDC* dc, int left, int top, int right, int bottom, int from = 0, int to = -1, int offset = 0);
    virtual void BuildStrips(ODFillStrips& strips, int offset, int total, int from, int to) const;
    virtual void BuildLinear(ODFillStrips& strips, int total, int from, int to) const;
    virtual void BuildPair(ODFillStrips& strips, COLORREF a, COLORREF b, int length, int from, int to) const;

protected:
    int m_nDirection;
    std::vector<COLORREF> m_vColors;
    float m_fScale;
    std::vector<float> m_vShares;
};

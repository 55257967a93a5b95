/*
 * Prepares a line of text and moves its rectangle up a parent window in equal steps. Start
 * measures the text, builds a memory DC with a bitmap of matching size and works out the path.
 * Each Step shifts the rectangle and invalidates both the old and the new place in the parent,
 * until the steps run out. An object that was never started, or whose Start failed while setting
 * up, counts as done.
 */
#include "skin/RisingText.h"

#include "skin/GdiHelpers.h"

#include <cstdint>
#include <cstring>

namespace {

RECT Union(const RECT& a, const RECT& b)
{
    RECT r;
    ::UnionRect(&r, &a, &b);
    return r;
}

// The region the text covers when drawn at (0, 0) with the DC's font: it is drawn white on black
// into a bitmap of its extent, and every lit pixel joins the region.
HRGN TraceText(HDC dc, const CString& text)
{
    SIZE ext {};
    // A string without extent gives null, which Start treats as failure.
    if (!::GetTextExtentPoint32(dc, text, text.GetLength(), &ext) || ext.cx <= 0 || ext.cy <= 0)
        return nullptr;
    void* bits = nullptr;
    HBITMAP bmp = CreateDibSection(ext.cx, ext.cy, 32, &bits);
    if (!bmp || !bits) {
        if (bmp)
            ::DeleteObject(bmp);
        return nullptr;
    }
    // The bitmap has four bytes per pixel; clearing them makes everything outside the glyphs
    // black, the colour handed to BitmapToRegion below.
    std::memset(bits, 0, static_cast<size_t>(ext.cx) * static_cast<size_t>(ext.cy) * 4);
    HDC mem = ::CreateCompatibleDC(dc);
    HGDIOBJ oldBmp = ::SelectObject(mem, bmp);
    // The font is only borrowed from the caller's DC, so it is selected out again before the
    // memory DC is deleted.
    HGDIOBJ oldFont = ::SelectObject(mem, ::GetCurrentObject(dc, OBJ_FONT));
    ::SetBkMode(mem, TRANSPARENT);
    ::SetTextColor(mem, RGB(255, 255, 255));
    ::TextOut(mem, 0, 0, text, text.GetLength());
    ::SelectObject(mem, oldFont);
    ::SelectObject(mem, oldBmp);
    ::DeleteDC(mem);
    HRGN rgn = BitmapToRegion(bmp, RGB(0, 0, 0));
    ::DeleteObject(bmp);
    RECT box;
    // Text made only of spaces has an extent but no lit pixel; its empty region is reported as
    // null too.
    if (rgn && ::GetRgnBox(rgn, &box) == NULLREGION) {
        ::DeleteObject(rgn);
        return nullptr;
    }
    return rgn;
}

} // namespace

CRisingText::CRisingText()
    : m_bDone(1)
    , m_rcDirty {}
    , m_rcCur {}
    , m_rcPrev {}
    , m_rcStart {}
    , m_pParent(nullptr)
    , m_nEndPercent(0)
    , m_nStartPercent(0)
    , m_nCenterX(0)
    , m_nDuration(0)
    , m_pOldFont(nullptr)
    , m_dStep(0)
    , m_nSteps(0)
    , m_nStep(0)
    , m_crText(0)
    , m_crOutline(0)
    , m_pOldBitmap(nullptr)
{
}

CRisingText::~CRisingText() { Release(); }

// The old objects go back into the DC first, because GDI objects should not be deleted while
// selected. Clearing the fields allows repeated calls, as from Start and then the destructor.
void CRisingText::Release()
{
    if (m_dcMem.m_hDC) {
        if (m_hOldBitmap)
            ::SelectObject(m_dcMem.m_hDC, m_hOldBitmap);
        if (m_hOldFont)
            ::SelectObject(m_dcMem.m_hDC, m_hOldFont);
        m_dcMem.DeleteDC();
    }
    m_pOldBitmap = nullptr;
    m_pOldFont = nullptr;
    m_hOldBitmap = nullptr;
    m_hOldFont = nullptr;
    m_bmp.DeleteObject();
    m_font.DeleteObject();
    m_pen.DeleteObject();
    m_brush.DeleteObject();
}

BOOL CRisingText::Start(LPCSTR text, CWnd* pParent, int endPercent, int startPercent, int centerX, int durationMs,
    CFont* pFont, COLORREF crText, COLORREF crOutline)
{
    if (!text || !*text || !pParent || !::IsWindow(pParent->m_hWnd))
        return FALSE;
    // A slot used again lets go of what its last text held.
    Release();
    m_bDone = 0;
    m_strText = text;
    m_pParent = pParent;
    RECT client;
    pParent->GetClientRect(&client);
    // Zero selects the default for this and the next three values, so a real 0 percent or a centre
    // at x = 0 cannot be requested.
    m_nEndPercent = endPercent ? endPercent : 20;
    m_nStartPercent = startPercent ? startPercent : 70;
    m_nCenterX = centerX ? centerX : client.right / 2;
    m_nDuration = durationMs ? durationMs : 3000;
    m_crText = crText;
    m_crOutline = crOutline;

    LOGFONT lf {};
    // Builds an own font from the caller's description; without one the memory DC keeps its
    // default font.
    if (pFont && pFont->m_hObject && pFont->GetLogFont(&lf))
        m_font.CreateFontIndirect(&lf);
    m_pen.CreatePen(PS_SOLID, 1, m_crOutline);
    m_brush.CreateSolidBrush(m_crOutline);
    CDC* parentDC = pParent->GetDC();
    if (!parentDC) {
        SkipPaint(pParent->m_hWnd, "CRisingText::Start", false);
        Release();
        m_bDone = 1;
        return FALSE;
    }
    m_dcMem.CreateCompatibleDC(parentDC);
    if (m_font.m_hObject) {
        m_pOldFont = m_dcMem.SelectObject(&m_font);
        m_hOldFont = m_pOldFont ? m_pOldFont->m_hObject : nullptr;
    }
    m_dcMem.SetBkColor(m_crOutline);
    m_dcMem.SetTextColor(m_crText);
    m_dcMem.SetBkMode(OPAQUE);

    // Needs the font already selected into m_dcMem, since the trace borrows it from there.
    HRGN rgn = TraceText(m_dcMem.m_hDC, m_strText);
    if (!rgn) {
        pParent->ReleaseDC(parentDC);
        Release();
        m_bDone = 1;
        return FALSE;
    }
    RECT box;
    ::GetRgnBox(rgn, &box);
    ::DeleteObject(rgn);
    const int w = box.right - box.left + 6, h = box.bottom - box.top + 6;
    // Made from the parent's DC: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    m_bmp.CreateCompatibleBitmap(parentDC, w, h);
    pParent->ReleaseDC(parentDC);
    m_pOldBitmap = m_dcMem.SelectObject(&m_bmp);
    m_hOldBitmap = m_pOldBitmap ? m_pOldBitmap->m_hObject : nullptr;

    const int left = m_nCenterX - w / 2;
    // Percentages count from the top of the client area: 70 percent of a height of 400 starts at
    // 280.
    const int top = client.bottom * m_nStartPercent / 100;
    m_rcCur = RECT { left, top, left + w, top + h };
    m_rcPrev = m_rcCur;
    m_rcStart = m_rcCur;
    // One step per 100 ms plus one: 3000 ms gives 31. With a height of 400 and a path from 70 to
    // 20 percent, each step is 200 / 31, about 6.45 pixels.
    m_nSteps = (m_nDuration + 100) / 100;
    m_nStep = 0;
    m_dStep = client.bottom * (m_nStartPercent - m_nEndPercent) * 0.01 / m_nSteps;
    m_rcDirty = Union(m_rcCur, m_rcPrev);
    pParent->InvalidateRect(&m_rcDirty, TRUE);
    return TRUE;
}

BOOL CRisingText::Step()
{
    if (m_bDone)
        return FALSE;
    ++m_nStep;
    // With 31 steps, 31 calls return TRUE and the next one ends the run.
    if (m_nStep > m_nSteps) {
        m_bDone = 1;
        return FALSE;
    }
    // Computed from the start position each time, so rounding does not add up: step 10 at 6.45
    // pixels gives 64.
    const int up = static_cast<int>(m_nStep * m_dStep);
    m_rcCur = m_rcStart;
    ::OffsetRect(&m_rcCur, 0, -up);
    // Covers the previous place as well, so that the parent erases the text there.
    m_rcDirty = Union(m_rcCur, m_rcPrev);
    if (m_pParent && ::IsWindow(m_pParent->m_hWnd))
        m_pParent->InvalidateRect(&m_rcDirty, TRUE);
    m_rcPrev = m_rcCur;
    return TRUE;
}

BOOL CRisingText::IsFarEnough() const
{
    if (m_bDone)
        return TRUE;
    const int h = m_rcStart.bottom - m_rcStart.top;
    // The text must have risen by more than its height plus about a fifth: for a height of 30 that
    // is 30 + 35 / 5, so more than 37 pixels.
    return m_rcStart.top - m_rcCur.top > h + (h + 5) / 5;
}

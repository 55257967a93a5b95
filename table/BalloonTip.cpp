/*
 * Shows a short text in a balloon-shaped popup window: a rounded box with a triangular stem
 * pointing at a target, and a shadow. ShowTip drives the work. It hides the old balloon, stores
 * the text, has BuildRegion measure it and turn box, stem and shadow into regions, then places and
 * shows the window. Painting comes later and relies on what that pass left in the members: the
 * regions, the text rectangle and the single-line flag. Text is wrapped twice, once to measure and
 * once to draw, and both passes must cut at the same bytes without splitting a two-byte character.
 */
#include "table/BalloonTip.h"

#include "host/base/codepage.h"
#include "host/base/geometry.h"
#include "host/gdi/brush.h"
#include "host/gdi/text.h"
#include "host/sys/module.h"
#include "host/sys/user32.h"

#include <algorithm>
#include <cstring>

namespace {

// The bytes of the character at p: a lead byte with its trail byte is one character of two.
int CharLength(LPCSTR p, int nLeft) { return nLeft >= 2 && IsDBCSLeadByte(static_cast<BYTE>(p[0])) ? 2 : 1; }

// The text without a lead byte that has no trail byte left at its end.
CString WholeCharacters(LPCSTR psz)
{
    const int n = psz ? static_cast<int>(std::strlen(psz)) : 0;
    int i = 0;
    // The walk starts at the front because a trail byte can have the value of a lead byte. Looking
    // at the last byte alone could cut a complete two-byte character in half.
    while (i < n && !(i == n - 1 && IsDBCSLeadByte(static_cast<BYTE>(psz[i]))))
        i += CharLength(psz + i, n - i);
    return CString(psz ? psz : "", i);
}

// Wrapping takes this as the width of one byte, so a two-byte character counts as two of them.
int CharWidth(CDC* pDC) { return pDC->GetTextExtent("a", 1).cx; }

void CreateTipFont(CFont& font, int nHeight, int nWeight)
{
    font.CreateFont(nHeight, 0, 0, 0, nWeight, 0, 0, 0, GB2312_CHARSET, 3, 2, DRAFT_QUALITY, VARIABLE_PITCH, "宋体");
}

} // namespace

BEGIN_MESSAGE_MAP(CBalloonTip, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

CBalloonTip::~CBalloonTip()
{
    if (m_hWnd)
        DestroyWindow();
}

// The window starts hidden and without size; ShowTip gives it both. The fonts are made even if the
// window fails, and the result speaks for the window alone.
BOOL CBalloonTip::Create(CWnd* pOwner)
{
    m_pOwner = pOwner;
    const BOOL bCreated = CreateEx(0, AfxRegisterWndClass(0, nullptr, nullptr, nullptr), "", WS_POPUP | WS_SYSMENU, 0,
        0, 0, 0, pOwner ? pOwner->m_hWnd : nullptr, nullptr);
    // A second call keeps the fonts it finds, since a CFont that already holds a handle must not
    // be created again.
    if (!m_fontSmall.m_hObject)
        CreateTipFont(m_fontSmall, 12, 400);
    if (!m_fontBig.m_hObject)
        CreateTipFont(m_fontBig, 14, 450);
    CopyFont(&m_fontBig);
    return bCreated;
}

void CBalloonTip::SetFrame(COLORREF crFrame, int nWidth)
{
    m_crFrame = crFrame;
    m_nFrameWidth = nWidth;
}

// A width of 0 keeps the present width, while the offset is taken as given, 0 included.
void CBalloonTip::SetStemSize(int nWidth, int nOffset)
{
    if (nWidth != 0)
        m_nStemWidth = nWidth;
    m_nStemOffset = nOffset;
}

void CBalloonTip::SetMinSize(int cx, int cy)
{
    if (cx > 0)
        m_nMinWidth = cx;
    if (cy > 0)
        m_nMinHeight = cy;
}

// A height of -1 means no limit. Other values are raised to the minimum in force at this moment,
// so set the minimum size first.
BOOL CBalloonTip::SetMaxSize(int cx, int cy)
{
    if (cx <= 0 || cy < -1)
        return FALSE;
    m_nMaxWidth = std::max(cx, m_nMinWidth);
    m_nMaxHeight = cy == -1 ? -1 : std::max(cy, m_nMinHeight);
    return TRUE;
}

// Takes effect at the next ShowTip. Negative values are stored as they are and count as 0 in
// SetLayeredAlpha.
void CBalloonTip::SetAlpha(int nPercent)
{
    if (nPercent <= 100)
        m_nAlpha = nPercent;
}

void CBalloonTip::SelectFontSize(int nSize)
{
    if (nSize == 0)
        CopyFont(&m_fontSmall);
    else if (nSize == 1)
        CopyFont(&m_fontBig);
}

// Builds a separate font from the description of pFont, so m_fontCurrent owns its handle and can
// be deleted without touching the small or big font. If the source can't be read, the current font
// stays.
void CBalloonTip::CopyFont(CFont* pFont)
{
    LOGFONT lf {};
    if (!pFont || !pFont->m_hObject || !pFont->GetLogFont(&lf))
        return;
    m_fontCurrent.DeleteObject();
    m_fontCurrent.CreateFontIndirect(&lf);
}

// ---------------------------------------------------------------------------- showing

void CBalloonTip::ShowTip(LPCSTR pszText, int nAnchorX, int nAnchorY, int nTargetX, int nTargetY, int nAnchorCorner)
{
    // The retry passes the stored text, which hiding empties.
    const CString text = WholeCharacters(pszText);
    // Stored before the early returns, so that RetryShow can repeat the call with the same
    // positions.
    m_nAnchorX = nAnchorX;
    m_nAnchorY = nAnchorY;
    m_nTargetX = nTargetX;
    m_nTargetY = nTargetY;
    m_nAnchorCorner = nAnchorCorner;
    if (!m_hWnd)
        return;
    // Only a probe: the DC is released at once, and BuildRegion gets its own. Without one the text
    // can't be measured, so the call is put off to the retry timer.
    CDC* pDC = GetDC();
    if (!pDC) {
        m_strText = text;
        SetTimer(TIMER_RETRY, kRetryMs, nullptr);
        if (m_nAutoHideTime > 0)
            SetTimer(TIMER_AUTOHIDE, static_cast<UINT>(m_nAutoHideTime), nullptr);
        return;
    }
    ReleaseDC(pDC);
    HideTip();
    SetLayeredAlpha(m_hWnd, m_nAlpha);
    // Must stand between HideTip, which empties the text, and BuildRegion, which measures it.
    m_strText = text;
    BuildRegion();
    RECT rcBound {};
    m_rgnBalloon.GetRgnBox(&rcBound);
    // The window position is in the owner's client coordinates, like the anchor and target it
    // comes from. Without an owner window it is used as screen coordinates.
    POINT pt = { m_nWindowX, m_nWindowY };
    if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->ClientToScreen(&pt);
    // The region starts from the window's own origin, so its right and bottom edges already
    // include the stem's room at the left or top. The shadow's offset is added on top.
    MoveWindow(pt.x, pt.y, rcBound.right + m_nShadowOffsetX, rcBound.bottom + m_nShadowOffsetY, TRUE);
    ShowWindow(SW_SHOWNOACTIVATE);
    // Paint hides the window again while this is FALSE.
    m_bVisible = TRUE;
    if (m_nAutoHideTime > 0)
        SetTimer(TIMER_AUTOHIDE, static_cast<UINT>(m_nAutoHideTime), nullptr);
}

void CBalloonTip::HideTip()
{
    m_strText.Empty();
    ::SetRectEmpty(&m_rcText);
    if (m_hWnd) {
        KillTimer(TIMER_AUTOHIDE);
        ShowWindow(SW_HIDE);
    }
    m_bVisible = FALSE;
}

// Timers repeat, so this one is stopped first; ShowTip sets it anew if there is still no DC.
void CBalloonTip::RetryShow()
{
    KillTimer(TIMER_RETRY);
    const CString text = m_strText;
    ShowTip(text, m_nAnchorX, m_nAnchorY, m_nTargetX, m_nTargetY, m_nAnchorCorner);
}

// ---------------------------------------------------------------------------- measuring

int CBalloonTip::LineCut(LPCSTR p, int nLen, int nPer)
{
    if (!p || nLen <= 0)
        return 0;
    int nPos = 0, nLast = 1;
    while (nPos < nPer && nPos < nLen) {
        nLast = CharLength(p + nPos, nLen - nPos);
        nPos += nLast;
    }
    // The last step may have passed the limit in the middle of a character. With nPer 5 and
    // two-byte characters nPos runs 2, 4, 6, and goes back to 4.
    if (nPos > nPer)
        nPos -= nLast;
    // A limit below one character still moves on by one.
    if (nPos <= 0)
        nPos = CharLength(p, nLen);
    return std::min(nPos, nLen);
}

// Returns the number of lines and raises *pnLongest to the longest one in bytes, so the caller
// sets it to 0 beforehand. Lines are counted as LayoutLines will later cut them; change the two
// together.
int CBalloonTip::WrapText(LPCSTR pszText, int nLen, int* pnLongest, CDC* pDC) const
{
    if (!pszText || nLen <= 0 || !pDC)
        return 0;
    const int nWidth = m_nMaxWidth - 2 * m_nMarginX;
    const int cw = CharWidth(pDC);
    int nLines = 0;
    auto longest = [&](int n) {
        if (pnLongest && n > *pnLongest)
            *pnLongest = n;
    };
    // Each part between line feeds wraps on its own; an empty part takes no line.
    LPCSTR p = pszText;
    int nLeft = nLen;
    while (nLeft > 0) {
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(nLeft));
        int nPart = lf ? static_cast<int>(static_cast<LPCSTR>(lf) - p) : nLeft;
        LPCSTR part = p;
        p += nPart + (lf ? 1 : 0);
        nLeft -= nPart + (lf ? 1 : 0);
        if (nPart == 0)
            continue;
        if (pDC->GetTextExtent(part, nPart).cx <= nWidth) {
            ++nLines;
            // Counting this part's bytes makes the box wide enough in LayoutLines' terms, so a
            // part that fits here isn't cut there.
            longest(nPart);
            continue;
        }
        if (cw <= 0)
            continue;
        // With 200 pixels and a character width of 6, a line takes 33 bytes. A part of 70
        // single-byte characters then gives pieces of 33, 33 and 4: three lines, the longest 33. A
        // result of 0 still ends, as LineCut takes at least one character.
        const int nPer = nWidth / cw;
        while (nPart > nPer) {
            const int nCut = LineCut(part, nPart, nPer);
            ++nLines;
            longest(nCut);
            part += nCut;
            nPart -= nCut;
        }
        if (nPart > 0) {
            // The last piece counts for the width too, so drawing at that width cuts as here.
            ++nLines;
            longest(nPart);
        }
    }
    return nLines;
}

// Sets the box size, the text rectangle and the single-line flag. When there is nothing to measure
// it returns early and the previous box size stays in force.
void CBalloonTip::MeasureText(CDC* pDC)
{
    if (!pDC)
        return;
    const int cw = CharWidth(pDC);
    if (cw == 0)
        return;
    const CSize ext = pDC->GetTextExtent(m_strText);
    int nLongest = 0;
    const int n = WrapText(m_strText, m_strText.GetLength(), &nLongest, pDC);
    if (n < 1)
        return;
    // With a minimum width of 60, a maximum of 200 and margins of 5, a text 40 wide gets a box of
    // 60 and one 120 wide gets 130.
    if (n == 1) {
        m_bSingleLine = TRUE;
        if (ext.cx <= m_nMinWidth - 2 * m_nMarginX)
            m_nBoxWidth = m_nMinWidth;
        else if (ext.cx <= m_nMaxWidth - 2 * m_nMarginX)
            m_nBoxWidth = ext.cx + 2 * m_nMarginX;
        else
            m_nBoxWidth = m_nMaxWidth; // one line too wide for the box: centred and clipped
        m_nBoxHeight = std::max(m_nMinHeight, static_cast<int>(ext.cy) + 2 * m_nMarginY);
        // The rectangle is the whole box, without margins, because Paint centres a single line
        // both ways.
        m_rcText = { 0, 0, m_nBoxWidth, m_nBoxHeight };
        return;
    }
    m_bSingleLine = FALSE;
    // LayoutLines divides the text width by the same character width and must get nLongest back.
    // For 33 bytes of 6 pixels and margins of 5 the box is 208 wide, the text area 198, and 198 /
    // 6 is 33 again.
    m_nBoxWidth = nLongest * cw + 2 * m_nMarginX;
    m_nBoxHeight = std::max(m_nMinHeight, n * (m_nLineGap + static_cast<int>(ext.cy)) + 2 * m_nMarginY);
    // Lines that no longer fit under the limit are dropped by LayoutLines, which ends the last one
    // with dots.
    if (m_nMaxHeight != -1)
        m_nBoxHeight = std::min(m_nBoxHeight, m_nMaxHeight);
    // Still relative to the box; BuildRegion moves it to the box's place in the window.
    m_rcText = { m_nMarginX, m_nMarginY, m_nBoxWidth - m_nMarginX, m_nBoxHeight - m_nMarginY };
}

// ---------------------------------------------------------------------------- shape

POINT CBalloonTip::GetBoxOrigin(int nAnchorX, int nAnchorY, int cx, int cy, int nCorner)
{
    // The corner says which corner of the box lies on the anchor: 0 top left, 1 top right, 2
    // bottom left, 3 bottom right. The + 1 makes the anchor the last pixel inside the box: with x
    // 100 and a width of 50 the box covers 51 to 100.
    switch (nCorner) {
    case 0:
        return { nAnchorX, nAnchorY };
    case 1:
        return { nAnchorX - cx + 1, nAnchorY };
    case 2:
        return { nAnchorX, nAnchorY - cy + 1 };
    case 3:
        return { nAnchorX - cx + 1, nAnchorY - cy + 1 };
    default:
        return { 0, 0 };
    }
}

// Positions 0 to 2 leave the top edge from left to right, 3 to 5 the left edge downwards, 6 to 8
// the bottom edge from left to right, 9 to 11 the right edge downwards. Diagonally outside a
// corner the larger distance picks the side, and a tie goes to the top or bottom. For a box from
// (100, 100) to (200, 160), the target (70, 90) is 30 left and 10 above, which gives 3. A target
// inside the box gives 7.
int CBalloonTip::GetStemPosition(const RECT& rcBox, int tx, int ty)
{
    const int L = rcBox.left, T = rcBox.top, R = rcBox.right, B = rcBox.bottom;
    if (tx < L) {
        if (ty < T)
            return L - tx > T - ty ? 3 : 0;
        if (ty > B)
            return L - tx > ty - B ? 5 : 6;
        return 4;
    }
    if (tx <= R)
        return ty < T ? 1 : 7;
    if (ty < T)
        return tx - R > T - ty ? 9 : 2;
    if (ty > B)
        return tx - R > ty - B ? 11 : 8;
    return 10;
}

CBalloonTip::StemGeometry CBalloonTip::GetStemPoints(int nPos, const RECT& rcBox, int tx, int ty, int s, int o)
{
    const int L = rcBox.left, T = rcBox.top, W = rcBox.right - rcBox.left, H = rcBox.bottom - rcBox.top;
    StemGeometry g {};
    // Where the window starts: at the target on the side the stem leaves from, else at the box.
    const bool fromTargetX = nPos == 0 || (nPos >= 3 && nPos <= 6);
    const bool fromTargetY = nPos <= 3 || nPos == 9;
    g.ptWindow = { fromTargetX ? tx : L, fromTargetY ? ty : T };
    // The room the stem needs left of and above the box. It is 0 on an axis where the window
    // starts at the box, which is why the cases below may use plain W and H there.
    const int bx = L - g.ptWindow.x, by = T - g.ptWindow.y;
    g.rcBox = { bx, by, bx + W, by + H };
    g.aptStem[0] = { tx - g.ptWindow.x, ty - g.ptWindow.y };
    auto base = [&](int x1, int y1, int x2, int y2) {
        g.aptStem[1] = { x1, y1 };
        g.aptStem[2] = { x2, y2 };
    };
    // At the ends of an edge o is the distance from the corner, in the middle positions a shift
    // from the centre; s is the stem's width at the box. For a 100 by 60 box at (100, 100), target
    // (150, 80), s 10 and o 0, position 1 puts the window at (100, 80), the tip at (50, 0) and the
    // base from (45, 20) to (55, 20). W - 1 and H - 1 are the box's last column and row, so the
    // stem joins it.
    switch (nPos) {
    case 0:
        base(bx + o, by, bx + o + s, by);
        break;
    case 1:
        base(W / 2 + o - s / 2, by, W / 2 + o + s / 2, by);
        break;
    case 2:
        base(W - o, by, W - s - o, by);
        break;
    case 3:
        base(bx, by + o, bx, by + o + s);
        break;
    case 4:
        base(bx, H / 2 + o - s / 2, bx, H / 2 + o + s / 2);
        break;
    case 5:
        base(bx, H - o, bx, H - s - o);
        break;
    case 6:
        base(bx + o, H - 1, bx + o + s, H - 1);
        break;
    case 7:
        base(W / 2 + o - s / 2, H - 1, W / 2 + o + s / 2, H - 1);
        break;
    case 8:
        base(W - s - o, H - 1, W - o, H - 1);
        break;
    case 9:
        base(W - 1, by + o + s, W - 1, by + o);
        break;
    case 10:
        base(W - 1, H / 2 + o - s / 2, W - 1, H / 2 + o + s / 2);
        break;
    default:
        base(W - 1, H - s - o, W - 1, H - o);
        break;
    }
    return g;
}

void CBalloonTip::BuildRegion()
{
    // The old handles must go first, since the create calls below need empty CRgn objects.
    m_rgnBalloon.DeleteObject();
    m_rgnShadow.DeleteObject();
    if (CDC* pDC = GetDC()) {
        // Measured in the font Paint draws with; otherwise the line cuts and the box would not
        // match the drawn text.
        CFont* pOld = pDC->SelectObject(&m_fontCurrent);
        MeasureText(pDC);
        pDC->SelectObject(pOld);
        ReleaseDC(pDC);
    }
    const POINT box = GetBoxOrigin(m_nAnchorX, m_nAnchorY, m_nBoxWidth, m_nBoxHeight, m_nAnchorCorner);
    m_nBoxLeft = box.x;
    m_nBoxTop = box.y;
    const RECT rcBox = { box.x, box.y, box.x + m_nBoxWidth, box.y + m_nBoxHeight };
    const int nPos = GetStemPosition(rcBox, m_nTargetX, m_nTargetY);
    const StemGeometry g = GetStemPoints(nPos, rcBox, m_nTargetX, m_nTargetY, m_nStemWidth, m_nStemOffset);
    m_nWindowX = g.ptWindow.x;
    m_nWindowY = g.ptWindow.y;

    CRgn stem;
    stem.CreatePolygonRgn(g.aptStem, 3, ALTERNATE);
    m_rgnBalloon.CreateRoundRectRgn(
        g.rcBox.left, g.rcBox.top, g.rcBox.right, g.rcBox.bottom, m_nCornerWidth, m_nCornerHeight);
    m_rgnBalloon.CombineRgn(&m_rgnBalloon, &stem, RGN_OR);
    ::OffsetRect(&m_rcText, g.rcBox.left, g.rcBox.top);

    // CopyRgn needs an existing region as its target, hence the empty one.
    m_rgnShadow.CreateRectRgn(0, 0, 0, 0);
    m_rgnShadow.CopyRgn(&m_rgnBalloon);
    m_rgnShadow.OffsetRgn(m_nShadowOffsetX, m_nShadowOffsetY);
    // Taking the balloon away from its shifted copy leaves just the strip that sticks out, so
    // filling the shadow can't paint over the balloon.
    m_rgnShadow.CombineRgn(&m_rgnShadow, &m_rgnBalloon, RGN_DIFF);
    // The window keeps the region it is handed.
    HRGN hWindow = ::CreateRectRgn(0, 0, 0, 0);
    ::CombineRgn(hWindow, m_rgnBalloon, m_rgnShadow, RGN_OR);
    if (m_hWnd)
        SetWindowRgn(hWindow, TRUE);
    else
        ::DeleteObject(hWindow);
}

// ---------------------------------------------------------------------------- painting

int CBalloonTip::DotsCut(LPCSTR p, int nLen)
{
    // Finds how many whole characters can stay if the four bytes of " ..." are to fit in the same
    // length. For five two-byte characters, 10 bytes, it keeps 6. Lines of up to four bytes keep
    // nothing.
    int nKeep = 0;
    for (int i = 0; i < nLen;) {
        i += CharLength(p + i, nLen - i);
        if (i > nLen - 4)
            break;
        nKeep = i;
    }
    return nKeep;
}

std::vector<CBalloonTip::TipLine> CBalloonTip::LayoutLines(CDC* pDC, const RECT& rc, int nGap) const
{
    std::vector<TipLine> lines;
    if (!pDC)
        return lines;
    const int cw = CharWidth(pDC);
    if (cw <= 0)
        return lines;
    const CSize ext = pDC->GetTextExtent(m_strText);
    if (ext.cx == 0 && ext.cy == 0)
        return lines;
    const int nLineHeight = ext.cy;
    const int nPer = (rc.right - rc.left) / cw;
    LPCSTR p = m_strText;
    int nLeft = m_strText.GetLength();
    int y = rc.top;
    while (nLeft > 0) {
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(nLeft));
        const int nPart = lf ? static_cast<int>(static_cast<LPCSTR>(lf) - p) : nLeft;
        // The line feed is skipped but not drawn. When a part is wrapped, its line feed stays
        // behind for the round that takes the rest of the part.
        int nTake = nPart, nSkip = nPart + (lf ? 1 : 0);
        // A part longer than a line wraps as the measuring wrapped it.
        if (nPart > nPer)
            nTake = nSkip = LineCut(p, nPart, nPer);
        TipLine line { std::string(p, static_cast<size_t>(nTake)), { rc.left, y, rc.right, rc.bottom } };
        p += nSkip;
        nLeft -= nSkip;
        // Empty lines take no room, as they took none in the measuring.
        if (nTake == 0)
            continue;
        y += nLineHeight + nGap;
        // Text is left but no full line fits below, so this line becomes the last. With 40 pixels,
        // lines of 12 and a gap of 2, y goes to 14, 28 and 42, and the third line gets the dots if
        // more text follows.
        if (nLeft > 0 && rc.bottom - y < nLineHeight) {
            line.strText.resize(static_cast<size_t>(DotsCut(line.strText.data(), nTake)));
            line.strText += " ...";
            nLeft = 0;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void CBalloonTip::DrawLines(CDC* pDC, const RECT& rc, int nGap)
{
    for (TipLine& line : LayoutLines(pDC, rc, nGap))
        pDC->DrawText(line.strText.c_str(), static_cast<int>(line.strText.size()), &line.rc, DT_EDITCONTROL);
}

void CBalloonTip::Paint(CDC* pDC)
{
    if (!m_bVisible) {
        ShowWindow(SW_HIDE);
        return;
    }
    if (!pDC)
        return;
    if (m_rgnBalloon.m_hObject) {
        CBrush fill(m_crFill), frame(m_crFrame);
        pDC->FillRgn(&m_rgnBalloon, &fill);
        pDC->FrameRgn(&m_rgnBalloon, &frame, m_nFrameWidth, m_nFrameWidth);
    }
    if (m_rgnShadow.m_hObject) {
        // The shadow is a solid grey, not a blend: 40 percent gives 255 * 60 / 100 = 153 for each
        // colour part.
        const BYTE g = static_cast<BYTE>(MulDiv(255, 100 - m_nShadowPercent, 100));
        CBrush shadow(RGB(g, g, g));
        pDC->FillRgn(&m_rgnShadow, &shadow);
    }
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_crText);
    CFont* pOld = pDC->SelectObject(&m_fontCurrent);
    if (m_bSingleLine) {
        RECT rc = m_rcText;
        pDC->DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else {
        DrawLines(pDC, m_rcText, m_nLineGap);
    }
    pDC->SelectObject(pOld);
}

void CBalloonTip::OnPaint()
{
    // BeginPaint and EndPaint run even when nothing is drawn; without them the window would stay
    // invalid and WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    Paint(hdc ? CDC::FromHandle(hdc) : nullptr);
    ::EndPaint(m_hWnd, &ps);
}

void CBalloonTip::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == TIMER_AUTOHIDE)
        HideTip();
    else if (nIDEvent == TIMER_RETRY)
        RetryShow();
    CWnd::OnTimer(nIDEvent);
}

// A click either closes the balloon or is sent on to the owner as the same message, never both.
void CBalloonTip::OnButtonUp(UINT nMessage, UINT nFlags, CPoint point)
{
    if (m_bCloseOnClick)
        HideTip();
    else if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->SendMessage(nMessage, nFlags, MAKELPARAM(point.x, point.y));
}

void CBalloonTip::OnLButtonUp(UINT nFlags, CPoint point) { OnButtonUp(WM_LBUTTONUP, nFlags, point); }

void CBalloonTip::OnRButtonUp(UINT nFlags, CPoint point) { OnButtonUp(WM_RBUTTONUP, nFlags, point); }

BOOL SetLayeredAlpha(HWND hWnd, int nPercent)
{
    // The layered bit is taken off and set again, which drops the attributes of an earlier call
    // before the new alpha is given. The style stays set even if the function returns FALSE
    // further down.
    const LONG_PTR ex = ::GetWindowLong(hWnd, GWL_EXSTYLE);
    ::SetWindowLong(hWnd, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    ::SetWindowLong(hWnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    host::RegisterUser32Module();
    HMODULE hUser = LoadLibrary("User32.DLL");
    if (!hUser)
        return FALSE;
    typedef BOOL(WINAPI * PFN_SETLAYERED)(HWND, COLORREF, BYTE, DWORD);
    auto pfn = reinterpret_cast<PFN_SETLAYERED>(GetProcAddress(hUser, "SetLayeredWindowAttributes"));
    if (!pfn) {
        FreeLibrary(hUser);
        return FALSE;
    }
    // Percent becomes 0 to 255, rounded down: 50 gives 127.
    pfn(hWnd, 0, static_cast<BYTE>(std::clamp(nPercent, 0, 100) * 255 / 100), LWA_ALPHA);
    FreeLibrary(hUser);
    return TRUE;
}

/*
 * Paints one menu row or one edge band with plain GDI calls. A row's state picks one column of its
 * colour table, and a colour of -1 there means that part is not painted. Drawing runs from back to
 * front, so later parts cover earlier ones: in a row the background, centre picture, edge, left
 * icon, text and right icon; in a band the fill, picture, overlays and text. In each of a row's
 * three positions a picture takes precedence over an icon from the shared list.
 */
#include "odctrl/ODMenuItem.h"

#include "host/gdi/brush.h"
#include "host/gdi/draw.h"
#include "host/gdi/pen.h"
#include "host/gdi/text.h"
#include "skin/Dib16.h"

#include <cstring>

namespace {

// RGB() leaves the top byte zero, so no colour built with it can equal this marker.
constexpr COLORREF kNone = static_cast<COLORREF>(-1);

void FillCell(HDC hdc, const RECT& rc, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(hdc, &rc, b);
    DeleteObject(b);
}

} // namespace

CODMenuItem::CODMenuItem()
    : m_pPictures {}
    , m_lf {}
    , m_nState(STATE_NORMAL)
    , m_nCommandId(0)
    , m_nIconIndex { -1, -1, -1 }
    , m_pIconList(nullptr)
    , m_bChecked(FALSE)
    , m_bEnabled(TRUE)
    , m_bCommandAlways(FALSE)
{
    // With every cell unset first, a normal row paints neither background nor edge and leaves what
    // lies behind it visible.
    for (auto& row : m_crColors)
        for (COLORREF& c : row)
            c = kNone;
    m_crColors[ROW_BACKGROUND][STATE_HOT] = RGB(49, 106, 197);
    m_crColors[ROW_EDGE][STATE_HOT] = RGB(49, 106, 197);
    m_crColors[ROW_TEXT][STATE_HOT] = RGB(255, 255, 255);
    m_crColors[ROW_TEXT][STATE_DISABLED] = GetSysColor(COLOR_BTNSHADOW);
    m_lf.lfHeight = 12;
    std::strcpy(m_lf.lfFaceName, "宋体");
}

CODMenuItem::~CODMenuItem() = default;

CString CODMenuItem::SetText(const CString& text)
{
    CString old = m_strText;
    m_strText = text;
    return old;
}

CString CODMenuItem::SetTip(const CString& tip)
{
    CString old = m_strTip;
    m_strTip = tip;
    return old;
}

UINT CODMenuItem::SetCommandId(UINT id)
{
    const UINT old = m_nCommandId;
    m_nCommandId = id;
    return old;
}

BOOL CODMenuItem::SetCommandAlways(BOOL always)
{
    const BOOL old = m_bCommandAlways;
    m_bCommandAlways = always;
    return old;
}

// Leaves the enabled flag alone; Draw combines the two when it picks the text colour.
int CODMenuItem::SetState(int state)
{
    if (state < 0 || state >= STATES)
        return -1;
    const int old = m_nState;
    m_nState = state;
    return old;
}

COLORREF CODMenuItem::SetColor(COLORREF colour, int row, int state)
{
    if (row < 0 || row >= ROWS || state < 0 || state >= STATES)
        return kNone;
    const COLORREF old = m_crColors[row][state];
    m_crColors[row][state] = colour;
    return old;
}

// The same -1 comes back for an unset colour and for a bad row or state.
COLORREF CODMenuItem::GetColor(int row, int state) const
{
    if (row < 0 || row >= ROWS || state < 0 || state >= STATES)
        return kNone;
    return m_crColors[row][state];
}

void CODMenuItem::SetFont(const LOGFONT* lf)
{
    if (lf)
        m_lf = *lf;
}

void CODMenuItem::GetFont(LOGFONT* lf) const
{
    if (lf)
        *lf = m_lf;
}

CODImage* CODMenuItem::GetPicture(int position) const
{
    return position >= 0 && position < 3 ? m_pPictures[position] : nullptr;
}

int CODMenuItem::GetIconIndex(int position) const
{
    return position >= 0 && position < 3 ? m_nIconIndex[position] : -1;
}

// The list stays the caller's: the item keeps only the pointer and its destructor does not free
// it.
CDibImageList* CODMenuItem::SetIconList(CDibImageList* list)
{
    CDibImageList* old = m_pIconList;
    m_pIconList = list;
    return old;
}

void CODMenuItem::Draw(CDC* dc, const RECT* cell, int imageColumnWidth, int textGap, int rightColumnWidth)
{
    if (!dc || !cell)
        return;
    const HDC hdc = dc->m_hDC;
    const int s = m_nState;
    const RECT rc = *cell;
    const int H = rc.bottom - rc.top;
    if (m_crColors[ROW_BACKGROUND][s] != kNone)
        FillCell(hdc, rc, m_crColors[ROW_BACKGROUND][s]);
    if (m_pPictures[1])
        m_pPictures[1]->Draw(dc, &rc, s);
    else if (m_pIconList && m_nIconIndex[1] != -1)
        m_pIconList->Draw(dc, m_nIconIndex[1], rc.left, rc.top, 1);
    // FillRect stops short of the right and bottom coordinates, but these lines run on them. For a
    // cell of 0,0,100,20 the fill ends at x 99 and y 19, while the edge is drawn at x 100 and y
    // 20.
    if (m_crColors[ROW_EDGE][s] != kNone) {
        HPEN pen = CreatePen(PS_SOLID, 1, m_crColors[ROW_EDGE][s]);
        HGDIOBJ old = SelectObject(hdc, pen);
        MoveToEx(hdc, rc.left, rc.top, nullptr);
        LineTo(hdc, rc.right, rc.top);
        LineTo(hdc, rc.right, rc.bottom);
        LineTo(hdc, rc.left, rc.bottom);
        LineTo(hdc, rc.left, rc.top);
        SelectObject(hdc, old);
        DeleteObject(pen);
    }
    // The left icon, centred in the image column.
    auto leftBox = [&](int w, int h) {
        // With a 24 pixel column, a 16 by 16 icon and a row 22 high, the box starts 4 + 1 = 5 from
        // the left and 3 + 1 = 4 from the top.
        const int left = rc.left + (imageColumnWidth - w) / 2 + 1, top = rc.top + (H - h) / 2 + 1;
        return RECT { left, top, left + w, top + h };
    };
    if (CODImage* pic = m_pPictures[0]) {
        const SIZE sz = pic->GetFrameSize();
        const RECT box = leftBox(sz.cx, sz.cy);
        if (m_crColors[ROW_ICONFRAME][s] != kNone) {
            HPEN pen = CreatePen(PS_SOLID, 1, m_crColors[ROW_ICONFRAME][s]);
            HGDIOBJ old = SelectObject(hdc, pen);
            // Rectangle also fills its inside with the brush selected in the DC, so it has to come
            // before the picture.
            Rectangle(hdc, box.left, box.top, box.right, box.bottom);
            SelectObject(hdc, old);
            DeleteObject(pen);
        }
        pic->Draw(dc, &box, s);
    } else if (m_pIconList && m_nIconIndex[0] != -1) {
        const RECT box = leftBox(m_pIconList->m_nCellWidth, m_pIconList->m_nCellHeight);
        m_pIconList->Draw(dc, m_nIconIndex[0], box.left, box.top, 1);
    }
    if (!m_strText.IsEmpty()) {
        HFONT font = CreateFontIndirect(&m_lf);
        HGDIOBJ oldFont = SelectObject(hdc, font);
        // A disabled item gets the disabled text colour whatever its state, while background and
        // edge still follow the state.
        const COLORREF colour = m_crColors[ROW_TEXT][m_bEnabled ? s : STATE_DISABLED];
        const COLORREF oldColour = GetTextColor(hdc);
        if (colour != kNone)
            SetTextColor(hdc, colour);
        const int oldMode = SetBkMode(hdc, TRANSPARENT);
        // For a cell from 0 to 200 with an image column of 24, a gap of 6 and a right column of
        // 20, the text runs from 30 to 180. DT_VCENTER takes effect only together with
        // DT_SINGLELINE.
        RECT text { rc.left + imageColumnWidth + textGap, rc.top + 1, rc.right - rightColumnWidth, rc.bottom - 1 };
        DrawText(hdc, m_strText, m_strText.GetLength(), &text, DT_VCENTER | DT_SINGLELINE);
        SetBkMode(hdc, oldMode);
        SetTextColor(hdc, oldColour);
        SelectObject(hdc, oldFont);
        DeleteObject(font);
    }
    auto rightBox = [&](int w, int h) {
        // Mirrors the left box from the right edge: with rc.right 200, a column of 20 and a width
        // of 16, the box spans 181 to 197.
        const int right = rc.right - (rightColumnWidth - w) / 2 - 1, top = rc.top + (H - h) / 2 + 1;
        return RECT { right - w, top, right, top + h };
    };
    if (CODImage* pic = m_pPictures[2]) {
        const SIZE sz = pic->GetFrameSize();
        const RECT box = rightBox(sz.cx, sz.cy);
        pic->Draw(dc, &box, s);
    } else if (m_pIconList && m_nIconIndex[2] != -1) {
        const RECT box = rightBox(m_pIconList->m_nCellWidth, m_pIconList->m_nCellHeight);
        m_pIconList->Draw(dc, m_nIconIndex[2], box.left, box.top, 1);
    }
}

CODMenuEntry::CODMenuEntry()
    : m_crStart(RGB(0, 0, 255))
    , m_crEnd(RGB(0, 0, 255))
    , m_nThickness(20)
{
    // Both ends start as the same blue, handed to the fill here because it keeps its own colours.
    m_fill.SetColors2(m_crStart, m_crEnd);
}

CODMenuEntry::~CODMenuEntry()
{
    // The band owns each overlay together with its image and rectangle; either pointer may be
    // null, since deleting null does nothing.
    for (Overlay* o : m_vOverlays) {
        delete o->pImage;
        delete o->pRect;
        delete o;
    }
    m_vOverlays.clear();
}

int CODMenuEntry::SetThickness(int thickness)
{
    const int old = m_nThickness;
    m_nThickness = thickness;
    return old;
}

void CODMenuEntry::Draw(CDC* dc, const RECT* band)
{
    if (!dc || !band)
        return;
    m_fill.Draw(dc, band->left, band->top, band->right, band->bottom, 0, -1, 0);
    if (!m_image.IsEmpty())
        m_image.Draw(dc, band, 0);
    for (const Overlay* o : m_vOverlays) {
        if (!o->pImage || !o->pRect || o->pImage->IsEmpty())
            continue;
        // Works on a copy, because OffsetRect would otherwise move the stored rectangle further at
        // every paint. An overlay at 5,5 in a band starting at 0,100 is drawn at 5,105.
        RECT rc = *o->pRect;
        OffsetRect(&rc, band->left, band->top);
        o->pImage->Draw(dc, &rc, 0);
    }
    m_text.Draw(dc, band);
}

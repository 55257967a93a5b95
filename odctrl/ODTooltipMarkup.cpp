// The tooltip's text tags: one routine measures a text (filling the line tables) and draws it.
#include "odctrl/ODTooltip.h"

#include "host/base/codepage.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/blit.h"
#include "host/gdi/draw.h"
#include "host/gdi/pen.h"
#include "host/gdi/text.h"
#include "host/user/controls.h"
#include "host/user/icon.h"
#include "odctrl/ODMemDC.h"
#include "skin/ZKBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Null means the library's own module; both resource loaders check this at each call.
HINSTANCE g_hResourceModule = nullptr;

// Tabs and line ends are deliberately not blanks: the tag readers stop at them because they are
// layout characters.
bool IsBlank(char c) { return c == ' '; }

// The default covers just an empty value; text that is not a number gives 0. Base 0 accepts 0x for
// hex and reads a leading 0 as octal, so 010 is 8. Parsing stops at the first odd character, so
// 50% gives 50.
UINT ToNumber(const CString& value, UINT def)
{
    if (value.IsEmpty())
        return def;
    return static_cast<UINT>(std::strtoul(value, nullptr, 0));
}

// One line's value from a table the measure pass filled, or the fallback past its end.
int LineValue(const std::vector<UINT>& table, size_t i, int fallback)
{
    return i < table.size() ? static_cast<int>(table[i]) : fallback;
}

} // namespace

void CODTooltip::SetResourceModule(HINSTANCE module) { g_hResourceModule = module; }

// The icon is loaded without LR_SHARED, so the caller must destroy it. Sizes of 0 keep the
// resource's own size.
HICON CODTooltip::LoadResIcon(UINT id, int cx, int cy)
{
    HINSTANCE module = g_hResourceModule ? g_hResourceModule : GetLibInstance();
    return static_cast<HICON>(LoadImage(module, MAKEINTRESOURCE(id & 0xFFFF), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
}

// The caller owns the bitmap and has to delete it.
HBITMAP CODTooltip::LoadResBitmap(UINT id)
{
    HINSTANCE module = g_hResourceModule ? g_hResourceModule : GetLibInstance();
    return LoadResourceImageById(module, id & 0xFFFF, 0);
}

// An icon's hotspot is its centre, so doubling it gives the size: 16 becomes 32. A null icon or a
// failed query gives 0 by 0.
SIZE CODTooltip::GetIconSize(HICON icon)
{
    SIZE sz { 0, 0 };
    ICONINFO info {};
    if (!icon || !GetIconInfo(icon, &info))
        return sz;
    sz.cx = static_cast<LONG>(info.xHotspot * 2);
    sz.cy = static_cast<LONG>(info.yHotspot * 2);
    // GetIconInfo hands out new bitmaps that would leak if they were not deleted here.
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return sz;
}

// Ignores case, and the first of several equal names wins. Returns -1 if there is none.
int CODTooltip::FindNamedImage(const CString& name) const
{
    for (size_t i = 0; i < m_arNamedImages.size(); ++i)
        if (m_arNamedImages[i].strName.CompareNoCase(name) == 0)
            return static_cast<int>(i);
    return -1;
}

// Reads plain text up to a tag, tab, newline or the end. An empty result tells DrawMarkup to look
// at pos instead. With "ab<b>" the first call returns "ab" and stays on the '<'; the second
// returns nothing and steps past it.
CString CODTooltip::ReadText(const CString& text, int& pos)
{
    std::string run;
    const int len = text.GetLength();
    while (pos < len) {
        const char c = text[pos];
        if (c == '\t' || c == '\n')
            break;
        // Dropping the carriage return makes a CR LF pair count as one line break.
        if (c == '\r') {
            ++pos;
            continue;
        }
        if (c == '<') {
            if (pos + 1 < len && text[pos + 1] != '<') {
                if (!run.empty())
                    return CString(run.c_str());
                ++pos;
                return CString();
            }
            // A doubled '<' stands for one literal character, and so does a '<' that ends the
            // text.
            run += '<';
            pos += pos + 1 < len ? 2 : 1;
            continue;
        }
        // Both bytes of a double-byte character are taken together, so the second is not tested as
        // markup.
        if (IsDBCSLeadByte(static_cast<BYTE>(c)) && pos + 1 < len) {
            run += c;
            run += text[pos + 1];
            pos += 2;
            continue;
        }
        run += c;
        ++pos;
    }
    return CString(run.c_str());
}

CString CODTooltip::ReadTagName(const CString& text, int& pos)
{
    const int len = text.GetLength();
    while (pos < len && IsBlank(text[pos]))
        ++pos;
    // The character is reported but not consumed; DrawMarkup steps over it.
    if (pos < len && (text[pos] == '\t' || text[pos] == '\n'))
        return CString(text[pos] == '\t' ? "\t" : "\n");
    std::string word;
    while (pos < len) {
        const char c = text[pos];
        if (c == '=' || c == '>' || IsBlank(c) || c == '\t' || c == '\n')
            break;
        word += c;
        ++pos;
    }
    return CString(word.c_str());
}

// Returns an empty name at '>' or the end without moving past it, so asking for more attributes
// than the tag has does no harm.
CString CODTooltip::ReadAttrName(const CString& text, int& pos)
{
    const int len = text.GetLength();
    while (pos < len && IsBlank(text[pos]))
        ++pos;
    std::string name;
    while (pos < len) {
        const char c = text[pos];
        if (c == '=' || c == '>' || IsBlank(c) || c == '\t' || c == '\n')
            break;
        name += c;
        ++pos;
    }
    return CString(name.c_str());
}

// Looks ahead for '=' and moves pos only if it finds one, so in "bmp cx=16" the missing tag value
// leaves cx to be read as an attribute. From "=12 cx=16" it returns "12" and stops on the c. There
// is no quoting: a blank ends the value.
CString CODTooltip::ReadAttrValue(const CString& text, int& pos)
{
    const int len = text.GetLength();
    int at = pos;
    while (at < len && IsBlank(text[at]))
        ++at;
    if (at >= len || text[at] != '=')
        return CString();
    pos = at + 1;
    std::string value;
    while (pos < len) {
        const char c = text[pos];
        if (IsBlank(c)) {
            ++pos;
            break;
        }
        if (c == '>')
            break;
        if (c != '\t' && c != '\n' && c != '\r' && c != '=')
            value += c;
        ++pos;
    }
    return CString(value.c_str());
}

UINT CODTooltip::ReadAttrNumber(const CString& text, int& pos, UINT def)
{
    return ToNumber(ReadAttrValue(text, pos), def);
}

// A tab or newline also ends an unclosed tag, so the damage stays within one line. That character
// is consumed and has no layout effect of its own.
void CODTooltip::SkipToTagEnd(const CString& text, int& pos)
{
    const int len = text.GetLength();
    while (pos < len) {
        const char c = text[pos++];
        if (c == '>' || c == '\t' || c == '\n')
            return;
    }
}

// The pen takes the current text colour, so the colour tags affect rules too. LineTo leaves out
// the end point, so the rule covers exactly x2 - x1 pixels.
void CODTooltip::DrawRule(CDC* dc, int x1, int x2, int y)
{
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc->m_hDC));
    HGDIOBJ old = SelectObject(dc->m_hDC, pen);
    MoveToEx(dc->m_hDC, x1, y, nullptr);
    LineTo(dc->m_hDC, x2, y);
    SelectObject(dc->m_hDC, old);
    DeleteObject(pen);
}

// Stands the icon on the bottom of the line: a 16-pixel icon in a 40-pixel line starts 24 below y.
// Measuring loads the icon as well, so both passes get the same size.
SIZE CODTooltip::DrawResIcon(CDC* dc, int x, int y, int lineHeight, UINT id, int cx, int cy, BOOL measure)
{
    HICON icon = LoadResIcon(id, cx, cy);
    if (!icon)
        return SIZE { 0, 0 };
    SIZE sz = GetIconSize(icon);
    if (!measure)
        DrawState(dc->m_hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y + lineHeight - sz.cy, sz.cx,
            sz.cy, DST_ICON);
    DestroyIcon(icon);
    return sz;
}

// A cx or cy of 0 means the bitmap's own size. The picture is first copied at its final size, then
// either put on the line directly or passed through a masked image list.
SIZE CODTooltip::DrawResBitmap(
    CDC* dc, int x, int y, int lineHeight, UINT id, BOOL useMask, COLORREF mask, int cx, int cy, BOOL measure)
{
    HBITMAP bmp = LoadResBitmap(id);
    if (!bmp)
        return SIZE { 0, 0 };
    BITMAP bm {};
    if (!GetObject(bmp, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
        DeleteObject(bmp);
        return SIZE { 0, 0 };
    }
    const SIZE sz { cx ? cx : bm.bmWidth, cy ? cy : bm.bmHeight };
    if (!measure) {
        HDC src = CreateCompatibleDC(dc->m_hDC);
        HDC dst = CreateCompatibleDC(dc->m_hDC);
        // Made from the target DC because a new memory DC holds a monochrome bitmap, and a copy
        // compatible with that would lose its colours.
        HBITMAP copy = CreateCompatibleBitmap(dc->m_hDC, sz.cx, sz.cy);
        HGDIOBJ oldSrc = SelectObject(src, bmp);
        HGDIOBJ oldDst = SelectObject(dst, copy);
        if (sz.cx == bm.bmWidth && sz.cy == bm.bmHeight) {
            BitBlt(dst, 0, 0, sz.cx, sz.cy, src, 0, 0, SRCCOPY);
        } else {
            // This mode drops pixels without blending them, so the mask colour survives scaling
            // exactly.
            SetStretchBltMode(dst, COLORONCOLOR);
            StretchBlt(dst, 0, 0, sz.cx, sz.cy, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        }
        const int top = y + lineHeight - sz.cy;
        if (useMask) {
            // The image list cannot take a bitmap that is still selected into a DC.
            SelectObject(dst, oldDst);
            CImageList list;
            if (list.Create(sz.cx, sz.cy, ILC_COLOR32 | ILC_MASK, 1, 1) && ImageList_AddMasked(list, copy, mask) >= 0)
                DrawListImage(dc, x, top, sz.cx, sz.cy, &list, 0, FALSE);
        } else {
            BitBlt(dc->m_hDC, x, top, sz.cx, sz.cy, dst, 0, 0, SRCCOPY);
            SelectObject(dst, oldDst);
        }
        SelectObject(src, oldSrc);
        DeleteObject(copy);
        DeleteDC(dst);
        DeleteDC(src);
    }
    DeleteObject(bmp);
    return sz;
}

// Places the image at y itself, with no bottom alignment. A bad list or index takes no space;
// otherwise the size is returned even if no icon could be extracted, so both passes advance
// equally.
SIZE CODTooltip::DrawListImage(CDC* dc, int x, int y, int cx, int cy, CImageList* list, int index, BOOL measure)
{
    if (!list || !list->GetSafeHandle() || index < 0 || index >= list->GetImageCount())
        return SIZE { 0, 0 };
    if (!measure) {
        HICON icon = list->ExtractIcon(index);
        if (icon) {
            DrawState(dc->m_hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, cx, cy, DST_ICON);
            DestroyIcon(icon);
        }
    }
    return SIZE { cx, cy };
}

// The stored kind picks the route: 0 is an icon, 1 an opaque bitmap, 2 a bitmap with a transparent
// colour. An unknown name or kind, or an id of 0, takes no space.
SIZE CODTooltip::DrawNamedImage(
    const CString& name, CDC* dc, int x, int y, int lineHeight, int cx, int cy, BOOL measure)
{
    const int at = FindNamedImage(name);
    if (at < 0)
        return SIZE { 0, 0 };
    const ODTooltipNamedImage& image = m_arNamedImages[static_cast<size_t>(at)];
    if (image.nId == 0)
        return SIZE { 0, 0 };
    switch (image.nKind) {
    case 0:
        return DrawResIcon(dc, x, y, lineHeight, image.nId, cx, cy, measure);
    case 1:
        return DrawResBitmap(dc, x, y, lineHeight, image.nId, FALSE, 0, cx, cy, measure);
    case 2:
        return DrawResBitmap(dc, x, y, lineHeight, image.nId, TRUE, image.crMask, cx, cy, measure);
    default:
        return SIZE { 0, 0 };
    }
}

// Both passes walk the text with the same code, so their line numbers match. Measuring records
// each line's width and height; drawing needs them beforehand, to align a line and to stand its
// content on a common bottom edge.
SIZE CODTooltip::DrawMarkup(CDC* dc, int left, int top, int right, int bottom, CString text, BOOL measure)
{
    if (!dc)
        return SIZE { 0, 0 };
    // The draw pass places lines by the tables; a text they were not made for is measured first.
    if (!measure && (!m_bMeasured || text != m_strMeasured)) {
        // Colour tags change the DC while measuring too, so the caller's colours are put back
        // before the real drawing.
        const COLORREF fg = GetTextColor(dc->m_hDC), bk = GetBkColor(dc->m_hDC);
        const int mode = GetBkMode(dc->m_hDC);
        DrawMarkup(dc, left, top, right, bottom, text, TRUE);
        SetTextColor(dc->m_hDC, fg);
        SetBkColor(dc->m_hDC, bk);
        SetBkMode(dc->m_hDC, mode);
    }
    if (measure) {
        // The tables belong to this one text; keeping the text beside them lets a later draw see
        // whether they still apply.
        m_arLineWidths.clear();
        m_arLineHeights.clear();
        m_strMeasured = text;
        m_bMeasured = TRUE;
    }
    if (text.IsEmpty())
        return SIZE { 0, 0 };

    HDC hdc = dc->m_hDC;
    // Style tags change this copy, and closing bold goes back to the weight in m_logFont.
    LOGFONT lf = m_logFont;
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ oldFont = SelectObject(hdc, font);
    auto reselect = [&]() {
        // A font must be out of the DC before it can be deleted, so the original goes in between.
        SelectObject(hdc, oldFont);
        DeleteObject(font);
        font = CreateFontIndirect(&lf);
        SelectObject(hdc, font);
    };
    TEXTMETRIC tm {};
    GetTextMetrics(hdc, &tm);
    // Height and average width come from the base font and stay fixed, so bold text does not shift
    // the tab stops.
    const int H = tm.tmHeight;
    const int A = tm.tmAveCharWidth;

    int x = left, y = top;
    size_t line = 0;
    enum { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT } align = ALIGN_LEFT;
    bool lineStart = true;
    int h = H;
    int widest = 0;
    std::vector<int> percent(1, 0);

    // Waits for the first text or picture of a line, so an alignment tag before it still counts;
    // one after it takes effect on the next line. With 200 pixels available and a line of 80,
    // centring starts at 60 and right alignment at 120.
    auto placeLineStart = [&]() {
        if (!lineStart)
            return;
        lineStart = false;
        if (measure || align == ALIGN_LEFT)
            return;
        const int w = LineValue(m_arLineWidths, line, 0);
        x = align == ALIGN_CENTER ? left + (right - left - w) / 2 : right - w;
    };
    // The measure pass stores the height before it is read back below, so both passes advance by
    // the same amount. A count repeats the current height: three breaks after a 16-pixel line move
    // down 48 but add one table entry.
    auto lineBreak = [&](int n) {
        if (measure) {
            const int w = x - left;
            widest = std::max(widest, w);
            m_arLineWidths.push_back(static_cast<UINT>(w));
            m_arLineHeights.push_back(static_cast<UINT>(h));
        }
        y += LineValue(m_arLineHeights, line, h) * n;
        ++line;
        percent.push_back(0);
        x = left;
        lineStart = true;
        h = H;
    };
    // Stops lie every four average widths from the left edge. Moving to the next stop uses up one
    // count: with stops every 24, two tabs from 30 go to 48 and then 72.
    auto tab = [&](int n) {
        const int T = 4 * A;
        if (T <= 0)
            return;
        const int r = (x - left) % T;
        if (r != 0) {
            x += T - r;
            --n;
        }
        x += n * T;
    };
    auto picture = [&](auto draw) {
        // Must run before draw is called, because the callbacks hold x by reference and alignment
        // may still move it.
        placeLineStart();
        const int lineHeight = measure ? 0 : LineValue(m_arLineHeights, line, H);
        SIZE sz = draw(lineHeight);
        if (measure)
            h = std::max(h, static_cast<int>(sz.cy));
        x += sz.cx;
    };

    const int len = text.GetLength();
    int pos = 0;
    while (pos < len) {
        CString run = ReadText(text, pos);
        if (!run.IsEmpty()) {
            placeLineStart();
            SIZE ext {};
            GetTextExtentPoint32(hdc, run, run.GetLength(), &ext);
            if (measure)
                h = std::max(h, static_cast<int>(ext.cy));
            else
                TextOut(hdc, x, y + LineValue(m_arLineHeights, line, H) - H, run, run.GetLength());
            x += ext.cx;
            continue;
        }
        // Reached when the text ends in dropped carriage returns.
        if (pos >= len)
            break;
        CString word = ReadTagName(text, pos);
        if (word == "\t" || word == "\n") {
            ++pos;
            if (word == "\t")
                tab(1);
            else
                lineBreak(1);
            continue;
        }
        // Tags that do not test this flag act the same with a slash. For ct that is enough: the
        // closing form has no value and so falls back to the normal text colour.
        bool closing = false;
        if (!word.IsEmpty() && word[0] == '/') {
            closing = true;
            word = word.Mid(1);
        }
        word.MakeLower();
        const CString value = ReadAttrValue(text, pos);
        if (word == "b") {
            // Doubling turns 400 into 800; 900 is the heaviest weight GDI defines.
            lf.lfWeight = closing ? m_logFont.lfWeight : std::min<LONG>(m_logFont.lfWeight * 2, 900);
            reselect();
        } else if (word == "i" || word == "u" || word == "s") {
            BYTE& flag = word == "i" ? lf.lfItalic : word == "u" ? lf.lfUnderline : lf.lfStrikeOut;
            flag = closing ? 0 : 1;
            reselect();
        } else if (word == "br" || word == "t") {
            // 0 counts as 1; huge counts are cut so that positions cannot overflow.
            const UINT count = ToNumber(value, 1);
            const int n = count == 0 ? 1 : static_cast<int>(std::min<UINT>(count, 0x7FFF));
            if (word == "br")
                lineBreak(n);
            else
                tab(n);
        } else if (word == "ct") {
            // The number is a COLORREF, with red in the lowest byte, so 0x0000FF is red.
            SetTextColor(hdc, ToNumber(value, m_crColors[COLOR_FG]));
        } else if (word == "cti") {
            const UINT index = ToNumber(value, COLOR_FG);
            // An index past the table leaves the colour as it was.
            if (index < COLOR_COUNT)
                SetTextColor(hdc, m_crColors[index]);
        } else if (word == "cb" || word == "cbi") {
            COLORREF colour = 0;
            bool ok = true;
            if (word == "cb") {
                colour = ToNumber(value, m_crColors[COLOR_BK_BEGIN]);
            } else {
                const UINT index = ToNumber(value, COLOR_BK_BEGIN);
                ok = index < COLOR_COUNT;
                if (ok)
                    colour = m_crColors[index];
            }
            if (ok) {
                SetBkColor(hdc, colour);
                SetBkMode(hdc, closing ? TRANSPARENT : OPAQUE);
            }
        } else if (word == "al" || word == "al_l") {
            align = ALIGN_LEFT;
        } else if (word == "al_c") {
            align = ALIGN_CENTER;
        } else if (word == "al_r") {
            align = ALIGN_RIGHT;
        } else if (word == "hr") {
            const bool isPercent = !value.IsEmpty() && value.Find('%') >= 0;
            const int n = static_cast<int>(std::min<UINT>(ToNumber(value, 100), 0x7FFF));
            if (!isPercent) {
                if (!measure)
                    DrawRule(dc, x, x + n, y + LineValue(m_arLineHeights, line, H) / 2);
                x += n;
            } else if (measure) {
                // A percentage refers to the widest line, unknown until the whole text has been
                // measured, so it is collected per line and added at the end.
                percent.back() += n;
            } else {
                const int w = MulDiv(right - left, n, 100);
                DrawRule(dc, x, x + w, y + LineValue(m_arLineHeights, line, H) / 2);
                x += w;
            }
        } else if (word == "img" || word == "icon" || word == "bmp") {
            int cx = 0, cy = 0;
            BOOL useMask = FALSE;
            COLORREF mask = RGB(255, 0, 255);
            const int attrs = word == "bmp" ? 3 : 2;
            // Attributes may come in either order, and an unknown name uses up one of the turns.
            for (int k = 0; k < attrs; ++k) {
                CString name = ReadAttrName(text, pos);
                name.MakeLower();
                if (name == "cx") {
                    cx = static_cast<int>(std::min<UINT>(ReadAttrNumber(text, pos, 0), 0x7FFF));
                } else if (name == "cy") {
                    cy = static_cast<int>(std::min<UINT>(ReadAttrNumber(text, pos, 0), 0x7FFF));
                } else if (name == "mask" && word == "bmp") {
                    useMask = TRUE;
                    mask = ReadAttrNumber(text, pos, RGB(255, 0, 255));
                }
            }
            if (word == "img" && !value.IsEmpty()) {
                picture([&](int lh) { return DrawNamedImage(value, dc, x, y, lh, cx, cy, measure); });
            } else if (word != "img") {
                const UINT id = ToNumber(value, 0);
                if (id != 0 && word == "icon")
                    picture([&](int lh) { return DrawResIcon(dc, x, y, lh, id, cx, cy, measure); });
                else if (id != 0)
                    picture([&](int lh) { return DrawResBitmap(dc, x, y, lh, id, useMask, mask, cx, cy, measure); });
            }
        } else if (word == "ilst") {
            const int index = static_cast<int>(ToNumber(value, 0));
            picture([&](int) {
                return DrawListImage(dc, x, y, m_szListImage.cx, m_szListImage.cy, &m_imageList, index, measure);
            });
        }
        // Passes over leftover attributes, and is all that happens to an unknown tag.
        SkipToTagEnd(text, pos);
    }
    // Closes the last line, which has no break of its own. Text ending in a newline therefore gets
    // an extra empty line.
    lineBreak(1);

    SelectObject(hdc, oldFont);
    DeleteObject(font);
    // With a widest line of 200, a 50 percent rule adds 100 to its own line's width. The returned
    // width stays at 200. The percent list has one entry more than the tables, from the final
    // break.
    if (measure)
        for (size_t k = 0; k < m_arLineWidths.size() && k < percent.size(); ++k)
            if (percent[k] != 0)
                m_arLineWidths[k] += static_cast<UINT>(MulDiv(percent[k], widest, 100));
    return SIZE { widest, y - top };
}

// Works on a memory DC, since measuring paints nothing, and leaves the line tables ready for
// drawing the same text. The window may not exist yet; the rectangle is then empty, which does no
// harm because widths are counted from its left edge.
SIZE CODTooltip::MeasureText(const CString& text)
{
    RECT rc {};
    if (m_hWnd)
        ::GetWindowRect(m_hWnd, &rc);
    HDC screen = ::GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    SIZE sz = DrawMarkup(CDC::FromHandle(mem), rc.left, rc.top, rc.right, rc.bottom, text, TRUE);
    DeleteDC(mem);
    return sz;
}

#include "host/gdi/fontengine.h"

#include "host/base/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::gdi {
namespace {

// Draws a run of characters with its baseline origin at device (ox, oy), along the font's angle.
void DrawRun(DeviceContext& dc, Font& font, const std::vector<Char936>& chars, const std::vector<int>& advances,
    double ox, double oy, const RECT* extraClip)
{
    Bitmap* b = dc.Surface();
    if (!b)
        return;
    uint32_t textRgb = RgbFromColorref(dc.m_s.crText);
    uint32_t textRaw = b->RawOfRgb(textRgb);
    double ux = std::cos(font.m_dAngle), uy = -std::sin(font.m_dAngle);
    double pen = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        Glyph g = GlyphOf(font, chars[i].cp);
        int px = static_cast<int>(std::lround(ox + pen * ux));
        int py = static_cast<int>(std::lround(oy + pen * uy));
        pen += advances[i];
        if (g.width <= 0 || g.rows <= 0)
            continue;
        RECT box { px + g.left, py - g.top, px + g.left + g.width, py - g.top + g.rows };
        if (extraClip && !IntersectRect(&box, &box, extraClip))
            continue;
        int gx0 = px + g.left, gy0 = py - g.top;
        dc.ForEachVisible(box, [&](const RECT& part) {
            for (int y = part.top; y < part.bottom; ++y) {
                const uint8_t* cov = g.coverage.data() + static_cast<size_t>(y - gy0) * g.width;
                for (int x = part.left; x < part.right; ++x) {
                    uint8_t c = cov[x - gx0];
                    if (!c)
                        continue;
                    if (c == 255) {
                        b->PutRaw(x, y, textRaw);
                        continue;
                    }
                    uint32_t d = b->Get(x, y), out = 0;
                    for (int sh = 0; sh < 24; sh += 8) {
                        uint32_t t = (textRgb >> sh) & 0xFF, v = (d >> sh) & 0xFF;
                        out |= ((t * c + v * (255 - c) + 127) / 255) << sh;
                    }
                    b->PutRaw(x, y, b->RawOfRgb(out));
                }
            }
        });
    }
}

int Advances(DeviceContext& dc, Font& font, const std::vector<Char936>& chars, std::vector<int>& out)
{
    out.resize(chars.size());
    int total = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        out[i] = AdvanceOf(font, chars[i].cp) + dc.m_s.nCharExtra;
        total += out[i];
    }
    return total;
}

void FillDev(DeviceContext& dc, RECT r, COLORREF c, const RECT* extraClip)
{
    if (extraClip && !IntersectRect(&r, &r, extraClip))
        return;
    Bitmap* b = dc.Surface();
    if (!b)
        return;
    BrushInk ink;
    ink.none = false;
    ink.solidRaw = b->RawOfRgb(RgbFromColorref(c));
    dc.ForEachVisible(r, [&](const RECT& part) { FillSpanRect(dc, part, ink, R2_COPYPEN); });
}

// The text at a logical point with the DC's alignment; widths given per byte, or the font's.
bool Output(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR str, int count, const INT* dx)
{
    auto dc = LookupDC(hdc);
    if (!dc || count < 0 || (count > 0 && !str))
        return false;
    auto font = FontOfDC(*dc);
    if (!font)
        return false;
    RECT clip {};
    const RECT* extraClip = nullptr;
    if (rc) {
        clip = DeviceRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
        if (options & ETO_OPAQUE)
            FillDev(*dc, clip, dc->m_s.crBk, nullptr);
        if (options & ETO_CLIPPED)
            extraClip = &clip;
    }
    std::vector<Char936> chars;
    Decode936(str, count, chars);
    std::vector<int> adv;
    int width = Advances(*dc, *font, chars, adv);
    if (dx) {
        width = 0;
        size_t byte = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            adv[i] = dx[byte] + (chars[i].bytes == 2 ? dx[byte + 1] : 0);
            byte += static_cast<size_t>(chars[i].bytes);
            width += adv[i];
        }
    }
    const TEXTMETRIC& tm = font->m_tm;
    UINT align = dc->m_s.nTextAlign;
    int lx = x, ly = y;
    if (align & TA_UPDATECP) {
        lx = dc->m_s.ptCur.x;
        ly = dc->m_s.ptCur.y;
    }
    double ux = std::cos(font->m_dAngle), uy = -std::sin(font->m_dAngle);
    double vx = -uy, vy = ux; // down from the baseline
    double shift = 0;
    if ((align & TA_CENTER) == TA_CENTER)
        shift = -width / 2;
    else if (align & TA_RIGHT)
        shift = -width;
    double down = (align & TA_BASELINE) == TA_BASELINE ? 0 : ((align & TA_BOTTOM) ? -tm.tmDescent : tm.tmAscent);
    double ox = dc->DX(lx) + shift * ux + down * vx;
    double oy = dc->DY(ly) + shift * uy + down * vy;
    if (font->m_dAngle == 0) {
        int left = static_cast<int>(std::lround(ox)), base = static_cast<int>(std::lround(oy));
        if (dc->m_s.nBkMode == OPAQUE && !(options & ETO_OPAQUE))
            FillDev(*dc, RECT { left, base - tm.tmAscent, left + width, base + tm.tmDescent }, dc->m_s.crBk, extraClip);
        DrawRun(*dc, *font, chars, adv, ox, oy, extraClip);
        int thick = std::max(1, font->m_nEm / 16);
        if (font->m_lf.lfUnderline)
            FillDev(*dc, RECT { left, base + 1, left + width, base + 1 + thick }, dc->m_s.crText, extraClip);
        if (font->m_lf.lfStrikeOut) {
            int mid = base - tm.tmAscent / 3;
            FillDev(*dc, RECT { left, mid, left + width, mid + thick }, dc->m_s.crText, extraClip);
        }
    } else {
        DrawRun(*dc, *font, chars, adv, ox, oy, extraClip);
    }
    if (align & TA_UPDATECP)
        dc->m_s.ptCur.x += (align & TA_RIGHT) ? -width : width;
    return true;
}

struct Line {
    std::string text;
    int width;
};

int Measure(DeviceContext& dc, Font& font, const std::string& s)
{
    std::vector<Char936> chars;
    Decode936(s.data(), static_cast<int>(s.size()), chars);
    std::vector<int> adv;
    return Advances(dc, font, chars, adv);
}

// Lines of the text: broken at line ends and, with word breaking, at spaces and around
// double-byte characters where a line would pass the width.
std::vector<Line> Layout(DeviceContext& dc, Font& font, std::string text, UINT format, int maxWidth)
{
    if (format & DT_EXPANDTABS) {
        std::string out;
        for (char c : text)
            out += c == '\t' ? std::string(8, ' ') : std::string(1, c);
        text = out;
    }
    std::vector<std::string> paragraphs;
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char c : text)
            if (c != '\r' && c != '\n')
                one += c;
        paragraphs.push_back(one);
    } else {
        std::string cur;
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (host::IsGbkLead(c) && i + 1 < text.size()) {
                cur += text[i];
                cur += text[++i];
                continue;
            }
            if (c == '\r') {
                if (i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                paragraphs.push_back(cur);
                cur.clear();
            } else if (c == '\n') {
                paragraphs.push_back(cur);
                cur.clear();
            } else {
                cur += text[i];
            }
        }
        paragraphs.push_back(cur);
    }
    std::vector<Line> lines;
    bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    for (const std::string& p : paragraphs) {
        if (!wrap) {
            lines.push_back({ p, Measure(dc, font, p) });
            continue;
        }
        std::vector<Char936> chars;
        Decode936(p.data(), static_cast<int>(p.size()), chars);
        std::vector<int> adv;
        Advances(dc, font, chars, adv);
        size_t start = 0; // char index
        size_t startByte = 0;
        while (start < chars.size()) {
            int w = 0;
            size_t i = start, byte = startByte;
            size_t breakAt = 0, breakByte = 0;
            bool haveBreak = false;
            for (; i < chars.size(); ++i) {
                if (w + adv[i] > maxWidth && i > start)
                    break;
                w += adv[i];
                byte += static_cast<size_t>(chars[i].bytes);
                if (chars[i].cp == U' ' || chars[i].bytes == 2 || (i + 1 < chars.size() && chars[i + 1].bytes == 2)) {
                    breakAt = i + 1;
                    breakByte = byte;
                    haveBreak = true;
                }
            }
            size_t end = i, endByte = byte;
            if (i < chars.size() && haveBreak) {
                end = breakAt;
                endByte = breakByte;
            }
            std::string piece = p.substr(startByte, endByte - startByte);
            while (!piece.empty() && piece.back() == ' ')
                piece.pop_back();
            lines.push_back({ piece, Measure(dc, font, piece) });
            start = end;
            startByte = endByte;
            while (start < chars.size() && chars[start].cp == U' ') {
                startByte += 1;
                ++start;
            }
        }
        if (chars.empty())
            lines.push_back({ std::string(), 0 });
    }
    return lines;
}

std::string StripPrefixes(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (host::IsGbkLead(c) && i + 1 < s.size()) {
            out += s[i];
            out += s[++i];
            continue;
        }
        if (c == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&')
                out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

} // namespace
} // namespace host::gdi

using namespace host;
using namespace host::gdi;

BOOL TextOut(HDC hdc, int x, int y, LPCSTR str, int count)
{
    return Output(hdc, x, y, 0, nullptr, str, count, nullptr);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR str, UINT count, const INT* dx)
{
    return Output(hdc, x, y, options, rc, str ? str : "", str ? static_cast<int>(count) : 0, dx);
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR str, int count, LPSIZE size)
{
    auto dc = LookupDC(hdc);
    if (!dc || !size || count < 0 || (count && !str))
        return FALSE;
    auto font = FontOfDC(*dc);
    if (!font)
        return FALSE;
    std::vector<Char936> chars;
    Decode936(str, count, chars);
    std::vector<int> adv;
    size->cx = Advances(*dc, *font, chars, adv);
    size->cy = font->m_tm.tmHeight;
    return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR str, int count, LPSIZE size)
{
    return GetTextExtentPoint32(hdc, str, count, size);
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm)
{
    auto dc = LookupDC(hdc);
    auto font = dc ? FontOfDC(*dc) : nullptr;
    if (!font || !tm)
        return FALSE;
    *tm = font->m_tm;
    return TRUE;
}

int GetTextFace(HDC hdc, int count, LPSTR face)
{
    auto dc = LookupDC(hdc);
    auto font = dc ? FontOfDC(*dc) : nullptr;
    if (!font)
        return 0;
    int len = static_cast<int>(font->m_strFace.size());
    if (!face)
        return len + 1;
    if (count <= 0)
        return 0;
    int n = std::min(len, count - 1);
    std::memcpy(face, font->m_strFace.data(), static_cast<size_t>(n));
    face[n] = 0;
    return n;
}

BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, LPINT widths)
{
    auto dc = LookupDC(hdc);
    auto font = dc ? FontOfDC(*dc) : nullptr;
    if (!font || !widths || last < first)
        return FALSE;
    for (UINT c = first; c <= last; ++c) {
        char bytes[2] = { static_cast<char>(c >> 8), static_cast<char>(c & 0xFF) };
        std::vector<Char936> chars;
        if (c > 0xFF)
            Decode936(bytes, 2, chars);
        else
            Decode936(bytes + 1, 1, chars);
        widths[c - first] = chars.empty() ? 0 : AdvanceOf(*font, chars[0].cp);
    }
    return TRUE;
}

UINT SetTextAlign(HDC hdc, UINT align)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return static_cast<UINT>(-1);
    UINT old = dc->m_s.nTextAlign;
    dc->m_s.nTextAlign = align;
    return old;
}

UINT GetTextAlign(HDC hdc)
{
    auto dc = LookupDC(hdc);
    return dc ? dc->m_s.nTextAlign : static_cast<UINT>(-1);
}

int SetTextCharacterExtra(HDC hdc, int extra)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return static_cast<int>(0x80000000);
    int old = dc->m_s.nCharExtra;
    dc->m_s.nCharExtra = extra;
    return old;
}

int GetTextCharacterExtra(HDC hdc)
{
    auto dc = LookupDC(hdc);
    return dc ? dc->m_s.nCharExtra : static_cast<int>(0x80000000);
}

int DrawText(HDC hdc, LPCSTR str, int count, LPRECT rc, UINT format)
{
    auto dc = LookupDC(hdc);
    auto font = dc ? FontOfDC(*dc) : nullptr;
    if (!font || !rc || !str)
        return 0;
    if (count < 0)
        count = static_cast<int>(std::strlen(str));
    std::string text(str, static_cast<size_t>(count));
    if (!(format & DT_NOPREFIX))
        text = StripPrefixes(text);
    int lineHeight = font->m_tm.tmHeight + ((format & DT_EXTERNALLEADING) ? font->m_tm.tmExternalLeading : 0);
    int boxWidth = rc->right - rc->left;
    std::vector<Line> lines = Layout(*dc, *font, text, format, std::max(boxWidth, 1));
    int height = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, l.width);
        // wrapped text too: the box narrows to its widest line, or widens for a word that does not fit
        rc->right = rc->left + widest;
        rc->bottom = rc->top + height;
        return height;
    }
    int top = rc->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rc->bottom - lineHeight;
    }
    int saved = SaveDC(hdc);
    if (!(format & DT_NOCLIP))
        IntersectClipRect(hdc, rc->left, rc->top, rc->right, rc->bottom);
    UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        int x = rc->left;
        if (format & DT_CENTER)
            x = rc->left + (boxWidth - l.width) / 2;
        else if (format & DT_RIGHT)
            x = rc->right - l.width;
        Output(hdc, x, top + static_cast<int>(i) * lineHeight, 0, nullptr, l.text.data(),
            static_cast<int>(l.text.size()), nullptr);
    }
    SetTextAlign(hdc, oldAlign);
    RestoreDC(hdc, saved);
    return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? top - rc->top + lineHeight : height;
}

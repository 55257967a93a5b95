/*
 * Turns a list of colours into runs of solid-colour strips and fills them along one of four
 * directions. Draw asks BuildStrips for the strips of the wanted part; that passes the work to
 * BuildLinear, which splits the length among the colour pairs and has BuildPair make the strips of
 * a pair. A non-zero offset makes BuildStrips build the whole gradient first and rotate it. Draw
 * then lays the strips end to end through StripRect. SetColors has to run first, since without
 * colours nothing is drawn. The block theme is separate state shared by the whole process.
 */
#include "odctrl/ODFill.h"

#include "odctrl/ODCtrl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

CODFill::BlockTheme& CODFill::Block()
{
    // Built on the first call; the value initialisation leaves fill, mode and both picture names
    // at zero or empty.
    static BlockTheme s_block = [] {
        BlockTheme b {};
        b.crEdge = RGB(50, 90, 135);
        b.crFace = RGB(160, 190, 220);
        b.crEdgeHI = RGB(50, 90, 135);
        b.crFaceHI = RGB(190, 220, 255);
        b.nCount = 20;
        b.nSmooth = 5;
        b.nSpace = 1;
        return b;
    }();
    return s_block;
}

void CODFill::LoadBlockTheme(const char* section)
{
    // The values are changed in place, so anyone holding the reference from Block() sees them at
    // once.
    BlockTheme& b = Block();
    b.crEdge = ODGetColor(section, "BlockEdgeColor", b.crEdge);
    b.crFace = ODGetColor(section, "BlockFaceColor", b.crFace);
    b.crEdgeHI = ODGetColor(section, "BlockEdgeHIColor", b.crEdgeHI);
    b.crFaceHI = ODGetColor(section, "BlockFaceHIColor", b.crFaceHI);
    b.nFill = ODGetInt(section, "BlockFill", b.nFill);
    b.nCount = ODGetInt(section, "BlockCount", b.nCount);
    b.nSmooth = ODGetInt(section, "BlockSmooth", b.nSmooth);
    b.nSpace = ODGetInt(section, "BlockSpace", b.nSpace);
    b.nFill = ODGetInt(section, "BlockFill", b.nFill);
    b.nMode = ODGetInt(section, "BlockMode", b.nMode);
    ODReadText(section, "BlockImg", b.szImg, sizeof b.szImg);
    ODReadText(section, "VertBlockImg", b.szVertImg, sizeof b.szVertImg);
}

CODFill::CODFill()
    : m_nDirection(0)
    , m_fScale(1.0f)
{
}

CODFill::~CODFill() = default;

int CODFill::SetColors(int count, COLORREF first, ...)
{
    // Fails before anything is touched, so the earlier colours stay in force. Otherwise the caller
    // must pass exactly count colours, as the list has no other end mark.
    if (count < 1)
        return -1;
    m_vColors.assign(1, first);
    va_list args;
    va_start(args, first);
    for (int i = 1; i < count; ++i)
        m_vColors.push_back(va_arg(args, COLORREF));
    va_end(args);
    m_vShares.clear();
    // Shares are percentages of the length: 3 colours give 2 pairs of 50 each. One colour has no
    // pair and so no share.
    if (count > 1)
        m_vShares.assign(static_cast<size_t>(count - 1), 100.0f / static_cast<float>(count - 1));
    return count - 1;
}

RECT* CODFill::StripRect(RECT* out, int left, int top, int right, int bottom, int from, int to) const
{
    // Directions 1 and 3 measure from the far edge. With left 0, right 100, from 10 and to 30,
    // direction 1 gives x 70 to 90, while direction 0 gives 10 to 30.
    const int extent = m_nDirection >= 2 ? bottom - top : right - left;
    if (to == -1)
        to = extent;
    switch (m_nDirection) {
    case 1:
        SetRect(out, right - to, top, right - from, bottom);
        break;
    case 2:
        SetRect(out, left, top + from, right, top + to);
        break;
    case 3:
        SetRect(out, left, bottom - to, right, bottom - from);
        break;
    default:
        SetRect(out, left + from, top, left + to, bottom);
        break;
    }
    return out;
}

void CODFill::Draw(CDC* dc, int left, int top, int right, int bottom, int from, int to, int offset)
{
    if (!dc)
        return;
    const int length = m_nDirection == 2 || m_nDirection == 3 ? bottom - top : right - left;
    // The gradient may be longer or shorter than the rectangle, while from and to stay in pixels
    // of the rectangle.
    const int total = static_cast<int>(static_cast<float>(length) * m_fScale);
    ODFillStrips strips;
    BuildStrips(strips, offset, total, from, to == -1 ? length : to);
    // The strips start at from, not at 0, so their lengths alone are enough to place them.
    int pos = from;
    for (const ODFillStrip& s : strips) {
        RECT rc;
        dc->FillSolidRect(StripRect(&rc, left, top, right, bottom, pos, pos + s.nLength), s.crColor);
        pos += s.nLength;
    }
}

void CODFill::BuildStrips(ODFillStrips& strips, int offset, int total, int from, int to) const
{
    // Leaves before the modulo below, which would divide by zero.
    if (total == 0) {
        BuildLinear(strips, total, from, to);
        return;
    }
    // Brings the offset into 0 to total - 1; with total 100, -10 becomes 90.
    while (offset < 0)
        offset += total;
    offset %= total;
    if (offset == 0 || m_vColors.size() < 2) {
        BuildLinear(strips, total, from, to);
        return;
    }
    if (to == -1)
        to = total;
    ODFillStrips full;
    BuildLinear(full, total, 0, -1);
    // A single strip looks the same however it is rotated.
    if (full.size() < 2) {
        strips.push_back(ODFillStrip { m_vColors[0], to - from });
        return;
    }
    // the last offset pixels move to the start
    ODFillStrips rotated;
    int moved = 0;
    size_t keep = full.size();
    // Strips are taken from the end until offset pixels are moved, and the last one taken may be
    // split. Lengths 40 and 60 with offset 25 become 25, 40, 35, the first and last sharing a
    // colour.
    while (keep > 0 && moved < offset) {
        ODFillStrip& s = full[keep - 1];
        const int missing = offset - moved;
        if (s.nLength > missing) {
            rotated.insert(rotated.begin(), ODFillStrip { s.crColor, missing });
            s.nLength -= missing;
            moved = offset;
            break;
        }
        rotated.insert(rotated.begin(), s);
        moved += s.nLength;
        --keep;
    }
    rotated.insert(rotated.end(), full.begin(), full.begin() + static_cast<long>(keep));
    int h = 0;
    for (const ODFillStrip& s : rotated) {
        const int start = h;
        h += s.nLength;
        // Cuts the strip to the wanted part. From 30 to 50, a strip covering 25 to 65 gives 50 -
        // 30 = 20 pixels.
        if (h > from)
            strips.push_back(ODFillStrip { s.crColor, std::min(h, to) - std::max(start, from) });
        if (h >= to)
            break;
    }
}

void CODFill::BuildLinear(ODFillStrips& strips, int total, int from, int to) const
{
    if (to == -1)
        to = total;
    if (m_vColors.empty())
        return;
    if (m_vColors.size() == 1) {
        strips.push_back(ODFillStrip { m_vColors[0], to - from });
        return;
    }
    int d = 0;
    float s = 0.0f;
    const float t = static_cast<float>(total);
    const size_t pairs = m_vColors.size() - 1;
    for (size_t i = 0; i < pairs; ++i) {
        s += i < m_vShares.size() ? m_vShares[i] : 0.0f;
        // Ends come from the running sum, so rounding doesn't add up. The last pair ends at total
        // itself: three equal pairs over 100 pixels end at 33, 66 and 100.
        const int f = static_cast<int>(t * s * 0.01f);
        const int g = i + 1 == pairs ? total : f;
        if (g >= from) {
            const int m = std::min(to, g);
            // BuildPair counts from the start of its pair, so d is taken off both limits.
            BuildPair(strips, m_vColors[i], m_vColors[i + 1], g - d, std::max(d, from) - d, m - d);
            if (m == to)
                return;
        }
        d = f;
    }
}

void CODFill::BuildPair(ODFillStrips& strips, COLORREF a, COLORREF b, int length, int from, int to) const
{
    if (to == -1)
        to = length;
    const int dr = GetRValue(b) - GetRValue(a), dg = GetGValue(b) - GetGValue(a), db = GetBValue(b) - GetBValue(a);
    // More strips than colour steps would repeat colours, and more than pixels would be empty. A
    // difference of 100 over 200 pixels gives 100 strips of 2; over 20 pixels it gives 20 strips
    // of 1. Equal colours still give one strip.
    int n = std::max({ std::abs(dr), std::abs(dg), std::abs(db) });
    n = std::max(std::min(n, length), 1);
    const float ir = static_cast<float>(dr) / static_cast<float>(n);
    const float ig = static_cast<float>(dg) / static_cast<float>(n);
    const float ib = static_cast<float>(db) / static_cast<float>(n);
    const float u = static_cast<float>(length) / static_cast<float>(n);
    for (int step = 0; step < n; ++step) {
        const float ft = static_cast<float>(step);
        int start = static_cast<int>(u * ft);
        // The last strip ends at length itself, so no pixel is lost to rounding.
        int end = step == n - 1 ? length : static_cast<int>(u * static_cast<float>(step + 1));
        if (end < from)
            continue;
        start = std::max(start, from);
        end = std::min(end, to);
        // Colours run from a up to one step short of b; the next pair starts with b.
        const COLORREF c = RGB((GetRValue(a) + static_cast<int>(ir * ft)) & 0xFF,
            (GetGValue(a) + static_cast<int>(ig * ft)) & 0xFF, (GetBValue(a) + static_cast<int>(ib * ft)) & 0xFF);
        strips.push_back(ODFillStrip { c, end - start });
        if (end >= to)
            return;
    }
}

// The tooltip's text tags measured against the extents of their plain pieces and drawn into a
// memory surface; pictures come from the tests' resource library.
#include "host/gdi_fixture.h"
#include "host/sys/module.h"
#include "host/user/controls.h"
#include "odctrl/ODCtrl.h"
#include "odctrl/ODTooltip.h"
#include "skin/ZKBitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MarkupTip : public CODTooltip {
public:
    using CODTooltip::DrawMarkup;
};

// Extents and metrics of the tip's font at a weight.
struct Ruler {
    LOGFONT lf;
    explicit Ruler(LONG height)
        : lf(ODDefaultLogFont(height))
    {
    }
    SIZE Ext(const char* text, LONG weight = FW_NORMAL) const
    {
        LOGFONT f = lf;
        f.lfWeight = weight;
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = CreateFontIndirect(&f);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE sz {};
        GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &sz);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        return sz;
    }
    int W(const char* text, LONG weight = FW_NORMAL) const { return Ext(text, weight).cx; }
    TEXTMETRIC Metrics() const
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRIC tm {};
        GetTextMetrics(dc, &tm);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        return tm;
    }
};

std::vector<int> Ints(const std::vector<UINT>& v) { return std::vector<int>(v.begin(), v.end()); }

TEST(ODTooltipMarkup, MeasuresLinesAsThePlainPiecesAdd)
{
    Ruler r(-12);
    const int H = r.Metrics().tmHeight;
    const int T = 4 * r.Metrics().tmAveCharWidth;
    ASSERT_GT(T, r.W("a")); // the tab cases start inside the first stop
    ASSERT_NE(r.W("y", 800), r.W("y")); // bold is told apart by its width
    struct Row {
        const char* text;
        std::vector<int> widths;
        int lines; // each H high
        int height;
    };
    const int wide = r.W("abcdef");
    const Row rows[] = {
        { "a<<b>c", { r.W("a<b>c") }, 1, H },
        { "a<", { r.W("a<") }, 1, H },
        { "x<b>y</b>z", { r.W("x") + r.W("y", 800) + r.W("z") }, 1, H },
        { "</b>y", { r.W("y") }, 1, H },
        { "<B>y", { r.W("y", 800) }, 1, H },
        { "a<Br=2>b", { r.W("a"), r.W("b") }, 2, 3 * H },
        { "line1\r\nline2", { r.W("line1"), r.W("line2") }, 2, 2 * H },
        { "a\tb", { T + r.W("b") }, 1, H },
        { "<t=2>b", { 2 * T + r.W("b") }, 1, H },
        { "a<t=2>b", { 2 * T + r.W("b") }, 1, H },
        { "<hr>", { 100 }, 1, H },
        { "abcdef\n<hr=50%>", { wide, MulDiv(50, wide, 100) }, 2, 2 * H },
        { "<cti=30>x<cti=11>x<cbi=25>x<cb=0xFFFF00>x</cb>", { 4 * r.W("x") }, 1, H },
        { "<img=x foo=1 cx=9>", { 0 }, 1, H },
        { "<zz=5 q>x", { r.W("x") }, 1, H },
        { "abc\r", { r.W("abc") }, 1, H },
        { "abc<", { r.W("abc<") }, 1, H },
        { "abc<b", { r.W("abc") }, 1, H },
    };
    MarkupTip tip;
    tip.SetFont(&r.lf);
    MemSurface s(300, 100, 32, RGB(255, 255, 255));
    CDC* dc = CDC::FromHandle(s.hdc);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        SIZE sz = tip.DrawMarkup(dc, 10, 5, 290, 95, row.text, TRUE);
        EXPECT_EQ(Ints(tip.GetLineWidths()), row.widths);
        EXPECT_EQ(Ints(tip.GetLineHeights()), std::vector<int>(static_cast<size_t>(row.lines), H));
        int widest = 0;
        for (size_t i = 0; i + 1 < row.widths.size() || i == 0; ++i)
            widest = std::max(widest, row.widths[i]);
        EXPECT_EQ(sz.cx, std::string(row.text).find('%') != std::string::npos ? wide : widest);
        EXPECT_EQ(sz.cy, row.height);
    }
    SIZE empty = tip.DrawMarkup(dc, 0, 0, 100, 100, "", TRUE);
    EXPECT_EQ(empty.cx + empty.cy, 0);
    EXPECT_TRUE(tip.GetLineWidths().empty());
    EXPECT_TRUE(tip.GetLineHeights().empty());
    CDC::DeleteTempMap();
}

TEST(ODTooltipMarkup, HalfAgainAsHeavyCapsAtNineHundredAndBreaksKeepTheLineHeight)
{
    Ruler r(-16);
    MarkupTip tip;
    tip.SetFont(&r.lf);
    MemSurface s(100, 100);
    CDC* dc = CDC::FromHandle(s.hdc);
    // A break of three after a 16-pixel line moves the next down by 48 and records one line.
    SIZE sz = tip.DrawMarkup(dc, 0, 0, 100, 100, "a<br=3>b", TRUE);
    EXPECT_EQ(Ints(tip.GetLineHeights()), (std::vector<int> { 16, 16 }));
    EXPECT_EQ(sz.cy, 64);
    // 500 doubled is cut to 900: the bold run measures as a 900 font does.
    LOGFONT medium = r.lf;
    medium.lfWeight = 500;
    tip.SetFont(&medium);
    sz = tip.DrawMarkup(dc, 0, 0, 100, 100, "<b>y", TRUE);
    EXPECT_EQ(sz.cx, r.W("y", 900));
    CDC::DeleteTempMap();
}

bool Has(const MemSurface& s, RECT box, COLORREF c)
{
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (s.At(x, y) == c)
                return true;
    return false;
}

TEST(ODTooltipMarkup, TheDrawPassPlacesRunsRulesAndColours)
{
    Ruler r(-12);
    const int H = r.Metrics().tmHeight;
    MarkupTip tip;
    tip.SetFont(&r.lf);
    const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0), aqua = RGB(0, 255, 255);
    MemSurface s(200, 60, 32, white);
    CDC* dc = CDC::FromHandle(s.hdc);
    auto draw = [&](const char* text) {
        s.Fill(white);
        SetTextColor(s.hdc, RGB(0, 0, 0));
        SetBkMode(s.hdc, TRANSPARENT);
        tip.DrawMarkup(dc, 0, 0, 200, 60, text, FALSE);
    };
    // Index 11 is red; 30 and 25 are no entries and change nothing.
    draw("<cti=30>W<cti=11>W");
    const int w = r.W("W");
    EXPECT_FALSE(Has(s, RECT { 0, 0, w, H }, red));
    EXPECT_TRUE(Has(s, RECT { 0, 0, w, H }, RGB(0, 0, 0)));
    EXPECT_TRUE(Has(s, RECT { w, 0, 2 * w, H }, red));
    draw("<cbi=25>W");
    EXPECT_EQ(CRect(Ink(s, 200, 60, white)).Width() <= w, true);
    // A background colour until its closing tag.
    draw("<cb=0xFFFF00>W</cb>W");
    EXPECT_EQ(s.At(0, 0), aqua);
    EXPECT_EQ(s.At(w - 1, H - 1), aqua);
    EXPECT_FALSE(Has(s, RECT { w, 0, 2 * w, H }, aqua));
    // The second line starts one line height down.
    draw("a\nW");
    EXPECT_TRUE(Has(s, RECT { 0, H, w, 2 * H }, RGB(0, 0, 0)));
    // A rule across half the box, at the middle of its line; it is drawn in the text colour.
    draw("<cti=11><hr=50%>");
    EXPECT_EQ(s.At(0, H / 2), red);
    EXPECT_EQ(s.At(99, H / 2), red);
    EXPECT_EQ(s.At(100, H / 2), white);
    // Right and centred lines; a tab before the first run does not keep it from its place.
    draw("<al_r>WW");
    const CRect right = Ink(s, 200, 60, white);
    EXPECT_GE(right.left, 200 - 2 * w);
    EXPECT_LE(right.right, 200);
    // The line's width counts the tab: the run starts where the whole line would.
    draw("<al_c>\tWW");
    const int T = 4 * r.Metrics().tmAveCharWidth;
    const CRect centred = Ink(s, 200, 60, white);
    EXPECT_GE(centred.left, (200 - T - 2 * w) / 2);
    EXPECT_LT(centred.left, (200 - T - 2 * w) / 2 + w);
    CDC::DeleteTempMap();
}

TEST(ODTooltipMarkup, ADifferentTextIsMeasuredBeforeItIsDrawn)
{
    Ruler r(-12);
    MarkupTip tip;
    tip.SetFont(&r.lf);
    MemSurface s(200, 60, 32, RGB(255, 255, 255));
    CDC* dc = CDC::FromHandle(s.hdc);
    tip.DrawMarkup(dc, 0, 0, 200, 60, "a", TRUE);
    tip.DrawMarkup(dc, 0, 0, 200, 60, "<al_r>abc\nd\ne", FALSE);
    EXPECT_EQ(tip.GetLineWidths().size(), 3u);
    EXPECT_EQ(static_cast<int>(tip.GetLineWidths()[0]), r.W("abc"));
    CDC::DeleteTempMap();
}

#ifdef TAVK_OD_TIP_RES
// The tests' library: icon 5 (blue, 16 and 32 pixels, top-left pixel transparent), bitmap 7
// (20 x 8 olive) and bitmap 120 (12 x 10 red, magenta 4 x 4 top left, a green column at x = 11).
class ODTooltipPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hLib = LoadLibrary(TAVK_OD_TIP_RES);
        ASSERT_NE(m_hLib, nullptr);
        CODTooltip::SetResourceModule(m_hLib);
    }
    void TearDown() override
    {
        CODTooltip::SetResourceModule(nullptr);
        FreeLibrary(m_hLib);
        CDC::DeleteTempMap();
    }
    HMODULE m_hLib = nullptr;
};

TEST_F(ODTooltipPictures, BitmapsKeepTheirMaskColourTransparentAndIconsTakeTheirSize)
{
    Ruler r(-12);
    MarkupTip tip;
    tip.SetFont(&r.lf);
    const COLORREF back = RGB(255, 255, 255);
    MemSurface s(200, 60, 32, back);
    CDC* dc = CDC::FromHandle(s.hdc);
    const COLORREF red = RGB(200, 0, 0), green = RGB(0, 255, 0), magenta = RGB(255, 0, 255);
    // Pictures stand on the line's bottom: the 10-pixel bitmap on a 12-pixel line starts at 2.
    const int top = r.Metrics().tmHeight - 10;
    tip.DrawMarkup(dc, 0, 0, 200, 60, "<bmp=120 mask>", FALSE);
    EXPECT_EQ(Ints(tip.GetLineWidths()), std::vector<int> { 12 });
    EXPECT_EQ(s.At(1, top + 1), back);
    EXPECT_EQ(s.At(5, top + 5), red);
    EXPECT_EQ(s.At(11, top + 5), green);
    EXPECT_EQ(s.At(5, top - 1), back);
    s.Fill(back);
    tip.DrawMarkup(dc, 0, 0, 200, 60, "<bmp=120 mask=0x00FF00>", FALSE);
    EXPECT_EQ(s.At(1, top + 1), magenta);
    EXPECT_EQ(s.At(11, top + 5), back);
    s.Fill(back);
    tip.DrawMarkup(dc, 0, 0, 200, 60, "<bmp=120>", FALSE);
    EXPECT_EQ(s.At(1, top + 1), magenta);
    // Scaled to the attributes.
    SIZE sz = tip.DrawMarkup(dc, 0, 0, 200, 60, "<bmp=7 cx=40 cy=4>", TRUE);
    EXPECT_EQ(sz.cx, 40);
    // The icon at 16 pixels, then the bitmap at its own size beside it.
    s.Fill(back);
    tip.DrawMarkup(dc, 0, 0, 200, 60, "<icon=5 cx=16 cy=16><bmp=7>", FALSE);
    EXPECT_EQ(Ints(tip.GetLineWidths()), std::vector<int> { 36 });
    EXPECT_EQ(Ints(tip.GetLineHeights()), std::vector<int> { 16 });
    EXPECT_EQ(s.At(0, 0), back); // the icon's transparent pixel
    EXPECT_EQ(s.At(5, 5), RGB(0, 0, 192));
    EXPECT_EQ(s.At(16, 8), RGB(128, 128, 0));
    EXPECT_EQ(s.At(35, 15), RGB(128, 128, 0));
    EXPECT_EQ(s.At(16, 7), back);
    // Id 0 and unknown ids take no room; a named image is found without regard to case and
    // its tag reads no attribute after an unknown one.
    tip.DrawMarkup(dc, 0, 0, 200, 60, "<icon=0><bmp=0><bmp=999>x", TRUE);
    EXPECT_EQ(Ints(tip.GetLineWidths()), std::vector<int> { r.W("x") });
    tip.AddNamedImage("Pic", 5, 0);
    HICON own = static_cast<HICON>(LoadImage(m_hLib, MAKEINTRESOURCE(5), IMAGE_ICON, 0, 0, 0));
    const int ownWidth = CODTooltip::GetIconSize(own).cx;
    DestroyIcon(own);
    ASSERT_GT(ownWidth, 0);
    ASSERT_NE(ownWidth, 24);
    tip.DrawMarkup(dc, 0, 0, 200, 60, "<img=pIC foo=1 cx=24>", TRUE);
    EXPECT_EQ(Ints(tip.GetLineWidths()), std::vector<int> { ownWidth });
    tip.DrawMarkup(dc, 0, 0, 200, 60, "<img=pic cx=24 cy=24>", TRUE);
    EXPECT_EQ(Ints(tip.GetLineWidths()), std::vector<int> { 24 });
    // List images at the list's drawing size.
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 1, 1);
    HBITMAP bmp = LoadResourceImageById(m_hLib, 7, 0);
    ASSERT_GE(ImageList_Add(list, bmp, nullptr), 0);
    DeleteObject(bmp);
    tip.SetListImages(list, SIZE { 4, 4 });
    s.Fill(back);
    tip.DrawMarkup(dc, 0, 0, 200, 60, "<ilst=2><ilst=9>", FALSE);
    EXPECT_EQ(Ints(tip.GetLineWidths()), std::vector<int> { 4 });
    EXPECT_EQ(s.At(1, 1), RGB(128, 128, 0));
}
#endif

} // namespace

#include "gdi_fixture.h"
#include "picture_writers.h"
#include "user_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FontIn {
    HDC hdc;
    HFONT font;
    HGDIOBJ old;
    FontIn(HDC dc, int height, LPCSTR face, int weight = FW_NORMAL, int width = 0, int escapement = 0)
        : hdc(dc)
    {
        font = CreateFont(height, width, escapement, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        old = SelectObject(hdc, font);
    }
    ~FontIn()
    {
        SelectObject(hdc, old);
        DeleteObject(font);
    }
};

SIZE Extent(HDC dc, const char* s)
{
    SIZE size {};
    GetTextExtentPoint32(dc, s, static_cast<int>(std::strlen(s)), &size);
    return size;
}

TEST(GdiText, TextDrawsInsideItsMeasuredExtent)
{
    for (const char* face : { "宋体", "Arial", "楷体_GB2312" }) {
        for (const char* text : { "温馨提示", "ABC", "Mj麻将" }) {
            // The CJK faces keep the original's em/6 descent, below which their Latin descenders reach.
            if (std::strcmp(text, "Mj麻将") == 0 && std::strcmp(face, "Arial") != 0)
                continue;
            MemSurface s(200, 60, 32, RGB(255, 255, 255));
            FontIn f(s.hdc, -16, face);
            SetBkMode(s.hdc, TRANSPARENT);
            SIZE ext = Extent(s.hdc, text);
            ASSERT_GT(ext.cx, 0);
            TextOut(s.hdc, 10, 10, text, static_cast<int>(std::strlen(text)));
            RECT ink = Ink(s, 200, 60, RGB(255, 255, 255));
            ASSERT_LT(ink.left, ink.right) << face << " " << text;
            EXPECT_GE(ink.left, 10) << face << " " << text;
            EXPECT_GE(ink.top, 10) << face << " " << text;
            EXPECT_LE(ink.right, 10 + ext.cx) << face << " " << text;
            EXPECT_LE(ink.bottom, 10 + ext.cy) << face << " " << text;
        }
    }
}

TEST(GdiText, ExtentsAreAdditive)
{
    MemSurface s(4, 4);
    const char* text = "温馨提示: Hello, 麻将 WAVE 1234!";
    for (const char* face : { "宋体", "Arial" }) {
        for (int height : { -12, -15, -22, 18 }) {
            FontIn f(s.hdc, height, face);
            SIZE whole = Extent(s.hdc, text);
            int sum = 0;
            for (const char* p = text; *p;) {
                int n = (static_cast<unsigned char>(*p) >= 0x81) ? 2 : 1;
                SIZE one {};
                GetTextExtentPoint32(s.hdc, p, n, &one);
                sum += one.cx;
                p += n;
            }
            EXPECT_EQ(whole.cx, sum) << face << " " << height;
        }
    }
}

TEST(GdiText, HeightSignGivesCellOrEm)
{
    MemSurface s(4, 4);
    TEXTMETRIC tm {};
    {
        FontIn f(s.hdc, 20, "Arial");
        GetTextMetrics(s.hdc, &tm);
        EXPECT_EQ(tm.tmHeight, 20); // the cell
        EXPECT_GT(tm.tmInternalLeading, 0);
    }
    {
        FontIn f(s.hdc, -20, "Arial");
        GetTextMetrics(s.hdc, &tm);
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20); // the em
        EXPECT_GT(tm.tmHeight, 20);
    }
    for (int h : { 12, -12 }) {
        FontIn f(s.hdc, h, "宋体");
        GetTextMetrics(s.hdc, &tm);
        EXPECT_EQ(tm.tmHeight, 12);
        EXPECT_EQ(tm.tmAscent, 10);
        EXPECT_EQ(tm.tmDescent, 2);
        EXPECT_EQ(tm.tmInternalLeading, 0);
        EXPECT_EQ(tm.tmCharSet, GB2312_CHARSET);
    }
    // The default font of a DC and the GUI font are the CJK face at 12 pixels.
    SelectObject(s.hdc, GetStockObject(DEFAULT_GUI_FONT));
    GetTextMetrics(s.hdc, &tm);
    EXPECT_EQ(tm.tmHeight, 12);
    LOGFONT lf {};
    EXPECT_EQ(GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_STREQ(lf.lfFaceName, "宋体");
}

TEST(GdiText, WidthAndWeight)
{
    MemSurface s(4, 4);
    TEXTMETRIC tm {};
    int plain = 0;
    {
        FontIn f(s.hdc, -12, "宋体");
        plain = Extent(s.hdc, "x").cx;
    }
    {
        FontIn f(s.hdc, -12, "宋体", FW_NORMAL, 6); // half the em: the face's own width
        EXPECT_EQ(Extent(s.hdc, "x").cx, plain);
    }
    {
        FontIn f(s.hdc, -12, "宋体", FW_BOLD); // no bold face: one pixel bolder
        EXPECT_EQ(Extent(s.hdc, "x").cx, plain + 1);
    }
    {
        FontIn f(s.hdc, -20, "Arial", FW_NORMAL, 16);
        GetTextMetrics(s.hdc, &tm);
        EXPECT_EQ(tm.tmAveCharWidth, 16);
        EXPECT_NEAR(Extent(s.hdc, "x").cx, 16, 1);
    }
}

TEST(GdiText, EscapementTurnsTheText)
{
    struct Case {
        int escapement;
        bool tall;
        int dirX, dirY; // where the ink lies from the origin
    } cases[] = { { 0, false, 1, 0 }, { 900, true, 0, -1 }, { 1800, false, -1, 0 }, { 2700, true, 0, 1 } };
    for (const Case& c : cases) {
        MemSurface s(200, 200, 32, RGB(255, 255, 255));
        FontIn f(s.hdc, -20, "Arial", FW_NORMAL, 0, c.escapement);
        SetBkMode(s.hdc, TRANSPARENT);
        SetTextAlign(s.hdc, TA_BASELINE);
        TextOut(s.hdc, 100, 100, "HHHHH", 5);
        RECT ink = Ink(s, 200, 200, RGB(255, 255, 255));
        ASSERT_LT(ink.left, ink.right) << c.escapement;
        int w = ink.right - ink.left, h = ink.bottom - ink.top;
        EXPECT_EQ(h > w, c.tall) << c.escapement;
        int cx = (ink.left + ink.right) / 2 - 100, cy = (ink.top + ink.bottom) / 2 - 100;
        if (c.dirX) {
            EXPECT_GT(cx * c.dirX, 20) << c.escapement;
        } else {
            EXPECT_GT(cy * c.dirY, 20) << c.escapement;
        }
    }
}

TEST(GdiText, DrawTextAlignsWrapsAndMeasures)
{
    MemSurface s(120, 80, 32, RGB(255, 255, 255));
    FontIn f(s.hdc, -12, "宋体");
    const char* text = "温馨提示";
    SIZE ext = Extent(s.hdc, text);
    RECT calc { 0, 0, 0, 0 };
    EXPECT_EQ(DrawText(s.hdc, text, -1, &calc, DT_SINGLELINE | DT_CALCRECT), 12);
    EXPECT_EQ(calc.right, ext.cx);
    RECT box { 0, 0, 120, 40 };
    SetBkMode(s.hdc, TRANSPARENT);
    DrawText(s.hdc, text, -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    RECT ink = Ink(s, 120, 80, RGB(255, 255, 255));
    EXPECT_GE(ink.left, (120 - ext.cx) / 2);
    EXPECT_LE(ink.right, (120 - ext.cx) / 2 + ext.cx);
    EXPECT_GE(ink.top, 14);
    EXPECT_LE(ink.bottom, 26);
    // Wrapped at the width: four characters of 12 pixels in a 30-pixel box take two lines.
    RECT narrow { 0, 0, 30, 0 };
    EXPECT_EQ(DrawText(s.hdc, text, -1, &narrow, DT_WORDBREAK | DT_CALCRECT), 24);
    RECT words { 0, 0, 40, 0 };
    EXPECT_EQ(DrawText(s.hdc, "aa bb cc dd", -1, &words, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX), 24);
    // a wrapped text narrower than its box: the box narrows to the widest line
    RECT wide { 10, 0, 300, 0 };
    EXPECT_EQ(DrawText(s.hdc, text, -1, &wide, DT_WORDBREAK | DT_CENTER | DT_CALCRECT), 12);
    EXPECT_EQ(wide.left, 10);
    EXPECT_EQ(wide.right, 10 + ext.cx);
    RECT lines { 0, 0, 100, 0 };
    EXPECT_EQ(DrawText(s.hdc, "a\nb\r\nc", -1, &lines, DT_CALCRECT), 36);
    CDC* dc = CDC::FromHandle(s.hdc);
    CString str("温馨提示");
    EXPECT_EQ(dc->GetTextExtent(str).cx, ext.cx);
    RECT viaClass { 0, 0, 0, 0 };
    EXPECT_EQ(dc->DrawText(str, &viaClass, DT_SINGLELINE | DT_CALCRECT), 12);
    EXPECT_EQ(viaClass.right, ext.cx);
    CDC::DeleteTempMap();
    SIZE amp = Extent(s.hdc, "ab");
    RECT prefix { 0, 0, 0, 0 };
    DrawText(s.hdc, "&a&b", -1, &prefix, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(prefix.right, amp.cx);
}

TEST(GdiText, OpaqueBackgroundAndClippedOutput)
{
    MemSurface s(100, 30, 32, RGB(255, 255, 255));
    FontIn f(s.hdc, -12, "宋体");
    SetBkColor(s.hdc, RGB(0, 0, 255));
    TextOut(s.hdc, 0, 0, "AB", 2);
    SIZE ext = Extent(s.hdc, "AB");
    EXPECT_EQ(s.At(ext.cx - 1, 11), RGB(0, 0, 255));
    EXPECT_EQ(s.At(ext.cx, 0), RGB(255, 255, 255));
    RECT rc { 50, 0, 60, 20 };
    SetBkMode(s.hdc, TRANSPARENT);
    ExtTextOut(s.hdc, 45, 0, ETO_CLIPPED | ETO_OPAQUE, &rc, "WWWWWW", 6, nullptr);
    EXPECT_EQ(s.At(50, 19), RGB(0, 0, 255));
    RECT ink = Ink(s, 100, 30, RGB(255, 255, 255));
    EXPECT_GE(ink.right, 60);
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(s.At(49, y), RGB(255, 255, 255));
        EXPECT_EQ(s.At(60, y), RGB(255, 255, 255));
    }
}

} // namespace

namespace {

// The face table: which installed family each name the program or its data uses draws with.
TEST(FontFaces, EachNameResolvesToItsInstalledFamily)
{
    struct Case {
        const char* face; // null: DEFAULT_GUI_FONT
        const char* family;
    };
    const Case cases[] = {
        { "宋体", "WenQuanYi Zen Hei Sharp" },
        { "新宋体", "WenQuanYi Zen Hei Sharp" },
        { "黑体", "WenQuanYi Zen Hei Sharp" },
        { "楷体", "AR PL UKai CN" },
        { "楷体_GB2312", "AR PL UKai CN" },
        { nullptr, "WenQuanYi Zen Hei Sharp" },
        { "Arial", "Liberation Sans" },
        { "No Such Face", "Liberation Sans" },
    };
    for (const Case& c : cases) {
        HFONT font = c.face ? CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, c.face)
                            : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        ASSERT_NE(font, nullptr) << (c.face ? c.face : "DEFAULT_GUI_FONT");
        EXPECT_EQ(host::FontFamilyForTest(font), c.family) << (c.face ? c.face : "DEFAULT_GUI_FONT");
        if (c.face)
            DeleteObject(font);
    }
}

} // namespace

// Fonts made from equal LOGFONTs render each character once: a font made for one drawing and
// deleted leaves its glyphs to the next font of that LOGFONT, and the text is drawn the same.
TEST(GdiText, FontsOfEqualLogFontShareTheirGlyphs)
{
    LOGFONT lf {};
    lf.lfHeight = -13;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "宋体");
    MemSurface first(100, 30, 32, RGB(255, 255, 255));
    HFONT a = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(first.hdc, a);
    TextOut(first.hdc, 2, 2, "共享字形", 8);
    SelectObject(first.hdc, old);
    const size_t glyphs = host::gdi::GlyphCacheEntries(a);
    EXPECT_GE(glyphs, 4u);
    DeleteObject(a);

    // the face name compares up to its end; what lies behind it does not count
    std::memset(lf.lfFaceName + 5, 'x', LF_FACESIZE - 5);
    lf.lfFaceName[4] = 0;
    HFONT b = CreateFontIndirect(&lf);
    EXPECT_EQ(host::gdi::GlyphCacheEntries(b), glyphs);
    MemSurface second(100, 30, 32, RGB(255, 255, 255));
    old = SelectObject(second.hdc, b);
    TextOut(second.hdc, 2, 2, "共享字形", 8);
    SelectObject(second.hdc, old);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(GetPixel(first.hdc, x, y), GetPixel(second.hdc, x, y)) << x << "," << y;

    LOGFONT underlined = lf;
    underlined.lfUnderline = 1;
    HFONT c = CreateFontIndirect(&underlined);
    HFONT d = CreateFontIndirect(&lf);
    EXPECT_FALSE(host::gdi::SameGlyphCache(b, c));
    EXPECT_TRUE(host::gdi::SameGlyphCache(b, d));
    DeleteObject(b);
    DeleteObject(c);
    DeleteObject(d);
}

// A face file serves every weight asked of it from one opening: drawing with the regular and
// the bold 宋体 maps the CJK face's file into the process once, not once a weight.
TEST(GdiText, TheWeightsOfOneFaceShareItsFile)
{
    MemSurface surface(120, 40, 32, RGB(255, 255, 255));
    for (int weight : { FW_NORMAL, FW_BOLD }) {
        FontIn font(surface.hdc, -12, "宋体", weight);
        TextOut(surface.hdc, 2, 2, "一个字体", 8);
    }
    const std::string file = "wqy-zenhei.ttc";
    FILE* maps = std::fopen("/proc/self/maps", "r");
    ASSERT_NE(nullptr, maps);
    char line[4096];
    int mapped = 0;
    while (std::fgets(line, sizeof line, maps))
        mapped += std::strstr(line, file.c_str()) != nullptr;
    std::fclose(maps);
    EXPECT_EQ(1, mapped) << file;
}

namespace {

// Shades that change from pixel to pixel over the whole surface, the fourth bytes of 32-bit
// pixels from a seed; the size of its pixels.
size_t Shade(const MemSurface& s, int w, int h, int bpp)
{
    const size_t stride = static_cast<size_t>((w * bpp / 8 + 3) & ~3), size = stride * h;
    uint8_t* bits = static_cast<uint8_t*>(s.bits);
    uint32_t v = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        bits[i] = static_cast<uint8_t>(bpp == 32 && i % 4 == 3 ? v : (i % stride) / 5 + 2 * (i / stride) + i % 3 * 40);
    }
    return size;
}

// Every kind of glyph: strikes, outlines in two levels and in grey, emboldened, slanted, turned,
// two-level glyphs wider than 32 pixels, grey ones wider than 64, and grey glyphs drawn over each
// other; over the surface's edges, through a clip region of two rectangles and through a clipping
// rectangle, on a transparent and an opaque background.
void DrawTextCases(HDC hdc)
{
    struct Case {
        const char* face;
        int height, weight, italic, escapement, quality, extra;
    } cases[] = {
        { "宋体", -12, FW_NORMAL, 0, 0, 0, 0 },
        { "宋体", -12, FW_BOLD, 0, 0, 0, 0 },
        { "宋体", -22, FW_NORMAL, 0, 0, 0, 0 },
        { "宋体", -14, FW_NORMAL, 1, 0, 0, 0 },
        { "Arial", -11, FW_NORMAL, 0, 0, 0, 0 },
        { "Arial", -26, FW_BOLD, 0, 0, 0, 0 },
        { "Arial", -12, FW_NORMAL, 0, 0, ANTIALIASED_QUALITY, 0 },
        { "楷体_GB2312", -18, FW_NORMAL, 0, 0, 0, 0 },
        { "Arial", -20, FW_NORMAL, 0, 450, 0, 0 },
        { "宋体", -44, FW_NORMAL, 0, 0, NONANTIALIASED_QUALITY, 0 },
        { "宋体", -20, FW_NORMAL, 0, 0, 0, -9 },
        { "宋体", -70, FW_NORMAL, 0, 0, 0, -20 },
    };
    const char* text = "温馨提示: Wj麻将 #88";
    const int n = static_cast<int>(std::strlen(text));
    SetTextColor(hdc, RGB(250, 120, 10));
    HRGN two = CreateRectRgn(0, 0, 300, 7);
    HRGN lower = CreateRectRgn(170, 10, 215, 400);
    CombineRgn(two, two, lower, RGN_OR);
    int y = -5;
    for (const Case& c : cases) {
        HFONT font = CreateFont(
            c.height, 0, c.escapement, 0, c.weight, c.italic, 0, 0, DEFAULT_CHARSET, 0, 0, c.quality, 0, c.face);
        HGDIOBJ old = SelectObject(hdc, font);
        SetTextCharacterExtra(hdc, c.extra);
        SetBkMode(hdc, TRANSPARENT);
        TextOut(hdc, -7, y, text, n);
        SelectClipRgn(hdc, two);
        TextOut(hdc, 150, y + 6, text, n);
        SelectClipRgn(hdc, nullptr);
        SetBkMode(hdc, OPAQUE);
        SetBkColor(hdc, RGB(20, 40, 60));
        const RECT box { 330, y + 3, 420, y + 10 };
        ExtTextOut(hdc, 320, y, ETO_CLIPPED, &box, text, n, nullptr);
        y += std::abs(c.height) + 6;
        SelectObject(hdc, old);
        DeleteObject(font);
    }
    DeleteObject(two);
    DeleteObject(lower);
}

} // namespace

// Text drawn a row at a time puts exactly the pixels of the per-pixel path, with AVX-512, with
// AVX2 alone and without vector instructions (where the processor has them), on surfaces of every
// row order and of another depth; the 32-bit picture is saved for a look.
TEST(GdiText, RowPathsDrawThePixelsOfTheReferencePath)
{
    struct Kind {
        int bpp;
        bool topDown;
    } kinds[] = { { 32, true }, { 32, false }, { 16, true } };
    constexpr int kW = 460, kH = 360;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.bpp);
        SCOPED_TRACE(k.topDown);
        MemSurface vectors(kW, kH, k.bpp, RGB(0, 0, 0), k.topDown), avx2(kW, kH, k.bpp, RGB(0, 0, 0), k.topDown),
            plain(kW, kH, k.bpp, RGB(0, 0, 0), k.topDown), reference(kW, kH, k.bpp, RGB(0, 0, 0), k.topDown);
        ASSERT_NE(vectors.bits, nullptr);
        const size_t size = Shade(vectors, kW, kH, k.bpp);
        Shade(avx2, kW, kH, k.bpp);
        Shade(plain, kW, kH, k.bpp);
        Shade(reference, kW, kH, k.bpp);
        const uint8_t* const a = static_cast<const uint8_t*>(vectors.bits);
        const uint8_t* const b = static_cast<const uint8_t*>(reference.bits);
        const std::vector<uint8_t> before(a, a + size);
        DrawTextCases(vectors.hdc);
        host::gdi::SetTextVectors(1);
        DrawTextCases(avx2.hdc);
        host::gdi::SetTextVectors(0);
        DrawTextCases(plain.hdc);
        host::gdi::SetTextVectors(2);
        host::gdi::SetRowPaths(false);
        DrawTextCases(reference.hdc);
        host::gdi::SetRowPaths(true);
        size_t changed = 0;
        for (size_t i = 0; i < size; ++i)
            changed += a[i] != before[i];
        EXPECT_GT(changed, size / 20);
        const struct {
            const MemSurface* rows;
            const char* name;
        } paths[] = { { &vectors, "vector" }, { &avx2, "AVX2" }, { &plain, "plain" } };
        for (const auto& path : paths) {
            const uint8_t* const r = static_cast<const uint8_t*>(path.rows->bits);
            const size_t first = std::mismatch(r, r + size, b).first - r;
            EXPECT_EQ(first, size) << path.name << " rows and pixels first differ at byte " << first << " (row "
                                   << first / (size / kH) << ")";
        }
        if (k.bpp == 32 && k.topDown) {
            std::vector<BYTE> rgb;
            for (size_t i = 0; i < size; i += 4)
                rgb.insert(rgb.end(), { a[i + 2], a[i + 1], a[i] });
            const pictures::Bytes png = pictures::MakePng(kW, kH, rgb, PNG_FORMAT_RGB);
            FILE* f = std::fopen((OutputFolder() + "/text_row_paths.png").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(png.data(), 1, png.size(), f);
            std::fclose(f);
        }
    }
}

// The default theme as the build writes it: the face manifest against the tiles' cell rule,
// distinct faces, the key colour rules, the cell layouts the client reads, and a contact sheet
// of every tile sheet in both classes.
#include "host/codec/codec.h"
#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/user/paint.h"
#include "host/user/window.h"
#include "skin/GifAnimSet.h"
#include "table/ThemeManager.h"
#include "theme_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

using theme_test::BinFolder;
using theme_test::SizeOf;

// The face cell of a kind: suits by rank and type, winds then dragons on line 3, flowers then
// seasons on line 4.
bool FaceCell(int type, int rank, int* col, int* line)
{
    if (type > 6 || rank > 8 || (type == 3 && rank > 3) || (type == 4 && rank > 2) || (type >= 5 && rank > 3))
        return false;
    *line = type <= 2 ? type : type <= 4 ? 3 : 4;
    *col = (type == 4 || type == 6) ? rank + 4 : rank;
    return true;
}

// The set's element of each kind, as the art shows it.
std::string ElementOf(int type, int rank)
{
    // The tables are indexed by type or rank, and the numbers in the element names need not follow
    // the rank: the wind of rank 0 is WIND_3. Suits and seasons do follow it, one higher because
    // names count from 1.
    static const char* const kSuit[3] = { "CHARACTER_", "BAMBOO_", "ROD_" };
    static const char* const kWind[4] = { "WIND_3", "WIND_2", "WIND_4", "WIND_1" }; // E S W N
    static const char* const kDragon[3] = { "DRAGON_3", "DRAGON_2", "DRAGON_1" }; // red green white
    static const char* const kFlower[4]
        = { "FLOWER_1", "FLOWER_2", "FLOWER_4", "FLOWER_3" }; // plum orchid bamboo chrys.
    if (type <= 2)
        return kSuit[type] + std::to_string(rank + 1);
    if (type == 3)
        return kWind[rank];
    if (type == 4)
        return kDragon[rank];
    if (type == 5)
        return kFlower[rank];
    // Whatever type was not handled above ends here, so the caller must pass a kind that FaceCell
    // accepts.
    return "SEASON_" + std::to_string(rank + 1);
}

// Gives 27 suit kinds, 4 winds, 3 dragons, 4 flowers and 4 seasons, 42 in total. Tests loop over
// this list, so a kind left out here would go unchecked without any failure.
std::vector<std::pair<int, int>> AllKinds()
{
    std::vector<std::pair<int, int>> kinds;
    // These counts must agree with the limits in FaceCell: one too many and the manifest test
    // stops at a refused kind.
    const int ranks[7] = { 9, 9, 9, 4, 3, 4, 4 };
    for (int type = 0; type < 7; ++type)
        for (int rank = 0; rank < ranks[type]; ++rank)
            kinds.push_back({ type, rank });
    return kinds;
}

// A file that cannot be opened gives an empty vector, not an error, so callers test for empty
// before they decode.
std::vector<BYTE> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A BMP's pixels as 0x00RRGGBB, top row first.
struct Pixels {
    // A width of 0 is how ReadBmp reports a file it could not read or decode.
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // There is no range check, so x and y must lie inside the picture. The mask drops the fourth
    // byte of the 32-bit pixel, which carries no colour, so that values compare directly with
    // constants like 0xFF00FF.
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
};

// Decodes the file to a bitmap, then has GDI convert it to 32 bits whatever its own depth, so the
// tests need to know one pixel format only. The bitmap is freed here; the caller gets plain
// memory.
Pixels ReadBmp(const std::string& path)
{
    Pixels p;
    const std::vector<BYTE> b = FileBytes(path);
    HBITMAP bmp = b.empty() ? nullptr : host::codec::DecodeBmp(b.data(), b.size());
    if (!bmp)
        return p;
    const SIZE s = SizeOf(bmp);
    p.w = s.cx;
    p.h = s.cy;
    p.px.resize(static_cast<size_t>(p.w) * p.h);
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = p.w;
    // A negative height asks for the rows from the top down. With a positive one row 0 would be
    // the bottom row and At would read the picture upside down.
    bi.bmiHeader.biHeight = -p.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    // Rows of 32-bit pixels need no padding, so the w * h buffer takes the picture exactly.
    GetDIBits(dc, bmp, 0, p.h, p.px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    DeleteObject(bmp);
    return p;
}

// A face cell of a grid whose cells are w x h at steps of sx x sy.
std::vector<uint32_t> Cell(const Pixels& sheet, int col, int line, int w, int h, int sx, int sy)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(sheet.At(col * sx + x, line * sy + y));
    return out;
}

// A face cell of a tile sheet: a 9 x 5 grid with one-pixel gaps.
std::vector<uint32_t> Cell(const Pixels& sheet, int col, int line)
{
    // Nine cells have eight gaps between them and five lines have four, hence the 8 and the 4. A
    // sheet 188 wide gives (188 - 8) / 9 = 20 for the face, and column 2 starts at 2 * 21 = 42.
    const int fw = (sheet.w - 8) / 9, fh = (sheet.h - 4) / 5;
    return Cell(sheet, col, line, fw, fh, fw + 1, fh + 1);
}

// The share of a face's pixels that stand out from the bare surface of a blank cell.
double Drawn(const std::vector<uint32_t>& face, const std::vector<uint32_t>& blank)
{
    int n = 0;
    for (size_t i = 0; i < face.size() && i < blank.size(); ++i) {
        // The distance is the sum of the differences in the three channels, from 0 to 765. A grey
        // shift of 20 per channel gives 60 and is still taken for surface; 21 gives 63 and counts
        // as drawn.
        int d = 0;
        for (int shift : { 0, 8, 16 })
            d += std::abs(static_cast<int>((face[i] >> shift) & 255) - static_cast<int>((blank[i] >> shift) & 255));
        n += d > 60;
    }
    // An empty face counts as not drawn at all, which also avoids a division by zero.
    return face.empty() ? 0 : static_cast<double>(n) / face.size();
}

// Reads the manifest into a map by cell, then looks up the cell FaceCell computes for each kind
// and compares the element there with ElementOf.
TEST(ThemeGeneratedTest, ManifestFollowsTheFaceCellRule)
{
    std::ifstream in(BinFolder() + "/tile/faces.txt");
    ASSERT_TRUE(in) << "the generator writes the face manifest";
    std::map<std::pair<int, int>, std::string> cells; // (column, line) to element
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#')
            continue;
        int line = -1, col = -1;
        char element[64] = "";
        // The manifest names the line before the column, while the map's key is (column, line):
        // "3,4 X" is stored under (4, 3). The width 63 leaves room for the terminating zero in
        // element.
        ASSERT_EQ(3, std::sscanf(text.c_str(), "%d,%d %63s", &line, &col, element)) << text;
        cells[std::make_pair(col, line)] = element;
    }
    // Nine columns by five lines. A cell listed twice would overwrite itself and lower the count.
    // This has to come before the lookups below, because operator[] on a map adds the keys it does
    // not find.
    EXPECT_EQ(45u, cells.size());
    for (auto [type, rank] : AllKinds()) {
        int col = 0, line = 0;
        ASSERT_TRUE(FaceCell(type, rank, &col, &line));
        // A cell missing from the manifest reads as an empty string and so fails the comparison.
        EXPECT_EQ(ElementOf(type, rank), cells[std::make_pair(col, line)]) << type << "/" << rank;
    }
    // The sheet test takes this same cell as its sample of the bare surface.
    EXPECT_EQ("blank", cells[std::make_pair(8, 4)]);
    int col = 0, line = 0;
    EXPECT_FALSE(FaceCell(3, 4, &col, &line));
    EXPECT_FALSE(FaceCell(4, 3, &col, &line));
}

// In every face sheet of both classes and in the calculator's sheet (which the tile picker and
// the help pages draw from too) each kind has a face of its own, drawn over the bare surface.
TEST(ThemeGeneratedTest, EveryKindHasAFaceOfItsOwnInEverySheet)
{
    struct Sheet {
        std::string path;
        // Reads one cell by column and line. Holding it as a function lets the tile sheets and the
        // calculator's sheet, whose grids differ, go through one loop.
        std::function<std::vector<uint32_t>(const Pixels&, int, int)> cell;
        int blankCol, blankLine; // a cell of the bare surface
    };
    std::vector<Sheet> sheets;
    for (char letter : { 'L', 'M' })
        for (int row : { 3, 4, 5, 6, 7, 19 })
            sheets.push_back({ BinFolder() + "/tile/" + letter + "tileface" + std::to_string(row) + ".bmp",
                [](const Pixels& p, int c, int l) { return Cell(p, c, l); }, 8, 4 });
    sheets.push_back({ BinFolder() + "/default/LFanHelperTile.bmp",
        [](const Pixels& p, int c, int l) { return Cell(p, c, l, 20, 23, 20, 24); }, 7, 3 });
    for (const Sheet& s : sheets) {
        const Pixels sheet = ReadBmp(s.path);
        ASSERT_GT(sheet.w, 0) << s.path;
        if (s.blankLine == 4) {
            ASSERT_EQ(0, (sheet.w - 8) % 9) << "a 9 x 5 grid with one-pixel gaps";
        }
        const std::vector<uint32_t> blank = s.cell(sheet, s.blankCol, s.blankLine);
        // Starting the set with the blank cell makes a face that is identical to the bare surface
        // fail as a duplicate.
        std::set<std::vector<uint32_t>> seen { blank };
        for (auto [type, rank] : AllKinds()) {
            int col = 0, line = 0;
            // The result can be ignored here, since AllKinds yields kinds within FaceCell's
            // limits.
            FaceCell(type, rank, &col, &line);
            const std::vector<uint32_t> face = s.cell(sheet, col, line);
            // insert reports false when the same pixels are already in the set. The match is
            // exact, so faces that differ in a single pixel pass.
            EXPECT_TRUE(seen.insert(face).second) << s.path << ": " << type << "/" << rank;
            // This catches what the exact comparison lets through: a cell with a few stray pixels
            // differs from the blank one but shows no picture.
            EXPECT_GT(Drawn(face, blank), 0.05) << s.path << ": " << type << "/" << rank << " is nearly blank";
        }
    }
}

// Lists the bitmaps of one folder without going into subfolders, in whatever order readdir gives
// them. The extension is matched in all lower or all upper case.
std::vector<std::string> Bitmaps(const std::string& folder)
{
    std::vector<std::string> out;
    DIR* d = opendir(folder.c_str());
    // For a folder that could not be opened d is null, so the loop ends at once and the list stays
    // empty.
    while (dirent* e = d ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        if (n.size() > 4 && (n.substr(n.size() - 4) == ".bmp" || n.substr(n.size() - 4) == ".BMP"))
            out.push_back(folder + "/" + n);
    }
    if (d)
        closedir(d);
    return out;
}

// The image layer compares keys in RGB565: no pixel but the key may fall on it; and the
// pictures that windows cut their shapes from have the key in their corners.
TEST(ThemeGeneratedTest, KeyColourRules)
{
    const std::string bin = BinFolder();
    int files = 0;
    for (const std::string& folder : { bin + "/default", bin + "/tile" })
        for (const std::string& path : Bitmaps(folder)) {
            const Pixels p = ReadBmp(path);
            ASSERT_GT(p.w, 0) << path;
            ++files;
            int near = 0;
            for (uint32_t c : p.px) {
                c &= 0xFFFFFF;
                const int r = c >> 16, g = (c >> 8) & 255, b = c & 255;
                // RGB565 keeps the top five bits of red and blue and the top six of green, so red
                // and blue from 248 and green below 4 collapse to the key's own value. 0xF803F8,
                // for example, becomes 0xF81F just as 0xFF00FF does, and would turn transparent.
                // The exact key is exempt because it is meant to vanish.
                if (c != 0xFF00FF && r >= 248 && b >= 248 && g < 4)
                    ++near;
            }
            EXPECT_EQ(0, near) << path;
        }
    // Without a minimum count, an unreadable or empty folder would pass, having no pictures to
    // check.
    EXPECT_GT(files, 150);
    for (const char* shaped : { "Lmainback.bmp", "Mmainback.bmp", "LResultWnd.bmp", "LScoreWnd.bmp", "LHelpWnd.bmp",
             "Lmultiplescore.bmp", "LWinFail.bmp", "LFanHelperWnd.bmp", "LExchangeWnd.bmp", "LThemeSoundWnd.bmp" }) {
        const Pixels p = ReadBmp(bin + "/default/" + shaped);
        EXPECT_EQ(0xFF00FFu, p.At(0, 0)) << shaped;
        EXPECT_EQ(0xFF00FFu, p.At(p.w - 1, p.h - 1)) << shaped;
        // A point in the middle, six rows above the bottom edge, must be real picture, so a bitmap
        // filled with the key colour does not pass the corner checks alone.
        EXPECT_NE(0xFF00FFu, p.At(p.w / 2, p.h - 6)) << shaped;
    }
}

// The cell layouts the client reads, for both classes.
TEST(ThemeGeneratedTest, CellLayoutsMatchTheLayout)
{
    const std::string bin = BinFolder();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The theme is loaded from the program's folder, so the working directory moves there and is
    // put back after the loop. It belongs to the whole process, and tests that run later would
    // otherwise start from the wrong place.
    ASSERT_EQ(0, chdir(bin.c_str()));
    host::display::EnsureDisplay();
    for (bool large : { true, false }) {
        CThemeManager t;
        // The screen size given to Init selects the size class: 1024 x 768 for the large layout,
        // 800 x 600 for the small one.
        ASSERT_TRUE(t.Init(nullptr, large ? 1024 : 800, large ? 768 : 600));
        // Measures a place from the theme's layout, so the checks below compare the pictures with
        // the layout of the class just loaded instead of with fixed sizes.
        auto width = [&](const char* sec, const char* key) {
            const RECT r = t.Rect(sec, key);
            return static_cast<int>(r.right - r.left);
        };
        // Button strips: cells of the button's size, as many as the button uses.
        const int cells[19] = { 4, 5, 5, 4, 4, 4, 4, 8, 8, 8, 10, 4, 4, 4, 8, 4, 4, 4, 4 };
        // The strip must be exactly as wide as its cells together. If button 10 were 30 pixels
        // wide, its ten cells would need a picture of 300; a pixel more or less would make later
        // cells show part of a neighbour.
        for (int i = 0; i < 19; ++i) {
            char key[32], pic[32];
            std::snprintf(key, sizeof key, "rcMainButton%d", i);
            std::snprintf(pic, sizeof pic, "mainbutton%d.bmp", i);
            EXPECT_EQ(cells[i] * width("MainWnd", key), SizeOf(t.GetBitmap(pic)).cx) << pic;
        }
        // The countdown: the dial, four arrows, two rows of ten digits, fifteen sand-glass frames.
        EXPECT_EQ(width("Timer", "rcOrb"), SizeOf(t.GetBitmap("timer0.bmp")).cx);
        EXPECT_EQ(4 * width("Timer", "rcArrow0"), SizeOf(t.GetBitmap("timer1.bmp")).cx);
        EXPECT_EQ(10 * width("Timer", "rcNumber"), SizeOf(t.GetBitmap("timer2.bmp")).cx);
        const RECT number = t.Rect("Timer", "rcNumber");
        // The digits stand in two rows in one picture, so its height is checked as well as its
        // width.
        EXPECT_EQ(2 * (number.bottom - number.top), SizeOf(t.GetBitmap("timer2.bmp")).cy);
        EXPECT_EQ(15 * width("Timer", "rcSandglass"), SizeOf(t.GetBitmap("timer3.bmp")).cx);
        // Seat winds and the round strip; the state badges of every seat; the flower icon's halves.
        EXPECT_EQ(4 * width("MainWnd", "rcDoorWind0"), SizeOf(t.GetBitmap("wind0.bmp")).cx);
        EXPECT_EQ(8 * width("MainWnd", "rcRoundWind0"), SizeOf(t.GetBitmap("RoundWind.bmp")).cx);
        EXPECT_EQ(5 * width("MainWnd", "rcState2"), SizeOf(t.GetBitmap("default\\state.bmp")).cx);
        EXPECT_EQ(2 * width("MainWnd", "rcFlower0"), SizeOf(t.GetBitmap("flower.bmp")).cx);
        EXPECT_EQ(3 * width("MainWnd", "rcShowGroupIcon"), SizeOf(t.GetBitmap("showgroup1.bmp")).cx);
        // The dice and the double-state strip are measured with fixed cell widths, 33 and 25, the
        // same for both classes, not with a rectangle from the layout.
        EXPECT_EQ(21 * 33, SizeOf(t.GetBitmap("tile\\Dice.bmp")).cx);
        EXPECT_EQ(4 * 25, SizeOf(t.GetBitmap("DoubleState.bmp")).cx);
        EXPECT_EQ(18 * width("ResultWnd", "rcScore0"), SizeOf(t.GetBitmap("resultnumber1.bmp")).cx);
        EXPECT_EQ(10 * width("ResultWnd", "rcTimer"), SizeOf(t.GetBitmap("timernumber.bmp")).cx);
        // One digit strip serves both windows, so their timer rectangles must have the same width
        // within a class.
        EXPECT_EQ(10 * width("MultipleScore", "rcTimer"), SizeOf(t.GetBitmap("timernumber.bmp")).cx);
        // The award window draws from a back buffer of 150 x 125, its picture as large as its place.
        const RECT award = t.Rect("Award", "rcWnd");
        EXPECT_LE(award.right - award.left, 150);
        EXPECT_LE(award.bottom - award.top, 125);
        EXPECT_EQ(award.right - award.left, SizeOf(t.GetBitmap("Award.bmp")).cx);
        EXPECT_EQ(award.bottom - award.top, SizeOf(t.GetBitmap("Award.bmp")).cy);
        const RECT wnd = t.Rect("ScoreWnd", "rcWnd");
        EXPECT_EQ(wnd.right - wnd.left, SizeOf(t.GetBitmap("ScoreWnd.bmp")).cx);
        // Everything composed in the 800 x 201 scratch fits it: tiles, panels, plates, the
        // ready-hand panel with seven tiles.
        for (int row = 0; row < 20; ++row) {
            EXPECT_LE(t.GetTileMetrics(row).nBodyWidth, 800);
            EXPECT_LE(t.GetTileMetrics(row).nBodyHeight, 201);
        }
        for (int i = 0; i < 4; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "rcAvatar%d", i);
            const RECT a = t.Rect("MainWnd", key);
            EXPECT_LE(a.bottom - a.top, 201);
        }
        const SIZE plate = SizeOf(t.GetBitmap("showgroup0.bmp"));
        EXPECT_LE(plate.cy, 201);
        EXPECT_LE(
            t.Number("Calltip", "nLeftWidth") + 7 * width("Calltip", "rcFirstTip") + t.Number("Calltip", "nRightWidth"),
            800);
        EXPECT_LE(t.Number("Calltip", "nHeight"), 201);
        // The plate holds three tiles of row 19 from its first-tile point.
        EXPECT_GE(plate.cx / 2, t.Point("MainWnd", "ptShowGroupFirstTile0").x + 3 * t.GetTileMetrics(19).nBodyWidth);
        // Cartoons and their masks have the same frames.
        for (int i : { 0, 4, 5, 6, 7, 8, 9 }) {
            char a[32], b[32];
            std::snprintf(a, sizeof a, "state%d.gif", i);
            std::snprintf(b, sizeof b, "state%d_a.gif", i);
            // Picture and mask are drawn by the same frame number. A mask with fewer frames would
            // go on showing its own last frame under later pictures and cut them to the wrong
            // shape.
            EXPECT_EQ(t.GetGifSet(a)->GetFrameCount(0), t.GetGifSet(b)->GetFrameCount(0)) << a;
        }
    }
    ASSERT_EQ(0, chdir(cwd));
}

// The generated theme as the client loads it, from the program's folder, for one size class.
class BinTheme {
public:
    // Moves to the program's folder, then loads the theme. The object must be created before
    // relative paths are relied on, and the tests have to check Ok() before they use the theme.
    explicit BinTheme(bool large)
    {
        char cwd[4096];
        // When the current folder cannot be read, m_strBack stays empty and the destructor has
        // nothing to return to.
        if (getcwd(cwd, sizeof cwd))
            m_strBack = cwd;
        m_bOk = chdir(BinFolder().c_str()) == 0;
        host::display::EnsureDisplay();
        // The && skips Init when the change of folder failed, so a theme from some other folder is
        // not loaded by mistake.
        m_bOk = m_bOk && m_theme.Init(nullptr, large ? 1024 : 800, large ? 768 : 600);
    }
    // Returning to the old folder in the destructor also covers a test that an ASSERT leaves
    // early. This body runs before m_theme is destroyed, so the manager is torn down with the old
    // folder current again.
    ~BinTheme()
    {
        if (!m_strBack.empty())
            (void)chdir(m_strBack.c_str());
    }
    bool Ok() const { return m_bOk; }
    CThemeManager& operator*() { return m_theme; }

private:
    CThemeManager m_theme;
    std::string m_strBack;
    bool m_bOk = false;
};

// The help window opens over the table, left of the side column's buttons and the chat, as far
// as its picture (the large one in both layouts) leaves room.
TEST(ThemeGeneratedTest, TheHelpWindowLeavesTheSideColumnClear)
{
    for (bool large : { true, false }) {
        SCOPED_TRACE(large ? "large" : "small");
        BinTheme theme(large);
        ASSERT_TRUE(theme.Ok());
        CThemeManager& t = *theme;
        const POINT at = t.Point("HelpWnd", "ptWnd");
        const SIZE size = SizeOf(t.GetBitmap("HelpWnd.bmp"));
        // A size of 0 would make the rectangle below empty and let the remaining checks pass
        // without meaning.
        ASSERT_GT(size.cx, 0);
        const RECT help { at.x, at.y, at.x + size.cx, at.y + size.cy };
        EXPECT_GE(help.left, 0);
        EXPECT_LE(help.bottom, large ? 768 : 600);
        std::vector<std::string> keys { "rcChatDlg" };
        // Minimise and close sit in the caption above it, the call button on the table.
        for (int i = 3; i < 19; ++i)
            if (i != 5 && i != 6 && i != 10)
                keys.push_back("rcMainButton" + std::to_string(i));
        for (const std::string& key : keys) {
            const RECT side = t.Rect("MainWnd", key.c_str());
            // A picture wider than the room left of the column cannot keep clear of it, so the
            // limit is the larger of the two values. With a picture 700 wide and a button at 650
            // the limit is 700, and since help.left is not negative the window must then start at
            // 0. With the button at 750 it may end anywhere up to 750.
            EXPECT_LE(help.right, std::max<LONG>(side.left, size.cx)) << key;
        }
    }
}

// The score history's rows end with the scroll bar's strip right of the last column, so that
// the selected row's band, which runs to the bar's right edge, ends where the rows end.
TEST(ThemeGeneratedTest, TheScoreRowsEndWithTheScrollBar)
{
    BinTheme theme(true);
    ASSERT_TRUE(theme.Ok());
    CThemeManager& t = *theme;
    const POINT list = t.Point("ScoreWnd", "ptList");
    const RECT bar = t.Rect("ScoreWnd", "rcScrollBar");
    // The list has one first column with its own width and four more of equal width; their sum is
    // where the rows' last column ends.
    const int lastRight = list.x + t.Number("ScoreWnd", "cnFirstColWidth") + 4 * t.Number("ScoreWnd", "nColWidth");
    EXPECT_GE(bar.left, lastRight);
    EXPECT_LE(bar.left, lastRight + 1) << "a gap between the last column and the bar";
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, t.GetBitmap("ScoreWnd.bmp"));
    // Colours are compared within one row, so two neighbouring rows may differ in shade. The
    // sample lies 2 pixels in from the left and 9 down. The right side of a RECT is exclusive, so
    // right - 1 is the last pixel of the bar and right + 1 lies beyond it.
    for (int r = 0; r < 2; ++r) {
        const int y = list.y + r * t.Number("ScoreWnd", "nRowHeigt") + 9;
        EXPECT_EQ(GetPixel(dc, list.x + 2, y), GetPixel(dc, bar.right - 1, y)) << "the row reaches the bar's edge";
        EXPECT_NE(GetPixel(dc, list.x + 2, y), GetPixel(dc, bar.right + 1, y)) << "the row ends there";
    }
    // The theme's bitmap has to leave the DC before the DC goes, because the manager still owns it
    // and frees it later.
    SelectObject(dc, old);
    DeleteDC(dc);
}

// A contact sheet per class: every body sheet down the left, the face sheets beside them.
TEST(ThemeGeneratedTest, ContactSheet)
{
    host::display::EnsureDisplay();
    const std::string bin = BinFolder();
    for (char letter : { 'L', 'M' }) {
        HWND wnd = CreateWindowEx(
            0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(wnd, nullptr);
        // Lets the new window finish its own painting first, so that this cannot fall over the
        // sheets drawn next.
        host::display::PumpUntilIdle();
        HDC dc = GetDC(wnd);
        HBRUSH back = CreateSolidBrush(RGB(40, 44, 48));
        RECT all { 0, 0, 1024, 768 };
        FillRect(dc, &all, back);
        DeleteObject(back);
        HDC mem = CreateCompatibleDC(dc);
        // Draws one file at a place and returns its size, which lets the loops below put the next
        // sheet under it. The bitmap is taken out of mem before it is deleted, since GDI does not
        // delete one that is still selected.
        auto put = [&](const std::string& file, int x, int y) {
            const std::vector<BYTE> b = FileBytes(bin + "/tile/" + file);
            HBITMAP bmp = b.empty() ? nullptr : host::codec::DecodeBmp(b.data(), b.size());
            const SIZE s = SizeOf(bmp);
            HGDIOBJ old = SelectObject(mem, bmp);
            BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteObject(bmp);
            return s;
        };
        int y = 4;
        for (int row : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 16, 17 })
            y += put(std::string(1, letter) + "tilebody" + std::to_string(row) + ".bmp", 4, y).cy + 2;
        // y has grown by each sheet's height and a gap of 2, so this checks that the whole column
        // of bodies fits on the screen being saved.
        EXPECT_LE(y, 768);
        int x = 190;
        y = 4;
        for (int row : { 3, 4, 6 })
            y += put(std::string(1, letter) + "tileface" + std::to_string(row) + ".bmp", x, y).cy + 6;
        // The remaining face sheets go into a third column, started again at the top; the mark
        // below follows at the y this loop leaves.
        x = 570;
        y = 4;
        for (int row : { 5, 7, 19 })
            y += put(std::string(1, letter) + "tileface" + std::to_string(row) + ".bmp", x, y).cy + 6;
        put(std::string(1, letter) + "gaintilemarkl.bmp", x, y);
        DeleteDC(mem);
        ReleaseDC(wnd, dc);
        // Outstanding window work is let through before the screen is saved to the file.
        host::display::PumpUntilIdle();
        const std::string out = theme_test::OutputFolder() + "/theme_tiles_" + letter + ".png";
        EXPECT_TRUE(host::display::SaveScreenPng(out.c_str()));
        DestroyWindow(wnd);
        host::display::PumpUntilIdle();
    }
}

} // namespace

namespace {

// A table in play drawn from the theme alone, tiles at the places the layout gives them, so the
// look can be judged: hands of all four seats, melds, discards, walls, the dial and the buttons.
class Preview {
public:
    Preview(CThemeManager& t, HDC dc)
        : m_t(t)
        , m_dc(dc)
        , m_mem(CreateCompatibleDC(dc))
    {
    }
    // The DC passed in stays the caller's to release; the one made here is deleted.
    ~Preview() { DeleteDC(m_mem); }
    // (sx, sy) picks the cell inside a strip and w x h its size. Keyed pictures leave out the
    // magenta pixels, so whatever was drawn before shows through there.
    void Bitmap(HBITMAP bmp, int x, int y, int sx, int sy, int w, int h, bool keyed)
    {
        if (keyed)
            m_t.DrawTransparent(m_dc, x, y, w, h, bmp, sx, sy, RGB(255, 0, 255));
        else
            m_t.DrawBitmap(m_dc, x, y, w, h, bmp, sx, sy, SRCCOPY);
    }
    // One tile as the client paints it: body, face, then through the body's mask.
    void Tile(int row, int type, int rank, int x, int y)
    {
        const TileMetrics& m = m_t.GetTileMetrics(row);
        // The bitmap is made from m_dc and not from the memory DC: a new memory DC holds a
        // monochrome bitmap, and one made to match it would lose the colours.
        HBITMAP work = CreateCompatibleBitmap(m_dc, m.nBodyWidth, m.nBodyHeight);
        HDC w = CreateCompatibleDC(m_dc);
        HGDIOBJ old = SelectObject(w, work);
        m_t.DrawBitmap(w, 0, 0, m.nBodyWidth, m.nBodyHeight, m_t.GetTileBody(row), 0, 0, SRCCOPY);
        int col = 0, line = 0;
        // A row without a face sheet, or a kind FaceCell refuses, leaves just the body. The + 1 in
        // the source steps over the one-pixel gap between faces: column 6 with faces 20 wide
        // starts at 126.
        if (m_t.GetTileFace(row) && FaceCell(type, rank, &col, &line))
            m_t.DrawBitmap(w, 2, 2 + m_t.GetFaceOffset(row), m.nFaceWidth, m.nFaceHeight, m_t.GetTileFace(row),
                col * (m.nFaceWidth + 1), line * (m.nFaceHeight + 1), SRCCOPY);
        // The mask lies right of the body in the same bitmap. ANDing it first blackens the tile's
        // shape on the target and keeps the rest where the mask is white; ORing the finished tile
        // then fills the hole. The order matters, as ORing onto the old background would mix the
        // colours, and the work picture must be black outside the shape.
        m_t.DrawBitmap(m_dc, x, y, m.nBodyWidth, m.nBodyHeight, m_t.GetTileBody(row), m.nBodyWidth, 0, SRCAND);
        BitBlt(m_dc, x, y, m.nBodyWidth, m.nBodyHeight, w, 0, 0, SRCPAINT);
        SelectObject(w, old);
        DeleteDC(w);
        DeleteObject(work);
    }

private:
    CThemeManager& m_t;
    HDC m_dc;
    HDC m_mem;
};

// row selects the metrics and pictures, type and rank are as in FaceCell, and (x, y) is the top
// left corner on the table.
struct Placed {
    int row, type, rank, x, y;
};

// Goes through the seats 0 to 3 and adds hand, melds, discards and wall for each. The rows follow
// the seat: pos for the hand, pos + 4 for melds, pos + 8 for some kongs, pos + 16 for discards, 12
// or 15 for walls. The list is not in painting order; the caller must sort it.
std::vector<Placed> TableTiles(CThemeManager& t)
{
    std::vector<Placed> tiles;
    auto m = [&](int row) { return t.GetTileMetrics(row); };
    auto pt = [&](const char* base, int i) {
        char key[40];
        std::snprintf(key, sizeof key, "%s%d", base, i);
        return t.Point("MainWnd", key);
    };
    auto rc = [&](const char* base, int i) {
        char key[40];
        std::snprintf(key, sizeof key, "%s%d", base, i);
        return t.Rect("MainWnd", key);
    };
    int kind = 0;
    // Hands out a scattered but repeatable sequence of kinds. 7 and 37 have no common factor, so
    // 37 calls in a row give 37 different kinds. The second call has k = 7, type 0 rank 7; the
    // third has k = 14, which less the first nine is type 1 rank 5. k stops at 36, type 5 rank 2,
    // so seasons do not appear.
    auto next = [&](int* type, int* rank) {
        const int types[7] = { 9, 9, 9, 4, 3, 4, 4 };
        int k = (kind++ * 7) % 37, ty = 0;
        while (k >= types[ty]) {
            k -= types[ty];
            ty = (ty + 1) % 7;
        }
        *type = ty;
        *rank = k;
    };
    const int H = 14;
    for (int pos = 0; pos < 4; ++pos) {
        // The hand: what the melds leave of thirteen, and the drawn tile for the own seat.
        const int melds = pos == 1 ? 2 : 3;
        const POINT h0 = pt("ptHandFirstTile", pos);
        const TileMetrics hm = m(pos);
        // a counts from the end of fourteen slots. Seat 3 starts at 0, the drawn tile, and with
        // three melds goes to 4, filling slots 13 down to 9. Seat 1 has two melds and so seven
        // tiles, in slots 12 down to 6.
        for (int a = pos == 3 ? 0 : 1; a <= 13 - 3 * melds; ++a) {
            // The drawn tile stands 5 pixels apart from the rest of the hand.
            const int k = H - a - 1, gap = a == 0 ? 5 : 0;
            int x = h0.x, y = h0.y;
            if (pos == 0)
                y += k * hm.nSpacing + gap;
            else if (pos == 1)
                x -= k * hm.nBodyWidth + gap;
            else if (pos == 2)
                y -= k * hm.nSpacing + gap;
            else
                x += k * hm.nBodyWidth + gap;
            int type, rank;
            next(&type, &rank);
            tiles.push_back({ pos, type, rank, x, y });
        }
        // Melds: a pung, a chow and, for the seats at the sides, a kong.
        const POINT s0 = pt("ptShowFirstTile", pos);
        const TileMetrics mm = m(pos + 4);
        for (int meld = 0; meld < melds; ++meld) {
            int type, rank;
            // Called once per meld, so its tiles share one kind; the chow below raises the rank by
            // itself.
            next(&type, &rank);
            for (int i = 0; i < (meld == 2 ? 4 : 3); ++i) {
                int x = s0.x, y = s0.y;
                // Three overlapping tiles take one full height plus two visible parts, 3 * height
                // - 2 * spacing, and 3 pixels separate the melds. With height 30 and spacing 10
                // the tiles start at 0, 20 and 40, end at 70, and the next meld starts at 73.
                const int step = 3 * mm.nBodyHeight - 2 * mm.nSpacing + 3;
                // The fourth tile of a kong goes on top of the middle one, raised by one spacing.
                // With height 30 and spacing 10 the middle tile is at 20 and the top one at 10,
                // which is height - 2 * spacing.
                if (pos == 0)
                    y = s0.y + meld * step
                        + (i < 3 ? i * (mm.nBodyHeight - mm.nSpacing) : mm.nBodyHeight - 2 * mm.nSpacing);
                else if (pos == 2)
                    y = s0.y - meld * step
                        + (i < 3 ? (2 - i) * (mm.nBodyHeight - mm.nSpacing) : mm.nBodyHeight - 2 * mm.nSpacing);
                else if (pos == 1)
                    x = s0.x - meld * (3 * mm.nBodyWidth + 5) + (i < 3 ? (2 - i) * mm.nBodyWidth : mm.nBodyWidth);
                else
                    x = s0.x + meld * (3 * mm.nBodyWidth + 5) + (i < 3 ? i * mm.nBodyWidth : mm.nBodyWidth);
                // For these seats the melds run sideways: the fourth tile already has the middle
                // tile's x and needs only the lift.
                if (i == 3 && (pos == 1 || pos == 3))
                    y = s0.y - mm.nSpacing;
                // The kongs of seats 0 and 2 use row pos + 8 but are placed with the metrics of
                // pos + 4. In the chow the rank is capped at 8, so a start of 7 gives 7, 8, 8.
                tiles.push_back(
                    { pos + (meld == 2 && pos != 3 ? 8 : 4), type, meld == 1 ? std::min(rank + i, 8) : rank, x, y });
            }
        }
        // Discards: fifteen.
        const RECT d = rc("rcDiscardTile", pos);
        const TileMetrics dm = m(pos + 16);
        for (int k = 0; k < 15; ++k) {
            // Nine discards to a line: k = 10 is c = 1, q = 1, the second tile of the second line.
            // step is the part of a tile that the next one leaves visible.
            const int c = k % 9, q = k / 9, step = dm.nBodyHeight - dm.nSpacing;
            int x = 0, y = 0;
            // The pile turns with the seat. Seat 0 fills to the right and adds lines upward, seat
            // 1 goes down and adds columns to the right, seat 2 fills to the left and adds lines
            // downward, seat 3 goes up and adds columns to the left.
            if (pos == 0) {
                x = d.left + c * dm.nBodyWidth;
                y = d.bottom - (q + 1) * step;
            } else if (pos == 1) {
                x = d.left + q * dm.nBodyWidth;
                y = d.top + c * step;
            } else if (pos == 2) {
                x = d.right - (c + 1) * dm.nBodyWidth;
                y = d.top + q * step;
            } else {
                x = d.right - (q + 1) * dm.nBodyWidth;
                y = d.bottom - (c + 1) * step;
            }
            int type, rank;
            next(&type, &rank);
            tiles.push_back({ pos + 16, type, rank, x, y });
        }
        // What is left of the wall: ten stacks of two.
        const RECT w = rc("rcTileWall", pos);
        const int wrow = (pos == 0 || pos == 2) ? 12 : 15;
        const TileMetrics wm = m(wrow);
        for (int upper = 0; upper < 2; ++upper)
            for (int j = 4; j < 14; ++j) {
                // The wall has seventeen places and j covers ten of them. Seats 1 and 2 use 4 to
                // 13 as they are; seats 0 and 3 count from the other end, so j = 4 gives 12 and j
                // = 13 gives 3.
                const int k = (pos == 1 || pos == 2) ? j : 17 - j - 1;
                int x = w.left, y = w.top;
                if (pos == 0 || pos == 2)
                    y += k * (wm.nBodyHeight - wm.nSpacing);
                else
                    x += k * wm.nBodyWidth;
                // The kind 0, 0 is a filler here. The second layer is the first one moved up by
                // one spacing.
                tiles.push_back({ wrow, 0, 0, x, y - upper * wm.nSpacing });
            }
    }
    return tiles;
}

} // namespace

// Draws from back to front: table, buttons, seat marks, dial, tiles, then the enlarged discard.
// The look itself is left to a person with the saved picture; the test fails only when loading,
// the window or saving does.
TEST(ThemeGeneratedTest, TablePreview)
{
    host::display::EnsureDisplay();
    const std::string bin = BinFolder();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(0, chdir(bin.c_str()));
    for (bool large : { true, false }) {
        CThemeManager t;
        ASSERT_TRUE(t.Init(nullptr, large ? 1024 : 800, large ? 768 : 600));
        HWND wnd = CreateWindowEx(
            0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(wnd, nullptr);
        host::display::PumpUntilIdle();
        HDC dc = GetDC(wnd);
        RECT all { 0, 0, 1024, 768 };
        HBRUSH back = CreateSolidBrush(RGB(30, 30, 30));
        FillRect(dc, &all, back);
        DeleteObject(back);
        Preview p(t, dc);
        const SIZE main = SizeOf(t.GetBitmap("mainback.bmp"));
        // Drawn with the key, so the cut corners show the dark fill beneath and the window's shape
        // can be seen.
        p.Bitmap(t.GetBitmap("mainback.bmp"), 0, 0, 0, 0, main.cx, main.cy, true);
        const RECT mini = t.Rect("MainWnd", "rcMiniHelp");
        p.Bitmap(t.GetBitmap("minihelp.bmp"), mini.left, mini.top, 0, 0, mini.right - mini.left, mini.bottom - mini.top,
            false);
        for (int i = 1; i < 19; ++i) {
            char key[32], pic[32];
            std::snprintf(key, sizeof key, "rcMainButton%d", i);
            std::snprintf(pic, sizeof pic, "mainbutton%d.bmp", i);
            const RECT b = t.Rect("MainWnd", key);
            p.Bitmap(t.GetBitmap(pic), b.left, b.top, 0, 0, b.right - b.left, b.bottom - b.top, true);
        }
        for (int pos = 0; pos < 4; ++pos) {
            char key[32];
            std::snprintf(key, sizeof key, "rcAvatar%d", pos);
            RECT a = t.Rect("MainWnd", key);
            HBRUSH b = CreateSolidBrush(RGB(90, 110, 130));
            FillRect(dc, &a, b);
            DeleteObject(b);
            std::snprintf(key, sizeof key, "rcDoorWind%d", pos);
            const RECT w = t.Rect("MainWnd", key);
            std::snprintf(key, sizeof key, "wind%d.bmp", pos);
            // The strip holds four winds side by side, and seat pos is given cell pos. key was
            // reused for the picture's name once the rectangle had been read.
            p.Bitmap(t.GetBitmap(key), w.left, w.top, pos * (w.right - w.left), 0, w.right - w.left, w.bottom - w.top,
                false);
        }
        const RECT st = t.Rect("MainWnd", "rcState2");
        p.Bitmap(t.GetBitmap("default\\state.bmp"), st.left, st.top, 4 * 44, 0, 44, 20, true);
        for (int i = 0; i < 2; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "rcRoundWind%d", i);
            const RECT r = t.Rect("MainWnd", key);
            // Picks cells 1 and 5 of the eight, so both halves of the strip appear in the preview.
            p.Bitmap(t.GetBitmap("RoundWind.bmp"), r.left, r.top, (i * 4 + 1) * (r.right - r.left), 0, r.right - r.left,
                r.bottom - r.top, false);
        }
        const RECT orb = t.Rect("Timer", "rcOrb"), num = t.Rect("Timer", "rcNumber"),
                   arrow = t.Rect("Timer", "rcArrow3");
        p.Bitmap(t.GetBitmap("timer0.bmp"), orb.left, orb.top, 0, 0, orb.right - orb.left, orb.bottom - orb.top, true);
        const int nw = num.right - num.left, nh = num.bottom - num.top;
        p.Bitmap(t.GetBitmap("timer2.bmp"), num.left, num.top, 1 * nw, 0, nw, nh, false);
        // The second digit comes from the lower row, nh down in the picture, so one preview shows
        // both styles of digit.
        p.Bitmap(t.GetBitmap("timer2.bmp"), num.left + nw, num.top, 2 * nw, nh, nw, nh, false);
        p.Bitmap(t.GetBitmap("timer1.bmp"), arrow.left, arrow.top, 3 * (arrow.right - arrow.left), 0,
            arrow.right - arrow.left, arrow.bottom - arrow.top, false);
        std::vector<Placed> tiles = TableTiles(t);
        // Tiles overlap downward, so one that lies lower on the screen must be painted later. The
        // stable sort keeps the order of the list for tiles at the same height.
        std::stable_sort(tiles.begin(), tiles.end(), [](const Placed& a, const Placed& b) { return a.y < b.y; });
        for (const Placed& tile : tiles)
            p.Tile(tile.row, tile.type, tile.rank, tile.x, tile.y);
        const POINT hun = t.Point("MainWnd", "ptDecideHunTile");
        p.Tile(19, 4, 0, hun.x, hun.y);
        const RECT shadow = t.Rect("MainWnd", "rcDiscardTileShadow0");
        const SIZE sh = SizeOf(t.GetBitmap("discardtileshadow.bmp"));
        p.Bitmap(t.GetBitmap("discardtileshadow.bmp"), shadow.left, shadow.top, 0, 0, sh.cx, sh.cy, false);
        const TileMetrics big = t.GetTileMetrics(3);
        // Centres the large tile on the shadow, which has to be drawn before it. For a shadow from
        // 100 to 200 and a tile 40 wide, (300 - 40) / 2 = 130 leaves 30 on both sides.
        p.Tile(3, 2, 4, (shadow.left + shadow.right - big.nBodyWidth) / 2,
            (shadow.top + shadow.bottom - big.nBodyHeight) / 2);
        ReleaseDC(wnd, dc);
        host::display::PumpUntilIdle();
        const std::string out = theme_test::OutputFolder() + "/theme_table_" + (large ? "L" : "M") + ".png";
        EXPECT_TRUE(host::display::SaveScreenPng(out.c_str()));
        DestroyWindow(wnd);
        host::display::PumpUntilIdle();
    }
    ASSERT_EQ(0, chdir(cwd));
}

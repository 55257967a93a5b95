// The meld-choice plates on the default theme: hit tests, tiles, corners and what they draw.
#include "table/MeldChoiceBox.h"

#include "BackgroundLoop.h"
#include "MemCanvas.h"
#include "host/display/desktop.h"
#include "host/gdi/bitmap.h"
#include "host/gdi/brush.h"
#include "host/gdi/dc.h"
#include "host/user/paint.h"
#include "rules/MahJongObj.h"
#include "table/MahjongClientTile.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// Builds a meld as the rules would deliver it. The copies of one tile differ in the last digit of
// the code (0x131, 0x132, 0x133), while a chow steps the middle one (0x111, 0x121, 0x131). Tiles
// beyond the list stay zero, and the list must not be longer than the meld's tile array.
MeldInfo Meld(int type, std::initializer_list<int> codes)
{
    MeldInfo m {};
    m.type = type;
    int i = 0;
    for (int c : codes) {
        m.tiles[i].code = c;
        CMahJongTile::DecodeCode(c, &m.tiles[i].type, &m.tiles[i].rank);
        ++i;
    }
    return m;
}

// src over dst at a constant alpha, per channel, within one step.
bool Blended(COLORREF got, COLORREF src, COLORREF dst, int alpha)
{
    auto ch = [](COLORREF c, int s) { return static_cast<int>((c >> s) & 0xFF); };
    for (int s : { 0, 8, 16 }) {
        // With a source of 200, a ground of 20 and alpha 128 this gives (25600 + 2540) / 255 =
        // 110, and 108 to 112 pass. The slack absorbs the different rounding of the drawing code.
        const int want = (ch(src, s) * alpha + ch(dst, s) * (255 - alpha)) / 255;
        if (std::abs(ch(got, s) - want) > 2)
            return false;
    }
    return true;
}

class MeldChoiceBoxTest : public table_test::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        // Made after the base fixture is up and deleted before it goes down. The plates hold on to
        // this object, so they have to be gone by the end of the test body.
        m_pObj = new CMahJongObj;
    }
    void TearDown() override
    {
        delete m_pObj;
        TableTest::TearDown();
    }
    CMahJongObj* m_pObj = nullptr;
};

} // namespace

TEST_F(MeldChoiceBoxTest, HitsIncludeTheBordersAndAHiddenPlateNeverHits)
{
    CMeldChoiceBox plate(m_pObj);
    BITMAP bm {};
    ASSERT_TRUE(GetObject(Theme().GetBitmap("showgroup0.bmp"), sizeof bm, &bm));
    // The bitmap holds two pictures side by side, so a plate is half as wide as the bitmap and
    // just as high.
    EXPECT_EQ(plate.m_nCx, bm.bmWidth / 2);
    EXPECT_EQ(plate.m_nCy, bm.bmHeight);
    // Until SetMeld is called the plate has no kind, which -1 marks.
    EXPECT_EQ(plate.m_nKind, -1);
    const MeldInfo pung = Meld(MELD_PUNG, { 0x131, 0x132, 0x133 });
    plate.SetMeld(100, 200, &pung);
    // The right and bottom edges still belong to the plate, unlike with PtInRect: a plate at 100
    // hits at 100 + m_nCx and misses one pixel further.
    const int r = 100 + plate.m_nCx, b = 200 + plate.m_nCy;
    struct {
        POINT pt;
        int hit;
    } cases[] = { { { 100, 200 }, 1 }, { { r, b }, 1 }, { { r + 1, b }, 0 }, { { r, b + 1 }, 0 }, { { 99, 200 }, 0 },
        { { 150, 199 }, 0 } };
    for (const auto& c : cases) {
        EXPECT_EQ(plate.HitTest(&c.pt), c.hit) << c.pt.x << "," << c.pt.y;
        // HitTest also stores its answer, so a miss clears the hover left by an earlier hit.
        EXPECT_EQ(plate.m_bHovered, c.hit);
    }
    plate.SetVisible(FALSE);
    // This point would hit if the plate were visible, so the hidden state alone causes the miss.
    const POINT inside { 110, 210 };
    EXPECT_EQ(plate.HitTest(&inside), 0);
    EXPECT_EQ(plate.m_bHovered, 0);
}

TEST_F(MeldChoiceBoxTest, TilesOfAPungAndOfAKongAndWhereTheyLie)
{
    CMeldChoiceBox plate(m_pObj);
    const TileMetrics& m = Theme().GetTileMetrics(PLATE_TILE_ROW);
    // Melds of three tiles start at the first of these points and kongs at the second, both
    // counted from the plate's corner.
    POINT first0 {}, first1 {};
    ASSERT_TRUE(Theme().GetPoint("MainWnd", "ptShowGroupFirstTile0", &first0));
    ASSERT_TRUE(Theme().GetPoint("MainWnd", "ptShowGroupFirstTile1", &first1));

    int codes[4] = { 0, 0, 0, 0 };
    const MeldInfo pung = Meld(MELD_PUNG, { 0x131, 0x132, 0x133 });
    plate.SetMeld(40, 50, &pung);
    EXPECT_EQ(plate.GetTiles(codes), 3);
    EXPECT_EQ(codes[0], 0x131);
    EXPECT_EQ(codes[2], 0x133);
    // The fourth slot reads 0 for a meld of three, so a caller can pass an array of four whatever
    // the meld.
    EXPECT_EQ(codes[3], 0);
    // Tile i stands i body widths to the right of the first, so the third is two widths along.
    EXPECT_EQ(plate.m_apTile[2]->m_nX, 40 + first0.x + 2 * m.nBodyWidth);
    EXPECT_EQ(plate.m_apTile[2]->m_nY, 50 + first0.y);
    EXPECT_EQ(plate.m_apTile[2]->m_nRow, PLATE_TILE_ROW);

    const MeldInfo kong = Meld(MELD_CONCEALED_KONG, { 0x211, 0x212, 0x213, 0x214 });
    plate.SetMeld(40, 50, &kong);
    EXPECT_EQ(plate.GetTiles(codes), 4);
    EXPECT_EQ(codes[3], 0x214);
    // The fourth tile lies over the second, lifted by the row's spacing (12 in this layout).
    EXPECT_EQ(m.nSpacing, 12);
    // Same x as tile 1 and 12 rows higher, so the kong is no wider than a pung.
    EXPECT_EQ(plate.m_apTile[3]->m_nX, 40 + first1.x + m.nBodyWidth);
    EXPECT_EQ(plate.m_apTile[3]->m_nY, 50 + first1.y - m.nSpacing);

    plate.MoveTo(300, 10);
    // Moving the plate takes its tiles along: each keeps its offset and gets the new corner, so
    // the lifted tile ends at 10 + first1.y - 12.
    EXPECT_EQ(plate.m_apTile[0]->m_nX, 300 + first1.x);
    EXPECT_EQ(plate.m_apTile[3]->m_nY, 10 + first1.y - m.nSpacing);

    // A code the tile refuses leaves that tile empty.
    const MeldInfo odd = Meld(MELD_CHOW, { 0x111, 0x121, 0x131 });
    MeldInfo bad = odd;
    // Replaces just the middle code, so its two neighbours remain good tiles.
    bad.tiles[1].code = 0x1F1;
    plate.SetMeld(0, 0, &bad);
    EXPECT_EQ(plate.GetTiles(codes), 3);
    // The count stays 3 and the empty tile reports 0. The slot held 0x212 from the kong, so
    // GetTiles must write the 0 and not skip the tile.
    EXPECT_EQ(codes[1], 0);
}

TEST_F(MeldChoiceBoxTest, PlatesStandAtTheCornersOfTheirCount)
{
    CMeldChoiceBox* plates[MELD_PLATES];
    for (CMeldChoiceBox*& p : plates)
        p = new CMeldChoiceBox(m_pObj);
    MeldInfo melds[MELD_PLATES];
    for (int i = 0; i < MELD_PLATES; ++i)
        melds[i] = Meld(MELD_CHOW, { 0x111 + 0x10 * i, 0x121 + 0x10 * i, 0x131 + 0x10 * i });
    auto corner = [&](int index) {
        char key[32];
        std::snprintf(key, sizeof key, "ptShowGroup%d", index);
        return Theme().Point("MainWnd", key);
    };
    // The corner points for the various counts lie in one numbered run. Two plates use 1 and 2,
    // five use 10 to 14, which fits a start of n(n - 1) / 2.
    EXPECT_EQ(CMeldChoiceBox::ShowPlates(plates, melds, 2), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(plates[i]->m_nX, corner(1 + i).x);
        EXPECT_EQ(plates[i]->m_nY, corner(1 + i).y);
        EXPECT_EQ(plates[i]->m_bVisible, 1);
    }
    // Plates beyond the count are hidden, so none is left over from an earlier and larger choice.
    EXPECT_EQ(plates[2]->m_bVisible, 0);
    EXPECT_EQ(CMeldChoiceBox::ShowPlates(plates, melds, 5), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(plates[i]->m_nX, corner(10 + i).x);
        EXPECT_EQ(plates[i]->m_nY, corner(10 + i).y);
    }
    // A count outside the range is turned down as a whole and reported as 0 plates shown, not cut
    // to what fits.
    EXPECT_EQ(CMeldChoiceBox::ShowPlates(plates, melds, 6), 0);
    EXPECT_EQ(CMeldChoiceBox::ShowPlates(plates, melds, 0), 0);
    // The caller owns the plates; ShowPlates just fills and places them.
    for (CMeldChoiceBox* p : plates)
        delete p;
}

TEST_F(MeldChoiceBoxTest, TheKindsIconTheFourthTileAndTheWildKongsMarker)
{
    // A flat ground of known colour lets the expected blend be worked out for a single pixel.
    const COLORREF back = RGB(20, 90, 40);
    RECT icon {}, mark {};
    ASSERT_TRUE(Theme().GetRect("MainWnd", "rcShowGroupIcon", &icon));
    ASSERT_TRUE(Theme().GetRect("MainWnd", "rc88FanIcon", &mark));
    HBITMAP sheet = Theme().GetBitmap("showgroup1.bmp");
    HBITMAP plateBmp = Theme().GetBitmap("showgroup0.bmp");
    HBITMAP markBmp = Theme().GetBitmap("88番.bmp");
    ASSERT_TRUE(sheet && plateBmp && markBmp);
    const int iw = icon.right - icon.left, ih = icon.bottom - icon.top;
    // A point of the icon whose three cells differ.
    int ix = -1, iy = -1;
    for (int y = 0; y < ih && ix < 0; ++y)
        for (int x = 0; x < iw; ++x) {
            // The three cells lie next to each other, each iw wide. At a pixel where all three
            // differ, drawing the wrong cell cannot go unnoticed.
            const COLORREF a = BitmapPixel(sheet, x, y), b = BitmapPixel(sheet, iw + x, y),
                           c = BitmapPixel(sheet, 2 * iw + x, y);
            if (a != c && b != c && a != b) {
                ix = x;
                iy = y;
                break;
            }
        }
    // If no such pixel exists the test could not tell the cells apart, so it stops here.
    ASSERT_GE(ix, 0);
    // A pixel of the marker that is not the key colour.
    int mx = -1, my = -1;
    for (int y = 0; y < mark.bottom - mark.top && mx < 0; ++y)
        for (int x = 0; x < mark.right - mark.left; ++x)
            if (BitmapPixel(markBmp, x, y) != RGB(255, 0, 255)) {
                // A key-coloured pixel is left out in drawing and would never show the marker, so
                // the first one of another colour is taken.
                mx = x;
                my = y;
                break;
            }
    ASSERT_GE(mx, 0);

    // The cell follows from the kind: 0 for a chow, 1 for a pung, 2 for either kong. The marker
    // needs two things together, a concealed kong and wild tiles, and the cases before and after
    // that one each lack one of them.
    struct Case {
        const char* what;
        MeldInfo meld;
        int cell;
        BOOL hovered;
        bool marker;
    } cases[] = {
        { "chow", Meld(MELD_CHOW, { 0x111, 0x121, 0x131 }), 0, FALSE, false },
        { "pung hovered", Meld(MELD_PUNG, { 0x131, 0x132, 0x133 }), 1, TRUE, false },
        { "exposed kong of wild tiles", Meld(MELD_EXPOSED_KONG, { 0x241, 0x242, 0x243, 0x244 }), 2, FALSE, false },
        { "concealed kong of wild tiles", Meld(MELD_CONCEALED_KONG, { 0x241, 0x242, 0x243, 0x244 }), 2, FALSE, true },
        { "concealed kong", Meld(MELD_CONCEALED_KONG, { 0x211, 0x212, 0x213, 0x214 }), 2, FALSE, false },
    };
    // The kong's codes 0x241 to 0x244 differ from this in the last digit alone, and the marker is
    // expected for them, so that digit must not count in the comparison.
    m_pObj->m_nWildCode = 0x240;
    const int x0 = 60, y0 = 80;
    for (const Case& c : cases) {
        // A new canvas for each case, because blending over the previous plate would falsify the
        // colours.
        CMemCanvas canvas(400, 300, back);
        CMeldChoiceBox plate(m_pObj);
        plate.SetMeld(x0, y0, &c.meld);
        if (c.hovered) {
            const POINT pt { x0 + 1, y0 + 1 };
            // Draw takes its alpha from the stored hover state, so the pointer has to be tested
            // before drawing.
            plate.HitTest(&pt);
        }
        plate.Draw(canvas.hdc);
        // The icon cell, blended with the plate's alpha over the table (the icon is copied
        // over the plate, so the table shows only through the alpha).
        const COLORREF want = BitmapPixel(sheet, iw * c.cell + ix, iy);
        EXPECT_TRUE(Blended(GetPixel(canvas.hdc, x0 + icon.left + ix, y0 + icon.top + iy), want, back,
            c.hovered ? PLATE_ALPHA_HOVERED : PLATE_ALPHA))
            << c.what;
        // A kong's fourth tile is painted over the second one's top edge: against the same plate
        // with three tiles, the pixels there differ.
        const bool kong = c.meld.type == MELD_EXPOSED_KONG || c.meld.type == MELD_CONCEALED_KONG;
        if (kong) {
            CMemCanvas three(400, 300, back);
            CMeldChoiceBox pung(m_pObj);
            // The same first three tiles without the fourth, so what differs in the strip below
            // comes from that tile.
            const MeldInfo m3 = Meld(MELD_PUNG, { c.meld.tiles[0].code, c.meld.tiles[1].code, c.meld.tiles[2].code });
            pung.SetMeld(x0, y0, &m3);
            pung.MoveTo(x0, y0);
            const TileMetrics& m = Theme().GetTileMetrics(PLATE_TILE_ROW);
            // Both plates put their first tile at the same offset in this theme.
            ASSERT_EQ(pung.m_apTile[1]->m_nX, plate.m_apTile[1]->m_nX);
            pung.Draw(three.hdc);
            int differ = 0;
            // The strip runs from the fourth tile's top to the second tile's top, which is
            // nSpacing rows of one body width. Over half of it must differ; the rest may match by
            // chance.
            for (int y = plate.m_apTile[3]->m_nY; y < plate.m_apTile[1]->m_nY; ++y)
                for (int x = plate.m_apTile[3]->m_nX; x < plate.m_apTile[3]->m_nX + m.nBodyWidth; ++x)
                    differ += GetPixel(canvas.hdc, x, y) != GetPixel(three.hdc, x, y);
            EXPECT_GT(differ, m.nBodyWidth * m.nSpacing / 2) << c.what;
        }
        // The marker is drawn opaque over the plate.
        const COLORREF at = GetPixel(canvas.hdc, x0 + mark.left + mx, y0 + mark.top + my);
        // Comparing with the flag checks both ways: the marker's colour must be there when it is
        // due and must be absent in the other four cases.
        EXPECT_EQ(at == BitmapPixel(markBmp, mx, my), c.marker) << c.what;
    }
}

// A picture of the five plates of a claim over the table, for a person to look at.
TEST_F(MeldChoiceBoxTest, ScreenOfFivePlatesOverTheTable)
{
    HWND hWnd = CreateWindowEx(
        0, "TableTestFrame", "plates", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hWnd, nullptr);
    // The window has to be up before anything is drawn on it directly.
    host::display::PumpUntilIdle();
    m_pObj->m_nWildCode = 0x240;
    const MeldInfo melds[MELD_PLATES] = {
        Meld(MELD_CHOW, { 0x111, 0x121, 0x131 }),
        Meld(MELD_CHOW, { 0x121, 0x131, 0x141 }),
        Meld(MELD_PUNG, { 0x131, 0x132, 0x133 }),
        Meld(MELD_EXPOSED_KONG, { 0x211, 0x212, 0x213, 0x214 }),
        Meld(MELD_CONCEALED_KONG, { 0x241, 0x242, 0x243, 0x244 }),
    };
    CMeldChoiceBox* plates[MELD_PLATES];
    for (CMeldChoiceBox*& p : plates)
        p = new CMeldChoiceBox(m_pObj);
    ASSERT_EQ(CMeldChoiceBox::ShowPlates(plates, melds, MELD_PLATES), MELD_PLATES);
    const POINT hover { plates[2]->m_nX + 5, plates[2]->m_nY + 5 };
    // One plate is hovered so that the picture shows both alphas side by side.
    plates[2]->HitTest(&hover);
    HDC hdc = GetDC(hWnd);
    HBITMAP back = Theme().GetBitmap("mainback.bmp");
    ASSERT_NE(back, nullptr);
    // The table comes first, since the plates blend with whatever is already on the window.
    Theme().DrawBitmap(hdc, 0, 0, 1024, 768, back, 0, 0, SRCCOPY);
    for (CMeldChoiceBox* p : plates)
        p->Draw(hdc);
    ReleaseDC(hWnd, hdc);
    // Pumped before saving so that the drawing has reached the screen the picture is taken from.
    host::display::PumpUntilIdle();
    EXPECT_TRUE(host::display::SaveScreenPng((theme_test::OutputFolder() + "/meld_plates_L.png").c_str()));
    for (CMeldChoiceBox* p : plates)
        delete p;
    DestroyWindow(hWnd);
}

// The render thread draws the plates while the user-interface thread fills, moves, hovers and
// hides them: every change is made under the animation table's lock (run under ThreadSanitizer).
class MeldChoiceBoxConcurrency : public MeldChoiceBoxTest { };

// There is nothing to assert: the test passes if the two threads get through without a crash or a
// reported race.
TEST_F(MeldChoiceBoxConcurrency, PlatesChangeWhileTheRenderThreadDrawsThem)
{
    CMeldChoiceBox* plates[2] = { new CMeldChoiceBox(m_pObj), new CMeldChoiceBox(m_pObj) };
    const MeldInfo melds[2]
        = { Meld(MELD_PUNG, { 0x131, 0x132, 0x133 }), Meld(MELD_CONCEALED_KONG, { 0x211, 0x212, 0x213, 0x214 }) };
    CMeldChoiceBox::ShowPlates(plates, melds, 2);
    // Declared before the loop that draws on it, so it is still there while the loop runs.
    CMemCanvas canvas(1024, 768, RGB(0, 80, 0));
    CBackgroundLoop render([&] {
        // Held for the whole pass, so a plate cannot be hidden or refilled between the visibility
        // check and its drawing.
        CAnimLock lock(&Table());
        for (CMeldChoiceBox* p : plates)
            if (p->m_bVisible)
                p->Draw(canvas.hdc);
    });
    for (int i = 0; i < 200; ++i) {
        // Odd passes show the kong and even ones the pung, so the fourth tile comes and goes under
        // the render thread. With a count of 1 the second plate is hidden each time, and
        // SetVisible below brings it back on every third pass.
        CMeldChoiceBox::ShowPlates(plates, melds + (i & 1), 1);
        CMeldChoiceBox::MovePlates(plates, 2);
        // The pointer wanders over 40 columns, starting again at the plate's left edge after each
        // run.
        const POINT pt { plates[0]->m_nX + i % 40, plates[0]->m_nY + 3 };
        plates[0]->HitTest(&pt);
        plates[1]->SetVisible(i % 3 == 0);
        plates[0]->ApplyTheme();
    }
    // The loop must have ended before the plates are deleted, because its function still refers to
    // them.
    render.Stop();
    for (CMeldChoiceBox* p : plates)
        delete p;
}

// The tile sheets: per picture row a body sheet of four cells (the tile, black outside its
// shape; its mask; the wild tile's shade; the shade of a tile that cannot be chosen) and, for
// the rows with faces, a 9 x 5 grid of face cells with one-pixel gaps. Faces are the installed
// SVG tile set's elements drawn over the tile's own surface, so that a face cell copied into
// its body cell continues the body seamlessly. The surface of a face-up tile is the set's
// TILE_1 top; backs, edges and the hidden hands are drawn in the same colours with a jade back.
#include "SvgArt.h"
#include "ThemeGen.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace themegen {

namespace {

// The face grid: line 0 characters, 1 bamboos, 2 dots, 3 winds then dragons, 4 flowers then
// seasons; column 8 of line 4 is the blank face. Which art shows which rank was read off the
// rendered set: WIND_3 east, WIND_2 south, WIND_4 west, WIND_1 north; DRAGON_3 red, DRAGON_2
// green, DRAGON_1 white; FLOWER_1 plum, FLOWER_2 orchid, FLOWER_4 bamboo, FLOWER_3
// chrysanthemum; SEASON_1 to 4 spring to winter.
std::string FaceElement(int line, int col)
{
    static const char* const kWind[4] = { "WIND_3", "WIND_2", "WIND_4", "WIND_1" };
    static const char* const kDragon[3] = { "DRAGON_3", "DRAGON_2", "DRAGON_1" };
    static const char* const kFlower[4] = { "FLOWER_1", "FLOWER_2", "FLOWER_4", "FLOWER_3" };
    static const char* const kSuit[3] = { "CHARACTER_", "BAMBOO_", "ROD_" };
    if (line < 3)
        return col < 9 ? kSuit[line] + std::to_string(col + 1) : "";
    if (line == 3)
        return col < 4 ? kWind[col] : col < 7 ? kDragon[col - 4] : "";
    return col < 4 ? kFlower[col] : col < 8 ? "SEASON_" + std::to_string(col - 3) : "";
}

const Rgb kSideHi { 222, 222, 216 };
const Rgb kSideLo { 168, 168, 162 };
const Rgb kOutline { 60, 60, 56 };

void Fill(cairo_t* cr, double x, double y, double w, double h, Rgb top, Rgb bottom)
{
    cairo_rectangle(cr, x, y, w, h);
    VGradient(cr, y, y + h, top, bottom);
    cairo_fill(cr);
}

void HFill(cairo_t* cr, double x, double y, double w, double h, Rgb left, Rgb right)
{
    cairo_pattern_t* pat = cairo_pattern_create_linear(x, 0, x + w, 0);
    cairo_pattern_add_color_stop_rgb(pat, 0, left.r / 255.0, left.g / 255.0, left.b / 255.0);
    cairo_pattern_add_color_stop_rgb(pat, 1, right.r / 255.0, right.g / 255.0, right.b / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source(cr, pat);
    cairo_fill(cr);
    cairo_pattern_destroy(pat);
}

// The set's tile top, bevels included, over (x, y, w, h).
void Surface(cairo_t* cr, const SvgArt& svg, double x, double y, double w, double h)
{
    if (!svg.ElementPart(cr, "TILE_1", 22, 0, 74, 90, x, y, w, h)) {
        cairo_rectangle(cr, x, y, w, h);
        Source(cr, { 235, 235, 235 });
        cairo_fill(cr);
    }
}

// A jade back over (x, y, w, h) with a soft bevel.
void Back(cairo_t* cr, double x, double y, double w, double h)
{
    Fill(cr, x, y, w, h, { 40, 150, 104 }, pal::kBackDark);
    cairo_rectangle(cr, x + 1.5, y + 1.5, w - 3, h - 3);
    cairo_set_line_width(cr, 1.2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_stroke(cr);
}

// The body of one row, drawn at (0, 0) on a transparent canvas.
void Body(cairo_t* cr, const TileRow& row, const SvgArt& svg)
{
    const double w = row.bw, h = row.bh - row.tail;
    const double r = std::max(2.0, std::min(w, h) / 9.0);
    cairo_save(cr);
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, r);
    cairo_clip_preserve(cr);
    Source(cr, kOutline);
    cairo_fill(cr);
    switch (row.look) {
    case TileLook::LieUp:
    case TileLook::LieDown: {
        const double top = h - row.thick; // surface height
        const bool up = row.look == TileLook::LieUp;
        // The near edge: face layer and back layer.
        const double split = top + row.thick * (up ? 0.55 : 0.45);
        if (up) {
            Fill(cr, 1, top, w - 2, split - top, kSideHi, kSideLo);
            Fill(cr, 1, split, w - 2, h - split - 1, pal::kBack, pal::kBackDark);
        } else {
            Fill(cr, 1, top, w - 2, split - top, pal::kBack, pal::kBackDark);
            Fill(cr, 1, split, w - 2, h - split - 1, kSideHi, kSideLo);
        }
        cairo_rectangle(cr, 1, split - 0.5, w - 2, 1);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        cairo_fill(cr);
        cairo_save(cr);
        RoundRect(cr, 1, 1, w - 2, top - 1, r);
        cairo_clip(cr);
        if (up)
            Surface(cr, svg, 1, 1, w - 2, top - 1);
        else
            Back(cr, 1, 1, w - 2, top - 1);
        cairo_restore(cr);
        break;
    }
    case TileLook::StandOwn: {
        // The top of the standing tile, the back layer farthest, then its face.
        const double band = row.fy - 2;
        Fill(cr, 1, 1, w - 2, band * 0.4, pal::kBack, pal::kBackDark);
        Fill(cr, 1, 1 + band * 0.4, w - 2, band * 0.6 - 1, kSideLo, kSideHi);
        cairo_save(cr);
        RoundRect(cr, 1, band, w - 2, h - band - 1, r);
        cairo_clip(cr);
        Surface(cr, svg, 1, band, w - 2, h - band - 1);
        cairo_restore(cr);
        break;
    }
    case TileLook::StandTop: {
        const double band = std::max(4.0, h * 0.26);
        Fill(cr, 1, 1, w - 2, band * 0.55, kSideHi, kSideLo);
        Fill(cr, 1, 1 + band * 0.55, w - 2, band * 0.45, pal::kBack, pal::kBackDark);
        Back(cr, 1, band + 1, w - 2, h - band - 2);
        break;
    }
    case TileLook::StandLeft:
    case TileLook::StandRight: {
        // Seen from above: the top edge down to the next tile, then the near end.
        const bool left = row.look == TileLook::StandLeft;
        const double face = (w - 2) * 0.62, back = (w - 2) - face;
        const double step = h * 0.54;
        const double fx = left ? 1 : 1 + back, bx = left ? 1 + face : 1;
        HFill(cr, fx, 1, face, step, left ? kSideLo : kSideHi, left ? kSideHi : kSideLo);
        HFill(cr, bx, 1, back, step, left ? pal::kBack : pal::kBackDark, left ? pal::kBackDark : pal::kBack);
        Fill(cr, fx, 1 + step, face, h - step - 2, { 200, 200, 194 }, { 150, 150, 144 });
        Fill(cr, bx, 1 + step, back, h - step - 2, pal::kBackDark, { 6, 50, 32 });
        cairo_rectangle(cr, 1, step + 0.5, w - 2, 1);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_fill(cr);
        break;
    }
    }
    cairo_restore(cr);
}

// The four body cells from a drawn body.
Picture BodySheet(const Canvas& c, const TileRow& row)
{
    Picture sheet(row.bw * 4, row.bh);
    for (int y = 0; y < row.bh; ++y)
        for (int x = 0; x < row.bw; ++x) {
            const uint32_t px = c.At(x, y);
            const bool inside = (px >> 24) >= 128;
            const Rgb black { 0, 0, 0 };
            Rgb tile = black;
            if (inside)
                tile = { static_cast<int>((px >> 16) & 255), static_cast<int>((px >> 8) & 255),
                    static_cast<int>(px & 255) };
            // Never pure black inside, which the OR draw would leave transparent.
            if (inside && tile.r + tile.g + tile.b < 24)
                tile = { 8, 8, 8 };
            sheet.At(x, y) = tile;
            sheet.At(row.bw + x, y) = inside ? black : Rgb { 255, 255, 255 };
            sheet.At(2 * row.bw + x, y) = inside ? Rgb { 255, 196, 40 } : black;
            // Dark enough that a tile which cannot be chosen shows at once beside one that can.
            sheet.At(3 * row.bw + x, y) = inside ? Rgb { 16, 16, 24 } : black;
        }
    return sheet;
}

bool HasFaces(int row) { return (row >= 3 && row <= 7) || row == 19; }

// The set's white dragon is a thin box alone, which the faces' margins cut away: the usual blue
// frame over a face of w x h centred at (cx, cy), turned by rot quarter turns.
void WhiteDragon(cairo_t* cr, double cx, double cy, double w, double h, int rot)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, rot * M_PI / 2);
    const double bw = w * 0.62, bh = h * 0.7, lw = std::max(1.0, w * 0.07);
    cairo_rectangle(cr, -bw / 2, -bh / 2, bw, bh);
    cairo_set_source_rgb(cr, 0.12, 0.32, 0.62);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
    cairo_rectangle(cr, -bw / 2 + lw * 1.8, -bh / 2 + lw * 1.8, bw - lw * 3.6, bh - lw * 3.6);
    cairo_set_line_width(cr, std::max(0.8, lw * 0.5));
    cairo_stroke(cr);
    cairo_restore(cr);
}

void WhiteDragon(cairo_t* cr, const TileRow& row)
{
    const bool turned = row.rot % 2 != 0;
    WhiteDragon(
        cr, row.fx + row.fw / 2.0, row.fy + row.fh / 2.0, turned ? row.fh : row.fw, turned ? row.fw : row.fh, row.rot);
}

// One face cell: the body under it with the element drawn on the face.
void FaceCell(Picture& sheet, int line, int col, const TileRow& row, const SvgArt& svg, const Canvas& body)
{
    Canvas c(row.bw, row.bh);
    cairo_set_source_surface(c.cr, body.surface, 0, 0);
    cairo_paint(c.cr);
    const std::string id = FaceElement(line, col);
    if (!id.empty()) {
        cairo_save(c.cr);
        cairo_rectangle(c.cr, row.fx, row.fy, row.fw, row.fh);
        cairo_clip(c.cr);
        // A little larger than the cell, so the art's thin box falls outside.
        const double mx = row.fw * 0.04, my = row.fh * 0.04;
        svg.Element(c.cr, id, row.fx - mx, row.fy - my, row.fw + 2 * mx, row.fh + 2 * my, row.rot);
        if (id == "DRAGON_1")
            WhiteDragon(c.cr, row);
        cairo_restore(c.cr);
    }
    const Picture flat = c.Flat({ 0, 0, 0 });
    Blit(sheet, col * (row.fw + 1), line * (row.fh + 1), flat, row.fx, row.fy, row.fw, row.fh);
}

// An arrow cell: the picture above, the mask below. dir 0 left, 1 up, 2 right, 3 down.
void Arrows(const std::string& path, int s)
{
    Picture p(4 * s, 2 * s);
    for (int dir = 0; dir < 4; ++dir) {
        Canvas c(s, s);
        cairo_translate(c.cr, s / 2.0, s / 2.0);
        cairo_rotate(c.cr, (dir + 3) * M_PI / 2); // drawn pointing up, turned
        const double a = s * 0.42;
        cairo_move_to(c.cr, 0, -a);
        cairo_line_to(c.cr, a * 0.9, a * 0.15);
        cairo_line_to(c.cr, a * 0.35, a * 0.15);
        cairo_line_to(c.cr, a * 0.35, a);
        cairo_line_to(c.cr, -a * 0.35, a);
        cairo_line_to(c.cr, -a * 0.35, a * 0.15);
        cairo_line_to(c.cr, -a * 0.9, a * 0.15);
        cairo_close_path(c.cr);
        Source(c.cr, { 255, 255, 255 });
        cairo_set_line_width(c.cr, s * 0.14);
        cairo_set_line_join(c.cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(c.cr);
        VGradient(c.cr, -a, a, { 236, 60, 40 }, { 160, 20, 10 });
        cairo_fill(c.cr);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const uint32_t px = c.At(x, y);
                const bool in = (px >> 24) >= 128;
                p.At(dir * s + x, y) = in ? Rgb { static_cast<int>((px >> 16) & 255), static_cast<int>((px >> 8) & 255),
                    static_cast<int>(px & 255) }
                                          : Rgb { 0, 0, 0 };
                p.At(dir * s + x, s + y) = in ? Rgb { 0, 0, 0 } : Rgb { 255, 255, 255 };
            }
    }
    Write(path, p);
}

} // namespace

bool WriteTiles(const std::string& folder, const std::string& svgFolder)
{
    const SvgArt svg(Join(svgFolder, "tilesets/default.svgz"));
    if (!svg.Ok())
        return false;
    const std::string tile = Join(folder, "tile");
    MakeFolder(tile);
    bool ok = true;
    std::string manifest
        = "# tile face cells of the default theme: line,column element (blank: the tile's own surface)\n";
    for (int line = 0; line < 5; ++line)
        for (int col = 0; col < 9; ++col) {
            const std::string id = FaceElement(line, col);
            manifest += std::to_string(line) + "," + std::to_string(col) + " " + (id.empty() ? "blank" : id) + "\n";
        }
    for (char letter : { 'L', 'M' }) {
        const Layout& L = LayoutFor(letter == 'L');
        for (int row = 0; row < 20; ++row) {
            const TileRow& tr = L.rows[row];
            const bool body = row <= 17 && row != 6 && row != 10 && row != 14 && row != 15;
            const bool faces = HasFaces(row);
            if (!body && !faces)
                continue;
            Canvas c(tr.bw, tr.bh);
            Body(c.cr, tr, svg);
            if (body)
                ok = Write(Join(tile, std::string(1, letter) + "tilebody" + std::to_string(row) + ".bmp"),
                         BodySheet(c, tr))
                    && ok;
            if (faces) {
                Picture sheet(9 * tr.fw + 8, 5 * tr.fh + 4);
                for (Rgb& px : sheet.px)
                    px = { 0, 0, 0 };
                for (int line = 0; line < 5; ++line)
                    for (int col = 0; col < 9; ++col)
                        FaceCell(sheet, line, col, tr, svg, c);
                ok = Write(Join(tile, std::string(1, letter) + "tileface" + std::to_string(row) + ".bmp"), sheet) && ok;
            }
        }
        Arrows(Join(tile, std::string(1, letter) + "gaintilemarkl.bmp"), letter == 'L' ? 18 : 14);
        Arrows(Join(tile, std::string(1, letter) + "gaintilemarkm.bmp"), letter == 'L' ? 14 : 11);
    }
    FILE* f = std::fopen(Join(tile, "faces.txt").c_str(), "wb");
    ok = f && std::fwrite(manifest.data(), 1, manifest.size(), f) == manifest.size() && std::fclose(f) == 0 && ok;
    return ok;
}

// The fan calculator's tile faces (20 x 23 at 20 x 24 steps), their edges, the wild overlay
// and the item mark; they use the same art.
bool WriteHelperTiles(const std::string& theme, const std::string& svgFolder)
{
    const SvgArt svg(Join(svgFolder, "tilesets/default.svgz"));
    if (!svg.Ok())
        return false;
    Canvas c(180, 120);
    for (int line = 0; line < 5; ++line)
        for (int col = 0; col < 9; ++col) {
            const double x = col * 20, y = line * 24;
            cairo_save(c.cr);
            cairo_rectangle(c.cr, x, y, 20, 23);
            cairo_clip(c.cr);
            Surface(c.cr, svg, x - 1, y - 1, 22, 25);
            std::string id = FaceElement(line, col);
            if (line == 4 && col == 8) {
                Back(c.cr, x, y, 20, 23); // the back of a tile
            } else if (!id.empty()) {
                svg.Element(c.cr, id, x - 1, y - 1, 22, 25);
                if (id == "DRAGON_1")
                    WhiteDragon(c.cr, x + 10, y + 11.5, 20, 23, 0);
            }
            cairo_restore(c.cr);
            RoundRect(c.cr, x + 0.5, y + 0.5, 19, 22, 2);
            Source(c.cr, kOutline, 0.7);
            cairo_set_line_width(c.cr, 1);
            cairo_stroke(c.cr);
        }
    bool ok = Write(Join(theme, "LFanHelperTile.bmp"), c.Flat(pal::kCream));
    // Cell 0 the top edge of a standing tile, cell 1 the lower edge of a laid tile.
    Canvas head(40, 9);
    Fill(head.cr, 0, 0, 20, 4, pal::kBack, pal::kBackDark);
    Fill(head.cr, 0, 4, 20, 5, kSideLo, kSideHi);
    Fill(head.cr, 20, 0, 20, 5, kSideHi, kSideLo);
    Fill(head.cr, 20, 5, 20, 4, pal::kBack, pal::kBackDark);
    ok = Write(Join(theme, "LFanHelperHead.bmp"), head.Flat(pal::kCream)) && ok;
    Canvas hun(20, 32);
    RoundRect(hun.cr, 0, 0, 20, 32, 3);
    Source(hun.cr, { 255, 200, 40 });
    cairo_fill(hun.cr);
    ok = Write(Join(theme, "Lhuntile.bmp"), hun.Flat({ 255, 200, 40 })) && ok;
    // Two marks side by side: left a tile taken by an item, right a tile given by one.
    Canvas mark(32, 12);
    for (int i = 0; i < 2; ++i) {
        RoundRect(mark.cr, i * 16 + 1, 1, 14, 10, 3);
        VGradient(mark.cr, 1, 11, i ? Rgb { 80, 170, 255 } : Rgb { 255, 120, 60 },
            i ? Rgb { 20, 80, 200 } : Rgb { 190, 40, 20 });
        cairo_fill_preserve(mark.cr);
        Source(mark.cr, { 255, 255, 255 });
        cairo_set_line_width(mark.cr, 1);
        cairo_stroke(mark.cr);
    }
    ok = Write(Join(theme, "LItemChangeMark.bmp"), mark.Flat(pal::kIvory)) && ok;
    return ok;
}

} // namespace themegen

// ThemeGen <output folder> <kmahjongglib folder>: writes the default table theme beside the
// program: ".\TAVK.ini", ".\default.thm", the picture folder "default" and the tile folder
// "tile", each with the art's copyright file. The same inputs give the same bytes.
#include "ThemeGen.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace themegen {

// Makes one level only, so the parent must exist first. An existing folder counts as success,
// which lets the generator run again over its own output.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

Picture PictureAndMask(const Canvas& art)
{
    Picture p(art.w * 2, art.h);
    for (int y = 0; y < art.h; ++y)
        for (int x = 0; x < art.w; ++x) {
            const uint32_t px = art.At(x, y);
            // The mask has no partial coverage, so a pixel is wholly in or out at half alpha. This
            // also keeps the divisions below away from zero.
            const bool in = (px >> 24) >= 128;
            Rgb c { 0, 0, 0 };
            if (in) {
                const int a = static_cast<int>(px >> 24);
                // Undoes the premultiplication, so edge pixels keep their full colour instead of
                // darkening: a channel of 100 at alpha 200 becomes 127.
                c = { static_cast<int>(((px >> 16) & 255) * 255 / a), static_cast<int>(((px >> 8) & 255) * 255 / a),
                    static_cast<int>((px & 255) * 255 / a) };
                // Pure black is the colour outside the shape, so very dark art is lifted off it. 8
                // still differs from 0 when a channel is cut to five bits.
                if (c.r + c.g + c.b < 24)
                    c = { 8, 8, 8 };
            }
            p.At(x, y) = c;
            p.At(art.w + x, y) = in ? Rgb { 0, 0, 0 } : Rgb { 255, 255, 255 };
        }
    return p;
}

namespace {

// One button face in a look: 0 normal, 1 hot, 2 pressed, 3 disabled, 4 lit (the blinking
// cell of a button that wants attention).
void ButtonFace(cairo_t* cr, double x, double w, double h, int look, bool gold, const std::string& caption, double size)
{
    Rgb top, bottom, rim, text;
    if (gold) {
        top = { 250, 214, 120 };
        bottom = { 196, 128, 34 };
        rim = { 110, 56, 14 };
        text = { 84, 30, 8 };
    } else {
        top = { 120, 52, 38 };
        bottom = { 62, 22, 14 };
        rim = { 212, 170, 86 };
        text = pal::kGoldLight;
    }
    // Hot and lit share the brighter colours; lit also gets a pale ring further down.
    if (look == 1 || look == 4) {
        top = Mix(top, { 255, 255, 255 }, gold ? 0.35 : 0.22);
        bottom = Mix(bottom, { 255, 220, 120 }, 0.25);
    } else if (look == 2) {
        // Swapping the gradient puts the darker end on top, so the face looks pushed in.
        std::swap(top, bottom);
        top = Mix(top, { 0, 0, 0 }, 0.1);
    } else if (look == 3) {
        top = Mix(top, { 128, 128, 128 }, 0.75);
        bottom = Mix(bottom, { 96, 96, 96 }, 0.75);
        rim = { 90, 90, 90 };
        text = { 170, 170, 170 };
    }
    // Low buttons get smaller corners: h = 15 gives 5, and from h = 18 on the radius stays 6.
    const double r = std::min(6.0, h / 3);
    // A pressed caption moves one pixel right and down with the face.
    const double press = look == 2 ? 1 : 0;
    // The half-pixel inset centres the one-pixel rim on whole pixels, so it stays sharp and inside
    // the cell.
    RoundRect(cr, x + 0.5, 0.5, w - 1, h - 1, r);
    VGradient(cr, 0, h, top, bottom);
    cairo_fill_preserve(cr);
    Source(cr, rim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The gloss on the upper half.
    RoundRect(cr, x + 2, 1.5, w - 4, h * 0.45, r - 1);
    cairo_set_source_rgba(cr, 1, 1, 1, look == 3 ? 0.08 : 0.18);
    cairo_fill(cr);
    if (look == 4) {
        RoundRect(cr, x + 1.5, 1.5, w - 3, h - 3, r - 1);
        Source(cr, { 255, 250, 200 }, 0.9);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    if (!caption.empty()) {
        TextStyle s;
        s.size = size;
        s.bold = true;
        s.fill = text;
        // Only the light text on the dark face needs a dark edge; gold faces carry dark text and
        // disabled ones stay flat.
        if (!gold && look != 3) {
            s.outline = 2;
            s.outlineColour = { 40, 12, 6 };
        }
        Text(cr, caption, x + w / 2 + press, h / 2 + press, s);
    }
}

} // namespace

Picture ButtonStrip(int w, int h, const std::vector<int>& look, const std::vector<std::string>& caption,
    double fontSize, Rgb under, bool gold)
{
    // The look list sets the number of cells.
    Canvas c(w * static_cast<int>(look.size()), h);
    for (size_t i = 0; i < look.size(); ++i) {
        // A cairo clip can only shrink, so each cell's clip must be undone; otherwise the second
        // cell would intersect with the first and draw nothing.
        cairo_save(c.cr);
        cairo_rectangle(c.cr, static_cast<double>(i) * w, 0, w, h);
        cairo_clip(c.cr);
        // Cells beyond the end of the caption list are drawn blank.
        ButtonFace(c.cr, static_cast<double>(i) * w, w, h, look[i], gold, i < caption.size() ? caption[i] : "", fontSize);
        cairo_restore(c.cr);
    }
    return c.Keyed(under);
}

Picture Panel(int w, int h, const std::string& title, bool dark)
{
    Canvas c(w, h);
    cairo_t* cr = c.cr;
    const double r = 12;
    // Painted from the back forward: lacquer frame, gold line, body, then title, each over the
    // last.
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, r);
    VGradient(cr, 0, h, pal::kLacquer, pal::kLacquerDark);
    cairo_fill_preserve(cr);
    Source(cr, { 30, 8, 4 });
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    RoundRect(cr, 3.5, 3.5, w - 7, h - 7, r - 3);
    Source(cr, pal::kGold);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The body starts below the title band and ends 8 above the bottom. A titled panel 170 high
    // has its body from 32 to 162.
    const double band = title.empty() ? 8 : 32;
    // The body.
    RoundRect(cr, 8, band, w - 16, h - band - 8, 6);
    if (dark)
        VGradient(cr, band, h, { 40, 28, 22 }, { 24, 16, 12 });
    else
        VGradient(cr, band, h, pal::kCream, { 232, 220, 190 });
    cairo_fill_preserve(cr);
    Source(cr, pal::kGoldDark);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (!title.empty()) {
        TextStyle s;
        s.size = 15;
        s.bold = true;
        s.fill = pal::kGoldLight;
        s.outline = 2.5;
        s.outlineColour = { 50, 12, 6 };
        Text(cr, title, w / 2.0, 18, s);
        // Small knots at the title's ends.
        for (int side = -1; side <= 1; side += 2) {
            // Measured with the same style as the title, so the knots follow its length. For w =
            // 300 and a text 80 wide they sit at 94 and 206.
            const double tx = w / 2.0 + side * (TextWidth(cr, title, s) / 2 + 16);
            cairo_arc(cr, tx, 18, 3, 0, 2 * M_PI);
            Source(cr, pal::kGold);
            cairo_fill(cr);
            // Each line runs outward from its knot; side flips the direction, so the left one goes
            // from 88 to 58 in that example.
            cairo_move_to(cr, tx + side * 6, 18);
            cairo_line_to(cr, tx + side * 36, 18);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
    }
    // The corners outside the rounded frame become key, and edge pixels are blended with the dark
    // felt.
    return c.Keyed(pal::kFeltDark);
}

} // namespace themegen

int main(int argc, char** argv)
{
    using namespace themegen;
    if (argc != 3) {
        std::fprintf(stderr, "usage: ThemeGen <output folder> <kmahjongglib folder>\n");
        return 2;
    }
    const std::string out = argv[1], svg = argv[2];
    const std::string theme = Join(out, "default");
    // The output folder comes first because the other two lie inside it, and the chain stops at
    // the first failure.
    if (!MakeFolder(out) || !MakeFolder(theme) || !MakeFolder(Join(out, "tile"))) {
        std::fprintf(stderr, "ThemeGen: cannot make the folders under %s\n", out.c_str());
        return 1;
    }
    bool ok = WriteThemeFiles(out);
    // The call stands left of && so that it runs even after an earlier failure; one bad step
    // doesn't keep the rest from being written.
    ok = WriteTiles(out, svg) && ok;
    ok = WriteHelperTiles(theme, svg) && ok;
    ok = WriteTablePictures(out, svg) && ok;
    ok = WriteWindowPictures(out) && ok;
    // The art's licence travels with it.
    auto copy = [&](const std::string& from, const std::string& to) {
        std::ifstream in(from, std::ios::binary);
        std::ofstream o(to, std::ios::binary);
        // Inserting a buffer that yields no characters sets the output's fail bit, so an empty
        // source counts as a failure, just like one that can't be opened.
        o << in.rdbuf();
        return static_cast<bool>(in) && static_cast<bool>(o);
    };
    ok = copy(Join(svg, "tilesets/default.copyright"), Join(out, "tile/tileset.copyright")) && ok;
    ok = copy(Join(svg, "backgrounds/default.copyright"), Join(theme, "background.copyright")) && ok;
    if (!ok) {
        std::fprintf(stderr, "ThemeGen: a picture could not be written\n");
        // Exit code 1 means a folder or file failed, while 2 is kept for wrong arguments.
        return 1;
    }
    return 0;
}

// The table's own pictures: the table background and its inactive caption, the mini-help
// panel, round and seat winds, flower icons, the 19 button strips, the countdown dial with its
// arrows, digits and sand-glass, the ready-hand panel, claim badges and state badges, the
// cartoons with their masks, the item badges, the meld-choice plates, the last-discard shadow
// and the dice.
#include "GifWriter.h"
#include "SvgArt.h"
#include "ThemeGen.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace themegen {

namespace {

using picwriter::WriteGif;

// Prefixes the size letter, so Name(true, "flower.bmp") gives "Lflower.bmp" and Name(false, ...)
// gives "Mflower.bmp". Pictures drawn in one size bypass this and put their own "L", or no letter,
// in the name.
std::string Name(bool large, const std::string& file) { return std::string(1, large ? 'L' : 'M') + file; }

// Shared by the dial, arrows, digits and sand-glass in Timer. The last three are opaque cells
// painted on this colour, so changing it in one place only would leave visible squares on the
// dial.
const Rgb kDial { 44, 20, 14 }; // the countdown dial's centre, under its digits and arrows
const Rgb kPanel { 34, 22, 16 }; // the right column's recessed panels

// The felt: the installed background's pattern, tiled, deepened, with a soft vignette.
void Felt(cairo_t* cr, const SvgArt& pattern, Rect area)
{
    const int tw = 70, th = 98;
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
    cairo_t* tc = cairo_create(tile);
    // The felt colour goes down first, so wherever the pattern is transparent the repeated tile
    // shows felt instead of a hole.
    Source(tc, pal::kFelt);
    cairo_paint(tc);
    pattern.Document(tc, 0, 0, tw, th);
    cairo_destroy(tc);
    cairo_save(cr);
    cairo_rectangle(cr, area.l, area.t, area.W(), area.H());
    cairo_clip(cr);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // A cairo pattern matrix maps from drawing space to pattern space, hence the minus signs: the
    // point (area.l, area.t) lands on (0, 0) of the tile, so a whole tile starts in the corner of
    // the felt.
    cairo_matrix_init_translate(&m, -area.l, -area.t);
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr, pat);
    cairo_paint(cr);
    cairo_pattern_destroy(pat);
    // The pattern holds its own reference to the surface and the context holds one to the pattern,
    // so only the references created here are dropped.
    cairo_surface_destroy(tile);
    // Quieten the pattern so the tiles stand out, then darken toward the edges.
    Source(cr, pal::kFelt, 0.55);
    cairo_paint(cr);
    const double cx = (area.l + area.r) / 2.0, cy = (area.t + area.b) / 2.0;
    // The tint runs from a faint warm light in the middle, through nothing at the halfway stop, to
    // dark green. For an 800 x 600 area the inner radius is 120 and the outer 600, so the clear
    // point lies 360 from the centre and the corners, 500 away, get most but not all of the
    // darkness.
    cairo_pattern_t* v = cairo_pattern_create_radial(cx, cy, area.H() * 0.2, cx, cy, area.W() * 0.75);
    cairo_pattern_add_color_stop_rgba(v, 0, 1, 1, 0.9, 0.06);
    cairo_pattern_add_color_stop_rgba(v, 0.5, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(v, 1, 0, 0.05, 0.02, 0.55);
    cairo_set_source(cr, v);
    cairo_paint(cr);
    cairo_pattern_destroy(v);
    // Drops the clip to the felt's rectangle as well as the gradient source, so the caller can
    // draw outside the table again.
    cairo_restore(cr);
}

void Wood(cairo_t* cr, double x, double y, double w, double h)
{
    cairo_rectangle(cr, x, y, w, h);
    VGradient(cr, y, y + h, pal::kWood, pal::kWoodDark);
    cairo_fill(cr);
    // Faint grain.
    for (int i = 0; i < h; i += 3) {
        // The product of the two sines stays between -1 and 1, so the alpha of a grain line stays
        // between 0.01 and 0.07. Two unrelated frequencies keep the bands from looking evenly
        // spaced.
        const double a = 0.04 + 0.03 * std::sin(i * 0.7) * std::sin(i * 0.13);
        cairo_rectangle(cr, x, y + i, w, 1);
        cairo_set_source_rgba(cr, 0, 0, 0, std::max(0.0, a));
        cairo_fill(cr);
    }
}

// Draws a recess around a rectangle that something else will fill. The fill reaches half a pixel
// beyond r, and the gold line covers the band from 2 to 3 pixels outside it, so r itself stays
// free of the frame and neighbouring panels need at least 3 pixels of room.
void Inset(cairo_t* cr, Rect r, Rgb fill)
{
    RoundRect(cr, r.l - 2.5, r.t - 2.5, r.W() + 5, r.H() + 5, 5);
    Source(cr, pal::kGoldDark);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    RoundRect(cr, r.l - 0.5, r.t - 0.5, r.W() + 1, r.H() + 1, 3);
    Source(cr, fill);
    cairo_fill(cr);
}

TextStyle Style(double size, Rgb fill, bool bold = true, Face face = Face::Hei)
{
    TextStyle s;
    s.size = size;
    s.fill = fill;
    s.bold = bold;
    s.face = face;
    return s;
}

// Used by both MainBack and InactiveTitle, so the greyed caption matches the active one pixel for
// pixel. It paints the full window width from the top edge down to caption.b, whatever the other
// sides of the caption rectangle are.
void Caption(cairo_t* cr, const Layout& L)
{
    const Rect c = L.caption;
    cairo_rectangle(cr, 0, 0, L.W, c.b);
    VGradient(cr, 0, c.b, { 120, 40, 28 }, pal::kLacquerDark);
    cairo_fill(cr);
    // The caption ends in two one-pixel rows, gold at c.b - 2 and dark at c.b - 1. InactiveTitle
    // counts on exactly these two rows when it decides where its clear middle stops.
    cairo_rectangle(cr, 0, c.b - 2, L.W, 1);
    Source(cr, pal::kGold);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, c.b - 1, L.W, 1);
    Source(cr, { 30, 10, 6 });
    cairo_fill(cr);
    // The emblem where a click opens the system menu: a tiny upright tile.
    const double s = c.b - 8;
    RoundRect(cr, 5, 3.5, s * 0.75, s, 2);
    VGradient(cr, 3, 3 + s, pal::kIvory, { 200, 196, 180 });
    cairo_fill_preserve(cr);
    Source(cr, pal::kGold);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Text(cr, "中", 5 + s * 0.375, 3.5 + s / 2, Style(s * 0.7, { 200, 30, 20 }));
}

// Paints from back to front: wood, caption, gold rim, felt, then the right column and its
// recesses. Each layer covers part of the one before, so the order matters.
bool MainBack(const std::string& theme, const Layout& L, const SvgArt& pattern, const SvgArt& landscape)
{
    Canvas c(L.W, L.H);
    cairo_t* cr = c.cr;
    const double radius = L.large ? 12 : 10;
    // Everything that follows is cut to this rounded outline, which leaves the corners undrawn.
    // The radius must agree with the one in InactiveTitle, or the two pictures would have
    // different corners.
    RoundRect(cr, 0, 0, L.W, L.H, radius);
    cairo_clip(cr);
    Wood(cr, 0, 0, L.W, L.H);
    Caption(cr, L);
    // The table: felt inside a gold-edged lacquer rim.
    const int m = L.large ? 6 : 4;
    // The table starts 2 pixels below the caption and stops m pixels short of the chat panel and
    // of the bottom edge.
    const Rect table { m, L.caption.b + 2, L.chat.l - m, L.H - m };
    // The rim is centred 1.5 pixels outside the felt with a width of 1.5, so its inner edge is
    // 0.75 pixels away and the felt, clipped to its own rectangle, does not paint over it.
    RoundRect(cr, table.l - 1.5, table.t - 1.5, table.W() + 3, table.H() + 3, 6);
    Source(cr, pal::kGold);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    Felt(cr, pattern, table);
    // The right column: recessed frames for the panels the client fills.
    const Rect col { L.chat.l - 2, L.caption.b + 2, L.W - 4, L.H - 6 };
    // The picture's height follows the column's width, not its height: a column 200 wide gets a
    // box 140 tall and plain wood below. The wood-coloured veil that follows covers the whole
    // column, which reduces the landscape to a hint and evens out the change.
    landscape.Document(cr, col.l, col.t, col.W(), col.W() * 0.7);
    cairo_rectangle(cr, col.l, col.t, col.W(), col.H());
    Source(cr, pal::kWoodDark, 0.82);
    cairo_fill(cr);
    Inset(cr, L.chat, { 250, 246, 236 });
    Inset(cr, L.magicBar, kPanel);
    Inset(cr, L.awardWnd, kPanel);
    // One recess for the whole group of tool buttons, spanned from the top of button 12 to the
    // bottom of button 18. If the layout moves another button of the group above or below those
    // two, it falls outside the recess.
    Rect tools { L.chat.l, L.buttons[12].t - 2, L.chat.r, L.buttons[18].b + 2 };
    Inset(cr, tools, kPanel);
    Picture p = c.Keyed(pal::kWoodDark);
    return Write(Join(theme, Name(L.large, "mainback.bmp")), p);
}

// Draws the same caption as MainBack and then edits the pixels: each one is either greyed or
// replaced with the key colour.
bool InactiveTitle(const std::string& theme, const Layout& L)
{
    Canvas c(L.W, L.caption.b);
    Caption(c.cr, L);
    Picture p = c.Flat({ 0, 0, 0 });
    // Greyed, leaving the middle (where the title text is drawn) and the cut corners alone.
    const double radius = L.large ? 12 : 10;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            Rgb& px = p.At(x, y);
            // The test uses the full window height although the strip is only caption.b high. That
            // way only the two top corners count as cut; with the strip's own height its lower
            // corners would be rounded too.
            const bool corner = !picwriter::InsideRounded(x, y, L.W, L.H, static_cast<int>(radius), 0);
            // For a window 1000 wide this clears x from 201 to 799. The last two rows are left out
            // of the test, so the gold and dark lines under the caption are greyed across the
            // whole width without a gap.
            if (corner || (x > L.W * 0.2 && x < L.W * 0.8 && y < L.caption.b - 2)) {
                px = kKey;
                continue;
            }
            // A weighted brightness with green counting most: { 120, 40, 28 } gives (360 + 200 +
            // 56) / 10 = 61. The 6 added to blue makes the grey slightly cold.
            const int g = (px.r * 3 + px.g * 5 + px.b * 2) / 10;
            px = Mix(px, { g, g, g + 6 }, 0.8);
        }
    return Write(Join(theme, Name(L.large, "notactivatetitle.bmp")), p);
}

bool MiniHelp(const std::string& theme, const Layout& L, const SvgArt& landscape)
{
    const Rect r = L.miniHelp;
    Canvas c(r.W(), r.H());
    cairo_t* cr = c.cr;
    // An opaque base, so that the panel has a colour wherever the landscape, which is only 0.7
    // times as tall as it is wide, does not reach.
    Source(cr, { 30, 18, 12 });
    cairo_paint(cr);
    landscape.Document(cr, 0, 0, r.W(), r.W() * 0.7);
    cairo_rectangle(cr, 0, 0, r.W(), r.H());
    VGradient(cr, 0, r.H(), { 40, 22, 14 }, { 20, 12, 8 }, 0.84);
    cairo_fill(cr);
    RoundRect(cr, 1.5, 1.5, r.W() - 3, r.H() - 3, 4);
    Source(cr, pal::kGold);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Separators under each text line.
    for (int i = 1; i < 5; ++i) {
        const double y = L.firstText.y - r.t + i * L.lineHeight - 1.5;
        cairo_move_to(cr, 8, y);
        cairo_line_to(cr, r.W() - 8, y);
        cairo_set_source_rgba(cr, 0.87, 0.72, 0.38, 0.22);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    return Write(Join(theme, Name(L.large, "minihelp.bmp")), c.Flat(kPanel));
}

// A plaque with text, filling the whole cell (the client copies it without a key).
void Plaque(cairo_t* cr, double x, double w, double h, const std::string& text, double size, bool bright)
{
    cairo_rectangle(cr, x, 0, w, h);
    VGradient(cr, 0, h, bright ? Rgb { 150, 40, 26 } : Rgb { 110, 32, 22 }, { 60, 14, 8 });
    cairo_fill(cr);
    // The line is centred 1.5 pixels in and 1 wide, so it fills the second pixel from each edge
    // cleanly and leaves a one-pixel margin between neighbouring cells' frames and their borders.
    cairo_rectangle(cr, x + 1.5, 1.5, w - 3, h - 3);
    Source(cr, pal::kGold);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    TextStyle s = Style(size, pal::kGoldLight);
    s.outline = 2;
    s.outlineColour = { 40, 8, 4 };
    Text(cr, text, x + w / 2, h / 2, s);
}

bool RoundWind(const std::string& theme, const Layout& L)
{
    const int w = L.roundWind[0].W(), h = L.roundWind[0].H();
    // The order here is the order of the cells in the strip: four round winds, then four hand
    // numbers. The test i < 4 below gives the winds the brighter red, so the two groups must stay
    // four and four.
    static const char* const kTexts[8] = { "东风圈", "南风圈", "西风圈", "北风圈", "第一局", "第二局", "第三局", "第四局" };
    Canvas c(8 * w, h);
    for (int i = 0; i < 8; ++i)
        Plaque(c.cr, i * w, w, h, kTexts[i], L.large ? 13 : 10.5, i < 4);
    return Write(Join(theme, Name(L.large, "RoundWind.bmp")), c.Flat(pal::kFelt));
}

// "wind%d.bmp" with the screen position: the seat winds east to north, each turned to face
// the seat it belongs to.
bool SeatWinds(const std::string& theme, const Layout& L)
{
    bool ok = true;
    static const char* const kWinds[4] = { "东", "南", "西", "北" };
    // Quarter turns clockwise for each screen position. Position 0 is turned by 90 degrees, so the
    // foot of the character points left; 1 is upside down, 2 points its foot right and 3 is
    // upright. ItemBadge has the same table, and the two must agree.
    static const int kTurn[4] = { 1, 2, 3, 0 };
    const int s = L.doorWind[0].W();
    for (int pos = 0; pos < 4; ++pos) {
        Canvas c(4 * s, s);
        for (int i = 0; i < 4; ++i) {
            cairo_t* cr = c.cr;
            const double x = i * s;
            cairo_rectangle(cr, x, 0, s, s);
            VGradient(cr, 0, s, { 190, 50, 32 }, { 96, 16, 8 });
            cairo_fill(cr);
            cairo_rectangle(cr, x + 1, 1, s - 2, s - 2);
            Source(cr, pal::kGoldLight);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            cairo_save(cr);
            // The origin moves to the middle of the cell before the rotation, so the character
            // turns in place. The background and border are already drawn by then, which keeps the
            // light coming from above at every position.
            cairo_translate(cr, x + s / 2.0, s / 2.0);
            cairo_rotate(cr, kTurn[pos] * M_PI / 2);
            TextStyle t = Style(s * 0.68, pal::kGoldLight, true, Face::Kai);
            t.outline = 1.5;
            t.outlineColour = { 60, 10, 4 };
            Text(cr, kWinds[i], 0, 0, t);
            cairo_restore(cr);
        }
        // Write stands to the left of ok, so a failure with one file does not stop the remaining
        // ones from being written, and the failure is still remembered. The same order is used in
        // the other functions that write several bitmaps.
        ok = Write(Join(theme, Name(L.large, "wind" + std::to_string(pos) + ".bmp")), c.Flat(pal::kFelt)) && ok;
    }
    return ok;
}

// Five overlapping circles make the petals, the first one pointing straight up. Their centres are
// 0.5 r out and their radius is 0.48 r, so with r = 10 the flower reaches 9.8 plus 0.4 for the
// outline.
void Blossom(cairo_t* cr, double cx, double cy, double r)
{
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 2 * M_PI / 5;
        cairo_arc(cr, cx + std::cos(a) * r * 0.5, cy + std::sin(a) * r * 0.5, r * 0.48, 0, 2 * M_PI);
        cairo_close_path(cr);
    }
    // One gradient centred on the flower colours all five petals, as they form a single path. The
    // overlaps stay filled because cairo's default winding rule counts circles drawn in the same
    // direction together.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 0.95, 0.8);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.98, 0.55, 0.65);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.8, 0.2, 0.35);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgb(cr, 0.45, 0.05, 0.15);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, r * 0.18, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 0.85, 0.2);
    cairo_fill(cr);
}

bool FlowerIcon(const std::string& theme, const Layout& L)
{
    const int w = L.flower[0].W(), h = L.flower[0].H();
    Canvas c(w, h);
    // The radius is half the shorter side less half a pixel, which leaves space for the outline
    // inside the icon.
    Blossom(c.cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 0.5);
    return Write(Join(theme, Name(L.large, "flower.bmp")), PictureAndMask(c));
}

// Describes one button strip. The number of cells selects the sequence of looks in Strip; gold is
// passed on to ButtonStrip and also makes Buttons treat the entry as an action button; off is the
// caption of cells 4 and up, or null when the caption does not change.
struct ButtonSpec {
    int cells;
    bool gold;
    const char* on;
    const char* off;
};

// The index ties three things together: the rectangle in L.buttons, the number in the file name,
// and the special cases for 0, 5 and 6 in Buttons. Entries therefore cannot be reordered on their
// own.
const ButtonSpec kButtons[19] = {
    { 4, true, "开始", nullptr },
    { 5, true, "过", nullptr },
    { 5, true, "胡", nullptr },
    { 4, false, "截图", nullptr },
    { 4, false, "帮助", nullptr },
    { 4, false, "—", nullptr },
    { 4, false, "×", nullptr },
    { 8, false, "动画开", "动画关" },
    { 8, false, "旁观开", "旁观关" },
    { 8, false, "声音开", "声音关" },
    { 10, true, "听牌", nullptr },
    { 4, false, "兑换", nullptr },
    { 4, false, "加时", nullptr },
    { 4, false, "短语", nullptr },
    { 8, false, "托管", "取消" },
    { 4, false, "战绩", nullptr },
    { 4, false, "设置", nullptr },
    { 4, false, "算番", nullptr },
    { 4, false, "链接", nullptr },
};

// The looks of each cell: four states (normal, hot, pressed, disabled); five-cell strips blink
// between normal and lit before the hot, pressed and disabled cells; eight-cell strips hold the
// on states then the off states; the ten-cell strip repeats its five.
Picture Strip(const ButtonSpec& b, int w, int h, double size, Rgb under)
{
    // The two lists run in parallel, one entry per cell: looks[i] is the appearance and caps[i]
    // the text of cell i.
    std::vector<int> looks;
    std::vector<std::string> caps;
    if (b.cells == 4) {
        looks = { 0, 1, 2, 3 };
    } else if (b.cells == 5 || b.cells == 10) {
        // The numbers are looks, not positions: 0 normal, 4 lit, 1 hot, 2 pressed, 3 disabled. The
        // first two cells therefore form the blinking pair.
        looks = { 0, 4, 1, 2, 3 };
        if (b.cells == 10)
            looks.insert(looks.end(), { 0, 4, 1, 2, 3 });
    } else {
        // Reached by every count other than 4, 5 and 10. In the table that is only 8, so a strip
        // of another length needs a branch of its own.
        looks = { 0, 1, 2, 3, 0, 1, 2, 3 };
    }
    // The entries with a second caption all have eight cells, so changing over at cell 4 splits
    // them into equal halves. For the others off is null and the first caption is used throughout,
    // also in cells 4 to 9 of the longer strips.
    for (size_t i = 0; i < looks.size(); ++i)
        caps.push_back(b.off && i >= 4 ? b.off : b.on);
    return ButtonStrip(w, h, looks, caps, size, under, b.gold);
}

bool Buttons(const std::string& theme, const Layout& L)
{
    bool ok = true;
    for (int i = 0; i < 19; ++i) {
        const ButtonSpec& b = kButtons[i];
        const Rect r = L.buttons[i];
        // Buttons 5 and 6 carry the dash and the cross and sit on the caption, so they get its
        // dark lacquer behind them instead of the panel colour.
        const bool caption = i == 5 || i == 6;
        const bool action = b.gold;
        // The basic text size; the tests that follow replace it for the caption buttons and for
        // long texts. These are measured in bytes, and a Chinese character takes three in UTF-8,
        // so more than 6 means more than two characters: "动画开" has 9 and is set smaller, "截图" has
        // 6 and is not.
        double size = action ? (L.large ? 18 : 15) : (L.large ? 12 : 10.5);
        if (caption)
            size = L.large ? 13 : 11;
        else if (std::string(b.on).size() > 6 || (b.off && std::string(b.off).size() > 6))
            size = L.large ? 11 : 9.5;
        // The colour each strip is drawn over, chosen to match what lies behind the button: felt
        // for the action buttons, lacquer on the caption, the recessed panel elsewhere.
        const Rgb under = action ? pal::kFelt : caption ? pal::kLacquerDark : kPanel;
        // This file name has no size letter, so it is written in the large pass only; a second
        // write in the small pass would replace it.
        if (i == 0) {
            if (L.large)
                ok = Write(Join(theme, "mainbutton0.bmp"), Strip(b, r.W(), r.H(), 18, pal::kFelt)) && ok;
            continue;
        }
        ok = Write(Join(theme, Name(L.large, "mainbutton" + std::to_string(i) + ".bmp")),
                 Strip(b, r.W(), r.H(), size, under))
            && ok;
    }
    return ok;
}

// The last discard's glow: blended as a whole, so its corners are part of the glow.
bool DiscardShadow(const std::string& theme, const Layout& L)
{
    const Rect r = L.discardShadow[0];
    Canvas c(r.W(), r.H());
    cairo_t* cr = c.cr;
    Source(cr, pal::kFeltDark);
    cairo_paint(cr);
    // Six nested layers, each one pixel further in. Their alpha rises from 0.12 to 0.42 and they
    // add up where they overlap, so the glow gets stronger toward the inside.
    for (int i = 0; i < 6; ++i) {
        RoundRect(cr, i, i, r.W() - 2 * i, r.H() - 2 * i, 8 - i);
        cairo_set_source_rgba(cr, 1, 0.82, 0.35, 0.12 + i * 0.06);
        cairo_fill(cr);
    }
    // Paints the middle dark again from 5 pixels in, which leaves the glow as a border around the
    // place of the tile.
    RoundRect(cr, 5, 5, r.W() - 10, r.H() - 10, 4);
    Source(cr, { 16, 44, 30 });
    cairo_fill(cr);
    return Write(Join(theme, Name(L.large, "discardtileshadow.bmp")), c.Flat(pal::kFeltDark));
}

// Common to the meld plate, the kind icons drawn on it and the mark made by WildKongMark, so that
// they blend into one surface.
const Rgb kPlate { 70, 24, 16 };

bool Plates(const std::string& theme, const Layout& L)
{
    const TileRow& t = L.rows[19];
    const Pt first = L.showGroupFirstTile[0];
    // The plate is sized to its contents: the offset of the first tile, three tiles side by side,
    // and a margin. With first.x = 40 and tiles 20 wide, the large plate is 40 + 60 + 6 = 106
    // wide.
    const int w = first.x + 3 * t.bw + (L.large ? 6 : 5), h = first.y + t.bh + (L.large ? 6 : 5);
    Canvas c(w, h);
    RoundRect(c.cr, 0.5, 0.5, w - 1, h - 1, 7);
    Source(c.cr, kPlate);
    cairo_fill_preserve(c.cr);
    Source(c.cr, pal::kGold);
    cairo_set_line_width(c.cr, 1.5);
    cairo_stroke(c.cr);
    bool ok = Write(Join(theme, Name(L.large, "showgroup0.bmp")), PictureAndMask(c));
    // The kind icons, drawn on the plate's own colour: chow, pung, kong.
    const Rect ir = L.showGroupIcon;
    static const char* const kKinds[3] = { "吃", "碰", "杠" };
    Canvas icons(3 * ir.W(), ir.H());
    // The icons are opaque cells, so the plate's colour is painted behind them to hide the square
    // outside their rounded corners.
    Source(icons.cr, kPlate);
    cairo_paint(icons.cr);
    for (int i = 0; i < 3; ++i) {
        const double x = i * ir.W();
        RoundRect(icons.cr, x + 1, 1, ir.W() - 2, ir.H() - 2, 4);
        VGradient(icons.cr, 0, ir.H(), { 246, 206, 110 }, { 190, 120, 30 });
        cairo_fill(icons.cr);
        Text(icons.cr, kKinds[i], x + ir.W() / 2.0, ir.H() / 2.0, Style(ir.W() * 0.62, { 90, 20, 6 }, true, Face::Kai));
    }
    return Write(Join(theme, Name(L.large, "showgroup1.bmp")), icons.Flat(kPlate)) && ok;
}

// Draws the pips of one face around (cx, cy) for a die with side s. The face must be from 1 to 6,
// as face - 1 indexes both tables.
void Pips(cairo_t* cr, int face, double cx, double cy, double s)
{
    // Pip places on a 3 x 3 grid, numbered row by row from 0 at the top left to 8 at the bottom
    // right. Short rows are padded with zeros by the language, and 0 is a real place, so kCount
    // has to say how many entries count.
    static const int kPips[6][9] = { { 4 }, { 0, 8 }, { 0, 4, 8 }, { 0, 2, 6, 8 }, { 0, 2, 4, 6, 8 }, { 0, 2, 3, 5, 6, 8 } };
    static const int kCount[6] = { 1, 2, 3, 4, 5, 6 };
    const bool red = face == 1 || face == 4;
    for (int i = 0; i < kCount[face - 1]; ++i) {
        const int k = kPips[face - 1][i];
        // The remainder gives the column and the quotient the row, each shifted to -1, 0 or 1. On
        // a die of 26, place 8 is 7.28 right of and below the centre, and place 4 is the centre
        // itself.
        const double px = cx + (k % 3 - 1) * s * 0.28, py = cy + (k / 3 - 1) * s * 0.28;
        cairo_arc(cr, px, py, face == 1 ? s * 0.15 : s * 0.085, 0, 2 * M_PI);
        if (red)
            cairo_set_source_rgb(cr, 0.8, 0.08, 0.08);
        else
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
        cairo_fill(cr);
    }
}

// 21 frames of 33 x 33: faces 1 to 6 at rest, then the die tumbling through random faces.
bool Dice(const std::string& tile)
{
    const int s = 33;
    Canvas c(21 * s, s);
    for (int f = 0; f < 21; ++f) {
        cairo_t* cr = c.cr;
        cairo_save(cr);
        cairo_translate(cr, f * s + s / 2.0, s / 2.0);
        // Frames 0 to 5 lie straight. From frame 6 on the die turns by 0.37 radians, about 21
        // degrees, per frame, beginning at 0.
        const double turn = f < 6 ? 0 : (f - 6) * 0.37;
        // The tumbling die is drawn between 21 and 24 wide instead of 26, because a turned square
        // reaches further out: half the diagonal of 24 is about 17, against 16.5 for half the
        // cell, before the rounded corners take some off.
        const double size = f < 6 ? 26 : 24 - std::abs(std::sin(f * 1.3)) * 3;
        cairo_rotate(cr, turn);
        // A soft shadow, then the die.
        RoundRect(cr, -size / 2 + 1.5, -size / 2 + 2, size, size, 5);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        cairo_fill(cr);
        RoundRect(cr, -size / 2, -size / 2, size, size, 5);
        cairo_pattern_t* p = cairo_pattern_create_radial(-size * 0.2, -size * 0.25, 0, 0, 0, size * 0.8);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 0.98);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.82, 0.8, 0.74);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        cairo_set_source_rgb(cr, 0.4, 0.38, 0.34);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // The tumbling faces follow from the frame number, so every run gives the same picture.
        // Frame 6 shows 30 % 6 + 1 = 1, frame 7 shows 6, frame 8 shows 5, and so on downward;
        // neighbouring frames thus differ.
        Pips(cr, f < 6 ? f + 1 : (f * 5) % 6 + 1, 0, 0, size);
        cairo_restore(cr);
    }
    return Write(Join(tile, "Dice.bmp"), c.Keyed(pal::kFelt));
}

// "default\state.bmp": five badges of 44 x 20 — 0 auto-play, 1 left with auto-play,
// 2 connection lost, 3 out after a refused win claim, 4 ready hand.
bool StateBadges(const std::string& theme)
{
    // The position in this list is the cell number in the strip, and kColours is read with the
    // same index, so the two lists must be changed together.
    static const char* const kTexts[5] = { "托管", "离开", "断线", "诈胡", "听牌" };
    static const Rgb kColours[5] = { { 40, 110, 190 }, { 120, 120, 120 }, { 180, 60, 40 }, { 120, 40, 140 },
        { 220, 150, 20 } };
    const int w = 44, h = 20;
    Canvas c(5 * w, h);
    for (int i = 0; i < 5; ++i) {
        RoundRect(c.cr, i * w + 1, 1, w - 2, h - 2, 8);
        VGradient(c.cr, 0, h, Mix(kColours[i], { 255, 255, 255 }, 0.3), Mix(kColours[i], { 0, 0, 0 }, 0.3));
        cairo_fill_preserve(c.cr);
        Source(c.cr, { 255, 255, 255 });
        cairo_set_line_width(c.cr, 1.2);
        cairo_stroke(c.cr);
        Text(c.cr, kTexts[i], i * w + w / 2.0, h / 2.0, Style(12, { 255, 255, 255 }));
    }
    return Write(Join(theme, "state.bmp"), c.Keyed(pal::kFeltDark));
}

// The countdown: the dial, four arrows, digits (two rows of ten) and the sand-glass.
bool Timer(const std::string& theme, const Layout& L)
{
    bool ok = true;
    const Rect o = L.orb;
    // The width alone gives the radius and both centre coordinates, so the dial is round and
    // centred only when the layout's orb is a square.
    const double R0 = o.W() / 2.0;
    {
        Canvas c(o.W(), o.H());
        cairo_t* cr = c.cr;
        cairo_arc(cr, R0, R0, R0 - 0.5, 0, 2 * M_PI);
        cairo_pattern_t* ring = cairo_pattern_create_linear(0, 0, 0, o.H());
        cairo_pattern_add_color_stop_rgb(ring, 0, 1, 0.92, 0.62);
        cairo_pattern_add_color_stop_rgb(ring, 0.5, 0.78, 0.56, 0.2);
        cairo_pattern_add_color_stop_rgb(ring, 1, 0.5, 0.32, 0.1);
        cairo_set_source(cr, ring);
        cairo_fill(cr);
        cairo_pattern_destroy(ring);
        // The darker disc covers all but the outer part of the gold one, leaving a rim. With R0 =
        // 40 the rim goes from 37.2 to 39.5.
        cairo_arc(cr, R0, R0, R0 * 0.93, 0, 2 * M_PI);
        Source(cr, kDial);
        cairo_fill(cr);
        // Ticks for the four seats on the rim.
        for (int i = 0; i < 12; ++i) {
            // Twelve ticks, 30 degrees apart. Those with i divisible by 3 point right, down, left
            // and up; they are longer and twice as thick, marking the four sides.
            const double a = i * M_PI / 6;
            cairo_move_to(cr, R0 + std::cos(a) * R0 * 0.95, R0 + std::sin(a) * R0 * 0.95);
            cairo_line_to(cr, R0 + std::cos(a) * R0 * (i % 3 ? 0.99 : 1.0), R0 + std::sin(a) * R0 * (i % 3 ? 0.99 : 1.0));
            Source(cr, { 90, 50, 10 });
            cairo_set_line_width(cr, i % 3 ? 1 : 2);
            cairo_stroke(cr);
        }
        ok = Write(Join(theme, Name(L.large, "timer0.bmp")), c.Keyed(pal::kFelt)) && ok;
    }
    {
        const int s = L.arrow[0].W();
        Canvas c(4 * s, s);
        Source(c.cr, kDial);
        cairo_paint(c.cr);
        for (int dir = 0; dir < 4; ++dir) {
            cairo_save(c.cr);
            cairo_translate(c.cr, dir * s + s / 2.0, s / 2.0);
            // The arrow below is drawn pointing up. Three extra quarter turns make direction 0
            // point left, 1 up, 2 right and 3 down, the same numbering of sides as kTurn in
            // SeatWinds. The gradient turns along, so the tip is the pale end in every cell.
            cairo_rotate(c.cr, (dir + 3) * M_PI / 2);
            const double a = s * 0.4;
            cairo_move_to(c.cr, 0, -a);
            cairo_line_to(c.cr, a, a * 0.6);
            cairo_line_to(c.cr, -a, a * 0.6);
            cairo_close_path(c.cr);
            VGradient(c.cr, -a, a, { 255, 240, 160 }, { 240, 150, 20 });
            cairo_fill_preserve(c.cr);
            Source(c.cr, { 120, 50, 0 });
            cairo_set_line_width(c.cr, 1);
            cairo_stroke(c.cr);
            cairo_restore(c.cr);
        }
        ok = Write(Join(theme, Name(L.large, "timer1.bmp")), c.Flat(kDial)) && ok;
    }
    {
        const int w = L.number.W(), h = L.number.H();
        Canvas c(10 * w, 2 * h);
        Source(c.cr, kDial);
        cairo_paint(c.cr);
        for (int row = 0; row < 2; ++row)
            for (int d = 0; d < 10; ++d) {
                // Row 0 holds the digits in deep gold and row 1 the same digits paler, so digit d
                // of a row is found at x = d * w and y = row * h.
                TextStyle s = Style(h * 0.95, row ? Rgb { 255, 244, 200 } : Rgb { 255, 214, 110 }, true, Face::Latin);
                s.outline = 2;
                s.outlineColour = { 110, 40, 0 };
                Text(c.cr, std::to_string(d), d * w + w / 2.0, row * h + h / 2.0, s);
            }
        ok = Write(Join(theme, Name(L.large, "timer2.bmp")), c.Flat(kDial)) && ok;
    }
    {
        const int w = L.sandglass.W(), h = L.sandglass.H();
        Canvas c(15 * w, h);
        Source(c.cr, kDial);
        cairo_paint(c.cr);
        for (int f = 0; f < 15; ++f) {
            cairo_t* cr = c.cr;
            const double x = f * w, cx = x + w / 2.0, top = 3, bot = h - 3, mid = h / 2.0, hw = w * 0.36;
            // Runs from 0 in the first frame to exactly 1 in the fifteenth, so the last frame
            // shows an empty upper bulb and a full lower one.
            const double k = f / 14.0; // sand run through
            // Sand: the upper bulb empties, the lower fills.
            cairo_save(cr);
            // The outline of both bulbs with a narrow neck, used first as the glass tint and then
            // as a clip. Thanks to the clip the sand can be drawn as plain rectangles and still
            // takes the shape of the glass.
            cairo_move_to(cr, cx - hw, top + 2);
            cairo_line_to(cr, cx + hw, top + 2);
            cairo_line_to(cr, cx + 1.2, mid);
            cairo_line_to(cr, cx + hw, bot - 2);
            cairo_line_to(cr, cx - hw, bot - 2);
            cairo_line_to(cr, cx - 1.2, mid);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 0.75, 0.85, 0.95, 0.25);
            cairo_fill_preserve(cr);
            cairo_clip(cr);
            Source(cr, { 246, 200, 90 });
            // In the upper bulb the sand keeps resting on the neck and its surface sinks. For h =
            // 40 each bulb is 15 high, so in frame 7, with k = 0.5, there are 7.5 pixels of sand
            // above the neck and 7.5 on the floor below.
            const double upper = (mid - top - 2) * (1 - k);
            cairo_rectangle(cr, x, mid - upper, w, upper);
            cairo_fill(cr);
            const double lower = (bot - 2 - mid) * k;
            cairo_rectangle(cr, x, bot - 2 - lower, w, lower);
            cairo_fill(cr);
            // The falling stream is left out of the last frame, when no sand remains above.
            if (f < 14) {
                cairo_rectangle(cr, cx - 0.6, mid, 1.2, bot - 2 - mid);
                cairo_fill(cr);
            }
            // The clip has to go before the end caps are drawn, since these stick out 2 pixels on
            // either side of the glass.
            cairo_restore(cr);
            for (double y : { top, bot - 2 }) {
                cairo_rectangle(cr, cx - hw - 2, y, 2 * hw + 4, 2.5);
                Source(cr, { 200, 140, 60 });
                cairo_fill(cr);
            }
        }
        ok = Write(Join(theme, Name(L.large, "timer3.bmp")), c.Flat(kDial)) && ok;
    }
    return ok;
}

// The ready-hand panel: left half the image, right half its mask; a left edge, one slot per
// winning tile (repeated), a right edge.
bool CallTip(const std::string& theme, const Layout& L)
{
    const Rect f = L.firstTip;
    // The left margin of the first slot sets all the others: it is used again as the right edge
    // and as the space below the text.
    const int edge = f.l, cw = f.W(), w = edge + cw + edge, h = f.b + edge;
    Canvas c(w, h);
    cairo_t* cr = c.cr;
    cairo_rectangle(cr, 0, 0, w, h);
    VGradient(cr, 0, h, { 60, 30, 20 }, { 30, 14, 10 });
    cairo_fill(cr);
    // The slot of one tile and its two text lines.
    RoundRect(cr, edge + 1.5, f.t - 2.5, cw - 3, f.H() + 4, 4);
    cairo_set_source_rgba(cr, 1, 0.9, 0.6, 0.12);
    cairo_fill(cr);
    // The edges: the panel's rounded frame, drawn on the whole and kept at both ends.
    Canvas frame(w, h);
    RoundRect(frame.cr, 0.5, 0.5, w - 1, h - 1, 6);
    cairo_set_source_rgba(frame.cr, 0, 0, 0, 1);
    cairo_fill(frame.cr);
    Picture body = c.Flat({ 0, 0, 0 });
    Picture out(2 * w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The middle cell's columns must tile, so the frame's corners live in the edges only.
            int fx = x;
            // All middle columns look up the frame at the same column, so they get one shape and
            // can be repeated side by side without a seam.
            if (x >= edge && x < edge + cw)
                fx = edge;
            const bool in = (frame.At(fx, y) >> 24) >= 128 || (x >= edge && x < edge + cw && y > 0 && y < h - 1);
            Rgb px = in ? body.At(x, y) : Rgb { 0, 0, 0 };
            // The gold line lies on the second pixel from the outside. The x tests hit only the
            // outer sides of the two edges, so no vertical line appears where a repeated slot
            // begins.
            const bool rim = in && (y == 1 || y == h - 2 || x == 1 || x == w - 2);
            if (rim)
                px = pal::kGold;
            // Very dark pixels inside the panel are raised to { 8, 8, 8 }; { 7, 7, 7 }, for
            // example, sums to 21 and is changed. Pure black in the left half then stands only for
            // the outside.
            if (in && px.r + px.g + px.b < 24)
                px = { 8, 8, 8 };
            out.At(x, y) = px;
            // Black marks the panel and white the outside. This is the reverse of the "_a.gif"
            // masks below, where white is opaque.
            out.At(w + x, y) = in ? Rgb { 0, 0, 0 } : Rgb { 255, 255, 255 };
        }
    return Write(Join(theme, Name(L.large, "calltip.bmp")), out);
}

// A claim badge: bold calligraphy on a red seal.
bool ClaimBadge(const std::string& theme, int index, const std::string& text)
{
    const int w = 72, h = 40;
    Canvas c(w, h);
    cairo_t* cr = c.cr;
    RoundRect(cr, 2, 2, w - 4, h - 4, 9);
    VGradient(cr, 0, h, { 226, 60, 36 }, { 130, 14, 6 });
    cairo_fill_preserve(cr);
    Source(cr, pal::kGoldLight);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The length is in bytes: a single Chinese character has 3 and gets size 28, while the two of
    // "流局" have 6 and drop to 22 to fit the badge.
    TextStyle s = Style(text.size() > 3 ? 22 : 28, pal::kGoldLight, true, Face::Kai);
    s.outline = 3;
    s.outlineColour = { 80, 10, 4 };
    Text(cr, text, w / 2.0, h / 2.0, s);
    return Write(Join(theme, "Lstate" + std::to_string(index) + ".bmp"), c.Keyed(pal::kFelt));
}

// Cartoon frames and their masks: the text bursts in, overshoots and settles in a glow.
bool Cartoon(const std::string& theme, const std::string& name, const std::string& text, Rgb colour, int frames,
    bool rays)
{
    const int w = kWin.cartoonW, h = kWin.cartoonH;
    std::vector<Picture> pictures, masks;
    for (int f = 0; f < frames; ++f) {
        Canvas c(w, h);
        cairo_t* cr = c.cr;
        const double t = std::min(1.0, f / 5.0);
        // The first five frames grow through 0.3, 0.48, 0.66, 0.84 and 1.02. Frame 5 is exactly
        // 1.0, then a fading sine takes over: frame 6 is about 1.04, and the swing dies away after
        // that.
        const double scale = f < 5 ? 0.3 + 0.9 * t : 1.0 + 0.06 * std::sin((f - 5) * 0.9) * std::exp(-(f - 5) * 0.25);
        // The glow rises with the text from 0 to 0.8 and afterwards pulses between 0.4 and 1.0.
        const double glow = f < 5 ? t : 0.7 + 0.3 * std::sin(f * 0.8);
        cairo_translate(cr, w / 2.0, h / 2.0);
        if (rays) {
            for (int i = 0; i < 12; ++i) {
                // Each wedge is 0.16 radians wide and the whole wheel turns by 0.08 per frame. The
                // wedges reach 0.55 w while their gradient has faded out at 0.5 w, so their outer
                // ends are not seen.
                const double a = i * M_PI / 6 + f * 0.08;
                cairo_move_to(cr, 0, 0);
                cairo_arc(cr, 0, 0, w * 0.55, a, a + 0.16);
                cairo_close_path(cr);
            }
            cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 4, 0, 0, w * 0.5);
            cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.95, 0.6, 0.75 * glow);
            cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.8, 0.3, 0);
            cairo_set_source(cr, p);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        }
        cairo_pattern_t* halo = cairo_pattern_create_radial(0, 0, 4, 0, 0, h * 0.55);
        cairo_pattern_add_color_stop_rgba(halo, 0, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, 0.55 * glow);
        cairo_pattern_add_color_stop_rgba(halo, 1, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, 0);
        cairo_set_source(cr, halo);
        cairo_arc(cr, 0, 0, h * 0.55, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(halo);
        // Scaling starts only here, so the rays and the halo keep their size while the text, and
        // the sparkles after it, grow and swing.
        cairo_scale(cr, scale, scale);
        const int chars = static_cast<int>(text.size() / 3);
        TextStyle s = Style(chars > 1 ? 46 : 70, pal::kGoldLight, true, Face::Kai);
        s.outline = 6;
        s.outlineColour = Mix(colour, { 0, 0, 0 }, 0.45);
        s.shadow = 3;
        Text(cr, text, 0, 0, s);
        // Sparkles once the text has landed.
        if (f >= 5) {
            for (int i = 0; i < 5; ++i) {
                // A step of 1.26 radians is very nearly a fifth of a turn, which spreads the five
                // sparkles evenly around the text. Each is a star of two thin crossed diamonds,
                // its half length changing between 1 and 5.
                const double a = i * 1.26 + f * 0.35, d = 40 + 14 * std::sin(f * 0.6 + i);
                const double sx = std::cos(a) * d * 1.4, sy = std::sin(a) * d * 0.8, r = 3 + 2 * std::sin(f + i);
                cairo_move_to(cr, sx - r, sy);
                cairo_line_to(cr, sx, sy - r * 0.25);
                cairo_line_to(cr, sx + r, sy);
                cairo_line_to(cr, sx, sy + r * 0.25);
                cairo_close_path(cr);
                cairo_move_to(cr, sx, sy - r);
                cairo_line_to(cr, sx + r * 0.25, sy);
                cairo_line_to(cr, sx, sy + r);
                cairo_line_to(cr, sx - r * 0.25, sy);
                cairo_close_path(cr);
                cairo_set_source_rgba(cr, 1, 1, 0.85, 0.9);
                cairo_fill(cr);
            }
        }
        // Colours unpremultiplied (the mask weighs them), black where nothing is.
        Picture pic(w, h), mask(w, h);
        // Cairo stores colours already multiplied by alpha, so they are divided back here;
        // otherwise the mask would darken soft edges a second time. A red of 64 at alpha 128
        // becomes 64 * 255 / 128 = 127. Pixels with alpha 0 are set to black without dividing.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t px = c.At(x, y);
                const int a = static_cast<int>(px >> 24);
                mask.At(x, y) = { a, a, a };
                pic.At(x, y) = a ? Rgb { static_cast<int>(((px >> 16) & 255) * 255 / a),
                                       static_cast<int>(((px >> 8) & 255) * 255 / a), static_cast<int>((px & 255) * 255 / a) }
                                 : Rgb { 0, 0, 0 };
            }
        pictures.push_back(pic);
        masks.push_back(mask);
    }
    // Both lists got one entry per frame, so mask and picture frames correspond. Here a failure
    // does end the work: the mask file is attempted only after the colour file was written.
    return WriteGif(Join(theme, "L" + name + ".gif"), pictures, 100, false)
        && WriteGif(Join(theme, "L" + name + "_a.gif"), masks, 100, true);
}

// Small looping sprites with masks: a spinning coin, a gold ingot, a sparkle, the item ball.
bool Sprite(const std::string& theme, const std::string& name, int s, int frames, int kind)
{
    std::vector<Picture> pictures, masks;
    for (int f = 0; f < frames; ++f) {
        Canvas c(s, s);
        cairo_t* cr = c.cr;
        // The phase covers one full turn over all the frames, so the step from the last frame back
        // to the first is as large as any other and the loop does not stop or jump at its end.
        const double ph = f * 2 * M_PI / frames;
        cairo_translate(cr, s / 2.0, s / 2.0);
        if (kind == 0) { // coin
            cairo_save(cr);
            // The spin is shown by squeezing the coin's width. The lower limit of 0.12 leaves a
            // thin edge when it stands sideways, as in frame 2 of 8 where the cosine is
            // practically zero; without it the scale would collapse.
            cairo_scale(cr, std::max(0.12, std::abs(std::cos(ph))), 1);
            cairo_arc(cr, 0, 0, s * 0.42, 0, 2 * M_PI);
            RGradient(cr, -s * 0.1, -s * 0.15, s * 0.5, { 255, 246, 170 }, { 200, 130, 20 });
            cairo_fill_preserve(cr);
            Source(cr, { 130, 70, 0 });
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
            cairo_rectangle(cr, -s * 0.09, -s * 0.09, s * 0.18, s * 0.18);
            Source(cr, { 150, 90, 10 });
            cairo_fill(cr);
            cairo_restore(cr);
        } else if (kind == 1) { // ingot with sparkle
            const double bob = std::sin(ph) * s * 0.04;
            cairo_move_to(cr, -s * 0.42, -s * 0.02 + bob);
            cairo_curve_to(cr, -s * 0.3, s * 0.3 + bob, s * 0.3, s * 0.3 + bob, s * 0.42, -s * 0.02 + bob);
            cairo_curve_to(cr, s * 0.25, s * 0.05 + bob, -s * 0.25, s * 0.05 + bob, -s * 0.42, -s * 0.02 + bob);
            RGradient(cr, 0, bob, s * 0.45, { 255, 236, 140 }, { 190, 120, 10 });
            cairo_fill(cr);
            cairo_arc(cr, 0, -s * 0.05 + bob, s * 0.18, M_PI, 2 * M_PI);
            RGradient(cr, -s * 0.05, -s * 0.12 + bob, s * 0.2, { 255, 250, 200 }, { 220, 150, 30 });
            cairo_fill(cr);
            for (int i = 0; i < 3; ++i) {
                // Position uses the phase once and size uses it twice, both whole multiples, so
                // each sparkle is back at its starting state when the loop closes.
                const double a = ph + i * 2.1, r = s * (0.06 + 0.04 * std::sin(ph * 2 + i));
                const double x = std::cos(a) * s * 0.33, y = -s * 0.25 + std::sin(a) * s * 0.12;
                cairo_move_to(cr, x - r, y);
                cairo_line_to(cr, x, y - r * 0.3);
                cairo_line_to(cr, x + r, y);
                cairo_line_to(cr, x, y + r * 0.3);
                cairo_close_path(cr);
                cairo_move_to(cr, x, y - r);
                cairo_line_to(cr, x + r * 0.3, y);
                cairo_line_to(cr, x, y + r);
                cairo_line_to(cr, x - r * 0.3, y);
                cairo_close_path(cr);
                cairo_set_source_rgba(cr, 1, 1, 0.9, 0.95);
                cairo_fill(cr);
            }
        } else if (kind == 2) { // sparkle
            for (int i = 0; i < 4; ++i) {
                // The star turns by only a quarter during one loop. With four arms at right angles
                // that is enough for the arms to end up in each other's directions.
                const double a = i * M_PI / 2 + ph / 4;
                const double r = s * (0.22 + 0.22 * std::abs(std::sin(ph + i * 0.8)));
                cairo_move_to(cr, 0, 0);
                cairo_line_to(cr, std::cos(a - 0.18) * r * 0.3, std::sin(a - 0.18) * r * 0.3);
                cairo_line_to(cr, std::cos(a) * r, std::sin(a) * r);
                cairo_line_to(cr, std::cos(a + 0.18) * r * 0.3, std::sin(a + 0.18) * r * 0.3);
                cairo_close_path(cr);
            }
            cairo_set_source_rgba(cr, 1, 0.95, 0.6, 1);
            cairo_fill(cr);
            cairo_arc(cr, 0, 0, s * 0.1, 0, 2 * M_PI);
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_fill(cr);
        } else { // the item's light ball
            const double r = s * (0.3 + 0.06 * std::sin(ph));
            cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, s * 0.5);
            cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
            // Here r serves only as the place of the middle colour stop, which moves between 0.24
            // and 0.36. This makes the bright core swell and shrink while the outer edge of the
            // ball stays where it is.
            cairo_pattern_add_color_stop_rgba(p, r / s, 0.55, 0.85, 1, 0.95);
            cairo_pattern_add_color_stop_rgba(p, 1, 0.2, 0.4, 1, 0);
            cairo_set_source(cr, p);
            cairo_arc(cr, 0, 0, s * 0.5, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        }
        Picture pic(s, s), mask(s, s);
        // The same split into plain colour and alpha mask as in Cartoon, with the same guard
        // against dividing by zero; a change to one should be made to the other.
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const uint32_t px = c.At(x, y);
                const int a = static_cast<int>(px >> 24);
                mask.At(x, y) = { a, a, a };
                pic.At(x, y) = a ? Rgb { static_cast<int>(((px >> 16) & 255) * 255 / a),
                                       static_cast<int>(((px >> 8) & 255) * 255 / a), static_cast<int>((px & 255) * 255 / a) }
                                 : Rgb { 0, 0, 0 };
            }
        pictures.push_back(pic);
        masks.push_back(mask);
    }
    return WriteGif(Join(theme, "L" + name + ".gif"), pictures, 100, false)
        && WriteGif(Join(theme, "L" + name + "_a.gif"), masks, 100, true);
}

// Item badges of 25 x 25, one frame per screen position, turned to face that seat.
bool ItemBadge(const std::string& theme, const std::string& file, bool tortoise)
{
    const int s = 25;
    // Must match kTurn in SeatWinds, so that badges and winds at the same screen position face the
    // same way.
    static const int kTurn[4] = { 1, 2, 3, 0 };
    Canvas c(4 * s, s);
    for (int pos = 0; pos < 4; ++pos) {
        cairo_t* cr = c.cr;
        cairo_save(cr);
        cairo_translate(cr, pos * s + s / 2.0, s / 2.0);
        cairo_rotate(cr, kTurn[pos] * M_PI / 2);
        cairo_arc(cr, 0, 0, s / 2.0 - 1, 0, 2 * M_PI);
        if (tortoise)
            RGradient(cr, -3, -3, s / 2.0, { 150, 220, 120 }, { 30, 110, 50 });
        else
            RGradient(cr, -3, -3, s / 2.0, { 255, 230, 130 }, { 200, 110, 10 });
        cairo_fill_preserve(cr);
        Source(cr, { 255, 255, 255 });
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        if (tortoise) {
            cairo_save(cr);
            cairo_scale(cr, 1, 0.8);
            cairo_arc(cr, 0, 1, 6, 0, 2 * M_PI);
            // Restoring here removes the squeeze but not the path, because cairo keeps paths in
            // already transformed form. The shell is thus filled as an ellipse of 6 by 4.8, and
            // the head and legs drawn afterwards are true circles.
            cairo_restore(cr);
            Source(cr, { 40, 80, 30 });
            cairo_fill(cr);
            cairo_arc(cr, 0, -6, 2.5, 0, 2 * M_PI);
            cairo_fill(cr);
            for (int i = 0; i < 4; ++i) {
                cairo_arc(cr, (i % 2 ? 5 : -5), (i < 2 ? -3 : 5), 1.8, 0, 2 * M_PI);
                cairo_fill(cr);
            }
        } else {
            TextStyle t = Style(13, { 120, 30, 0 }, true, Face::Latin);
            Text(cr, "x2", 0, 0, t);
        }
        cairo_restore(cr);
    }
    return Write(Join(theme, "L" + file), c.Keyed(pal::kFelt));
}

// The item bar's pictures, one cell an item (a stake doubled, a tile changed, two tiles changed,
// a tile drawn again), the usable look over the greyed one, keyed over the bar's panel. The cells
// fit the bar's height.
bool ItemBarIcons(const std::string& theme, const Layout& L)
{
    const int s = L.large ? 22 : 18;
    static const struct {
        const char* glyph;
        Rgb top, bottom;
    } kIcons[] = { { "倍", { 255, 222, 120 }, { 200, 110, 10 } }, { "换", { 140, 210, 255 }, { 30, 90, 190 } },
        { "双", { 170, 232, 140 }, { 30, 120, 50 } }, { "摸", { 255, 165, 150 }, { 180, 40, 30 } } };
    // Taken from the table, so a further icon widens the strip by itself. The order of kIcons is
    // the order of the columns.
    const int n = static_cast<int>(std::size(kIcons));
    Canvas c(n * s, 2 * s);
    cairo_t* cr = c.cr;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < n; ++i) {
            const double x = i * s, y = row * s;
            RoundRect(cr, x + 1, y + 1, s - 2, s - 2, s / 5.0);
            // Row 0 uses the icon's own colours; row 1 takes fixed greys for the face, the border
            // and the glyph, which makes all the greyed icons differ only in their character.
            VGradient(cr, y + 1, y + s - 1, row ? Rgb { 150, 150, 150 } : kIcons[i].top,
                row ? Rgb { 80, 80, 80 } : kIcons[i].bottom);
            cairo_fill_preserve(cr);
            Source(cr, row ? Rgb { 120, 120, 120 } : pal::kGoldLight);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            Text(cr, kIcons[i].glyph, x + s / 2.0, y + s / 2.0,
                Style(s * 0.62, row ? Rgb { 205, 205, 205 } : Rgb { 255, 255, 240 }));
        }
    return Write(Join(theme, Name(L.large, "ItemBar.bmp")), c.Keyed(kPanel));
}

bool WildKongMark(const std::string& theme)
{
    Canvas c(32, 14);
    RoundRect(c.cr, 0.5, 0.5, 31, 13, 4);
    VGradient(c.cr, 0, 14, { 255, 90, 60 }, { 170, 10, 0 });
    cairo_fill_preserve(c.cr);
    Source(c.cr, pal::kGoldLight);
    cairo_set_line_width(c.cr, 1);
    cairo_stroke(c.cr);
    Text(c.cr, "88番", 16, 7, Style(10, { 255, 255, 230 }));
    // Keyed over the plate's colour, unlike the other badges, which use felt or panel colours.
    return Write(Join(theme, "L88番.bmp"), c.Keyed(kPlate));
}

bool AwardBack(const std::string& theme, bool large)
{
    const Rect a = AwardSize(large);
    Canvas c(a.W(), a.H());
    cairo_t* cr = c.cr;
    cairo_rectangle(cr, 0, 0, a.W(), a.H());
    VGradient(cr, 0, a.H(), { 64, 30, 20 }, { 30, 14, 10 });
    cairo_fill(cr);
    // For an even height the extra half pixel puts this dividing line on the middle of a pixel
    // row, so it stays one sharp row instead of two faint ones.
    cairo_move_to(cr, 6, a.H() / 2.0 + 0.5);
    cairo_line_to(cr, a.W() - 6, a.H() / 2.0 + 0.5);
    cairo_set_source_rgba(cr, 0.87, 0.72, 0.38, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, 0.5, 0.5, a.W() - 1, a.H() - 1);
    Source(cr, pal::kGoldDark);
    // Uses the line width of 1 set for the divider above; changing that width changes this border
    // too.
    cairo_stroke(cr);
    return Write(Join(theme, Name(large, "Award.bmp")), c.Flat(kPanel));
}

} // namespace

// Writes the whole set and reports whether all of it succeeded. If either background drawing
// cannot be loaded it returns false before writing anything; after that, a failed picture does not
// keep the others from being tried.
bool WriteTablePictures(const std::string& folder, const std::string& svgFolder)
{
    const std::string theme = Join(folder, "default");
    const SvgArt pattern(Join(svgFolder, "backgrounds/default.svgz"));
    const SvgArt landscape(Join(svgFolder, "backgrounds/chinese_landscape.svgz"));
    if (!pattern.Ok() || !landscape.Ok())
        return false;
    bool ok = true;
    // Pictures that depend on the layout are made once per size. What comes after the loop exists
    // in a single size and would only be written twice inside it.
    for (bool large : { true, false }) {
        const Layout& L = LayoutFor(large);
        ok = MainBack(theme, L, pattern, landscape) && ok;
        ok = InactiveTitle(theme, L) && ok;
        ok = MiniHelp(theme, L, landscape) && ok;
        ok = RoundWind(theme, L) && ok;
        ok = SeatWinds(theme, L) && ok;
        ok = FlowerIcon(theme, L) && ok;
        ok = Buttons(theme, L) && ok;
        ok = DiscardShadow(theme, L) && ok;
        ok = Plates(theme, L) && ok;
        ok = Timer(theme, L) && ok;
        ok = CallTip(theme, L) && ok;
        ok = AwardBack(theme, large) && ok;
        ok = ItemBarIcons(theme, L) && ok;
    }
    ok = Dice(Join(folder, "tile")) && ok;
    ok = StateBadges(theme) && ok;
    // The numbers go into names like "Lstate10.bmp". The cartoons below share the "Lstate" stem
    // but use other numbers and end in ".gif", so no file replaces another.
    const std::pair<int, const char*> badges[4] = { { 1, "吃" }, { 2, "碰" }, { 3, "杠" }, { 10, "流局" } };
    for (const auto& b : badges)
        ok = ClaimBadge(theme, b.first, b.second) && ok;
    // The cartoons: 0 ready declared, 4 win, 5 self-drawn, 6 robbed kong, 7 hand shown,
    // 8 the discard that lost, 9 heavenly win.
    ok = Cartoon(theme, "state0", "听牌", { 40, 140, 230 }, 16, false) && ok;
    ok = Cartoon(theme, "state4", "胡", { 230, 50, 30 }, 16, true) && ok;
    ok = Cartoon(theme, "state5", "自摸", { 230, 120, 20 }, 16, true) && ok;
    ok = Cartoon(theme, "state6", "抢杠", { 200, 40, 160 }, 16, true) && ok;
    ok = Cartoon(theme, "state7", "亮牌", { 40, 170, 120 }, 12, false) && ok;
    ok = Cartoon(theme, "state8", "点炮", { 90, 90, 100 }, 16, false) && ok;
    ok = Cartoon(theme, "state9", "天胡", { 240, 180, 20 }, 16, true) && ok;
    // The last three arguments are the side in pixels, the number of frames and the kind, which
    // picks the drawing branch in Sprite.
    ok = Sprite(theme, "award0", 32, 8, 0) && ok;
    ok = Sprite(theme, "award1", 76, 10, 1) && ok;
    ok = Sprite(theme, "award2", 32, 8, 2) && ok;
    ok = Sprite(theme, "lightball", 32, 8, 3) && ok;
    ok = ItemBadge(theme, "DoubleState.bmp", false) && ok;
    ok = ItemBadge(theme, "TortoiseState.bmp", true) && ok;
    ok = WildKongMark(theme) && ok;
    return ok;
}

} // namespace themegen

// The game windows' pictures, all drawn once in the large letter: backgrounds (their corners
// keyed, since the windows cut their shapes from them), buttons of four states, digit strips
// and marks, the scroll bar's cells and the phrase picker's pieces.
#include "ThemeGen.h"

#include <cmath>

namespace themegen {

namespace {

// Each picture this code writes gets its file name through here, so callers pass the bare name:
// "digit.bmp" becomes "Ldigit.bmp".
std::string L(const std::string& name) { return "L" + name; }

// Sets only size, fill and weight. Callers that need another face or alignment change the returned
// copy, and the remaining fields keep the defaults of TextStyle.
TextStyle Label(double size, Rgb fill, bool bold = true)
{
    TextStyle s;
    s.size = size;
    s.fill = fill;
    s.bold = bold;
    return s;
}

// A panel as a canvas, for drawing more on it.
void PanelOn(Canvas& c, const std::string& title, bool dark)
{
    // The panel is made at the canvas's full size, so this has to be the first drawing step;
    // wells, lines and text go on top of it.
    c.Put(Panel(c.w, c.h, title, dark), 0, 0);
}

// The path is grown by half a pixel on each side so that the 1 pixel border falls on whole pixels
// just outside the given area. With x = 16 the left edge runs at 15.5 and its stroke covers 15 to
// 16, leaving the full w x h inside for content.
void Well(cairo_t* cr, double x, double y, double w, double h, bool dark)
{
    RoundRect(cr, x - 0.5, y - 0.5, w + 1, h + 1, 3);
    if (dark)
        Source(cr, { 20, 12, 8 });
    else
        Source(cr, { 255, 252, 244 });
    // Keeps the path after filling, so the border below follows exactly the same outline.
    cairo_fill_preserve(cr);
    Source(cr, pal::kGoldDark, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

Picture Buttons(int w, int h, const std::string& caption, double size = 13, bool gold = false, int cells = 4)
{
    // The order here is the order of the cells in the strip. Five cells put look 4 second, between
    // looks 0 and 1; a count other than 5 gives the plain four. The caption is repeated once per
    // look because ButtonStrip takes one caption for each cell.
    std::vector<int> looks = cells == 5 ? std::vector<int> { 0, 4, 1, 2, 3 } : std::vector<int> { 0, 1, 2, 3 };
    return ButtonStrip(w, h, looks, std::vector<std::string>(looks.size(), caption), size, pal::kCream, gold);
}

// Ten digits in cells of w x h, on the colour they are drawn over.
Picture Digits(int w, int h, int cells, Rgb fill, Rgb back)
{
    Canvas c(w * cells, h);
    // The whole strip is painted in the backing colour first, and the same colour goes to Flat
    // below, so the soft edges of the digits blend into the colour they are shown on.
    Source(c.cr, back);
    cairo_paint(c.cr);
    for (int i = 0; i < cells; ++i) {
        TextStyle s = Label(h * 0.9, fill, true);
        s.face = Face::Latin;
        // The first ten cells are the plain digits 0 to 9, so a strip of ten cells has no rolling
        // frames.
        if (i < 10) {
            Text(c.cr, std::to_string(i), i * w + w / 2.0, h / 2.0, s);
        } else {
            // Rolling frames: the digits smeared upward.
            for (int k = 0; k < 3; ++k) {
                // Each rolling frame stacks three successive digits, with the mixing weight
                // growing from 0.35 through 0.55 to 0.75 going down. In a cell 20 high, frame 12
                // draws 2, 3 and 4 centred at y = 3, 10 and 17; what passes the top or bottom edge
                // is cut off by the canvas. The remainder by 10 wraps 9 round to 0.
                TextStyle t = s;
                t.fill = Mix(back, fill, 0.35 + 0.2 * k);
                Text(c.cr, std::to_string((i + k) % 10), i * w + w / 2.0, h / 2.0 + (k - 1) * h * 0.35, t);
            }
        }
    }
    return c.Flat(back);
}

// Draws the result window and the strips used with it. Write stands on the left of each &&, so a
// picture that fails doesn't stop the later ones, yet the function still returns false at the end.
// Putting ok first would skip every write after the first failure.
bool Result(const std::string& t)
{
    const int W = kWin.resultW, H = kWin.resultH;
    Canvas c(W, H);
    PanelOn(c, "对局结果", true);
    cairo_t* cr = c.cr;
    // The hand, the fans, the advertisement and the seats' rows.
    Well(cr, 16, 44, W - 32, 120, true);
    Well(cr, 20, 170, 312, 136, true);
    Well(cr, 364, 172, 180, 132, true);
    cairo_move_to(cr, 24, 340);
    cairo_line_to(cr, W - 24, 340);
    Source(cr, pal::kGoldDark);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The lambda is called on the spot to build a left-aligned style, so x = 24 is where the text
    // starts, in line with the rule's left end, and not its middle.
    Text(cr, "合计", 24, 323, [] {
        TextStyle s = Label(13, { 255, 191, 0 });
        s.align = kLeft;
        return s;
    }());
    bool ok = Write(Join(t, L("ResultWnd.bmp")), c.Keyed(pal::kFeltDark));
    ok = Write(Join(t, L("ResultWndBtnStart.bmp")), Buttons(100, 34, "继续", 15, true)) && ok;
    ok = Write(Join(t, L("ResultWndBtnExit.bmp")), Buttons(100, 34, "离开", 15, false)) && ok;
    // Win states: self-drawn, on a discard, heavenly.
    {
        // Three cells of 70 x 20. Each plate is 68 wide and starts 1 pixel in, which leaves a gap
        // of 2 pixels between neighbours: the third spans 141 to 209 with its text centred at 175.
        Canvas s(3 * 70, 20);
        static const char* const kStates[3] = { "自摸", "点和", "天和" };
        for (int i = 0; i < 3; ++i) {
            RoundRect(s.cr, i * 70 + 1, 1, 68, 18, 6);
            // The gradient spans the whole canvas height, not just the plate, so all three plates
            // get the same shading.
            VGradient(s.cr, 0, 20, { 200, 60, 30 }, { 120, 20, 10 });
            cairo_fill(s.cr);
            Text(s.cr, kStates[i], i * 70 + 35, 10, Label(12, pal::kGoldLight));
        }
        ok = Write(Join(t, L("winstate.bmp")), s.Keyed({ 20, 12, 8 })) && ok;
    }
    ok = Write(Join(t, L("timernumber.bmp")), Digits(16, 24, 10, { 255, 214, 110 }, { 20, 12, 8 })) && ok;
    {
        Canvas m(70, 36);
        // The outline is inset by 2 pixels because the 2.5 pixel stroke reaches 1.25 outward; it
        // then ends at 0.75, still inside the canvas.
        RoundRect(m.cr, 2, 2, 66, 32, 6);
        Source(m.cr, { 200, 30, 20 }, 0.9);
        cairo_set_line_width(m.cr, 2.5);
        cairo_stroke(m.cr);
        TextStyle s = Label(22, { 200, 30, 20 });
        s.face = Face::Kai;
        Text(m.cr, "和", 35, 18, s);
        ok = Write(Join(t, L("ResultMark.bmp")), m.Keyed({ 20, 12, 8 })) && ok;
    }
    {
        // Two cells of 70 side by side, with the captions centred at 35 and 105.
        Canvas w(140, 20);
        Source(w.cr, { 20, 12, 8 });
        cairo_paint(w.cr);
        Text(w.cr, "和牌", 35, 10, Label(13, pal::kGoldLight));
        Text(w.cr, "天和", 105, 10, Label(13, { 255, 140, 60 }));
        ok = Write(Join(t, L("WinMode.BMP")), w.Flat({ 20, 12, 8 })) && ok;
    }
    {
        Canvas d(320, 100);
        Source(d.cr, { 20, 12, 8 });
        cairo_paint(d.cr);
        TextStyle s = Label(18, { 205, 224, 238 }, false);
        Text(d.cr, "本局无人和牌", 160, 64, s);
        Text(d.cr, "荒庄", 160, 30, [] {
            TextStyle k = Label(30, { 180, 200, 220 });
            k.face = Face::Kai;
            return k;
        }());
        ok = Write(Join(t, L("ResultWndDrawn.bmp")), d.Flat({ 20, 12, 8 })) && ok;
    }
    const Rgb kBack { 20, 12, 8 };
    // Eighteen cells of 14 pixels, 252 in all: ten digits followed by eight rolling frames, which
    // start at 0 to 7. The second strip has the same layout in another colour, so one cell index
    // fits both.
    ok = Write(Join(t, L("resultnumber1.bmp")), Digits(14, 20, 18, { 255, 200, 60 }, kBack)) && ok;
    ok = Write(Join(t, L("resultnumber2.bmp")), Digits(14, 20, 18, { 190, 215, 240 }, kBack)) && ok;
    // The number i both names the file and picks the fill, which has to stay equal to that of the
    // resultnumber strip with the same number, so that sign and digits match.
    for (int i = 1; i <= 2; ++i) {
        Canvas s(32, 16);
        Source(s.cr, kBack);
        cairo_paint(s.cr);
        const Rgb fill = i == 1 ? Rgb { 255, 200, 60 } : Rgb { 190, 215, 240 };
        TextStyle st = Label(16, fill);
        st.face = Face::Latin;
        Text(s.cr, "+", 8, 8, st);
        Text(s.cr, "-", 24, 8, st);
        ok = Write(Join(t, L("resultsign" + std::to_string(i) + ".bmp")), s.Flat(kBack)) && ok;
    }
    {
        // Two cells of 28 pixels, the ten-thousands unit first and the hundred-millions unit
        // second, centred at 14 and 42.
        Canvas d(56, 16);
        Source(d.cr, kBack);
        cairo_paint(d.cr);
        Text(d.cr, "万", 14, 8, Label(13, { 255, 191, 0 }));
        Text(d.cr, "亿", 42, 8, Label(13, { 255, 191, 0 }));
        ok = Write(Join(t, L("digit.bmp")), d.Flat(kBack)) && ok;
    }
    return ok;
}

bool Score(const std::string& t)
{
    const int W = kWin.scoreW, H = kWin.scoreH;
    Canvas c(W, H);
    PanelOn(c, "战绩", false);
    cairo_t* cr = c.cr;
    // Nine list rows of 18 pixels from (16, 46), columns of 73 and four of 80, and the scroll
    // bar's strip right of them: a selected row's band ends where the rows end.
    for (int r = 0; r < 9; ++r) {
        // The columns take 73 + 4 * 80 = 393 pixels and the scroll bar's strip another 16, so a
        // band runs from x = 16 to 425. The colours alternate to keep the rows apart.
        cairo_rectangle(cr, 16, 46 + r * 18, 393 + 16, 18);
        Source(cr, r % 2 ? Rgb { 240, 230, 204 } : Rgb { 250, 244, 226 });
        cairo_fill(cr);
    }
    for (int k = 0; k <= 5; ++k) {
        // Gives the left edge of each column, and for k = 5 the right edge of the last one: 16,
        // 89, 169, 249, 329, 409. The lines end at 208 because 46 + 9 * 18 = 208; changing the row
        // height or count means changing that number too.
        const double x = k == 0 ? 16 : 16 + 73 + (k - 1) * 80;
        cairo_move_to(cr, x + 0.5, 46);
        cairo_line_to(cr, x + 0.5, 208);
        Source(cr, { 200, 180, 140 });
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    Well(cr, 16, 220, W - 32, 64, false);
    bool ok = Write(Join(t, L("ScoreWnd.bmp")), c.Keyed(pal::kFeltDark));
    {
        // The backing is the same cream that Well uses for its light fill, so the two match when
        // shown together.
        Canvas d(400, 56);
        Source(d.cr, { 255, 252, 244 });
        cairo_paint(d.cr);
        Text(d.cr, "点选上面的一局，查看和牌的牌型", 200, 28, Label(13, { 120, 100, 70 }, false));
        ok = Write(Join(t, L("ScoreDefault.bmp")), d.Flat({ 255, 252, 244 })) && ok;
    }
    ok = Write(Join(t, L("OKBtn.bmp")), Buttons(80, 30, "确定")) && ok;
    return ok;
}

// The scroll bar: squares of the bar's thickness; columns up, down, vertical thumb, vertical
// track, left, right, horizontal thumb, horizontal track; rows normal, hot, pressed.
bool ScrollBar(const std::string& t)
{
    // The sheet is 8 x 3 cells of 16, that is 128 x 48. The cell size sets the offsets of all
    // cells, but the grooves, arrows and grip lines use fixed numbers chosen for 16.
    const int s = 16;
    Canvas c(8 * s, 3 * s);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 8; ++col) {
            cairo_t* cr = c.cr;
            const double x = col * s, y = row * s;
            const bool track = col == 3 || col == 7;
            const bool vertical = col < 4;
            cairo_rectangle(cr, x, y, s, s);
            Source(cr, { 60, 40, 30 });
            cairo_fill(cr);
            // A track is a groove 6 pixels wide, set 5 in from either side and running the full
            // length of the cell, so that repeated cells join without a seam. It ignores the row,
            // which makes the three states of a track identical.
            if (track) {
                cairo_rectangle(cr, x + (vertical ? 5 : 0), y + (vertical ? 0 : 5), vertical ? 6 : s, vertical ? s : 6);
                Source(cr, { 30, 18, 12 });
                cairo_fill(cr);
                continue;
            }
            // Normal and hot cells are light at the top and dark at the bottom, hot with a
            // brighter top. Pressed turns this round, light at the bottom, so the button looks
            // pushed in.
            const Rgb top = row == 1 ? Rgb { 250, 220, 140 } : row == 2 ? Rgb { 170, 120, 50 } : Rgb { 226, 186, 100 };
            const Rgb bot = row == 2 ? Rgb { 226, 186, 100 } : Rgb { 150, 100, 30 };
            RoundRect(cr, x + 1, y + 1, s - 2, s - 2, 3);
            if (vertical)
                VGradient(cr, y, y + s, top, bot);
            else
                VGradient(cr, y, y + s, top, bot);
            cairo_fill(cr);
            // Within each group of four, 0 and 1 are the arrows and 2 is the thumb; 3, the track,
            // has already left the loop body above.
            const int kind = col % 4;
            if (kind < 2) {
                cairo_save(cr);
                cairo_translate(cr, x + s / 2.0, y + s / 2.0);
                // The triangle below is drawn pointing up, and a positive angle turns it clockwise
                // on screen. Column 0 stays up, column 1 turns half round to point down, column 4
                // turns a quarter back to point left and column 5 a quarter on to point right.
                const double turn = vertical ? (kind ? M_PI : 0) : (kind ? M_PI / 2 : -M_PI / 2);
                cairo_rotate(cr, turn);
                cairo_move_to(cr, 0, -3.5);
                cairo_line_to(cr, 4, 2.5);
                cairo_line_to(cr, -4, 2.5);
                cairo_close_path(cr);
                Source(cr, { 70, 30, 10 });
                cairo_fill(cr);
                // Undoes the move and the turn, as the next cell is again placed in sheet
                // coordinates.
                cairo_restore(cr);
            } else {
                for (int k = -1; k <= 1; ++k) {
                    if (vertical)
                        cairo_rectangle(cr, x + 4, y + s / 2.0 + k * 3 - 0.5, s - 8, 1);
                    else
                        cairo_rectangle(cr, x + s / 2.0 + k * 3 - 0.5, y + 4, 1, s - 8);
                    Source(cr, { 110, 60, 20 });
                    cairo_fill(cr);
                }
            }
        }
    return Write(Join(t, L("Scrollbar.bmp")), c.Flat({ 60, 40, 30 }));
}

bool Phrases(const std::string& t)
{
    const int W = kWin.soundW, H = kWin.soundH;
    Canvas c(W, H);
    PanelOn(c, "", true);
    // The opening is cut in the finished picture and not on the canvas, so its pixels are exactly
    // the key colour with no soft edge. It covers x 14 to 285 and y 66 to 245, so the window has
    // to be at least 286 x 246.
    Picture p = c.Keyed(pal::kFeltDark);
    // The rows and the scroll bar show through: the frame is drawn over them with the key.
    for (int y = 66; y < 246; ++y)
        for (int x = 14; x < 286; ++x)
            p.At(x, y) = kKey;
    bool ok = Write(Join(t, L("ThemeSoundWnd.bmp")), p);
    // The two row pictures differ only in shade; the digit in the file name is the loop number,
    // with a leading 0.
    for (int i = 1; i <= 2; ++i) {
        Canvas row(252, 20);
        Source(row.cr, i == 1 ? Rgb { 46, 30, 22 } : Rgb { 58, 38, 28 });
        cairo_paint(row.cr);
        ok = Write(Join(t, L("ThemeSoundLine0" + std::to_string(i) + ".bmp")), row.Flat({ 46, 30, 22 })) && ok;
    }
    {
        // A marker pointing right, flattened on the same colour as the first of the two row
        // pictures.
        Canvas s(12, 14);
        cairo_move_to(s.cr, 2, 1);
        cairo_line_to(s.cr, 11, 7);
        cairo_line_to(s.cr, 2, 13);
        cairo_close_path(s.cr);
        Source(s.cr, { 255, 200, 60 });
        cairo_fill(s.cr);
        ok = Write(Join(t, L("ThemeSoundSelect.bmp")), s.Flat({ 46, 30, 22 })) && ok;
    }
    {
        // The phrase bubble, drawn with the key over the table: dark, for the light text the
        // table writes in it over a darker shadow.
        Canvas b(164, 60);
        cairo_t* cr = b.cr;
        // The rounded body and the tail form one path, so a single gradient runs from the top of
        // the body to the tip of the tail. The tip is at (12, 58), which is why the canvas is 60
        // high while the body ends at 47.
        RoundRect(cr, 1, 1, 162, 46, 10);
        cairo_move_to(cr, 20, 46);
        cairo_line_to(cr, 12, 58);
        cairo_line_to(cr, 36, 46);
        cairo_close_path(cr);
        VGradient(cr, 0, 60, { 44, 74, 112 }, { 24, 44, 76 });
        cairo_fill_preserve(cr);
        Source(cr, { 214, 178, 96 });
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        ok = Write(Join(t, L("ThemeSoundTip.bmp")), b.Keyed(pal::kFelt)) && ok;
    }
    {
        // The chat toggle: four cells showing voices on, four showing them off.
        std::vector<int> looks { 0, 1, 2, 3, 0, 1, 2, 3 };
        std::vector<std::string> caps { "语音", "语音", "语音", "语音", "静音", "静音", "静音", "静音" };
        // Looks and captions are read side by side, so both lists must keep the same length and
        // order. The cell of a state is its look, plus 4 when voices are off: look 2 with voices
        // off is cell 6.
        ok = Write(Join(t, L("ChatSwitch.bmp")), ButtonStrip(40, 22, looks, caps, 11, { 40, 28, 22 }, false)) && ok;
    }
    // The five categories of the phrase file, all phrases, the recently used ones.
    static const char* const kTabs[7] = { "问候", "催促", "赞美", "感叹", "告别", "全部", "最近" };
    // File numbers start at 1 while the captions start at 0, hence i - 1. Each tab has just two
    // cells, looks 0 and 4. The order of kTabs decides which file gets which caption.
    for (int i = 1; i <= 7; ++i)
        ok = Write(Join(t, L("ThemeSoundBtn" + std::to_string(i) + ".bmp")),
                 ButtonStrip(38, 24, { 0, 4 }, { kTabs[i - 1], kTabs[i - 1] }, 11, { 40, 28, 22 }, false))
            && ok;
    return ok;
}

bool Help(const std::string& t)
{
    // Dark, for the white link and help line along its bottom.
    Canvas c(kWin.helpW, kWin.helpH);
    PanelOn(c, "帮助", true);
    // A light well on the dark panel, from (12, 40) to (628, 442), leaving the strip below it
    // dark.
    Well(c.cr, 12, 40, 616, 402, false);
    bool ok = Write(Join(t, L("HelpWnd.bmp")), c.Keyed(pal::kFeltDark));
    // Calls ButtonStrip directly because Buttons fixes the caption colour to cream, and this one
    // uses kLacquer.
    ok = Write(Join(t, L("HelpWndBtnClose.bmp")), ButtonStrip(24, 22, { 0, 1, 2, 3 }, { "×", "×", "×", "×" }, 13,
                                                      pal::kLacquer, false))
        && ok;
    return ok;
}

bool Multiple(const std::string& t)
{
    Canvas c(kWin.multipleW, kWin.multipleH);
    PanelOn(c, "选择倍数", true);
    // This small well sits level with the top of the panel, from y = 4 to 28, at the right of the
    // title.
    Well(c.cr, 244, 4, 36, 24, true);
    bool ok = Write(Join(t, L("multiplescore.bmp")), c.Keyed(pal::kFeltDark));
    // The caption is empty, so the cells carry only the button face in its four looks.
    ok = Write(Join(t, L("MultipleScoreBtn.bmp")), Buttons(50, 32, "", 13, false)) && ok;
    {
        Canvas f(58, 40);
        Source(f.cr, { 24, 16, 12 });
        cairo_paint(f.cr);
        // Only the outline is stroked; the inside keeps the backing colour painted above.
        RoundRect(f.cr, 1, 1, 56, 38, 8);
        Source(f.cr, { 255, 230, 120 });
        cairo_set_line_width(f.cr, 2.5);
        cairo_stroke(f.cr);
        ok = Write(Join(t, L("autoflag.bmp")), f.Flat({ 24, 16, 12 })) && ok;
    }
    return ok;
}

bool WinFail(const std::string& t)
{
    Canvas c(kWin.winFailW, kWin.winFailH);
    PanelOn(c, "和牌未成", true);
    cairo_t* cr = c.cr;
    // Sits just above the well, which starts at y = 90; the left alignment makes 24 the start of
    // the line.
    Text(cr, "系统算出的番种：", 24, 70, [] {
        TextStyle s = Label(13, { 230, 210, 170 }, false);
        s.align = kLeft;
        return s;
    }());
    Well(cr, 20, 90, 300, 76, true);
    return Write(Join(t, L("WinFail.bmp")), c.Keyed(pal::kFeltDark));
}

bool FanHelper(const std::string& t)
{
    Canvas c(kWin.fanHelperW, kWin.fanHelperH);
    PanelOn(c, "算番器", false);
    cairo_t* cr = c.cr;
    Text(cr, "选牌", 24, 52, [] {
        TextStyle s = Label(13, pal::kInk);
        s.align = kLeft;
        return s;
    }());
    Well(cr, 20, 64, 184, 108, false); // the picker's faces
    Well(cr, 20, 180, 520, 60, false); // the hand being built
    Well(cr, 20, 280, 516, 104, true); // the fan list, under its light names and points
    // The option boxes in command order: self-drawn, last of the wall, last of its kind, a kong's
    // replacement, a robbed kong.
    static const char* const kStyles[5] = { "自摸", "海底", "绝张", "杠上", "抢杠" };
    // Boxes stand 104 pixels apart, from x = 24 to x = 440 for the fifth, and each caption starts
    // 18 pixels after its box's left edge. Reordering kStyles changes which option a box stands
    // for.
    for (int i = 0; i < 5; ++i) {
        TextStyle s = Label(12, pal::kInk, false);
        s.align = kLeft;
        cairo_rectangle(cr, 24 + i * 104 + 0.5, 252 + 0.5, 13, 13);
        Source(cr, pal::kGoldDark);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        Text(cr, kStyles[i], 24 + i * 104 + 18, 258, s);
    }
    // The sun the fan total stands beside.
    cairo_arc(cr, 486, 51, 10, 0, 2 * M_PI);
    // The gradient's centre lies 3 pixels left of and above the middle of the disc, which puts the
    // bright spot at the upper left.
    RGradient(cr, 483, 48, 12, { 255, 240, 150 }, { 230, 120, 20 });
    cairo_fill(cr);
    bool ok = Write(Join(t, L("FanHelperWnd.bmp")), c.Keyed(pal::kFeltDark));
    // Calculate, reset the hand, close, clear the result.
    static const char* const kBtn[4] = { "计算", "重置", "关闭", "清除" };
    // The index picks caption, file and shape: 0 is gold, 1 has five cells with the extra look 4
    // in second place, and 3 is 80 wide where the others are 84.
    for (int i = 0; i < 4; ++i)
        ok = Write(Join(t, L("FanHelperBtn" + std::to_string(i) + ".bmp")),
                 Buttons(i == 3 ? 80 : 84, 30, kBtn[i], 13, i == 0, i == 1 ? 5 : 4))
            && ok;
    return ok;
}

// Shared frame of the item dialogs, all of the yesNo size. The file name is given without its
// prefix, which is added when writing.
bool SmallDialog(const std::string& t, const std::string& file, const std::string& title, const std::string& hint)
{
    Canvas c(kWin.yesNoW, kWin.yesNoH);
    PanelOn(c, title, true);
    Well(c.cr, 256, 6, 36, 22, true);
    // An empty hint leaves the middle of the dialog bare, with only the title and the small well.
    if (!hint.empty())
        Text(c.cr, hint, kWin.yesNoW / 2.0, 104, Label(12, { 230, 210, 170 }, false));
    return Write(Join(t, L(file)), c.Keyed(pal::kFeltDark));
}

bool Items(const std::string& t)
{
    bool ok = SmallDialog(t, "ItemDlgYesno.bmp", "使用道具", "");
    ok = SmallDialog(t, "ItemDlgMopai.bmp", "摸牌", "") && ok;
    ok = SmallDialog(t, "ItemFindWnd.bmp", "查牌", "") && ok;
    // Gold marks the button that goes ahead; the cancel and close buttons stay plain.
    ok = Write(Join(t, L("ItemDlgYesnoOKBtn.bmp")), Buttons(80, 30, "确定", 13, true)) && ok;
    ok = Write(Join(t, L("ItemDlgYesnoCancelBtn.bmp")), Buttons(80, 30, "取消")) && ok;
    ok = Write(Join(t, L("ItemDlgMopaiAgainBtn.bmp")), Buttons(80, 30, "再摸", 13, true)) && ok;
    ok = Write(Join(t, L("ItemDlgMopaiOKBtn.bmp")), Buttons(80, 30, "取消")) && ok;
    ok = Write(Join(t, L("ItemFindBtn.bmp")), Buttons(80, 30, "关闭")) && ok;
    Canvas c(kWin.exchangeW, kWin.exchangeH);
    PanelOn(c, "兑换", true);
    Text(c.cr, "游戏币与积分兑换", kWin.exchangeW / 2.0, 64, Label(13, { 230, 210, 170 }, false));
    ok = Write(Join(t, L("ExchangeWnd.bmp")), c.Keyed(pal::kFeltDark)) && ok;
    static const char* const kEx[3] = { "充值", "兑换", "说明" };
    // The middle button, for the exchange itself, is the gold one.
    for (int i = 0; i < 3; ++i)
        ok = Write(Join(t, L("ExchangeBtn" + std::to_string(i) + ".bmp")), Buttons(80, 40, kEx[i], 14, i == 1)) && ok;
    return ok;
}

} // namespace

// Writes into the "default" folder below the given one. Each group is called before ok is tested,
// so all nine run even after a failure, and the result is true only if every picture was written.
bool WriteWindowPictures(const std::string& folder)
{
    const std::string t = Join(folder, "default");
    bool ok = Result(t);
    ok = Score(t) && ok;
    ok = ScrollBar(t) && ok;
    ok = Phrases(t) && ok;
    ok = Help(t) && ok;
    ok = Multiple(t) && ok;
    ok = WinFail(t) && ok;
    ok = FanHelper(t) && ok;
    ok = Items(t) && ok;
    return ok;
}

} // namespace themegen

// Writes the owner-draw library's default skin: "TAVK_skn.ini" (GBK text) in the skin folder
// given, and its pictures, as 24-bit BMP files, in the picture folder given, for ODCtrlRes.rc:
// the combo box's drop button (normal and hot, 20 x 20, opaque) and the scroll bars' strip.
// The palette of the dialog skin: jade faces and outline on a cream body.
// The same bytes every build.
#include "PictureWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using picwriter::Mix;
using picwriter::Picture;
using picwriter::Rgb;
using picwriter::WriteBmp;

// These colours reappear as decimal values in kSkin (kOutline as ColorSolidBorder, kBody as the
// combo box's ColorBk), so a change here needs the same change there or the pictures stand out
// from the controls around them.
const Rgb kOutline { 14, 58, 47 };
const Rgb kBody { 246, 241, 226 };
const Rgb kChannel { 230, 224, 204 };
const Rgb kChannelPressed { 208, 200, 176 };
const Rgb kInk { 250, 248, 238 };

// The bar thickness, arrow length and picture cell of the skin ("ScrollSize").
const int kCell = 20;

// The two ends of a face's gradient. On the vertical thumb they run from left to right instead. In
// kFaces the pressed entry goes from dark to light, against the other two, so that a pressed
// button looks sunk in.
struct Face {
    Rgb top, bottom;
};
// Normal, hot, pressed.
const Face kFaces[3] = { { { 58, 150, 122 }, { 28, 102, 82 } }, { { 84, 178, 148 }, { 42, 128, 104 } },
    { { 22, 84, 68 }, { 40, 118, 96 } } };

// The share of the pixel (x, y) that inside() covers, from 4 x 4 samples.
double Coverage(int x, int y, const std::function<bool(double, double)>& inside)
{
    // Samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel in both directions, and each hit adds one.
    // A straight edge at x + 0.5 catches two of the four columns, so the pixel gets 8 / 16 = 0.5.
    // This is what smooths the edges.
    int n = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
            n += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
    return n / 16.0;
}

// A box with rounded corners, [l, r) x [t, b) in pixel units.
std::function<bool(double, double)> RoundBox(double l, double t, double r, double b, double radius)
{
    // The numbers are captured by value, so the returned function stays valid after this call
    // ends.
    return [=](double x, double y) {
        if (x < l || x >= r || y < t || y >= b)
            return false;
        // (cx, cy) is the nearest point of the box shrunk by radius on each side; a sample is
        // inside if it lies within radius of it. Along straight sides this changes nothing, at the
        // corners it cuts the arc. With l = t = 0.5 and radius 3.5, the sample (0.875, 0.875) is
        // about 4.4 from (4, 4) and falls outside. The radius must not exceed half the width or
        // height, since std::clamp needs its lower bound first.
        const double cx = std::clamp(x, l + radius, r - radius), cy = std::clamp(y, t + radius, b - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

// The triangle (ax, ay), (bx, by), (cx, cy).
std::function<bool(double, double)> Triangle(double ax, double ay, double bx, double by, double cx, double cy)
{
    return [=](double x, double y) {
        // The sign tells on which side of the line from the first to the second point the sample
        // lies; 0 means on the line.
        auto side
            = [&](double x0, double y0, double x1, double y1) { return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0); };
        const double d0 = side(ax, ay, bx, by), d1 = side(bx, by, cx, cy), d2 = side(cx, cy, ax, ay);
        // Inside means on the same side of all three edges. Both signs are accepted, so the
        // corners may be given in either turning direction, which ArrowGlyph makes use of.
        return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
    };
}

// Blends a coloured shape into the w x h cell at (x0, y0). Both shape and colour receive
// coordinates counted from the cell's corner, so the same shape can be used in any cell. What is
// already in the picture shows through partly covered edge pixels, so the background must be
// painted first and the calls are layers from bottom to top.
void Paint(Picture& p, int x0, int y0, int w, int h, const std::function<bool(double, double)>& shape,
    const std::function<Rgb(int, int)>& colour)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels the shape misses keep their value, and colour is not asked for them.
            const double c = Coverage(x, y, shape);
            if (c > 0)
                p.At(x0 + x, y0 + y) = Mix(p.At(x0 + x, y0 + y), colour(x, y), c);
        }
}

// Sets the pixels outright, without blending. It lays the backgrounds that Paint later mixes with,
// and draws the hard-edged dots of the size boxes.
void FillCell(Picture& p, int x0, int y0, int w, int h, Rgb c)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.At(x0 + x, y0 + y) = c;
}

// A rounded button face with a one-pixel outline and a light top row, on the cell's background.
void Button(Picture& p, int x0, int y0, int w, int h, const Face& face, bool vertical = true)
{
    // The outline is painted as a full box, then the face covers all but its rim. The face is one
    // pixel smaller on each side and its radius one less, so both corner arcs share the centre (4,
    // 4) and the rim keeps an even width round the corners.
    Paint(p, x0, y0, w, h, RoundBox(0.5, 0.5, w - 0.5, h - 0.5, 3.5), [](int, int) { return kOutline; });
    Paint(p, x0, y0, w, h, RoundBox(1.5, 1.5, w - 1.5, h - 1.5, 2.5), [&](int x, int y) {
        // Runs from 0 in the first row to 1 in the last: row 10 of 20 gives 10 / 19, about 0.53.
        // The cell must be more than one pixel in this direction, or the division is by zero.
        const double t = vertical ? y / static_cast<double>(h - 1) : x / static_cast<double>(w - 1);
        Rgb c = Mix(face.top, face.bottom, t);
        // Index 2 is the first row the face covers completely away from the corners, as its edge
        // at 1.5 cuts row 1 in half; so the light line lies just inside the outline.
        return (vertical ? y : x) == 2 ? Mix(c, Rgb { 255, 255, 255 }, 0.3) : c;
    });
}

enum class Arrow { Up, Down, Left, Right };

// Draws one arrow in the ink colour over a finished button. shift moves it right and down
// together; the pressed band passes 1 so that the arrow seems to go in with the button.
void ArrowGlyph(Picture& p, int x0, int y0, Arrow a, int shift)
{
    // m is the middle of the cell, and lo and hi lie 3.5 to either side of it, so the arrow's base
    // is 7 wide. These and the numbers in the cases are laid out for a cell of 20; with another
    // kCell only m would follow.
    const double m = kCell / 2.0 + shift, lo = 6.5 + shift, hi = 13.5 + shift;
    std::function<bool(double, double)> t;
    // Each case gives the two ends of the base and then the tip, 5 pixels away. For Up the base
    // lies at y = 12.5 and the tip at 7.5; for Down the base is at 8 and the tip at 13.
    switch (a) {
    case Arrow::Up:
        t = Triangle(lo, 12.5 + shift, hi, 12.5 + shift, m, 7.5 + shift);
        break;
    case Arrow::Down:
        t = Triangle(lo, 8 + shift, hi, 8 + shift, m, 13 + shift);
        break;
    case Arrow::Left:
        t = Triangle(12.5 + shift, lo, 12.5 + shift, hi, 7.5 + shift, m);
        break;
    case Arrow::Right:
        t = Triangle(8 + shift, lo, 8 + shift, hi, 13 + shift, m);
        break;
    }
    Paint(p, x0, y0, kCell, kCell, t, [](int, int) { return kInk; });
}

// The drop button: normal (0) or hot (1), on the combo box's cream face.
Picture DropButton(int state)
{
    // Built in layers: the cream fill remains visible outside the rounded corners, the button
    // covers the rest, and the arrow comes last. state picks the entry of kFaces.
    Picture p(kCell, kCell);
    FillCell(p, 0, 0, kCell, kCell, kBody);
    Button(p, 0, 0, kCell, kCell, kFaces[state]);
    ArrowGlyph(p, 0, 0, Arrow::Down, 0);
    return p;
}

// The bars' strip for cell sizes a = b = c = d = kCell: per band (normal, hot, pressed) the
// vertical arrows, thumb and page cells, then the horizontal ones, then the two size boxes.
Picture ScrollStrip()
{
    const int c = kCell;
    // Nine cells by three, 180 x 60 pixels: four cells for each bar and one column for the size
    // boxes.
    Picture p(4 * (c + c) + c, 3 * c);
    // Bands lie below one another in the order of kFaces, so band 2, at y = 40, is the pressed
    // one.
    for (int band = 0; band < 3; ++band) {
        const int y = band * c;
        const Face& face = kFaces[band];
        // Being pressed changes more than the face: the channel gets darker and the arrows move by
        // one pixel. Normal and hot differ in the faces alone.
        const Rgb channel = band == 2 ? kChannelPressed : kChannel;
        const int shift = band == 2 ? 1 : 0;
        // vertical bar: up arrow, down arrow, thumb (top cap, middle row 10, bottom cap), page
        FillCell(p, 0, y, 4 * c, c, channel);
        // The channel colour already lies under the bar's four cells. It shows at the button
        // corners and beside the thumb, and nothing is drawn over it in the fourth cell, which is
        // the page area.
        Button(p, 0, y, c, c, face);
        ArrowGlyph(p, 0, y, Arrow::Up, shift);
        Button(p, c, y, c, c, face);
        ArrowGlyph(p, c, y, Arrow::Down, shift);
        // The thumb leaves 2.5 pixels of channel at its left and right and spans nearly the full
        // height. With a radius of 4.5 the caps end at 5 and 15, so rows 5 to 14 are alike and row
        // 10 can stand for the middle at any length.
        Paint(p, 2 * c, y, c, c, RoundBox(2.5, 0.5, c - 2.5, c - 0.5, 4.5), [](int, int) { return kOutline; });
        // The gradient must run across the thumb, over x; along y the middle rows would differ and
        // repeating one of them would leave visible steps at the caps.
        Paint(p, 2 * c, y, c, c, RoundBox(3.5, 1.5, c - 3.5, c - 1.5, 3.5),
            [&](int x, int) { return Mix(face.top, face.bottom, x / static_cast<double>(c - 1)); });
        // horizontal bar: left arrow, right arrow, thumb (left cap, middle column 10, right cap), page
        FillCell(p, 4 * c, y, 4 * c, c, channel);
        // The same layout moved four cells to the right. The buttons keep their gradient from top
        // to bottom, so both bars are lit alike.
        Button(p, 4 * c, y, c, c, face);
        ArrowGlyph(p, 4 * c, y, Arrow::Left, shift);
        Button(p, 5 * c, y, c, c, face);
        ArrowGlyph(p, 5 * c, y, Arrow::Right, shift);
        // The vertical thumb turned on its side: columns 5 to 14 are alike, and the gradient
        // therefore runs over y.
        Paint(p, 6 * c, y, c, c, RoundBox(0.5, 2.5, c - 0.5, c - 2.5, 4.5), [](int, int) { return kOutline; });
        Paint(p, 6 * c, y, c, c, RoundBox(1.5, 3.5, c - 1.5, c - 3.5, 3.5),
            [&](int, int yy) { return Mix(face.top, face.bottom, yy / static_cast<double>(c - 1)); });
    }
    // size boxes: beside a right-hand vertical bar (grip at the bottom right) and a left-hand one
    FillCell(p, 8 * c, 0, c, 3 * c, kChannel);
    // The boxes take the top two cells of the last column; the third keeps the plain channel
    // colour.
    for (int box = 0; box < 2; ++box)
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d <= k; ++d) {
                // Each box gets a triangle of six dots, 2 x 2 pixels each and 4 apart; k is the
                // diagonal, counted from the corner, and d the step along it. In box 0 the first
                // dot is at (16, 16), the next two at (16, 12) and (12, 16). Box 1 counts x from
                // the left, 3, 7, 11, so its triangle fills the bottom left corner.
                const int gx = box == 0 ? c - 4 - 4 * d : 3 + 4 * d, gy = c - 4 - 4 * (k - d);
                FillCell(p, 8 * c + gx, box * c + gy, 2, 2, kOutline);
            }
    return p;
}

// The text of the ini file, with its line ends written out. Colours are decimal red, green and
// blue, each after a "#". Some values are tied to the drawing code above: ScrollSize has to equal
// kCell, ColorBkOut and ColorBkIn are the top colours of the normal and hot faces, and ColorBk is
// the cream that DropButton puts round its corners.
const char kSkin[] = "; 自绘控件的默认皮肤\r\n"
                     "[Resource]\r\n"
                     "ResFile=ODCtrlRes.dll\r\n"
                     "\r\n"
                     "[ODNcMgrWnd]\r\n"
                     "ColorBorder=#26#104#84\r\n"
                     "\r\n"
                     "[ODComboBox]\r\n"
                     "ColorBk=#246#241#226\r\n"
                     "ImageDropBtnIn=102\r\n"
                     "ImageDropBtnOut=101\r\n"
                     "\r\n"
                     "[ODButton]\r\n"
                     "ColorBkIn=#84#178#148\r\n"
                     "ColorFgIn=#255#255#255\r\n"
                     "ColorBkOut=#58#150#122\r\n"
                     "ColorFgOut=#255#255#255\r\n"
                     "ColorBkFocus=#44#140#114\r\n"
                     "ColorFgFocus=#255#255#255\r\n"
                     "ColorSolidBorder=#14#58#47\r\n"
                     "Color3DTopLeft=#130#196#172\r\n"
                     "Color3DBottomRight=#14#58#47\r\n"
                     "ColorCheckFgIn=#14#58#47\r\n"
                     "ColorCheckFgOut=#40#52#48\r\n"
                     "ColorCheckFgFocus=#14#58#47\r\n"
                     "ColorRadioFgIn=#14#58#47\r\n"
                     "ColorRadioFgOut=#40#52#48\r\n"
                     "ColorRadioFgFocus=#14#58#47\r\n"
                     "ImageBtnIn=0\r\n"
                     "ImageBtnOut=0\r\n"
                     "SetSizeToContent=1\r\n"
                     "DefaultMakeIrregular=0\r\n"
                     "\r\n"
                     "[ODEdit]\r\n"
                     "TextColor=#40#52#48\r\n"
                     "DisableTextColor=#120#128#124\r\n"
                     "BkgndColor=#246#241#226\r\n"
                     "DisableBkgndColor=#226#222#210\r\n"
                     "SelTextColor=#255#255#255\r\n"
                     "SelBkgndColor=#44#140#114\r\n"
                     "BorderColor=#26#104#84\r\n"
                     "BorderWidth=1\r\n"
                     "UsePwdImg=0\r\n"
                     "BkMode=0\r\n"
                     "PwdChar=*\r\n"
                     "MenuCut=剪切\r\n"
                     "MenuCopy=复制\r\n"
                     "MenuPaste=粘贴\r\n"
                     "MenuClear=删除\r\n"
                     "MenuSelAll=全选\r\n"
                     "\r\n"
                     "[ODListBox]\r\n"
                     "ColorNormalBk=#246#241#226\r\n"
                     "ColorSelBk=#44#140#114\r\n"
                     "ColorNormalText=#40#52#48\r\n"
                     "ColorSelText=#255#255#255\r\n"
                     "ColorHotText=#255#255#255\r\n"
                     "\r\n"
                     "[SBContainer]\r\n"
                     "ScrollSize=20\r\n"
                     "ScrollImageID=110\r\n"
                     "MinSliderSize=8\r\n"
                     "\r\n"
                     "[ScrollBarEx]\r\n"
                     "FixedSliderSize=-1\r\n"
                     "\r\n"
                     "[ODMenu]\r\n"
                     "ColumnColor=#26#104#84\r\n"
                     "TextBkColor=#246#241#226\r\n"
                     "ImageBkColor=#226#222#204\r\n"
                     "SepHiLightColor=#255#255#250\r\n"
                     "SepShadowColor=#150#160#150\r\n"
                     "ItemBkNormalColor=#246#241#226\r\n"
                     "ItemBkMoveColor=#44#140#114\r\n"
                     "ItemEdgeMoveColor=#14#58#47\r\n"
                     "ItemTextNormalColor=#40#52#48\r\n"
                     "ItemTextDisableColor=#150#156#152\r\n"
                     "\r\n"
                     "[ODTxtMov]\r\n"
                     "TxtMovNormalColor=#40#52#48\r\n"
                     "TxtMovFocusColor=#14#58#47\r\n"
                     "TxtMovLinkerColor=#26#104#84\r\n"
                     "TxtMovLinkerFocusColor=#200#90#40\r\n"
                     "TxtMovVisitedColor=#110#80#130\r\n"
                     "\r\n"
                     "[ODDialog]\r\n"
                     "BorderColor=#26#104#84\r\n"
                     "ClientStartColor=#246#241#226\r\n"
                     "ClientEndColor=#226#222#204\r\n"
                     "ClientBkMode=0\r\n"
                     "TxtMovNormalColor=#255#255#255\r\n"
                     "TitleStartColor=#26#104#84\r\n"
                     "TitleEndColor=#84#178#148\r\n"
                     "TitleBkMode=0\r\n"
                     "TitleAlign=0\r\n"
                     "TitleMove=0.0\r\n"
                     "\r\n"
                     "[ODStatic]\r\n"
                     "BorderColor=#26#104#84\r\n"
                     "BorderWidth=1\r\n"
                     "BkStartColor=#246#241#226\r\n"
                     "BkEndColor=#246#241#226\r\n"
                     "TxtMovStopOnFocus=1\r\n"
                     "BkMode=0\r\n"
                     "\r\n"
                     "[ODProgress]\r\n"
                     "BkgndColor=#246#241#226\r\n"
                     "TextColor=#40#52#48\r\n"
                     "TextOnBarColor=#255#255#255\r\n"
                     "BarStartColor=#26#104#84\r\n"
                     "BarEndColor=#84#178#148\r\n"
                     "BorderColor=#26#104#84\r\n"
                     "BorderWidth=1\r\n"
                     "BkMode=0\r\n"
                     "PrgMode=0\r\n"
                     "BlockEdgeColor=#14#58#47\r\n"
                     "BlockFaceColor=#58#150#122\r\n"
                     "BlockEdgeHIColor=#14#58#47\r\n"
                     "BlockFaceHIColor=#84#178#148\r\n"
                     "BlockMode=0\r\n"
                     "\r\n"
                     "[ODWaitDlg]\r\n"
                     "DialogID=1200\r\n"
                     "ImageID=1201\r\n"
                     "TextID=1202\r\n"
                     "ProgressID=1203\r\n"
                     "BtnID=2\r\n"
                     "Mode=2\r\n"
                     "\r\n"
                     "[ODMsgDlg]\r\n"
                     "DialogID=1210\r\n"
                     "ImageID=1211\r\n"
                     "TextID=1212\r\n"
                     "Btn1ID=1\r\n"
                     "Btn2ID=2\r\n"
                     "Btn3ID=6\r\n"
                     "Btn4ID=7\r\n"
                     "MB_OK=确定\r\n"
                     "MB_OKCANCEL=确定,取消\r\n"
                     "MB_YESNO=是,否\r\n"
                     "MB_YESNOCANCEL=是,否,取消\r\n"
                     "MB_RETRYCANCEL=重试,取消\r\n"
                     "MB_ABORTRETRYIGNORE=中止,重试,忽略\r\n";

} // namespace

int main(int argc, char** argv)
{
    // Exit codes: 2 for a wrong number of arguments, 1 for a file that cannot be written, 0 when
    // all four files are written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: ODSkinGen <skin folder> <picture folder>\n");
        return 2;
    }
    const std::string skin = argv[1], pictures = argv[2];
    // The pictures are drawn in memory while this table is filled, before the first file is
    // opened. In the names "out" is the normal state, face 0, and "in" the hot one, face 1.
    const struct {
        const char* name;
        Picture pic;
    } outs[] = {
        { "od_dropbtn_out.bmp", DropButton(0) },
        { "od_dropbtn_in.bmp", DropButton(1) },
        { "od_scrollbar.bmp", ScrollStrip() },
    };
    // The first failure ends the run; files written before it stay. Neither folder is created
    // here, so both must exist.
    for (const auto& o : outs)
        if (!WriteBmp(pictures + "/" + o.name, o.pic)) {
            std::fprintf(stderr, "ODSkinGen: cannot write %s\n", o.name);
            return 1;
        }
    // The - 1 leaves out the closing zero of the literal, which would otherwise end up as a stray
    // byte in the ini file. The skin comes last, so it is written only after its pictures.
    if (!picwriter::WriteBytes(skin + "/TAVK_skn.ini", std::vector<uint8_t>(kSkin, kSkin + sizeof kSkin - 1))) {
        std::fprintf(stderr, "ODSkinGen: cannot write TAVK_skn.ini\n");
        return 1;
    }
    return 0;
}

// Writes the dialog skin: "TAVK.thm" in the folder given and its pictures in "Theme" there, as
// 24-bit BMP files. One palette: a jade frame and caption, a cream body, white title text.
// Backgrounds are cut into 3 x 3 cells by the dialogs, so every picture is uniform along the
// direction its cell is tiled; the corners outside the rounded frame are the magenta key.
// The same bytes every build (the captions come from the host's fixed font table).
#include "PictureWriter.h"
#include "host/gdi/dc.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using picwriter::Argb;
using picwriter::kKey;
using picwriter::Mix;
using picwriter::Picture;
using picwriter::Rgb;
using picwriter::WriteBmp;

const Rgb kOutline { 14, 58, 47 };
// The same triple stands in kSkin as ctrlcolor, so a change here needs one there too.
const Rgb kBody { 246, 241, 226 };
const Rgb kBorder { 26, 104, 84 };
const Rgb kBorderInner { 12, 66, 52 };
// This and kBorderWidth are repeated in kSkin as CaptionHeight=24 and BorderWidth=4; the pictures
// and the skin file must agree.
const int kCaption = 24; // CaptionHeight
const int kBorderWidth = 4;

// Inside a rectangle with rounded corners (top and bottom radii), tested at the pixel's centre.
Rgb CaptionColour(int y, bool active)
{
    Rgb top = active ? Rgb { 44, 140, 114 } : Rgb { 118, 138, 131 };
    Rgb bottom = active ? Rgb { 20, 90, 72 } : Rgb { 86, 104, 98 };
    // Row 1 is a highlight just below the outline, which Background draws over row 0.
    if (y == 1)
        return active ? Rgb { 104, 184, 160 } : Rgb { 160, 174, 169 };
    // The gradient spans rows 0 to 23, so row 23 gets the full bottom colour; the minimum holds
    // any lower row at that colour.
    return Mix(top, bottom, std::min(1.0, y / static_cast<double>(kCaption - 1)));
}

// The dialog background: caption strip, side and bottom borders, cream body.
Picture Background(bool active)
{
    // A third of 96 is 32 pixels. The caption with its shadow ends at row 27 and the corner radii
    // are 7 and 4, so all of them fit within the outer thirds and the middle ones stay uniform.
    const int n = 96;
    Picture p(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Skipped pixels keep the colour the new Picture started with.
            if (!picwriter::InsideRounded(x, y, n, n, 7, 4))
                continue;
            // An outline pixel is one inside the shape with at least one of its four neighbours
            // outside. The explicit tests for the first and last row and column make the picture's
            // border count as outline as well.
            bool edge = !picwriter::InsideRounded(x - 1, y, n, n, 7, 4)
                || !picwriter::InsideRounded(x + 1, y, n, n, 7, 4) || !picwriter::InsideRounded(x, y - 1, n, n, 7, 4)
                || !picwriter::InsideRounded(x, y + 1, n, n, 7, 4) || x == 0 || y == 0 || x == n - 1 || y == n - 1;
            // The order of the tests decides who wins: outline, caption, border, inner line,
            // shadow, body. Across row 50 this gives outline at x = 0, border at 1 to 3, inner
            // line at 4, body from 5 to 90, inner line at 91, border at 92 to 94 and outline at
            // 95.
            Rgb c;
            if (edge)
                c = kOutline;
            else if (y < kCaption)
                c = CaptionColour(y, active);
            else if (x < kBorderWidth || x >= n - kBorderWidth || y >= n - kBorderWidth)
                c = active ? kBorder : Rgb { 96, 114, 108 };
            else if (x == kBorderWidth || x == n - kBorderWidth - 1 || y == n - kBorderWidth - 1 || y == kCaption)
                c = active ? kBorderInner : Rgb { 70, 86, 80 };
            else if (y <= kCaption + 3)
                c = Mix(Rgb { 214, 208, 190 }, kBody, (y - kCaption) / 3.0); // a soft shadow under the caption
            else
                c = kBody;
            p.At(x, y) = c;
        }
    return p;
}

// A rounded button face of w x h at (x0, 0) with a vertical gradient and a one-pixel rim;
// the corners take the colour of what lies under the button.
void Face(Picture& p, int x0, int w, int h, Rgb top, Rgb bottom, Rgb rim, int radius, Rgb (*under)(int y))
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The shape is tested in cell coordinates and only the write is shifted by x0, so each
            // cell of a strip gets its own rounded corners.
            Rgb& c = p.At(x0 + x, y);
            if (!picwriter::InsideRounded(x, y, w, h, radius, radius)) {
                // The corners are painted rather than keyed, so they blend in only where the
                // button really lies on the colour that under returns for this row.
                c = under(y);
                continue;
            }
            bool edge = !picwriter::InsideRounded(x - 1, y, w, h, radius, radius)
                || !picwriter::InsideRounded(x + 1, y, w, h, radius, radius)
                || !picwriter::InsideRounded(x, y - 1, w, h, radius, radius)
                || !picwriter::InsideRounded(x, y + 1, w, h, radius, radius) || x == 0 || y == 0 || x == w - 1
                || y == h - 1;
            // Dividing by h - 1 gives the last row the full bottom colour; h must therefore be at
            // least 2.
            c = edge ? rim : Mix(top, bottom, y / static_cast<double>(h - 1));
            // A lighter second row gives the face a raised look; the rim is left alone.
            if (!edge && y == 1)
                c = Mix(c, Rgb { 255, 255, 255 }, 0.35);
        }
}

// The 3 is SysBtnTop in kSkin. An 18-pixel cell thus covers caption rows 3 to 20, clear of the
// highlight in row 1.
Rgb UnderCaptionButton(int y) { return CaptionColour(y + 3, true); } // the buttons sit 3 pixels down
Rgb UnderBody(int) { return kBody; }

void Line(Picture& p, int x0, int y0, int x1, int y1, Rgb c)
{
    // One pixel is set per step along the longer axis, both ends included: (5, 5) to (12, 12)
    // takes 7 steps and sets 8 pixels. Nothing is clipped, so both ends must lie inside the
    // picture.
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        // The maximum with 1 avoids a division by zero when both ends are the same point.
        int x = x0 + (x1 - x0) * i / std::max(1, steps), y = y0 + (y1 - y0) * i / std::max(1, steps);
        p.At(x, y) = c;
    }
}

// A small window outline: the top edge is two rows thick, like a title bar, the others one. The
// right and bottom coordinates are included, and the inside is not filled.
void Box(Picture& p, int l, int t, int r, int b, Rgb c)
{
    Line(p, l, t, r, t, c);
    Line(p, l, t + 1, r, t + 1, c);
    Line(p, l, b, r, b, c);
    Line(p, l, t, l, b, c);
    Line(p, r, t, r, b, c);
}

// Caption button strips: four 18 x 18 cells (normal, hover, pressed, disabled) with a sign.
enum class Sign { Close, Max, Restore };

Picture CaptionButton(Sign sign)
{
    const int s = 18;
    Picture p(s * 4, s);
    const Rgb faces[4][2] = { { { 30, 110, 88 }, { 18, 80, 64 } }, { { 226, 96, 76 }, { 186, 52, 40 } },
        { { 150, 38, 30 }, { 186, 60, 46 } }, { { 120, 136, 130 }, { 100, 116, 110 } } };
    const Rgb rims[4] = { { 130, 196, 172 }, { 250, 200, 190 }, { 90, 20, 16 }, { 150, 162, 158 } };
    for (int i = 0; i < 4; ++i) {
        Rgb top = faces[i][0], bottom = faces[i][1];
        // The red hover face in the table is for the close button alone; the other two signs get a
        // jade one.
        if (sign != Sign::Close && i == 1) {
            top = { 60, 160, 132 };
            bottom = { 34, 120, 96 };
        }
        // The face fills the whole cell, so it has to be drawn before the sign.
        Face(p, i * s, s, s, top, bottom, rims[i], 3, UnderCaptionButton);
        const Rgb ink = i == 3 ? Rgb { 196, 204, 200 } : Rgb { 255, 255, 255 };
        // The offset o holds both the cell's left edge and the pressed shift, while d is the same
        // shift for rows. A pressed sign moves one pixel right and down.
        int o = i * s + (i == 2 ? 1 : 0), d = i == 2 ? 1 : 0;
        if (sign == Sign::Close) {
            // Each diagonal is drawn twice, the second time one column over and one pixel shorter,
            // which makes the strokes two pixels thick without leaving the 8 x 8 square.
            for (int k = 0; k < 2; ++k) {
                Line(p, o + 5 + k, 5 + d, o + 12, 12 - k + d, ink);
                Line(p, o + 5 + k, 12 + d, o + 12, 5 + k + d, ink);
            }
        } else if (sign == Sign::Max) {
            Box(p, o + 5, 5 + d, o + 12, 12 + d, ink);
        } else {
            // Two overlapping outlines, the rear one up and to the right. Even when pressed they
            // reach no further than column and row 14 of the 18-pixel cell.
            Box(p, o + 7, 4 + d, o + 13, 10 + d, ink);
            Box(p, o + 4, 7 + d, o + 10, 13 + d, ink);
        }
    }
    return p;
}

// Push-button strips: four 68 x 24 cells with the caption drawn by the host's text engine.
Picture PushButton(const char* caption)
{
    const int w = 68, h = 24;
    Picture p(w * 4, h);
    const Rgb faces[4][2] = { { { 58, 150, 122 }, { 28, 102, 82 } }, { { 84, 178, 148 }, { 42, 128, 104 } },
        { { 22, 84, 68 }, { 40, 118, 96 } }, { { 198, 202, 198 }, { 168, 174, 170 } } };
    const Rgb rims[4] = { kOutline, kOutline, kOutline, { 140, 148, 144 } };
    for (int i = 0; i < 4; ++i)
        Face(p, i * w, w, h, faces[i][0], faces[i][1], rims[i], 4, UnderBody);
    // Without a caption the four plain faces are the result; main uses this for dlgbutton.bmp.
    if (!caption || !*caption)
        return p;
    // The text is drawn on a DIB section that holds the faces, then read back.
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = p.w;
    // The negative height makes the section top-down. At 32 bits a pixel its rows have no padding
    // either, so one index k serves both buffers in the copies below.
    bi.bmiHeader.biHeight = -p.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Without a surface the strip is returned with its faces but no caption, and main still writes
    // it.
    if (!dc || !bmp || !bits) {
        std::fprintf(stderr, "DlgSkinGen: no drawing surface\n");
        return p;
    }
    auto* px = static_cast<uint32_t*>(bits);
    // Each pixel is packed as 0x00RRGGBB, the layout of an uncompressed 32-bit DIB.
    for (size_t k = 0; k < p.px.size(); ++k)
        px[k] = static_cast<uint32_t>(p.px[k].r << 16 | p.px[k].g << 8 | p.px[k].b);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    // A negative height asks for 12-pixel characters, not a 12-pixel line cell.
    HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
    HGDIOBJ oldFont = SelectObject(dc, font);
    // Otherwise the text would paint a solid background box over the gradient.
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < 4; ++i) {
        SetTextColor(dc, i == 3 ? RGB(120, 128, 124) : RGB(255, 255, 255));
        // For the pressed cell top and bottom both move, giving { 136, 1, 204, 25 }, so the
        // centred text drops a full pixel. Without DT_NOCLIP the rectangle also keeps a wide
        // caption out of the next cell.
        RECT rc { i * w, i == 2 ? 1 : 0, (i + 1) * w, h + (i == 2 ? 1 : 0) };
        DrawText(dc, caption, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // Only the three colour bytes are taken back; whatever the text drawing leaves in the top byte
    // is ignored.
    for (size_t k = 0; k < p.px.size(); ++k)
        p.px[k] = { static_cast<int>((px[k] >> 16) & 255), static_cast<int>((px[k] >> 8) & 255),
            static_cast<int>(px[k] & 255) };
    // The old objects go back in first, because a font or bitmap must not be deleted while
    // selected into a DC.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(font);
    DeleteObject(bmp);
    DeleteDC(dc);
    return p;
}

// The wait notice's icon: an hourglass with jade caps, its sand half run down, drawn at n x n
// from one description in units of a 32-pixel icon.
picwriter::Image Hourglass(int n)
{
    picwriter::Image img;
    img.nSize = n;
    // Zero is fully transparent, so everything outside the hourglass shows what lies behind the
    // icon.
    img.argb.assign(static_cast<size_t>(n) * n, 0);
    auto argb = [](Rgb c) {
        return 0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8
            | static_cast<uint32_t>(c.b);
    };
    const double s = n / 32.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The pixel's centre is converted to the 32-unit space: pixel 0 is sampled at 0.25 for
            // n = 64 and at 0.5 for n = 32.
            const double u = (x + 0.5) / s, v = (y + 0.5) / s;
            uint32_t c = 0;
            // The two caps are bars three units high and 20 wide; the outermost unit of each takes
            // the darker outline colour.
            if ((v >= 3 && v < 6) || (v >= 26 && v < 29)) {
                if (u >= 6 && u < 26)
                    c = argb(v < 4 || v >= 28 ? kOutline : kBorder);
            } else if (v >= 6 && v < 26) {
                // Half width of the glass: wide at the caps, a neck at the middle.
                const double half = 1.5 + 7.5 * std::abs(v - 16) / 10.0;
                // The half width is 9 units at the caps (v = 6 or 26) and narrows to 1.5 at the
                // neck (v = 16).
                const double d = std::abs(u - 16);
                // The outline is laid one unit wider than the glass, which then covers all but
                // that rim.
                if (d <= half + 1)
                    c = argb(kOutline);
                if (d <= half) {
                    c = argb(Rgb { 214, 236, 240 });
                    // Sand fills the upper bulb from v = 11 down to the neck. Below, a stream two
                    // units wide starts at 17 and runs into the pile, which begins at 21.
                    const bool sandTop = v >= 11 && v < 16;
                    const bool sandBottom = v >= 21 || (v >= 17 && d <= 1.0);
                    if (sandTop || sandBottom)
                        c = argb(Rgb { 226, 170, 60 });
                }
            }
            img.argb[static_cast<size_t>(y) * n + x] = c;
        }
    return img;
}

// The skin file: the common section, then one section per skinned dialog. Texts are ASCII.
const char kSkin[] = "; Dialog skin of the table client, written by DlgSkinGen.\r\n"
                     "[ZKDLG]\r\n"
                     "backgrdbmp=dialogBK.bmp\r\n"
                     "backgrdbmpNA=dialogBKNA.bmp\r\n"
                     "titleclose=titleclose.bmp\r\n"
                     "titlemax=titlemax.bmp\r\n"
                     "titlerestore=titlerestore.bmp\r\n"
                     "AnomalyFrame=1\r\n"
                     "Resize=0\r\n"
                     "usetitlemax=0\r\n"
                     "ctrlcolor=246,241,226\r\n"
                     "ctrltextcolor=40,48,44\r\n"
                     "titlecolor=255,255,255\r\n"
                     "BorderWidth=4\r\n"
                     "CaptionHeight=24\r\n"
                     "SysBtnRight=6\r\n"
                     "SysBtnTop=3\r\n"
                     "IDOK=btn_ok.bmp\r\n"
                     "IDCANCEL=btn_cancel.bmp\r\n"
                     "\r\n"
                     "[ZKDLG_MsgBox]\r\n"
                     "IDOK=btn_ok.bmp\r\n"
                     "IDCANCEL=btn_cancel.bmp\r\n"
                     "IDYES=btn_yes.bmp\r\n"
                     "IDNO=btn_no.bmp\r\n"
                     "IDABORT=btn_abort.bmp\r\n"
                     "IDRETRY=btn_retry.bmp\r\n"
                     "IDIGNORE=btn_ignore.bmp\r\n"
                     "\r\n"
                     "[ZKDLG_Wait]\r\n"
                     "Icon=wait.ico\r\n"
                     "IDCANCEL=btn_cancel.bmp\r\n"
                     "\r\n"
                     "[ZKDLG_About]\r\n"
                     "IDOK=btn_ok.bmp\r\n"
                     "\r\n"
                     "[ZKDLG_CallSetup]\r\n"
                     "IDOK=btn_ok.bmp\r\n"
                     "IDCANCEL=btn_cancel.bmp\r\n"
                     "\r\n"
                     "[ZKDLG_Charge]\r\n"
                     "IDOK=btn_ok.bmp\r\n"
                     "IDCANCEL=btn_cancel.bmp\r\n"
                     "\r\n"
                     "[ZKDLG_Config]\r\n"
                     "IDOK=btn_ok.bmp\r\n"
                     "IDCANCEL=btn_cancel.bmp\r\n"
                     "\r\n"
                     "[ZKDLG_exit]\r\n"
                     "IDOK=btn_ok.bmp\r\n"
                     "IDCANCEL=btn_cancel.bmp\r\n"
                     "IDCTRUSTEXIT=btn_trustexit.bmp\r\n";

} // namespace

// Draws all pictures in memory first, then writes them, the icon and last the skin file, stopping
// at the first failure. Returns 2 for a wrong argument count, 1 when a file cannot be written and
// 0 on success.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: DlgSkinGen <program folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string theme = dir + "/Theme";
    // The result is not checked, since the folder usually exists from an earlier run; if it is
    // really missing, the first picture fails to write.
    mkdir(theme.c_str(), 0755);
    struct Out {
        const char* name;
        Picture pic;
    };
    // Names that kSkin mentions must match it letter for letter, as the two lists are kept by
    // hand.
    std::vector<Out> outs;
    outs.push_back({ "dialogBK.bmp", Background(true) });
    outs.push_back({ "dialogBKNA.bmp", Background(false) });
    outs.push_back({ "titleclose.bmp", CaptionButton(Sign::Close) });
    outs.push_back({ "titlemax.bmp", CaptionButton(Sign::Max) });
    outs.push_back({ "titlerestore.bmp", CaptionButton(Sign::Restore) });
    outs.push_back({ "dlgbutton.bmp", PushButton(nullptr) });
    outs.push_back({ "btn_ok.bmp", PushButton("确定") });
    outs.push_back({ "btn_cancel.bmp", PushButton("取消") });
    outs.push_back({ "btn_yes.bmp", PushButton("是") });
    outs.push_back({ "btn_no.bmp", PushButton("否") });
    outs.push_back({ "btn_abort.bmp", PushButton("终止") });
    outs.push_back({ "btn_retry.bmp", PushButton("重试") });
    outs.push_back({ "btn_ignore.bmp", PushButton("忽略") });
    outs.push_back({ "btn_trustexit.bmp", PushButton("托管离开") });
    for (const Out& o : outs)
        if (!WriteBmp(theme + "/" + o.name, o.pic)) {
            std::fprintf(stderr, "DlgSkinGen: cannot write %s\n", o.name);
            return 1;
        }
    // One icon file holds both sizes, each drawn afresh from the same description instead of being
    // scaled.
    if (!picwriter::WriteIco(theme + "/wait.ico", { Hourglass(64), Hourglass(32) })) {
        std::fprintf(stderr, "DlgSkinGen: cannot write wait.ico\n");
        return 1;
    }
    // Binary mode keeps the \r\n in kSkin as written. The size less one leaves out the terminating
    // zero, and fclose is checked because buffered data may fail to reach the disk only then.
    FILE* f = std::fopen((dir + "/TAVK.thm").c_str(), "wb");
    if (!f || std::fwrite(kSkin, 1, sizeof kSkin - 1, f) != sizeof kSkin - 1 || std::fclose(f) != 0) {
        std::fprintf(stderr, "DlgSkinGen: cannot write TAVK.thm\n");
        return 1;
    }
    return 0;
}

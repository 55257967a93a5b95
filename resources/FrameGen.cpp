// Writes, into the folder given, the tips popup's frame as 24-bit BMP files frame_29664.bmp to
// frame_29673.bmp (eight frame pieces, the client background and the close-button strip) and
// the program's icon app_122.ico. The pieces are cut from one frame drawn for a window of
// 64 x 64, so each edge is uniform along the direction it is tiled; outside the rounded corners
// the corner pieces hold the magenta key at their outer pixel. The same bytes every build.
#include "PictureWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using picwriter::Argb;
using picwriter::kKey;
using picwriter::Mix;
using picwriter::Picture;
using picwriter::Rgb;
using picwriter::WriteBmp;

const Rgb kOutline { 150, 86, 30 };
const Rgb kBorder { 238, 178, 96 };
const Rgb kBorderInner { 196, 128, 54 };
const Rgb kClientBack { 255, 251, 242 };

// Frame geometry: top height (the caption), left, right and bottom widths, corner width.
const int kTop = 28, kLeft = 6, kRight = 6, kBottom = 6, kCorner = 16;
const int kRadiusTop = 8, kRadiusBottom = 5;

bool Inside(int x, int y, int w, int h) { return picwriter::InsideRounded(x, y, w, h, kRadiusTop, kRadiusBottom); }
const int kW = 64, kH = 64;

Rgb Caption(int y)
{
    if (y == 1)
        return Rgb { 255, 248, 232 };
    return Mix(Rgb { 255, 234, 196 }, Rgb { 248, 198, 128 }, y / static_cast<double>(kTop - 1));
}

// The whole frame of a kW x kH window; the client area is left as the background colour.
Picture Frame()
{
    Picture p(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!Inside(x, y, kW, kH))
                continue;
            const bool edge = !Inside(x - 1, y, kW, kH) || !Inside(x + 1, y, kW, kH) || !Inside(x, y - 1, kW, kH)
                || !Inside(x, y + 1, kW, kH);
            Rgb c;
            if (edge)
                c = kOutline;
            else if (y == kTop - 1)
                c = kBorderInner;
            else if (y < kTop)
                c = Caption(y);
            else if (x == kLeft - 1 || x == kW - kRight || y == kH - kBottom)
                c = kBorderInner;
            else if (x < kLeft || x >= kW - kRight || y >= kH - kBottom)
                c = kBorder;
            else
                c = kClientBack;
            p.At(x, y) = c;
        }
    return p;
}

Picture Cut(const Picture& src, int x0, int y0, int w, int h)
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.At(x, y) = src.At(x0 + x, y0 + y);
    return p;
}

Picture Fill(int w, int h, Rgb c)
{
    Picture p(w, h);
    for (Rgb& px : p.px)
        px = c;
    return p;
}

// The close button: four 16 x 16 cells (normal, hover, pressed, disabled), a rounded face with
// an X; the corners take the caption colour under the button (it sits 6 pixels down).
Picture CloseStrip()
{
    const int s = 16;
    Picture p(s * 4, s);
    const Rgb faces[4] = { { 222, 142, 62 }, { 226, 76, 56 }, { 160, 40, 28 }, { 190, 180, 170 } };
    const Rgb rims[4] = { kOutline, { 150, 30, 20 }, { 100, 20, 12 }, { 150, 140, 130 } };
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const double dx = std::max(0.0, std::abs(x + 0.5 - s / 2.0) - (s / 2.0 - 3)),
                             dy = std::max(0.0, std::abs(y + 0.5 - s / 2.0) - (s / 2.0 - 3));
                const double d = std::sqrt(dx * dx + dy * dy);
                Rgb c = Caption(y + 6);
                if (d <= 3.0)
                    c = d > 2.0 ? rims[i] : Mix(faces[i], Rgb { 255, 255, 255 }, y < 4 ? 0.25 : 0.0);
                const int o = i == 2 ? 1 : 0; // pressed: the sign one pixel down and right
                const int sx = x - o, sy = y - o;
                const bool sign = sx >= 4 && sx <= 11 && sy >= 4 && sy <= 11
                    && (sx - sy == 0 || sx - sy == 1 || sx + sy == 15 || sx + sy == 16);
                if (sign)
                    c = i == 3 ? Rgb { 230, 226, 220 } : Rgb { 255, 255, 255 };
                p.At(i * s + x, y) = c;
            }
    return p;
}

// The program's icon: a standing tile of one dot, ivory face, jade back, drawn at n x n from
// one description in units of the icon's size.
picwriter::Image Tile(int n)
{
    picwriter::Image img;
    img.nSize = n;
    img.argb.assign(static_cast<size_t>(n) * n, 0);
    const double s = n / 32.0;
    auto inRound = [](double x, double y, double l, double t, double r, double b, double rad) {
        const double cx = std::min(std::max(x, l + rad), r - rad), cy = std::min(std::max(y, t + rad), b - rad);
        const double dx = x - cx, dy = y - cy;
        return x >= l && x <= r && y >= t && y <= b && dx * dx + dy * dy <= rad * rad;
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double u = (x + 0.5) / s, v = (y + 0.5) / s; // in 32-unit space
            uint32_t c = 0;
            if (inRound(u, v, 7, 3, 27, 30, 3.5))
                c = Argb({ 24, 112, 78 }); // the back, showing right and below
            if (inRound(u, v, 5, 2, 25, 28, 3.5)) {
                c = Argb({ 20, 70, 50 });
                if (inRound(u, v, 6, 3, 24, 27, 2.5)) {
                    c = Argb({ 252, 246, 228 });
                    const double dx = u - 15, dy = v - 15, d = std::sqrt(dx * dx + dy * dy);
                    if (d <= 7.5)
                        c = Argb(d > 6.0  ? Rgb { 30, 90, 170 }
                                : d > 4.0 ? Rgb { 210, 40, 40 }
                                : d > 2.2 ? Rgb { 40, 140, 80 }
                                          : Rgb { 210, 40, 40 });
                }
            }
            img.argb[static_cast<size_t>(y) * n + x] = c;
        }
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: FrameGen <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Picture frame = Frame();
    struct Out {
        int id;
        Picture pic;
    };
    const Out outs[] = {
        { 29664, Cut(frame, 0, 0, kCorner, kTop) },
        { 29665, Cut(frame, kCorner, 0, 4, kTop) },
        { 29666, Cut(frame, kW - kCorner, 0, kCorner, kTop) },
        { 29667, Cut(frame, 0, kTop, kLeft, 4) },
        { 29668, Cut(frame, kW - kRight, kTop, kRight, 4) },
        { 29669, Cut(frame, 0, kH - kBottom, kCorner, kBottom) },
        { 29670, Cut(frame, kCorner, kH - kBottom, 4, kBottom) },
        { 29671, Cut(frame, kW - kCorner, kH - kBottom, kCorner, kBottom) },
        { 29672, Fill(8, 8, kClientBack) },
        { 29673, CloseStrip() },
    };
    for (const Out& o : outs) {
        const std::string path = dir + "/frame_" + std::to_string(o.id) + ".bmp";
        if (!WriteBmp(path, o.pic)) {
            std::fprintf(stderr, "FrameGen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (!picwriter::WriteIco(dir + "/app_122.ico", { Tile(32), Tile(16) })) {
        std::fprintf(stderr, "FrameGen: cannot write app_122.ico\n");
        return 1;
    }
    return 0;
}

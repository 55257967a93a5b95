// The pictures of the tooltip tests' resource library: an icon of two sizes, a bitmap with
// magenta and green marks, and a plain one, each in colours the tests probe.
#include "PictureWriter.h"

#include <cstdio>
#include <string>

using namespace picwriter;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: TipResGen <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Blue icons, the top-left pixel transparent.
    std::vector<Image> icons;
    for (int n : { 16, 32 }) {
        Image img;
        img.nSize = n;
        img.argb.assign(static_cast<size_t>(n) * n, 0xFF0000C0u);
        img.argb[0] = 0;
        icons.push_back(img);
    }
    // 12 x 10: red, with a magenta 4 x 4 square at the top left and a green column at x = 11.
    Picture keyed(12, 10);
    for (int y = 0; y < keyed.h; ++y)
        for (int x = 0; x < keyed.w; ++x)
            keyed.At(x, y) = x < 4 && y < 4 ? kKey : x == 11 ? Rgb { 0, 255, 0 } : Rgb { 200, 0, 0 };
    // 20 x 8 olive.
    Picture plain(20, 8);
    for (auto& p : plain.px)
        p = Rgb { 128, 128, 0 };
    const bool ok = WriteIco(dir + "/tip_icon.ico", icons) && WriteBmp(dir + "/tip_key.bmp", keyed)
        && WriteBmp(dir + "/tip_plain.bmp", plain);
    return ok ? 0 : 1;
}

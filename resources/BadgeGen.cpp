// Writes the avatar badges as 14 x 14 24-bit BMP files into the folder given: a coloured disc
// with a dark rim and a light centre mark, one colour per badge. The same bytes every build.
#include "PictureWriter.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kSize = 14;

struct Badge {
    int nId;
    uint8_t r, g, b;
};

const Badge s_aBadges[] = {
    { 29708, 0x2E, 0xA0, 0x3C }, // green
    { 29709, 0x2A, 0x64, 0xD8 }, // blue
    { 29712, 0xF0, 0x98, 0x20 }, // orange
    { 29713, 0xD8, 0x28, 0x28 }, // red
};

bool Write(const std::string& path, const Badge& badge)
{
    return picwriter::WriteBmp24(path, kSize, kSize, [&](int x, int y) {
        // Twice the distance from the centre (6.5, 6.5), squared.
        const int dx = 2 * x - (kSize - 1);
        const int dy = 2 * y - (kSize - 1);
        const int d2 = dx * dx + dy * dy;
        uint32_t r = 0xFF, g = 0xFF, b = 0xFF; // outside: white
        if (d2 <= 9 * 9) {
            r = badge.r;
            g = badge.g;
            b = badge.b;
        } else if (d2 <= 13 * 13) {
            r = badge.r / 2;
            g = badge.g / 2;
            b = badge.b / 2;
        }
        if (d2 <= 3 * 3)
            r = g = b = 0xF8;
        return r << 16 | g << 8 | b;
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: BadgeGen <folder>\n");
        return 2;
    }
    for (const Badge& badge : s_aBadges) {
        const std::string path = std::string(argv[1]) + "/badge_" + std::to_string(badge.nId) + ".bmp";
        if (!Write(path, badge)) {
            std::fprintf(stderr, "BadgeGen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

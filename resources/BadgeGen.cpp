// Writes the avatar badges as 14 x 14 24-bit BMP files into the folder given: a coloured disc
// with a dark rim and a light centre mark, one colour per badge. The same bytes every build.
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

void Put16(std::vector<uint8_t>& v, unsigned n)
{
    v.push_back(n & 0xFF);
    v.push_back((n >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& v, unsigned n)
{
    Put16(v, n & 0xFFFF);
    Put16(v, n >> 16);
}

bool Write(const std::string& path, const Badge& badge)
{
    const int stride = (kSize * 3 + 3) & ~3;
    const unsigned pixels = static_cast<unsigned>(stride * kSize);
    std::vector<uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    Put32(v, 54 + pixels);
    Put32(v, 0);
    Put32(v, 54);
    Put32(v, 40);
    Put32(v, kSize);
    Put32(v, kSize);
    Put16(v, 1);
    Put16(v, 24);
    Put32(v, 0);
    Put32(v, pixels);
    Put32(v, 2835);
    Put32(v, 2835);
    Put32(v, 0);
    Put32(v, 0);
    for (int row = kSize - 1; row >= 0; --row) { // bottom-up
        for (int x = 0; x < kSize; ++x) {
            // Twice the distance from the centre (6.5, 6.5), squared.
            const int dx = 2 * x - (kSize - 1);
            const int dy = 2 * row - (kSize - 1);
            const int d2 = dx * dx + dy * dy;
            uint8_t r = 0xFF, g = 0xFF, b = 0xFF; // outside: white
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
            v.push_back(b);
            v.push_back(g);
            v.push_back(r);
        }
        for (int pad = kSize * 3; pad < stride; ++pad)
            v.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(v.data(), 1, v.size(), f) == v.size();
    return std::fclose(f) == 0 && ok;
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

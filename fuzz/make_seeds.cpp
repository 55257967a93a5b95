// Writes the seed pictures of each format into <folder>/<format>/, the platform-message seeds
// into <folder>/platmsg/, the skin stores' into <folder>/inistore/ and <folder>/packfile/, the
// filter routines into <folder>/x86/ and the launch arguments into <folder>/launch/, for the
// fuzzers' corpora.
#include "fuzz/ImageSeeds.h"
#include "fuzz/LaunchFuzz.h"
#include "fuzz/OdctrlFuzz.h"
#include "fuzz/PlatMsgFuzz.h"
#include "fuzz/X86Seeds.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::pair<const char*, image_fuzz::Format> formats[] = { { "bmp", image_fuzz::Format::Bmp },
        { "gif", image_fuzz::Format::Gif }, { "png", image_fuzz::Format::Png }, { "jpeg", image_fuzz::Format::Jpeg } };
    for (const auto& [name, format] : formats) {
        int i = 0;
        for (const auto& seed : image_fuzz::Seeds(format)) {
            const std::string path = std::string(argv[1]) + "/" + name + "/seed" + std::to_string(i++);
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size())
                return 1;
            std::fclose(f);
        }
    }
    int i = 0;
    for (const std::string& seed : platmsg_fuzz::Seeds()) {
        const std::string path = std::string(argv[1]) + "/platmsg/seed" + std::to_string(i++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size())
            return 1;
        std::fclose(f);
    }
    std::vector<std::vector<BYTE>> launch;
    for (const std::string& seed : launch_fuzz::Seeds())
        launch.emplace_back(seed.begin(), seed.end());
    const std::pair<const char*, std::vector<std::vector<BYTE>>> stores[] = { { "inistore", odctrl_fuzz::IniSeeds() },
        { "packfile", odctrl_fuzz::PackSeeds() }, { "x86", x86_fuzz::Seeds() }, { "launch", launch } };
    for (const auto& [name, seeds] : stores) {
        i = 0;
        for (const auto& seed : seeds) {
            const std::string path = std::string(argv[1]) + "/" + name + "/seed" + std::to_string(i++);
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size())
                return 1;
            std::fclose(f);
        }
    }
    return 0;
}

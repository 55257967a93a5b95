// Writes the seed pictures of each format into <folder>/<format>/, the platform-message seeds
// into <folder>/platmsg/, the skin stores' into <folder>/inistore/ and <folder>/packfile/, the
// filter routines into <folder>/x86/, the launch arguments into <folder>/launch/, the game
// messages into <folder>/gamemsg/, server streams into <folder>/frames/, INI texts into
// <folder>/ini/, the given resource libraries into <folder>/reslib/, help pages into
// <folder>/helppage/ and "History" texts into <folder>/history/, for the fuzzers' corpora.
#include "fuzz/FrameFuzz.h"
#include "fuzz/GameMsgFuzz.h"
#include "fuzz/HelpPageFuzz.h"
#include "fuzz/HistoryFuzz.h"
#include "fuzz/ImageSeeds.h"
#include "fuzz/IniFuzz.h"
#include "fuzz/ItemReplyFuzz.h"
#include "fuzz/LaunchFuzz.h"
#include "fuzz/OdctrlFuzz.h"
#include "fuzz/PlatMsgFuzz.h"
#include "fuzz/ResourceLibFuzz.h"
#include "fuzz/X86Seeds.h"

#include <cstdio>
#include <string>

static bool WriteSeeds(const std::string& folder, const std::vector<std::string>& seeds)
{
    int i = 0;
    for (const std::string& seed : seeds) {
        const std::string path = folder + "/seed" + std::to_string(i++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size())
            return false;
        std::fclose(f);
    }
    return true;
}

int main(int argc, char** argv)
{
    // The folder, then the resource libraries that seed the library fuzzer (those missing are skipped).
    if (argc < 2)
        return 2;
    const std::vector<std::string> libraries(argv + 2, argv + argc);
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
    if (!WriteSeeds(std::string(argv[1]) + "/gamemsg", gamemsg_fuzz::Seeds())
        || !WriteSeeds(std::string(argv[1]) + "/platmsg", platmsg_fuzz::Seeds())
        || !WriteSeeds(std::string(argv[1]) + "/itemreply", itemreply_fuzz::Seeds())
        || !WriteSeeds(std::string(argv[1]) + "/frames", frame_fuzz::Seeds())
        || !WriteSeeds(std::string(argv[1]) + "/ini", ini_fuzz::Seeds())
        || !WriteSeeds(std::string(argv[1]) + "/reslib", reslib_fuzz::Seeds(libraries))
        || !WriteSeeds(std::string(argv[1]) + "/helppage", helppage_fuzz::Seeds())
        || !WriteSeeds(std::string(argv[1]) + "/history", history_fuzz::Seeds()))
        return 1;
    std::vector<std::vector<BYTE>> launch;
    for (const std::string& seed : launch_fuzz::Seeds())
        launch.emplace_back(seed.begin(), seed.end());
    const std::pair<const char*, std::vector<std::vector<BYTE>>> stores[] = { { "inistore", odctrl_fuzz::IniSeeds() },
        { "packfile", odctrl_fuzz::PackSeeds() }, { "x86", x86_fuzz::Seeds() }, { "launch", launch } };
    for (const auto& [name, seeds] : stores) {
        int i = 0;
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

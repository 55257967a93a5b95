// The local table server as a program:
//   tavk_tablesrv [--port N] [--seed N] [--wall FILE] [--back FILE] [--dice N] [--pace MS]
//                 [--full] [--flowers] [--wild] [--countdown SECONDS] [--multiplier]
//                 [--min-fans N] [--hands N] [--bounce] [--awards] [--more-time] [--refuse-wins]
//                 [--calculator] [--rejoin] [--exchange] [--items]
// It works in its own folder (the judge reads ".\fans.dat" there), logs to tavk_tablesrv.log,
// listens on 127.0.0.1 (port 0 or none: the system picks), prints
// "tavk_tablesrv: listening on 127.0.0.1:<port>" and serves one client until it closes; without
// a client for 60 s it ends. --wall names a file of tile codes (hex, blank-separated) in the order
// the tiles leave the wall's front, --back those that leave its back (the wild tile's indicator
// first); the seed orders the rest. --full turns on flowers, the wild tile, a 15-second countdown,
// multipliers and a minimum of 1 fan, and every extra of the last line (what a game server sends
// beyond the hands: the dice, awards, more time, refused wins, the fan calculator, the seat kept
// for a client that comes back, the exchange page, the items); options after it change single
// ones (--countdown 0, say).
// Exit 0 after a served client, 1 otherwise, 2 for a bad command line.
#include "platform/LogFile.h"
#include "tools/tablesrv/TableServer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

bool ParseNumber(const char* s, unsigned long long max, unsigned long long& out)
{
    if (!s || !*s || *s == '-' || *s == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoull(s, &end, 0);
    return errno == 0 && end && *end == '\0' && out <= max;
}

bool ReadWall(const char* path, std::vector<int>& codes)
{
    std::ifstream in(path);
    if (!in)
        return false;
    for (std::string word; in >> word;) {
        unsigned long long v = 0;
        if (!ParseNumber(("0x" + word).c_str(), 0xFFF, v) && !ParseNumber(word.c_str(), 0xFFF, v))
            return false;
        codes.push_back(static_cast<int>(v));
    }
    return true;
}

// The extra that an option names, or null.
bool* Extra(tavktest::TableOptions::Extras& x, const std::string& arg)
{
    const struct {
        const char* name;
        bool* flag;
    } extras[] = { { "--bounce", &x.bounce }, { "--awards", &x.awards }, { "--more-time", &x.moreTime },
        { "--refuse-wins", &x.refuseWins }, { "--calculator", &x.calculator }, { "--rejoin", &x.rejoin },
        { "--exchange", &x.exchange }, { "--items", &x.items } };
    for (const auto& e : extras)
        if (arg == e.name)
            return e.flag;
    return nullptr;
}

// The folder of the running program, so that its files beside it are found.
bool EnterProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    std::string dir(path);
    const size_t slash = dir.rfind('/');
    return slash != std::string::npos && chdir(dir.substr(0, slash ? slash : 1).c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    tavktest::TableOptions options;
    options.seed = static_cast<uint32_t>(std::time(nullptr));
    options.paceMs = 500;
    options.robots = tavktest::TableOptions::Robots::Sensible;
    unsigned long long port = 0;
    bool usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long long v = 0;
        if (arg == "--port" && ParseNumber(value, 65535, v))
            port = v;
        else if (arg == "--seed" && ParseNumber(value, 0xFFFFFFFFu, v))
            options.seed = static_cast<uint32_t>(v);
        else if (arg == "--dice" && ParseNumber(value, 12, v) && v >= 2)
            options.dice = static_cast<int>(v);
        else if (arg == "--pace" && ParseNumber(value, 60000, v))
            options.paceMs = static_cast<int>(v);
        else if (arg == "--countdown" && ParseNumber(value, 99, v))
            options.countdownSeconds = static_cast<int>(v);
        else if (arg == "--min-fans" && ParseNumber(value, 99, v))
            options.minFans = static_cast<int>(v);
        else if (arg == "--hands" && ParseNumber(value, 100000, v))
            options.hands = static_cast<int>(v);
        else if (bool* extra = Extra(options.extras, arg)) {
            *extra = true;
            continue; // no value
        } else if (arg == "--full" || arg == "--flowers" || arg == "--wild" || arg == "--multiplier") {
            if (arg == "--full") {
                const tavktest::TableOptions full = tavktest::TableOptions::Full();
                options.flowers = full.flowers;
                options.wild = full.wild;
                options.countdownSeconds = full.countdownSeconds;
                options.multiplier = full.multiplier;
                options.minFans = full.minFans;
                options.extras = tavktest::TableOptions::Extras::All();
            }
            options.flowers |= arg == "--flowers";
            options.wild |= arg == "--wild";
            options.multiplier |= arg == "--multiplier";
            continue; // no value
        } else if ((arg == "--wall" || arg == "--back") && value) {
            if (!ReadWall(value, arg == "--wall" ? options.deal : options.back)) {
                std::fprintf(stderr, "tavk_tablesrv: cannot read the tile codes of %s\n", value);
                return 2;
            }
        } else
            usage = true;
        ++i;
    }
    if (usage) {
        std::fprintf(stderr,
            "usage: tavk_tablesrv [--port N] [--seed N] [--wall FILE] [--back FILE] [--dice N] [--pace MS] [--full]\n"
            "                     [--flowers] [--wild] [--countdown SECONDS] [--multiplier] [--min-fans N] [--hands "
            "N]\n"
            "                     [--bounce] [--awards] [--more-time] [--refuse-wins] [--calculator] [--rejoin]\n"
            "                     [--exchange] [--items]\n");
        return 2;
    }
    if (!EnterProgramFolder()) {
        std::fprintf(stderr, "tavk_tablesrv: cannot enter the program's folder\n");
        return 1;
    }
    theLog.SetFileName("tavk_tablesrv.log");
    // The listening line comes first, whatever the table reports meanwhile.
    static std::mutex s_output;
    std::unique_lock<std::mutex> first(s_output);
    options.report = [](const std::string& line) {
        std::lock_guard<std::mutex> guard(s_output);
        std::printf("tavk_tablesrv: %s\n", line.c_str());
        std::fflush(stdout);
    };
    tavktest::TableServer server(options, static_cast<uint16_t>(port));
    if (server.Port() == 0) {
        std::fprintf(stderr, "tavk_tablesrv: cannot listen on 127.0.0.1:%llu\n", port);
        return 1;
    }
    if (!server.Start()) {
        std::fprintf(stderr, "tavk_tablesrv: the table cannot be set up (see tavk_tablesrv.log)\n");
        return 1;
    }
    std::printf("tavk_tablesrv: listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.Port()));
    std::printf("tavk_tablesrv: seed %u\n", options.seed);
    std::fflush(stdout);
    first.unlock();
    if (!server.Finish(INT_MAX)) {
        std::fputs(server.Report().c_str(), stderr);
        return 1;
    }
    return 0;
}

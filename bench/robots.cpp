// The local table server's robots over seeded hands, all four seats robots: the share of hands
// someone wins and of drawn hands, for the plain table and for the run script's full game.
//   bench_robots [HANDS] [FIRST SEED] [MINIMUM FANS]
// It works in its own folder, where the build lays the fan-order file. Exit 1 when the table
// cannot be set up or fewer than one hand in three is won with the full game.
#include "platform/LogFile.h"
#include "tools/tablesrv/TableServer.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

double NowSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool Run(const char* name, tavktest::TableOptions options, int hands, double* wonShare)
{
    tavktest::RobotFigures f;
    std::string why;
    const double start = NowSeconds();
    if (!tavktest::PlayRobotHands(options, hands, &f, why)) {
        std::fprintf(stderr, "bench_robots: %s: %s\n", name, why.c_str());
        return false;
    }
    const double took = NowSeconds() - start;
    *wonShare = static_cast<double>(f.won) / f.hands;
    std::printf("%-6s %d hands: won %d (%.1f%%, %d self-drawn, %d robbed kongs), drawn %d (%.1f%%); "
                "%d chows, %d pungs, %d kongs, %d ready declarations, %d flowers; %.1f ms a hand\n",
        name, f.hands, f.won, 100.0 * f.won / f.hands, f.selfDrawn, f.robbed, f.drawn, 100.0 * f.drawn / f.hands,
        f.chows, f.pungs, f.kongs, f.calls, f.flowers, 1000.0 * took / f.hands);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int hands = argc > 1 ? std::atoi(argv[1]) : 300;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)) : 1;
    const int minFans = argc > 3 ? std::atoi(argv[3]) : -1;
    if (hands <= 0) {
        std::fprintf(stderr, "usage: bench_robots [HANDS] [FIRST SEED] [MINIMUM FANS]\n");
        return 2;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    std::string dir(self, static_cast<size_t>(n));
    if (chdir(dir.substr(0, dir.rfind('/')).c_str()) != 0)
        return 1;
    theLog.SetFileName("/dev/null");
    tavktest::TableOptions plain;
    plain.seed = seed;
    plain.robots = tavktest::TableOptions::Robots::Sensible;
    tavktest::TableOptions full = tavktest::TableOptions::Full();
    full.seed = seed;
    full.countdownSeconds = 0;
    if (minFans >= 0)
        plain.minFans = full.minFans = minFans;
    double plainShare = 0, fullShare = 0;
    if (!Run("plain", plain, hands, &plainShare) || !Run("full", full, hands, &fullShare))
        return 1;
    std::printf("full game: %s (at least one hand in three won)\n", fullShare * 3 >= 1 ? "passes" : "FAILS");
    return fullShare * 3 >= 1 ? 0 : 1;
}

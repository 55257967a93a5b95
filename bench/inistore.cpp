// The skin INI store loading a large file: one section of many keys, and many sections of a
// few keys each, at 10 and 40 MB. The time per megabyte should stay flat as the file grows (the
// summary gives the 40 MB load against the 10 MB one of the same layout: 4 is linear); a 40 MB
// file should load in well under 2 s.
#include "bench/ratios.h"
#include "odctrl/ODIniStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

// About mb megabytes of "key=value" lines; keysPerSection 0 puts them all in one section.
std::string MakeIni(int mb, int keysPerSection)
{
    std::string text;
    text.reserve(static_cast<size_t>(mb) << 20);
    int section = 0;
    for (int key = 0; text.size() < (static_cast<size_t>(mb) << 20); ++key) {
        if (keysPerSection == 0 ? key == 0 : key % keysPerSection == 0)
            text += "[Section" + std::to_string(section++) + "]\r\n";
        text += "Key" + std::to_string(key) + " = #" + std::to_string(key % 256) + "#12#34 ; a colour\r\n";
    }
    return text;
}

void BM_LoadFile(benchmark::State& state)
{
    const int mb = static_cast<int>(state.range(0));
    const int keysPerSection = static_cast<int>(state.range(1));
    char path[] = "/tmp/tavk_bench_ini_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no file");
        return;
    }
    const std::string text = MakeIni(mb, keysPerSection);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        std::remove(path);
        state.SkipWithError("file not written");
        return;
    }
    for (auto _ : state) {
        CODIniStore store;
        if (!store.LoadFile(path, 0, nullptr, 0))
            state.SkipWithError("not loaded");
        char value[64];
        benchmark::DoNotOptimize(store.GetString("Section1", "Key1", "", value, sizeof value));
    }
    state.counters["MB_per_s"]
        = benchmark::Counter(static_cast<double>(mb), benchmark::Counter::kIsIterationInvariantRate);
    std::remove(path);
}
BENCHMARK(BM_LoadFile)
    ->Args({ 10, 0 })
    ->Args({ 40, 0 })
    ->Args({ 10, 4 })
    ->Args({ 40, 4 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Every load as a client's one load of its skin: large blocks fresh from the system. Left to
    // move, the allocator's threshold would serve the 10 MB loads from blocks the load before
    // freed and the 40 MB ones (past its reach) from new pages, which is no cost of the store's.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    return bench::RunWithRatios(argc, argv,
        {
            { "BM_LoadFile/40/0", "BM_LoadFile/10/0", 4.5 },
            { "BM_LoadFile/40/4", "BM_LoadFile/10/4", 4.5 },
        });
}

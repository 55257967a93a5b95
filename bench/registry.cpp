// The registry store reading a hive that holds one key nested N deep: the store is reset before
// each read, so the file is parsed again. The time per level should stay flat as N grows.
#include "host/sys/registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string DeepPath(int depth)
{
    std::string path = "Software";
    for (int i = 0; i < depth; ++i)
        path += "\\k" + std::to_string(i % 10);
    return path;
}

void BM_ReadDeepKey(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    char tmpl[] = "/tmp/tavk_bench_reg_XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no folder");
        return;
    }
    setenv("ZEKORA_CONFIG_DIR", tmpl, 1);
    host::ResetRegistryForTest();
    const std::string path = DeepPath(depth);
    HKEY h = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    DWORD v = 1;
    RegSetValueEx(h, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    RegCloseKey(h);
    for (auto _ : state) {
        host::ResetRegistryForTest();
        DWORD got = 0, size = 4;
        HKEY k = nullptr;
        RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k);
        RegQueryValueEx(k, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size);
        RegCloseKey(k);
        benchmark::DoNotOptimize(got);
    }
    state.counters["per_level_us"] = benchmark::Counter(
        static_cast<double>(depth), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    host::ResetRegistryForTest();
    std::system((std::string("rm -rf ") + tmpl).c_str());
}
BENCHMARK(BM_ReadDeepKey)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

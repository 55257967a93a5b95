// Loading the whole default theme for one size class: every picture decoded, the layout read
// (the theme file parsed once, then answered from the host's cache), timings and fonts.
// Run from the program's folder, where the build writes the theme. Target: under 300 ms.
#include "host/display/desktop.h"
#include "table/ThemeManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

namespace {

void InProgramFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (chdir(self.substr(0, self.rfind('/')).c_str()) != 0)
        return;
}

void BM_LoadTheme(benchmark::State& state)
{
    InProgramFolder();
    host::display::EnsureDisplay();
    const bool large = state.range(0) != 0;
    for (auto _ : state) {
        CThemeManager theme;
        if (!theme.Init(nullptr, large ? 1024 : 800, large ? 768 : 600)) {
            state.SkipWithError("the theme did not load");
            break;
        }
    }
}
BENCHMARK(BM_LoadTheme)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

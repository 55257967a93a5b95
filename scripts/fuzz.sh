#!/usr/bin/env bash
# fuzz.sh [seconds] [folder]: builds the fuzzers (pictures, filter interpreter, platform messages,
# skin INI store, resource package, launch arguments, game messages, item replies, the frame
# reader, INI text, resource libraries, help pages, "History") with clang-14 and runs each
# for the given time (default 60 s), from seeds written by make_seeds.
# Fails on the first crash.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
dir=${2:-$root/build-fuzz}
# Absolute from here on: the fuzzers may change their working folder.
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root/fuzz" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
fi
# A failed build shows its errors: the whole log would bury them.
cmake --build "$dir" -- -j"$(nproc)" >"$dir/build.log" 2>&1 || { grep -E -A3 "error|FAILED" "$dir/build.log" | head -60; exit 1; }
export TAVK_DISPLAY=headless SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ZEKORA_CONFIG_DIR="$dir/fuzz-config"
# The caches system libraries keep for the process's life are no leaks of ours.
export LSAN_OPTIONS=suppressions=$root/.ci/lsan.supp
mkdir -p "$ZEKORA_CONFIG_DIR"
for format in bmp gif png jpeg x86 platmsg inistore packfile launch gamemsg itemreply frames ini reslib helppage history; do
  corpus="$dir/corpus/$format"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$dir/crashes/$format"
done
# The resource libraries of the main build, when there is one, seed the library fuzzer.
"$dir/make_seeds" "$dir/corpus" "$root/build/bin/TAVK_Res.dll" "$root/build/platform/odctrls/ODCtrlRes.dll"
for format in bmp gif png jpeg x86 platmsg inistore packfile launch gamemsg itemreply frames ini reslib helppage history; do
  echo "fuzz_$format: ${seconds} s"
  "$dir/fuzz_$format" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/crashes/$format/" "$dir/corpus/$format" 2>"$dir/fuzz_$format.log" ||
    { tail -50 "$dir/fuzz_$format.log"; exit 1; }
  grep -E '^stat::number_of_executed_units' "$dir/fuzz_$format.log" || true
  grep -E 'DONE +cov:' "$dir/fuzz_$format.log" | tail -1 || true
done

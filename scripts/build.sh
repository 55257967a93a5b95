#!/usr/bin/env bash
# build.sh <folder> [cmake options...] [-- targets...]: configures the tree in <folder> (once, and
# again whenever options are given) and builds the targets, all of them by default.
# TAVK_JOBS caps the parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$1
shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
[ $# -gt 0 ] && shift
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
if [ ! -f "$dir/build.ninja" ] || [ ${#options[@]} -gt 0 ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
fi
jobs=${TAVK_JOBS:-$(nproc)}
cmake --build "$dir" "${targets[@]}" -- -j"$jobs" | grep -vE '^\[[0-9]+/[0-9]+\] |^ninja: no work to do\.$' || true
cmake --build "$dir" "${targets[@]}" -- -j"$jobs" >/dev/null

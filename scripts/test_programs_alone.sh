#!/usr/bin/env bash
# test_programs_alone.sh [work folder] [room...]: for each test program (default: all), a fresh
# build folder that builds that program's target alone and runs its tests, so a program that
# reads a generated file it does not depend on fails here. Folders are removed when they pass.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${1:-$root/build-alone}
shift || true
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
rooms=("$@")
if [ ${#rooms[@]} -eq 0 ]; then
    for d in "$root"/tests/*/; do
        rooms+=("$(basename "$d")")
    done
fi
mkdir -p "$work"
failed=()
for room in "${rooms[@]}"; do
    dir=$work/$room
    rm -rf "$dir"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVK_BENCH=OFF >/dev/null
    if ! cmake --build "$dir" --target help | grep "^tests_$room:" >/dev/null; then
        rm -rf "$dir"
        continue
    fi
    echo "tests_$room alone"
    if cmake --build "$dir" --target "tests_$room" -j"$jobs" >"$dir/build.log" 2>&1 &&
        ctest --test-dir "$dir" -L "^$room\$" --no-tests=error -j"$jobs" --timeout 300 >"$dir/ctest.log" 2>&1; then
        grep -E "tests passed" "$dir/ctest.log" || true
        rm -rf "$dir"
    else
        tail -30 "$dir/build.log" "$dir/ctest.log" 2>/dev/null || true
        failed+=("$room")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "test programs that fail alone: ${failed[*]} (folders kept in $work)"
    exit 1
fi

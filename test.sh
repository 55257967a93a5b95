#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; fails when no test is found.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
# The tests on, whatever configured the folder before.
"$root/scripts/build.sh" "$root/build" -DTAVK_TESTS=ON
cd "$root/build"
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 300

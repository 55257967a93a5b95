#!/usr/bin/env bash
# Plays the game hall: installs what is missing, builds, and starts the client with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DTAVK_TESTS=OFF -DTAVK_BENCH=OFF >&2
bin="$root/build/bin"
export ZEKORA_CONFIG_DIR=${ZEKORA_CONFIG_DIR:-$root/build/config}
mkdir -p "$ZEKORA_CONFIG_DIR"
cd "$bin"
exec ./tavk "$@"

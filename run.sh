#!/usr/bin/env bash
# Plays the game hall: installs what is missing, builds, then hands over to scripts/play.sh, which
# prepares the platform folder and the registry stand-in and starts the client from its folder
# with the launch arguments. Without arguments it plays seat 1 against the local table server on
# 127.0.0.1 (port TAVK_PORT, else one the system picks) and three robots, the whole game
# (TAVK_TABLE_OPTIONS, else --full: flowers, the wild tile, countdowns, multipliers).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
# The test script's folder with its options: only the client, the hall and the table server are
# built here.
"$root/scripts/build.sh" "$root/build" -- tavk tavk_hall tavk_tablesrv >&2
exec "$root/scripts/play.sh" "$root/build" "$@"

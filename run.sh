#!/usr/bin/env bash
# Plays the game hall: installs what is missing, builds, prepares the platform folder and the
# registry stand-in, and starts the client from its folder with the launch arguments.
# Without arguments it launches seat 1 against the scripted server on 127.0.0.1, which it starts.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
# The test script's folder with its options: only the client and the hall are built here.
"$root/scripts/build.sh" "$root/build" -- tavk tavk_hall tavk_testserver >&2
bin="$root/build/bin"
export ZEKORA_CONFIG_DIR=${ZEKORA_CONFIG_DIR:-$root/build/config}
"$bin/tavk_hall" "$root/build/platform"

port=${TAVK_PORT:-7700}
if [ $# -eq 0 ]; then
  # seat, user, nickname, two login fields, server host and port, reserved, chat host and port,
  # two chat fields
  set -- 1 player 玩家 - 0 - 127.0.0.1 "$port" - 127.0.0.1 0 - 0
fi
# The scripted server takes the login and lets the client be while it runs.
"$bin/tavk_testserver" --port "$port" "$root/tools/scripts/login.script" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
cd "$bin"
./tavk "$@"

#!/usr/bin/env bash
# play.sh <build folder> [launch arguments...]: plays the game hall from a built tree. It prepares
# the platform folder and the registry stand-in, then starts the client from its folder as a
# child. Without launch arguments it first starts the local table server (port TAVK_PORT, else
# one the system picks; its game options TAVK_TABLE_OPTIONS, else --full) and launches seat 1
# against it; the server stops, by its pid, when the client ends or on Ctrl-C or SIGTERM, and the
# script waits for both.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
bin="$build/bin"
export ZEKORA_CONFIG_DIR=${ZEKORA_CONFIG_DIR:-$build/config}
"$bin/tavk_hall" "$build/platform"

server=
client=
relay=
work=
stop() {
  trap - EXIT INT TERM
  [ -n "$client" ] && kill -TERM "$client" 2>/dev/null || true
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null || true
  [ -n "$client" ] && wait "$client" 2>/dev/null || true
  [ -n "$server" ] && wait "$server" 2>/dev/null || true
  [ -n "$relay" ] && wait "$relay" 2>/dev/null || true
  [ -n "$work" ] && rm -rf "$work"
  return 0
}
trap stop EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

if [ $# -eq 0 ]; then
  work=$(mktemp -d)
  mkfifo "$work/out"
  # The options are words of their own (an empty setting plays the plain table).
  read -r -a table_options <<<"${TAVK_TABLE_OPTIONS---full}"
  "$bin/tavk_tablesrv" --port "${TAVK_PORT:-0}" "${table_options[@]}" >"$work/out" &
  server=$!
  exec 3<"$work/out"
  line=
  read -r -t 10 line <&3 || true
  echo "$line"
  port=${line##*:}
  case $port in
  '' | *[!0-9]*)
    echo "play.sh: the table server printed no port" >&2
    exit 1
    ;;
  esac
  # The server's further lines (seats, hands, its end) reach the terminal as they come.
  cat <&3 &
  relay=$!
  exec 3<&-
  # seat, user, nickname, two login fields, server host and port, reserved, chat host and port,
  # two chat fields
  set -- 1 player 玩家 - 0 - 127.0.0.1 "$port" - 127.0.0.1 0 - 0
fi

cd "$bin"
./tavk "$@" &
client=$!
rc=0
wait "$client" || rc=$?
client=
exit "$rc"

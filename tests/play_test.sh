#!/usr/bin/env bash
# scripts/play.sh on the headless display, as CI runs it from a built tree: the table server's
# port is printed, the client logs in and the table is set up; a SIGTERM to the script then ends
# it, the server and the client within seconds, leaving no process of its session.
# play_test.sh <build folder> <source folder>
set -uo pipefail
build=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAVK_DISPLAY=headless SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TAVK_PORT=0
export ZEKORA_CONFIG_DIR=$work/config
# The build folder as the script takes it, its program folder made of links: the client writes
# its log in the folder it starts in, here, and not into the player's log beside the program.
mkdir -p "$work/build/bin"
for f in "$build"/bin/*; do
  [ "${f##*/}" = Mahjong.log ] || ln -s "$f" "$work/build/bin/"
done
ln -s "$build/platform" "$work/build/platform"
setsid "$root/scripts/play.sh" "$work/build" >"$work/out" 2>&1 &
script=$!

fail() {
  echo "FAIL: $1"
  echo "--- the script's output:"
  cat "$work/out"
  kill -KILL -- "-$script" 2>/dev/null
  exit 1
}
# Waits up to $2 seconds for a line matching $1.
await() {
  for _ in $(seq $(($2 * 10))); do
    grep -qE "$1" "$work/out" && return 0
    sleep 0.1
  done
  fail "no line matching '$1' within $2 s"
}

await '^tavk_tablesrv: listening on 127\.0\.0\.1:[0-9]+$' 10
await '^tavk_tablesrv: logged in player at seat 0$' 30
await '^tavk_tablesrv: table set up$' 30

kill -TERM "$script"
for _ in $(seq 50); do
  kill -0 "$script" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$script" 2>/dev/null && fail "the script still runs 5 s after SIGTERM"
wait "$script"
rc=$?
[ "$rc" -eq 143 ] || fail "the script ended with $rc, not 143"
left=$(pgrep -s "$script" -a || true)
[ -z "$left" ] || fail "processes left: $left"
echo "PASS"

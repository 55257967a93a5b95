#!/usr/bin/env bash
# idle_window.sh [build folder] [seconds]: what an idle table costs in a real window. It starts an
# X server of its own (Xvfb), the local table server and the client for seat 1 as the run script
# does, waits until the table is up, then measures the client's processor time over the seconds
# (default 30) and its resident memory. Targets: under 2 % of one core and under 100 MB. The
# dealt table's memory on the headless display is bench_startup's.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/bench/start_client.sh"
build=$(cd "${1:-$root/build}" && pwd)
secs=${2:-30}
if ! command -v Xvfb >/dev/null; then
  echo "idle_window.sh: Xvfb is missing (scripts/packages.txt lists it)" >&2
  exit 2
fi

begin_work

start_xvfb
export ZEKORA_CONFIG_DIR="$work/config"

start_client idle_window.sh
# The first frames, the start cue and the login's last messages settle first.
sleep 3

ticks() { awk '{print $14 + $15}' "/proc/$client/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$secs"
t1=$(ticks)
rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$client/status")
threads=$(awk '/^Threads:/ {print $2}' "/proc/$client/status")
load=$(cut -d' ' -f1-3 /proc/loadavg)
awk -v t="$((t1 - t0))" -v hz="$hz" -v s="$secs" -v rss="$rss" -v th="$threads" -v load="$load" 'BEGIN {
  cpu = t * 100 / hz / s
  printf "idle table in a window over %d s: %.2f %% of one core (target < 2), VmRSS %.1f MB (target < 100), %d threads; load %s\n", s, cpu, rss / 1024, th, load
  exit (cpu < 2 && rss < 100 * 1024) ? 0 : 1
}'

#!/usr/bin/env bash
# idle_memory.sh [build folder] [minutes] [seconds between samples]: whether an idle table's
# memory stays flat. It starts the local table server and the client for seat 1 on the headless
# display as the run script does, waits until the table is up and settles, then samples the
# client's resident memory (VmRSS) every interval (default 60 s) for the minutes (default 10) and
# prints each sample with its growth since the first. Target: within 1 MB over the whole run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/bench/start_client.sh"
build=$(cd "${1:-$root/build}" && pwd)
minutes=${2:-10}
step=${3:-60}

work=$(mktemp -d)
play=
finish() {
  [ -n "$play" ] && kill -TERM "$play" 2>/dev/null && wait "$play" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

export ZEKORA_CONFIG_DIR="$work/config" TAVK_DISPLAY=headless SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
start_client idle_memory.sh
# The first frames, the start cue and the login's last messages settle first.
sleep 10

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$client/status"; }
first=$(rss)
samples=$((minutes * 60 / step))
printf "idle table, VmRSS every %d s for %d min (load %s)\n" "$step" "$minutes" "$(cut -d' ' -f1-3 /proc/loadavg)"
awk -v kb="$first" 'BEGIN { printf "  %5d s  %8.1f MB\n", 0, kb / 1024 }'
for i in $(seq 1 "$samples"); do
  sleep "$step"
  now=$(rss)
  awk -v t="$((i * step))" -v kb="$now" -v d="$((now - first))" \
    'BEGIN { printf "  %5d s  %8.1f MB  %+7.2f MB\n", t, kb / 1024, d / 1024 }'
done
last=$(rss)
awk -v d="$((last - first))" -v m="$minutes" 'BEGIN {
  printf "growth over %d min: %+.2f MB (target within 1 MB): %s\n", m, d / 1024, (d <= 1024 && d >= -1024) ? "flat" : "GROWS"
}'

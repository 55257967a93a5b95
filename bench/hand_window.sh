#!/usr/bin/env bash
# hand_window.sh [build folder] [idle seconds]: what the table costs in a real window while it
# waits, deals and plays. It starts an X server of its own (Xvfb), the local table server (seeded,
# flowers and the wild tile, no multiplier) and the client for seat 1 as the run script does.
# The idle table: its processor share and the user-interface thread's wake-ups a second over the
# idle seconds (default 20). Then it presses the start button, and the auto-play button once the
# tiles are dealt. The deal (from the press to the wild tile's turn) and the hand played under
# auto-play (from there to the hand's end) each print their processor share, the frames the
# table composed a second and the pixels copied per frame, in whole 1024 x 768 frames (the
# client's counters, which SIGUSR1 has it write to standard error). Targets: at most 1.5 % of
# one core while dealing and while playing, at most one idle wake-up a second.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/bench/start_client.sh"
build=$(cd "${1:-$root/build}" && pwd)
idle=${2:-20}
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "hand_window.sh: $tool is missing (scripts/packages.txt lists it)" >&2
    exit 2
  fi
done

start_window hand_window.sh
export TAVK_TABLE_OPTIONS="--seed 7 --flowers --wild"

start_client hand_window.sh
window=$(xdotool search --sync --pid "$client" | head -1)

# The counters: processor microseconds, frames, pixels copied, compositions, the user-interface
# thread's wake-ups, and of them those at a timer that fell due.
counters() {
  local before
  before=$(grep -c "^TAVK counters:" "$work/play.log" || true)
  kill -USR1 "$client"
  for _ in $(seq 1 100); do
    [ "$(grep -c "^TAVK counters:" "$work/play.log" || true)" -gt "$before" ] && break
    sleep 0.02
  done
  grep "^TAVK counters:" "$work/play.log" | tail -1 | awk -F'[ ,]+' '{print $4, $7, $10, $12, $15, $20}'
}
# Waits (up to 200 s) for a line of the table server; the time it was seen, in microseconds.
await() {
  for _ in $(seq 1 4000); do
    grep -q "$1" "$work/play.log" && break
    sleep 0.05
  done
  grep -q "$1" "$work/play.log" || { echo "hand_window.sh: no \"$1\" from the table server" >&2; exit 1; }
}
now_us() { echo $(($(date +%s%N) / 1000)); }
# The centre of a main-window button in the large layout.
button() {
  awk -F'[=,]' -v key="rcMainButton$1" '$1 == key { print int(($2 + $4) / 2), int(($3 + $5) / 2); exit }' \
    "$build/bin/default.thm"
}
# phase <name> <start us> <start counters> <end us> <end counters>
phase() {
  awk -v name="$1" -v t0="$2" -v t1="$4" -v a="$3" -v b="$5" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    s = (t1 - t0) / 1e6; frames = y[2] - x[2]
    cpu = (y[1] - x[1]) / (t1 - t0) * 100
    printf "%-26s %5.1f s: %5.2f %% of one core (target <= 1.5), %5.1f frames a second, %.3f frame copies a frame\n",
      name, s, cpu, frames / s, (frames > 0 ? (y[3] - x[3]) / frames / (1024 * 768) : 0)
    exit cpu <= 1.5 ? 0 : 1
  }'
}

# The first frames, the start cue and the login's last messages settle first.
sleep 3
status=0
t0=$(now_us)
c0=$(counters)
sleep "$idle"
t1=$(now_us)
c1=$(counters)
awk -v t0="$t0" -v t1="$t1" -v a="$c0" -v b="$c1" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  split(a, x, " "); split(b, y, " ")
  s = (t1 - t0) / 1e6
  due = (y[6] - x[6]) / s; other = (y[5] - x[5] - (y[6] - x[6])) / s
  printf "%-26s %5.1f s: %5.2f %% of one core, %.2f user-interface wake-ups a second, %.2f of them with no timer due (target: at most 1 a second in all); load %s\n",
    "idle table", s, (y[1] - x[1]) / (t1 - t0) * 100, due + other, other, load
  exit other <= 1 ? 0 : 1
}' || status=1

read -r x y < <(button 0)
xdotool mousemove --window "$window" "$x" "$y" click 1
t2=$(now_us)
c2=$(counters)
await "wild tile"
t3=$(now_us)
c3=$(counters)
# The auto-play button takes a click once the own turn has begun.
read -r x y < <(button 14)
for _ in $(seq 1 20); do
  grep -q "auto-play on" "$work/play.log" && break
  xdotool mousemove --window "$window" "$x" "$y" click 1
  sleep 1
done
# The notice that auto-play began waits for its OK, and the hand with it.
sleep 1.5
xdotool key --window "$window" Return
await "hand 1 over"
t4=$(now_us)
c4=$(counters)
phase "deal" "$t2" "$c2" "$t3" "$c3" || status=1
phase "hand under auto-play" "$t3" "$c3" "$t4" "$c4" || status=1
exit $status

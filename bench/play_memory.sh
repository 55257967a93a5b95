#!/usr/bin/env bash
# play_memory.sh [build folder] [--minutes M | --hands N] [--settle N]: what a client playing
# unattended in a real window holds over time. It starts an X server of its own (Xvfb), the local
# table server (TAVK_TABLE_OPTIONS, else "--full --countdown 3") and the client for seat 1 as the
# run script does, presses the ready button once and answers the box that says the time ran out
# (xdotool). From then on nobody plays: the own turns go to the server's auto-play and the result
# window's countdown deals the next hand. The client's resident memory is read four times a second.
#
# At each hand's end it prints the resident memory then, the highest since the hand before, its
# anonymous and file-backed parts, the descriptors and the threads. At the end (after M minutes,
# default 60, or N hands) it prints the growth per hour of resident memory, descriptors and
# threads from the end of the settle hand (default 3) on, a least-squares slope over the hands'
# ends, and the highest resident memory of the whole run. Targets: within 5 MB an hour,
# descriptors and threads flat; over eight hands, at most 90 MB at every moment.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/bench/start_client.sh"
build=$root/build
minutes=60
hands=0
settle=3
while [ $# -gt 0 ]; do
  case $1 in
  --minutes) minutes=$2; shift 2 ;;
  --hands) hands=$2; minutes=0; shift 2 ;;
  --settle) settle=$2; shift 2 ;;
  -*) echo "play_memory.sh: unknown option $1" >&2; exit 2 ;;
  *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)

if ! command -v xdotool >/dev/null; then
  echo "play_memory.sh: xdotool is missing (scripts/packages.txt lists it)" >&2
  exit 2
fi
start_window play_memory.sh
export TAVK_TABLE_OPTIONS=${TAVK_TABLE_OPTIONS---full --countdown 3}
export SDL_AUDIODRIVER=dummy
start_client play_memory.sh

# The ready button (the large layout's rcMainButton0 of the default theme), until the first hand
# is dealt.
for _ in $(seq 1 60); do
  grep -q "hand 1:" "$work/play.log" && break
  win=$(xdotool search --pid "$client" 2>/dev/null | head -1 || true)
  [ -n "$win" ] && xdotool mousemove --window "$win" 407 355 click 1 2>/dev/null || true
  sleep 1
done
if ! grep -q "hand 1:" "$work/play.log"; then
  echo "play_memory.sh: the first hand was never dealt" >&2
  tail -20 "$work/play.log" >&2
  exit 1
fi

kb() { awk -v k="$1" '$1 == k":" {print $2}' "/proc/$client/status" 2>/dev/null || echo 0; }
count() { find "/proc/$client/$1" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
if [ "$hands" -gt 0 ]; then
  what="$hands hands"
else
  what="$minutes min"
fi
printf "unattended play in a window for %s, options \"%s\" (load %s)\n" "$what" "$TAVK_TABLE_OPTIONS" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf "  %5s %7s %9s %9s %9s %9s %5s %7s\n" hand seconds "rss MB" "top MB" "anon MB" "file MB" fds threads

start=$(date +%s)
seen=0
top=0
answered=0
: >"$work/ends"
while kill -0 "$client" 2>/dev/null; do
  # The box of the time-out (OK is its default) holds the records until it is answered.
  timeouts=$(grep -c "the time ran out" "$work/play.log" || true)
  if [ "$timeouts" -gt "$answered" ]; then
    answered=$timeouts
    sleep 1
    win=$(xdotool search --pid "$client" 2>/dev/null | head -1 || true)
    [ -n "$win" ] && xdotool windowfocus "$win" key Return 2>/dev/null || true
  fi
  rss=$(kb VmRSS)
  [ -n "$rss" ] && [ "$rss" -gt "$top" ] && top=$rss
  done_hands=$(grep -c " over" "$work/play.log" || true)
  if [ "$done_hands" -gt "$seen" ]; then
    seen=$done_hands
    t=$(($(date +%s) - start))
    fds=$(count fd)
    threads=$(count task)
    echo "$seen $t $rss $fds $threads" >>"$work/ends"
    awk -v h="$seen" -v t="$t" -v r="$rss" -v m="$top" -v a="$(kb RssAnon)" -v fi="$(kb RssFile)" -v f="$fds" \
      -v th="$threads" 'BEGIN { printf "  %5d %7d %9.1f %9.1f %9.1f %9.1f %5d %7d\n", h, t, r / 1024, m / 1024, a / 1024,
        fi / 1024, f, th }'
    top=0
  fi
  if [ "$hands" -gt 0 ] && [ "$seen" -ge "$hands" ]; then
    # The last hand's result window comes and goes while its countdown runs.
    for _ in $(seq 1 40); do
      rss=$(kb VmRSS)
      [ -n "$rss" ] && [ "$rss" -gt "$top" ] && top=$rss
      sleep 0.25
    done
    break
  fi
  if [ "$minutes" -gt 0 ] && [ $(($(date +%s) - start)) -ge $((minutes * 60)) ]; then
    break
  fi
  sleep 0.25
done
if ! kill -0 "$client" 2>/dev/null; then
  echo "play_memory.sh: the client ended" >&2
  tail -20 "$work/play.log" >&2
  exit 1
fi
hwm=$(kb VmHWM)
awk -v settle="$settle" -v hwm="$hwm" -v last="$top" '
  { h[NR] = $1; t[NR] = $2; r[NR] = $3 / 1024; f[NR] = $4; th[NR] = $5 }
  END {
    n = 0
    for (i = 1; i <= NR; i++)
      if (h[i] >= settle) { n++; x[n] = t[i] / 3600; y1[n] = r[i]; y2[n] = f[i]; y3[n] = th[i] }
    if (n < 2 || x[n] == x[1]) {
      printf "too few hands after hand %d for a growth per hour; highest resident memory %.1f MB\n", settle, hwm / 1024
      exit
    }
    split("", s)
    for (i = 1; i <= n; i++) { sx += x[i]; sxx += x[i] * x[i] }
    d = n * sxx - sx * sx
    for (k = 1; k <= 3; k++) {
      sy = 0; sxy = 0
      for (i = 1; i <= n; i++) {
        y = k == 1 ? y1[i] : k == 2 ? y2[i] : y3[i]
        sy += y; sxy += x[i] * y
      }
      s[k] = (n * sxy - sx * sy) / d
    }
    printf "growth per hour over %d hands (%d to %d, %.0f min): resident memory %+.2f MB, descriptors %+.1f, threads %+.1f\n",
      n, h[NR - n + 1], h[NR], (x[n] - x[1]) * 60, s[1], s[2], s[3]
    printf "resident memory at the hands'"'"' ends %.1f to %.1f MB; highest of the run %.1f MB\n", y1[1], y1[n], hwm / 1024
  }' "$work/ends"

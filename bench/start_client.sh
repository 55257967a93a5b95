# Sourced by the window and idle benchmarks. start_client <name>: starts the local table server
# and the client (scripts/play.sh on $build, its output in $work/play.log), sets play and client
# once the table is set up, and ends the script with the log when it never is.
start_client() {
  "$root/scripts/play.sh" "$build" >"$work/play.log" 2>&1 &
  play=$!
  client=
  for _ in $(seq 1 150); do
    client=$(pgrep -P "$play" -x tavk || true)
    [ -n "$client" ] && grep -q "table set up" "$work/play.log" && break
    sleep 0.1
  done
  if [ -z "$client" ]; then
    echo "$1: the client did not start" >&2
    cat "$work/play.log" >&2
    exit 1
  fi
}

# start_xvfb: an X server of its own (Xvfb) for the client, on display $TAVK_XVFB_DISPLAY when
# that is set (a machine shared by several runs), else on the first free one; its display
# exported; the caller's clean-up ends $xvfb.
start_xvfb() {
  if [ -n "${TAVK_XVFB_DISPLAY:-}" ]; then
    number=$TAVK_XVFB_DISPLAY
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null &
    xvfb=$!
    for _ in $(seq 1 100); do
      [ -S "/tmp/.X11-unix/X$number" ] && break
      sleep 0.1
    done
  else
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
    xvfb=$!
    read -r -t 10 number <"$work/displayfd"
  fi
  export DISPLAY=":$number"
  unset TAVK_DISPLAY SDL_VIDEODRIVER
}

# begin_work: a work folder and the clean-up at exit that ends the client's run and the X server.
begin_work() {
  work=$(mktemp -d)
  xvfb=
  play=
  trap finish EXIT
}
finish() {
  [ -n "$play" ] && kill -TERM "$play" 2>/dev/null && wait "$play" 2>/dev/null || true
  [ -n "$xvfb" ] && kill -TERM "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}

# start_window <name>: a folder of its own ($work) and an X server of its own (Xvfb) for the
# client's window; at the script's exit the client, the server and Xvfb end and the folder goes.
start_window() {
  if ! command -v Xvfb >/dev/null; then
    echo "$1: Xvfb is missing (scripts/packages.txt lists it)" >&2
    exit 2
  fi
  begin_work
  start_xvfb
  export ZEKORA_CONFIG_DIR="$work/config"
}

# Sourced by the idle benchmarks. start_client <name>: starts the local table server and the
# client (scripts/play.sh on $build, its output in $work/play.log), sets play and client once the
# table is set up, and ends the script with the log when it never is.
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

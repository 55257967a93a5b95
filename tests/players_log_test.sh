#!/usr/bin/env bash
# players_log_test.sh record|compare <program folder> <state file>: the player's log beside the
# program, Mahjong.log, as the suite found it, and unchanged once every test has run: no test
# writes into it (each logs into a folder of its own).
set -euo pipefail
log=$2/Mahjong.log
state() {
  if [ -e "$log" ]; then cksum <"$log"; else echo "none"; fi
}
case $1 in
record)
  mkdir -p "$(dirname "$3")"
  state >"$3"
  ;;
compare)
  before=$(cat "$3")
  after=$(state)
  if [ "$before" != "$after" ]; then
    echo "FAIL: the suite changed $log (before: $before; after: $after); its last lines:"
    [ -e "$log" ] && tail -n 5 "$log"
    exit 1
  fi
  echo "PASS"
  ;;
esac

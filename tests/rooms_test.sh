#!/usr/bin/env bash
# rooms_test.sh <check_rooms.sh>: the room check on small trees made here, each with at most one
# include that breaks the order, and on a link list.
set -euo pipefail
check=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree whose includes all keep the order.
base() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree"/{host/base,platform,rules,skin,table,resources,tools,tests/skin}
    cd "$work/tree"
    printf '#pragma once\n' >host/base/types.h
    printf '#include "host/base/types.h"\n' >platform/LogFile.h
    printf '#include "host/base/types.h"\n#include "platform/LogFile.h"\n' >platform/ZKSocket.h
    printf '#include "platform/LogFile.h"\n#include "rules/Tile.h"\n' >rules/Tile.cpp
    printf '#include "platform/ZKSocket.h"\n' >skin/DlgWait.h
    printf '#include "skin/DlgWait.h"\n#include "rules/Tile.h"\n' >table/main.cpp
    printf '#include "host/base/types.h"\n' >resources/Gen.cpp
    printf '#include "table/main.h"\n' >tools/hall.cpp
    printf '#include "table/main.h"\n' >tests/skin/x_test.cpp
}

# expect <name> <0|1> [text the output must hold]
expect() {
    local name=$1 want=$2 text=${3:-} out rc=0
    out=$(bash "$check" "$work/tree" 2>&1) || rc=$?
    if [ $((rc != 0)) -ne "$want" ]; then
        echo "FAIL $name: exit $rc"
        echo "$out"
        failures=$((failures + 1))
    elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
        echo "FAIL $name: no \"$text\" in:"
        echo "$out"
        failures=$((failures + 1))
    fi
}

base
expect "the order kept" 0

base
printf '#include "host/base/types.h"\n\n#include "skin/DlgWait.h"\n' >>platform/ZKSocket.h
expect "platform includes skin" 1 'platform/ZKSocket.h:5: platform includes skin (skin/DlgWait.h)'

base
printf '#include "platform/ZKSocket.h"\n' >>rules/Tile.cpp
expect "rules includes platform beside it" 1 'rules/Tile.cpp:3: rules includes platform (platform/ZKSocket.h)'

base
printf '#include "platform/ZKSocket.h"\n' >platform/LogFile.h
expect "the log includes the rest of platform" 1 'platform/LogFile.h:1: log includes platform'

base
printf '  #  include "platform/LogFile.h"\n' >resources/Gen.cpp
expect "a generator includes the log" 1 'resources/Gen.cpp:1: resources includes log'

base
printf '#include "table/main.h"\n' >host/base/types.h
expect "host includes table" 1 'host/base/types.h:1: host includes table'

# Link lines as CMake writes them.
printf 'host Threads::Threads\nlog host\nplatform host log\nskin platform host\ntable skin platform rules\n' >"$work/links"
if ! bash "$check" --links "$work/links" >/dev/null 2>&1; then
    echo "FAIL links in order refused"
    failures=$((failures + 1))
fi
printf 'platform host log $<LINK_ONLY:skin>\n' >>"$work/links"
out=$(bash "$check" --links "$work/links" 2>&1) && {
    echo "FAIL platform linking skin passed"
    failures=$((failures + 1))
}
grep -qF 'platform links skin' <<<"$out" || {
    echo "FAIL no \"platform links skin\" in: $out"
    failures=$((failures + 1))
}

[ $failures -eq 0 ] && echo "room check: every case as expected"
exit $((failures > 0))

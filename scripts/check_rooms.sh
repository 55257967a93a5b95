#!/usr/bin/env bash
# check_rooms.sh [tree]: fails, printing file, line and both rooms, where a product room includes
# a room that is not below it. The tree defaults to this checkout.
# check_rooms.sh --links FILE: the same rule over CMake link lines ("target lib lib..." a line).
# check_rooms.sh --rooms: prints the room names, lowest first.
set -euo pipefail

# The rooms, lowest first: name, level, where its files live (a folder, or a file stem inside
# one; the longest match wins). A room may use rooms of a lower level only, so two rooms of one
# level never use each other. The generators in resources/ may use host alone. tools/, bench/,
# fuzz/ and tests/ are no rooms: they may use anything.
rooms='
host      0 host/
log       1 platform/LogFile.
resources 1 resources/
rules     2 rules/
platform  2 platform/
skin      3 skin/
odctrl    4 odctrl/
table     5 table/
windows   6 windows/
'

# The awk program that knows the table: roomOf(path) and levelOf[name].
read -r -d '' lib <<'AWK' || true
BEGIN {
    n = split(table, lines, "\n")
    for (i = 1; i <= n; ++i) {
        if (split(lines[i], f, " ") < 3)
            continue
        levelOf[f[1]] = f[2]
        prefixOf[f[1]] = f[3]
        order[++count] = f[1]
    }
}
function roomOf(path,    best, bestLen, i, r, p) {
    best = ""
    bestLen = 0
    for (i = 1; i <= count; ++i) {
        r = order[i]
        p = prefixOf[r]
        if (substr(path, 1, length(p)) == p && length(p) > bestLen) {
            best = r
            bestLen = length(p)
        }
    }
    return best
}
function allowed(from, to) {
    return from == to || levelOf[to] < levelOf[from]
}
AWK

mode=tree
case ${1:-} in
--rooms)
    awk -v table="$rooms" "$lib"'BEGIN { for (i = 1; i <= count; ++i) print order[i] }'
    exit 0
    ;;
--links)
    mode=links
    links=${2:?--links needs a file}
    ;;
esac

if [ "$mode" = links ]; then
    awk -v table="$rooms" "$lib"'
    {
        from = $1
        if (!(from in levelOf))
            next
        for (i = 2; i <= NF; ++i) {
            to = $i
            gsub(/^\$<LINK_ONLY:|>$/, "", to)
            if ((to in levelOf) && !allowed(from, to)) {
                printf "%s: %s links %s\n", FILENAME, from, to
                bad = 1
            }
        }
    }
    END { exit bad }' "$links" || { echo "room check: a room links a room that is not below it" >&2; exit 1; }
    exit 0
fi

tree=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$tree"
dirs=()
for d in $(awk -v table="$rooms" "$lib"'BEGIN { for (i = 1; i <= count; ++i) print prefixOf[order[i]] }' |
    sed 's|/.*||' | sort -u); do
    [ -d "$d" ] && dirs+=("$d")
done
[ ${#dirs[@]} -gt 0 ] || { echo "room check: no room in $tree" >&2; exit 1; }

# file:line:text of every quoted include that names a folder.
{ grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' --include='*.inc' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "${dirs[@]}" || true; } |
    awk -v table="$rooms" "$lib"'
    {
        file = $0
        sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2)
        line = rest
        sub(/:.*/, "", line)
        inc = rest
        sub(/^[^"]*"/, "", inc)
        sub(/".*/, "", inc)
        from = roomOf(file)
        to = roomOf(inc)
        if (from != "" && to != "" && !allowed(from, to)) {
            printf "%s:%s: %s includes %s (%s)\n", file, line, from, to, inc
            bad = 1
        }
    }
    END { exit bad }' || { echo "room check: a room includes a room that is not below it" >&2; exit 1; }

#!/usr/bin/env bash
# check_packages.sh <build folder>...: every system header and library that the builds in these
# folders used (the compiler's dependency records, which ninja keeps, and the link lines) must
# come from a Debian package that scripts/packages.txt names or pulls in: the listed packages
# with their Depends and Pre-Depends, as setup.sh installs them (without recommends). Fails,
# naming each package and a file of it, where one does not, and for a file that no package holds
# (installed by hand); so a package put on one machine by hand cannot hide a missing line.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
list=$here/packages.txt
# The project's own files, whichever of its folders a build was configured from (the fuzzers'
# build is configured from fuzz/).
root=$(cd "$here/.." && pwd)
[ $# -gt 0 ] || {
  echo "usage: check_packages.sh <build folder>..." >&2
  exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files the builds read from outside their source and build folders.
: >"$work/files"
for dir in "$@"; do
  build=$(cd "$dir" && pwd)
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  [ -n "$source" ] && [ -n "$cxx" ] || {
    echo "check_packages: $build is no configured build folder" >&2
    exit 2
  }
  ninja -C "$build" -t deps | awk '/^    \// { print $1 }' >"$work/used"
  # Link lines: libraries by path, and -l names as the compiler's driver finds them.
  ninja -C "$build" -t commands | tr ' ' '\n' >"$work/words"
  grep -E '^/.*\.(so|a)(\.[0-9]+)*$' "$work/words" >>"$work/used" || true
  for name in $(sed -n 's/^-l//p' "$work/words" | sort -u); do
    found=
    for file in "lib$name.so" "lib$name.a"; do
      path=$("$cxx" -print-file-name="$file")
      if [ "${path#/}" != "$path" ]; then
        found=$path
        break
      fi
    done
    if [ -z "$found" ]; then
      echo "check_packages: the link line's -l$name is no library the compiler finds" >&2
      exit 1
    fi
    echo "$found" >>"$work/used"
  done
  grep -v -e "^$source/" -e "^$build/" -e "^$root/" "$work/used" >>"$work/files" || true
done
sort -u "$work/files" -o "$work/files"

# What the list installs.
mapfile -t listed < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list" | grep -v '^$')
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances "${listed[@]}" 2>/dev/null | grep -v '^ ' | sed 's/:.*//' | sort -u >"$work/allowed"

# The owner of each file: dpkg knows merged-/usr files under the name they were packaged with.
owners() {
  dpkg-query -S "$@" 2>/dev/null | grep -v '^diversion ' || true
}
owners $(cat "$work/files") >"$work/owned"
sed 's/.*: //' "$work/owned" | sort -u >"$work/found"
comm -23 "$work/files" "$work/found" >"$work/unowned"
: >"$work/nowhere"
while read -r file; do
  real=$(realpath -m "$file")
  alias=$file
  case $file in
  /usr/lib/*) alias=${file#/usr} ;;
  /lib/*) alias=/usr$file ;;
  esac
  line=$(owners "$real" "$alias" | head -n 1)
  if [ -n "$line" ]; then
    echo "${line%%: *}: $file" >>"$work/owned"
  else
    echo "$file" >>"$work/nowhere"
  fi
done <"$work/unowned"

# A file is fine when one of its owners is installed by the list; else its first owner is named.
awk 'NR == FNR { allowed[$1] = 1; next }
{
    i = index($0, ": "); file = substr($0, i + 2); n = split(substr($0, 1, i - 1), pkgs, ", ")
    for (k = 1; k <= n; ++k) { sub(/:.*/, "", pkgs[k]); if (pkgs[k] in allowed) next }
    print pkgs[1], file
}' "$work/allowed" "$work/owned" | sort >"$work/missing"
failures=0
while read -r pkg; do
  files=$(awk -v p="$pkg" '$1 == p { print $2 }' "$work/missing")
  count=$(wc -l <<<"$files")
  echo "check_packages: scripts/packages.txt neither names nor pulls in $pkg, whose $(head -n 1 <<<"$files")" \
    "the build used$([ "$count" -gt 1 ] && echo " (and $((count - 1)) more of its files)")"
  failures=$((failures + 1))
done < <(cut -d' ' -f1 "$work/missing" | uniq)
while read -r file; do
  echo "check_packages: no Debian package holds $file, which the build used"
  failures=$((failures + 1))
done <"$work/nowhere"
[ "$failures" -eq 0 ] || exit 1
echo "check_packages: $(wc -l <"$work/files") system headers and libraries, each from a package that" \
  "scripts/packages.txt names or pulls in"

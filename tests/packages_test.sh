#!/usr/bin/env bash
# packages_test.sh <source folder> <build folder>: the package check passes on this build, and a
# copy of it whose list lacks a line the build needs (libturbojpeg0-dev, whose header the picture
# code includes and which no other listed package pulls in) fails and names that package.
set -uo pipefail
root=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! out=$(bash "$root/scripts/check_packages.sh" "$build" 2>&1); then
  echo "FAIL: the check fails on this build:"
  echo "$out"
  exit 1
fi
mkdir "$work/scripts"
cp "$root/scripts/check_packages.sh" "$work/scripts/"
grep -vx 'libturbojpeg0-dev' "$root/scripts/packages.txt" >"$work/scripts/packages.txt"
out=$(bash "$work/scripts/check_packages.sh" "$build" 2>&1)
rc=$?
if [ "$rc" -ne 1 ] || ! grep -q 'neither names nor pulls in libturbojpeg0-dev, whose /usr/include/turbojpeg.h' <<<"$out"; then
  echo "FAIL: without its line the check ended with $rc:"
  echo "$out"
  exit 1
fi
echo "PASS"

#!/usr/bin/env bash
# N001's lot 1: the rooms from its saved room grid and from its walls part the quarters alike,
# room numbers included, and the one wall loop closes its room.
set -euo pipefail
maker="$1" shape="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
out=$("$shape" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package")
echo "$out"
# The ground floor's map of each, and the house's room.
saved=$(awk '/^rooms from the saved room grid/{f=1;next} /^  level 1/{f=0} f' <<<"$out" | grep -E '^    [0-9a-zA-Z./]+$')
walls=$(awk '/^rooms from the walls/{f=1;next} /^  room /{f=0} f' <<<"$out" | grep -E '^    [0-9a-zA-Z./]+$')
test -n "$saved"
test "$saved" = "$walls" || { echo "the two room maps differ"; exit 1; }
test "$(grep -c '^  room 1: level 0, 64 quarters$' <<<"$out")" = 2
grep -q '^  room 0: .*reaches the lot edge$' <<<"$out"
grep -qF '  face 0: 4 walls, level 0: (8,8) (12,8) (12,12) (8,12)' <<<"$out"

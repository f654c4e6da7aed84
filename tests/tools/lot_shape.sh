#!/usr/bin/env bash
# N001's lot 1: the rooms from its saved room grid and from its walls part the quarters alike,
# room numbers included, and the wall loops close the two rooms and the house around them.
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
test "$(grep -c '^  room 2: level 0, 80 quarters$' <<<"$out")" = 2
grep -q '^  room 0: .*reaches the lot edge$' <<<"$out"
grep -qF '  face 0: 6 walls, level 0: (8,8) (12,8) (14,8) (14,14) (8,14) (8,12)' <<<"$out"
grep -qF '  face 1: 4 walls, level 0: (12,8) (8,8) (8,12) (12,12)' <<<"$out"
grep -qF '  face 2: 6 walls, level 0: (12,8) (12,12) (8,12) (8,14) (14,14) (14,8)' <<<"$out"

# Lot 3 with its street edge (the lot byte 1): the parting wall's diagonal piece splits one tile
# between the two rooms, the upper floor over the west room is open to the sky while the roof
# covers the east room, and the placement grids refuse where they should.
out3=$("$shape" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot3.package" 1)
echo "$out3"
has() { grep -qxF -- "$1" <<<"$out3" || { echo "expected: $1"; exit 1; }; }
has "rooms from the walls: 20 x 20 tiles, 1 levels from 0, 3 rooms"
has "    00111/22000000000000"
has "  room 1: level 0, 82 quarters"
has "  room 2: level 0, 62 quarters"
has "  room 0: level 0, 1456 quarters, reaches the lot edge"
has "  face 1: 6 walls, level 0: (8,2) (2,2) (2,5) (5,5) (6,6) (8,6)"
levels=$(awk '/^open quarters/{f=1;next} /^one-tile/{f=0} f' <<<"$out3")
test "$(sed -n 4p <<<"$levels")" = "    ..#######..........."   # level 0: the house covered
test "$(sed -n 25p <<<"$levels")" = "    ..../####..........."   # level 1: the upper floor open, the roof over the east room
refusals=$(awk '/^one-tile refusals/{f=1;next} f' <<<"$out3")
ground=$(awk '/^  level 0/{f=1;next} /^  level 1/{f=0} f' <<<"$refusals")
upper=$(awk '/^  level 1/{f=1;next} f' <<<"$refusals")
grep -qE '^ +145 ' <<<"$ground"                                   # the flooded first corner
grep -qE '^( +[0-9]+){9} +144 +144 ' <<<"$ground"                 # platforms 3 and 5; 4 refuses nothing of its own
test "$(tail -1 <<<"$ground" | tr -s ' ' '\n' | grep -c '^18$')" = 20   # the sloping back row
grep -qE '(^| )159( |$)' <<<"$ground"                               # the street's band
grep -qE '^ +143 +143 +\. +\. +\. +143' <<<"$upper"                 # the carried upper floor

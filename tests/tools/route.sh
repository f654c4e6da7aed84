#!/usr/bin/env bash
# orvane-route on the sample install: it ends well, prints one line per routed level with its leaf
# count, a line for every routing slot of the sample chair, and writes a PNG picture of the levels.
set -euo pipefail
maker="$1" route="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
cd "$dir"
out=$("$route" "$dir/sample/install/The Sims 2" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package")
echo "$out"
levels=$(grep -cE '^level -?[0-9]+: [1-9][0-9]* leaves$' <<<"$out")
[ "$levels" -ge 1 ]
grep -q '^route to object 1 slot 0: ' <<<"$out"
grep -q '^route to object 1 slot 1: ' <<<"$out"
# The simulation's own hooks: a route to the chair's routing slot, and the lamp allowed in the
# room, refused for the wall (8) and off the lot (2).
grep -qE '^hooks: route to object 1 slot 0: [1-9][0-9]* points, failure 0$' <<<"$out"
grep -q '^hooks: SampleFloorLamp at (10.5, 9.5): allowed$' <<<"$out"
grep -q '^hooks: SampleFloorLamp at (11.9, 9.5): refused 8$' <<<"$out"
grep -q '^hooks: SampleFloorLamp at (-3.5, 8.5): refused 2$' <<<"$out"
[ -s route.png ]
# The PNG signature and an image header of the size of the levels drawn side by side.
[ "$(head -c 8 route.png | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]
[ "$(head -c 16 route.png | tail -c 4)" = "IHDR" ]
width=$((16#$(head -c 20 route.png | tail -c 4 | od -An -tx1 | tr -d ' \n')))
[ "$width" -gt 0 ]

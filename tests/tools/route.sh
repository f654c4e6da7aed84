#!/usr/bin/env bash
# orvane-route on the sample install: it ends well, prints one line per routed level with its leaf
# count, a line for every routing slot of the sample chair, and writes a PNG picture of the levels.
set -euo pipefail
maker="$1" route="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
cd "$dir"
# Leaves asked for: the door opening in the room's west wall, the wall beside it, the road floor,
# bare ground, a fence post and its margin, and the room's floor.
out=$("$route" "$dir/sample/install/The Sims 2" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" \
      route.png 8.0,9.5 8.0,10.5 15,15 5,5 1.0,4.0 1.0,4.2 10.5,10.5)
echo "$out"
levels=$(grep -cE '^level -?[0-9]+: [1-9][0-9]* leaves$' <<<"$out")
[ "$levels" -ge 1 ]
grep -q '^route to object 1 slot 0: ' <<<"$out"
grep -q '^route to object 1 slot 1: ' <<<"$out"
expect() { grep -qxF -- "$1" <<<"$out" || { echo "expected: $1"; exit 1; }; }
blocked=3.40282e+38
expect "leaf at (8.00, 9.50): class 0, cost 1"
expect "leaf at (8.00, 10.50): class 15, cost $blocked"
expect "leaf at (15.00, 15.00): class 0, cost 4"
expect "leaf at (5.00, 5.00): class 0, cost 1.3"
expect "leaf at (1.00, 4.00): class 15, cost $blocked"
expect "leaf at (1.00, 4.20): class 14, cost $blocked"
expect "leaf at (10.50, 10.50): class 0, cost 1"
expect "door opening of object 6 at (8.00, 9.50): class 0, cost 1"
# From the yard a Sim reaches the chair's routing slot through the door, on the best goal.
grep -qE '^route from the corner to object 1 slot 0: [1-9][0-9]* points to .* \(the best\), through doors 6$' <<<"$out"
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
# Lot 3's flooded corner: the water tile and the margin around it.
out=$("$route" "$dir/sample/install/The Sims 2" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot3.package" \
      route3.png 0.5,0.5 1.1,1.1 1.5,1.5)
echo "$out"
expect "leaf at (0.50, 0.50): class 15, cost $blocked"
expect "leaf at (1.10, 1.10): class 14, cost $blocked"
expect "leaf at (1.50, 1.50): class 0, cost 1.3"

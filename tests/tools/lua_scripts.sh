#!/usr/bin/env bash
# The sample install's object scripts load into the sample lot's simulation: the modules in
# order, their problems, and every script's outcome over the lot's World.
set -euo pipefail
maker="$1" scripts="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
out=$("$scripts" "$dir/sample/install" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package")
echo "$out"
# Everything but the lot line, whose object count follows the sample lot.
got=$(grep -v '^lot: N001_Lot1.package (' <<<"$out")
expected="object scripts: objectscripts.package (3 modules, 7 scripts)
unreadable: script 28674: luascript: not a compiled Lua chunk
module SampleModule
module SampleHelpers
module SampleRefusing
problem: module SampleModule: luascript: not a compiled Lua chunk
problem: module SampleRefusing: needs KissingPointsUnlock
script SampleLoop: returned true
script SampleBits: returned true
script SampleState: returned true
script SampleName: object error 0x9B, returned false
script SampleObjects: returned true
script SampleLotSize: returned true
script SampleLotType: returned true"
[ "$got" = "$expected" ] || { echo "unexpected output"; exit 1; }
grep -q '^lot: N001_Lot1.package (' <<<"$out"

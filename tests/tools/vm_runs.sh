#!/usr/bin/env bash
# The sample objects' behaviour code runs: each object's init returns true, its main
# thread goes to sleep, and an adult Sim is offered the object's interactions in table
# order, without the one whose check tree refuses.
set -euo pipefail
maker="$1" runs="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
out=$("$runs" "$dir/sample/install/The Sims 2/TSData/Res/Objects/objects.package")
echo "$out"
expect() { grep -qxF -- "$1" <<<"$out" || { echo "expected: $1"; exit 1; }; }
expect "SamplePersonTemplate: main sleeping after 2 steps"
expect "SampleDiningChair (0x5A3C0001): init returned true after 5 steps"
expect "  main sleeping after 6 steps"
expect "  pie menu of an adult Sim: Sit, Move/Closer, Move/Away, Stand On"
expect "  pie menu of an adult Sim: Turn On, Turn Off"
expect "  pie menu of an adult Sim: Water"
expect "SampleEndTable (0x5A3C0004): init returned true after 1 steps"
expect "Sample Counter (0x5A3C0050): init returned true after 2 steps"
# With the build and buy objects' counter, mug, table part, stair piece and other mug, and the
# modular stair kind's five pieces.
expect "Sample Stair Landing (0x5A3C0160): init returned true after 2 steps"
test "$(grep -c "init returned true" <<<"$out")" = 15
test "$(grep -c "main sleeping after 6 steps" <<<"$out")" = 3

#!/usr/bin/env bash
# The lot viewer's picture of the sample lot in child processes under Xvfb: written, of the asked
# size, the same on a second run, at least 5% of it drawn over the clear colour, with the line of
# what the lot lacks; the lot's colours walls up, cut away and down, and lot 2's; a lot package
# that can't be read ends with exit 1.
set -euo pipefail
maker="$1" orvane="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
lot="$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"
shot() {
    rm -rf "$dir/logs"
    local picture="$1"
    shift
    timeout 60 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$dir/sample/install" "$lot" \
        --shot "$picture" -0.785 0.7 30 --size 640 480 "$@"
    grep -qF "wrote $picture" "$dir"/logs/*.log
    # The lot scene draws the eight saved objects of the lot: the two chairs, the lamp, the two
    # doors, the television, the window and the swing, and the walls of its two rooms.
    grep -qF "8 objects, 8 walls, 1 roofs" "$dir"/logs/*.log
}
shot "$dir/a.png"
# Lot 1 holds an object whose definition the install lacks: the log names it in one line.
grep -qF "the install lacks what this lot needs: 1 object without its definition (no definition for 0x5A3CFFFF SampleLostObject)" "$dir"/logs/*.log
shot "$dir/b.png"
python3 - "$(dirname "$0")" "$dir/a.png" "$dir/b.png" <<'PY'
import sys
sys.path.insert(0, sys.argv.pop(1))
from lot_picture import pixels

w, h, bpp, a = pixels(sys.argv[1])
_, _, _, b = pixels(sys.argv[2])
assert (w, h) == (640, 480), (w, h)
assert max(abs(x - y) for x, y in zip(a, b)) <= 1, "the second run differs"
clear = a[:3]
differ = sum(1 for i in range(0, len(a), bpp) if a[i:i + 3] != clear)
share = 100.0 * differ / (w * h)
print(f"640 x 480, {share:.1f}% of the pixels differ from the clear colour")
# The lot's ground, floor and walls fill far more than this; wall edges alone stay under 1%.
assert share >= 5.0, f"only {share:.1f}% of the pixels differ from the clear colour"
PY
# The lot's colours walls up with the roof on the walls, and on the ground storey cut away and down.
python3 "$(dirname "$0")/lot_picture.py" "$dir/a.png" up
shot "$dir/cutaway.png" --walls cutaway --level 1
python3 "$(dirname "$0")/lot_picture.py" "$dir/cutaway.png" cutaway
shot "$dir/down.png" --walls down --level 1
python3 "$(dirname "$0")/lot_picture.py" "$dir/down.png" down
# Lot 2 walls up: its roof and its pool sunk into the yard without a hole in the ground.
timeout 60 "$orvane" --log-folder "$dir/logs2" --no-crash-dialog "$dir/sample/install" \
    "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot2.package" --shot "$dir/lot2.png" -0.785 0.7 30 --size 640 480
python3 "$(dirname "$0")/lot_picture.py" "$dir/lot2.png" pool
printf 'not a package' >"$dir/bad.package"
set +e
timeout 60 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$dir/sample/install" "$dir/bad.package" --shot "$dir/c.png"
rc=$?
set -e
[ "$rc" = 1 ] && [ ! -e "$dir/c.png" ]
echo "lot shots passed"

#!/usr/bin/env bash
# The pie menu played with the mouse in child processes under Xvfb, on copies of the sample save
# folder: lot 1's lower storey, a move, press and release on the dining chair. The shot shows its
# labels where the layout puts them (Sit and the Move sub-menu in the first level's blue, Stand On
# in the greyed grey); a release on Move opens the sub-menu, one on its first label (the chair's
# entry 1, "Move/Closer") queues it for the selected Sim, and the saved lot keeps it queued.
set -euo pipefail
lot_road_options=(--size 640 480 --key-at 1.5 PageDown)
# shellcheck source=lot_road.sh
source "$(dirname "$0")/lot_road.sh" "$@"
# A click: a move, and half a second later (frames for the hover to find the object under the
# pointer, even on a loaded machine) the press and release, at a window point.
click() { awk -v t="$1" -v x="$2" -v y="$3" 'BEGIN { printf "--mouse-at %g 1 %d %d --mouse-at %g 0 %d %d --mouse-at %g 2 %d %d", t, x, y, t + 0.5, x, y, t + 0.7, x, y }'; }
# Each "x y LOOK" of the arguments is a pixel of the picture of that look: "blue" the first level's
# labels, "green" a sub-menu's, "teal" a sub-menu's over the live panel's blue, "grey" a greyed
# label (the pictures are drawn over the lot and the panels).
looks() {
    python3 - "$here" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import lot_picture
w, h, bpp, a = lot_picture.pixels(sys.argv[2])
v = sys.argv[3:]
for k in range(0, len(v), 3):
    x, y, look = int(v[k]), int(v[k + 1]), v[k + 2]
    r, g, b = (int(c) for c in a[(y * w + x) * bpp:(y * w + x) * bpp + 3])
    seen = {"blue": b > r + 60 and b > g + 50, "green": g > r + 50 and g > b + 10,
            "teal": g > r + 50 and b > r + 50 and abs(g - b) < 30,
            "grey": max(r, g, b) - min(r, g, b) < 10 and 70 < r < 130}[look]
    assert seen, f"({x}, {y}) is {(r, g, b)}, not {look}"
PY
}
# The chair is clicked on its back, which the Sims standing before it leave uncovered.
chair="3 312 224"

# The times leave a loaded machine seconds to show the lot and its lower storey before each click.
# The chair's menu: Sit on top, Move on the right, Stand On greyed on the left, each a label of
# its level's colour at its box around the click point.
# shellcheck disable=SC2046
run --run 4 $(click ${chair}) --shot "$dir/pie.png"
grep -qF 'step: view: storey 1' "$dir/log" || { cat "$dir/log"; fail "not on the lower storey"; }
looks "$dir/pie.png" 292 116 blue 432 248 blue 162 248 grey ||
    fail "the chair's labels are not at their boxes"

# Move opens its sub-menu (the sub-menu level's green over and under its centre label, the lower
# one over the live panel), and its first label queues "Move/Closer" for the selected Sim.
# shellcheck disable=SC2046
run --run 5 $(click ${chair}) $(click 4 410 258) --shot "$dir/sub.png"
looks "$dir/sub.png" 384 154 green 384 362 teal 387 248 blue || fail "no sub-menu of Move"
# shellcheck disable=SC2046
run --run 6 $(click ${chair}) $(click 4 410 258) $(click 5 409 164) --save-lot --shot "$dir/chosen.png"
grep -qF 'is told to "Move/Closer" on SampleDiningChair 1' "$dir/log" || { cat "$dir/log"; fail "nothing queued"; }
sim=$(sed -nE 's/.*step: Sim ([0-9]+) is told to "Move\/Closer".*/\1/p' "$dir/log" | head -1)
grep -qF 'saved the lot:' "$dir/log" || { cat "$dir/log"; fail "the lot was not saved"; }
ORVANE_ROAD_INSTALL="$install/The Sims 2" ORVANE_ROAD_CHECK="queued $sim Move/Closer" \
    ORVANE_ROAD_LOT="$dir/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" \
    "$app_tests" --gtest_filter=RoadSaved.* --gtest_brief=1 >"$dir/saved" 2>&1 || { cat "$dir/saved"; fail "not kept queued"; }
grep -q "1 test" "$dir/saved" && ! grep -q SKIPPED "$dir/saved" || { cat "$dir/saved"; fail "not checked"; }
echo ok

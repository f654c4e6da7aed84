#!/usr/bin/env bash
# The phone book played with the mouse in a child process under Xvfb, on a copy of the sample save
# folder: lot 1 runs (--unpaused) until the sample phone asks whom of the household to call; the
# phone book opens over the lot and pauses it. A click on the second tile and on Call answers the
# phone, the lot runs again, and the saved lot's phone holds the called Sim's id.
set -euo pipefail
lot_road_options=(--size 640 480 --unpaused)
# shellcheck source=lot_road.sh
source "$(dirname "$0")/lot_road.sh" "$@"
click() { awk -v t="$1" -v x="$2" -v y="$3" 'BEGIN { printf "--mouse-at %g 1 %d %d --mouse-at %g 0 %d %d --mouse-at %g 2 %d %d", t, x, y, t + 0.1, x, y, t + 0.2, x, y }'; }
# "x y LOOK": the dialog's light panel, its selected tile's blue or an unselected tile's pale blue.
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
    seen = {"selected": b > r + 80 and b > g + 60 and r < 120, "tile": b > 220 and 150 < r < 200,
            "panel": b > 200 and r > 180 and g > 190}[look]
    assert seen, f"({x}, {y}) is {(r, g, b)}, not {look}"
PY
}
# The dialog is 460 x 320, in the middle of the 640 x 480 window: its tiles from (110, 134), 52 wide.
tile1="188 160" call="385 375"

# After 120 ticks of the running lot (5 s, later on a loaded machine, which ticks slower) the request
# opens the phone book over it, which it pauses; the first tile selected.
run --run 20 --shot "$dir/asked.png"
grep -qF 'step: paused' "$dir/log" || { cat "$dir/log"; fail "the phone book did not pause the lot"; }
! grep -qF 'phone book: its UI script is missing' "$dir/log" || fail "no phone book script"
looks "$dir/asked.png" 300 100 panel 136 160 selected 188 160 tile || fail "no phone book with its first tile chosen"

# The second tile and Call: the lot runs again and the saved phone holds the second Sim, 5 (the
# couple's names are alike, so the rows keep the request's order: 4, then 5).
# shellcheck disable=SC2046
run --run 22 $(click 20 ${tile1}) $(click 20.5 ${call}) --save-lot --shot "$dir/called.png"
sed -n '/step: paused/,$p' "$dir/log" | grep -qF 'step: unpaused' || { cat "$dir/log"; fail "the lot was left paused"; }
grep -qF 'saved the lot:' "$dir/log" || { cat "$dir/log"; fail "the lot was not saved"; }
ORVANE_ROAD_INSTALL="$install/The Sims 2" ORVANE_ROAD_CHECK="called 11 5" \
    ORVANE_ROAD_LOT="$dir/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" \
    "$app_tests" --gtest_filter=RoadSaved.* --gtest_brief=1 >"$dir/saved" 2>&1 || { cat "$dir/saved"; fail "not called"; }
grep -q "1 test" "$dir/saved" && ! grep -q SKIPPED "$dir/saved" || { cat "$dir/saved"; fail "not checked"; }
echo ok

#!/usr/bin/env bash
# Lot 1 comes alive on screen, in child processes under Xvfb on copies of the sample save folder:
# the game runs unpaused for one second and for twenty-two, each run saving the lot and writing its
# picture. In both pictures each Sim's outfit shows in its own flat colour (the husband's blue,
# the wife's yellow); the wife, queued to walk to the dining chair, has moved in the picture and in
# the saved lot; the swing's violet strip has swung.
# Arguments: the sample maker, the game and orvane-lot-sim.
set -euo pipefail
# The lower storey with its walls down, seen from the west (yaw, pitch and distance), the wife's way
# in from the yard and the swing beside it in the picture, above the live panel.
lot_road_options=(--size 640 480 --unpaused --key-at 0.3 PageDown --key-at 0.5 End --view 0.5 0.9 24)
# shellcheck source=lot_road.sh
source "$(dirname "$0")/lot_road.sh" "$1" "$2" ""
lot_sim="$3"
lot="$dir/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"
# The wife's saved place, "x y", as the lot simulation reads it back.
place() {
    "$lot_sim" "$install" "$lot" 0 1 |
        sed -nE 's/.*object 5 0x8D1E0002 SampleWife at \(([0-9.-]+), ([0-9.-]+), [0-9]+\).*/\1 \2/p'
}
# The sample phone asks whom to call after 120 ticks of the running lot, and its phone book pauses
# the lot over the dining room (later on a loaded machine, whose long frames slow the lot's clock):
# the longer run cancels it at 20 s, as the phone road answers it, and the lot runs on with the wife
# at the chair.
cancel=(--mouse-at 20 1 484 375 --mouse-at 20.1 0 484 375 --mouse-at 20.2 2 484 375)
for seconds in 1 22; do
    extra=()
    [[ $seconds == 1 ]] || extra=("${cancel[@]}")
    run --run "$seconds" "${extra[@]}" --save-lot --shot "$dir/shot$seconds.png"
    grep -qF 'saved the lot:' "$dir/log" || { cat "$dir/log"; fail "the lot was not saved after $seconds s"; }
    place >"$dir/place$seconds"
    test -s "$dir/place$seconds" || fail "no saved place of the wife after $seconds s"
done
python3 - "$here" "$dir/shot1.png" "$dir/shot22.png" "$(cat "$dir/place1")" "$(cat "$dir/place22")" <<'PY'
import colorsys
import math
import sys

sys.path.insert(0, sys.argv[1])
import lot_picture

# The flat colours by hue (degrees): saturated, not dark, within a few degrees of their own hue.
HUES = {"husband": 237, "wife": 48, "swing": 265}


def regions(path):
    w, h, bpp, a = lot_picture.pixels(path)
    found = {name: [] for name in HUES}
    for y in range(h):
        for x in range(w):
            i = (y * w + x) * bpp
            hue, s, v = colorsys.rgb_to_hsv(a[i] / 255, a[i + 1] / 255, a[i + 2] / 255)
            if s < 0.7 or v < 0.25:
                continue
            for name, centre in HUES.items():
                if abs((hue * 360 - centre + 180) % 360 - 180) <= 10:
                    found[name].append((x, y))
    return found


first, last = regions(sys.argv[2]), regions(sys.argv[3])
for shot, found in (("1 s", first), ("22 s", last)):
    for sim in ("husband", "wife"):
        assert len(found[sim]) >= 150, f"the {sim}'s outfit shows {len(found[sim])} px after {shot}"


def centroid(points):
    return (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points))


(x1, y1), (x6, y6) = centroid(first["wife"]), centroid(last["wife"])
moved = math.hypot(x6 - x1, y6 - y1)
assert moved >= 10, f"the wife's outfit moved {moved:.1f} px"
p1, p6 = ([float(v) for v in t.split()] for t in sys.argv[4:6])
walked = math.hypot(p6[0] - p1[0], p6[1] - p1[1])
assert walked >= 0.5, f"the wife's saved place moved {walked:.2f} tiles: {p1} to {p6}"
assert first["swing"] and last["swing"], "no swing in a picture"
changed = set(first["swing"]) ^ set(last["swing"])
assert len(changed) >= 10, f"the swing's strip changed {len(changed)} px"
print(f"husband {len(first['husband'])}/{len(last['husband'])} px, wife {len(first['wife'])}/{len(last['wife'])} px "
      f"moved {moved:.1f} px and {walked:.2f} tiles, swing {len(first['swing'])}/{len(last['swing'])} px, "
      f"{len(changed)} changed")
PY
echo ok

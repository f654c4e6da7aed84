#!/usr/bin/env bash
# The scripted build on lot 1 in child processes under Xvfb, on copies of the sample save folder:
# the steps of build_steps.txt go through the game's own input once the lot lives (the lower storey, build mode,
# the wall tool's first piece, four wall drags round a 4 x 3 room, the stripes on one of its
# sides, an undo and a redo, the sample door in its wall toward the house, the sample chair bought, put down
# inside the room, picked up and sold), the run
# ends with exit 0 and its save; each step's logged cost adds up to what the funds lost, and the
# saved lot, read again, has the room's 14 walls, one more room, the door standing in one of
# them with its scene record and its cut-out points on those walls, no more chairs than before and those
# funds; the picture shows
# the room inside its walls' projected outline and the far regions unchanged, and so does the
# saved lot opened again; the build's picture also shows the door's leaf through its opening. Then the room's floor by a drag and a Shift fill, a deck beside it
# with its columns and one tile taken away again, stairs down from it, a dab and a levelling
# north of the house: each logged with its cost, the floors paid by the tile, the saved lot read
# again with them as planned (or, on ground beyond the terrain's height limits, with every
# ground-moving step refused and free), the dragged floor where its tiles project, in the
# picture and in the saved lot opened again. Last a free wall of two steps and the sledgehammer on
# one of them and on a floored tile of the room: the tile refunded and bare in the saved lot, the
# wall one step shorter. The build ends on the upper storey: the deck's wood shows at its tiles there,
# also in the saved lot opened again. A bad steps line
# ends the run with exit 1, naming its line, before the lot is shown.
# Arguments: the sample maker, the game and the app tests.
set -euo pipefail
lot_road_options=(--size 640 480)
# The build itself plays some 250 steps, whose waits are counted in frames: under a loaded machine
# it takes well over the 90 s of a short run.
lot_road_timeout=240
# shellcheck source=lot_road.sh
source "$(dirname "$0")/lot_road.sh" "$1" "$2" "$3"
steps="$here/data/build_steps.txt"
lots="The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"

run --build-steps "$steps" --save-lot --shot "$dir/build.png"
cp "$dir/log" "$dir/build.log"
grep -qF 'saved the lot:' "$dir/log" || { cat "$dir/log"; fail "the lot was not saved"; }
[ "$(grep -c 'build step [0-9]*: ' "$dir/log")" = "$(grep -cvE '^\s*(#|$)' "$steps")" ] ||
    { cat "$dir/log"; fail "not every step was logged"; }
# The walls cost 14 each, 196 for the room, the stripes 7, given back by the undo and taken
# again by the redo, and the door 150; the chair's 80 come back when it is sold.
costs=$(sed -nE 's/.*build step [0-9]+: .*: cost (-?[0-9]+), funds (-?[0-9]+).*/\1/p' "$dir/log")
spent=$(echo "$costs" | awk '{ s += $1 } END { print s }')
# The room's steps: those up to the chair's sale with the Delete key.
chair_end=$(grep -n '^key Delete$' "$steps" | head -1 | cut -d: -f1)
walls_spent=$(sed -nE 's/.*build step ([0-9]+): .*: cost (-?[0-9]+), funds.*/\1 \2/p' "$dir/log" |
    awk -v last="$chair_end" '$1 <= last { s += $2 } END { print s }')
[ "$walls_spent" = 353 ] || { cat "$dir/log"; fail "the room's steps cost $walls_spent, not 353"; }
grep -qE 'build step [0-9]+: release 5.5 12.5 1: cost 150,' "$dir/log" || { cat "$dir/log"; fail "the door was not bought"; }
grep -qE 'build step [0-9]+: click 0xA1: cost -7,' "$dir/log" || { cat "$dir/log"; fail "the undo gave nothing back"; }
grep -qE 'build step [0-9]+: click 0xA2: cost 7,' "$dir/log" || { cat "$dir/log"; fail "the redo took nothing"; }
# The chair: bought for 80 inside the room, sold again for 80 with the Delete key once picked up.
grep -qE 'build step [0-9]+: release 2.5 11.5 1: cost 80,' "$dir/log" || { cat "$dir/log"; fail "the chair was not bought"; }
grep -qE 'build step [0-9]+: key Delete: cost -80,' "$dir/log" || { cat "$dir/log"; fail "the chair was not sold"; }
left=$(sed -nE 's/.*build step [0-9]+: .*funds (-?[0-9]+).*/\1/p' "$dir/log" | tail -1)
[ "$left" = $((20000 - spent)) ] || fail "the funds are $left after spending $spent of 20000"
# The deck built further on (when the ground may move) has eight unit sides, walls of their own,
# round a room of its own, the demolished tile's two sides given way to the two it lays bare.
# The free wall of two steps north of the room keeps one: the sledgehammer took the other.
deck_walls=0 deck_rooms=0
if grep -qE 'build step [0-9]+: release 7 17 1: cost [1-9]' "$dir/log"; then deck_walls=8 deck_rooms=1; fi
ORVANE_BUILD_ROAD_INSTALL="$install/The Sims 2" ORVANE_BUILD_ROAD_BEFORE="$dir/sample/save/$lots" \
    ORVANE_BUILD_ROAD_AFTER="$dir/save/$lots" ORVANE_BUILD_ROAD_WALLS=$((14 + deck_walls + 1)) \
    ORVANE_BUILD_ROAD_ROOMS=$((1 + deck_rooms)) \
    ORVANE_BUILD_ROAD_PAINTED='5a000001 1' ORVANE_BUILD_ROAD_DOOR='5A3C0005 5.5 12.5' \
    ORVANE_BUILD_ROAD_FUNDS="$left" ORVANE_BUILD_ROAD_SOLD=5A3C0001 "$app_tests" --gtest_filter=BuildRoadSaved.* --gtest_brief=1 >"$dir/saved" 2>&1 ||
    { cat "$dir/saved"; fail "the saved lot does not keep the build"; }
grep -q "1 test" "$dir/saved" && ! grep -q SKIPPED "$dir/saved" || { cat "$dir/saved"; fail "not checked"; }

# Against the picture of the same view before any wall (the steps up to the tool's choice): the
# room's projected outline (its corners' logged window points) changed, the house and the street
# beyond as they were (small tolerances).
corners=$(for p in "2 11" "6 11" "6 14" "2 14"; do
    sed -nE "s/.*build step [0-9]+: (press|release) $p 1: .*, at ([0-9.]+) ([0-9.]+)$/\2,\3/p" "$dir/log" | head -1
done)
head -n "$(grep -n '^click 0x49063002' "$steps" | head -1 | cut -d: -f1)" "$steps" >"$dir/before.txt"
echo "wait 3" >>"$dir/before.txt"
# The room's outline changed between two pictures, the far region not: the house's far half and
# the street, or the street alone ("street") when the picture shows the upper storey.
room_shown() {
    # shellcheck disable=SC2086
    python3 - "$here" "$1" "$2" "${3:-house}" $corners <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from lot_picture import pixels
w, h, bpp, a = pixels(sys.argv[2])
_, _, _, b = pixels(sys.argv[3])
street_only = sys.argv[4] == "street"
outline = [tuple(map(float, c.split(","))) for c in sys.argv[5:]]
assert len(outline) == 4, outline
def inside(x, y):
    hit = False
    for (x0, y0), (x1, y1) in zip(outline, outline[1:] + outline[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit
def changed(x, y):
    i = (y * w + x) * bpp
    return max(abs(int(a[i + k]) - int(b[i + k])) for k in range(3)) > 24
room = [(x, y) for y in range(h) for x in range(w) if inside(x + 0.5, y + 0.5)]
# The house's far half and the street beyond the room, clear of the catalog's popups.
far = [(x, y) for y in range(20, 60) for x in range(20, 100)]
if not street_only:
    far += [(x, y) for y in range(130, 200) for x in range(240, 330)]
inner = sum(changed(x, y) for x, y in room) / len(room)
outer = sum(changed(x, y) for x, y in far) / len(far)
print(f"changed: {inner:.2f} of the room's outline, {outer:.3f} of the far region")
assert inner > 0.3 and outer < 0.1, (inner, outer)
PY
}
cp -r "$dir/save" "$dir/built-save"
run --build-steps "$dir/before.txt" --shot "$dir/before.png"
# The build's picture ends on the upper storey (the deck's top shown), which shows the house's too.
room_shown "$dir/before.png" "$dir/build.png" street || fail "the room is not where its walls project"
# The saved lot opened again, playing a steps file into a picture; its logs joined in "$dir/again.log".
reopen() { # steps, picture, what the run shows
    rm -rf "$dir/logs"
    timeout 90 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$dir/built-save/The Sims 2" \
        --no-audio --play 0 --lot 1 --size 640 480 --build-steps "$1" --shot "$2" >"$dir/out" 2>&1 ||
        { cat "$dir/out"; fail "the saved lot did not open again $3"; }
    cat "$dir"/logs/*.log >"$dir/again.log"
}
# The saved lot opened again shows the same room.
reopen "$dir/before.txt" "$dir/again.png" "as it was shown first"
room_shown "$dir/before.png" "$dir/again.png" || fail "the saved lot opened again does not show the room"

# The stripes' flat yellow, shaded by the light on the painted side, inside the room's projected
# outline: in the picture of the build and of the saved lot opened again, not before any wall.
covering_pixels() {
    # shellcheck disable=SC2086
    python3 - "$here" "$1" $corners <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from lot_picture import pixels
w, h, bpp, a = pixels(sys.argv[2])
outline = [tuple(map(float, c.split(","))) for c in sys.argv[3:]]
def inside(x, y):
    hit = False
    for (x0, y0), (x1, y1) in zip(outline, outline[1:] + outline[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit
def yellow(x, y):
    i = (y * w + x) * bpp
    r, g, b = a[i], a[i + 1], a[i + 2]
    return r > 100 and g > 100 and b < 80 and abs(r - g) < 40
print(sum(yellow(x, y) for y in range(h) for x in range(w) if inside(x + 0.5, y + 0.5)))
PY
}
before_yellow=$(covering_pixels "$dir/before.png")
built_yellow=$(covering_pixels "$dir/build.png")
again_yellow=$(covering_pixels "$dir/again.png")
[ "$before_yellow" -lt 20 ] && [ "$built_yellow" -gt 200 ] && [ "$again_yellow" -gt 200 ] ||
    fail "the covering's colour inside the room's outline: $before_yellow before, $built_yellow built, $again_yellow opened again"

# The sample door's brown leaf through its opening in the room's x = 6 wall: halfway along the
# wall's projected line from (6, 11) to (6, 14), about a tile's height above the floor there.
door_pixels() {
    # shellcheck disable=SC2086
    python3 - "$here" "$1" $corners <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from lot_picture import pixels
w, h, bpp, a = pixels(sys.argv[2])
(x0, y0), (x1, y1) = [tuple(map(float, c.split(","))) for c in sys.argv[4:6]]
tile = ((x1 - x0) ** 2 + (y1 - y0) ** 2) ** 0.5 / 3
cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
def door(x, y):
    i = (y * w + x) * bpp
    r, g, b = a[i], a[i + 1], a[i + 2]
    return r > g > b and 0.65 < g / max(r, 1) < 0.9 and 0.45 < b / max(r, 1) < 0.75
spot = [(x, y) for y in range(int(cy - 1.3 * tile), int(cy - 0.5 * tile)) for x in range(int(cx) - 3, int(cx) + 4)]
print(f"{sum(door(x, y) for x, y in spot) / len(spot):.2f}")
PY
}
# Not there before the door. The build's own picture ends on the upper storey, whose house floor
# stands in front of the door; the saved lot opened again on the lower storey shows it (below).
before_door=$(door_pixels "$dir/before.png")
awk -v o="$before_door" 'BEGIN { exit !(o < 0.2) }' || fail "the door's colour at its projected place before the door: $before_door"

# A bad line: named with its number, exit 1, nothing shown.
printf 'click 0x77D97B28\nwait 3\njump 1 2 1\n' >"$dir/bad.txt"
rm -rf "$dir/logs" "$dir/save"
cp -r "$dir/sample/save" "$dir/save"
code=0
timeout 90 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$dir/save/The Sims 2" \
    --no-audio --play 0 --lot 1 --size 640 480 --build-steps "$dir/bad.txt" --shot "$dir/bad.png" >"$dir/out" 2>&1 || code=$?
[ "$code" = 1 ] || { cat "$dir/out"; fail "a bad steps line gave exit code $code, not 1"; }
grep -qF 'build steps: line 3: no step is called "jump"' "$dir/out" || { cat "$dir/out"; fail "the bad line is not named"; }
[ ! -e "$dir/bad.png" ] || fail "a picture was taken after a bad steps line"

# The floors, the deck, the ground and the stairs: the steps after the line
# "# Floors, a deck", each logged with what it cost (their sum is in the funds above). The floors
# are paid by the tile: the drag's four and the fill's rest of the room; the saved lot read again
# keeps what they all made, and the room's dragged tiles show their floor in the picture and in
# the saved lot opened again.
mine=$(grep -n '^# Floors, a deck' "$steps" | cut -d: -f1)
cost_of() { # the logged cost of the first step of that text after the line "# Floors, a deck"
    local line
    line=$(awk -v from="$mine" -v text="$1" 'NR > from && $0 == text { print NR; exit }' "$steps")
    [ -n "$line" ] || fail "no step \"$1\""
    sed -nE "s/.*build step $line: .*: cost (-?[0-9]+), funds.*/\1/p" "$dir/build.log" | grep . ||
        { cat "$dir/build.log"; fail "the step \"$1\" was not logged"; }
}
drag=$(cost_of 'release 3.5 12.5 1')
fill=$(cost_of 'release 4.5 13.5 1 shift')
[ "$drag" -gt 0 ] && [ $((drag % 4)) = 0 ] || fail "the drag over four tiles cost $drag"
tile=$((drag / 4))
[ "$fill" -gt 0 ] && [ $((fill % tile)) = 0 ] || fail "the fill cost $fill at $tile a tile"
floored=$(((drag + fill) / tile))
[ "$floored" -le 12 ] || fail "$floored tiles floored in a room of 12"
# The sledgehammer's floor tile, one the drag floored: refunded, and the tiles kept one fewer.
hammered=$(cost_of 'release 3.5 11.5 1')
[ "$hammered" -lt 0 ] || fail "the sledgehammer on the floor tile gave back $hammered"
floored=$((floored - 1))
smashed="3 11"
ORVANE_BUILD_ROAD_INSTALL="$install/The Sims 2" ORVANE_BUILD_ROAD_BEFORE="$dir/sample/save/$lots" \
    ORVANE_BUILD_ROAD_AFTER="$dir/built-save/$lots" ORVANE_BUILD_ROAD_FLOORS="2 11 6 14 2 11 4 13 $floored" \
    ORVANE_BUILD_ROAD_DECK="5 15 7 17 2 $((0x5A3C0201)) 5 16" ORVANE_BUILD_ROAD_LEVEL="8 4 11 7" \
    ORVANE_BUILD_ROAD_DAB="8 4" ORVANE_BUILD_ROAD_SMASHED="$smashed" \
    ORVANE_BUILD_ROAD_STAIRS="$((0x5A3C0160)) $((0x5A3C0161)) $((0x5A3C0162)) $((0x5A3C0163)) $((0x5A3C0164)) \
6 16 1 1 0 4" \
    ORVANE_BUILD_ROAD_COSTS="$(cost_of 'release 7 17 1') $(cost_of 'release 5.9 16.9 2 ctrl') \
$(cost_of 'release 6.8 16.5 2') $(cost_of 'release 8 4 1') $(cost_of 'release 10.5 6.5 1')" \
    "$app_tests" --gtest_filter=BuildRoadPlatforms.* --gtest_brief=1 >"$dir/platforms" 2>&1 ||
    { cat "$dir/platforms"; fail "the saved lot does not keep the floors, the deck, the ground and the stairs"; }
grep -q "1 test" "$dir/platforms" && ! grep -q SKIPPED "$dir/platforms" || { cat "$dir/platforms"; fail "not checked"; }
# The dragged tiles' centres, where the drag's press and release projected them: changed from the
# picture before any wall, in the build's picture and in the saved lot's.
floor_points=$(for p in "2.5 11.5" "3.5 12.5"; do
    sed -nE "s/.*build step [0-9]+: (press|release) $p 1: .*, at ([0-9.]+) ([0-9.]+)$/\2,\3/p" "$dir/build.log" | head -1
done)
floor_shown() {
    # shellcheck disable=SC2086
    python3 - "$here" "$1" "$2" $floor_points <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from lot_picture import pixels
w, h, bpp, a = pixels(sys.argv[2])
_, _, _, b = pixels(sys.argv[3])
points = [tuple(map(float, c.split(","))) for c in sys.argv[4:]]
assert len(points) == 2, points
for px, py in points:
    near = [(x, y) for y in range(int(py) - 3, int(py) + 4) for x in range(int(px) - 3, int(px) + 4)]
    changed = sum(max(abs(int(a[(y * w + x) * bpp + k]) - int(b[(y * w + x) * bpp + k])) for k in range(3)) > 24
                  for x, y in near)
    print(f"the floor at {px:.0f} {py:.0f}: {changed} of {len(near)} pixels changed")
    assert changed > len(near) * 0.8, (px, py, changed)
PY
}
floor_shown "$dir/before.png" "$dir/build.png" || fail "the room's floor is not where its tiles project"
floor_shown "$dir/before.png" "$dir/again.png" || fail "the saved lot opened again does not show the room's floor"

# The refund of the sledgehammer's blow on the free wall's step: a wall of style 1 at 14 a step
# gives back 0.8 of its price, truncated: 11, logged as a cost of -11 with the funds 11 up on the
# step before it. Then the stairs of the saved lot read again.
hammer=$(grep -n '^click 0xAE$' "$steps" | head -1 | cut -d: -f1)
blow=$(awk -v from="$hammer" 'NR > from && $0 == "release 3.5 8.8 1" { print NR; exit }' "$steps")
[ -n "$blow" ] || fail "no sledgehammer blow on the free wall"
grep -qE "build step $blow: release 3.5 8.8 1: cost -11, funds" "$dir/build.log" ||
    { grep -E "build step $blow: " "$dir/build.log"; fail "the blow on the wall step did not refund 11"; }
funds_at() { sed -nE "s/.*build step $1: .*funds (-?[0-9]+).*/\1/p" "$dir/build.log" | head -1; }
ahead=$(sed -nE 's/.*build step ([0-9]+): .*/\1/p' "$dir/build.log" | awk -v b="$blow" '$1 < b' | tail -1)
[ "$(funds_at "$blow")" = $(($(funds_at "$ahead") + 11)) ] ||
    fail "the funds went from $(funds_at "$ahead") to $(funds_at "$blow") with the blow's refund of 11"
# The saved lot opened again gives its staircase back as one stair group of all its pieces.
ORVANE_BUILD_ROAD_INSTALL="$install/The Sims 2" ORVANE_BUILD_ROAD_AFTER="$dir/built-save/$lots" \
    "$app_tests" --gtest_filter=BuildRoadStairGroup.* --gtest_brief=1 >"$dir/stair_group" 2>&1 ||
    { cat "$dir/stair_group"; fail "the saved lot does not give its staircase back as one"; }
grep -q "1 test" "$dir/stair_group" && ! grep -q SKIPPED "$dir/stair_group" || { cat "$dir/stair_group"; fail "not checked"; }

# The shot's floor colours: the sample marble's own colour, as the install draws it,
# under a light of any tint (each channel 0.3 to 1.3 of the picture's, no channel lit more than 2.2
# times another), at the projected centres of the room's tiles (the room's corners' logged window
# points map the floor's plane): at the drag's first tile, which the room's walls leave in view, in
# the build's picture and in the saved lot opened again, not before any wall; with the walls down
# in the saved lot opened again, at every tile the room keeps, not at the hammered one.
marble=5a0000f2 # the sample marble's GUID, the name the floor tool gives it in the lot
ORVANE_BUILD_ROAD_INSTALL="$install/The Sims 2" ORVANE_BUILD_ROAD_COVERINGS="$marble floor_wood" \
    "$app_tests" --gtest_filter=BuildRoadShot.* --gtest_brief=1 >"$dir/colours" 2>&1 ||
    { cat "$dir/colours"; fail "the marble has no picture to hold the shot against"; }
marble_colour=$(sed -nE "s/^covering $marble: ([0-9]+ [0-9]+ [0-9]+)$/\1/p" "$dir/colours")
[ -n "$marble_colour" ] || { cat "$dir/colours"; fail "the marble's colour was not read"; }
room_seen="2 11"
room_kept=$(for x in 2 3 4 5; do for y in 11 12 13; do [ "$x $y" = "$smashed" ] || echo "$x $y"; done; done)
marble_shown() { # picture, "yes" or "no", tiles (x y per line)
    # shellcheck disable=SC2086
    python3 - "$here" "$1" "$2" "$3" "$marble_colour" $corners <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from lot_picture import lit_colour_at, pixels
w, h, bpp, a = pixels(sys.argv[2])
wanted = sys.argv[3] == "yes"
tiles = [tuple(map(int, line.split())) for line in sys.argv[4].splitlines() if line.strip()]
colour = [max(1, int(c)) for c in sys.argv[5].split()]
window = [tuple(map(float, c.split(","))) for c in sys.argv[6:]]
assert len(window) == 4 and tiles, (window, tiles)
# The plane's projective map from the room's corners (2, 11), (6, 11), (6, 14), (2, 14).
rows = []
for (x, y), (u, v) in zip([(2, 11), (6, 11), (6, 14), (2, 14)], window):
    rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y, u])
    rows.append([0, 0, 0, x, y, 1, -v * x, -v * y, v])
for c in range(8):
    p = max(range(c, 8), key=lambda r: abs(rows[r][c]))
    rows[c], rows[p] = rows[p], rows[c]
    for r in range(8):
        if r != c:
            f = rows[r][c] / rows[c][c]
            rows[r] = [x - f * y for x, y in zip(rows[r], rows[c])]
m = [rows[i][8] / rows[i][i] for i in range(8)]
def project(x, y):
    d = m[6] * x + m[7] * y + 1
    return (m[0] * x + m[1] * y + m[2]) / d, (m[3] * x + m[4] * y + m[5]) / d
def marble(px, py):
    return lit_colour_at(a, w, bpp, px, py, colour)
bad = []
for x, y in tiles:
    px, py = project(x + 0.5, y + 0.5)
    shown, near = marble(px, py)
    print(f"tile {x} {y} at {px:.0f} {py:.0f}: {near}{'' if shown else ' (no marble)'}")
    if shown != wanted:
        bad.append((x, y))
assert not bad, bad
PY
}
marble_shown "$dir/build.png" yes "$room_seen" || fail "the build's picture does not show the room's marble floor"
marble_shown "$dir/again.png" yes "$room_seen" || fail "the saved lot opened again does not show the room's marble floor"
marble_shown "$dir/before.png" no "$room_seen" || fail "the marble's colour is there before any floor"
cp "$dir/before.txt" "$dir/down.txt"
printf 'key Home\nwait 2\nkey Home\nwait 2\nkey Home\nwait 3\n' >>"$dir/down.txt"
reopen "$dir/down.txt" "$dir/again-down.png" "with the walls down"
marble_shown "$dir/again-down.png" yes "$room_kept" ||
    fail "the saved lot opened again with the walls down does not show the room's marble floor"
marble_shown "$dir/again-down.png" no "$smashed" || fail "the hammered tile shows marble"

# The bought door in the saved lot opened again: drawn where lot life stood it, in its wall,
# which its masks cut open: its colour at its projected place.
again_door=$(door_pixels "$dir/again.png")
awk -v a="$again_door" 'BEGIN { exit !(a > 0.5) }' ||
    fail "the door's colour at its projected place in the saved lot opened again: $again_door"

# The deck's covering, the platforms' wood: at the deck tiles' projected centres (the points the
# steps' last pointer moves logged, on the upper storey the picture ends on), in the build's picture
# and in the saved lot opened again on that storey, not before any deck.
wood_colour=$(sed -nE "s/^covering floor_wood: ([0-9]+ [0-9]+ [0-9]+)$/\1/p" "$dir/colours")
[ -n "$wood_colour" ] || { cat "$dir/colours"; fail "the deck's wood colour was not read"; }
deck_tiles="5.5 15.5|6.5 15.5"
deck_points() { # log
    local IFS='|' p
    for p in $deck_tiles; do
        sed -nE "s/.*build step [0-9]+: move $p 2: .*, at ([0-9.]+) ([0-9.]+)$/\1,\2/p" "$1" | tail -1
    done
}
wood_shown() { # picture, "yes" or "no", log of the run that made it
    # shellcheck disable=SC2046
    python3 - "$here" "$1" "$2" "$wood_colour" $(deck_points "$3") <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from lot_picture import lit_colour_at, pixels
w, h, bpp, a = pixels(sys.argv[2])
wanted = sys.argv[3] == "yes"
colour = [int(c) for c in sys.argv[4].split()]
points = [tuple(map(float, c.split(","))) for c in sys.argv[5:]]
assert len(points) == 2, points
bad = []
for px, py in points:
    shown, near = lit_colour_at(a, w, bpp, px, py, colour)
    print(f"deck at {px:.0f} {py:.0f}: {near}{'' if shown else ' (no wood)'}")
    if shown != wanted:
        bad.append((px, py))
assert not bad, bad
PY
}
wood_shown "$dir/build.png" yes "$dir/build.log" || fail "the build's picture does not show the deck's wood"
wood_shown "$dir/before.png" no "$dir/build.log" || fail "the deck's wood is there before the deck"
cp "$dir/before.txt" "$dir/deck.txt"
sed -n "$(grep -n '^# The hand again and the upper storey' "$steps" | cut -d: -f1),\$p" "$steps" >>"$dir/deck.txt"
reopen "$dir/deck.txt" "$dir/again-deck.png" "on the upper storey"
wood_shown "$dir/again-deck.png" yes "$dir/again.log" || fail "the saved lot opened again does not show the deck's wood"
echo "build road passed"

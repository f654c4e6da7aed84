#!/usr/bin/env bash
# orvane-lot-light lights the sample's lot 1: by day the lamp's room outshines the outside and the
# second room behind its door, the tiles just outside the walls keep the outside ambient, the
# window brings the day into the second room along its normal (against an install without the
# window's model), the night darkens that room, every pass finishes, and --png writes each level's
# floor light at 8 texels a tile; an environment the lighting lacks is refused.
set -euo pipefail
maker="$1" tool="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
lot="$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"
out=$(timeout 120 "$tool" "$dir/sample/install" "$lot" --env Day --png "$dir/png")
echo "$out"
grep -q "^environment day$" <<<"$out"
grep -q "^1 lamps$" <<<"$out"
# The lamp's spot light, 1.4 over the lot's ground at 0, takes its cone from the lighting's override,
# 60 and 20 degrees.
grep -q "^  lamp room 1 at (8.5000, 11.5000, 1.4000) .* spot 1.0472 0.3491$" <<<"$out"
grep -q "^1 sources$" <<<"$out"
grep -q "^  source level 0 room 1 " <<<"$out"
# The objects stand at the scene's (y, x) of their saved (x, y). The outer door lets the day into
# room 1 through its wall at y = 8, the inner door room 1's light into room 2 (the L round room 1's
# corner) through the wall at y = 12, both along +y; the window the day into room 2 through its wall
# at y = 14, its light along -y.
grep -q "^3 portal records$" <<<"$out"
grep -q "^  portal door from room 0 to room 1 level 0 segment (9, 8) to (10, 8) normal (0, 1)$" <<<"$out"
grep -q "^  portal door from room 1 to room 2 level 0 segment (10, 12) to (11, 12) normal (0, 1)$" <<<"$out"
grep -q "^  portal window from room 0 to room 2 level 0 segment (10, 14) to (9, 14) normal (0, -1)$" <<<"$out"
grep -q "^  portal light window room 2 share 1.0000 room light .* 2 sources$" <<<"$out"
grep -q "^complete yes$" <<<"$out"
grep -q "^level 0 grid 20 x 20 " <<<"$out"
average() { sed -n "s/^room $2 average (\([0-9.]*\),.*/\1/p" <<<"$1"; }
face() { awk -v room="room $2 " -v face="  face $3 " 'index($0, room) == 1 { f = 1; next } /^room / { f = 0 }
                                                    f && index($0, face) == 1 { sub(/.*\(/, ""); sub(/,.*/, ""); print }' <<<"$1"; }
above() { python3 -c "import sys; sys.exit(0 if float('$1') > float('$2') else 1)" || { echo "not $1 > $2"; exit 1; }; }
# Room 1's light against the outside ambient of 0.3 (times the outside colour 1, 1, 0.95) and
# against the second room's.
room1=$(average "$out" 1) room2=$(average "$out" 2)
above "$room1" 0.3
above "$room1" "$room2"
# The window adds its light to room 2's -y face: the same lot lit without the window's model.
cp -r "$dir/sample/install" "$dir/nowindow"
rm "$dir/nowindow/The Sims 2/TSData/Res/Sims3D/SampleWindow.package"
without=$(timeout 120 "$tool" "$dir/nowindow" "$lot" --env day)
grep -q "^2 portal records$" <<<"$without"
above "$(face "$out" 2 -y)" "$(face "$without" 2 -y)"
above "$(face "$out" 2 -y)" "$(face "$out" 2 +x)"
# The night darkens the second room, which only the window and the door light.
night=$(timeout 120 "$tool" "$dir/sample/install" "$lot" --env night)
grep -q "^environment night$" <<<"$night"
above "$room2" "$(average "$night" 2)"
python3 - "$dir/png/level0.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
w, h = struct.unpack('>II', data[16:24])
assert (w, h) == (160, 160), (w, h)
raw, at = b'', 8
while at < len(data):
    n = struct.unpack('>I', data[at:at + 4])[0]
    if data[at + 4:at + 8] == b'IDAT': raw += data[at + 8:at + 8 + n]
    at += 12 + n
rows = zlib.decompress(raw)
stride = w * 3 + 1
def red(x, y):
    # Undo the row filters up to row y (stb writes filtered rows).
    prev = bytearray(w * 3)
    for r in range(y + 1):
        f, line = rows[r * stride], bytearray(rows[r * stride + 1:(r + 1) * stride])
        for i in range(len(line)):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
    return prev[x * 3]
# Inside the room by the lamp against just outside its wall at y = 8 (tile 7): outside, the cells
# keep exactly the outside ambient, which outdoor samples take off, so no lamp light got through.
inside, outside = red(9 * 8 + 4, 10 * 8 + 4), red(9 * 8 + 4, 7 * 8 + 4)
assert inside > 64, inside
assert outside == 0, outside
# Just outside the second room's wall, in front of the window, likewise; inside, the window's light
# lies on room 2's floor, brighter by the window than at the far end of the room.
assert red(9 * 8 + 4, 14 * 8 + 4) == 0
assert red(9 * 8 + 4, 13 * 8 + 4) > red(13 * 8 + 4, 9 * 8 + 4)
PY
test -f "$dir/png/level1.png"
if "$tool" "$dir/sample/install" "$lot" --env nosuchtime 2>"$dir/err"; then echo "a missing environment lit"; exit 1; fi
grep -q "the lighting has no environment nosuchtime" "$dir/err"
# --maps lights the lot's scene as the game does and writes its light maps: the same pictures from
# two runs, and from eight lights worked out at once on eight threads.
timeout 120 "$tool" "$dir/sample/install" "$lot" --maps "$dir/maps1" >/dev/null
timeout 120 "$tool" "$dir/sample/install" "$lot" --maps "$dir/maps2" >/dev/null
timeout 120 "$tool" "$dir/sample/install" "$lot" --maps "$dir/maps8" --threads 8 >/dev/null
for name in floor0 floor0-incidence floor1 walls walls-incidence margin; do
    test -f "$dir/maps1/$name.png" || { echo "no $name.png"; exit 1; }
done
sums() { (cd "$1" && sha256sum ./*.png); }
[ "$(sums "$dir/maps1")" = "$(sums "$dir/maps2")" ] || { echo "two runs differ"; exit 1; }
for k in 1 2 3 4 5 6 7 8; do
    [ "$(sums "$dir/maps8/$k")" = "$(sums "$dir/maps1")" ] || { echo "the light on thread $k differs"; exit 1; }
done
python3 - "$dir/maps1/floor0.png" "$dir/maps1/margin.png" <<'PY'
import struct, sys
for path, size in zip(sys.argv[1:], ((160, 160), (416, 416))):
    data = open(path, 'rb').read()
    assert struct.unpack('>II', data[16:24]) == size, (path, struct.unpack('>II', data[16:24]))
PY

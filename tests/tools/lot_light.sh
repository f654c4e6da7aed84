#!/usr/bin/env bash
# orvane-lot-light lights the sample's lot 1: the lamp's room outshines the outside, the tiles just
# outside its walls keep the outside ambient, every pass finishes, and --png writes each level's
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
grep -q "^  lamp room 1 at (11.5000, 8.5000, " <<<"$out"
grep -q "^1 sources$" <<<"$out"
grep -q "^  source level 0 room 1 " <<<"$out"
grep -q "^complete yes$" <<<"$out"
grep -q "^level 0 grid 20 x 20 " <<<"$out"
# The room's light against the outside ambient of 0.3 (times the outside colour 1, 1, 0.95).
room=$(sed -n 's/^room 1 average (\([0-9.]*\),.*/\1/p' <<<"$out")
python3 -c "import sys; sys.exit(0 if float('$room') > 0.3 else 1)"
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
# Inside the room by the lamp against just outside its wall at x = 8 (tile 7): outside, the cells
# keep exactly the outside ambient, which outdoor samples take off, so no lamp light got through.
inside, outside = red(10 * 8 + 4, 9 * 8 + 4), red(7 * 8 + 4, 9 * 8 + 4)
assert inside > 64, inside
assert outside == 0, outside
PY
test -f "$dir/png/level1.png"
if "$tool" "$dir/sample/install" "$lot" --env nosuchtime 2>"$dir/err"; then echo "a missing environment lit"; exit 1; fi
grep -q "the lighting has no environment nosuchtime" "$dir/err"

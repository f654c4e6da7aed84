#!/usr/bin/env bash
# The scene tool draws the sample floor lamp into a PNG picture of the asked size: the lamp
# covers the middle of the picture and the corners show the clear colour. Then the lot scenes of
# lots 1 and 2, built and drawn offscreen in storey views: lot 1 walls up with its roof on the
# walls, and its ground storey cut away and with walls down; lot 2 with its roof and its pool,
# without a hole in the ground.
set -euo pipefail
maker="$1" info="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
"$info" --save "$dir/sample/save/The Sims 2" --shot "$dir/lamp.png" --size 120 160 "$dir/sample/install" SampleFloorLamp >/dev/null
python3 - "$dir/lamp.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
pos, idat, width, height = 8, b"", 0, 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        assert (depth, colour) == (8, 6), "not RGBA8"
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
assert (width, height) == (120, 160), (width, height)
raw = zlib.decompress(idat)
stride = width * 4
rows, prev = [], bytearray(stride)
for y in range(height):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
px = lambda x, y: tuple(rows[y][x * 4:x * 4 + 4])
clear = (43, 46, 48, 255)
for corner in (px(0, 0), px(119, 159)):
    assert all(abs(a - b) <= 2 for a, b in zip(corner, clear)), corner
drawn = sum(1 for y in range(height) for x in range(width) if abs(px(x, y)[0] - clear[0]) > 20)
assert drawn > 200, drawn
print("lamp drawn over", drawn, "pixels")
PY
# The stuff pack's vase, whose model lies in the pack's Res/3D: built and drawn like the lamp.
out=$("$info" --shot "$dir/vase.png" --size 120 160 "$dir/sample/install" sp8vase)
echo "$out"
grep -q "^model sp8vase: 1 meshes, 1 parts, 24 vertices, 1 materials, 1 textures" <<<"$out"
python3 - "$dir/vase.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, width, height = 8, b"", 0, 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        width, height = struct.unpack(">II", body[:8])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
raw = zlib.decompress(idat)
stride = width * 4
rows, prev = [], bytearray(stride)
for y in range(height):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
# The glaze is blue: pixels clearly bluer than red are the vase's.
drawn = sum(1 for y in range(height) for x in range(width)
            if rows[y][x * 4 + 2] > rows[y][x * 4] + 40)
assert drawn > 200, drawn
print("stuff pack vase drawn over", drawn, "pixels")
PY
save="$dir/sample/save/The Sims 2"
lots="$save/Neighborhoods/N001/Lots"
lotshot() {
    local lot="$1" view="$2"
    shift 2
    "$info" --save "$save" --lots --shot "$dir/$view.png" --size 640 480 "$@" "$dir/sample/install" \
        "$lots/$lot.package" >/dev/null
    python3 "$(dirname "$0")/lot_picture.py" "$dir/$view.png" "$view"
}
lotshot N001_Lot1 up
lotshot N001_Lot1 cutaway --walls cutaway --storey 1
lotshot N001_Lot1 down --walls down --storey 1
lotshot N001_Lot2 pool
echo "lot shots passed"

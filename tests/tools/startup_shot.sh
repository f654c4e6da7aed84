#!/usr/bin/env bash
# The lot viewer's picture of the sample lot in child processes under Xvfb: written, of the asked
# size, the same on a second run, at least 5% of it drawn over the clear colour; a lot package
# that can't be read ends with exit 1.
set -euo pipefail
maker="$1" orvane="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
lot="$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"
shot() {
    rm -rf "$dir/logs"
    timeout 60 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$dir/sample/install" "$lot" \
        --shot "$1" -0.785 0.7 30 --size 640 480
    grep -qF "wrote $1" "$dir"/logs/*.log
    # The lot scene draws the three saved objects of the lot: the chair, the lamp and the door.
    grep -qF "3 objects, 4 walls, 1 roofs" "$dir"/logs/*.log
}
shot "$dir/a.png"
shot "$dir/b.png"
python3 - "$dir/a.png" "$dir/b.png" <<'PY'
import struct, sys, zlib

def pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, rows, prev, stride = zlib.decompress(idat), [], bytearray(w * bpp), w * bpp
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, bpp, b"".join(rows)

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
# The flat colours of the lot: the walls' plaster outside and brick inside, the grass and the
# gravel paint along the street; each covers a good patch of the picture.
near = lambda p, c: all(abs(int(x) - y) <= 12 for x, y in zip(p, c))
pixel = lambda x, y: a[(y * w + x) * bpp:(y * w + x) * bpp + 3]
for colour, name, least in (((226, 216, 187), "plaster", 2000), ((160, 74, 52), "brick", 2000),
                            ((68, 104, 49), "grass", 40000), ((122, 117, 107), "gravel", 10000)):
    n = sum(1 for y in range(0, h, 2) for x in range(0, w, 2) if near(pixel(x, y), colour)) * 4
    assert n >= least, f"{name}: {n} pixels"
# The lot is one convex patch: no clear-colour hole between a row's first and last drawn pixel.
for y in range(h):
    drawn = [x for x in range(w) if pixel(x, y) != clear]
    if drawn:
        holes = [x for x in range(drawn[0], drawn[-1]) if pixel(x, y) == clear]
        assert not holes, f"a hole in row {y} at {holes[0]}"
PY
printf 'not a package' >"$dir/bad.package"
set +e
timeout 60 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$dir/sample/install" "$dir/bad.package" --shot "$dir/c.png"
rc=$?
set -e
[ "$rc" = 1 ] && [ ! -e "$dir/c.png" ]
echo "lot shots passed"

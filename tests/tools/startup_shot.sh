#!/usr/bin/env bash
# The lot viewer's picture of the sample lot in child processes under Xvfb: written, of the asked
# size, the same on a second run, at least 5% of it drawn over the clear colour; the lot's colours
# walls up, cut away and down; a lot package that can't be read ends with exit 1.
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
    # The lot scene draws the four saved objects of the lot: the chair, the lamp, the door and the television.
    grep -qF "4 objects, 4 walls, 1 roofs" "$dir"/logs/*.log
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
PY
# The lot's colours walls up with the roof on the walls, and on the ground storey cut away and down.
python3 "$(dirname "$0")/lot_picture.py" "$dir/a.png" up
shot "$dir/cutaway.png" --walls cutaway --level 1
python3 "$(dirname "$0")/lot_picture.py" "$dir/cutaway.png" cutaway
shot "$dir/down.png" --walls down --level 1
python3 "$(dirname "$0")/lot_picture.py" "$dir/down.png" down
printf 'not a package' >"$dir/bad.package"
set +e
timeout 60 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$dir/sample/install" "$dir/bad.package" --shot "$dir/c.png"
rc=$?
set -e
[ "$rc" = 1 ] && [ ! -e "$dir/c.png" ]
echo "lot shots passed"

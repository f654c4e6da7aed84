#!/usr/bin/env python3
"""Pixel checks of a 640 x 480 picture of the sample's lot 1 in one wall view.

lot_picture.py <picture.png> up|cutaway|down|pool

"pool" is lot 2 walls up: its roof over the room and its pool sunk into the yard.

The colours of the sample lot: the roof's pattern under its tint, the walls' plaster outside and
brick inside, the oak floor, the grass and the gravel paint along the street, each flat (as the
scene is drawn without the lot light) and as the sample's day lights them (the sun and the sky on
the ground and on the walls facing either way, the lamp's room and the room beside it). Walls up
shows the roof over the walls and hides the room; cutaway and walls down show the room's floor and
no roof. In every view no clear-colour pixel lies inside the drawing (cut off from the picture's
border).
"""
import struct
import sys
import zlib


def pixels(path):
    return decode(open(path, "rb").read(), path)


def lit_colour_at(a, w, bpp, px, py, colour):
    """Whether a picture shows a flat colour at a point under a light of any tint: the middle pixel
    of the 3 x 3 round the point, by brightness, has each channel 0.3 to 1.3 of the colour's, and
    no channel lit more than 2.2 times another. Also gives that pixel."""
    near = sorted((a[(y * w + x) * bpp:(y * w + x) * bpp + 3] for y in range(int(py) - 1, int(py) + 2)
                   for x in range(int(px) - 1, int(px) + 2)), key=sum)[4]
    k = [near[c] / max(1, colour[c]) for c in range(3)]
    return all(0.3 <= v <= 1.3 for v in k) and max(k) < 2.2 * min(k), tuple(near)


def decode(data, name="picture"):
    """Width, height, bytes per pixel and the rows of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", name
    pos, idat, w, h, bpp = 8, b"", 0, 0, 4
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


COLOURS = {"roof": [(67, 18, 15)],
           "plaster": [(226, 216, 187), (92, 124, 172), (132, 156, 180), (148, 162, 179), (76, 108, 180)],
           "brick": [(160, 74, 52)],
           "floor": [(157, 108, 62), (252, 220, 116), (33, 25, 10, 6)],
           "grass": [(68, 104, 49), (76, 92, 28)],
           "gravel": [(122, 117, 107), (132, 100, 68)]}
# Least and most pixels of each colour by view (counted on every second pixel of every second row, times 4).
EXPECTED = {
    "up": {"roof": (2000, None), "plaster": (1000, None), "brick": (0, 0), "floor": (0, 0),
           "grass": (40000, None), "gravel": (10000, None)},
    # With the roof off a few pixels of the dark red chair in the lamp's room still read as roof.
    "cutaway": {"roof": (0, 200), "brick": (2000, None), "floor": (1000, None), "grass": (40000, None),
                "gravel": (10000, None)},
    "down": {"roof": (0, 200), "floor": (2000, None), "grass": (40000, None), "gravel": (10000, None)},
    "pool": {"roof": (2000, None), "plaster": (1000, None), "grass": (40000, None), "gravel": (10000, None)},
}


def near(p, colours):
    """Whether the pixel is one of the colours; a colour may carry its own tolerance after its channels."""
    return any(all(abs(int(x) - y) <= (c[3] if len(c) > 3 else 12) for x, y in zip(p, c[:3])) for c in colours)


def main():
    path, view = sys.argv[1], sys.argv[2]
    w, h, bpp, a = pixels(path)
    assert (w, h) == (640, 480), (w, h)
    pixel = lambda x, y: a[(y * w + x) * bpp:(y * w + x) * bpp + 3]
    where = {name: [(x, y) for y in range(0, h, 2) for x in range(0, w, 2) if near(pixel(x, y), colours)]
             for name, colours in COLOURS.items()}
    for name, (least, most) in EXPECTED[view].items():
        n = len(where[name]) * 4
        assert n >= least, f"{view}: {name}: {n} pixels, expected at least {least}"
        assert most is None or n <= most, f"{view}: {name}: {n} pixels, expected at most {most}"
    if view == "up":
        # The roof stands on the walls: it reaches higher in the picture than the wall tops, and
        # right above the walls' topmost plaster pixel of a column the roof begins.
        roof_top = min(y for _, y in where["roof"])
        wall_top = min(y for _, y in where["plaster"])
        assert roof_top < wall_top - 10, (roof_top, wall_top)
        columns = {}
        for x, y in where["plaster"]:
            columns[x] = min(columns.get(x, h), y)
        roofed = sum(1 for x, y in columns.items()
                     if any(near(pixel(x, y - d), COLOURS["roof"]) for d in range(1, 8) if y - d >= 0))
        assert roofed >= len(columns) // 2, f"roof above {roofed} of {len(columns)} wall columns"
    # Clear pixels reached from the picture's border through clear pixels lie outside the lot;
    # any other clear pixel is a hole in the drawing.
    clear = pixel(0, 0)
    empty = [pixel(x, y) == clear for y in range(h) for x in range(w)]
    outside = [False] * (w * h)
    todo = [i for i in range(w * h) if (i % w in (0, w - 1) or i // w in (0, h - 1)) and empty[i]]
    for i in todo:
        outside[i] = True
    while todo:
        i = todo.pop()
        x, y = i % w, i // w
        for j in ((i - 1) if x > 0 else -1, (i + 1) if x < w - 1 else -1, i - w, i + w):
            if 0 <= j < w * h and empty[j] and not outside[j]:
                outside[j] = True
                todo.append(j)
    holes = [i for i in range(w * h) if empty[i] and not outside[i]]
    assert not holes, f"{view}: {len(holes)} clear-colour pixels inside the drawing, first at {holes[0] % w} {holes[0] // w}"
    print(f"{view}: " + ", ".join(f"{name} {len(where[name]) * 4}" for name in COLOURS))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Pixel checks of the Sims in a 800 x 600 picture of the sample's lot 1, walls down.

sim_picture.py <picture.png> <x0,y0,x1,y1> ...

Each box is where one Sim stands in the picture (its feet and 1.8 above, 0.4 around). The sample
Sims' flat texture colours: green skin, clothing clear at the arms and lower legs (the husband's
blue, the wife's amber, in the order of the boxes), red hair.
In each box enough pixels carry each texture's hue (within 15 degrees, saturation above 0.2), the
skin shows below the head, and nothing has the grey-blue of the stand-in boxes that Sims were
drawn as before they had bodies; outside the boxes no pixel has the skin's hue.
"""
import colorsys
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lot_picture import pixels  # noqa: E402

SKIN, HAIR = (10, 220, 30), (255, 0, 0)
CLOTHES = [(20, 30, 230), (240, 170, 0)]  # the husband's, the wife's
STAND_IN = (140, 158, 199)  # the old stand-in body, (0.55, 0.62, 0.78)


def hsv(p):
    h, s, v = colorsys.rgb_to_hsv(*(c / 255 for c in p))
    return h * 360, s, v


def near_hue(p, colour, width=15):
    h, s, _ = hsv(p)
    d = abs(h - hsv(colour)[0]) % 360
    return s > 0.2 and min(d, 360 - d) <= width


def stand_in(p):
    return all(abs(int(a) - b) <= 12 for a, b in zip(p, STAND_IN))


def main():
    path, boxes = sys.argv[1], [tuple(int(v) for v in b.split(",")) for b in sys.argv[2:]]
    w, h, bpp, a = pixels(path)
    assert (w, h) == (800, 600), (w, h)
    pixel = lambda x, y: a[(y * w + x) * bpp:(y * w + x) * bpp + 3]
    inside = set()
    for (x0, y0, x1, y1), clothes in zip(boxes, CLOTHES):
        box = [(x, y) for y in range(max(0, y0), min(h, y1 + 1)) for x in range(max(0, x0), min(w, x1 + 1))]
        inside.update(box)
        counts = {name: sum(1 for x, y in box if near_hue(pixel(x, y), c))
                  for name, c in (("skin", SKIN), ("clothes", clothes), ("hair", HAIR))}
        # Below the head: the lower two thirds of the box, the arms and lower legs.
        below = sum(1 for x, y in box if y >= y0 + (y1 - y0) // 3 and near_hue(pixel(x, y), SKIN))
        grey = sum(1 for x, y in box if stand_in(pixel(x, y)))
        print(f"box {x0},{y0},{x1},{y1}: {counts['skin']} skin, {below} of them below the head, "
              f"{counts['clothes']} clothing, {counts['hair']} hair, {grey} stand-in pixels")
        assert counts["skin"] >= 200, counts
        assert counts["clothes"] >= 200, counts
        assert counts["hair"] >= 50, counts
        assert below >= 50, below
        assert grey == 0, grey
    outside = sum(1 for y in range(h) for x in range(w) if (x, y) not in inside and near_hue(pixel(x, y), SKIN))
    print(f"{outside} skin pixels outside the Sims")
    assert outside == 0, outside


if __name__ == "__main__":
    main()

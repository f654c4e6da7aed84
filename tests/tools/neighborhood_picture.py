#!/usr/bin/env python3
"""Pixel checks of a 640 x 480 picture of the sample's neighborhood N001 under its saved view.

neighborhood_picture.py <picture.png> markers|high [<markers picture.png>]

The saved view looks at lot 1's middle (310, 310, 300) from 450 away, turned 0.6 about the
vertical; the sample's Neighborhood camera looks down at 45 degrees with a horizontal field of view
of 32.5 degrees. Points of the neighborhood are projected with that camera.

"markers": the flat-marker imposters of the sample, as "Original" shows them: the grass paint lit
by the day light map away from the lots, the sea in the south-west corner, and each lot's marker
(lot 1 magenta, lot 2 cyan, lot 3 yellow) at its projected middle, each within 8 a channel.

"high": the lots drawn anew at "High": in lot 1's screen box the marker colour falls from at least
30% of the pixels (in the markers picture given) to at most 2%, the house's roof colour (its
"sampleroof_top" under the neighborhood's light), absent from the markers picture, covers at least
2% of the box, and the plumbob's green floats over lot 1. An imposter drawn empty shows no roof.
"""
import math
import sys

import lot_picture

TARGET, DISTANCE, YAW, PITCH, FOV = (310.0, 310.0, 300.0), 450.0, 0.6, math.pi / 4, 32.5 * math.pi / 180
MARKERS = {1: (255, 0, 255), 2: (0, 255, 255), 3: (255, 255, 0)}
# The lots' areas in the neighborhood (x0, y0, x1, y1) at the ground's height, 300.
LOTS = {1: (300, 300, 320, 320), 2: (340, 300, 360, 320), 3: (300, 340, 320, 360)}
GRASS = (66, 128, 53)  # "nhood-grass-00" (70, 140, 60) under the light map (235, 232, 225)
SEA = (123, 148, 138)  # the sea under the sample's day sky
PLUMBOB = (40, 230, 40)
ROOF = (66, 18, 16)


def project(point, w, h):
    c, s = math.cos(PITCH), math.sin(PITCH)
    eye = (TARGET[0] + DISTANCE * c * math.cos(YAW), TARGET[1] + DISTANCE * c * math.sin(YAW), TARGET[2] + DISTANCE * s)
    f = [t - e for t, e in zip(TARGET, eye)]
    n = math.sqrt(sum(v * v for v in f))
    f = [v / n for v in f]
    r = [f[1], -f[0], 0.0]  # forward x up (0, 0, 1)
    n = math.sqrt(sum(v * v for v in r))
    r = [v / n for v in r]
    u = [r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]]
    d = [p - e for p, e in zip(point, eye)]
    x, y, z = (sum(a * b for a, b in zip(d, axis)) for axis in (r, u, f))
    half = math.tan(FOV / 2)
    return w / 2 * (1 + x / (z * half)), h / 2 - w / 2 * y / (z * half)


def close(p, colour, tolerance=8):
    return all(abs(int(a) - b) <= tolerance for a, b in zip(p, colour))


def box(lot, w, h):
    x0, y0, x1, y1 = LOTS[lot]
    corners = [project((x, y, 300.0), w, h) for x in (x0, x1) for y in (y0, y1)]
    return (max(0, int(min(c[0] for c in corners))), max(0, int(min(c[1] for c in corners))),
            min(w - 1, int(max(c[0] for c in corners))), min(h - 1, int(max(c[1] for c in corners))))


def share(picture, lot, colour):
    w, h, bpp, a = picture
    bx0, by0, bx1, by1 = box(lot, w, h)
    hits = total = 0
    for y in range(by0, by1 + 1):
        for x in range(bx0, bx1 + 1):
            i = (y * w + x) * bpp
            total += 1
            hits += close(a[i:i + 3], colour)
    return hits / max(total, 1)


def markers(picture):
    w, h, bpp, a = picture
    assert (w, h) == (640, 480), (w, h)
    at = lambda x, y: tuple(a[(y * w + x) * bpp:(y * w + x) * bpp + 3])
    for x, y in ((100, 100), (600, 50), (500, 150)):
        assert close(at(x, y), GRASS), f"the paint at ({x}, {y}) is {at(x, y)}"
    assert close(at(10, 470), SEA), f"the sea at (10, 470) is {at(10, 470)}"
    for lot, (x0, y0, x1, y1) in LOTS.items():
        x, y = (round(v) for v in project(((x0 + x1) / 2, (y0 + y1) / 2, 300.0), w, h))
        assert close(at(x, y), MARKERS[lot]), f"lot {lot}'s middle at ({x}, {y}) is {at(x, y)}"
    return share(picture, 1, MARKERS[1])


def main():
    path, kind = sys.argv[1], sys.argv[2]
    picture = lot_picture.pixels(path)
    if kind == "markers":
        print(f"lot 1's marker covers {markers(picture):.0%} of its box")
        return
    before = share(lot_picture.pixels(sys.argv[3]), 1, MARKERS[1])
    after = share(picture, 1, MARKERS[1])
    assert before >= 0.3, f"before baking the marker covers {before:.0%} of lot 1's box"
    assert after <= 0.02, f"after baking the marker covers {after:.0%} of lot 1's box"
    roof_before = share(lot_picture.pixels(sys.argv[3]), 1, ROOF)
    roof = share(picture, 1, ROOF)
    assert roof_before <= 0.005, f"the roof colour covers {roof_before:.1%} of lot 1's box before baking"
    assert roof >= 0.02, f"after baking the roof colour covers {roof:.1%} of lot 1's box"
    w, h, bpp, a = picture
    bx0, by0, bx1, by1 = box(1, w, h)
    over = [(x, y) for y in range(max(0, by0 - 40), by1) for x in range(bx0, bx1 + 1)
            if close(a[(y * w + x) * bpp:(y * w + x) * bpp + 3], PLUMBOB, 12)]
    assert len(over) >= 20, f"the plumbob shows {len(over)} px over lot 1"
    print(f"lot 1's marker {before:.0%} -> {after:.0%}, roof {roof:.0%}, plumbob {len(over)} px")


if __name__ == "__main__":
    main()

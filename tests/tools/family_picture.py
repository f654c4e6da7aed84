#!/usr/bin/env python3
"""Pixel checks of the family pictures that orvane-family-pictures writes of the sample.

family_picture.py <family.png> <family-2.png> [--jpeg]

family.png is the couple's picture as a save of lot 1 draws it: 512 x 512, both Sims opaque on the
stage's marks 2 and 3 (the left and right of the middle), a black ground shadow of alpha 1 to 128
below their feet, and clear corners. family-2.png is the other household's stored picture: 64 x 64
with its figure opaque in the middle and clear around it. With --jpeg, family.png was read back
from the family pictures package, where the JPEG leaves the shadow's black a little off black.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lot_picture import pixels  # noqa: E402


def main():
    black = 48 if "--jpeg" in sys.argv[3:] else 0
    w, h, bpp, a = pixels(sys.argv[1])
    assert (w, h, bpp) == (512, 512, 4), (w, h, bpp)
    px = lambda x, y: a[(y * w + x) * 4:(y * w + x) * 4 + 4]
    for x, y in ((0, 0), (511, 0), (0, 511), (511, 511)):
        assert px(x, y)[3] == 0, ("corner", x, y, tuple(px(x, y)))
    # Opaque pixels on each side of the middle: one Sim on mark 2, one on mark 3.
    left = sum(1 for y in range(0, h, 2) for x in range(0, 256, 2) if px(x, y)[3] == 255)
    right = sum(1 for y in range(0, h, 2) for x in range(256, w, 2) if px(x, y)[3] == 255)
    assert left > 2000 and right > 2000, (left, right)
    # The shadow: black, of alpha 1 to 128, in the picture's lower third below the Sims' feet.
    lowest = max(y for y in range(h) for x in range(0, w, 4) if px(x, y)[3] == 255)
    shadow = sum(1 for y in range(2 * h // 3, h) for x in range(w)
                 if 1 <= px(x, y)[3] <= 128 and max(px(x, y)[:3]) <= black)
    assert shadow > 1000, shadow
    below = sum(1 for y in range(lowest, h) for x in range(w) if 1 <= px(x, y)[3] <= 128)
    assert below > 100, (below, lowest)
    # Nothing is half drawn but the shadow: every pixel is clear, opaque, or black shadow.
    stray = sum(1 for y in range(0, h, 2) for x in range(0, w, 2)
                if 0 < px(x, y)[3] < 255 and (px(x, y)[3] > 128 or max(px(x, y)[:3]) > black))
    assert stray < 400, stray

    w, h, bpp, a = pixels(sys.argv[2])
    assert (w, h, bpp) == (64, 64, 4), (w, h, bpp)
    px = lambda x, y: a[(y * w + x) * 4:(y * w + x) * 4 + 4]
    assert px(32, 32)[3] == 255 and px(2, 2)[3] == 0, (tuple(px(32, 32)), tuple(px(2, 2)))
    print(f"family picture: {left} and {right} opaque pixels either side, {shadow} shadow pixels; "
          "the other household's picture read with its alpha")


if __name__ == "__main__":
    main()

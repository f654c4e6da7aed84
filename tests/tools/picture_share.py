#!/usr/bin/env python3
"""The share of a PNG picture that is drawn: pixels neither black nor the clear colour.

picture_share.py <picture.png> [R G B]  prints the share as a number from 0 to 1; the clear colour is
the game's unless given (the lot viewer's is 43 46 48).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lot_picture import pixels  # noqa: E402

CLEAR = (1, 35, 62)


def share(path, clear=CLEAR):
    w, h, bpp, data = pixels(path)
    drawn = 0
    for i in range(0, w * h * bpp, bpp):
        r, g, b = data[i], data[i + 1], data[i + 2]
        if r + g + b < 24:
            continue
        if abs(r - clear[0]) <= 3 and abs(g - clear[1]) <= 3 and abs(b - clear[2]) <= 3:
            continue
        drawn += 1
    return drawn / (w * h)


if __name__ == "__main__":
    clear = tuple(int(v) for v in sys.argv[2:5]) if len(sys.argv) >= 5 else CLEAR
    print(f"{share(sys.argv[1], clear):.3f}")

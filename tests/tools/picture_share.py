#!/usr/bin/env python3
"""The share of a PNG picture that is drawn: pixels neither black nor the clear colour.

picture_share.py <picture.png>  prints the share as a number from 0 to 1.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lot_picture import pixels  # noqa: E402

CLEAR = (1, 35, 62)


def share(path):
    w, h, bpp, data = pixels(path)
    drawn = 0
    for i in range(0, w * h * bpp, bpp):
        r, g, b = data[i], data[i + 1], data[i + 2]
        if r + g + b < 24:
            continue
        if abs(r - CLEAR[0]) <= 3 and abs(g - CLEAR[1]) <= 3 and abs(b - CLEAR[2]) <= 3:
            continue
        drawn += 1
    return drawn / (w * h)


if __name__ == "__main__":
    print(f"{share(sys.argv[1]):.3f}")

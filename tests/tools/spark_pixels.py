#!/usr/bin/env python3
"""Counts the pixels of a PNG picture in the sample's spark colour (within 8 of each channel).

spark_pixels.py <picture.png> [least]  prints the count; with `least`, fails when fewer are found.
No other sample texture has that colour, so each such pixel is a drawn spark.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lot_picture import pixels  # noqa: E402

SPARK = (0, 224, 200)


def count(path):
    w, h, bpp, data = pixels(path)
    n = 0
    for i in range(0, w * h * bpp, bpp):
        if all(abs(data[i + c] - SPARK[c]) <= 8 for c in range(3)):
            n += 1
    return n


if __name__ == "__main__":
    found = count(sys.argv[1])
    print(found)
    if len(sys.argv) > 2 and found < int(sys.argv[2]):
        sys.exit(f"{sys.argv[1]}: {found} spark pixels, fewer than {sys.argv[2]}")

#!/usr/bin/env python3
"""Reads a 16-bit stereo 48 kHz recording and prints one line per sounding stretch:
its length in seconds, its frequency from zero crossings, each side's RMS and peak."""
import array
import math
import sys

RATE = 48000
data = array.array("h")
with open(sys.argv[1], "rb") as f:
    data.frombytes(f.read())
left, right = data[0::2], data[1::2]

# Stretches of sound apart by at least 0.1 s of near-silence.
stretches, start, quiet = [], None, 0
for i, v in enumerate(left):
    if abs(v) > 200 or abs(right[i]) > 200:
        if start is None:
            start = i
        quiet = 0
    elif start is not None:
        quiet += 1
        if quiet > RATE // 10:
            stretches.append((start, i - quiet + 1))
            start, quiet = None, 0
if start is not None:
    stretches.append((start, len(left)))

for a, b in stretches:
    # The middle half, away from the codecs' ramps at the ends.
    m0, m1 = a + (b - a) // 4, b - (b - a) // 4
    crossings = sum(1 for i in range(m0 + 1, m1) if (left[i - 1] < 0) != (left[i] < 0))
    hz = crossings / 2 / ((m1 - m0) / RATE)
    rms = [math.sqrt(sum(float(x) * x for x in side[m0:m1]) / (m1 - m0)) for side in (left, right)]
    peak = max(max(abs(x) for x in left[a:b]), max(abs(x) for x in right[a:b]))
    print(f"{(b - a) / RATE:.3f} s {hz:.1f} Hz rms {rms[0]:.0f} {rms[1]:.0f} peak {peak}")

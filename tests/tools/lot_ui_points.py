#!/usr/bin/env python3
"""Where the lot-mode interface puts the sample's panels on the screen, and the colours they show.

lot_ui_points.py check <ui.package> <picture.png> <part>...
lot_ui_points.py at <ui.package> <width> <height> <button>

The points come from the sample's interface scripts in its interface package (read by
lot_meters.py), placed as the lot-mode interface places them; the colours from the flat pictures
the windows show (a button's normal look, the second of its four):
- control: the control panel at the bottom left, and its buy, build and options buttons;
- buy: the buy panel on the control panel's window its ":bl" mark names: its header, its hand tool;
- skewer: the portraits' skewer standing on the control panel's line 0x4BDEFFAC, laid out for the
  household's three Sims in its first column: its top cap, and below each portrait and its soft
  copy the portrait's mood backdrop, in a row of the mood palette;
- box: the notification box of the first layout at the top right: its face, its foot, its close;
- paused: the middle of each of the pause frame's edges, laid out to the picture.
A window's colour is checked at its point farthest from its edges and from the windows drawn over
it (the nearest its middle of those), a button's at its middle. `check` prints the points that
differ by more than 8 a channel and exits 1; `at` prints the window point of a button's middle:
buy or options (control panel), sledgehammer (buy panel), close (box).
"""
import sys

import lot_meters
import lot_picture
from lot_meters import PICTURE_TYPE, anchored, control_panel, script, scripts

BUY_PANEL, PORTRAIT, PAUSE_FRAME = 0x49060004, 0x49060053, 0x8C364B93
BOX_CONSTANTS, BOX_LAYOUTS, FIRST_BOX = 0xCCD02692, 0x8C354A82, 0xA0000000
SKEWER, SKEWER_LINE, SKEWER_CONSTANTS, MOOD_PALETTE = 0x4BDEFFAB, 0x4BDEFFAC, 0x515D96DC, 0xE9100002
MODE_BUTTONS = {"buy": 0x67D97B2A, "build": 0x77D97B28, "options": 0x67D97B2F}
HOUSEHOLD = 3  # lot 1's couple and their child


def drawn(root, at, leave=()):
    """The script's shown windows in drawing order with their screen areas, the root at `at`;
    windows the interface takes out of the script (`leave`) with their children left out."""
    def walk(w, x, y):
        if w.visible and w.id not in leave:
            yield w, (x, y, w.area[2], w.area[3])
            for c in w.children:
                yield from walk(c, x + c.area[0], y + c.area[1])
    return list(walk(root, *at))


def area_of(windows, wid):
    return next(a for w, a in windows if w.id == wid)


def middle(area):
    return area[0] + area[2] // 2, area[1] + area[3] // 2


def clear_point(area, over):
    """The pixel of the area farthest from its edges and from every area drawn over it (pixels
    between), the nearest the area's middle of those; None when all of it is covered."""
    x0, y0, w, h = area
    best = None
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            room = min(x - x0, x0 + w - 1 - x, y - y0, y0 + h - 1 - y)
            for ox, oy, ow, oh in over:
                room = min(room, max(ox - x - 1, x - ox - ow, oy - y - 1, y - oy - oh))
                if room < 0:
                    break
            if room >= 0:
                key = (-room, (2 * x - 2 * x0 - w + 1) ** 2 + (2 * y - 2 * y0 - h + 1) ** 2)
                if best is None or key < best[0]:
                    best = key, (x, y)
    return best and best[1]


def uncovered(windows, wid):
    """The clear point of a window under the windows drawn after it that draw: pictures and texts
    (a picture window even while its script names no picture)."""
    i = next(i for i, (w, _) in enumerate(windows) if w.id == wid)
    over = [a for w, a in windows[i + 1:] if w.image or w.kind in ("IGZWinBMP", "IGZWinText")]
    point = clear_point(windows[i][1], over)
    assert point, f"window {wid:x} is covered whole"
    return point


def colour(items, window):
    """The flat colour a window's picture shows: its middle, a button's normal look's middle."""
    w, h, bpp, data = lot_picture.decode(items[(PICTURE_TYPE, *window.image)], f"picture {window.image}")
    x = w // 4 + w // 8 if window.kind == "IGZWinBtn" else w // 2
    i = (h // 2 * w + x) * bpp
    return tuple(data[i:i + 3])


def constants(window, defaults):
    """The name=value captions of a constants window's children over the defaults."""
    values = dict(defaults)
    for c in window.children:
        name, _, value = c.caption.partition("=")
        if name in values:
            values[name] = int(value)
    return values


def control_part(items, width, height):
    control, at = control_panel(items, height)
    windows = drawn(control, at, leave={SKEWER})
    points = [("the control panel", uncovered(windows, control.id), [colour(items, control)])]
    for name, wid in MODE_BUTTONS.items():
        points.append((f"the {name} button", middle(area_of(windows, wid)), [colour(items, control.find(wid))]))
    return points


def buy_part(items, width, height):
    panel, at = anchored(items, BUY_PANEL, height)
    windows = drawn(panel, at)
    header, hand = panel.find(0x2C584E6C), panel.find(0xCC607031)
    return [("the buy panel's header", uncovered(windows, header.id), [colour(items, header)]),
            ("the buy panel's hand tool", middle(area_of(windows, hand.id)), [colour(items, hand)])]


def skewer_layout(items, height, sims):
    """The skewer's top cap with its area and its portraits' areas on the screen, every Sim in the
    first column."""
    control, (px, py) = control_panel(items, height)
    skewer, line = control.find(SKEWER), control.child(SKEWER_LINE)
    k = constants(skewer.child(SKEWER_CONSTANTS),
                  {"kThumbnailOffsetX": 1, "kThumbnailSpacer": 1, "kThumbnailTopMargin1": 0,
                   "kThumbnailBottomMargin1": 2, "kSkewerCeiling1": 100})
    h = script(items, PORTRAIT).area[3]
    pitch, base = h + k["kThumbnailSpacer"], py + line.area[1] + line.area[3]
    pieces = {c.id: list(c.area) for c in skewer.children}
    bottom, track, cap = pieces[0xA004], pieces[0xA002], pieces[0xA001]
    bottom[1] = skewer.area[3] - bottom[3]
    room = max(100, base + k["kThumbnailSpacer"] - pieces[0xA003][3] - k["kSkewerCeiling1"] -
               k["kThumbnailBottomMargin1"] - k["kThumbnailTopMargin1"])
    need = k["kThumbnailBottomMargin1"] + sims * pitch - k["kThumbnailSpacer"] + k["kThumbnailTopMargin1"]
    track[3] = max(0, min(room, need))
    track[1] = bottom[1] - track[3]
    cap[1] = track[1] - cap[3]
    lowest = track[1] + track[3] - k["kThumbnailBottomMargin1"] - h
    slots = [[k["kThumbnailOffsetX"] + track[0], lowest - i * pitch, h, h] for i in range(sims)]
    assert slots[-1][1] >= track[1] + k["kThumbnailTopMargin1"], "the household overflows the track"
    # The skewer grows over the children above its top and stands on the line.
    top = min([0] + [a[1] for a in pieces.values() if a[2] > 0 and a[3] > 0])
    x, y = px + line.area[0], base - (skewer.area[3] - top)
    return (skewer.child(0xA001), (x + cap[0], y + cap[1] - top, cap[2], cap[3]),
            [(x + s[0], y + s[1] - top, s[2], s[3]) for s in slots])


def skewer_part(items, width, height):
    cap, cap_area, slots = skewer_layout(items, height, HOUSEHOLD)
    points = [("the skewer's top cap", middle(cap_area), [colour(items, cap)])]
    portrait = script(items, PORTRAIT)
    w, h, bpp, data = lot_picture.decode(items[(PICTURE_TYPE, lot_meters.PICTURES, MOOD_PALETTE)], "mood palette")
    moods = [tuple(data[y * w * bpp:y * w * bpp + 3]) for y in range(h)]
    backdrop = portrait.child(0x1000).child(3)
    for n, slot in enumerate(slots):
        point = uncovered(drawn(portrait, slot[:2]), backdrop.id)
        points.append((f"the mood backdrop of portrait {n + 1} from the bottom", point, moods))
    return points


def box_area(items, width):
    """The first layout's box, alone at the top right."""
    box = next(b for b in scripts(items, BOX_LAYOUTS) if b.id == FIRST_BOX)
    k = constants(script(items, BOX_CONSTANTS), {"kTopOffset": 8, "kRightOffset": 10})
    return box, drawn(box, (width - k["kRightOffset"] - box.area[2], k["kTopOffset"]))


def box_part(items, width, height):
    box, windows = box_area(items, width)
    face, foot, close = box.child(0x4000), box.child(0x1000), box.child(0x2000)
    return [("the box's face", uncovered(windows, face.id), [colour(items, face)]),
            ("the box's foot", uncovered(windows, foot.id), [colour(items, foot)]),
            ("the box's close", middle(area_of(windows, close.id)), [colour(items, close)])]


def paused_part(items, width, height):
    """The edges as the pause frame lays out its eight pieces (numbered row by row from the top
    left: 1 the top edge, 3 the left, 4 the right, 6 the bottom)."""
    pieces = {p.id - 0x6C364770: p for p in scripts(items, PAUSE_FRAME)}
    size = {i: p.area[2:] for i, p in pieces.items()}
    edges = {1: (size[0][0], 0, width - size[2][0] - size[0][0], size[1][1]),
             3: (0, size[0][1], size[3][0], height - size[5][1] - size[0][1]),
             4: (width - size[4][0], size[2][1], size[4][0], height - size[7][1] - size[2][1]),
             6: (size[5][0], height - size[6][1], width - size[7][0] - size[5][0], size[6][1])}
    return [(f"pause frame piece {i}", middle(a), [colour(items, pieces[i])]) for i, a in edges.items()]


PARTS = {"control": control_part, "buy": buy_part, "skewer": skewer_part, "box": box_part, "paused": paused_part}


def button_at(items, width, height, name):
    if name in MODE_BUTTONS:
        control, at = control_panel(items, height)
        return middle(area_of(drawn(control, at), MODE_BUTTONS[name]))
    if name == "sledgehammer":
        return middle(area_of(drawn(*anchored(items, BUY_PANEL, height)), 0xAE))
    assert name == "close", f"no button {name}"
    return middle(area_of(box_area(items, width)[1], 0x2000))


def main():
    if sys.argv[1] == "at":
        items = lot_meters.resources(sys.argv[2])
        print(*button_at(items, int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]))
        return
    assert sys.argv[1] == "check", __doc__
    items = lot_meters.resources(sys.argv[2])
    w, h, bpp, shot = lot_picture.pixels(sys.argv[3])
    bad = []
    for part in sys.argv[4:]:
        for name, (x, y), expected in PARTS[part](items, w, h):
            got = tuple(shot[(y * w + x) * bpp:(y * w + x) * bpp + 3])
            if not any(all(abs(a - b) <= 8 for a, b in zip(got, e)) for e in expected):
                bad.append(f"{name} at ({x}, {y}) is {got}, not {' or '.join(map(str, expected))}")
    if bad:
        print("\n".join(bad))
        sys.exit(1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The motive meters of the live panel in a picture of the sample's lot 1 in live mode.

lot_meters.py <ui.package> <picture.png>

The points come from the sample's interface scripts in its interface package, placed as the
lot-mode interface places them: the control panel at the bottom left of the picture, the live
panel moved so that its ":bl" window lies on the control panel's window that the mark names, the
Sim panel expanded with its first tab open (the page holder at x 524 - 10 and y 280 - the page's
height), the grown Sim's layout 0xA005 of the motives page with its rows 161 to 168, each row's
script placed at its area's corner, and a row's bar, child 3 of its child 7. Each bar's middle
must show, within 8 a channel, a row of the meters' palette (picture 0xB2060), as the bar shape
(picture 0xB2050) coloured from that row shows it. Prints the meters it found.
"""
import re
import struct
import sys

import lot_picture

SCRIPTS, PICTURES, PICTURE_TYPE, SCRIPT_TYPE = 0xA99D8A11, 0x499DB772, 0x856DDBAC, 0
DIRECTORY = 0xE86B1EEF
CONTROL_PANEL, LIVE_PANEL, MOTIVES_PAGE, MOTIVE_ROW = 0x4905F85B, 0x49060005, 0x49064905, 0x4906500B
PAGE_HOLDER, GROWN_LAYOUT, ROWS = 0xA94E97EA, 0xA005, range(161, 169)
EXPANDED_TAB_LEFT = 524


def unpack(body):
    """A resource stored compressed: 4 bytes of size, 0x10 0xFB, the 3-byte size, then commands."""
    assert len(body) > 9 and body[4:6] == b"\x10\xfb", "not compressed"
    size, out, i = int.from_bytes(body[6:9], "big"), bytearray(), 9
    while i < len(body):
        b0 = body[i]
        if b0 >= 0xE0:
            plain, copy, distance = (b0 & 3) if b0 >= 0xFC else ((b0 & 0x1F) << 2) + 4, 0, 0
            i += 1
        elif b0 >= 0xC0:
            b1, b2, b3 = body[i + 1:i + 4]
            plain, copy, distance = b0 & 3, ((b0 & 0x0C) << 6) + b3 + 5, ((b0 & 0x10) << 12) + (b1 << 8) + b2 + 1
            i += 4
        elif b0 >= 0x80:
            b1, b2 = body[i + 1:i + 3]
            plain, copy, distance = b1 >> 6, (b0 & 0x3F) + 4, ((b1 & 0x3F) << 8) + b2 + 1
            i += 3
        else:
            b1 = body[i + 1]
            plain, copy, distance = b0 & 3, ((b0 >> 2) & 7) + 3, ((b0 & 0x60) << 3) + b1 + 1
            i += 2
        assert i + plain <= len(body), "literals past the resource's end"
        out += body[i:i + plain]
        i += plain
        assert distance <= len(out), "copy from before the start"
        for _ in range(copy):
            out.append(out[-distance])
        if b0 >= 0xFC:
            break
    assert len(out) == size, "unpacked size differs"
    return bytes(out)


def resources(path):
    """The package's resources by (type, group, instance), unpacked."""
    data = open(path, "rb").read()
    assert data[:4] == b"DBPF", path
    count, offset, size = struct.unpack_from("<III", data, 36)
    wide = struct.unpack_from("<I", data, 60)[0] == 2
    step = 24 if wide else 20
    assert count * step <= size and offset + size <= len(data), "index past the package's end"
    out = {}
    for i in range(count):
        entry = struct.unpack_from("<IIIIII" if wide else "<IIIII", data, offset + i * step)
        at, n = entry[-2:]
        assert at + n <= len(data), "resource past the package's end"
        out[entry[:3]] = data[at:at + n]
    for key in [k for k in out if k[0] == DIRECTORY]:
        body, dstep = out.pop(key), 20 if wide else 16
        for j in range(0, len(body) - dstep + 1, dstep):
            listed = struct.unpack_from("<III", body, j)
            if listed in out:
                out[listed] = unpack(out[listed])
    return out


class Window:
    def __init__(self, wid, area, caption, kind="", visible=True, image=None):
        self.id, self.area, self.caption, self.children = wid, area, caption, []
        # Its class, whether its script shows it, and its picture's (group, instance), if any.
        self.kind, self.visible, self.image = kind, visible, image

    def descendants(self):
        for c in self.children:
            yield c
            yield from c.descendants()

    def find(self, wid):
        return next((w for w in self.descendants() if w.id == wid), None)

    def child(self, wid):
        return next((w for w in self.children if w.id == wid), None)


LINE = re.compile(r'<LEGACY [^>]*?id=0x([0-9A-Fa-f]+) area=\((-?\d+),(-?\d+),(-?\d+),(-?\d+)\)')
CAPTION = re.compile(r'caption="([^"]*)"')
KIND = re.compile(r' iid=(\w+)')
HIDDEN = re.compile(r' winflag_visible=no\b')
IMAGE = re.compile(r' image=\{([0-9A-Fa-f]+),([0-9A-Fa-f]+)\}')


def script(items, instance):
    """The script's first top-level window, its areas as (x, y, width, height)."""
    return scripts(items, instance)[0]


def scripts(items, instance):
    """The script's top-level windows, their areas as (x, y, width, height)."""
    text = items[(SCRIPT_TYPE, SCRIPTS, instance)].decode("latin-1")
    roots, open_, last = [], [], None
    for line in text.splitlines():
        line = line.strip()
        if line == "<CHILDREN>":
            open_.append(last)
        elif line == "</CHILDREN>":
            open_.pop()
        elif (m := LINE.match(line)):
            x0, y0, x1, y1 = (int(v) for v in m.groups()[1:])
            caption, kind, image = CAPTION.search(line), KIND.search(line), IMAGE.search(line)
            last = Window(int(m.group(1), 16), (x0, y0, x1 - x0, y1 - y0), caption.group(1) if caption else "",
                          kind.group(1) if kind else "", not HIDDEN.search(line),
                          (int(image.group(1), 16), int(image.group(2), 16)) if image else None)
            (open_[-1].children if open_ else roots).append(last)
    assert roots, f"script {instance:08x} holds no window"
    return roots


def offset(root, window):
    """The window's position within the root: the sum of its and its parents' positions."""
    def path(w, target):
        if w is target:
            return [w]
        for c in w.children:
            p = path(c, target)
            if p:
                return [w] + p
        return None
    chain = path(root, window)
    assert chain, "window not under the root"
    return sum(w.area[0] for w in chain[1:]), sum(w.area[1] for w in chain[1:])


def control_panel(items, height):
    """The control panel and its place: the bottom left of the screen."""
    control = script(items, CONTROL_PANEL)
    return control, (0, height - control.area[3])


def anchored(items, instance, height):
    """A panel and its place: its ":bl" window lies on the control panel's window the mark names."""
    control, control_at = control_panel(items, height)
    panel = script(items, instance)
    mark = next((w for w in panel.descendants() if w.caption.endswith(":bl")), None)
    assert mark, f"panel {instance:08x} has no :bl window"
    target = control.find(int(mark.caption[:-3], 16))
    assert target, f"the control panel has no window {mark.caption[:-3]}"
    tx, ty = offset(control, target)
    mx, my = offset(panel, mark)
    return panel, (control_at[0] + tx - mx, control_at[1] + ty - my)


def meters(items, width, height):
    """The middle of each bar of the grown Sim's motive rows, in screen points."""
    live, live_at = anchored(items, LIVE_PANEL, height)
    page = script(items, MOTIVES_PAGE)
    holder = live.find(PAGE_HOLDER)
    assert holder, "the live panel has no page holder"
    page_at = (live_at[0] + EXPANDED_TAB_LEFT - 10, live_at[1] + 280 - page.area[3])
    layout = page.find(GROWN_LAYOUT)
    row_script = script(items, MOTIVE_ROW)
    corner = row_script.area[:2]
    bar = row_script.child(7).child(3)
    bx, by = offset(row_script, bar)
    points = []
    for rid in ROWS:
        row = layout.child(rid)
        assert row, f"layout {GROWN_LAYOUT:x} has no row {rid}"
        rx, ry = offset(page, row)
        points.append((rid, page_at[0] + rx + corner[0] + bx + bar.area[2] // 2,
                       page_at[1] + ry + corner[1] + by + bar.area[3] // 2, bar.area[2] // 2))
    return points


def palette_rows(items, column):
    """The colour of each palette row at a bar column (the last column repeating)."""
    w, h, bpp, data = lot_picture.decode(items[(PICTURE_TYPE, PICTURES, 0xB2060)], "the meters' palette")
    x = min(column, w - 1)
    return [tuple(data[(y * w + x) * bpp:(y * w + x) * bpp + 3]) for y in range(h)]


def main():
    items = resources(sys.argv[1])
    w, h, bpp, shot = lot_picture.pixels(sys.argv[2])
    bad = []
    for rid, x, y, column in meters(items, w, h):
        assert 0 <= x < w and 0 <= y < h, f"row {rid}'s meter at ({x}, {y}) is off the picture"
        got = tuple(shot[(y * w + x) * bpp:(y * w + x) * bpp + 3])
        rows = palette_rows(items, column)
        step = next((i for i, c in enumerate(rows) if all(abs(a - b) <= 8 for a, b in zip(got, c))), None)
        if step is None:
            bad.append(f"row {rid}'s meter at ({x}, {y}) is {got}, no palette row")
        else:
            print(f"row {rid}: meter at ({x}, {y}) in palette row {step}")
    if bad:
        print("\n".join(bad))
        sys.exit(1)


if __name__ == "__main__":
    main()

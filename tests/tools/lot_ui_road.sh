#!/usr/bin/env bash
# The lot-mode interface of lot 1 on screen and under the mouse, in child processes under Xvfb on
# copies of the sample save folder: the sample scripts' flat colours where their ":bl" marks put
# the panels (the control panel bottom left with its mode buttons, the household's portraits in
# the skewer above it, a meter per motive of the selected adult on the live panel's motives tab,
# the buy panel on its right corner, the pause frame along the edges of a paused lot, the phone's
# notification box at the top right), and real clicks: the buy button
# leaves live mode and shows the buy panel, whose tool button gives its tool; a box's close button
# dismisses it; scripted clicks and the F2 key press the options and buy buttons.
# Arguments: the sample maker, the game and the app tests.
set -euo pipefail
lot_road_options=(--size 640 480)
# shellcheck source=lot_road.sh
source "$(dirname "$0")/lot_road.sh" "$1" "$2" "$3"
# A click: move, press and release at a window point from a time of the run on.
click() { awk -v t="$1" -v x="$2" -v y="$3" 'BEGIN { printf "--mouse-at %g 1 %d %d --mouse-at %g 0 %d %d --mouse-at %g 2 %d %d", t, x, y, t + 0.1, x, y, t + 0.2, x, y }'; }
# Every "x y r g b" point of the picture within 8 of its colour a channel.
colours() {
    python3 - "$here" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from lot_picture import pixels
w, h, bpp, data = pixels(sys.argv[2])
bad = []
for point in sys.argv[3:]:
    x, y, r, g, b = map(int, point.split(","))
    i = (y * w + x) * bpp
    got = data[i:i + 3]
    if any(abs(a - e) > 8 for a, e in zip(got, (r, g, b))):
        bad.append(f"({x}, {y}) is {tuple(got)}, not {(r, g, b)}")
if bad:
    print("\n".join(bad))
    sys.exit(1)
PY
}
# The control panel (navy) at the bottom left with its buy, build and options buttons; no buy
# panel in live mode.
control=(290,470,40,50,110 168,408,240,150,30 208,408,200,60,200 248,408,60,200,230)
buy=(410,339,230,210,150 532,339,250,200,120)

# The skewer above the control panel: its sand cap and the household's three portraits, the couple's
# and their child's.
skewer=(20,226,230,210,150 33,250,200,160,90 33,290,200,200,90 33,330,250,200,170)
# The phone's lasting notification box at the top right: its pale face, brown foot and close button.
box=(600,50,225,232,245 520,69,130,90,50 622,16,150,45,45)
# The pause frame's red along the four edges.
paused=(2,240,200,60,60 320,2,200,60,60 637,240,200,60,60 320,477,200,60,60)

# The meters' points and palette come from the sample's scripts and pictures (lot_meters.py).
meters() { python3 "$here/lot_meters.py" "$install/The Sims 2/TSData/Res/UI/ui.package" "$1"; }

run --run 5 --unpaused --shot "$dir/lot.png"
colours "$dir/lot.png" "${control[@]}" || fail "the control panel is not at the bottom left with its buttons"
meters "$dir/lot.png" || fail "the live panel's motives tab does not show a meter per motive"
colours "$dir/lot.png" "${skewer[@]}" || fail "the household's portraits are not in the skewer"
colours "$dir/lot.png" "${box[@]}" || fail "the notification box is not at the top right"
colours "$dir/lot.png" "${buy[@]}" >/dev/null && fail "the buy panel shows in live mode"
colours "$dir/lot.png" "${paused[@]}" >/dev/null && fail "the pause frame shows on a running lot"
run --run 5 --shot "$dir/paused.png"
colours "$dir/paused.png" "${paused[@]}" "${skewer[@]}" || fail "the pause frame does not line the edges"

# The buy button leaves live mode and shows the buy panel (its sand header and its hand tool) on
# the control panel's right corner; its sledgehammer button gives the sledgehammer.
# shellcheck disable=SC2046
run --run 4 --unpaused $(click 1.5 168 408) $(click 2.5 589 339) --shot "$dir/buy.png"
grep -qF 'lot action LeaveLiveMode' "$dir/log" || { cat "$dir/log"; fail "the buy button gave no LeaveLiveMode"; }
grep -qF 'lot action SledgehammerTool' "$dir/log" || { cat "$dir/log"; fail "the sledgehammer button gave nothing"; }
colours "$dir/buy.png" "${buy[@]}" "${control[@]}" || fail "the buy panel is not shown after the buy button"
meters "$dir/buy.png" >/dev/null && fail "the motive meters show in buy mode"

# Scripted clicks on the options button go through the game's input as a press and release: into
# options mode and back to live mode; then F2 presses the buy button.
run --run 4 --ui-click-at 1 248 408 --ui-click-at 2 248 408 --key-at 3 F2 --shot "$dir/keys.png"
[ "$(grep -cF 'lot action LeaveLiveMode' "$dir/log")" = 2 ] || { cat "$dir/log"; fail "not two LeaveLiveMode"; }
grep -qF 'lot action BackToLiveMode' "$dir/log" || { cat "$dir/log"; fail "the options button did not go back"; }
colours "$dir/keys.png" "${buy[@]}" || fail "F2 did not show the buy panel"
# On the paused lot both boxes stay; the close button of the one at the top dismisses it (the
# World dropping it is checked in-process).
# shellcheck disable=SC2046
run --run 5 $(click 4 622 24) --shot "$dir/closed.png"
grep -qF 'lot action DismissNotification' "$dir/log" || { cat "$dir/log"; fail "the close gave no DismissNotification"; }
echo "lot interface road passed"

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
size=(640 480)
lot_road_options=(--size "${size[@]}")
# shellcheck source=lot_road.sh
source "$(dirname "$0")/lot_road.sh" "$1" "$2" "$3"
ui="$install/The Sims 2/TSData/Res/UI/ui.package"
# Whether a picture shows the interface's parts (lot_ui_points.py: control, buy, skewer, box,
# paused) in their scripts' colours where the interface puts them, and a meter per motive on the
# live panel's motives tab (lot_meters.py); both read the points from the sample's scripts.
shows() { python3 "$here/lot_ui_points.py" check "$ui" "$@"; }
meters() { python3 "$here/lot_meters.py" "$ui" "$1"; }
# The window points of the buttons the road clicks, from the same scripts.
at() { python3 "$here/lot_ui_points.py" at "$ui" "${size[@]}" "$1"; }
buy_button=$(at buy)
options_button=$(at options)
sledgehammer_button=$(at sledgehammer)
close_button=$(at close)
# A click: move, press and release at a window point "x y" from a time of the run on.
click() {
    awk -v t="$1" -v p="$2" 'BEGIN { split(p, xy, " "); x = xy[1]; y = xy[2]
        printf "--mouse-at %g 1 %d %d --mouse-at %g 0 %d %d --mouse-at %g 2 %d %d", t, x, y, t + 0.1, x, y, t + 0.2, x, y }'
}

# The lot's small box goes after 2 s of the running lot's own time, which falls behind the run's
# clock when frames are slow: 8 s leave it gone on a loaded machine too.
run --run 8 --unpaused --shot "$dir/lot.png"
shows "$dir/lot.png" control || fail "the control panel is not at the bottom left with its buttons"
meters "$dir/lot.png" || fail "the live panel's motives tab does not show a meter per motive"
shows "$dir/lot.png" skewer || fail "the household's portraits are not in the skewer"
shows "$dir/lot.png" box || fail "the notification box is not at the top right"
shows "$dir/lot.png" buy >/dev/null && fail "the buy panel shows in live mode"
shows "$dir/lot.png" paused >/dev/null && fail "the pause frame shows on a running lot"
run --run 5 --shot "$dir/paused.png"
shows "$dir/paused.png" paused skewer || fail "the pause frame does not line the edges"

# The buy button leaves live mode and shows the buy panel (its header and its hand tool) on the
# control panel's right corner; its sledgehammer button gives the sledgehammer.
# shellcheck disable=SC2046
run --run 4 --unpaused $(click 1.5 "$buy_button") $(click 2.5 "$sledgehammer_button") --shot "$dir/buy.png"
grep -qF 'lot action LeaveLiveMode' "$dir/log" || { cat "$dir/log"; fail "the buy button gave no LeaveLiveMode"; }
grep -qF 'lot action SledgehammerTool' "$dir/log" || { cat "$dir/log"; fail "the sledgehammer button gave nothing"; }
shows "$dir/buy.png" buy control || fail "the buy panel is not shown after the buy button"
meters "$dir/buy.png" >/dev/null && fail "the motive meters show in buy mode"

# Scripted clicks on the options button go through the game's input as a press and release: into
# options mode and back to live mode; then F2 presses the buy button.
# shellcheck disable=SC2086
run --run 4 --ui-click-at 1 $options_button --ui-click-at 2 $options_button --key-at 3 F2 --shot "$dir/keys.png"
[ "$(grep -cF 'lot action LeaveLiveMode' "$dir/log")" = 2 ] || { cat "$dir/log"; fail "not two LeaveLiveMode"; }
grep -qF 'lot action BackToLiveMode' "$dir/log" || { cat "$dir/log"; fail "the options button did not go back"; }
shows "$dir/keys.png" buy || fail "F2 did not show the buy panel"
# On the running lot the short box has timed out by 5 s and the lasting one stands alone at the top,
# as the first shot shows; its close button dismisses it (the World dropping it is checked
# in-process).
# shellcheck disable=SC2046
run --run 7 --unpaused $(click 6 "$close_button") --shot "$dir/closed.png"
grep -qF 'lot action DismissNotification' "$dir/log" || { cat "$dir/log"; fail "the close gave no DismissNotification"; }
echo "lot interface road passed"

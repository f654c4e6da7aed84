#!/usr/bin/env bash
# The options panels played with the mouse in child processes under Xvfb, on one copy of the sample
# save folder: in the neighborhood the graphics panel's Half, UI Size 200 %, Apply and Keep, then the
# game tab and the 12-hour clock; on lot 1 Shadows level 1 (which only a lot offers), Apply and
# Keep, and the audio panel's Music slider dragged to 25 %. The option files hold exactly those
# changes, and each picture shows its panel in the host as the clicks left it; a new run takes them
# again (shots read back) and a window of 1280 x 800 is drawn at 133 %.
set -euo pipefail
maker="$1" orvane="$2"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
install="$dir/sample/install"
save="$dir/save/The Sims 2"
cp -r "$dir/sample/save" "$dir/save"
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
fail() { echo "FAILED: $*"; exit 1; }
run() {
    rm -rf "$dir/logs"
    timeout 120 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$save" --no-audio \
        --play 0 "$@" >"$dir/out" 2>&1 || { cat "$dir/out"; fail "exit code $?"; }
    cat "$dir"/logs/*.log >"$dir/log"
}
# A click: move, press and release at a window point from a time of the run on.
click() { awk -v t="$1" -v x="$2" -v y="$3" 'BEGIN { printf "--mouse-at %g 1 %d %d --mouse-at %g 0 %d %d --mouse-at %g 2 %d %d", t, x, y, t + 0.1, x, y, t + 0.2, x, y }'; }
# The colour of a pixel of a picture, as "r g b".
pixel() {
    python3 -c "
import sys; sys.path.insert(0, '$(dirname "$0")')
from lot_picture import pixels
w, h, bpp, data = pixels('$1'); i = ($3 * w + $2) * bpp
print(data[i], data[i + 1], data[i + 2])"
}
# The first x of a row in [from, to) whose pixel is the sliders' thumb blue.
thumb_left() {
    python3 -c "
import sys; sys.path.insert(0, '$(dirname "$0")')
from lot_picture import pixels
w, h, bpp, data = pixels('$1')
for x in range($3, $4):
    i = ($2 * w + x) * bpp
    if data[i + 2] >= 210 and data[i] <= 130 and data[i + 1] <= 130:
        print(x); break
else:
    print(-1)"
}
# The host's open tab: of the Graphics, Audio and Game tabs along its bottom (0, 1, 2) the open
# one is the dark blue, the others the light one.
open_tab() {
    local k
    for k in 0 1 2; do
        local want="170 190 240"
        [ "$k" = "$2" ] && want="90 110 200"
        [ "$(pixel "$1" $((30 + 105 * k)) 458)" = "$want" ] || return 1
    done
}
# A radio button's circle at x y, checked (dark blue) or not (white).
checked() { [ "$(pixel "$1" "$2" "$3")" = "40 40 130" ]; }
unchecked() { [ "$(pixel "$1" "$2" "$3")" = "250 250 255" ]; }
user="$save/Config/userProps.xml"
orv="$save/Config/orvaneProps.xml"
before=$(cat "$user")

# The neighborhood, 640 x 480 at 100 %: its options window at the bottom with the graphics panel
# open. Its Shadows buttons are disabled there (the lot alone has shadows), so the press on level 1
# is no click; then Half, UI Size 200 %, Apply, Keep, the game tab and the 12-hour clock.
# shellcheck disable=SC2046
run --size 640 480 --bin graphicsoptions --run 4 $(click 1.4 490 131) $(click 1.7 200 149) $(click 2.0 200 292) \
    $(click 2.3 480 431) $(click 2.8 272 274) $(click 3.2 270 465) $(click 3.6 90 245) --shot "$dir/game.png"
for id in 0x00a00001 0x000000dc 0x2d1a5296 0x5301814c 0x0000a243 0x00000002; do
    grep -qF "clicked $id" "$dir/log" || { cat "$dir/log"; fail "no click on $id in the neighborhood"; }
done
! grep -qF "clicked 0x00000091" "$dir/log" || fail "the neighborhood's Shadows level 1 took a click"
grep -qF '<AnyUint32 key="optionShadows" type="0xeb61e4f7">3</AnyUint32>' "$user" || fail "Shadows changed in the neighborhood"
# Lot 1: the lot's options area with the graphics panel, Shadows level 1, Apply and Keep.
# shellcheck disable=SC2046
run --lot 1 --size 640 480 --bin graphicsoptions --run 3 $(click 1 490 131) $(click 1.4 480 431) $(click 1.9 272 274) \
    --shot "$dir/lot.png"
for id in 0x00000091 0x2d1a5296 0x5301814c; do
    grep -qF "clicked $id" "$dir/log" || { cat "$dir/log"; fail "no click on $id on the lot"; }
done
# Each picture shows its panel in the host, as the clicks left it: the neighborhood's game tab
# with the 12-hour clock, the lot's graphics tab with Shadows level 1.
open_tab "$dir/game.png" 2 || fail "the game options are not the host's open tab"
checked "$dir/game.png" 30 245 && unchecked "$dir/game.png" 30 229 || fail "the 12-hour clock is not checked"
open_tab "$dir/lot.png" 0 || fail "the lot's graphics options are not the host's open tab"
checked "$dir/lot.png" 471 130 && unchecked "$dir/lot.png" 587 130 || fail "the lot's Shadows level 1 is not checked"
# The audio panel's Music slider: a press on its track at 25 % and the release.
# shellcheck disable=SC2046
run --lot 1 --size 640 480 --bin audiooptions --run 3 --mouse-at 1 1 62 250 --mouse-at 1.1 0 62 250 \
    --mouse-at 1.3 1 62 250 --mouse-at 1.4 2 62 250 --shot "$dir/audio.png"
open_tab "$dir/audio.png" 1 || fail "the audio options are not the host's open tab"
left=$(thumb_left "$dir/audio.png" 250 20 170)
[ "$left" -ge 51 ] && [ "$left" -le 55 ] || fail "the dragged Music thumb starts at $left, not 53"

grep -qF '<AnyUint32 key="optionShadows" type="0xeb61e4f7">1</AnyUint32>' "$user" || { cat "$user"; fail "Shadows"; }
grep -qF '<AnyBoolean key="force12HrTime" type="0xcba908e1">true</AnyBoolean>' "$user" || { cat "$user"; fail "clock"; }
grep -qF '<AnyUint32 key="MusicVolume" type="0xeb61e4f7">25</AnyUint32>' "$user" || { cat "$user"; fail "Music"; }
! grep -qF 'activeDeviceDisplayMode' "$user" || fail "a size was saved that no one picked"
# Every other byte stays: the file as it was with its Shadows level changed, and three new lines.
kept=$(sed 's/"optionShadows" type="0xeb61e4f7">3</"optionShadows" type="0xeb61e4f7">1</' <<<"$before" | grep -v 'cGZPropertySetString>$')
now=$(grep -vF -e force12HrTime -e MusicVolume "$user" | grep -v 'cGZPropertySetString>$')
[ "$kept" = "$now" ] || { diff <(echo "$kept") <(echo "$now"); fail "other bytes of userProps.xml changed"; }
for pair in fullscreen:false frameLimit:-2 smoothEdges:1 ambientOcclusion:0 ambientOcclusionHalfSize:false \
    uiScale:200 realisticWater:false realisticSky:false terrainDetail:0; do
    grep -qE "key=\"${pair%%:*}\"[^>]*>${pair#*:}<" "$orv" || { cat "$orv"; fail "orvaneProps.xml lacks $pair"; }
done

# A new run takes the choices again: Shadows level 1 checked, the Music thumb at 25 % of its track.
# (The frame-rate rows are plain buttons without a picture, whose check draws nothing: the game's
# in-process test reads Half checked.)
run --lot 1 --size 640 480 --bin graphicsoptions --run 1 --shot "$dir/graphics.png"
open_tab "$dir/graphics.png" 0 || fail "the graphics options are not the host's open tab after a restart"
checked "$dir/graphics.png" 471 130 || fail "Shadows level 1 not checked: $(pixel "$dir/graphics.png" 471 130)"
! checked "$dir/graphics.png" 587 130 || fail "Shadows level 3 still checked"
run --lot 1 --size 640 480 --bin audiooptions --run 1 --shot "$dir/audio2.png"
open_tab "$dir/audio2.png" 1 || fail "the audio options are not the host's open tab after a restart"
left=$(thumb_left "$dir/audio2.png" 250 20 170)
[ "$left" -ge 51 ] && [ "$left" -le 55 ] || fail "the Music thumb starts at $left, not 53"

# The window of 1280 x 800 at the stored UI Size: drawn at 133 %, closed by SIGTERM once shown.
rm -rf "$dir/logs"
timeout 90 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$save" --no-audio \
    >"$dir/out" 2>&1 &
pid=$!
# A loaded machine may take long to start it: wait while it runs.
for _ in $(seq 1 850); do
    xdotool search --onlyvisible --name '^Orvane$' >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -TERM "$pid"
set +e
wait "$pid"
set -e
pid=
cat "$dir"/logs/*.log >"$dir/log"
grep -qF 'the UI is drawn at 133% to fit the window' "$dir/log" || { cat "$dir/log"; fail "not drawn at 133 %"; }
echo ok

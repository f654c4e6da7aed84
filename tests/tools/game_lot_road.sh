#!/usr/bin/env bash
# The game's second scripted road, in child processes under Xvfb on copies of the sample save
# folder: from the main menu into lot 1, brought to life and run unpaused, ending in a picture with
# the roof over the walls; and a scripted click on ground without a lot, which ends with its error.
set -euo pipefail
maker="$1" orvane="$2"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
fail() { echo "FAILED: $*"; exit 1; }
run() {
    rm -rf "$dir/logs" "$dir/save"
    cp -r "$dir/sample/save" "$dir/save"
    set +e
    timeout 90 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$dir/sample/install" --menu \
        --user "$dir/save/The Sims 2" --no-audio "$@" >"$dir/out" 2>&1
    rc=$?
    set -e
    cat "$dir"/logs/*.log >"$dir/log" 2>/dev/null || : >"$dir/log"
}
in_order() {
    local at=0 n
    for line in "$@"; do
        n=$(grep -nF -- "$line" "$dir/log" | head -1 | cut -d: -f1)
        [ -n "$n" ] || { cat "$dir/log"; fail "not logged: $line"; }
        [ "$n" -gt "$at" ] || { cat "$dir/log"; fail "out of order: $line"; }
        at=$n
    done
}

run --play 0 --lot 1 --run 3 --unpaused --shot "$dir/lot.png"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "lot road: exit $rc"; }
in_order "opening neighborhood N001" "tiles, " "entering lot 1" "lot 1 shown after" \
    "the lot's simulation is ready after" "wrote $dir/lot.png"
grep -qF "step: paused" "$dir/log" && fail "--unpaused left the lot paused"
# The roof's colour stands over the walls' plaster in the picture.
python3 - "$here" "$dir/lot.png" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import lot_picture
w, h, bpp, a = lot_picture.pixels(sys.argv[2])
near = lambda p, c: all(abs(int(x) - y) <= 12 for x, y in zip(p, c))
def where(name):
    c = lot_picture.COLOURS[name]
    return [(x, y) for y in range(0, h, 2) for x in range(0, w, 2)
            if near(a[(y * w + x) * bpp:(y * w + x) * bpp + 3], c)]
roof, plaster = where("roof"), where("plaster")
assert len(roof) * 4 >= 4000, f"roof: {len(roof) * 4} pixels"
assert len(plaster) * 4 >= 2000, f"plaster: {len(plaster) * 4} pixels"
assert min(y for _, y in roof) < min(y for _, y in plaster) - 10, "the roof is not above the walls"
PY

# A scripted click on ground without a lot: its error ends the run at once, with exit code 1.
run --play 0 --click 5 5 --shot "$dir/never.png"
[ "$rc" = 1 ] || { cat "$dir/log"; fail "click on no lot: exit $rc"; }
in_order "opening neighborhood N001" "clicked lot 0" "the click at (5, 5) hit no lot"
[ ! -e "$dir/never.png" ] || fail "a picture of a lot never entered"
echo "game lot road passed"

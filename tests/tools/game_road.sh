#!/usr/bin/env bash
# The game in child processes under Xvfb, on copies of the sample save folder: the scripted road
# from the main menu into lot 1, its save and its picture; the menu's own picture; a window closed
# by SIGTERM; a damaged lot package.
set -euo pipefail
maker="$1" orvane="$2" packages="$3"
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
install="$dir/sample/install"
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
fail() { echo "FAILED: $*"; exit 1; }
copy() { rm -rf "$dir/save"; cp -r "$dir/sample/save" "$dir/save"; }
run() {
    rm -rf "$dir/logs"
    set +e
    timeout 90 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$dir/save/The Sims 2" \
        --no-audio "$@" >"$dir/out" 2>&1
    rc=$?
    set -e
    cat "$dir"/logs/*.log >"$dir/log" 2>/dev/null || : >"$dir/log"
}
# The lines in this order, each once at least.
in_order() {
    local at=0 n
    for line in "$@"; do
        n=$(grep -nF -- "$line" "$dir/log" | head -1 | cut -d: -f1)
        [ -n "$n" ] || { cat "$dir/log"; fail "not logged: $line"; }
        [ "$n" -gt "$at" ] || { cat "$dir/log"; fail "out of order: $line"; }
        at=$n
    done
}
leftovers() {
    find "$dir/save" \( -name '*journal*' -o -name '*.orvane-new' -o -name '*.orvane-work*' \) | grep . && fail "files left behind" || :
    [ ! -e "$dir/save/The Sims 2.orvane-lock" ] || fail "the lock outlived the run"
}

copy
lot="$dir/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"
before=$(sha1sum "$lot" | cut -d' ' -f1)
run --play 0 --lot 1 --run 2 --save-lot --shot "$dir/out.png"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "road: exit $rc"; }
in_order "opening neighborhood N001" "entering lot 1" "lot 1 shown after" "the lot's simulation is ready after" \
    "saved the lot:" "wrote $dir/out.png"
[ -s "$dir/out.png" ] || fail "no picture"
leftovers
[ "$(sha1sum "$lot" | cut -d' ' -f1)" != "$before" ] || fail "the lot package was not rewritten"
# The saved lot and neighborhood read back: listed, and played again.
listed=$("$packages" "$dir/save")
grep -q "N001/Lots/N001_Lot1.package .* resources" <<<"$listed" || fail "the saved lot doesn't list"
grep -q "N001/N001_Neighborhood.package .* resources" <<<"$listed" || fail "the neighborhood doesn't list"
grep -q "Neighborhoods/NeighborhoodManager.package .* resources" <<<"$listed" || fail "the game-wide inventory doesn't list"
run --play 0 --lot 1 --run 0 --save-lot --shot "$dir/again.png"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "second road: exit $rc"; }
in_order "lot 1 shown after" "saved the lot:" "wrote $dir/again.png"

# The menu alone: its picture at once.
copy
run --shot "$dir/m.png"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "menu shot: exit $rc"; }
in_order "1 neighborhoods" "wrote $dir/m.png"
[ -s "$dir/m.png" ] || fail "no menu picture"

# The window shown, then closed by SIGTERM: "window closed", exit 0, no lock left.
rm -rf "$dir/logs"
timeout 90 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$dir/save/The Sims 2" \
    --no-audio >"$dir/out" 2>&1 &
pid=$!
# A loaded machine may take long to start it: wait while it runs.
for _ in $(seq 1 850); do
    xdotool search --onlyvisible --name '^Orvane$' >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if ! xdotool search --onlyvisible --name '^Orvane$' >/dev/null 2>&1; then
    # Say how the game ended when it went before its window came up.
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || echo "exit $?"; }
    cat "$dir/out" "$dir"/logs/*.log 2>/dev/null || true
    fail "the window never showed"
fi
kill -TERM "$pid"
set +e
wait "$pid"
rc=$?
set -e
pid=
cat "$dir"/logs/*.log >"$dir/log"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "closed window: exit $rc"; }
in_order "window closed"
leftovers

# A damaged lot package: the job's failure is logged and ends the scripted run.
copy
printf 'not a package' >"$lot"
run --play 0 --lot 1 --shot "$dir/bad.png"
[ "$rc" = 1 ] || { cat "$dir/log"; fail "damaged lot: exit $rc"; }
in_order "entering lot 1" "couldn't load the lot N001_Lot1.package: DBPF: "
[ ! -e "$dir/bad.png" ] || fail "a picture of a lot that didn't load"
leftovers
# The second road: lot 1 brought to life and run unpaused; its picture shows the roof over the walls.
copy
run --play 0 --lot 1 --run 3 --unpaused --shot "$dir/lot.png"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "unpaused road: exit $rc"; }
in_order "opening neighborhood N001" "tiles, " "entering lot 1" "lot 1 shown after" \
    "the lot's simulation is ready after" "wrote $dir/lot.png"
grep -qF "step: paused" "$dir/log" && fail "--unpaused left the lot paused"
python3 - "$(cd "$(dirname "$0")" && pwd)" "$dir/lot.png" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import lot_picture
w, h, bpp, a = lot_picture.pixels(sys.argv[2])
# The lot interface's windows stand over the lot: the portrait box at the top left, the control
# panel at the bottom left and the notification boxes at the top right (sliding in) are left out.
def interface(x, y):
    return (x < 130 and y < 80) or (x < 310 and y > h - 130) or (x > w - 300 and y < 150)
def where(name):
    c = lot_picture.COLOURS[name]
    return [(x, y) for y in range(0, h, 2) for x in range(0, w, 2)
            if not interface(x, y) and lot_picture.near(a[(y * w + x) * bpp:(y * w + x) * bpp + 3], c)]
roof, plaster = where("roof"), where("plaster")
assert len(roof) * 4 >= 4000, f"roof: {len(roof) * 4} pixels"
assert len(plaster) * 4 >= 2000, f"plaster: {len(plaster) * 4} pixels"
assert min(y for _, y in roof) < min(y for _, y in plaster) - 10, "the roof is not above the walls"
PY

# A scripted click on ground without a lot: its error ends the run at once, with exit code 1.
copy
run --play 0 --click 5 5 --shot "$dir/never.png"
[ "$rc" = 1 ] || { cat "$dir/log"; fail "click on no lot: exit $rc"; }
in_order "opening neighborhood N001" "clicked lot 0" "the click at (5, 5) hit no lot"
[ ! -e "$dir/never.png" ] || fail "a picture of a lot never entered"
echo "game road passed"

#!/usr/bin/env bash
# The cheat console from the keyboard in child processes under Xvfb, on copies of the sample save
# folder: Ctrl+Shift+C on lot 1, a typed command and Return. maxMotives and setHour 18 are saved
# with the lot and read back; the console stands over the window's top 24 rows while typing; a
# failed command expands it to 200 rows with "Unknown command" under the echoed line; Escape
# closes it; without Ctrl+Shift+C nothing runs. The keys come 3 s into a run, after a loaded
# machine has shown the lot, and each run goes on a second or more after its last key, so that
# slow frames still draw what the keys did before the shot.
set -euo pipefail
lot_road_options=()
# shellcheck source=lot_road.sh
source "$(dirname "$0")/lot_road.sh" "$@"
saved() {
    ORVANE_CHEAT_INSTALL="$install/The Sims 2" ORVANE_CHEAT_CHECK="$1" \
        ORVANE_CHEAT_LOT="$dir/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" \
        "$app_tests" --gtest_filter=CheatSaved.* --gtest_brief=1 >"$dir/saved" 2>&1 || { cat "$dir/saved"; fail "$1 not saved"; }
    grep -q "1 test" "$dir/saved" && ! grep -q SKIPPED "$dir/saved" || { cat "$dir/saved"; fail "$1 not checked"; }
}
# Pixel checks of a shot: "console H" (the console stands over rows 0..H-1 and not below),
# "closed" (no console), "unknown" (the second output row holds text, the third none).
pixels() {
    python3 - "$here" "$1" "$2" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import lot_picture
w, h, bpp, a = lot_picture.pixels(sys.argv[2])
px = lambda x, y: tuple(a[(y * w + x) * bpp:(y * w + x) * bpp + 3])
near = lambda p, c: all(abs(int(v) - u) <= 2 for v, u in zip(p, c))
frame, history = (236, 235, 248), (232, 233, 255)
check = sys.argv[3].split()
if check[0] == "console":
    height = int(check[1])
    for x, y in ((0, 0), (w - 1, 0), (1, height - 1), (w - 2, height - 1)):
        assert near(px(x, y), frame), f"no console at ({x}, {y}): {px(x, y)}"
    assert not near(px(1, height), frame) and not near(px(w // 2, height + 1), frame), "the console reaches lower"
    assert near(px(4, 10 if height == 24 else 186), (52, 52, 60)), f"no input frame: {px(4, 10)}"
elif check[0] == "closed":
    assert not any(near(px(x, y), frame) for x, y in ((0, 0), (w - 1, 0), (1, 23))), "the console is still shown"
elif check[0] == "unknown":
    dark = lambda y0, y1: sum(1 for y in range(y0, y1) for x in range(12, 300) if max(px(x, y)) < 120)
    assert near(px(300, 100), history), f"no output area: {px(300, 100)}"
    assert dark(6, 19) > 20, "no echoed line"
    assert dark(19, 32) > 40, "no \"Unknown command\" line"
    assert dark(32, 45) == 0, "a third line"
PY
}

run --run 7 --key-at 3 C shift ctrl --text-at 3.5 maxMotives --key-at 4 Return --save-lot --shot "$dir/c.png"
grep -qF 'cheat "maxMotives": done' "$dir/log" || { cat "$dir/log"; fail "maxMotives not run"; }
pixels "$dir/c.png" "closed" || fail "a done command leaves the console open"
saved maxMotives

run --run 5 --key-at 3 C shift ctrl --text-at 3.5 maxMotives --shot "$dir/typing.png"
pixels "$dir/typing.png" "console 24" || fail "the console while typing"

run --run 7 --key-at 3 C shift ctrl --text-at 3.5 "setHour 18" --key-at 4 Return --save-lot --shot "$dir/h.png"
grep -qF 'cheat "setHour 18": done' "$dir/log" || { cat "$dir/log"; fail "setHour not run"; }
saved "setHour 18"

run --run 5.5 --key-at 3 C shift ctrl --text-at 3.5 nonsense --key-at 4 Return --shot "$dir/n.png"
grep -qF 'cheat "nonsense": failed' "$dir/log" || { cat "$dir/log"; fail "nonsense not failed"; }
pixels "$dir/n.png" "console 200" || fail "the failed command's console"
pixels "$dir/n.png" "unknown" || fail "the failed command's output"

run --run 6 --key-at 3 C shift ctrl --text-at 3.5 nonsense --key-at 4 Return --key-at 4.5 Escape --shot "$dir/e.png"
pixels "$dir/e.png" "closed" || fail "Escape leaves the console open"

# Without Ctrl+Shift+C the typed text and Return run nothing.
run --run 5 --text-at 3.5 maxMotives --key-at 4 Return --shot "$dir/none.png"
! grep -qF 'cheat "' "$dir/log" || fail "a command ran without the console"
echo ok

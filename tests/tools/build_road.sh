#!/usr/bin/env bash
# The scripted build on lot 1 in child processes under Xvfb, on copies of the sample save folder:
# the steps of build_steps.txt go through the game's own input once the lot lives (build mode,
# the wall tool's first piece, four wall drags round a 4 x 3 room, an undo and a redo), the run
# ends with exit 0 and its save; each step's logged cost adds up to what the funds lost, and the
# saved lot, read again, has the room's 14 wall pieces more and those funds. A bad steps line
# ends the run with exit 1, naming its line, before the lot is shown.
# Arguments: the sample maker, the game and the app tests.
set -euo pipefail
lot_road_options=(--size 640 480)
# shellcheck source=lot_road.sh
source "$(dirname "$0")/lot_road.sh" "$1" "$2" "$3"
steps="$here/data/build_steps.txt"
lots="The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"

run --build-steps "$steps" --save-lot --shot "$dir/build.png"
grep -qF 'saved the lot:' "$dir/log" || { cat "$dir/log"; fail "the lot was not saved"; }
[ "$(grep -c 'build step [0-9]*: ' "$dir/log")" = "$(grep -cvE '^\s*(#|$)' "$steps")" ] ||
    { cat "$dir/log"; fail "not every step was logged"; }
# The walls cost 14 each: 196 for the room, its last drag's 56 given back by the undo and taken
# again by the redo.
costs=$(sed -nE 's/.*build step [0-9]+: .*: cost (-?[0-9]+), funds (-?[0-9]+).*/\1/p' "$dir/log")
spent=$(echo "$costs" | awk '{ s += $1 } END { print s }')
[ "$spent" = 196 ] || { cat "$dir/log"; fail "the steps cost $spent, not 196"; }
grep -qE 'build step [0-9]+: click 0xA1: cost -56,' "$dir/log" || { cat "$dir/log"; fail "the undo gave nothing back"; }
grep -qE 'build step [0-9]+: click 0xA2: cost 56,' "$dir/log" || { cat "$dir/log"; fail "the redo took nothing"; }
left=$(sed -nE 's/.*build step [0-9]+: .*funds (-?[0-9]+).*/\1/p' "$dir/log" | tail -1)
[ "$left" = $((20000 - spent)) ] || fail "the funds are $left after spending $spent of 20000"
ORVANE_BUILD_ROAD_INSTALL="$install/The Sims 2" ORVANE_BUILD_ROAD_BEFORE="$dir/sample/save/$lots" \
    ORVANE_BUILD_ROAD_AFTER="$dir/save/$lots" ORVANE_BUILD_ROAD_PIECES=14 \
    ORVANE_BUILD_ROAD_FUNDS="$left" "$app_tests" --gtest_filter=BuildRoadSaved.* --gtest_brief=1 >"$dir/saved" 2>&1 ||
    { cat "$dir/saved"; fail "the saved lot does not keep the build"; }
grep -q "1 test" "$dir/saved" && ! grep -q SKIPPED "$dir/saved" || { cat "$dir/saved"; fail "not checked"; }

# A bad line: named with its number, exit 1, nothing shown.
printf 'click 0x77D97B28\nwait 3\njump 1 2 1\n' >"$dir/bad.txt"
rm -rf "$dir/logs" "$dir/save"
cp -r "$dir/sample/save" "$dir/save"
code=0
timeout 90 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$dir/save/The Sims 2" \
    --no-audio --play 0 --lot 1 --size 640 480 --build-steps "$dir/bad.txt" --shot "$dir/bad.png" >"$dir/out" 2>&1 || code=$?
[ "$code" = 1 ] || { cat "$dir/out"; fail "a bad steps line gave exit code $code, not 1"; }
grep -qF 'build steps: line 3: no step is called "jump"' "$dir/out" || { cat "$dir/out"; fail "the bad line is not named"; }
[ ! -e "$dir/bad.png" ] || fail "a picture was taken after a bad steps line"
echo "build road passed"

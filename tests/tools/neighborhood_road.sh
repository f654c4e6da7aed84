#!/usr/bin/env bash
# The sample's neighborhood N001 in child processes under Xvfb, on copies of the sample save folder:
# the lot viewer's picture of it and the game's, each lot an imposter in its marker colour under
# the saved view; the game at "High" (lotHighImposters in orvaneProps.xml), whose baked lots no
# longer show their markers and whose plumbob floats over lot 1; and a click on the middle of the
# window, where the saved view puts lot 1, which enters lot 1.
# Arguments: the sample maker and the game.
set -euo pipefail
maker="$1" orvane="$2"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
install="$dir/sample/install"
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
fail() { echo "FAILED: $*"; exit 1; }
copy() { rm -rf "$dir/save"; cp -r "$dir/sample/save" "$dir/save"; }
# One child run; its exit code in $rc, its log in $dir/log.
run() {
    rm -rf "$dir/logs"
    set +e
    timeout 120 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$@" >"$dir/out" 2>&1
    rc=$?
    set -e
    cat "$dir"/logs/*.log >"$dir/log" 2>/dev/null || : >"$dir/log"
}
game() { run "$install" --menu --user "$dir/save/The Sims 2" --no-audio --play 0 "$@"; }
in_order() {
    local at=0 n
    for line in "$@"; do
        n=$(grep -nF -- "$line" "$dir/log" | head -1 | cut -d: -f1)
        [ -n "$n" ] || { cat "$dir/log"; fail "not logged: $line"; }
        [ "$n" -gt "$at" ] || { cat "$dir/log"; fail "out of order: $line"; }
        at=$n
    done
}
picture() { python3 "$here/neighborhood_picture.py" "$@" || fail "picture $1"; }

# The lot viewer: every lot an imposter.
copy
run "$install" "$dir/save/The Sims 2/Neighborhoods/N001" --shot "$dir/n.png" --size 640 480
[ "$rc" = 0 ] || { cat "$dir/log"; fail "viewer: exit $rc"; }
grep -qE 'neighborhood 64 x 64 tiles, Temperate, sea level 290.00, 3 lots \(3 imposters\)' "$dir/log" ||
    { cat "$dir/log"; fail "not every lot an imposter"; }
picture "$dir/n.png" markers

# The game's neighborhood at "Original": the same picture.
copy
game --size 640 480 --shot "$dir/g.png"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "game: exit $rc"; }
in_order "opening neighborhood N001" "3 lots (3 imposters)" "wrote $dir/g.png"
picture "$dir/g.png" markers

# At "High" the lots are drawn anew before the picture, and kept in the save folder's cache.
copy
cat >"$dir/save/The Sims 2/Config/orvaneProps.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<cGZPropertySetString>
  <AnyBoolean key="lotHighImposters" type="0xcba908e1">true</AnyBoolean>
</cGZPropertySetString>
XML
game --size 640 480 --shot "$dir/h.png"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "High: exit $rc"; }
in_order "opening neighborhood N001" "wrote $dir/h.png"
for lot in 1 2 3; do
    kept="$dir/save/The Sims 2/OrvaneCache/Imposters/N001/N001_Lot$lot.orvimposter"
    [ "$(head -c 8 "$kept" 2>/dev/null)" = ORVIMPST ] || fail "lot $lot's pictures weren't kept"
done
picture "$dir/h.png" high "$dir/g.png"

# A click on the middle of the window enters lot 1.
copy
game --click 640 400 --shot "$dir/c.png"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "click: exit $rc"; }
in_order "opening neighborhood N001" "clicked lot 1" "entering lot 1" "lot 1 shown after" "wrote $dir/c.png"
echo "neighborhood road passed"

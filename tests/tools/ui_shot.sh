#!/usr/bin/env bash
# The screen test script of the sample install, built on a screen: its sprites stand where the
# script puts them, and the picture composed from them matches the checked-in one within 1 per
# channel. Renew the picture deliberately with: orvane-ui-shot ... tests/tools/data/ui_screen.png
set -euo pipefail
maker="$1"; shot="$2"; expected="$3"; app_tests="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$maker" "$work/sample" > /dev/null
"$shot" "$work/sample/install/The Sims 2" A99D8A11 4E5A0200 "$work/ui.png" > "$work/sprites.txt"

fail() { echo "ui shot: $*" >&2; exit 1; }
has() { grep -q "^sprite $1 " "$work/sprites.txt" || fail "no sprite at $1"; }

# The nine-piece frame of window 0x101, (16,16)-(176,96) with 16-pixel corners.
for rect in "16 16 32 32" "32 16 160 32" "160 16 176 32" "16 32 32 80" "32 32 160 80" "160 32 176 80" \
            "16 80 32 96" "32 80 160 96" "160 80 176 96"; do has "$rect"; done
# The tipped button 0x103 at (200,16)-(300,46), stretched as a frame of 13 x 10 corners.
for rect in "200 16 213 26" "213 16 287 26" "287 16 300 26" "200 36 213 46" "287 36 300 46"; do has "$rect"; done
# The caret: one pixel wide, in the caret colour, inside the text field (16,112)-(216,192).
caret="$(grep ' colour 0.784 0.000 0.000 1.000$' "$work/sprites.txt" | head -1)"
[ -n "$caret" ] || fail "no caret"
read -r _ x0 y0 x1 y1 _ <<< "$caret"
[ $((x1 - x0)) -eq 1 ] || fail "the caret is not one pixel wide: $caret"
[ "$x0" -ge 20 ] && [ "$x1" -le 212 ] && [ "$y0" -ge 112 ] && [ "$y1" -le 192 ] || fail "the caret is outside its field: $caret"

"$shot" --compare "$work/ui.png" "$expected"

# The sample cursors load and step.
if [ -n "$app_tests" ]; then
  ORVANE_SAMPLE_INSTALL="$work/sample/install/The Sims 2" SDL_VIDEO_DRIVER=dummy \
    "$app_tests" --gtest_filter=CursorTest.SampleCursorsLoadAndStep --gtest_brief=1
fi

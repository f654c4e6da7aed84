#!/usr/bin/env bash
# The game in a child process under Xvfb on a copy of the sample save folder: lot 1 played for two
# seconds with its time running logs the effects it read and shows the sparks of "lotfx"'s fountain.
set -euo pipefail
maker="$1" orvane="$2"
here="$(cd "$(dirname "$0")" && pwd)"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
fail() { echo "FAILED: $*"; cat "$dir"/logs/*.log 2>/dev/null || :; exit 1; }
set +e
timeout 120 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$dir/sample/install" --menu \
    --user "$dir/sample/save/The Sims 2" --play 0 --lot 1 --run 2 --unpaused --shot "$dir/fx.png" >"$dir/out" 2>&1
rc=$?
set -e
[ "$rc" = 0 ] || { cat "$dir/out"; fail "exit $rc"; }
grep -qE "effects: [0-9]+ files, [0-9]+ names" "$dir"/logs/*.log || fail "the effects were not logged"
[ -s "$dir/fx.png" ] || fail "no picture"
python3 "$here/spark_pixels.py" "$dir/fx.png" 30 || fail "no sparks of the fountain"

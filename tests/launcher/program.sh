#!/usr/bin/env bash
# The launcher program as a player starts it: missing files, one launcher at a time, and a
# settings file that keeps its bytes over a start and a quit.
set -euo pipefail
launcher="$1"
stub="$2"
work=$(mktemp -d)
pids=()
cleanup() {
  [ -s "$work/first.pid" ] && kill "$(cat "$work/first.pid")" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/tmp" && chmod 700 "$XDG_RUNTIME_DIR"
# The test folder lies in the system's temporary folder, which the launcher takes for an archive's.
export TMPDIR="$work/tmp"
unset WINEPREFIX DISPLAY WAYLAND_DISPLAY || true

# No stub game beside it: exit 1 and the missing files on stderr.
mkdir -p "$work/alone"
cp "$launcher" "$work/alone/"
set +e
"$work/alone/orvane-launcher" 2>"$work/alone.err"
rc=$?
set -e
[ "$rc" = 1 ] || { echo "no stub: exit $rc"; exit 1; }
grep -q "Some of Orvane's files are missing next to the launcher:" "$work/alone.err"
grep -q "^    orvane$" "$work/alone.err"
grep -q "^    shaders$" "$work/alone.err"

# --help answers without a window; without a display the launcher says so in one line.
set +e
"$work/alone/orvane-launcher" --help >"$work/help.out" 2>&1
rc=$?
set -e
[ "$rc" = 0 ] && [ "$(head -1 "$work/help.out")" = "Usage: orvane-launcher" ] || { cat "$work/help.out"; echo "--help: exit $rc"; exit 1; }
mkdir -p "$work/nodisplay/shaders"
cp "$launcher" "$stub" "$work/nodisplay/"
set +e
"$work/nodisplay/orvane-launcher" >"$work/nodisplay.out" 2>"$work/nodisplay.err"
rc=$?
set -e
[ "$rc" = 1 ] && [ "$(cat "$work/nodisplay.err")" = "orvane-launcher needs a graphical session (no display found)" ] ||
  { cat "$work/nodisplay.err"; echo "no display: exit $rc"; exit 1; }

# A full folder; the settings file uses a byte-order mark and CR LF.
mkdir -p "$work/orvane/shaders" "$XDG_DATA_HOME/Orvane"
cp "$launcher" "$stub" "$work/orvane/"
settings="$XDG_DATA_HOME/Orvane/launcher-settings.txt"
printf '\xef\xbb\xbfOrvane launcher settings 1\r\nsmooth-follow=on\r\nno-game-tips=on\r\n' >"$settings"
cp "$settings" "$work/settings.before"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")" SDL_VIDEO_DRIVER=x11 SDL_RENDER_DRIVER=software LP_NUM_THREADS=2 \
  "$work/orvane/orvane-launcher" 2>"$work/first.err" &
echo $! >"$work/first.pid"
for _ in $(seq 100); do [ -e "$XDG_RUNTIME_DIR/orvane-launcher.lock" ] && break; sleep 0.1; done
sleep 1.5
kill -0 "$(cat "$work/first.pid")" || { echo "the first launcher ended"; cat "$work/first.err"; exit 1; }

# An idle launcher draws nothing and sleeps until an event comes: it takes next to nothing of a
# core. The figure is printed; a loaded machine can make a few frames dear, so only above a quarter
# of a core is it taken for a loop that draws while nothing changes.
lpid=$(cat "$work/first.pid")
ticks() { awk '{print $14 + $15}' "/proc/$lpid/stat"; }
t0=$(ticks); sleep 2; t1=$(ticks)
hz=$(getconf CLK_TCK)
idle=$(( (t1 - t0) * 100 / (2 * hz) ))
echo "idle launcher: ${idle}% of a core"
[ "$idle" -le 25 ] || { echo "the idle launcher used ${idle}% of a core"; exit 1; }

# A second launcher leaves at once.
start=$(date +%s%N)
set +e
timeout 5 "$work/orvane/orvane-launcher" 2>"$work/second.err"
rc=$?
set -e
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$rc" = 0 ] || { echo "second launcher: exit $rc"; cat "$work/second.err"; exit 1; }
[ "$elapsed" -lt 2000 ] || { echo "second launcher took ${elapsed} ms"; exit 1; }
grep -qx "The Orvane launcher is already open." "$work/second.err"

# Quit the first (SDL turns SIGTERM into a quit event); the settings keep their bytes.
kill -TERM "$(cat "$work/first.pid")"
wait "$(cat "$work/first.pid")" || true
cmp "$settings" "$work/settings.before" || { echo "settings rewritten"; exit 1; }
echo "launcher program checks passed"

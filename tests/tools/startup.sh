#!/usr/bin/env bash
# The game program in child processes: wrong command lines, refused renderers and numbers, the
# save folder's claim against other processes, the filling of a new folder, and the sound test
# on SDL's disk and missing audio drivers.
set -euo pipefail
maker="$1" orvane="$2"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill -9 "$holder" 2>/dev/null; rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
install="$dir/sample/install"
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
logs="$dir/logs"
fail() { echo "FAILED: $*"; exit 1; }
# Runs orvane; its exit code in $rc, its standard error in $dir/err, its log in $dir/log.
run() {
    rm -rf "$logs"
    set +e
    timeout 60 "$orvane" --log-folder "$logs" --no-crash-dialog "$@" >"$dir/out" 2>"$dir/err"
    rc=$?
    set -e
    cat "$logs"/*.log >"$dir/log" 2>/dev/null || : >"$dir/log"
}
logged() { grep -qF -- "$1" "$dir/log" || { cat "$dir/log"; fail "not logged: $1"; }; }

# Refused command lines end with 2 before any log is written (tests/tools/command_lines.sh has the
# table); a renderer this build doesn't offer is one of them.
SDL_VIDEO_DRIVER=nosuch run "$install" --menu --renderer gl2
[ "$rc" = 2 ] && grep -qxF "Unknown renderer: use sdlgpu" "$dir/err" || fail "renderer gl2"
[ ! -e "$logs" ] || fail "a refused line wrote a log"
SDL_VIDEO_DRIVER=nosuch run "$install" --menu --lot x
[ "$rc" = 2 ] && grep -qxF 'orvane: --lot needs a whole number, not "x"' "$dir/err" || fail "bad number"

# An unreadable lot package and a failed SDL start: the error, exit 1.
printf 'not a package' >"$dir/bad.package"
run "$install" "$dir/bad.package" --shot "$dir/x.png"
[ "$rc" = 1 ] || fail "bad lot package: exit $rc"
SDL_VIDEO_DRIVER=nosuch run "$install" --menu --shot "$dir/x.png"
[ "$rc" = 1 ] && logged "SDL: "
folder="$dir/saves/Game"
run "$install" "$dir/sample/save/The Sims 2/Neighborhoods/N001" --numbers "$dir/t.txt"
[ "$rc" = 1 ] && logged "no poses written to $dir/t.txt"
# The sample lot comes to life: 1.3 seconds of it traced, one block a second.
run "$install" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" --numbers "$dir/t.txt" --time 1.3
[ "$rc" = 0 ] || { cat "$dir/log"; fail "lot trace: exit $rc"; }
[ "$(grep -c '^time ' "$dir/t.txt")" = 1 ] && grep -q '^script sim ' "$dir/t.txt" || { cat "$dir/t.txt"; fail "lot trace"; }
SDL_VIDEO_DRIVER=nosuch run "$install" "$dir/bad.package"
[ "$rc" = 1 ] && logged "SDL: "

# A new save folder is claimed, filled and gets its Downloads index; the claim goes at the end.
run "$install" --menu --user "$folder" --shot "$dir/x.png"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "new folder: exit $rc"; }
logged "Filled the new save folder with the packs' content ("
logged "wrote $dir/x.png"
[ -d "$folder/Neighborhoods" ] || fail "the folder wasn't filled"
ls "$XDG_DATA_HOME"/Orvane/downloads-*.index >/dev/null 2>&1 || fail "no Downloads index"
[ ! -e "$dir/saves/Game.orvane-lock" ] || fail "the claim outlived the run"

# Held by another process: refused; after that process is killed outright, claimed.
python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a")
fcntl.flock(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(60)' "$dir/saves/Game.orvane-lock" "$dir/held" &
holder=$!
# Wait until the holder has the lock (a loaded machine starts python slowly).
for _ in $(seq 1 200); do [ -e "$dir/held" ] && break; sleep 0.05; done
[ -e "$dir/held" ] || fail "the lock holder didn't start"
run "$install" --menu --user "$folder" --shot "$dir/x.png"
[ "$rc" = 1 ] || fail "held folder: exit $rc"
logged "Another Orvane is already playing with this save folder:"
kill -9 "$holder"
wait "$holder" 2>/dev/null || :
holder=
run "$install" --menu --user "$folder" --shot "$dir/x.png"
[ "$rc" = 0 ] || { cat "$dir/log"; fail "after the holder died: exit $rc"; }

# A lock file with content is somebody's file: refused and left alone.
printf 'mine' >"$dir/saves/Other.orvane-lock"
run "$install" --menu --user "$dir/saves/Other" --shot "$dir/x.png"
[ "$rc" = 1 ] && logged "A file of yours has the name Orvane uses for its lock file, so it was left alone."
[ "$(cat "$dir/saves/Other.orvane-lock")" = mine ] || fail "the file was touched"
# A folder inside the install.
run "$install" --menu --user "$install/saves" --shot "$dir/x.png"
[ "$rc" = 1 ] && logged "It is inside the game's install, or holds it. Saves are kept apart from the install."

# The sound test through SDL's disk driver: the three tones in turn, the unknown name passed over.
SDL_AUDIO_DRIVER=disk SDL_AUDIO_DISK_OUTPUT_FILE="$dir/o.raw" run "$install" --play-sound tone_xa tone_spx tone_mp3 bogus
[ "$rc" = 0 ] || fail "sound test: exit $rc"
[ "$(grep -c "audio: indexed [0-9]* sound tracks" "$dir/log")" = 1 ] || fail "indexed line"
[ "$(grep -c "audio: no track for bogus" "$dir/log")" = 1 ] || fail "no track line"
logged "no sound named bogus"
tones=$(python3 "$here/sound_tones.py" "$dir/o.raw")
echo "$tones"
[ "$(wc -l <<<"$tones")" = 3 ] || fail "three tones"
# University's tone replaces the base game's; each side at 0.7071 of the tone's level (12000 peak).
python3 - "$tones" <<'PY'
import sys
want = [523.25, 660.0, 880.0]
for line, hz in zip(sys.argv[1].splitlines(), want):
    f = line.split()
    got, l, r = float(f[2]), float(f[5]), float(f[6])
    assert abs(got - hz) < hz * 0.01, line
    for side in (l, r):
        assert abs(side - 6000) < 6000 * 0.08, line
PY
SDL_AUDIO_DRIVER=nosuch run "$install" --play-sound tone_xa
[ "$rc" = 0 ] || fail "no audio device: exit $rc"
[ "$(grep -c "no audio device: " "$dir/log")" = 1 ] || { cat "$dir/log"; fail "no audio device line"; }
echo "start-up checks passed"

#!/usr/bin/env bash
# The cheat console from the keyboard in child processes under Xvfb, on copies of the sample save
# folder: Ctrl+Shift+C on lot 1, a typed command and Return; a failed command expands the console.
set -euo pipefail
maker="$1" orvane="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
install="$dir/sample/install"
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
fail() { echo "FAILED: $*"; exit 1; }
run() {
    rm -rf "$dir/logs" "$dir/save"
    cp -r "$dir/sample/save" "$dir/save"
    timeout 90 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$dir/save/The Sims 2" \
        --no-audio --play 0 --lot 1 "$@" >"$dir/out" 2>&1 || { cat "$dir/out"; fail "exit code $?"; }
    cat "$dir"/logs/*.log >"$dir/log"
}
run --run 4 --key-at 1 C shift ctrl --text-at 1.5 maxMotives --key-at 2 Return --save-lot --shot "$dir/c.png"
grep -qF 'cheat "maxMotives": done' "$dir/log" || { cat "$dir/log"; fail "maxMotives not run"; }
[ -s "$dir/c.png" ] || fail "no picture"
run --run 3 --key-at 1 C shift ctrl --text-at 1.5 nonsense --key-at 2 Return --key-at 2.5 Escape --shot "$dir/n.png"
grep -qF 'cheat "nonsense": failed' "$dir/log" || { cat "$dir/log"; fail "nonsense not failed"; }
# Without Ctrl+Shift+C the typed text and Return run nothing.
run --run 3 --text-at 1.5 maxMotives --key-at 2 Return --shot "$dir/none.png"
! grep -qF 'cheat "' "$dir/log" || fail "a command ran without the console"
echo ok

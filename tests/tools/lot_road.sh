# Sourced by the roads that play lot 1 of the sample in child processes under Xvfb, each run on a
# fresh copy of the sample save folder. Arguments: the sample maker, the game and the app tests;
# `lot_road_options` (set before sourcing) go to every run after `--lot 1`; `lot_road_timeout`
# (seconds, 90 unless set) bounds each run.
maker="$1" orvane="$2" app_tests="$3"
here="$(cd "$(dirname "$0")" && pwd)"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
install="$dir/sample/install"
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
fail() { echo "FAILED: $*"; exit 1; }
# One run of the game into lot 1 with the options given; its logs joined in "$dir/log".
run() {
    rm -rf "$dir/logs" "$dir/save"
    cp -r "$dir/sample/save" "$dir/save"
    timeout "${lot_road_timeout:-90}" "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$dir/save/The Sims 2" \
        --no-audio --play 0 --lot 1 "${lot_road_options[@]}" "$@" >"$dir/out" 2>&1 ||
        { cat "$dir/out"; fail "exit code $?"; }
    cat "$dir"/logs/*.log >"$dir/log"
}

#!/usr/bin/env bash
# Command lines as a new player tries them, on every program: --help and -h answer with the usage
# and 0, an unknown option and a malformed value are refused on one line with 2; and a table of the
# game's command lines (slips, missing values, a missing or empty install, the base game's own
# folder, a missing neighborhood or lot) checks the exit code, the line, and that nothing was
# written: no log, no save-folder skeleton, no change in the save folder. No window opens.
# Arguments: the folder holding orvane and orvane-launcher, the folder holding the tools.
set -euo pipefail
app="$1" tools="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" XDG_STATE_HOME="$dir/home/state"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEO_DRIVER || true

# Runs a program in an empty folder of its own; $rc, $out (standard output), $err (standard error).
work="$dir/work"
run() {
    rm -rf "$work" && mkdir -p "$work"
    set +e
    (cd "$work" && timeout 60 "$@" >"$dir/out" 2>"$dir/err")
    rc=$?
    set -e
    out=$(cat "$dir/out")
    err=$(cat "$dir/err")
}
# expect PROGRAM EXIT "first line of stdout or stderr" ARGS...
expect() {
    local program="$1" code="$2" line="$3"
    shift 3
    run "$program" "$@"
    local first
    if [ "$code" = 0 ]; then first=$(head -1 <<<"$out"); else first=$(head -1 <<<"$err"); fi
    [ "$rc" = "$code" ] || { echo "$out"; echo "$err"; fail "$(basename "$program") $*: exit $rc, not $code"; }
    [ "$first" = "$line" ] || fail "$(basename "$program") $*: \"$first\", not \"$line\""
    # Help and refusals leave nothing behind: no folder named after an option, no log.
    [ -z "$(ls -A "$work")" ] || { ls -la "$work"; fail "$(basename "$program") $*: wrote into its folder"; }
}

# Every program: --help, -h, an unknown option, and a malformed value or a stray argument.
programs=(
    "$app/orvane|orvane|I --menu --speed fast|orvane: --speed needs one of normal, high, ultra, not \"fast\""
    "$app/orvane-launcher|orvane-launcher|x|orvane-launcher: unexpected argument \"x\" (see orvane-launcher --help)"
    "$tools/orvane-sample-install|orvane-sample-install|a b|orvane-sample-install: unexpected argument \"b\" (see orvane-sample-install --help)"
    "$tools/orvane-packages|orvane-packages|a b|orvane-packages: unexpected argument \"b\" (see orvane-packages --help)"
    "$tools/orvane-install-info|orvane-install-info|a b c|orvane-install-info: unexpected argument \"c\" (see orvane-install-info --help)"
    "$tools/orvane-setup-save|orvane-setup-save|a b c|orvane-setup-save: unexpected argument \"c\" (see orvane-setup-save --help)"
    "$tools/orvane-ui-shot|orvane-ui-shot|/ zz 1 o.png|orvane-ui-shot: GROUP and INSTANCE need hexadecimal numbers, not \"zz\" and \"1\""
    "$tools/orvane-vm-runs|orvane-vm-runs|a b|orvane-vm-runs: unexpected argument \"b\" (see orvane-vm-runs --help)"
    "$tools/orvane-lot-sim|orvane-lot-sim|I L many|orvane-lot-sim: TICKS needs a whole number, not \"many\""
    "$tools/orvane-autonomy|orvane-autonomy|I L 3x|orvane-autonomy: TICKS needs a whole number, not \"3x\""
    "$tools/orvane-scripts|orvane-scripts|a b c|orvane-scripts: unexpected argument \"c\" (see orvane-scripts --help)"
    "$tools/orvane-scene-info|orvane-scene-info|--size 1 x I m|orvane-scene-info: --size needs a whole number from 0 up, not \"x\""
    "$tools/orvane-lot-shape|orvane-lot-shape|L 5|orvane-lot-shape: EDGE needs one of 0, 1, 2, 3, not \"5\""
    "$tools/orvane-route|orvane-route|I L p.png 1,2 x,y|orvane-route: POINTS needs points X,Y, not \"x,y\""
    "$tools/orvane-lot-light|orvane-lot-light|I L M|orvane-lot-light: unexpected argument \"M\" (see orvane-lot-light --help)"
    "$tools/orvane-launcher-check|orvane-launcher-check|a b|orvane-launcher-check: unexpected argument \"b\" (see orvane-launcher-check --help)"
    "$tools/orvane-family-pictures|orvane-family-pictures|N D E|orvane-family-pictures: unexpected argument \"E\" (see orvane-family-pictures --help)"
)
for entry in "${programs[@]}"; do
    IFS='|' read -r program name bad line <<<"$entry"
    [ -x "$program" ] || fail "$program is missing"
    for help in --help -h; do
        run "$program" "$help"
        [ "$rc" = 0 ] && [ -z "$err" ] || fail "$name $help: exit $rc, $err"
        [[ "$(head -1 <<<"$out")" == "Usage: $name"* ]] || fail "$name $help: $(head -1 <<<"$out")"
        [ -z "$(ls -A "$work")" ] || fail "$name $help wrote into its folder"
    done
    expect "$program" 2 "$name: unknown option --hepl (did you mean --help?)" --hepl
    # shellcheck disable=SC2086
    expect "$program" 2 "$line" $bad
done
echo "every program answers --help and refuses slips"

# A tool given an install (or a sample folder) that isn't there says so before it does anything:
# the save-folder maker makes no folder.
missing="$dir/nowhere"
for entry in "orvane-install-info|$missing S" "orvane-setup-save|$missing new-save" "orvane-lot-sim|$missing L" \
    "orvane-autonomy|$missing L" "orvane-scripts|$missing L" "orvane-scene-info|$missing m" "orvane-route|$missing L" \
    "orvane-ui-shot|$missing 1 2 o.png" "orvane-lot-light|$missing L"; do
    IFS='|' read -r name args <<<"$entry"
    # shellcheck disable=SC2086
    expect "$tools/$name" 2 "$name: no install at $missing: the folder does not exist" $args
done
expect "$tools/orvane-launcher-check" 2 "orvane-launcher-check: no sample folder at $missing: the folder does not exist" \
    "$missing"
touch "$dir/a-file"
expect "$tools/orvane-lot-sim" 2 "orvane-lot-sim: no install at $dir/a-file: it is a file, not a folder" "$dir/a-file" L
echo "the tools refuse a missing install"

# The game's command lines against a sample install and a copy of its save folder.
"$tools/orvane-sample-install" "$dir/sample" >/dev/null
install="$dir/sample/install"
base="$install/The Sims 2"
save="$dir/save/The Sims 2"
mkdir -p "$dir/save" "$dir/empty"
cp -r "$dir/sample/save/The Sims 2" "$dir/save/"
before=$(cd "$dir/save" && find . -printf '%p %s %T@\n' | sort)
logs="$dir/logs"
# game EXIT "line" ARGS...: the game with a log folder of its own, which must stay unmade.
game() {
    local code="$1" line="$2"
    shift 2
    expect "$app/orvane" "$code" "$line" --log-folder "$logs" "$@"
    [ ! -e "$logs" ] || fail "orvane $*: a log was written"
    [ "$(cd "$dir/save" && find . -printf '%p %s %T@\n' | sort)" = "$before" ] || fail "orvane $*: the save folder changed"
}
game 0 "Usage: orvane INSTALL --menu [OPTIONS]                  the game" --help
# The README's option summary names every option of the help with its values, as the help does.
readme="$(cd "$(dirname "$0")/../.." && pwd)/README.md"
if [ -f "$readme" ]; then
    while IFS= read -r head; do
        grep -qF -- "\`$head\`" "$readme" || fail "the README's option summary lacks \`$head\`"
    done < <(sed -nE '/^Other:/q; s/^  (--[a-z-]+( [^ ]+)*)  .*/\1/p' <<<"$out")
fi
run "$app/orvane" --version
[ "$rc" = 0 ] && [[ "$out" =~ ^orvane\ [0-9.]+\ \(commit\ [0-9a-f]+|unknown\)$ ]] || fail "--version: $out"
expect "$app/orvane" 2 "Usage: orvane INSTALL --menu [OPTIONS]                  the game"
game 2 "orvane: no install folder given (see orvane --help)" --menu
game 2 "orvane: unknown option --unpause (did you mean --unpaused?)" "$install" --menu --user "$save" --unpause
game 2 "orvane: --speed needs one of normal, high, ultra, not \"fast\"" "$install" --menu --user "$save" --speed fast
game 2 "orvane: --ui-scale needs one of 100, 125, 150, 175, 200, not \"120\"" "$install" --menu --ui-scale 120 --user "$save"
game 2 "orvane: --shot needs a value (FILE)" "$install" --menu --user "$save" --shot
game 2 "orvane: --play-sound needs a value (NAME)" "$install" --play-sound
game 2 "orvane: --user needs a value, not the option --play" "$install" --menu --user --play 0
game 2 "orvane: --walls belongs to the lot viewer, not the game (--menu)" "$install" --menu --user "$save" --walls up
game 2 "orvane: --crash-test needs one of access, stack, abort, terminate, throw, purecall, parameter, fastfail, twice, thread, not \"boom\"" \
    "$install" --menu --user "$save" --crash-test boom
game 2 "orvane: --level needs a storey from 1 (the lowest) up, not \"0\"" "$install" "$save/Neighborhoods/N001" --level 0
game 2 "orvane: no install at $dir/nowhere: the folder does not exist" "$dir/nowhere" --menu --user "$save"
game 2 "orvane: no game at $dir/empty: looked for The Sims 2's TSData/Res/Objects/objects.package in it and in the folders below it" \
    "$dir/empty" --menu --user "$dir/new-save"
[ ! -e "$dir/new-save" ] || fail "an empty install made a save folder"
game 2 "orvane: neighborhood N001 has no lot 7 (its lots: 1, 2, 3)" "$install" --menu --user "$save" --play 0 --lot 7
# The base game's own folder is an install: it gets as far as the lot.
game 2 "orvane: neighborhood N001 has no lot 7 (its lots: 1, 2, 3)" "$base" --user "$save" --lot 7 --menu --play 0
game 2 "orvane: the save folder has no neighborhood 2 (its neighborhoods: 0 N001)" "$install" --menu --user "$save" --play 2
echo "the game refuses before anything is written"

# The base game's own folder brings the packs beside it.
run "$tools/orvane-install-info" "$base" "$save"
[ "$rc" = 0 ] && [ "$(head -1 <<<"$out")" = "3 products in $base" ] || fail "install-info of the base game's folder: $out"
grep -q "^  ep1 " <<<"$out" && grep -q "^  sp8 " <<<"$out" || fail "the packs beside the base game: $out"
echo "command-line checks passed"

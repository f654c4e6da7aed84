#!/usr/bin/env bash
# Scripted runs of the game in child processes sharing one Xvfb, each on a fresh copy of the sample
# save folder: a table of the lot entered, the options, the exit status expected, the least share
# of the picture that must be drawn (neither black nor the clear colour) and a line the log must
# hold. Every sample lot shows itself; a save or a picture that fails fails the run and says why.
set -euo pipefail
maker="$1" orvane="$2"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
install="$dir/sample/install"
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
failures=0

# lot | options | exit | least drawn share ("-": no picture) | a line the log holds ("-": none)
while IFS='|' read -r lot options want share line; do
    lot=$(xargs <<<"$lot") options=$(xargs <<<"$options") want=$(xargs <<<"$want") share=$(xargs <<<"$share")
    line=$(sed -E 's/^ +| +$//g' <<<"$line")
    [ -n "$lot" ] || continue
    options=${options//@DIR@/$dir}
    rm -rf "$dir/save" "$dir/logs" "$dir/shot.png"
    cp -r "$dir/sample/save" "$dir/save"
    picture="$dir/shot.png"
    [[ "$options" == *"--shot"* ]] && picture="" # the row names its own picture
    set +e
    # shellcheck disable=SC2086
    timeout 90 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$dir/save/The Sims 2" \
        --no-audio --play 0 --lot "$lot" $options ${picture:+--shot "$picture"} >"$dir/out" 2>&1
    rc=$?
    set -e
    cat "$dir"/logs/*.log >"$dir/log" 2>/dev/null || : >"$dir/log"
    row="lot $lot $options"
    if [ "$rc" != "$want" ]; then
        echo "FAILED: $row: exit $rc, not $want"
        failures=$((failures + 1))
        continue
    fi
    if [ "$share" != "-" ]; then
        drawn=$(python3 "$here/picture_share.py" "$dir/shot.png")
        if ! python3 -c "import sys; sys.exit(0 if $drawn >= $share else 1)"; then
            echo "FAILED: $row: $drawn of the picture drawn, less than $share"
            failures=$((failures + 1))
            continue
        fi
    fi
    if [ "$line" != "-" ] && ! grep -qF -- "${line//@DIR@/$dir}" "$dir/log"; then
        echo "FAILED: $row: not logged: $line"
        failures=$((failures + 1))
        continue
    fi
    echo "ok: $row"
done <<'TABLE'
1 | --run 0                                  | 0 | 0.5 | wrote
2 | --run 0                                  | 0 | 0.5 | wrote
3 | --run 0                                  | 0 | 0.5 | wrote
1 | --run 0 --save-lot                       | 0 | 0.5 | saved the lot:
3 | --run 0 --save-lot                       | 1 | 0.5 | error: the lot could not be saved: the lot was last saved by an older version of the game
1 | --run 0 --shot @DIR@/missing/shot.png    | 1 | -   | error: couldn't save the picture @DIR@/missing/shot.png: can't write
TABLE

# A scripted run paces its frames as a played one: a two-second run takes about a display's frames
# for two seconds (at most 60 a second and a few more while the lot loads), not a busy loop's.
rm -rf "$dir/save" "$dir/logs"
cp -r "$dir/sample/save" "$dir/save"
timeout 90 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$dir/save/The Sims 2" \
    --no-audio --play 0 --lot 1 --run 2 --shot "$dir/shot.png" >"$dir/out" 2>&1 || :
frames=$(cat "$dir"/logs/*.log | sed -nE 's/.*the scripted run took ([0-9]+) frames in ([0-9.]+) s$/\1 \2/p')
if [ -n "$frames" ] && python3 -c "import sys; n, s = map(float, sys.argv[1:]); sys.exit(0 if 2 <= n <= 66 * s + 10 else 1)" $frames; then
    echo "ok: a paced two-second run ($frames)"
else
    echo "FAILED: a two-second run took ${frames:-no logged} frames (frames, seconds)"
    failures=$((failures + 1))
fi

# The lot viewer's default camera shows every sample lot too.
for lot in 1 2 3; do
    rm -f "$dir/shot.png"
    timeout 60 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" \
        "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot$lot.package" --shot "$dir/shot.png" \
        --size 640 480 >"$dir/out" 2>&1 || :
    drawn=$(python3 "$here/picture_share.py" "$dir/shot.png" 43 46 48 2>/dev/null || echo 0)
    if python3 -c "import sys; sys.exit(0 if $drawn >= 0.5 else 1)"; then
        echo "ok: the viewer on lot $lot"
    else
        echo "FAILED: the viewer on lot $lot: $drawn of the picture drawn, less than 0.5"
        failures=$((failures + 1))
    fi
done

# After a run that was killed, a scripted run (dialogs allowed) doesn't wait in the earlier run's
# dialog: it logs what the dialog would have said and goes on.
rm -rf "$dir/save" "$dir/logs"
cp -r "$dir/sample/save" "$dir/save"
timeout 60 "$orvane" --log-folder "$dir/logs" --crash-test fastfail --no-crash-dialog "$install" --menu \
    --user "$dir/save/The Sims 2" --no-audio >/dev/null 2>&1 || :
rm -f "$dir"/logs/*.log
set +e
timeout 90 "$orvane" --log-folder "$dir/logs" "$install" --menu --user "$dir/save/The Sims 2" --no-audio --play 0 \
    --lot 1 --run 0 --shot "$dir/shot.png" >"$dir/out" 2>&1
rc=$?
set -e
cat "$dir"/logs/*.log >"$dir/log" 2>/dev/null || : >"$dir/log"
if [ "$rc" != 0 ]; then
    echo "FAILED: the scripted run after a killed one: exit $rc"
    failures=$((failures + 1))
elif ! grep -qF "warning: Orvane closed unexpectedly last time: " "$dir/log"; then
    echo "FAILED: the scripted run after a killed one doesn't log the earlier run"
    failures=$((failures + 1))
else
    echo "ok: a scripted run after a killed one"
fi
[ "$failures" = 0 ] || { cat "$dir/log"; exit 1; }

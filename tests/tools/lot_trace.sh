#!/usr/bin/env bash
# The pose trace of lot 1 in a child process on a copy of the sample: three seconds of the lot with
# the selected Sim told to sit on the dining chair first. It ends with 0 and one block a second;
# the walking wife's script and actor lines move from block to block with her clips listed, and
# the swing's strip shows its joints moving from every block to the next.
# Arguments: the sample maker and the game.
set -euo pipefail
maker="$1" orvane="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
fail() { echo "FAILED: $*"; exit 1; }
lot="$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"
trace="$dir/t.txt"
# Entry 0 of the dining chair's (object 1's) menu is its "Sit".
set +e
timeout 120 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$dir/sample/install" "$lot" \
    --numbers "$trace" --time 3 --choose 1 0 >"$dir/out" 2>"$dir/err"
rc=$?
set -e
cat "$dir/logs"/*.log >"$dir/log" 2>/dev/null || : >"$dir/log"
[ "$rc" = 0 ] || { cat "$dir/log" "$dir/err"; fail "trace: exit $rc"; }
grep -qE 'step: Sim [0-9]+ is told to "Sit" on SampleDiningChair 1$' "$dir/log" ||
    { cat "$dir/log"; fail "the chosen Sit reached no Sim"; }
python3 - "$trace" <<'PY'
import sys

WIFE, SWING = "5", "12"
blocks = []
for line in open(sys.argv[1], newline=""):
    if not line.endswith("\n") or line.endswith("\r\n"):
        sys.exit(f"a line that doesn't end in a line feed: {line!r}")
    line = line[:-1]
    if line.startswith("time "):
        blocks.append({"time": line[5:], "script": None, "sim": None, "clips": [], "joints": [], "in": None})
        continue
    if not blocks:
        sys.exit(f"a line before the first block: {line!r}")
    b = blocks[-1]
    words = line.split()
    if line.startswith("script sim "):
        if words[2] == WIFE:
            b["script"] = words[4:6]
        continue
    if line.startswith("sim "):
        b["in"] = "sim" if words[1] == WIFE else None
        if words[1] == WIFE:
            b["sim"] = words[3:6]
        continue
    if line.startswith("object "):
        b["in"] = "object" if words[1] == SWING else None
        continue
    if line.startswith("  clip ") and b["in"] == "sim":
        b["clips"].append(line)
    if line.startswith("  joint ") and b["in"] == "object":
        b["joints"].append(line)

times = [b["time"] for b in blocks]
if times != ["1.0", "2.0", "3.0"]:
    sys.exit(f"blocks {times}, not 1.0 to 3.0")
for b in blocks:
    if b["script"] is None or b["sim"] is None:
        sys.exit(f"block {b['time']}: the wife's script or actor line is missing")
    if not b["clips"]:
        sys.exit(f"block {b['time']}: the wife's actor lists no clip")
    if not b["joints"]:
        sys.exit(f"block {b['time']}: the swing lists no joint")
for a, b in zip(blocks, blocks[1:]):
    if a["script"] == b["script"] or a["sim"] == b["sim"]:
        sys.exit(f"the wife stands still from {a['time']} to {b['time']}: {a['script']} {a['sim']}")
# The swing's code plays its 1.5 s clip again each time it has played out, so its joints move on
# from every second to the next, long after the clip the lot was saved with.
for a, b in zip(blocks, blocks[1:]):
    if a["joints"] == b["joints"]:
        sys.exit(f"the swing's joints stand still from {a['time']} to {b['time']}: {a['joints']}")
PY

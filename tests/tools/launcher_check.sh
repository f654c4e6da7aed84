#!/usr/bin/env bash
# The launcher check over the sample: the Wine prefix's install is named from its products (the
# base game, University and a stuff pack, no collection key), and the idle launcher's figure is
# printed (the check itself fails above a quarter of a core).
set -euo pipefail
maker="$1" check="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
out=$("$check" "$dir/sample")
echo "$out"
grep -qxF "  The Sims 2 with University and IKEA Home Stuff: $dir/sample/install (Ready, 3 packs)" <<<"$out" ||
    { echo "FAILED: the prefix's install isn't named from its products"; exit 1; }
grep -q "^  The Sims 2 Legacy Collection: " <<<"$out" || { echo "FAILED: the Steam install"; exit 1; }
grep -q "^idle launcher: [0-9.]*% of a core" <<<"$out" || { echo "FAILED: no idle figure"; exit 1; }
echo "launcher check passed"

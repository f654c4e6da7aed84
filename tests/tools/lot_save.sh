#!/usr/bin/env bash
# N001's lot 1 ticked 200 times, saved into its save folder and loaded again in a fresh world:
# the saved packages read without a problem and the reload's state digest equals the digest of the state as saved.
set -euo pipefail
maker="$1" sim="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
out=$("$sim" "$dir/sample/install/The Sims 2" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" \
    200 1 --save | sed -E 's/^[0-9:.]+ //')
echo "$out"
grep -qxF "saved the lot: 6 objects, 0 of them new, 0 left out" <<<"$out"
grep -qF "info: saved the lot: 6 objects, 0 of them new, 0 left out, 0 build records, 2 Sim descriptions" <<<"$out"
! grep -q "problem:" <<<"$out"
grep -qE "^reload digest [0-9a-f]{16} matches$" <<<"$out"

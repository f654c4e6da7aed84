#!/usr/bin/env bash
# N001's lot 1 ticked 200 times, saved into its save folder and loaded again in a fresh world:
# the saved packages read without a problem and the reload's state digest equals the digest of the state as saved.
set -euo pipefail
maker="$1" sim="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
# Ticks one of N001's lots 200 times and saves it; the saved packages read without a problem and
# the reload's digest matches.
save_lot() {
    out=$("$sim" "$dir/sample/install/The Sims 2" "$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/$1" \
        200 1 --save | sed -E 's/^[0-9:.]+ //')
    echo "$out"
    if grep -q "problem:" <<<"$out"; then exit 1; fi
    grep -qE "^reload digest [0-9a-f]{16} matches$" <<<"$out"
}
save_lot N001_Lot1.package
# Its twelve objects: the two chairs, the lamp, both doors, the television, the window, the phone, the swing and
# the three Sims.
grep -qxF "saved the lot: 12 objects, 0 of them new, 0 left out" <<<"$out"
grep -qF "info: saved the lot: 12 objects, 0 of them new, 0 left out, 0 build records, 3 Sim descriptions" <<<"$out"
grep -qxF "object module version 216 saved as 216" <<<"$out"
# The wife's wants and fears, stored by an older game at version 3, are rewritten at version 6; the
# child, who had none, gets its own.
grep -qxF "wants and fears versions 1:6 2:3 saved as 1:6 2:6 3:6" <<<"$out"

# N001's lot 2, stored by an older game at object-module version 180, is saved at the version the game writes.
save_lot N001_Lot2.package
grep -qxF "object module version 180 saved as 216" <<<"$out"
grep -qE "^saved the lot: [0-9]+ objects, 0 of them new, 0 left out$" <<<"$out"

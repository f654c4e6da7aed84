#!/usr/bin/env bash
# A child of the sample couple added to N001 and lot 1 saved: its character file is created next to
# its parents'.
set -euo pipefail
maker="$1" sim="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
lot="$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"
out=$("$sim" "$dir/sample/install/The Sims 2" "$lot" 20 1 --save --newborn | sed -E 's/^[0-9:.]+ //')
echo "$out"
grep -qx "new character file N001_User00000.package" <<<"$out"
grep -qF "1 new character files" <<<"$out"
! grep -q "left out:" <<<"$out"
test -f "$dir/sample/save/The Sims 2/Neighborhoods/N001/Characters/N001_User00000.package"

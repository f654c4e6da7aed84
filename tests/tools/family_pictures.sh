#!/usr/bin/env bash
# orvane-family-pictures over the sample: the other household's picture from N001's family
# pictures package, and the couple's picture as a save of lot 1 draws it, drawn offscreen.
set -euo pipefail
maker="$1" tool="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
hood="$dir/sample/save/The Sims 2/Neighborhoods/N001"
out=$(timeout 120 "$tool" "$hood" "$dir/pictures" --install "$dir/sample/install" --lot 1)
echo "$out"
grep -qx "household 2: 64 x 64 -> family-2.png" <<<"$out"
grep -qx "  Sim 1 on mark 2 in a2a-couple-simA-portraitPose-kissCheek_anim" <<<"$out"
grep -qx "  Sim 2 on mark 3 in a2a-couple-simB-portraitPose-kissCheek_anim" <<<"$out"
# The couple and their child: the child in a pose of its own, the camera of a household of three.
grep -qx "  Sim 3 on mark 7 in c-solo-portraitPose-handsOnHead_anim" <<<"$out"
grep -qx "household 1 on lot 1: camera F, 3 Sims, drawn 512 x 512 -> family.png" <<<"$out"
python3 "$(dirname "$0")/family_picture.py" "$dir/pictures/family.png" "$dir/pictures/family-2.png"
# Without the install only the stored pictures are written; a lot no household lives on fails.
timeout 60 "$tool" "$hood" "$dir/stored" | grep -qx "2 stored family pictures" # with the couple's, which the neighborhood's panels show
test ! -e "$dir/stored/family.png"
rc=0
timeout 60 "$tool" "$hood" "$dir/none" --install "$dir/sample/install" --lot 2 2>"$dir/err" || rc=$?
test "$rc" = 1
grep -q "no household lives on lot 2" "$dir/err"
echo "family pictures passed"

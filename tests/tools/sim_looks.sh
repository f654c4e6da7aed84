#!/usr/bin/env bash
# The sample family on lot 1, built by orvane-scene-info and drawn walls down: all three Sims are placed
# with looks that miss nothing, and their bodies show in the picture in their textures' hues (skin
# on the arms and legs that the clothing leaves clear, clothing, hair), not as stand-in boxes.
set -euo pipefail
maker="$1" info="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
save="$dir/sample/save/The Sims 2"
out=$("$info" --save "$save" --lots --shot "$dir/lot1.png" --size 800 600 --walls down --storey 1 \
      "$dir/sample/install" "$save/Neighborhoods/N001/Lots/N001_Lot1.package")
echo "$out"
grep -qx "  lot note: 4 SampleHusband (N001_User00001.package) at 10.5 10.5 level 1 dir 0: placed" <<<"$out"
grep -qx "  lot note: 5 SampleWife (N001_User00002.package) at 5.5 9.5 level 1 dir 6: placed" <<<"$out"
grep -qx "  lot note: 13 SampleChild (N001_User00003.package) at 11.5 10.5 level 1 dir 0: placed" <<<"$out"
! grep -q "look note" <<<"$out"
boxes=$(sed -nE 's/^  Sim [0-9]+ in the picture at ([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+)$/\1,\2,\3,\4/p' <<<"$out")
[ "$(wc -l <<<"$boxes")" = 3 ]
python3 "$(dirname "$0")/sim_picture.py" "$dir/lot1.png" $boxes
echo "Sim looks passed"

#!/usr/bin/env bash
# The lot scenes of N001's lots from the sample install, by orvane-scene-info: lot 1's objects,
# Sims, walls and patterned roof; lot 2's door cutting both sides of its one-tile wall piece through its
# wall masks, its pond, its pool (sides, water and grid) with a corner cut and its Sim; lot 3's flooded
# corner and its door's masks on the parting wall it stands beside.
set -euo pipefail
maker="$1" info="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
save="$dir/sample/save/The Sims 2"
lots="$save/Neighborhoods/N001/Lots"
out=$("$info" --save "$save" --lots "$dir/sample/install" "$lots/N001_Lot1.package" "$lots/N001_Lot2.package" \
      "$lots/N001_Lot3.package")
echo "$out"
lot() { grep -qx "lot $1" <<<"$out" || { echo "expected: lot $1"; exit 1; }; }
# Lot 1 with its second room, the door between the rooms, the window (and its frame material) and
# the chair in the yard, the swing on the skinned strip (its own model and paint), and its two Sims
# of three parts each (hair, face, body).
lot "N001_Lot1: 8 objects, 3 actors, 8 walls, 8 covered walls, 0 wall mask pieces, 0 cutouts, 4 posts, 2 floor pieces, 1 roofs, 1 terrain paints, 48 instances, 34 materials"
# The doors stand where lot life puts them, their saved (x, y) at the scene's (y, x): lot 2's door
# masks both sides of the one-tile piece along its -y side, each with a cutout material of the
# covering; lot 3's masks find its parting wall, whose sides name no covering to cut.
lot "N001_Lot2: 1 objects, 1 actors, 20 walls, 20 covered walls, 2 wall mask pieces, 0 cutouts, 4 posts, 1 floor pieces, 1 roofs, 1 terrain paints, 61 instances, 32 materials"
lot "N001_Lot3: 1 objects, 0 actors, 9 walls, 9 covered walls, 2 wall mask pieces, 0 cutouts, 3 posts, 1 floor pieces, 1 roofs, 0 terrain paints, 35 instances, 16 materials"
# One pond on lot 2 and one on lot 3, each after its own lot line; lot 2's pool water and grid.
[ "$(grep -c "^  pond water: 1$" <<<"$out")" = 2 ]
lot2=$(sed -n '/^lot N001_Lot2:/,/^lot N001_Lot3:/p' <<<"$out")
for piece in "pond water: 1" "pool grid: 1" "pool water: 1"; do
    grep -qx "  $piece" <<<"$lot2" || { echo "expected on lot 2: $piece"; exit 1; }
done
# Lot 2's Sim stands in its yard, made from lot 1's husband's character file.
grep -qx "  lot note: 7 SampleHusband (N001_User00001.package) at 13.5 12.5 level 1 dir 0: placed" <<<"$lot2"
# The door stands on lot 2 where it stands on lot 1.
grep -q "lot note: 6 SampleDoor (SampleDoor) at 8.5 9.5 level 1 dir 2: placed" <<<"$out"
echo "lot scenes passed"

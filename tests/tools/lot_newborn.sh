#!/usr/bin/env bash
# A child of the sample couple made on lot 1 by Make New Character and saved: its character file is
# created next to its parents', reads back with the format readers in the order of a newborn's file
# with seven face sets and face materials no other file of the folder uses; the neighborhood gains
# its records, the reloaded world finds it, and a second save makes no other file.
set -euo pipefail
maker="$1" sim="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
characters="$dir/sample/save/The Sims 2/Neighborhoods/N001/Characters"
before=$(ls "$characters")
lot="$dir/sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"
# 80 ticks: the wife has walked in from the yard to the chair by tick 63, so the save is not taken
# in the middle of her walk.
out=$("$sim" "$dir/sample/install/The Sims 2" "$lot" 80 1 --save --newborn | sed -E 's/^[0-9:.]+ //')
echo "$out"
grep -qE "^newborn 4 of neighbors 1 and 2: Sample (Son|Daughter)" <<<"$out"
grep -qx "new character file N001_User00000.package" <<<"$out"
grep -qF "1 new character files" <<<"$out"
! grep -q "left out:" <<<"$out"
! grep -q "does not read" <<<"$out"
test -f "$characters/N001_User00000.package"
test "$(ls "$characters" | grep -vxF "$before")" = "N001_User00000.package"

# The data order: templates, text list, installed packs, look records, face shape, then per age
# (5, 0, 1, 2, 7, 3, 4) both levels of detail, shape, model and material. The adult's first
# material name is taken by the couple's files, so the adult and the elder go one further.
g=$(sed -nE 's/.*_([01])_cmpm_txmt.*/\1/p' <<<"$out" | head -1)
expected="OBJD CTSS(3) packs age-data1 refs1(8) part1"
for n in 2 3 4 5 6 7; do expected+=" part$n refs$n(2)"; done
expected+=" face-shape"
counter=1
for a in 5 0 1 2 7 3 4; do
    [ "$a" = 3 ] && counter=$((counter + 1))
    expected+=" age${a}_0_gmnd age${a}_0_gmdc age${a}_0LOD15_gmnd age${a}_0LOD15_gmdc age${a}_00_shpe age${a}_0_cres"
    expected+=" ss_customPart_0x6f00000${counter}_${a}_${g}_cmpm_txmt"
    counter=$((counter + 1))
done
grep -qxF "  data order: $expected" <<<"$out"
grep -qxF "  face sets: ages 5 0 1 2 7 3 4" <<<"$out"
grep -qxF "  face materials: 7, 0 used by another file of the folder" <<<"$out"
grep -qE "^  definition \"N001_User00000 - Sample (Son|Daughter)\"$" <<<"$out"
grep -qxF "neighborhood records of neighbor 4: DNA index entry, Sim description, DNA record of 5 genes" <<<"$out"
grep -qE "^reload digest [0-9a-f]{16} matches$" <<<"$out"
grep -qE "^the reloaded world finds neighbor 4: \"N001_User00000 - Sample (Son|Daughter)\"$" <<<"$out"
grep -qx "second save: 0 new character files" <<<"$out"
test "$(ls "$characters" | grep -vxF "$before")" = "N001_User00000.package"

#!/usr/bin/env bash
# The sample install is made, every one of its packages reads back, and the maker's own
# read-back has taken every record kind it writes through the project's readers.
set -euo pipefail
maker="$1" lister="$2" info="$3"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
made=$("$maker" "$dir/sample")
echo "$made"
out=$("$lister" "$dir/sample")
echo "$out"
grep -q "objects.package  index 7.1" <<<"$out"
grep -q "index 7.2" <<<"$out"
grep -q "compressed" <<<"$out"
info_out=$("$info" "$dir/sample/install" "$dir/sample/save/The Sims 2")
echo "$info_out"
grep -q "base The Sims 2" <<<"$info_out"
grep -q "ep1 " <<<"$info_out"
grep -q "sp8 " <<<"$info_out"
# The neighborhood package and two Downloads packages; the .files folder is passed over.
grep -q "^3 Downloads packages" <<<"$info_out"

# Where the game looks for each file.
install="$dir/sample/install/The Sims 2/TSData/Res"
hood="$dir/sample/save/The Sims 2/Neighborhoods/N001"
for f in "$install/Objects/objects.package" "$install/UI/ui.package" \
         "$hood/N001_Neighborhood.package" "$hood/N001_Neighborhood.png" "$hood/Lots/N001_Lot1.package"; do
    test -f "$f" || { echo "missing: $f"; exit 1; }
done

# Every kind, with the count the maker writes.
expect() { grep -qx "read back $1" <<<"$made" || { echo "expected: read back $1"; exit 1; }; }
expect "3 OBJD object definitions"
expect "13 BHAV behaviour trees"
expect "3 TTAB interaction tables"
expect "3 TTAs pie menu texts"
expect "3 BCON constant tables"
expect "3 OBJf function tables"
expect "1 FCNS tuning constants"
expect "3 GLOB semi-global references"
expect "21 STR# text lists"
expect "4 CTSS catalog texts"
expect "1 UI scripts"
expect "2 pictures"
expect "1 picture files"
expect "1 neighborhood identities"
expect "1 neighborhood records"
expect "1 families"
expect "2 Sim descriptions"
expect "2 relationships"
expect "2 wants and fears"
expect "3 want definitions"
expect "1 want trees"
expect "1 want tuning texts"
expect "3 want definitions loaded for a lot with their tuning and 1 trees"
expect "2 build catalog wall styles, the later product's winning"
expect "2 cameras of a camera file"
expect "1 family ties"
expect "2 DNA property sets"
expect "1 DNA indexes"
expect "1 next neighbor ids"
expect "1 data tables"
expect "1 lot descriptions"
expect "1 neighborhood terrains"
expect "1 neighborhood object lists"
expect "3 level grids"
expect "2 tile grids"
expect "1 terrain paint lists"
expect "4 wall graphs"
expect "1 wall layers"
expect "2 string maps"
expect "1 fence post layers"
expect "1 roof lists"
expect "1 lot infos"
expect "1 lot description copies"
expect "2 scene object records"
expect "1 camera views"
expect "1 neighborhoods that hold together"
expect "1 lots that hold together"

# The read-back refuses what does not read: the maker fails, naming the file.
mkdir -p "$dir/broken"
printf 'not a picture' >"$dir/broken/leftover.png"
if err=$("$maker" "$dir/broken" 2>&1); then echo "a broken picture was taken"; exit 1; fi
grep -q "leftover.png does not decode" <<<"$err"
rm "$dir/broken/leftover.png"
printf 'DBPF but not really' >"$dir/broken/leftover.package"
if err=$("$maker" "$dir/broken" 2>&1); then echo "a broken package was taken"; exit 1; fi
grep -q "DBPF" <<<"$err"

#!/usr/bin/env bash
# The sample install is made, every one of its packages reads back, and the maker's own
# read-back has taken every record kind it writes through the project's readers.
set -euo pipefail
maker="$1" lister="$2" info="$3" setup="$4"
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
# The neighborhood loads without problems and its lot packages read into lot models.
grep -q 'N001 "Sample Valley": 2 families, 3 Sims, 3 lots, 0 problems' <<<"$info_out"
grep -q "N001_Lot1.package: 8 walls, 13 objects, 0 problems" <<<"$info_out" # two rooms, two doors, a window, the yard chair, a phone, the swing, the household of three
grep -q "N001_Lot3.package: 13 walls, 4 objects, 0 problems" <<<"$info_out"
# The neighborhood packages of N001 and the tutorial, NeighborhoodManager.package and four
# Downloads packages (one broken on purpose for the scene builder, one of custom Sim parts); the
# .files folder and the packages deeper down are passed over.
grep -q "^7 Downloads packages" <<<"$info_out"

# Where the game looks for each file.
install="$dir/sample/install/The Sims 2/TSData/Res"
hood="$dir/sample/save/The Sims 2/Neighborhoods/N001"
university="$dir/sample/install/The Sims 2 UNIVERSITY/tsdata/Res/userdata"
for f in "$install/Objects/objects.package" "$install/Sims3D/Objects01.package" "$install/UI/ui.package" \
         "$hood/N001_Neighborhood.package" "$hood/N001_Neighborhood.png" "$hood/Lots/N001_Lot1.package" \
         "$hood/Lots/N001_Lot2.package" "$hood/Characters/N001_User00001.package" \
         "$hood/Characters/N001_User00002.package" \
         "$hood/../Tutorial/Tutorial_Neighborhood.package" "$hood/../Tutorial/Tutorial_Neighborhood.png" \
         "$install/UserData/Neighborhoods/Tutorial/Tutorial_Neighborhood.package" \
         "$install/UserData/Thumbnails/NeighborhoodThumbnails.package" \
         "$install/UserData/LotCatalog/cx_00000001.package" "$install/UserData/LotCatalog/cx_00000004.package" \
         "$install/UserData/LotCatalog/CX_Character_CX_00000004_Sam.package" \
         "$university/Thumbnails/neighborhoodthumbnails.package" "$university/LotCatalog/cx_00000002.package"; do
    test -f "$f" || { echo "missing: $f"; exit 1; }
done

# Every kind, with the count the maker writes.
expect() { grep -qx "read back $1" <<<"$made" || { echo "expected: read back $1"; exit 1; }; }
expect "60 OBJD object definitions" # with the template character object, the child's, the window, the phone, the swing, the sample outfit, the build and buy objects, the deck columns (in the base game and its Legacy copy) and the five stair pieces
expect "10 SLOT slot lists" # with the couple's container slots and the sample counter's
expect "2 effects files" # with the neighborhood view's plumbob, sky and puddle
expect "132 BHAV behaviour trees" # with the dining chair's pie-menu extras and walk, the phone's trees, the swing's two, the person template's outfit trees and their interactions, the build and buy objects' and the stair pieces' one
expect "16 TTAB interaction tables" # with the household's, one in each of their files
expect "16 TTAs pie menu texts"
expect "18 BCON constant tables"
expect "40 OBJf function tables" # with the phone's, the swing's, the build and buy objects', the deck columns' and the five stair pieces'
expect "2 FCNS tuning constants"
expect "99 ANIM animations" # the Sims' walk clips, the skeleton's stand, wave and reach, its picture poses and the swing's clip
expect "6 GLOB semi-global references"
expect "186 STR# text lists" # with the build and buy objects' and the stair pieces' model names, the six drawn lot objects' model names, the dining chair's action strings and walk styles, the phone's dialog texts, the swing's animation, the lot panels' eleven, the lot interface's two, the options panels' and pie menu's three, the adults' animation list and the couple's slot names, the build catalog's four, the sculpt brushes' one and the stair kind's one
expect "5 covering property sets" # with the stuff pack's and the floor tool's
expect "2 fence property sets"
expect "1 roof property sets"
expect "2 wall and 3 floor coverings and 2 fence from the pattern packages"
expect "27 CTSS catalog texts" # with the phone's, the swing's, the sample outfit's, the sample counter's, mug's and memory's
expect "4 catalog bundle entries"
expect "61 UI scripts" # with the lot panels' 34, the options areas', panels', pie menu's and dialogs' 14, the lot interface's object panel and menu bar and the neighborhood's lot panel
expect "390 pictures" # with the household's three portraits in their character files, the lot interface's twenty button and panel looks, the buy catalog's three objects' own and the sculpt brushes' profile
expect "3 picture files"
expect "3 neighborhood identities"
# The floor lamp's model, all of whose links and names lead to resources of its package.
expect "52 CRES resource nodes" # with the child's face model, the swing's strip, the placement icons, the stairs tool's markers, the stair landing and step, the column, the counter, the table, the three skeletons of new faces, two face skeletons, the posed adult skeleton, the stuff pack's vase, the window, the Sims' parts (the made face and the beard among them) the three picture stages with their ten cameras and the neighborhood's models
expect "67 SHPE shapes" # with the child's face model's, the swing's strip, the stair landing's and step's, the counter's and the table's, two per base face, one per face region, the face template, the made face, beard and its mask
expect "69 GMND geometry nodes" # with the child's face model's, the swing's strip, the stair landing's and step's, the counter's and the table's, two per base face and face region, two of the face template, the made face, the beard and its mask
expect "72 GMDC geometry data containers" # with the child's face model's and the stair landing's and step's
expect "88 TXTR textures" # with the child's three parts', the stairs tool's markers, the stair pieces' oak, the build selection colours, the floor tool's marble, the platforms' wood, the floor tiles', the stripes wall covering's, the swing's paint, the counter's oak and cyan, the table's pine, the wife's dress, the effects' spark, the window's, the Sims' parts', the makeup's and beard's, the night sky cube and the neighborhood's
expect "73 TXMT material definitions" # with the child's three parts', the stairs tool's markers, the stair pieces' oak, the floor tool's marble, the platforms' wood, the floor tiles', the stripes wall covering's, the swing's paint, the counter's oak and cyan, the table's pine, the wife's dress, one per base face, the door's two wall masks, the couple's faces, the Sims' parts, the face overlays and the neighborhood's
expect "1 road material texts"
expect "1 LIFO large texture levels"
expect "2 LGHT lights" # the door's and the window's
expect "1 LGHT spot lights" # the floor lamp's
expect "11 LGHT directional lights" # the picture stages'
expect "3 LGHT ambient lights" # one of each picture stage
expect "2 NmaP name maps"
expect "48 models that hold together" # with the swing's strip, the placement icons, the stairs tool's markers, the stair landing and step, the column, the counter, the table, the three skeletons of new faces, two face skeletons, the posed adult one, the window, the Sims' parts and the picture stages and cameras
expect "1 neighborhood records"
expect "2 families" # with the family waiting in the family bin
expect "2 family pictures" # the couple's and the household waiting in the family bin
expect "2 neighborhood catalog entries"
expect "7 Sim descriptions" # with the child's in N001 and in its character file
expect "4 relationships" # two in the neighborhood, two between the Sims of lot 1
expect "2 wants and fears"
expect "9 want definitions"
expect "2 want trees"
expect "1 want tuning texts"
expect "9 want definitions loaded for a lot with their tuning and 2 trees"
expect "4 build catalog wall styles, the later product's winning"
expect "2 cameras of a camera file"
expect "1 family ties"
expect "9 DNA property sets" # 2 DNA sets and the 7 sound settings sets
expect "9 sounds"
expect "32 sample lists"
expect "2 track settings"
grep -qx "sound bank: 3 packages, 32 tracks, 4 songs, 2 music categories" <<<"$made"
grep -qx "sound tone_mp3: 44100 Hz, 1 channel(s), 0.500 s" <<<"$made"
expect "3 DNA indexes"
# What a Sim born on the lot is made from.
expect "59 part and overlay property sets" # the Sims' parts (the child's three and its look among them) (the made face and the wife's dress among them), the sample outfit's age data, the baby set, the face overlays, the base faces and the Change Appearance hairs and overlays
expect "1 hair tone entries"
expect "3 catalog bins"
expect "9 bin index entries"
expect "6 face region, template and mesh overlay property sets"
expect "1 face records"
expect "63 resource reference lists" # with the child's parts' and look's, the sample outfit's
expect "2 face shapes"
expect "3 installed packs records" # one in each of the household's files
expect "1 name references"
expect "3 next neighbor ids"
expect "1 data tables"
expect "3 lot descriptions"
expect "1 neighborhood terrains"
expect "1 neighborhood object lists"
expect "22 level grids" # lot 1's empty platform grid and quarter flags among them
expect "11 tile grids"
expect "5 terrain paint lists"
expect "24 wall graphs"
expect "6 wall layers"
expect "11 string maps"
expect "6 fence post layers"
expect "6 roof lists"
expect "5 lot infos"
expect "6 lot description copies"
expect "18 scene object records" # with lot 1's inner door, window, yard chair and swing
expect "6 camera views"
expect "2 neighborhoods that hold together"
expect "3 lots that hold together"
expect "4 material catalog entries" # with the counter's oak and cyan
expect "2 skin tone entries"
expect "11 Lua script resources"
expect "8 thumbnails" # a wall covering's, lot 1's three coverings', an object's and the catalogs' covering, platform and fence
expect "1 recolour catalogs"
expect "1 genetics catalogs"
expect "1 object script packages"
expect "2 thumbnail stores"
# A stuff pack's catalogs lie in its Res/Catalog, beside Res/StuffPack/Objects.
expect "1 stuff pack wall styles, 1 stuff pack recolours and 1 stuff pack wall coverings from its Res/Catalog"

# The read-back refuses what does not read: the maker fails, naming the file.
mkdir -p "$dir/broken"
printf 'not a picture' >"$dir/broken/leftover.png"
if err=$("$maker" "$dir/broken" 2>&1); then echo "a broken picture was taken"; exit 1; fi
grep -q "leftover.png does not decode" <<<"$err"
rm "$dir/broken/leftover.png"
printf 'DBPF but not really' >"$dir/broken/leftover.package"
if err=$("$maker" "$dir/broken" 2>&1); then echo "a broken package was taken"; exit 1; fi
grep -q "DBPF" <<<"$err"

# A new save folder is filled from the sample install's shipped content, and a second run
# finds nothing left to do.
"$setup" "$dir/sample/install" "$dir/new-save"
test -f "$dir/new-save/Neighborhoods/Tutorial/Tutorial_Neighborhood.package"
test -f "$dir/new-save/Thumbnails/NeighborhoodThumbnails.package"
ls "$dir/new-save/LotCatalog/"*.package >/dev/null
"$lister" "$dir/new-save" | tail -1
again=$("$setup" "$dir/sample/install" "$dir/new-save")
grep -q ": 0 files" <<<"$again"

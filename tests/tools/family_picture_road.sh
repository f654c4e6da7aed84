#!/usr/bin/env bash
# The game's scripted road into lot 1 and its save, on a copy of the sample save folder: the save
# writes the couple's family picture into N001's family pictures package (type 0x8C3CE95A, group
# 0xFFFFFFFF, instance the household's id 1), a JPEG with its alpha, 512 x 512, both Sims opaque
# with a black ground shadow below their feet and clear corners; the other household's picture is
# kept byte for byte, and the lot is saved as it is without the picture.
set -euo pipefail
maker="$1" orvane="$2" pictures="$3"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
install="$dir/sample/install"
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/share" SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy
mkdir -p "$HOME"
fail() { echo "FAILED: $*"; exit 1; }
# Plays and saves lot 1 on a fresh copy of the sample save folder in $dir/$1.
road() {
    rm -rf "$dir/$1" "$dir/logs"
    cp -r "$dir/sample/save" "$dir/$1"
    [ -z "${2:-}" ] || rm "$dir/$1/The Sims 2/Neighborhoods/N001/Thumbnails/N001_FamilyThumbnails.package"
    set +e
    timeout 120 "$orvane" --log-folder "$dir/logs" --no-crash-dialog "$install" --menu --user "$dir/$1/The Sims 2" \
        --no-audio --play 0 --lot 1 --run 2 --save-lot --shot "$dir/$1.png" >"$dir/out" 2>&1
    rc=$?
    set -e
    cat "$dir"/logs/*.log >"$dir/$1.log" 2>/dev/null || : >"$dir/$1.log"
    [ "$rc" = 0 ] || { cat "$dir/$1.log"; fail "road $1: exit $rc"; }
    grep -qF "saved the lot:" "$dir/$1.log" || { cat "$dir/$1.log"; fail "road $1: not saved"; }
}
hood="The Sims 2/Neighborhoods/N001"
package="$hood/Thumbnails/N001_FamilyThumbnails.package"
road with
grep -F "save: " "$dir/with.log" | grep -F "family picture" && fail "the picture logged a failure"
python3 - "$dir/sample/save/$package" "$dir/with/$package" <<'PY'
import struct, sys

def resources(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'DBPF', path
    count, offset = struct.unpack_from('<II', data, 36)
    wide = struct.unpack_from('<I', data, 60)[0] == 2
    step = 24 if wide else 20
    out = []
    for i in range(count):
        at = offset + i * step
        t, g, inst = struct.unpack_from('<III', data, at)
        where, size = struct.unpack_from('<II', data, at + step - 8)
        out.append(((t, g, inst), where, data[where:where + size]))
    return out

before, after = resources(sys.argv[1]), resources(sys.argv[2])
order = lambda rs: [key for key, _, _ in sorted(rs, key=lambda r: r[1])]
assert order(after) == order(before), (order(before), order(after))
old = {key: data for key, _, data in before}
new = {key: data for key, _, data in after}
assert new[(0x8C3CE95A, 0xFFFFFFFF, 2)] == old[(0x8C3CE95A, 0xFFFFFFFF, 2)], "the other household's picture changed"
couple = new[(0x8C3CE95A, 0xFFFFFFFF, 1)]
assert couple != old[(0x8C3CE95A, 0xFFFFFFFF, 1)], "the couple's picture was not written"
# Every other resource but the compression directory, which lists the new picture's size.
for key in old:
    if key[0] not in (0x8C3CE95A, 0xE86B1EEF):
        assert new[key] == old[key], hex(key[0])
print(f"the couple's picture: {len(couple)} bytes, in its place; the other household's kept")
PY
"$pictures" "$dir/with/$hood" "$dir/pictures" >"$dir/pictures.out"
cat "$dir/pictures.out"
grep -qx "household 1: 512 x 512 -> family-1.png" "$dir/pictures.out" || fail "the couple's picture has no alpha"
python3 "$(dirname "$0")/family_picture.py" "$dir/pictures/family-1.png" "$dir/pictures/family-2.png" --jpeg

# The same road without the family pictures package saves the same lot.
road without gone
grep -qF "save: the neighborhood has no family pictures package, so the household's picture is not written" \
    "$dir/without.log" || { cat "$dir/without.log"; fail "no warning without the package"; }
cmp "$dir/with/$hood/Lots/N001_Lot1.package" "$dir/without/$hood/Lots/N001_Lot1.package" ||
    fail "the lot's save differs with the picture"
echo "family picture road passed"

#!/usr/bin/env bash
# The sample floor lamp builds into a scene: one mesh of 32 vertices with its material and its
# DXT5 texture of 32 x 32 pixels with the whole stored chain; a model the install lacks builds
# nothing, and the missing resource node is named.
set -euo pipefail
maker="$1" info="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
out=$("$info" --save "$dir/sample/save/The Sims 2" "$dir/sample/install" SampleFloorLamp nosuchmodel)
echo "$out"
grep -q "^model SampleFloorLamp: 1 meshes, 1 parts, 32 vertices, 1 materials, 1 textures: DXT5 32x32$" <<<"$out"
grep -q "material 0 samplefloorlamp_shade: blend mode 0, texture 0" <<<"$out"
grep -q "texture 0 samplefloorlamp_shade: 32x32 DXT5, 6 stored levels" <<<"$out"
grep -q "^model nosuchmodel: 0 meshes" <<<"$out"
# It says which of the model's resources is missing.
grep -q "^  no mesh: no resource node nosuchmodel_cres (nor a shape named nosuchmodel)$" <<<"$out"
# Terrain.ini's water curve and the bundle material whose name carries its group.
grep -q "(the bundle's group-named material among them), water curve of 3 points" <<<"$out"
# The catalog bundles' materials read: no note on any of them.
if grep -q "material in .*bundle.package" <<<"$out"; then echo "a bundle material was not read"; exit 1; fi

# Materials of a legacy type, a masked composite with a bump map, a cube, and a Null group left out.
out=$("$info" "$dir/sample/install" samplechest)
echo "$out"
grep -q "^model samplechest: 1 meshes, 3 parts, 18 vertices, 4 materials" <<<"$out"
grep -q "material 0 samplechest_lid: blend mode 1" <<<"$out"
grep -q "material 1 samplechest_body: blend mode 0, texture 1, normal map 2" <<<"$out"
grep -q "material 2 samplechest_trim: blend mode 0, texture 0, normal map -1, environment cube 0" <<<"$out"
grep -q "texture 1 layers|samplechest_wood|samplechest_paint~samplechest_mask@200: 16x16" <<<"$out"

# The skinned strip: two joints, weights summing to 1, morph ids; smoothed once with smooth Sims.
out=$("$info" --skinned "$dir/sample/install" samplestrip)
echo "$out"
grep -q "2 joints, 1 morph targets" <<<"$out"
grep -q "part body: 14 vertices, 12 triangles, material 0, skinned, weights sum to 1, 14 morph slots" <<<"$out"
out=$("$info" --skinned --smooth-sims "$dir/sample/install" samplestrip)
grep -q "part body: 39 vertices, 48 triangles, material 0, skinned, weights sum to 1" <<<"$out"

# The broken Downloads model and material: nothing built, one note each; the lamp still builds.
out=$("$info" --save "$dir/sample/save/The Sims 2" "$dir/sample/install" samplebrokenvase SampleFloorLamp)
echo "$out"
grep -q "^model samplebrokenvase: 0 meshes" <<<"$out"
grep -q "note: model samplebrokenvase: .*element is not made of floats" <<<"$out"
grep -q "note: material samplebrokenvase_glaze: " <<<"$out"
grep -q "^model SampleFloorLamp: 1 meshes, 1 parts, 32 vertices" <<<"$out"

# The wall mirror: two shapes under one named node, the glass with its reflection plane.
out=$("$info" "$dir/sample/install" samplemirror)
echo "$out"
grep -q "^model samplemirror: 1 meshes, 2 parts, 12 vertices, 2 materials" <<<"$out"
grep -q "shape node mirror_frame" <<<"$out"
grep -q "part glass: 6 vertices, 4 triangles, material 1, mirror plane (0, -1, 0, " <<<"$out"

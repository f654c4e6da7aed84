#!/usr/bin/env bash
# The sample floor lamp builds into a scene: one mesh of 32 vertices with its material and its
# DXT5 texture of 32 x 32 pixels with the whole stored chain; a model the install lacks builds
# nothing.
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

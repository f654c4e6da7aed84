#!/usr/bin/env bash
# The sample install is made and every one of its packages reads back.
set -euo pipefail
maker="$1" lister="$2" info="$3"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" "$dir/sample" >/dev/null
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

#!/usr/bin/env bash
# Checks that includes between the source libraries go one way only: formats below content,
# content below the simulation and the scene, the scene below drawing, and the user interface
# beside them. Prints every include that reaches up or across, as file:line, and exits 1 when
# there is one; then does the same for literal object-data and person-data indexes.
#
#   tools/check-layers.sh [project root]
set -euo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

# Each rule: the folder under src/ and the top-level folders its includes must not name.
rules=(
    "formats:sim scene content render ui audio app"
    "content:scene sim render ui audio app"
    "render:ui sim app"
    "sim:scene render ui audio app"
)

found=0
for rule in "${rules[@]}"; do
    area="${rule%%:*}"
    read -r -a banned <<<"${rule#*:}"
    [[ -d "src/$area" ]] || continue
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($(
        IFS='|'
        echo "${banned[*]}"
    ))/"
    while IFS= read -r hit; do
        [[ -n "$hit" ]] || continue
        file="${hit%%:*}"
        rest="${hit#*:}"
        line="${rest%%:*}"
        text="${rest#*:}"
        echo "$file:$line: src/$area must not include this: ${text#"${text%%[![:space:]]*}"}"
        found=1
    done < <(grep -rnE --include='*.hpp' --include='*.cpp' --include='*.h' --include='*.c' "$pattern" "src/$area" || true)
done

if [[ $found -ne 0 ]]; then
    echo "check-layers: includes that go against the layers were found" >&2
    exit 1
fi
echo "check-layers: every include goes down the layers"

# Object-data and person-data words are reached by their names in src/formats/object_data.hpp, so a
# renumbered or misread word shows in one place; a literal index anywhere else is refused.
literal='(objectData|pd\(\))\[[0-9]+\]|personWord\([0-9]+\)'
literal_code="$literal|personData\[[0-9]+\]"
hits="$(
    grep -rnE --include='*.hpp' --include='*.cpp' "$literal_code" src app tools launcher 2>/dev/null |
        grep -v '^src/formats/object_data.hpp:' || true
    grep -rnE --include='*.hpp' --include='*.cpp' "$literal" tests bench fuzz 2>/dev/null || true
)"
if [[ -n "$hits" ]]; then
    echo "$hits"
    echo "check-layers: literal object-data or person-data indexes were found; name them in src/formats/object_data.hpp" >&2
    exit 1
fi
echo "check-layers: every object-data and person-data word is reached by name"

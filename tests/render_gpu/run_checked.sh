#!/usr/bin/env bash
# Runs a drawing test program and fails when the Vulkan validation layer, which prints its
# findings to the output, reported anything.
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if grep -qE "Validation (Error|Warning)|VUID-" "$log"; then
    echo "the Vulkan validation layer reported the lines above" >&2
    exit 1
fi
exit "$status"

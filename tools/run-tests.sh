#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test; then every test that needs no
# window, GPU or other program (label cpu), and the determinism checks that run the tools, once
# more under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release
cmake --build --preset release
ctest --preset release
cmake --preset asan
cmake --build --preset asan --target orvane_cpu_tests orvane-lot-sim
ctest --preset asan -L 'cpu|determinism'
# The fuzz targets, built with clang as the fuzz preset does: a clean checkout builds them too.
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_targets

#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test; then the simulation's
# determinism checks once more under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release
cmake --build --preset release
ctest --preset release
cmake --preset asan
cmake --build --preset asan --target sim_tests app_tests orvane-sample-install orvane-lot-sim
ctest --preset asan -L determinism

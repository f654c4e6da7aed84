#!/usr/bin/env bash
# Sets up the machine, builds, makes the sample install and save folder in ./sample
# and lists their packages with the project's own reader.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release
cmake --build --preset release
rm -rf sample
build/release/tools/orvane-sample-install sample
build/release/tools/orvane-packages sample
build/release/tools/orvane-install-info sample/install "sample/save/The Sims 2"
build/release/tools/orvane-setup-save sample/install sample/new-save
xvfb-run -a build/release/tools/orvane-scene-info --save "sample/save/The Sims 2" --shot sample/lamp.png --size 256 256 sample/install SampleFloorLamp

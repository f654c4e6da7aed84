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
build/release/tools/orvane-ui-shot "sample/install/The Sims 2" A99D8A11 4E5A0200 sample/ui.png
build/release/tools/orvane-ui-shot "sample/install/The Sims 2" --lot-panels sample/lot-panels.png
build/release/tools/orvane-vm-runs "sample/install/The Sims 2/TSData/Res/Objects/objects.package"
build/release/tools/orvane-lot-sim sample/install "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" 2000 1
build/release/tools/orvane-scripts sample/install "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"
build/release/tools/orvane-scene-info --save "sample/save/The Sims 2" sample/install SampleFloorLamp samplechest samplemirror samplebrokenvase
build/release/tools/orvane-scene-info --skinned --smooth-sims sample/install samplestrip
xvfb-run -a build/release/tools/orvane-scene-info --save "sample/save/The Sims 2" --shot sample/lamp.png --size 256 256 sample/install SampleFloorLamp
# The neighborhood as the sample made it, before the lot saves below give lot 1 an imposter of its own.
xvfb-run -a build/release/app/orvane sample/install "sample/save/The Sims 2/Neighborhoods/N001" --shot sample/neighborhood.png --size 640 480
python3 tests/tools/neighborhood_picture.py sample/neighborhood.png markers
build/release/tools/orvane-lot-shape "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package"
build/release/tools/orvane-lot-light sample/install "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" --env day --png sample/lot-light --maps sample/lot-light/maps
build/release/tools/orvane-route "sample/install/The Sims 2" "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" sample/route.png
build/release/tools/orvane-lot-sim "sample/install/The Sims 2" "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" 200 1 --save
SDL_AUDIO_DRIVER=disk SDL_AUDIO_DISK_OUTPUT_FILE=sample/sound-test.raw build/release/app/orvane sample/install --play-sound tone_xa tone_spx tone_mp3
python3 tests/tools/sound_tones.py sample/sound-test.raw
xvfb-run -a build/release/app/orvane sample/install "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" --shot sample/lot1.png -0.785 0.7 30 --size 640 480
xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_VIDEO_DRIVER=x11 SDL_RENDER_DRIVER=software LP_NUM_THREADS=2 build/release/tools/orvane-launcher-check sample
build/release/tools/orvane-autonomy "sample/install/The Sims 2" "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" 300
build/release/tools/orvane-lot-shape "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot3.package" 1
build/release/tools/orvane-lot-sim sample/install "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot3.package" 10 1
rm -rf sample/game-save && cp -r sample/save sample/game-save
xvfb-run -a env SDL_AUDIO_DRIVER=dummy build/release/app/orvane sample/install --menu --user "sample/game-save/The Sims 2" --no-audio --play 0 --lot 1 --run 2 --save-lot --shot sample/game.png
xvfb-run -a build/release/tools/orvane-family-pictures "sample/game-save/The Sims 2/Neighborhoods/N001" sample --install sample/install --lot 1
build/release/tools/orvane-route "sample/install/The Sims 2" "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" sample/route-door.png 8.0,9.5 8.0,10.5 15,15 5,5 1.0,4.0 1.0,4.2
xvfb-run -a env SDL_AUDIO_DRIVER=dummy build/release/app/orvane sample/install --menu --user "sample/game-save/The Sims 2" --play 0 --lot 1 --run 3 --unpaused --shot sample/game-unpaused.png
xvfb-run -a env SDL_AUDIO_DRIVER=dummy build/release/app/orvane sample/install --menu --user "sample/game-save/The Sims 2" --no-audio --play 0 --lot 1 --size 640 480 --run 5 --unpaused --shot sample/lot.png
python3 tests/tools/lot_meters.py "sample/install/The Sims 2/TSData/Res/UI/ui.package" sample/lot.png
xvfb-run -a env SDL_AUDIO_DRIVER=dummy build/release/app/orvane sample/install --menu --user "sample/game-save/The Sims 2" --play 0 --lot 1 --run 2 --unpaused --shot sample/effects.png
python3 tests/tools/spark_pixels.py sample/effects.png 30
xvfb-run -a env SDL_AUDIO_DRIVER=dummy build/release/app/orvane sample/install --menu --user "sample/game-save/The Sims 2" --no-audio --play 0 --lot 1 --size 640 480 --bin graphicsoptions --run 1 --shot sample/options.png
xvfb-run -a env SDL_AUDIO_DRIVER=dummy build/release/app/orvane sample/install --menu --user "sample/game-save/The Sims 2" --no-audio --play 0 --lot 1 --size 640 480 --run 2 --key-at 0.5 PageDown --mouse-at 1 1 312 224 --mouse-at 1.1 0 312 224 --mouse-at 1.2 2 312 224 --shot sample/pie.png
rm -rf sample/build-save && cp -r sample/save sample/build-save
xvfb-run -a env SDL_AUDIO_DRIVER=dummy build/release/app/orvane sample/install --menu --user "sample/build-save/The Sims 2" --no-audio --play 0 --lot 1 --size 640 480 --build-steps tests/tools/data/build_steps.txt --save-lot --shot sample/build.png
click_rc=0; timeout 120 xvfb-run -a env SDL_AUDIO_DRIVER=dummy build/release/app/orvane sample/install --menu --user "sample/game-save/The Sims 2" --no-audio --play 0 --click 5 5 --shot sample/game-click.png || click_rc=$?; test "$click_rc" = 1
build/release/tools/orvane-lot-sim "sample/install/The Sims 2" "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" 200 1 --save --newborn
ls "sample/save/The Sims 2/Neighborhoods/N001/Characters"
python3 tests/tools/lot_picture.py sample/lot1.png up
sims=$(xvfb-run -a build/release/tools/orvane-scene-info --save "sample/save/The Sims 2" --lots --shot sample/lot1-sims.png --size 800 600 --walls down --storey 1 sample/install "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package")
python3 tests/tools/sim_picture.py sample/lot1-sims.png $(sed -nE 's/^  Sim [0-9]+ in the picture at ([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+)$/\1,\2,\3,\4/p' <<<"$sims")
xvfb-run -a build/release/app/orvane sample/install "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot2.package" --shot sample/lot2.png -0.785 0.7 30 --size 640 480
python3 tests/tools/lot_picture.py sample/lot2.png pool
build/release/tools/orvane-lot-sim sample/install "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot1.package" 600 1 --walk
build/release/tools/orvane-lot-sim "sample/install/The Sims 2" "sample/save/The Sims 2/Neighborhoods/N001/Lots/N001_Lot2.package" 200 1 --save

// The game's own cameras, read by name when a lot is entered and a neighborhood is shown: the
// live-mode and neighborhood cameras with their zoom tables and keyboard tuning, and the
// drifting cameras of both.

#include "sample_install.hpp"

namespace sample {

void writeGameCameras(const SampleInstall& s) {
    writeText(s.install / "TSData" / "Res" / "UserData" / "Cameras" / "GameCameras.txt",
              "camera Live free\n"
              "zoom 2 (160 80 40 20 10) (30 32 34 36 38) (2 1.5 1 0.5 0.25)\n"
              "clip (2 1.5 1 0.5 0.25) (2000 1500 1000 800 600)\n"
              "pitch (45 40 35 30 25) (60 55 50 45 40)\n"
              "orientation 0 (45 135 225 315)\n"
              "setparam KeyboardZoomScale 0.05\n"
              "setparam KeyboardRotationSpeed 180\n"
              "setparam KeyboardTranslationSpeed 40\n"
              "setparam DefaultMinChange 0.02\n"
              "camera Neighborhood free\n"
              "zoom 1 (900 600 300) (40 35 30) (10 5 2)\n"
              "clip (10 5 2) (6000 5000 4000)\n"
              "pitch (60 50 40) (70 60 50)\n"
              "constrain 0.05 0.05 0.05 0.05\n"
              "setparam KeyboardZoomScale 0.08\n"
              "setparam KeyboardTranslationLerpSteps 2\n"
              "camera CameraMan free\n"
              "zoom 0 (40 20) (34 36) (1 0.5)\n"
              "camera CameraManNH free\n"
              "zoom 0 (600 300) (35 30) (5 2)\n");
}

} // namespace sample

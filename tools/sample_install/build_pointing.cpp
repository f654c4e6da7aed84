// The pictures build mode draws its highlights with: the colours laid over the wall step and the
// floor tile under the sledgehammer or the hand.

#include "models.hpp"
#include "sample_install.hpp"

namespace sample {

void writeBuildSelectionColours(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    putTexture(image, "wall_selection_colors", 16, 8, 1, {255, 220, 40, 255});
    putTexture(image, "floor_selection_colors", 16, 8, 1, {60, 200, 255, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "BuildSelection.package", image);
}

} // namespace sample

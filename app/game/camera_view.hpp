#pragma once
// The camera view a lot save stores in the lot package, read back when the lot is entered again.

#include "sim/save/lot_save.hpp"

#include <array>
#include <filesystem>
#include <optional>

namespace ts2::content {
struct CameraSettings;
}
namespace ts2::dbpf {
class Package;
}
namespace ts2::scene {
struct Transform;
}

namespace app {

class Orbit;
struct StoreyView;

// The lot's saved camera view as the lot was shown, with the orbit's target and yaw of that
// moment: a camera still there is saved as it was loaded.
struct ShownView {
    ts2::sim::LotCameraView view;
    std::array<float, 3> target{};
    float yaw = 0;
};

// The camera view saved with a lot: none when the package has none for these settings or it
// can't be read (logged).
std::optional<ts2::sim::LotCameraView> readLotCameraView(const std::filesystem::path& lotPackage,
                                                         const ts2::content::CameraSettings& settings);
// The same from the lot's package already open.
std::optional<ts2::sim::LotCameraView> readLotCameraView(ts2::dbpf::Package& lotPackage,
                                                         const ts2::content::CameraSettings& settings);
// The saved view on the lot's orbit and storey view.
void applySavedView(const ts2::sim::LotCameraView& view, Orbit& orbit, StoreyView& storeys);
// The view a save stores: the orbit in the lot's own frame, in the stored axes.
ts2::sim::LotCameraView cameraViewToSave(const Orbit& orbit, const ts2::scene::Transform& lotPlacement,
                                         const StoreyView& storeys, const std::optional<ShownView>& shown);

} // namespace app

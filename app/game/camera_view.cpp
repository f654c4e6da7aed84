// The camera view a lot save stores in the lot package, and reading it back when the lot is
// entered again.

#include "app/game/camera_view.hpp"

#include "app/camera/orbit.hpp"
#include "app/game/parts.hpp"
#include "content/cameras.hpp"
#include "scene/transform.hpp"

#include "diagnostics/log.hpp"
#include "formats/lot_camera.hpp"
#include "formats/package.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace app {

namespace log = ts2::log;

std::optional<ts2::sim::LotCameraView> readLotCameraView(const std::filesystem::path& lotPackage,
                                                         const ts2::content::CameraSettings& settings) {
    // Guards the opening of the package. The overload called here catches its own failures, so one
    // failure is logged once.
    try {
        ts2::dbpf::Package package(lotPackage);
        return readLotCameraView(package, settings);
    } catch (const std::exception& e) {
        log::write(log::Level::warning, std::string("lot camera: the saved view can't be read: ") + e.what());
    }
    return std::nullopt;
}

// The entry is found by its type and the 16-bit hash of the settings' name.
std::optional<ts2::sim::LotCameraView> readLotCameraView(ts2::dbpf::Package& package,
                                                         const ts2::content::CameraSettings& settings) {
    try {
        const std::uint16_t instance = ts2::lotrecords::nameHash16(settings.name);
        for (const auto& entry : package.entries) {
            // The first match decides: if its record or pose can't be used, the result is none,
            // with no log line and no look at later entries.
            if (entry.key.type != ts2::lotrecords::kLotCameraType || entry.key.instance != instance) continue;
            const auto record = ts2::lotrecords::readLotCameraView(package.read(entry));
            if (!record) return std::nullopt;
            const auto pose = ts2::lotrecords::savedCameraPose(*record, settings);
            if (!pose) return std::nullopt;
            return ts2::sim::LotCameraView{*pose, settings};
        }
    } catch (const std::exception& e) {
        log::write(log::Level::warning, std::string("lot camera: the saved view can't be read: ") + e.what());
    }
    return std::nullopt;
}

void applySavedView(const ts2::sim::LotCameraView& view, Orbit& orbit, StoreyView& storeys) {
    const ts2::sim::LotCameraPose pose = view.pose.toOrbit();
    orbit.target = {pose.x, pose.y, pose.z};
    // Current and target values are set together, so the camera stands at the saved view instead
    // of gliding there.
    orbit.yaw = orbit.yawTarget = pose.yaw;
    orbit.tilt = orbit.tiltTarget = pose.factor;
    orbit.setDistance(pose.zoomDistance);
    // Copied from the orbit after setDistance, not from the pose, so that distance and target
    // agree exactly.
    orbit.distanceTarget = orbit.distance;
    const auto level = static_cast<std::int64_t>(pose.level);
    // The saved level counts from the lowest storey: with storeys -1 to 3, level 2 is storey 1,
    // while level 5 exceeds the span of 4 and leaves the storey as it was.
    if (level <= storeys.highest - storeys.lowest) storeys.storey = storeys.lowest + static_cast<int>(level);
    if (pose.viewMode <= 3) storeys.setWalls(static_cast<int>(pose.viewMode));
}

ts2::sim::LotCameraView cameraViewToSave(const Orbit& orbit, const ts2::scene::Transform& lotPlacement,
                                         const StoreyView& storeys, const std::optional<ShownView>& shown) {
    ts2::sim::LotCameraPose pose;
    std::array<float, 3> point = orbit.target;
    lotPlacement.inverse().apply(point, true);
    pose.x = point[0];
    pose.y = point[1];
    pose.z = point[2];
    pose.distance = orbit.distance;
    // Stores where the zoom is heading, while distance holds where it is now; applySavedView
    // restores the former.
    pose.zoomDistance = orbit.distanceTarget;
    // Takes the lot's own turn about z off the yaw: on a lot turned 90 degrees, a yaw of 120 is
    // saved as 30 (in radians).
    pose.yaw = orbit.yaw - std::atan2(lotPlacement.at(1, 0), lotPlacement.at(0, 0));
    pose.factor = orbit.tilt;
    // A storey below the lowest is saved as level 0 instead of wrapping to a huge unsigned number.
    pose.level = static_cast<std::uint32_t>(std::max(0, storeys.storey - storeys.lowest));
    pose.viewMode = static_cast<std::uint32_t>(storeys.walls());
    // A camera the player did not move is saved bit for bit as it was loaded.
    if (shown) {
        const ts2::sim::LotCameraPose loaded = shown->view.pose.toOrbit();
        // Target and yaw are compared exactly and separately, so a camera that only turned keeps
        // its loaded point. Recomputing through the inverse placement could change the last bits.
        if (orbit.target == shown->target) {
            pose.x = loaded.x;
            pose.y = loaded.y;
            pose.z = loaded.z;
        }
        if (orbit.yaw == shown->yaw) pose.yaw = loaded.yaw;
    }
    // The loaded values already went through toOrbit once, so this second call has to undo it for
    // them to be saved unchanged. An orbit without settings saves default ones.
    return {pose.toOrbit(), orbit.settings ? *orbit.settings : ts2::content::CameraSettings{}};
}

} // namespace app

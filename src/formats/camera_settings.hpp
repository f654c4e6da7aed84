#pragma once
// The record of one camera of the game's camera files: its zoom table (rows from the farthest
// zoom to the nearest), orientation angles, clip values, constrain margins and named tuning
// values, with the zoom-table look-ups that the orbit camera, the neighborhood camera, the effect
// player and the saved lot view take from it. It lives beside the saved lot view's record,
// which reads its tables; the camera file reader of the content library fills it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ts2::content {

// One row of a zoom table: the camera distance it belongs to, then the view values.
struct ZoomRow {
    float zoom = 0;
    float fov = 0; // horizontal, degrees
    float nearClip = 0;
    float farClip = 0;
    float firstPitch = 0; // degrees
    float secondPitch = 0;
};

// At most this many named tuning values per camera.
inline constexpr std::size_t kMaxCameraParams = 256;

struct CameraSettings {
    std::string name;
    std::string secondWord;
    std::int32_t startZoomRow = 0;
    std::vector<ZoomRow> zoomTable; // file order, never sorted
    std::int32_t startOrientation = 0;
    std::vector<float> orientationAngles; // degrees
    float fixedNear = 0;
    float fixedFar = 0;
    bool hasFixedClip = false;
    std::array<float, 4> constrainMargins{}; // each 0..0.5
    bool hasConstrain = false;
    std::map<std::string, float> params; // lower-cased names

    // The first row whose zoom is not above the given one; the last row when none is;
    // -1 for an empty table.
    int zoomRow(float zoom) const;
    // The 1-based fractional row position of the zoom; 1 for a table of fewer than two rows.
    float zoomIndexAt(float zoom) const;
    // The field of view, respectively the near clip distance, interpolated at the zoom.
    float secondColumnAt(float zoom) const;
    float thirdColumnAt(float zoom) const;
    // The pitch in degrees: the two pitch columns at the zoom, mixed by the blend (not clamped).
    float pitchAt(float zoom, float blend) const;
    // Column 0..5 of the table interpolated at the zoom; 0 for an empty table.
    float interpolateColumn(int column, float zoom) const;
    // The named tuning value as stored, or the fallback when the name isn't there.
    float param(const std::string& key, float fallback) const {
        const auto it = params.find(key);
        return it == params.end() ? fallback : it->second;
    }
};

} // namespace ts2::content

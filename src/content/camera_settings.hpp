#pragma once
// The game's camera files: each "camera" line opens a camera, and the lines after it fill its
// zoom table (rows from the farthest zoom to the nearest), its orientation angles, clip values,
// constrain margins and named tuning values. The zoom-table look-ups give the orbit camera, the
// neighborhood camera, the effect player and the saved lot view what they take from a camera.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

// One token of a camera line: a word (double quotes around it dropped), or a tuple of numbers
// written between parentheses.
struct CameraToken {
    std::string text;           // empty for a tuple
    std::vector<float> numbers; // empty for a word
    bool isTuple = false;
};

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
    // -1 for an empty table. Inline: the saved lot view's record writer, below the content
    // library, asks it too.
    int zoomRow(float zoom) const {
        for (std::size_t i = 0; i < zoomTable.size(); ++i)
            if (zoom >= zoomTable[i].zoom) return static_cast<int>(i);
        return static_cast<int>(zoomTable.size()) - 1;
    }
    // The 1-based fractional row position of the zoom; 1 for a table of fewer than two rows.
    float zoomIndexAt(float zoom) const;
    // The field of view, respectively the near clip distance, interpolated at the zoom.
    float secondColumnAt(float zoom) const;
    float thirdColumnAt(float zoom) const;
    // The pitch in degrees: the two pitch columns at the zoom, mixed by the blend (not clamped).
    float pitchAt(float zoom, float blend) const;
    // Column 0..5 of the table interpolated at the zoom; 0 for an empty table.
    float interpolateColumn(int column, float zoom) const;
};

std::vector<CameraToken> tokenizeCameraLine(std::string_view line);
// One camera per "camera" line of the text, in file order. Never fails.
std::vector<CameraSettings> readCameraSettings(std::string_view text);

} // namespace ts2::content

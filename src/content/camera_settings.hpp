#pragma once
// The camera settings a lot camera view is taken with: the camera's name, its zoom
// table (rows from the farthest zoom to the nearest) and its rotation angles.

#include <string>
#include <vector>

namespace ts2::content {

// One row of a zoom table: the camera distance it belongs to, then the view values.
struct ZoomRow {
    float zoom = 0;
    float fov = 0;
    float nearClip = 0;
    float farClip = 0;
    float firstPitch = 0;
    float secondPitch = 0;
};

struct CameraSettings {
    std::string name;
    std::vector<ZoomRow> zoomTable;
    std::vector<float> orientationAngles; // degrees

    // The first row whose zoom is not above the given one; the last row when none is;
    // -1 for an empty table.
    int zoomRow(float zoom) const {
        for (std::size_t i = 0; i < zoomTable.size(); ++i)
            if (zoom >= zoomTable[i].zoom) return static_cast<int>(i);
        return static_cast<int>(zoomTable.size()) - 1;
    }
};

} // namespace ts2::content

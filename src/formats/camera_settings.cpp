/*
 * Answers zoom queries from the camera's table, which is expected to run from large zoom to small.
 * positionOf finds two neighbouring rows and a fraction, and the interpolating methods build on
 * it.
 */
#include "formats/camera_settings.hpp"

#include <algorithm>

namespace ts2::content {
namespace {

float columnOf(const ZoomRow& r, int column) {
    const float cells[] = {r.zoom, r.fov, r.nearClip, r.farClip, r.firstPitch, r.secondPitch};
    return cells[column];
}

struct Position {
    std::size_t a = 0;
    std::size_t b = 0;
    float t = 0;
};

// Where the zoom lies between two neighbouring rows; the table must not be empty.
Position positionOf(const std::vector<ZoomRow>& rows, float zoom) {
    const std::size_t n = rows.size();
    std::size_t i = 0;
    while (i < n && !(rows[i].zoom <= zoom)) ++i;
    Position p;
    // With rows at 100, 50 and 10, zoom 30 stops at the third row: a = 1, b = 2 and t = 20 / 40 =
    // 0.5, so zoomIndexAt gives 2.5.
    p.a = i == 0 ? 0 : i - 1;
    p.b = std::min(p.a + 1, n - 1);
    const float za = rows[p.a].zoom;
    const float zb = rows[p.b].zoom;
    // Equal zooms, as when a and b are both the last row, would divide by zero; t stays 0. The
    // clamp holds zooms beyond the first row at that row.
    if (za != zb) p.t = std::clamp((za - zoom) / (za - zb), 0.0f, 1.0f);
    return p;
}

} // namespace

int CameraSettings::zoomRow(float zoom) const {
    for (std::size_t i = 0; i < zoomTable.size(); ++i)
        if (zoom >= zoomTable[i].zoom) return static_cast<int>(i);
    return static_cast<int>(zoomTable.size()) - 1;
}

float CameraSettings::interpolateColumn(int column, float zoom) const {
    // Guards both the cell index and positionOf, which can't take an empty table.
    if (zoomTable.empty() || column < 0 || column > 5) return 0;
    const Position p = positionOf(zoomTable, zoom);
    const float va = columnOf(zoomTable[p.a], column);
    const float vb = columnOf(zoomTable[p.b], column);
    return va + (vb - va) * p.t;
}

float CameraSettings::zoomIndexAt(float zoom) const {
    if (zoomTable.size() < 2) return 1;
    const Position p = positionOf(zoomTable, zoom);
    return static_cast<float>(p.a) + p.t + 1.0f;
}

float CameraSettings::secondColumnAt(float zoom) const { return interpolateColumn(1, zoom); }
float CameraSettings::thirdColumnAt(float zoom) const { return interpolateColumn(2, zoom); }

float CameraSettings::pitchAt(float zoom, float blend) const {
    const float p = interpolateColumn(4, zoom);
    const float q = interpolateColumn(5, zoom);
    return p + (q - p) * blend;
}

} // namespace ts2::content

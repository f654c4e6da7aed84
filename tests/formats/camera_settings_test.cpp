/*
 * Checks the zoom table look-ups, which interpolate between neighbouring rows ordered by falling
 * zoom and hold the end row's value outside the table.
 */
#include "formats/camera_settings.hpp"

#include <gtest/gtest.h>

namespace tc = ts2::content;

namespace {

tc::CameraSettings table(std::initializer_list<float> zooms, std::initializer_list<float> fovs = {}) {
    tc::CameraSettings s;
    for (float z : zooms) s.zoomTable.push_back({z, 0, 0, 0, 0, 0});
    std::size_t i = 0;
    // Rows come from zooms, so fovs must not be longer.
    for (float f : fovs) s.zoomTable[i++].fov = f;
    return s;
}

} // namespace

TEST(CameraSettings, ZoomTableLookUps) {
    const auto s = table({40, 20, 10}, {60, 40, 30});
    EXPECT_EQ(s.zoomRow(50), 0);
    EXPECT_EQ(s.zoomRow(20), 1);
    EXPECT_EQ(s.zoomRow(5), 2);
    EXPECT_FLOAT_EQ(s.zoomIndexAt(50), 1);
    // 30 is halfway between 40 and 20, giving 1 + 0.5: this index counts from 1, while zoomRow
    // counts from 0.
    EXPECT_FLOAT_EQ(s.zoomIndexAt(30), 1.5f);
    EXPECT_FLOAT_EQ(s.zoomIndexAt(5), 3);
    EXPECT_FLOAT_EQ(s.secondColumnAt(30), 50);
    EXPECT_FLOAT_EQ(s.secondColumnAt(15), 35);
    EXPECT_FLOAT_EQ(s.secondColumnAt(100), 60);

    tc::CameraSettings p = table({40, 20});
    p.zoomTable[0].firstPitch = 10;
    p.zoomTable[0].secondPitch = 20;
    p.zoomTable[1].firstPitch = 30;
    p.zoomTable[1].secondPitch = 50;
    EXPECT_FLOAT_EQ(p.pitchAt(30, 0.5f), 27.5f); // p 20, q 35
    // Row 0 gives 10 and 20, and 10 + 2 * (20 - 10) = 30 lies beyond both.
    EXPECT_FLOAT_EQ(p.pitchAt(40, 2.0f), 30.0f); // the blend is not clamped

    const tc::CameraSettings empty;
    EXPECT_EQ(empty.zoomRow(3), -1);
    EXPECT_EQ(empty.secondColumnAt(3), 0);
    EXPECT_EQ(empty.zoomIndexAt(3), 1);
    EXPECT_EQ(table({40}).zoomIndexAt(3), 1);
    EXPECT_EQ(table({10, 10}).zoomIndexAt(10), 1); // equal zooms: t = 0
}

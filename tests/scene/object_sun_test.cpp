// The sun on a lit lot's things: per sampling kind, the points sampled and the values from the
// shadow grid (the grid's edge, a roof's shadow fully and partly, above it, the top of a box
// over a shaded centre), and which instances get values.

#include "scene/object_sun.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ts2::scene;

// A box part from lo to hi, its reference point at `pivot`.
MeshPart boxPart(std::array<float, 3> lo, std::array<float, 3> hi, std::array<float, 3> pivot = {0, 0, 0}) {
    MeshPart part;
    for (int i = 0; i < 8; ++i)
        part.positions.insert(part.positions.end(),
                              {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
    part.pivot = pivot;
    return part;
}

// The list must hold width times height entries, here 16 × 16 = 256, all with the same shade
// height.
std::shared_ptr<const lotshadow::Grid> shadeGrid(float shade) {
    auto g = std::make_shared<lotshadow::Grid>();
    g->width = g->height = 16;
    g->shade.assign(256, shade);
    return g;
}

// With no yaw, a sampled point is simply the mesh's own point moved by (x, y, z).
Instance at(std::int32_t mesh, float x, float y, float z, std::uint8_t sampling) {
    Instance inst;
    inst.mesh = mesh;
    inst.kind = instance_kind::object;
    inst.placement = Transform::fromPositionYaw(x, y, z, 0);
    inst.sunSampling = sampling;
    return inst;
}

TEST(ObjectSun, ValuesFromTheShadeAtEachSamplingKind) {
    Scene scene;
    scene.meshes.push_back({"box",
                            {boxPart({-0.1f, -0.1f, 0}, {0.1f, 0.1f, 1}, {0, 0, 0.5f}),
                             boxPart({-0.1f, -0.1f, 1}, {0.1f, 0.1f, 2}, {0, 0, 1.5f})}});
    scene.meshes.push_back({"empty", {MeshPart{}}});
    const auto sun = objectsun::thingSun(shadeGrid(2.5f), 1.0f);
    ASSERT_TRUE(sun);
    struct Case {
        const char* what;
        Instance inst;
        std::vector<float> values;
    };
    // A value is 1 less the depth below the shade, held between 0 and 1. The whole mesh is 2 high,
    // so kind 0 samples 1 above the placement: at z = 1.25 that is 2.25, 0.25 under 2.5, giving
    // 0.75 for both parts. Kind 1 at z = 1.5 samples 2 and 3, giving 0.5 and 1. The grid has eight
    // cells to a unit, so its last cell, 15, is at 15 / 8.
    for (const Case& c : {
             Case{"centre 1.0 under a shade of 2.5", at(0, 1, 1, 0, 0), {0, 0}},
             Case{"at each part's point", at(0, 1, 1, 1.5f, 1), {0.5f, 1}},
             Case{"0.25 under the shade", at(0, 1, 1, 1.25f, 0), {0.75f, 0.75f}},
             Case{"above the shade", at(0, 1, 1, 2, 0), {1, 1}},
             Case{"its top above the shade", at(0, 1, 1, 0.5f, 2), {1, 1}},
             Case{"not sampled", at(0, 1, 1, 0, 3), {}},
             Case{"always shaded", at(0, 1, 1, 5, 4), {0, 0}},
             Case{"at the grid's far edge", at(0, 15.0f / 8, 15.0f / 8, 0, 0), {0, 0}},
             Case{"just past it", at(0, 15.01f / 8, 1, 0, 0), {1, 1}},
             Case{"no vertices: at its translation", at(1, 1, 1, 2.25f, 0), {0.75f}},
         })
        EXPECT_EQ(sun(scene, c.inst), c.values) << c.what;
    // A missing grid and one without cells both give an empty function, which callers must check
    // before calling.
    EXPECT_FALSE(objectsun::thingSun(nullptr, 1));
    EXPECT_FALSE(objectsun::thingSun(std::make_shared<lotshadow::Grid>(), 1));
}

TEST(ObjectSun, AppliedToObjectsAndInstancesThatWantIt) {
    Scene scene;
    scene.meshes.push_back({"box", {boxPart({-0.1f, -0.1f, 0}, {0.1f, 0.1f, 1})}});
    scene.instances = {at(0, 1, 1, 0, 0), at(0, 1, 1, 0, 0), at(0, 1, 1, 0, 0)};
    // A floor without sunFlag is passed over, so the value set here beforehand has to survive.
    scene.instances[1].kind = instance_kind::floor;
    scene.instances[1].partValues = {0.5f};
    scene.instances[2].kind = instance_kind::roof;
    // The flag brings in an instance that is not an object.
    scene.instances[2].sunFlag = true;
    objectsun::applyObjectSun(scene, shadeGrid(10), 1);
    EXPECT_EQ(scene.instances[0].partValues, std::vector<float>{0});
    EXPECT_EQ(scene.instances[1].partValues, std::vector<float>{0.5f});
    EXPECT_EQ(scene.instances[2].partValues, std::vector<float>{0});
    objectsun::applyObjectSun(scene, nullptr, 1); // no shadows: full sun
    // An empty list stands for full sun, so the zero left by the first call must be cleared.
    EXPECT_TRUE(scene.instances[0].partValues.empty());
}

} // namespace

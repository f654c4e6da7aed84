// The ambient occlusion seen through a cut-out: a wall whose mask opens a doorway in front of a cube
// on a floor writes no occlusion depth over its opening (a depth the scene pass draws against too),
// so the scene behind shows through it, the crease round the cube's foot darkened as with no wall.

#include "gpu_fixture.hpp"

#include "support/temp_folder.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::test {
namespace {

constexpr uint32_t kSide = 96;
constexpr uint32_t kMaskSide = 8;
// The opening, in mask texels: the middle half of the wall both ways.
constexpr uint32_t kOpenFrom = 2, kOpenTo = 6;

using Vec = std::array<float, 3>;

Vec add(Vec a, Vec b, float k) { return {a[0] + k * b[0], a[1] + k * b[1], a[2] + k * b[2]}; }

Vec unit(Vec v) {
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

Vec cross(Vec a, Vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }

render::Camera camera() {
    render::Camera cam;
    cam.eye = {2.5f, -3.5f, 2.5f};
    cam.target = {0, 0, 0.3f};
    cam.far = 100;
    return cam;
}

// A square of side 2 * half facing the camera half-way between it and its target, its texture
// running over it once.
scene::MeshPart wallPart(int32_t material, float half) {
    const render::Camera cam = camera();
    const Vec eye{cam.eye[0], cam.eye[1], cam.eye[2]}, target{cam.target[0], cam.target[1], cam.target[2]};
    const Vec towardEye = unit(add(eye, target, -1));
    const Vec right = unit(cross(towardEye, {0, 0, 1}));
    const Vec up = cross(right, towardEye);
    const Vec middle = add(target, add(eye, target, -1), 0.5f);
    scene::MeshPart p;
    p.material = material;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        const Vec at = add(add(middle, right, c[0] * half), up, c[1] * half);
        p.positions.insert(p.positions.end(), at.begin(), at.end());
        p.normals.insert(p.normals.end(), towardEye.begin(), towardEye.end());
        p.uvs.insert(p.uvs.end(), {(c[0] + 1) / 2, (1 - c[1]) / 2});
    }
    p.indices = {0, 1, 2, 0, 2, 3};
    return p;
}

scene::MeshPart floorPart(int32_t material) {
    scene::MeshPart p;
    for (auto [x, y] : {std::pair{-4.f, -4.f}, {4.f, -4.f}, {4.f, 4.f}, {-4.f, 4.f}}) {
        p.positions.insert(p.positions.end(), {x, y, 0});
        p.normals.insert(p.normals.end(), {0, 0, 1});
        p.uvs.insert(p.uvs.end(), {0, 0});
    }
    p.indices = {0, 1, 2, 0, 2, 3};
    p.material = material;
    return p;
}

// The floor and the cube, lit white, and with `wall` the cut-out wall in front of them.
scene::Scene sceneOf(bool wall) {
    scene::Scene s;
    scene::Image mask = plainTexture(kMaskSide, kMaskSide, {255, 255, 255, 255});
    for (uint32_t y = kOpenFrom; y < kOpenTo; ++y)
        for (uint32_t x = kOpenFrom; x < kOpenTo; ++x) mask.pixels[(y * kMaskSide + x) * 4 + 3] = 0;
    s.textures = {plainTexture(4, 4, {255, 255, 255, 255}), mask};
    scene::Material white;
    white.texture = 0;
    scene::Material cut;
    cut.unlit = true;
    cut.diffuse = {1, 0, 0, 1};
    cut.maskTexture = 1;
    cut.clampTexture = true;
    cut.twoSided = true;
    s.materials = {white, cut};
    scene::Mesh floor, sides;
    floor.parts = {floorPart(0)};
    s.meshes = {floor, cubeMesh(0)};
    if (wall) {
        sides.parts = {wallPart(1, 1.5f)};
        s.meshes.push_back(sides);
    }
    for (std::size_t i = 0; i < s.meshes.size(); ++i) {
        scene::Instance inst;
        inst.mesh = int32_t(i);
        s.instances.push_back(inst);
    }
    s.instances[1].placement = scene::Transform::fromPositionYaw(0, 0, 0.5f, 0.3f);
    return s;
}

using OcclusionMaskTest = GpuTest;

TEST_F(OcclusionMaskTest, ACutOutWritesNoOcclusionDepthOverItsOpening) {
    TempFolder folder;
    const auto shot = [&](bool wall, bool occlusion, const char* name) {
        r().setScene(r().prepareScene(sceneOf(wall)));
        r().setAmbientOcclusion(occlusion ? 2.0f : 0.0f);
        EXPECT_TRUE(r().saveScreenshot(camera(), kSide, kSide, folder / name));
        return loadPng(folder / name);
    };
    const auto plain = shot(false, false, "plain.png");
    const auto open = shot(false, true, "open.png");
    const auto walled = shot(true, true, "walled.png");
    r().setAmbientOcclusion(0.0f);

    // Through the opening, wherever the wall does not show its red, the scene behind it is drawn as
    // with no wall at all, the crease round the cube's foot darkened alike.
    int seenThrough = 0, differing = 0, darkened = 0, darkenedThrough = 0;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const auto w = pixelAt(walled, x, y), o = pixelAt(open, x, y);
            if (w[0] > w[1] + 40) continue; // the wall itself
            ++seenThrough;
            int most = 0;
            for (std::size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(w[c] - o[c]));
            differing += most > 16;
            const int a = pixelAt(plain, x, y)[1];
            if (o[1] >= a - 20) continue;
            ++darkened;
            darkenedThrough += w[1] < a - 20 && std::abs(w[1] - o[1]) <= 16;
        }
    EXPECT_GT(seenThrough, kSide * kSide / 4) << "the opening shows too little";
    EXPECT_LE(differing, seenThrough / 50) << "the opening does not show the scene behind the wall";
    EXPECT_GT(darkened, 20) << "no crease shows through the opening";
    EXPECT_GE(darkenedThrough, darkened * 9 / 10);
}

} // namespace
} // namespace ts2::test

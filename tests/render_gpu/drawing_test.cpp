/*
 * Draws small scenes on a graphics device and compares chosen pixels with worked-out colours. The
 * usual path is to fill a scene::Scene, pass it through prepareScene and setScene, change
 * something with a setter and read the result back by drawPicture, drawPictures with readPictures,
 * or saveScreenshot. Pictures start from transparent black, while screenshots show the clear
 * colour and also sprites, particles and mirrors. Several tests put settings such as the clear
 * colour, the lighting or the hidden lots back before they end, so that these don't carry over.
 */
#include "gpu_fixture.hpp"
#include "render/device_features.hpp"

#include "support/temp_folder.hpp"

#include <cmath>
#include <fstream>
#include <thread>

namespace ts2::test {
namespace {

// A square of side 2 in the plane y = `y`, facing -y (towards the front camera).
scene::MeshPart quadPart(float y, int32_t material, float half = 1.0f) {
    scene::MeshPart p;
    p.material = material;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        p.positions.insert(p.positions.end(), {c[0] * half, y, c[1] * half});
        p.normals.insert(p.normals.end(), {0, -1, 0});
        // v runs downwards while z runs upwards: the lower left corner gets (0, 1) and the upper
        // right one (1, 0). The texture coordinates span 0..1 whatever the size of the square.
        p.uvs.insert(p.uvs.end(), {(c[0] + 1) / 2, (1 - c[1]) / 2});
        p.uvs2.insert(p.uvs2.end(), {(c[0] + 1) / 2, (1 - c[1]) / 2});
    }
    // Seen from -y, with x to the right and z up, both triangles run counter-clockwise. The
    // culling test depends on this order.
    p.indices = {0, 1, 2, 0, 2, 3};
    return p;
}

scene::Material unlitColour(std::array<float, 4> rgba) {
    scene::Material m;
    m.unlit = true;
    m.diffuse = rgba;
    return m;
}

render::Camera frontCamera() {
    render::Camera c;
    c.eye = {0, -6, 0};
    c.target = {0, 0, 0};
    c.far = 100;
    return c;
}

// One instance per mesh, in order.
void placeEachMesh(scene::Scene& s) {
    // The meshes have to be in the scene before this runs. Instance i then stands for mesh i,
    // which the tests use when they place or pose an instance by number.
    for (std::size_t i = 0; i < s.meshes.size(); ++i) {
        scene::Instance inst;
        inst.mesh = int32_t(i);
        s.instances.push_back(inst);
    }
}

void expectNear(std::array<int, 4> got, std::array<int, 4> want, int tolerance) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[size_t(c)], want[size_t(c)], tolerance) << "channel " << c;
}

using DrawingTest = GpuTest;

TEST_F(DrawingTest, NearerSurfacesHideFartherOnesWhateverTheOrder) {
    for (bool nearFirst : {true, false}) {
        scene::Scene s;
        s.materials = {unlitColour({1, 0, 0, 1}), unlitColour({0, 0, 1, 1})};
        scene::Mesh nearMesh, farMesh;
        // From the eye at y = -6 the near square reaches 0.5 / 6 = 0.083 up per unit of depth and
        // the far one 1 / 8 = 0.125. Row 23 looks between the two and must find blue, whichever
        // mesh came first.
        nearMesh.parts.push_back(quadPart(0, 0, 0.5f));
        farMesh.parts.push_back(quadPart(2, 1));
        if (nearFirst) s.meshes = {nearMesh, farMesh};
        else s.meshes = {farMesh, nearMesh};
        placeEachMesh(s);
        r().setScene(r().prepareScene(s));
        const auto pic = r().drawPicture(frontCamera(), 64, 64);
        ASSERT_TRUE(pic);
        expectNear(pixelAt(*pic, 32, 32), {255, 0, 0, 255}, 1);
        expectNear(pixelAt(*pic, 32, 23), {0, 0, 255, 255}, 1);
        // Nothing was drawn in the corner, and a picture's background has alpha 0 as well as no
        // colour.
        expectNear(pixelAt(*pic, 0, 0), {0, 0, 0, 0}, 0);
    }
}

TEST_F(DrawingTest, BackFacesAreCulledUnlessTwoSided) {
    for (bool twoSided : {false, true}) {
        scene::Scene s;
        s.materials = {unlitColour({0, 1, 0, 1})};
        s.materials[0].twoSided = twoSided;
        scene::Mesh m;
        m.parts.push_back(quadPart(0, 0));
        s.meshes = {m};
        placeEachMesh(s);
        // Half a turn about the vertical leaves the square in place but reverses its winding as
        // the camera sees it, so the one-sided material leaves the background.
        s.instances[0].placement = scene::Transform::fromPositionYaw(0, 0, 0, 3.14159265f); // turned away
        r().setScene(r().prepareScene(s));
        const auto pic = r().drawPicture(frontCamera(), 32, 32);
        ASSERT_TRUE(pic);
        expectNear(pixelAt(*pic, 16, 16),
                   twoSided ? std::array<int, 4>{0, 255, 0, 255} : std::array<int, 4>{0, 0, 0, 0}, 1);
    }
}

TEST_F(DrawingTest, AlphaTestCutsOutTransparentTexels) {
    scene::Scene s;
    scene::Image tex = plainTexture(4, 4, {255, 255, 255, 255});
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 2; ++x) tex.pixels[(y * 4 + x) * 4 + 3] = 0; // left half transparent
    s.textures = {tex};
    s.materials = {unlitColour({1, 1, 0, 1})};
    // The texture is clear for u below 0.5, which is the left half on screen. Clamping keeps the
    // two outer edges from being filtered into each other.
    s.materials[0].texture = 0;
    s.materials[0].blendMode = 1;
    s.materials[0].clampTexture = true;
    scene::Mesh m;
    m.parts.push_back(quadPart(0, 0));
    s.meshes = {m};
    placeEachMesh(s);
    r().setScene(r().prepareScene(s));
    const auto pic = r().drawPicture(frontCamera(), 64, 64);
    ASSERT_TRUE(pic);
    // Cut texels leave no trace at all, not even a faint alpha, hence the tolerance of 0.
    expectNear(pixelAt(*pic, 26, 32), {0, 0, 0, 0}, 0);
    expectNear(pixelAt(*pic, 38, 32), {255, 255, 0, 255}, 1);
}

// A wall cut by a door's mask: an opaque material whose mask is clear on the left half shows the
// surface behind it there, with or without the mirrored mask flag turning the mask round.
TEST_F(DrawingTest, AMaskCutsAHoleInAnOpaqueSurface) {
    for (const bool flag : {false, true}) {
        scene::Scene s;
        scene::Image mask = plainTexture(4, 4, {255, 255, 255, 255});
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                if ((x < 2) != flag) mask.pixels[(y * 4 + x) * 4 + 3] = 0; // the open half
        s.textures = {mask};
        s.materials = {unlitColour({1, 1, 0, 1}), unlitColour({0, 0, 1, 1})};
        s.materials[0].maskTexture = 0;
        s.materials[0].maskFlag = flag;
        s.materials[0].clampTexture = true;
        scene::Mesh wall, behind;
        wall.parts.push_back(quadPart(0, 0));
        // Twice the size, so that from further away it still fills the whole hole.
        behind.parts.push_back(quadPart(2, 1, 2.0f));
        s.meshes = {wall, behind};
        placeEachMesh(s);
        r().setScene(r().prepareScene(s));
        const auto pic = r().drawPicture(frontCamera(), 64, 64);
        ASSERT_TRUE(pic);
        expectNear(pixelAt(*pic, 26, 32), {0, 0, 255, 255}, 1);
        expectNear(pixelAt(*pic, 38, 32), {255, 255, 0, 255}, 1);
    }
}

TEST_F(DrawingTest, HalfTransparentSurfaceBlendsAlphaLikeColourInPictureSets) {
    scene::Scene s;
    s.materials = {unlitColour({1, 1, 1, 0.5f})};
    s.materials[0].blendMode = 2;
    scene::Mesh m;
    m.parts.push_back(quadPart(0, 0));
    s.meshes = {m};
    placeEachMesh(s);
    auto prepared = r().prepareScene(s);
    std::vector<render::PictureShot> shots(1);
    shots[0].camera = frontCamera();
    shots[0].width = 40;
    shots[0].height = 30;
    auto pictures = r().drawPictures(prepared, shots);
    ASSERT_TRUE(pictures);
    render::PicturesResult result;
    // readPictures doesn't wait: it says whether the result is ready. The loop asks up to 500
    // times with pauses of 5 ms, so a picture that never comes fails the test after some seconds
    // instead of hanging it.
    for (int i = 0; i < 500 && !(result = r().readPictures(*pictures)).ready; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(result.ready);
    ASSERT_EQ(result.pictures.size(), 1u);
    const auto& pic = result.pictures[0];
    ASSERT_EQ(pic.width, 40u);
    ASSERT_EQ(pic.height, 30u);
    // The shot is drawn into the top-left corner of a 64 x 64 square with the same camera.
    const auto centre = pixelAt(pic, 32, 32 > 29 ? 29 : 20);
    // In this set alpha is weighted by itself like a colour: 0.5 * 0.5 = 0.25, or 64, while white
    // gives 1 * 0.5, or 128. The row read is 29, the last of the 30, just above the middle of the
    // 64 x 64 square and still on the surface.
    EXPECT_NEAR(centre[3], 64, 2);
    EXPECT_NEAR(centre[0], 128, 2);

    // The window's set keeps the destination alpha rule: alpha 0.5 over nothing stays 0.5.
    r().setScene(std::move(prepared));
    const auto windowPic = r().drawPicture(frontCamera(), 64, 64);
    ASSERT_TRUE(windowPic);
    EXPECT_NEAR(pixelAt(*windowPic, 32, 32)[3], 128, 2);
}

TEST_F(DrawingTest, PicturesOfAPreparedSceneMatchDrawPictureAndReturnAtOnce) {
    scene::Scene s;
    s.textures.push_back(plainTexture(8, 8, {200, 100, 50, 255}));
    scene::Material m = unlitColour({1, 1, 1, 1});
    m.texture = 0;
    s.materials = {m};
    s.meshes = {cubeMesh(0)};
    placeEachMesh(s);
    auto prepared = r().prepareScene(s);
    std::vector<render::PictureShot> shots(2);
    shots[0].camera = cameraLookingAtOrigin();
    shots[0].width = shots[0].height = 64;
    // Copied before the width is spoiled, so the second shot differs from a good one in its width
    // alone.
    shots[1] = shots[0];
    shots[1].width = 9000; // refused: its entry stays empty
    auto pictures = r().drawPictures(prepared, shots);
    ASSERT_TRUE(pictures);
    render::PicturesResult result;
    for (int i = 0; i < 500 && !(result = r().readPictures(*pictures)).ready; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(result.ready);
    ASSERT_EQ(result.pictures.size(), 2u);
    // The refused shot keeps its place in the results, so result i still belongs to shot i.
    EXPECT_EQ(result.pictures[1].width, 0u);
    r().setScene(std::move(prepared));
    // The same prepared scene now becomes the current one and is drawn by the other path. The two
    // need not agree to the bit: a difference of 2 per channel is allowed.
    const auto single = r().drawPicture(cameraLookingAtOrigin(), 64, 64);
    ASSERT_TRUE(single);
    ASSERT_EQ(result.pictures[0].pixels.size(), single->pixels.size());
    int worst = 0;
    for (std::size_t i = 0; i < single->pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(single->pixels[i]) - int(result.pictures[0].pixels[i])));
    EXPECT_LE(worst, 2);
    expectNear(pixelAt(*single, 32, 32), {200, 100, 50, 255}, 2);
}

TEST_F(DrawingTest, BonesMoveASkinnedStrip) {
    scene::Scene s;
    s.materials = {unlitColour({1, 0, 1, 1})};
    scene::Mesh m;
    scene::MeshPart part = quadPart(0, 0, 0.5f);
    // Four vertices with four bone slots each. The weights below put each vertex fully on bone 0,
    // so the square follows that single bone without bending.
    part.boneIndices.assign(16, 0);
    part.boneWeights.clear();
    for (int v = 0; v < 4; ++v) part.boneWeights.insert(part.boneWeights.end(), {1, 0, 0, 0});
    m.parts.push_back(part);
    s.meshes = {m};
    placeEachMesh(s);
    r().setScene(r().prepareScene(s));
    r().setInstanceBones(0, {scene::Transform{}});
    const auto still = r().drawPicture(frontCamera(), 64, 64);
    ASSERT_TRUE(still);
    expectNear(pixelAt(*still, 32, 32), {255, 0, 255, 255}, 1);
    // The bone shifts the square from x = -0.5..0.5 to 1..2. The middle becomes empty and column
    // 52 is covered, without the scene being prepared again.
    r().setInstanceBones(0, {scene::Transform::fromPositionYaw(1.5f, 0, 0, 0)});
    const auto moved = r().drawPicture(frontCamera(), 64, 64);
    ASSERT_TRUE(moved);
    expectNear(pixelAt(*moved, 32, 32), {0, 0, 0, 0}, 0);
    expectNear(pixelAt(*moved, 52, 32), {255, 0, 255, 255}, 1);
}

TEST_F(DrawingTest, UpdatedTextureAndLightBlendShowNextFrame) {
    scene::Scene s;
    s.textures = {plainTexture(4, 4, {255, 255, 255, 255}), plainTexture(4, 4, {128, 128, 128, 255})};
    scene::Material lit;
    lit.texture = 0;
    s.materials = {lit};
    scene::Mesh m;
    m.parts.push_back(quadPart(0, 0));
    s.meshes = {m};
    placeEachMesh(s);
    // The instance is lit by texture 1, which levelTextures also names as a light map. White times
    // grey 128 gives 128.
    s.instances[0].lightTexture = 1;
    s.instances[0].lightScale = 1.0f;
    s.lotLightMaps.emplace();
    s.lotLightMaps->levelTextures = {1};
    r().setScene(r().prepareScene(s));
    const auto before = r().drawPicture(frontCamera(), 32, 32);
    ASSERT_TRUE(before);
    expectNear(pixelAt(*before, 16, 16), {128, 128, 128, 255}, 3);

    // The picture is replaced under the same index, so material and light stay as they were: red
    // 255 times 128 / 255 is 128.
    r().updateTexture(0, plainTexture(4, 4, {255, 0, 0, 255}));
    const auto red = r().drawPicture(frontCamera(), 32, 32);
    ASSERT_TRUE(red);
    expectNear(pixelAt(*red, 16, 16), {128, 0, 0, 255}, 3);

    // New light maps fade in from the previous ones.
    s.textures[1] = plainTexture(4, 4, {255, 255, 255, 255});
    // The scene now holds white under index 1, and the last argument asks for a fade. Until the
    // blend moves, the old grey map still lights the surface, so at 0 the picture is unchanged.
    r().setLotLight(s, {1}, true);
    r().setLightBlend(0.0f);
    const auto start = r().drawPicture(frontCamera(), 32, 32);
    ASSERT_TRUE(start);
    expectNear(pixelAt(*start, 16, 16), {128, 0, 0, 255}, 3);
    r().setLightBlend(0.5f);
    const auto half = r().drawPicture(frontCamera(), 32, 32);
    ASSERT_TRUE(half);
    // Halfway between 128 and 255 is 191.5, applied to pure red.
    expectNear(pixelAt(*half, 16, 16), {191, 0, 0, 255}, 4);
    r().setLightBlend(1.0f);
    const auto end = r().drawPicture(frontCamera(), 32, 32);
    ASSERT_TRUE(end);
    expectNear(pixelAt(*end, 16, 16), {255, 0, 0, 255}, 3);
    // With the blend at 1 the new map has taken over, and none is left waiting for texture 1.
    EXPECT_FALSE(r().hasNextLightMap(1));
}

TEST_F(DrawingTest, SceneUploadedOnAnotherThreadWhileFramesDraw) {
    scene::Scene s;
    // The packed colour has 5, 6 and 5 bits: 25 of 31 is 206, 10 of 63 is 40 and 5 of 31 is 41,
    // the values expected in the middle of the cube.
    s.textures.push_back(dxt1Texture(uint16_t((25 << 11) | (10 << 5) | 5)));
    for (int i = 0; i < 40; ++i) s.textures.push_back(plainTexture(64, 64, {uint8_t(i), 0, 0, 255}));
    scene::Material m = unlitColour({1, 1, 1, 1});
    m.texture = 0;
    s.materials = {m};
    s.meshes = {cubeMesh(0)};
    placeEachMesh(s);
    std::unique_ptr<render::IRenderer::PreparedBase> prepared;
    // The job reads s and writes prepared by reference, so neither may be touched here until the
    // join. The frames drawn meanwhile still show the scene set before.
    std::thread job([&] { prepared = r().prepareScene(s); });
    for (int i = 0; i < 5; ++i) r().drawFrame(cameraLookingAtOrigin());
    job.join();
    ASSERT_TRUE(prepared);
    // swapScene gives the replaced scene back instead of freeing it. The caller can then free it
    // in portions with releaseSome, and reset frees what remains.
    auto old = r().swapScene(std::move(prepared));
    ASSERT_TRUE(old);
    old->releaseSome(3);
    old.reset();
    // Drawn after the old scene is gone, so the new one can't be leaning on anything that belonged
    // to it.
    EXPECT_TRUE(r().drawFrame(cameraLookingAtOrigin()));
    const auto pic = r().drawPicture(cameraLookingAtOrigin(), 64, 64);
    ASSERT_TRUE(pic);
    expectNear(pixelAt(*pic, 32, 32), {206, 40, 41, 255}, 6);
    for (int i = 0; i < 200 && !r().sceneUploaded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(r().sceneUploaded());
}

TEST_F(DrawingTest, AForeignPreparedSceneIsRefused) {
    struct Foreign : render::IRenderer::PreparedBase {
        void releaseSome(std::size_t) override {}
    };
    // A prepared scene of another type derives from the same base but has none of this renderer's
    // data, so it is refused with a logic error.
    EXPECT_THROW(r().setScene(std::make_unique<Foreign>()), std::logic_error);
    // Null is allowed here, unlike the foreign scene: it leaves nothing to draw, and the scene
    // that was current still comes back.
    auto old = r().swapScene(nullptr); // an empty scene
    EXPECT_TRUE(old);
    const auto pic = r().drawPicture(cameraLookingAtOrigin(), 16, 16);
    ASSERT_TRUE(pic);
    expectNear(pixelAt(*pic, 8, 8), {0, 0, 0, 0}, 0);
}

TEST_F(DrawingTest, DeviceFacts) {
    EXPECT_EQ(r().driverName(), "vulkan");
    EXPECT_NE(r().deviceDescription().find("(vulkan)"), std::string::npos) << r().deviceDescription();
    const auto caps = r().capabilities();
    EXPECT_EQ(caps.maxTextureSize, 8192);
    EXPECT_TRUE(caps.features[6]);
    // Lavapipe has depth clamp, line fill and anisotropy, and its card is the one SDL chose.
    const auto features = r().deviceFeatures();
    EXPECT_TRUE(features.depthClamp && features.lineFill && features.anisotropy);
    // A name that matches no card must not lose the answer: line fill is reported as for the card
    // in use.
    const auto asked = render::queryDeviceFeatures("no such card");
    EXPECT_EQ(asked.lineFill, features.lineFill);
    EXPECT_GE(caps.maxSamples, 1);
    // Lavapipe offers 1 and 4 samples: a request of 2 takes 1, not a count it lacks.
    r().setSmoothEdges(2);
    EXPECT_LE(r().sampleCount(), 2);
    // A request above the limit is cut to the most samples the device offers. The frame that
    // follows is drawn with that count.
    r().setSmoothEdges(16);
    EXPECT_EQ(r().sampleCount(), caps.maxSamples);
    EXPECT_TRUE(r().drawFrame(cameraLookingAtOrigin()));
    // Zero switches smoothing off, which means one sample per pixel, not none.
    r().setSmoothEdges(0);
    EXPECT_EQ(r().sampleCount(), 1);
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, ATerrainHoleShowsTheClearColour) {
    scene::Scene s;
    scene::PaintedTerrain t;
    t.width = t.height = 5;
    t.heights.assign(25, 0.0f);
    for (int i = 0; i < 25; ++i) t.normals.insert(t.normals.end(), {0, 0, 1});
    t.paintMapSize = 4;
    t.paintWeights.assign(16, 0);
    t.paintTextures = std::make_shared<const std::vector<scene::Image>>(
        std::vector<scene::Image>{plainTexture(8, 8, {40, 200, 60, 255})});
    t.holes.assign(16, 0);
    // Five points a side make 4 x 4 cells, so 5, 6, 9 and 10 are columns 1 and 2 of rows 1 and 2.
    // With cells 10 wide the hole spans 10..30 both ways, centred under the camera at (20, 20).
    for (int cell : {5, 6, 9, 10}) // the four middle cells
        t.holes[size_t(cell)] = 1;
    // A lot imposter standing over one corner of the ground.
    scene::ImposterPlacement lot;
    lot.kind = 2;
    // The lot number is what setHiddenImposters takes below; it has nothing to do with the
    // position in the list.
    lot.lot = 42;
    lot.texture = 0;
    // Seven floats a vertex: the position at height 5, then texture coordinates from 0 to 1 across
    // the ten units, then two zeros.
    for (auto [x, y] : {std::pair{0.f, 0.f}, {10.f, 0.f}, {10.f, 10.f}, {0.f, 10.f}})
        lot.vertices.insert(lot.vertices.end(), {x, y, 5, x / 10, y / 10, 0, 0});
    lot.indices = {0, 1, 2, 0, 2, 3};
    t.imposterPlacements = {lot};
    t.imposterImages = std::make_shared<const std::vector<scene::Image>>(
        std::vector<scene::Image>{plainTexture(4, 4, {250, 250, 250, 255})});
    s.terrain = t;
    r().setScene(r().prepareScene(s));
    render::Camera cam;
    cam.eye = {20, 20, 60};
    cam.target = {20, 20, 0};
    // The camera looks straight down, so up has to be a horizontal direction. With y chosen,
    // larger y lies higher in the picture.
    cam.up = {0, 1, 0};
    cam.far = 200;
    r().setClearColor(0.5f, 0.0f, 0.5f);
    TempFolder folder;
    ASSERT_TRUE(r().saveScreenshot(cam, 64, 64, folder / "terrain.png"));
    const auto shot = loadPng(folder / "terrain.png");
    r().setClearColor(0.17f, 0.18f, 0.19f);
    ASSERT_EQ(shot.width, 64u);
    // The hole shows the clear colour, not black or ground: 0.5 * 255 = 127.5, which rounds to
    // 128.
    expectNear(pixelAt(shot, 32, 32), {128, 0, 128, 255}, 2);
    const auto ground = pixelAt(shot, 26, 26 - 12);
    EXPECT_GT(ground[1], 150) << ground[0] << " " << ground[1] << " " << ground[2];
    EXPECT_LT(ground[0], 80);
    expectNear(pixelAt(shot, 6, 58), {250, 250, 250, 255}, 3); // the imposter over (0..10, 0..10)

    r().setHiddenImposters({42});
    ASSERT_TRUE(r().saveScreenshot(cam, 64, 64, folder / "hidden.png"));
    const auto hidden = loadPng(folder / "hidden.png");
    // With the lot hidden the same pixel shows the ground under it, whose red is far below the
    // imposter's 250.
    EXPECT_LT(pixelAt(hidden, 6, 58)[0], 80);
    r().setHiddenImposters({});
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, SpritesAndParticlesOverTheWorld) {
    scene::Scene s;
    s.textures.push_back(plainTexture(4, 4, {255, 255, 0, 255}));
    r().setScene(r().prepareScene(s));
    scene::Image picture = plainTexture(2, 2, {0, 0, 255, 255});
    // Sprites name their picture by this key, 7, and not by an index into the scene's textures,
    // which here hold the yellow one for the particles.
    r().setPictures({{7, &picture}});
    render::Sprite sprite;
    sprite.x0 = 0;
    sprite.y0 = 0;
    sprite.x1 = 16;
    sprite.y1 = 16;
    sprite.picture = 7;
    std::vector<render::Sprite> sprites{sprite};
    r().setSprites(std::move(sprites), true);

    // One particle quad in front of the camera, and batches that reach outside the vertices.
    std::vector<scene::ParticleVertex> vertices;
    for (auto [x, z] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}}) {
        scene::ParticleVertex v;
        v.position = {x, 0, z};
        vertices.push_back(v);
    }
    // With six vertices, the first batch starts at -3, the second counts -6 and the third runs to
    // 4 + 6 = 10. Two more carry 9 or 5 in a leading field, and the last one fits. Yellow in the
    // middle shows that the good batch is still drawn after the others.
    std::vector<render::ParticleBatch> batches{{0, 0, 0, -3, 6}, {0, 0, 0, 0, -6}, {0, 0, 0, 4, 6},
                                               {0, 9, 0, 0, 6},  {5, 0, 0, 0, 6},  {0, 0, 0, 0, 6}};
    r().setParticles(std::move(vertices), std::move(batches));
    render::Camera cam;
    cam.eye = {0, -6, 0};
    cam.target = {0, 0, 0};
    cam.far = 100;
    r().setClearColor(0, 0, 0);
    TempFolder folder;
    ASSERT_TRUE(r().saveScreenshot(cam, 64, 64, folder / "ui.png"));
    const auto shot = loadPng(folder / "ui.png");
    ASSERT_EQ(shot.width, 64u);
    // The sprite covers 0..16 in screen pixels whatever the camera does. (60, 60) lies outside
    // both sprite and particles and keeps the clear colour.
    expectNear(pixelAt(shot, 4, 4), {0, 0, 255, 255}, 1);
    expectNear(pixelAt(shot, 32, 32), {255, 255, 0, 255}, 1);
    expectNear(pixelAt(shot, 60, 60), {0, 0, 0, 255}, 1);

    std::vector<render::Sprite> none;
    r().setSprites(std::move(none), true);
    std::vector<scene::ParticleVertex> noVertices;
    // Empty lists take the sprites and particles out again, so they don't appear in later
    // pictures.
    std::vector<render::ParticleBatch> noBatches;
    r().setParticles(std::move(noVertices), std::move(noBatches));
    r().setClearColor(0.17f, 0.18f, 0.19f);
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, AMirrorShowsTheCubeItFaces) {
    scene::Scene s;
    s.materials = {unlitColour({1, 0, 0, 1}), unlitColour({0.4f, 0.4f, 0.4f, 1})};
    s.materials[1].mirror = true;
    scene::Mesh mirror;
    mirror.parts.push_back(quadPart(2, 1, 3));
    s.meshes = {cubeMesh(0), mirror};
    placeEachMesh(s);
    // Across the mirror plane y = 2 the cube at y = -2 has its image at y = 6, which is 12 from
    // the eye instead of 4. The eye is 1.5 above it, so the image sits only 1.5 / 12 = 0.125 below
    // the horizon per unit of depth, the cube itself 1.5 / 4 = 0.375. Both therefore show at
    // separate heights.
    s.instances[0].placement = scene::Transform::fromPositionYaw(0, -2, 0, 0);
    render::Camera cam;
    cam.eye = {0, -6, 1.5f};
    cam.target = {0, 2, 1.5f};
    cam.far = 100;
    r().setScene(r().prepareScene(s));
    TempFolder folder;
    ASSERT_TRUE(r().saveScreenshot(cam, 64, 64, folder / "mirror.png"));
    const auto shot = loadPng(folder / "mirror.png");
    ASSERT_EQ(shot.width, 64u);
    expectNear(pixelAt(shot, 32, 43), {255, 0, 0, 255}, 2); // the cube, seen in the mirror
    expectNear(pixelAt(shot, 32, 16), {0, 0, 0, 255}, 2);   // the empty room behind the camera
    // Pictures draw only the lists: the mirror is flat grey there.
    const auto picture = r().drawPicture(cam, 64, 64);
    ASSERT_TRUE(picture);
    // The material's own colour: 0.4 * 255 = 102.
    expectNear(pixelAt(*picture, 32, 43), {102, 102, 102, 255}, 2);
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, PictureTableGrowsAndRefillsInPlace) {
    // The table may already be larger from other pictures, so the count is compared with the
    // greater of the old size and 11, the size that key 10 needs.
    const auto before = r().pictureCount();
    scene::Image big = plainTexture(64, 64, {1, 2, 3, 255});
    scene::Image small = plainTexture(32, 32, {1, 2, 3, 255});
    scene::Image shortBytes = big;
    shortBytes.pixels.pop_back();
    r().setPictures({{10, &big}});
    EXPECT_GE(r().pictureCount(), std::max<std::size_t>(before, 11));
    EXPECT_EQ(r().pictureTexture(9), nullptr);
    SDL_GPUTexture* const first = r().pictureTexture(10);
    ASSERT_NE(first, nullptr);
    // With the size unchanged the texture is filled again in place, so pointers taken earlier stay
    // good.
    r().setPictures({{10, &big}});
    EXPECT_EQ(r().pictureTexture(10), first);
    // One byte is missing, so the picture is not taken and the texture from before stays.
    r().setPictures({{10, &shortBytes}});
    EXPECT_EQ(r().pictureTexture(10), first);
    r().setPictures({{10, &small}, {-1, &small}, {3, nullptr}});
    // The size differs now, so only the presence of a texture is asked, not its address. The
    // negative key and the null picture in the same call must not stop the good entry.
    EXPECT_NE(r().pictureTexture(10), nullptr);
    EXPECT_EQ(r().pictureTexture(3), nullptr);
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, APosedActorCastsASoftShadowOnTheGround) {
    scene::Scene s;
    s.textures = {plainTexture(4, 4, {255, 255, 255, 255})};
    scene::Material ground;
    ground.texture = 0;
    s.materials = {ground, unlitColour({0, 0, 1, 1})};
    scene::Mesh floor, table;
    scene::MeshPart floorPart;
    floorPart.material = 0;
    for (auto [x, y] : {std::pair{-3.f, -3.f}, {3.f, -3.f}, {3.f, 3.f}, {-3.f, 3.f}}) {
        floorPart.positions.insert(floorPart.positions.end(), {x, y, 0});
        floorPart.normals.insert(floorPart.normals.end(), {0, 0, 1});
        floorPart.uvs.insert(floorPart.uvs.end(), {0, 0});
    }
    floorPart.indices = {0, 1, 2, 0, 2, 3};
    scene::MeshPart top = floorPart;
    top.material = 1;
    for (std::size_t i = 0; i < top.positions.size(); i += 3) {
        // Dividing x and y by 6 turns the 6 x 6 floor into a 1 x 1 top, lifted to z = 1. One bone
        // holds all its vertices, so it can be posed like an actor.
        top.positions[i] /= 6;
        top.positions[i + 1] /= 6;
        top.positions[i + 2] = 1;
    }
    top.boneIndices.assign(16, 0);
    for (int v = 0; v < 4; ++v) top.boneWeights.insert(top.boneWeights.end(), {1, 0, 0, 0});
    floor.parts = {floorPart};
    table.parts = {top};
    s.meshes = {floor, table};
    placeEachMesh(s);
    r().setScene(r().prepareScene(s));
    r().setInstanceBones(1, {scene::Transform{}});
    render::Camera cam;
    cam.eye = {0, -6, 4};
    cam.target = {0, 0, 0};
    cam.far = 100;
    TempFolder folder;
    // Taken before any ground light is set, as the picture to compare with.
    ASSERT_TRUE(r().saveScreenshot(cam, 64, 64, folder / "lit.png"));
    render::GroundLight light;
    light.actors.resize(1);
    light.actors[0].instances = {1};
    // The direction points to the sun. From height 1 the shadow moves by -0.6 / 0.8 = -0.75 in x,
    // so it lies at about -1.25..-0.25 and shows beside the top instead of being hidden beneath
    // it.
    light.sun.direction = {0.6f, 0, 0.8f}; // the shadow falls beside the table, towards -x
    r().setGroundLight(std::move(light));
    ASSERT_TRUE(r().saveScreenshot(cam, 64, 64, folder / "shadow.png"));
    const auto lit = loadPng(folder / "lit.png");
    const auto shadowed = loadPng(folder / "shadow.png");
    ASSERT_EQ(lit.pixels.size(), shadowed.pixels.size());
    int darker = 0, changedElsewhere = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const int a = pixelAt(lit, x, y)[0], b = pixelAt(shadowed, x, y)[0];
            // Losing more than a quarter counts as shadow: from 200 that means below 150. Weaker
            // changes count as stray, but only right of column 40, because the soft edge on the
            // left may change by any amount.
            if (b < a * 3 / 4) ++darker;
            else if (std::abs(a - b) > 2 && x > 40) // the sun throws the shadow towards -x
                ++changedElsewhere;
        }
    EXPECT_GT(darker, 40);
    EXPECT_EQ(changedElsewhere, 0);
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, BadScenesDrawWhatTheyCan) {
    scene::Scene s;
    scene::Image empty;
    scene::Image shortBytes = plainTexture(4, 4, {9, 9, 9, 255});
    shortBytes.pixels.pop_back();
    scene::Image tooWide = plainTexture(8194, 2, {1, 1, 1, 255});
    scene::Image tooWideWithLevel = tooWide;
    tooWideWithLevel.levels = {std::vector<uint8_t>(4097 * 4, 200), std::vector<uint8_t>(2049 * 4, 200)};
    tooWideWithLevel.levels.resize(13);
    // Each level is half as wide, and one row high since the base has two: 4097, 2048 and so on.
    // At k = 12 the shift by 13 gives 1, which ends the chain at 13 levels.
    for (std::size_t k = 0; k < tooWideWithLevel.levels.size(); ++k)
        tooWideWithLevel.levels[k].assign(std::size_t(std::max(1u, 8194u >> (k + 1))) * 4, 200);
    s.textures = {empty, shortBytes, tooWide, tooWideWithLevel};
    scene::Material m = unlitColour({1, 1, 1, 1});
    m.texture = 3;
    scene::Material missing = unlitColour({0, 1, 0, 1});
    missing.texture = 99;
    s.materials = {m, missing};
    scene::Mesh good;
    good.parts.push_back(quadPart(0, 0, 0.5f));
    scene::Mesh bad;
    bad.parts.push_back(quadPart(0, 7));     // no such material: drawn without one
    bad.parts.back().indices.push_back(100); // and an index past its vertices: left out
    scene::Mesh odd;
    odd.parts.push_back(quadPart(1, 1, 2));
    s.meshes = {good, bad, odd};
    placeEachMesh(s);
    // Not a number in the placement, so there is no position where this instance could be drawn.
    s.instances[1].placement.m[3] = std::nanf("");
    scene::Instance nowhere;
    // There are three meshes, so this instance points at none of them.
    nowhere.mesh = 12;
    s.instances.push_back(nowhere);
    auto prepared = r().prepareScene(s);
    ASSERT_TRUE(prepared);
    r().setScene(std::move(prepared));
    EXPECT_FALSE(r().hasTexture(0));
    EXPECT_FALSE(r().hasTexture(1));
    EXPECT_FALSE(r().hasTexture(2));
    EXPECT_TRUE(r().hasTexture(3)); // its first level within 8192 pixels
    const auto pic = r().drawPicture(frontCamera(), 32, 32);
    ASSERT_TRUE(pic);
    // The 200s come from the smaller levels; the base holds 1s. This shows that the texture was
    // made from level 4097 wide, and that its alpha goes through the opaque material unchanged.
    expectNear(pixelAt(*pic, 16, 16), {200, 200, 200, 200}, 2);
    expectNear(pixelAt(*pic, 6, 6), {0, 255, 0, 255}, 1); // the material's texture is missing: white times green
    r().setInstancePlacement(0, scene::Transform{});
    // Instance 99 and texture 42 don't exist, and the bytes for texture 3 are short. None of these
    // calls may throw or spoil the frame drawn after them.
    r().setInstanceBones(99, {scene::Transform{}});
    r().updateTexture(42, plainTexture(2, 2, {0, 0, 0, 255}));
    r().updateTexture(3, shortBytes);
    EXPECT_TRUE(r().drawFrame(frontCamera()));
}

TEST(Construction, AGarbageShaderFileIsRefused) {
    TempFolder folder;
    for (const auto& entry : std::filesystem::directory_iterator(GpuWorld::shaderFolder()))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename().string());
    {
        // The other shaders are good copies, so sky.frag is the one file the constructor can
        // stumble over. Truncating replaces the whole content.
        std::ofstream out(folder / "sky.frag.spv", std::ios::binary | std::ios::trunc);
        out << "this is not a shader at all, but long enough";
    }
    SDL_Window* window = SDL_CreateWindow("garbage", 64, 64, 0);
    ASSERT_NE(window, nullptr);
    std::string message;
    try {
        // Declared inside the try block, so the renderer is gone before its window is destroyed,
        // even if construction were to succeed.
        render::SdlGpuRenderer second(window, folder.path());
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // Searching backwards from position 0 matches at the very start only, so the message has to
    // begin with the shader's name. If nothing is thrown the message stays empty and this fails.
    EXPECT_EQ(message.rfind("sky.frag: ", 0), 0u) << message;
    SDL_DestroyWindow(window);
    GpuWorld::takeMessages();
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, AmbientOcclusionDarkensTheCreaseOfACubeOnAFloor) {
    scene::Scene s;
    s.textures = {plainTexture(4, 4, {255, 255, 255, 255})};
    scene::Material white;
    white.texture = 0;
    s.materials = {white};
    scene::Mesh floor;
    scene::MeshPart floorPart;
    for (auto [x, y] : {std::pair{-4.f, -4.f}, {4.f, -4.f}, {4.f, 4.f}, {-4.f, 4.f}}) {
        floorPart.positions.insert(floorPart.positions.end(), {x, y, 0});
        floorPart.normals.insert(floorPart.normals.end(), {0, 0, 1});
        floorPart.uvs.insert(floorPart.uvs.end(), {0, 0});
    }
    floorPart.indices = {0, 1, 2, 0, 2, 3};
    floorPart.material = 0;
    floor.parts = {floorPart};
    s.meshes = {floor, cubeMesh(0)};
    placeEachMesh(s);
    // Raised by 0.5 to stand on the floor, and turned a little so that the camera sees creases
    // along two sides.
    s.instances[1].placement = scene::Transform::fromPositionYaw(0, 0, 0.5f, 0.3f);
    r().setScene(r().prepareScene(s));
    render::Camera cam;
    cam.eye = {2.5f, -3.5f, 2.5f};
    cam.target = {0, 0, 0.3f};
    cam.far = 100;
    TempFolder folder;
    ASSERT_TRUE(r().saveScreenshot(cam, 96, 96, folder / "plain.png"));
    r().setAmbientOcclusion(2.0f);
    // The occlusion resources exist as soon as a strength is set, before any frame is drawn.
    // Setting it to 0 drops them again at once.
    EXPECT_TRUE(r().occlusionReady());
    ASSERT_TRUE(r().saveScreenshot(cam, 96, 96, folder / "occluded.png"));
    r().setOcclusionHalfSize(true);
    ASSERT_TRUE(r().saveScreenshot(cam, 96, 96, folder / "half.png"));
    r().setOcclusionHalfSize(false);
    r().setAmbientOcclusion(0.0f);
    EXPECT_FALSE(r().occlusionReady());
    const auto plain = loadPng(folder / "plain.png");
    const auto occluded = loadPng(folder / "occluded.png");
    const auto half = loadPng(folder / "half.png");
    int darker = 0, brighter = 0, halfDarker = 0;
    for (uint32_t y = 0; y < 96; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            const int a = pixelAt(plain, x, y)[1], b = pixelAt(occluded, x, y)[1], c = pixelAt(half, x, y)[1];
            // Each comparison adds 1 or 0, so these are pixel counts. Occlusion may take light
            // away but not add any: a single pixel brighter by more than 2 fails the test. The
            // half-size pass has to darken by the same measure.
            darker += b < a - 20;
            brighter += b > a + 2;
            halfDarker += c < a - 20;
        }
    EXPECT_GT(darker, 20);
    EXPECT_EQ(brighter, 0);
    EXPECT_GT(halfDarker, 20);
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, PoolWaterReflectsWhatStandsOverIt) {
    for (bool withNormals : {true, false}) {
        scene::Scene s;
        // As a normal map, 128, 128, 255 decodes to about (0, 0, 1), a still surface facing up.
        s.textures = {plainTexture(4, 4, {128, 128, 255, 255})};
        scene::Material water;
        water.poolBody = true;
        water.blendMode = 2;
        // Without a normal map the index is -1 and the water isn't drawn, so the same pixel shows
        // the black clear colour set below.
        water.normalMap = withNormals ? 0 : -1;
        s.materials = {water, unlitColour({1, 0, 0, 1})};
        scene::Mesh pool;
        scene::MeshPart surface;
        surface.material = 0;
        for (auto [x, y] : {std::pair{-3.f, -3.f}, {3.f, -3.f}, {3.f, 3.f}, {-3.f, 3.f}}) {
            surface.positions.insert(surface.positions.end(), {x, y, 0});
            surface.normals.insert(surface.normals.end(), {0, 0, 1});
            surface.uvs.insert(surface.uvs.end(), {0, 0});
        }
        surface.indices = {0, 1, 2, 0, 2, 3};
        pool.parts = {surface};
        s.meshes = {pool, cubeMesh(1)};
        placeEachMesh(s);
        s.instances[1].placement = scene::Transform::fromPositionYaw(0, 0, 1.5f, 0);
        r().setScene(r().prepareScene(s));
        render::Camera cam;
        cam.eye = {0, -6, 3};
        cam.target = {0, 0, 0};
        cam.far = 100;
        r().setClearColor(0, 0, 0);
        TempFolder folder;
        ASSERT_TRUE(r().saveScreenshot(cam, 64, 64, folder / "pool.png"));
        const auto shot = loadPng(folder / "pool.png");
        r().setClearColor(0.17f, 0.18f, 0.19f);
        // Pool water at the near edge of the picture: drawn when it can sample its normal map.
        const auto near = pixelAt(shot, 32, 60);
        if (withNormals) EXPECT_GT(near[2], 40) << near[0] << " " << near[1] << " " << near[2];
        else expectNear(near, {0, 0, 0, 255}, 1);
    }
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, ChangedMeshesAreUploadedAgainWithoutGrowing) {
    scene::Scene s;
    s.materials = {unlitColour({1, 1, 0, 1}), unlitColour({0, 1, 1, 1})};
    scene::Mesh moving, still;
    moving.parts.push_back(quadPart(0, 0, 0.5f));
    still.parts.push_back(quadPart(0, 1, 0.3f));
    // Elements 1, 4, 7 and 10 are the y of the four vertices, which moves the square back to the
    // plane y = 1.
    still.parts[0].positions[1] = still.parts[0].positions[4] = still.parts[0].positions[7] =
        still.parts[0].positions[10] = 1;
    s.meshes = {moving, still};
    placeEachMesh(s);
    s.instances[1].placement = scene::Transform::fromPositionYaw(-1.5f, 0, 0, 0);
    r().setScene(r().prepareScene(s));
    for (int round = 0; round < 6; ++round) {
        // Steps of 3 touch x alone. The rounds alternate between +1.5 and -1.5, so after six the
        // square is back where it began.
        for (std::size_t i = 0; i < s.meshes[0].parts[0].positions.size(); i += 3)
            s.meshes[0].parts[0].positions[i] += round % 2 == 0 ? 1.5f : -1.5f;
        // Mesh 7 doesn't exist and is passed over, while mesh 0 is uploaded again.
        r().updateMeshes(s, {0, 7});
    }
    // Six uploads must not leave six sets of buffers behind; two is the most allowed.
    EXPECT_LE(r().bufferSetCount(), 2u);
    auto pic = r().drawPicture(frontCamera(), 64, 64);
    ASSERT_TRUE(pic);
    expectNear(pixelAt(*pic, 32, 32), {255, 255, 0, 255}, 1); // back where it started after an even count

    // Two of its vertices moved in place: the quad's right edge now reaches further.
    s.meshes[0].parts[0].positions[3] += 1.0f;
    s.meshes[0].parts[0].positions[6] += 1.0f;
    // The numbers name part 0 and its vertices 1 and 2, the ones whose x was just raised from 0.5
    // to 1.5. The rest of the mesh keeps the data already uploaded.
    r().updateMesh(s, 0, {{0, 1, 2}});
    pic = r().drawPicture(frontCamera(), 64, 64);
    ASSERT_TRUE(pic);
    expectNear(pixelAt(*pic, 42, 32), {255, 255, 0, 255}, 1);
    expectNear(pixelAt(*pic, 14, 32), {0, 255, 255, 255}, 1); // the other mesh kept its buffers
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, AHouseBuiltInTheBackgroundJoinsTheScene) {
    scene::Scene s;
    s.textures = {plainTexture(4, 4, {255, 0, 0, 255})};
    scene::Material red = unlitColour({1, 1, 1, 1});
    red.texture = 0;
    s.materials = {red};
    scene::Mesh left;
    left.parts.push_back(quadPart(0, 0, 0.4f));
    s.meshes = {left};
    placeEachMesh(s);
    s.instances[0].placement = scene::Transform::fromPositionYaw(-1, 0, 0, 0);
    r().setScene(r().prepareScene(s));

    // The job's scene: its own green texture and material, and the shared red texture.
    scene::Scene job;
    job.textures = {plainTexture(4, 4, {255, 0, 0, 255}), plainTexture(4, 4, {0, 255, 0, 255})};
    scene::Material green = unlitColour({1, 1, 1, 1});
    green.texture = 1;
    job.materials = {green};
    scene::Mesh right;
    right.parts.push_back(quadPart(0, 0, 0.4f));
    job.meshes = {right};
    std::unique_ptr<render::IRenderer::AdditionBase> addition;
    // The list has one entry per texture of the job: 0 means it is the scene's texture 0, -1 that
    // it is new and has to be uploaded. The addition may be used here only after the join.
    std::thread worker([&] { addition = r().addMeshes(job, {0, -1}); });
    worker.join();
    ASSERT_TRUE(addition);

    // The game appends the job's scene: texture 0 maps to the existing one, texture 1 is new.
    s.textures.push_back(job.textures[1]);
    scene::Material joined = green;
    joined.texture = 1;
    s.materials.push_back(joined);
    s.meshes.push_back(right);
    // In the job the part used material 0. The scene already has one, so the job's material became
    // number 1 and the part has to follow.
    s.meshes.back().parts[0].material = 1;
    scene::Instance inst;
    inst.mesh = 1;
    inst.placement = scene::Transform::fromPositionYaw(1, 0, 0, 0);
    s.instances.push_back(inst);
    // The meshes and materials have to arrive before the instance, because putInstance adds one
    // that refers to mesh 1.
    r().syncSceneFrom(s, std::move(addition));
    r().putInstance(s, 1);
    const auto pic = r().drawPicture(frontCamera(), 64, 64);
    ASSERT_TRUE(pic);
    expectNear(pixelAt(*pic, 21, 32), {255, 0, 0, 255}, 1);
    expectNear(pixelAt(*pic, 43, 32), {0, 255, 0, 255}, 1);

    // An addition that no longer fits is dropped and the scene synced the plain way.
    auto stale = r().addMeshes(job, {0, -1});
    // The scene has gained nothing since the last sync, so this addition has no new mesh to stand
    // for. The list also names texture 5, which neither scene has.
    r().dropAdditionTextures(stale, {0, 0, 5});
    r().syncSceneFrom(s, std::move(stale));
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, PoolCausticsLightThePoolFloor) {
    scene::Scene s;
    s.textures = {plainTexture(4, 4, {128, 128, 128, 255}), plainTexture(8, 8, {255, 255, 255, 255}),
                  plainTexture(4, 4, {128, 128, 255, 255})};
    scene::Material floorMaterial;
    floorMaterial.texture = 0;
    floorMaterial.causticsPass = 1;
    // An unlit floor isn't shaded by lights, so the sun set later can't brighten it in the
    // ordinary way, and the difference has to come from the caustics.
    floorMaterial.unlit = true;
    scene::Material water;
    water.poolBody = true;
    water.blendMode = 2;
    water.normalMap = 2;
    water.causticsTexture = 1;
    s.materials = {floorMaterial, water};
    auto flat = [](float z, int32_t material) {
        scene::MeshPart p;
        p.material = material;
        for (auto [x, y] : {std::pair{-2.f, -2.f}, {2.f, -2.f}, {2.f, 2.f}, {-2.f, 2.f}}) {
            p.positions.insert(p.positions.end(), {x, y, z});
            p.normals.insert(p.normals.end(), {0, 0, 1});
            p.uvs.insert(p.uvs.end(), {0, 0});
        }
        p.indices = {0, 1, 2, 0, 2, 3};
        scene::Mesh m;
        m.parts = {p};
        return m;
    };
    s.meshes = {flat(-1, 0), flat(0, 1)};
    placeEachMesh(s);
    s.instances[0].kind = scene::instance_kind::floor;
    s.instances[1].waterBody = 1;
    // The lowest corner and then the highest: the box reaches from the pool floor at z = -1 up to
    // the water surface at z = 0.
    s.instances[1].waterBox = {-2, -2, -1, 2, 2, 0};
    render::Camera cam;
    cam.eye = {0, -5, 4};
    cam.target = {0, 0, -1};
    cam.far = 100;
    TempFolder folder;
    r().setScene(r().prepareScene(s));
    ASSERT_TRUE(r().saveScreenshot(cam, 48, 48, folder / "dark.png"));
    scene::ObjectLighting sun;
    sun.lights.resize(1);
    // This light's direction is the way it travels, downwards into the water.
    sun.lights[0].direction = {0.2f, 0.1f, -1};
    sun.lights[0].color = {1, 1, 1};
    r().setSceneLighting(sun);
    ASSERT_TRUE(r().saveScreenshot(cam, 48, 48, folder / "caustics.png"));
    r().setSceneLighting(std::nullopt);
    const auto dark = loadPng(folder / "dark.png");
    const auto lit = loadPng(folder / "caustics.png");
    int brighter = 0;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 48; ++x) brighter += pixelAt(lit, x, y)[0] > pixelAt(dark, x, y)[0] + 10;
    // The pattern needn't light the whole floor: more than 30 of the 2304 pixels have to gain over
    // 10.
    EXPECT_GT(brighter, 30);
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, ObjectShadowPicturesDarkenTheGroundUnderTheirCasters) {
    scene::Scene s;
    s.textures = {plainTexture(4, 4, {255, 255, 255, 255})};
    scene::Material ground;
    ground.texture = 0;
    s.materials = {ground};
    scene::Mesh floor;
    scene::MeshPart part;
    part.material = 0;
    for (auto [x, y] : {std::pair{-3.f, -3.f}, {3.f, -3.f}, {3.f, 3.f}, {-3.f, 3.f}}) {
        part.positions.insert(part.positions.end(), {x, y, 0});
        part.normals.insert(part.normals.end(), {0, 0, 1});
        part.uvs.insert(part.uvs.end(), {0, 0});
    }
    part.indices = {0, 1, 2, 0, 2, 3};
    floor.parts = {part};
    s.meshes = {floor, cubeMesh(0)};
    scene::Instance onlyFloor;
    onlyFloor.mesh = 0;
    onlyFloor.kind = scene::instance_kind::floor;
    // The cube's mesh is uploaded but no instance uses it. It shows through its shadow alone, so
    // the ground in the middle stays in view.
    s.instances = {onlyFloor};
    r().setScene(r().prepareScene(s));

    auto layout = std::make_shared<scene::objectshadow::Layout>();
    scene::objectshadow::ShadowModel model;
    model.mesh = 1;
    // Four rows of four: x and y are scaled by 1.5, and z becomes 0.1 * z + 0.5, which keeps
    // heights from -5 to 5 within a depth of 0..1.
    model.projection = {1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 0.1f, 0.5f, 0, 0, 0, 1};
    model.pictureSize = 128;
    layout->models = {model};
    scene::objectshadow::ShadowObject object;
    object.model = 0;
    // Maps the ground to the shadow picture: u = 0.5 * x + 0.5 and v = 0.5 - 0.5 * y. The square
    // from -1 to 1 fills 0..1, with (1, 1) landing at (1, 0).
    object.matrix = {0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1};
    object.groundRect = {-1, 1, -1, 1};
    layout->objects = {object};

    render::Camera cam;
    // The small offset in y keeps the view from being exactly vertical, which together with a
    // vertical up direction would leave the camera without a sideways axis.
    cam.eye = {0, 0.01f, 8};
    cam.target = {0, 0, 0};
    cam.far = 100;
    TempFolder folder;
    ASSERT_TRUE(r().saveScreenshot(cam, 64, 64, folder / "plain.png"));
    render::GroundLight light;
    light.objectShadowLayout = layout;
    r().setGroundLight(std::move(light));
    ASSERT_TRUE(r().saveScreenshot(cam, 64, 64, folder / "shadow.png"));
    const auto plain = loadPng(folder / "plain.png");
    const auto shadow = loadPng(folder / "shadow.png");
    EXPECT_LT(pixelAt(shadow, 32, 32)[0], pixelAt(plain, 32, 32)[0] - 60);
    // The corner lies outside the ground rectangle of the shadow and must keep its light.
    expectNear(pixelAt(shadow, 4, 4), pixelAt(plain, 4, 4), 2);
    r().setGroundLight({});
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, LitGroundBringsTheBouncePassWithoutOcclusion) {
    scene::Scene s;
    s.materials = {unlitColour({1, 1, 1, 1})};
    s.materials[0].unlit = false;
    s.meshes = {cubeMesh(0)};
    placeEachMesh(s);
    r().setScene(r().prepareScene(s));
    auto lit = std::make_shared<scene::LitGround>();
    lit->width = lit->height = 2;
    lit->levels = 1;
    // One entry for each of the 2 x 2 ground points; the indirect and ground layers share that
    // size.
    lit->direct.assign(4, {0.2f, 0.2f, 0.2f, 0});
    lit->indirect = lit->direct;
    lit->ground = lit->direct;
    lit->strength = 1;
    auto grid = std::make_shared<scene::LitGround::Grid>();
    grid->width = grid->height = grid->depth = 2;
    grid->levels = 1;
    // The array has to match the size declared above: 2 * 2 * 2 cells with six entries each.
    grid->cells.assign(2 * 2 * 2 * 6, 7u);
    lit->grid = grid;
    render::GroundLight light;
    light.litGround = lit;
    light.probes.assign(6, {1, 1, 1, 1});
    r().setGroundLight(std::move(light));
    TempFolder folder;
    ASSERT_TRUE(r().saveScreenshot(cameraLookingAtOrigin(), 64, 64, folder / "bounce.png"));
    EXPECT_TRUE(r().occlusionReady()); // made for the bounce pass although occlusion is off
    const auto shot = loadPng(folder / "bounce.png");
    EXPECT_GT(pixelAt(shot, 32, 32)[0], 100);
    r().setGroundLight({});
    ASSERT_TRUE(r().saveScreenshot(cameraLookingAtOrigin(), 64, 64, folder / "plain.png"));
    // Looked at after another frame without the ground light: with occlusion off and no bounce
    // pass left, nothing needs those resources any more.
    EXPECT_FALSE(r().occlusionReady());
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, APictureWithItsOwnLightingLeavesTheSceneLightingAlone) {
    scene::Scene s;
    s.materials = {unlitColour({1, 1, 1, 1})};
    s.meshes = {cubeMesh(0)};
    placeEachMesh(s);
    r().setScene(r().prepareScene(s));
    r().setSceneLighting(std::nullopt);
    scene::ObjectLighting light;
    light.ambient = {0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(r().drawPicture(cameraLookingAtOrigin(), 16, 16, light));
    // The lighting given to drawPicture holds for that picture alone. Where the scene had none it
    // has none again, and both drawing flags are down once the call returns.
    EXPECT_FALSE(r().lighting);
    EXPECT_FALSE(r().drawingOffscreen);
    EXPECT_FALSE(r().drawingSinglePicture);
    scene::ObjectLighting kept;
    kept.ambient = {0.1f, 0.2f, 0.3f};
    r().setSceneLighting(kept);
    ASSERT_TRUE(r().drawPicture(cameraLookingAtOrigin(), 16, 16, light));
    ASSERT_TRUE(r().lighting);
    // The second round covers the other case: lighting that was set must come back with its own
    // values, not those of the picture.
    EXPECT_EQ(r().lighting->ambient, kept.ambient);
    r().setSceneLighting(std::nullopt);
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

TEST_F(GpuTest, RepeatedPartsDrawAsOneInstancedDrawAndLookTheSame) {
    scene::Scene s;
    s.textures = {plainTexture(4, 4, {200, 120, 60, 255})};
    scene::Material m;
    m.texture = 0;
    // Five equal materials under different numbers. The mesh uses number 0, and the others are
    // needed when each instance gets its own below.
    s.materials = {m, m, m, m, m};
    s.meshes = {cubeMesh(0, 0.3f)};
    for (int i = 0; i < 5; ++i) {
        scene::Instance inst;
        inst.mesh = 0;
        inst.placement = scene::Transform::fromPositionYaw(float(i) - 2.0f, 0, 0.2f * float(i % 2), 0.4f * float(i));
        s.instances.push_back(inst);
    }
    r().setScene(r().prepareScene(s));
    const render::Camera cam = cameraLookingAtOrigin(6.0f);
    const auto together = r().drawPicture(cam, 128, 96);
    ASSERT_TRUE(together);
    EXPECT_EQ(r().drawLists().draws, 1u);
    // Five equal materials of their own: five draws of one instance each.
    for (std::size_t i = 0; i < 5; ++i) r().setInstanceList(i, {int32_t(i)});
    const auto apart = r().drawPicture(cam, 128, 96);
    ASSERT_TRUE(apart);
    EXPECT_EQ(r().drawLists().draws, 5u);
    // Compared bit for bit, without tolerance: joining the draws must not change the order or the
    // shading. The count below makes sure that the two aren't equal merely by being empty.
    EXPECT_TRUE(together->pixels == apart->pixels);
    int drawn = 0;
    for (uint32_t y = 0; y < 96; ++y)
        for (uint32_t x = 0; x < 128; ++x) drawn += pixelAt(*together, x, y)[3] > 0;
    EXPECT_GT(drawn, 500);
}

} // namespace
} // namespace ts2::test

namespace ts2::test {
namespace {

// The build tools' highlight: its two rows map a world point to the picture's coordinates, so the
// picture covers the one tile (or wall step) they name; everything else of the selected floor
// level, or of the selected instance, is drawn as it would be without a selection.
TEST_F(GpuTest, TheBuildSelectionLaysItsPictureOnTheTileItsRowsMapAlone) {
    scene::Scene s;
    s.textures = {plainTexture(4, 4, {128, 128, 128, 255}), plainTexture(4, 4, {60, 200, 255, 255})};
    scene::Material floorMaterial = unlitColour({1, 1, 1, 1});
    floorMaterial.texture = 0;
    s.materials = {floorMaterial};
    scene::MeshPart part;
    part.material = 0;
    for (auto [x, y] : {std::pair{-2.f, -2.f}, {2.f, -2.f}, {2.f, 2.f}, {-2.f, 2.f}}) {
        part.positions.insert(part.positions.end(), {x, y, 0});
        part.normals.insert(part.normals.end(), {0, 0, 1});
        part.uvs.insert(part.uvs.end(), {x / 4, y / 4});
    }
    part.indices = {0, 1, 2, 0, 2, 3};
    scene::Mesh floor;
    floor.parts = {part};
    s.meshes = {floor};
    placeEachMesh(s);
    s.instances[0].kind = scene::instance_kind::floor;
    r().setScene(r().prepareScene(s));
    render::Camera cam;
    cam.eye = {0, 0.01f, 8};
    cam.target = {0, 0, 0};
    cam.far = 100;
    const auto pixelOver = [&](const scene::Image& picture, float x, float y) {
        // Projects with the same 64 x 64 size as the picture and cuts to whole pixels, so the test
        // can name points on the ground instead of columns and rows.
        const auto p = cam.project(64, 64, {x, y, 0});
        return pixelAt(picture, uint32_t(p[0]), uint32_t(p[1]));
    };
    const std::array<int, 4> grey{128, 128, 128, 255}, picked{60, 200, 255, 255};
    struct Case {
        const char* what;
        int32_t kind;
        int32_t level;
        bool shown;
    };
    for (const Case& c : {Case{"the floor level", 0, 0, true}, Case{"the floor instance", 1, 0, true},
                          Case{"another floor level", 0, 1, false}}) {
        SCOPED_TRACE(c.what);
        render::BuildSelection selection;
        selection.kind = c.kind;
        selection.level = c.level;
        // Set in all the cases, but it decides in the second, where kind is 1. Kind 0 goes by the
        // level, and as the floor is on level 0, level 1 selects nothing.
        selection.instance = 0;
        selection.texture = 1;
        // The tile from (1, 0) to (2, 1): u = x - 1, v = y.
        selection.colour0 = {1, 0, 0, -1};
        // With these rows the point (1.5, 0.5) gives (0.5, 0.5), inside the picture. (0.5, 0.5)
        // gives u = -0.5 and (1.5, 1.5) gives v = 1.5, both outside, so they stay grey and the
        // picture neither repeats nor smears over the floor.
        selection.colour1 = {0, 1, 0, 0};
        r().setBuildSelection(selection);
        const auto shot = r().drawPicture(cam, 64, 64);
        ASSERT_TRUE(shot);
        expectNear(pixelOver(*shot, 1.5f, 0.5f), c.shown ? picked : grey, 2);
        for (const auto& [x, y] : {std::pair{-1.5f, -1.5f}, {0.5f, 0.5f}, {1.5f, 1.5f}, {-0.5f, 1.5f}})
            expectNear(pixelOver(*shot, x, y), grey, 2);
    }
    r().setBuildSelection(std::nullopt);
}

} // namespace
} // namespace ts2::test

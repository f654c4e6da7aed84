/*
 * Draws small scenes and compares chosen pixels with the colours worked out from their textures,
 * within a tolerance. The PictureTest cases use the shared renderer, so they put back or replace
 * the state they change before the next test runs. The Construction cases make renderers of their
 * own on a second window, to check a failed construction and the making of pipelines on demand;
 * they don't use the GpuTest fixture and so empty the message list themselves.
 */
#include "gpu_fixture.hpp"

#include "support/temp_folder.hpp"

#include <fstream>

namespace ts2::test {
namespace {

using render::SdlGpuRenderer;

// RGB565 (25, 10, 5): a reddish (206, 40, 41) once decoded.
constexpr uint16_t kReddish = uint16_t((25 << 11) | (10 << 5) | 5);

scene::Scene unlitCubeScene(scene::Image texture) {
    scene::Scene s;
    s.textures.push_back(std::move(texture));
    scene::Material m;
    m.name = "cube";
    m.texture = 0;
    // Unlit, so the pixels can be compared with the texture's own colour, without any shading.
    m.unlit = true;
    s.materials.push_back(m);
    s.meshes.push_back(cubeMesh(0));
    scene::Instance inst;
    inst.mesh = 0;
    s.instances.push_back(inst);
    return s;
}

void expectNear(std::array<int, 4> got, std::array<int, 4> want, int tolerance) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[size_t(c)], want[size_t(c)], tolerance) << "channel " << c;
}

using PictureTest = GpuTest;

TEST_F(PictureTest, UnlitDxt1CubeInAPictureAndAScreenshot) {
    r().setScene(r().prepareScene(unlitCubeScene(dxt1Texture(kReddish))));
    const auto picture = r().drawPicture(cameraLookingAtOrigin(), 128, 128);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 128u);
    ASSERT_EQ(picture->height, 128u);
    // 25 * 255 / 31 is about 206, 10 * 255 / 63 about 40 and 5 * 255 / 31 about 41. The texture's
    // RGBA pixels are pure green, so this colour shows that the compressed blocks were uploaded.
    expectNear(pixelAt(*picture, 64, 64), {206, 40, 41, 255}, 6);
    // The corners miss the cube: a picture leaves them fully transparent, whereas the screenshot
    // below fills them with the clear colour.
    for (auto [x, y] : {std::pair{0u, 0u}, {127u, 0u}, {0u, 127u}, {127u, 127u}})
        expectNear(pixelAt(*picture, x, y), {0, 0, 0, 0}, 0);

    TempFolder folder;
    const auto path = folder / "shot.png";
    r().setClearColor(0.2f, 0.4f, 0.6f);
    ASSERT_TRUE(r().saveScreenshot(cameraLookingAtOrigin(), 128, 128, path));
    scene::Image const shot = loadPng(path);
    ASSERT_EQ(shot.width, 128u);
    ASSERT_EQ(shot.height, 128u);
    expectNear(pixelAt(shot, 64, 64), {206, 40, 41, 255}, 6);
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153.
    expectNear(pixelAt(shot, 0, 0), {51, 102, 153, 255}, 2);
    expectNear(pixelAt(shot, 127, 127), {51, 102, 153, 255}, 2);
    // The renderer outlives this test, so the clear colour set above must not carry over to the
    // next one.
    r().setClearColor(0.17f, 0.18f, 0.19f);
}

TEST_F(PictureTest, TexturesUploadedInBatchesThroughKeptChunks) {
    // Six 1024 x 1024 textures, 24 MiB: more than one staging chunk and several submitted batches.
    scene::Scene s;
    for (uint8_t i = 0; i < 6; ++i) s.textures.push_back(plainTexture(1024, 1024, {uint8_t(40 * i), 200, 90, 255}));
    scene::Material m;
    m.name = "cube";
    // The last texture, whose red is 40 * 5 = 200. The others have 0 to 160, so a mixed-up or
    // unfinished upload would show in the pixel.
    m.texture = 5;
    m.unlit = true;
    s.materials.push_back(m);
    s.meshes.push_back(cubeMesh(0));
    scene::Instance inst;
    inst.mesh = 0;
    s.instances.push_back(inst);
    // The second round uploads with a chunk already kept from the first, and must end with the
    // same count.
    for (int load = 0; load < 2; ++load) {
        r().setScene(r().prepareScene(s));
        const auto picture = r().drawPicture(cameraLookingAtOrigin(), 64, 64);
        ASSERT_TRUE(picture);
        expectNear(pixelAt(*picture, 32, 32), {200, 200, 90, 255}, 3);
        // One chunk waits for the next upload; the others went back to the driver.
        EXPECT_EQ(r().stagingChunksKept(), 1u);
    }
    // Replaces the scene, so the large textures don't stay in the shared renderer's scene for
    // later tests.
    r().setScene(r().prepareScene(scene::Scene{}));
}

TEST_F(PictureTest, UnusableSizesGiveNoPicture) {
    EXPECT_FALSE(r().drawPicture(cameraLookingAtOrigin(), 0, 64));
    EXPECT_FALSE(r().drawPicture(cameraLookingAtOrigin(), 8193, 4));
}

TEST(Construction, WithoutTheSceneFragmentShaderThrowsAndLeavesNoDevice) {
    TempFolder folder;
    for (const auto& entry : std::filesystem::directory_iterator(GpuWorld::shaderFolder()))
        if (entry.path().filename() != "scene.frag.spv")
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename().string());
    SDL_Window* window = SDL_CreateWindow("second", 64, 64, 0);
    ASSERT_NE(window, nullptr);
    std::string message;
    try {
        // If nothing is thrown, the message stays empty and the comparison below fails.
        SdlGpuRenderer second(window, folder.path());
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "can't read " + (folder / "scene.frag.spv").string());
    // The window is free again: a renderer can claim it.
    EXPECT_NO_THROW({ SdlGpuRenderer third(window, GpuWorld::shaderFolder()); });
    SDL_DestroyWindow(window);
    // The failed construction may have logged GPU messages; they are dropped here because no
    // fixture does it for this test.
    GpuWorld::takeMessages();
}

TEST(Construction, MakesEachPipelineWhenADrawFirstNeedsIt) {
    SDL_Window* window = SDL_CreateWindow("lazy", 64, 64, 0);
    ASSERT_NE(window, nullptr);
    {
        // The inner scope destroys this renderer before its window is destroyed.
        SdlGpuRenderer fresh(window, GpuWorld::shaderFolder());
        EXPECT_EQ(fresh.pipelinesMade(), 0u);
        // A menu-like frame: one sprite over an empty scene, no world.
        scene::Image picture = plainTexture(2, 2, {0, 0, 255, 255});
        // The sprite below finds this picture by the number 3. The renderer is handed a pointer,
        // and the image lives until the end of the scope.
        fresh.setPictures({{3, &picture}});
        render::Sprite sprite;
        sprite.x1 = 16;
        sprite.y1 = 16;
        sprite.picture = 3;
        fresh.setSprites({sprite}, true);
        fresh.setClearColor(0, 0, 0);
        TempFolder folder;
        ASSERT_TRUE(fresh.saveScreenshot(cameraLookingAtOrigin(), 32, 32, folder / "menu.png"));
        expectNear(pixelAt(loadPng(folder / "menu.png"), 4, 4), {0, 0, 255, 255}, 1);
        const std::size_t sprites = fresh.pipelinesMade();
        // A range and not an exact count, so the test fixes when pipelines are made without fixing
        // how the sprite is drawn.
        EXPECT_GE(sprites, 1u);
        EXPECT_LE(sprites, 3u);
        // The same frame again makes none; a world frame makes what its parts draw with.
        ASSERT_TRUE(fresh.saveScreenshot(cameraLookingAtOrigin(), 32, 32, folder / "again.png"));
        EXPECT_EQ(fresh.pipelinesMade(), sprites);
        fresh.setSprites({}, true);
        fresh.setScene(fresh.prepareScene(unlitCubeScene(dxt1Texture(kReddish))));
        const auto cube = fresh.drawPicture(cameraLookingAtOrigin(), 128, 128);
        ASSERT_TRUE(cube);
        expectNear(pixelAt(*cube, 64, 64), {206, 40, 41, 255}, 6);
        EXPECT_GT(fresh.pipelinesMade(), sprites);
        EXPECT_LT(fresh.pipelinesMade(), 12u);
    }
    SDL_DestroyWindow(window);
    GpuWorld::takeMessages();
}

} // namespace
} // namespace ts2::test

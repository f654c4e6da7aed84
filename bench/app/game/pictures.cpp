// The engine's share of the Sims' pictures, with a renderer that has no device and answers every
// picture with a plain one at once: a stick Sim of some 9,000 triangles on the sample skeleton
// "auskel" in a 256 x 256 UI portrait, the 512 x 512 ground shadow of two of them seen from the
// sample's family picture stage, and the family picture of the two in the couple's poses with
// that shadow; the whole family picture of a lot save, the couple's actors made from their
// character files on the game's lot 1, drawn, encoded and put into N001's family pictures
// package. The same portrait and family picture are also drawn by the real renderer (run them
// under Xvfb with the software Vulkan driver for the lavapipe totals; without a display they are
// skipped). The sample install maker is ORVANE_SAMPLE_MAKER, else the one built beside this
// benchmark.

#include "app/game/family_picture.hpp"
#include "app/game/family_shadow.hpp"
#include "app/game/game.hpp"
#include "app/game/sim_pictures.hpp"
#include "app/start_up.hpp"
#include "platform/platform_window.hpp"
#include "scene/animation_cache.hpp"
#include "scene/assets.hpp"
#include "scene/portrait_stages.hpp"
#include "scene/sim_pictures.hpp"
#include "support/render_state_only.hpp"
#include "support/stick_sim.hpp"

#include "lot_frame_setup.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace scene = ts2::scene;

// Pictures are one grey, premultiplied, and cost nothing.
struct NoDevice : ts2::test::StateOnly {
    std::optional<Image> drawPicture(const ts2::render::Camera&, unsigned width, unsigned height,
                                     std::optional<scene::ObjectLighting>) override {
        Image image;
        image.width = width;
        image.height = height;
        image.pixels.assign(std::size_t(width) * height * 4, 96);
        return image;
    }
};

struct Pictures {
    fs::path root;
    std::unique_ptr<scene::Assets> assets;
    std::unique_ptr<scene::AnimationCache> animations;
    std::optional<scene::FamilyPictureStage> stage;
    scene::Scene scene;
    std::vector<app::PictureActor> actors;
    NoDevice noDevice;
    ts2::render::IRenderer* renderer = &noDevice;
    std::unique_ptr<ts2::platform::Window> window;
    std::unique_ptr<ts2::render::IRenderer> device;

    ~Pictures() {
        device.reset();
        window.reset();
        animations.reset();
        assets.reset();
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }

    bool make(benchmark::State& state) {
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        const char* env = std::getenv("ORVANE_SAMPLE_MAKER");
        const fs::path maker = env ? fs::path(env) : self.parent_path() / "tools" / "orvane-sample-install";
        root = fs::temp_directory_path() / ("orvane-pictures-" + std::to_string(::getpid()));
        fs::remove_all(root);
        if (std::system(("\"" + maker.string() + "\" \"" + root.string() + "\" >/dev/null").c_str()) != 0) {
            state.SkipWithError("the sample install could not be made");
            return false;
        }
        assets = std::make_unique<scene::Assets>(root / "install");
        animations = std::make_unique<scene::AnimationCache>(*assets);
        stage = scene::neighborhoodPortraitSetup(*assets, "A");
        const auto rig = std::make_shared<const scene::Rig>(scene::loadRig(*assets, "auskel"));
        if (!stage || rig->bones.empty()) {
            state.SkipWithError("the sample has no family picture stage or no auskel");
            return false;
        }
        scene.materials.resize(2);
        const char* const poses[] = {"a2a-couple-simA-portraitPose-kissCheek",
                                     "a2a-couple-simB-portraitPose-kissCheek"};
        for (int i = 0; i < 2; ++i) {
            app::PictureActor picture;
            ts2::test::addStickSim(scene, picture.actor, rig, 0, 6);
            picture.actor.id = std::uint32_t(i + 1);
            picture.animation = poses[i];
            scene.instances.back().placement = scene::Transform::fromPositionYaw(i ? 0.4f : -0.4f, 0, 0, 0);
            scene.actors.push_back(picture.actor);
            actors.push_back(std::move(picture));
        }
        return true;
    }

    // The same with the SDL GPU renderer on a hidden window, the scene handed to it.
    bool makeDrawn(benchmark::State& state) {
        if (!make(state)) return false;
        ::setenv("SDL_AUDIO_DRIVER", "dummy", 0);
        if (!ts2::platform::init()) {
            state.SkipWithError("the platform layer could not start");
            return false;
        }
        ts2::platform::WindowOptions options;
        options.width = 640;
        options.height = 480;
        options.hidden = true;
        try {
            device = app::openRenderer(
                window, ts2::render::RendererKind::SdlGpu, options,
                fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "shaders", true);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return false;
        }
        renderer = device.get();
        renderer->setScene(renderer->prepareScene(scene));
        return true;
    }
};

void BM_UiPortrait256(benchmark::State& state) {
    Pictures p;
    if (!p.make(state)) return;
    std::mt19937 random(7);
    for (auto _ : state) {
        auto picture = app::drawUiPosePicture(p.scene, *p.renderer, *p.animations, p.actors[0].actor, random);
        if (!picture) {
            state.SkipWithError("no portrait was drawn");
            return;
        }
        benchmark::DoNotOptimize(picture->rgba.data());
    }
    state.counters["triangles"] =
        double(p.scene.meshes[0].parts[0].indices.size() / 3 + p.scene.meshes[0].parts[1].indices.size() / 3);
}
BENCHMARK(BM_UiPortrait256)->Unit(benchmark::kMillisecond);

void BM_FamilyGroundShadow512(benchmark::State& state) {
    Pictures p;
    if (!p.make(state)) return;
    const scene::Scene& s = p.scene;
    app::FamilyBox box = app::emptyFamilyBox();
    std::vector<float> casters;
    for (const app::PictureActor& picture : p.actors) {
        const auto clip = p.animations->rigAnimation(picture.actor.rig, picture.animation, 0);
        scene::PicturePose pose;
        if (!scene::casPicturePose(s, picture.actor, clip.get(), pose)) continue;
        for (const auto& bones : pose.bones) {
            const scene::Instance& instance = s.instances[bones.instance];
            if (const scene::Mesh* mesh = s.meshAt(instance.mesh)) {
                app::familyMeshBounds(box, *mesh, bones.transforms, instance.placement);
                app::appendCasterTriangles(casters, *mesh, bones.transforms, instance.placement);
            }
        }
    }
    const auto projection = app::familyShadowProjection(box);
    if (!projection) {
        state.SkipWithError("the Sims give no shadow box");
        return;
    }
    const auto& camera = p.stage->camera;
    const ts2::tga::Pixels drawn{512, 512, std::vector<std::uint8_t>(512 * 512 * 4, 96)};
    for (auto _ : state) {
        ts2::tga::Pixels picture = drawn;
        const auto mask = app::blurShadowMask(app::rasterShadowMask(casters, *projection));
        app::castFamilyShadow(picture, camera.eye, camera.target, camera.up, camera.verticalFov, *projection, mask);
        benchmark::DoNotOptimize(picture.rgba.data());
    }
    state.counters["triangles"] = double(casters.size() / 9);
}
BENCHMARK(BM_FamilyGroundShadow512)->Unit(benchmark::kMillisecond);

void BM_FamilyPicture(benchmark::State& state) {
    Pictures p;
    if (!p.make(state)) return;
    for (auto _ : state) {
        auto picture = app::drawFamilyPicture(p.scene, *p.renderer, *p.animations, p.actors, *p.stage);
        if (!picture) {
            state.SkipWithError("no family picture was drawn");
            return;
        }
        benchmark::DoNotOptimize(picture->rgba.data());
    }
}
BENCHMARK(BM_FamilyPicture)->Unit(benchmark::kMillisecond);

// writeFamilyPicture of the game on lot 1: the package read and taken apart, the layout, stage
// and actors made, drawn without a device, the shadow cast, the picture encoded and the package
// put together again.
void BM_FamilyPictureWithPackage(benchmark::State& state) {
    NoDevice renderer;
    bench_lot::EnteredLot lot;
    if (!bench_lot::enterWithoutDevice(state, renderer, lot)) return;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto written = lot.game->writeFamilyPicture();
        if (!written) {
            state.SkipWithError("no family picture was written");
            return;
        }
        bytes = written->second.size();
        benchmark::DoNotOptimize(written->second.data());
    }
    state.counters["package bytes"] = double(bytes);
}
BENCHMARK(BM_FamilyPictureWithPackage)->Unit(benchmark::kMillisecond);

void BM_UiPortrait256Drawn(benchmark::State& state) {
    Pictures p;
    if (!p.makeDrawn(state)) return;
    std::mt19937 random(7);
    for (auto _ : state) {
        auto picture = app::drawUiPosePicture(p.scene, *p.renderer, *p.animations, p.actors[0].actor, random);
        if (!picture) {
            state.SkipWithError("no portrait was drawn");
            return;
        }
        benchmark::DoNotOptimize(picture->rgba.data());
    }
}
BENCHMARK(BM_UiPortrait256Drawn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FamilyPictureDrawn(benchmark::State& state) {
    Pictures p;
    if (!p.makeDrawn(state)) return;
    for (auto _ : state) {
        auto picture = app::drawFamilyPicture(p.scene, *p.renderer, *p.animations, p.actors, *p.stage);
        if (!picture) {
            state.SkipWithError("no family picture was drawn");
            return;
        }
        benchmark::DoNotOptimize(picture->rgba.data());
    }
}
BENCHMARK(BM_FamilyPictureDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

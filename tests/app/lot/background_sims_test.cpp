// The background Sim loader: results spaced 1.3 s apart by an injected clock, one job per neighbor
// however often asked, the items of evicted results sent with the next one taken, and a
// destructor that ends after the job being built.

#include "app/lot/background_sims.hpp"

#include "../../sim/small_install.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using app::BackgroundSims;

constexpr std::int64_t kSecond = 1'000'000'000;

// Waits (many seconds at most) until the condition holds.
template <class F>
bool eventually(F&& f) {
    for (int i = 0; i < 30'000; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return f();
}

// A build that makes one mesh with a material and a texture per neighbor, and one shared mesh
// (with its material and texture) that every neighbor uses, as visitors share a hair.
struct FakeBuilds {
    ts2::test::SmallInstall install;
    std::atomic<std::int64_t> now{0};
    std::atomic<bool> open{true}; // builds wait while it is false

    BackgroundSims::Clock clock() {
        return [this] { return now.load(); };
    }
    BackgroundSims::Builder builder() {
        return [this](BackgroundSims& loader, const BackgroundSims::Job& job) {
            while (!open && !loader.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!loader.builder) {
                loader.assets = std::make_unique<ts2::scene::Assets>(install.install);
                loader.builder = std::make_unique<ts2::scene::SceneBuilder>(*loader.assets);
                addMesh(loader, "shared");
            }
            if (job.neighborId < 0) throw std::runtime_error("damaged character file");
            auto& scene = loader.builder->scene;
            const std::size_t count = scene.instances.size();
            const std::int32_t own = addMesh(loader, "neighbor " + std::to_string(job.neighborId));
            BackgroundSims::BuiltSim result;
            result.characterFile = job.characterFile;
            for (const std::int32_t mesh : {own, 0}) {
                ts2::scene::Instance instance;
                instance.mesh = mesh;
                scene.instances.push_back(instance);
                result.actor.parts.push_back({scene.instances.size() - 1, {}});
            }
            loader.collect(result, count);
            result.built = true;
            return result;
        };
    }
    static std::int32_t addMesh(BackgroundSims& loader, const std::string& name) {
        auto& scene = loader.builder->scene;
        ts2::scene::Image image;
        image.width = image.height = 1;
        image.pixels = {1, 2, 3, 4};
        scene.textures.push_back(image);
        ts2::scene::Material material;
        material.texture = static_cast<std::int32_t>(scene.textures.size() - 1);
        scene.materials.push_back(material);
        ts2::scene::Mesh mesh;
        mesh.name = name;
        mesh.parts.resize(1);
        mesh.parts[0].material = static_cast<std::int32_t>(scene.materials.size() - 1);
        scene.meshes.push_back(mesh);
        return static_cast<std::int32_t>(scene.meshes.size() - 1);
    }
};

std::filesystem::path fileOf(std::int16_t id) { return "Characters/N001_User" + std::to_string(id) + ".package"; }

std::set<std::string> meshNames(const BackgroundSims::BuiltSim& result) {
    std::set<std::string> names;
    for (const auto& [index, mesh] : result.meshes) names.insert(mesh.name);
    return names;
}

TEST(BackgroundSims, SpacesResultsAndAsksOnceForANeighbor) {
    FakeBuilds fake;
    BackgroundSims loader(fake.install.install, fake.clock(), fake.builder());
    fake.open = false; // the builds wait until every neighbor was asked for twice
    for (std::int16_t id = 1; id <= 3; ++id) {
        EXPECT_FALSE(loader.request(id, fileOf(id), {}));
        EXPECT_FALSE(loader.request(id, fileOf(id), {})) << "asked twice before the build ends";
        EXPECT_TRUE(loader.isLoading(id));
    }
    fake.open = true;
    ASSERT_TRUE(eventually([&] { return loader.buildsFinished() == 3; }));
    EXPECT_EQ(loader.buildsFinished(), 3u) << "one job a neighbor";
    // All three finished at once; they turn ready 1.3 s apart.
    const std::int64_t steps[] = {0, 1'300'000'000 - 1, 1'300'000'000, 2'600'000'000, 3'900'000'000};
    const bool ready[][3] = {
        {false, false, false}, {false, false, false}, {true, false, false}, {true, true, false}, {true, true, true}};
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        fake.now = steps[step];
        for (std::int16_t id = 1; id <= 3; ++id)
            EXPECT_EQ(loader.request(id, fileOf(id), {}), ready[step][id - 1]) << steps[step] << " ns, neighbor " << id;
    }
    EXPECT_EQ(loader.buildsFinished(), 3u);

    // Another character file than the result's: nothing taken, the result stays.
    EXPECT_FALSE(loader.take(2, fileOf(9)));
    const auto second = loader.take(2, fileOf(2));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->built);
    EXPECT_EQ(second->instances.size(), 2u);
    ASSERT_EQ(second->actor.parts.size(), 2u);
    EXPECT_EQ(second->actor.parts[0].instance, 0u);
    EXPECT_EQ(second->actor.parts[1].instance, 1u);
    EXPECT_FALSE(loader.take(2, fileOf(2))) << "taken once";
}

TEST(BackgroundSims, SendsEveryItemOnceEvenFromEvictedResults) {
    FakeBuilds fake;
    BackgroundSims loader(fake.install.install, fake.clock(), fake.builder());
    for (std::int16_t id = 1; id <= 17; ++id) loader.request(id, fileOf(id), {});
    ASSERT_TRUE(eventually([&] { return loader.buildsFinished() == 17; }));
    // The 17th result evicted the first, which carried the shared mesh.
    fake.now = 100 * kSecond;
    EXPECT_FALSE(loader.take(1, fileOf(1)));
    loader.keep(5);
    const auto fifth = loader.take(5, fileOf(5));
    ASSERT_TRUE(fifth);
    // The evicted items come first (the first neighbor's own and the shared one), then what
    // every other held result carries, so a later result refers only to items already sent.
    std::set<std::string> names = meshNames(*fifth);
    EXPECT_TRUE(names.contains("shared"));
    EXPECT_TRUE(names.contains("neighbor 1"));
    for (std::int16_t id = 2; id <= 17; ++id) EXPECT_TRUE(names.contains("neighbor " + std::to_string(id))) << id;
    EXPECT_EQ(fifth->materials.size(), names.size());
    EXPECT_EQ(fifth->images.size(), names.size());
    const auto sixth = loader.take(6, fileOf(6));
    ASSERT_TRUE(sixth);
    EXPECT_TRUE(sixth->meshes.empty()) << "everything went with the first result taken";
    EXPECT_EQ(sixth->instances.size(), 2u);
}

TEST(BackgroundSims, KeepsAFailedBuildAsAResultWithoutAnActor) {
    FakeBuilds fake;
    BackgroundSims loader(fake.install.install, fake.clock(), fake.builder());
    loader.request(-2, fileOf(2), {});
    ASSERT_TRUE(eventually([&] { return loader.buildsFinished() == 1; }));
    fake.now = 2 * kSecond;
    EXPECT_TRUE(loader.request(-2, fileOf(2), {})) << "a failed build is ready from its time on";
    const auto failed = loader.take(-2, fileOf(2));
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->built);
    ASSERT_EQ(failed->notes.size(), 1u);
    EXPECT_EQ(failed->notes[0], "its look can't be read: damaged character file");
}

TEST(BackgroundSims, EndsAfterTheJobBeingBuilt) {
    FakeBuilds fake;
    std::atomic<int> started{0};
    auto builds = fake.builder();
    {
        BackgroundSims loader(fake.install.install, fake.clock(),
                              [&](BackgroundSims& self, const BackgroundSims::Job& job) {
                                  ++started;
                                  // The first build runs on until the destructor asks the worker to stop.
                                  while (!self.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  return builds(self, job);
                              });
        for (std::int16_t id = 1; id <= 3; ++id) loader.request(id, fileOf(id), {});
        ASSERT_TRUE(eventually([&] { return started == 1; }));
    }
    EXPECT_EQ(started, 1) << "queued jobs are dropped";
}

} // namespace

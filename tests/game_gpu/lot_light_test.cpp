// The lot light on the sample's lot 1: the first light of its scene and what it leaves in it,
// lights gathered, worked out aside and put twice, and the daylight on the renderer's stored
// state under a clock the test turns itself (day periods, lamps, rooms, 18:00); then the lot
// viewer's pictures in a child process, read at points its camera projects: the house's shadow on
// the ground, the lamp's room against the other, and the night against the day.

#include "app/camera/orbit.hpp"
#include "app/lot/load_simulation.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/lot_light.hpp"
#include "content/lot_heights.hpp"
#include "content/lot_reader.hpp"
#include "formats/tga.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_lighting_settings.hpp"
#include "scene/lot_scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"

#include "../support/render_state_only.hpp"
#include "game_fixture.hpp"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <thread>

namespace {

namespace fs = std::filesystem;
using game_test::recentLog;
using game_test::sampleRoot;

// The renderer's stored state, counting the lot light's calls.
struct Recorder : ts2::test::StateOnly {
    int lotLights = 0, nextLights = 0, cubes = 0;
    std::vector<std::int32_t> lastPictures;
    float blend = 1;
    void setLotLight(const Scene&, const std::vector<int32_t>& pictures, bool keep) override {
        ++lotLights;
        lastPictures = pictures;
        EXPECT_TRUE(keep);
    }
    void setNextLotLight(const std::map<int32_t, Image>&) override { ++nextLights; }
    void setLightBlend(float t) override { blend = t; }
    void setLightMapImages(const std::vector<Image>&) override { ++cubes; }
};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Lot 1 of the sample built into a scene and lit as the game's lot job lights it.
struct LotOne {
    fs::path install, package;
    std::unique_ptr<ts2::scene::Assets> assets;
    ts2::content::Lot lot;
    ts2::scene::Scene scene;
    std::shared_ptr<const app::LotLightBase> base;
    std::string environment;
    float ground = 0; // the ground's height at the lot's middle

    LotOne() {
        const fs::path root = sampleRoot();
        if (root.empty()) return;
        install = root / "install";
        package = root / "save" / "The Sims 2" / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
        assets = std::make_unique<ts2::scene::Assets>(install);
        lot = ts2::content::readLot(package);
        ground = ts2::content::Heights::fromLot(lot).nearest(lot.groundLevelIndex(), 10, 10);
        ts2::scene::SceneBuilder builder(*assets);
        ts2::scene::lotscene::buildLotScene(builder, lot, package.string(), false);
        environment = app::lotLightingEnvironment(assets->lighting, lot);
        base = app::lightLot(*assets, builder.scene, lot, package, environment, true);
        scene = std::move(builder.scene);
    }
};

#define NEED_SAMPLE(l)                                                                                                 \
    if (!(l).assets) GTEST_SKIP() << "no sample maker (ORVANE_SAMPLE_MAKER)"

TEST(LotLightOnLotOne, TheFirstLightAndWhatItLeavesInTheScene) {
    const std::size_t before = count(recentLog(), "lot light (day): 0 lamps, 3 windows and doors, 2 rooms in ");
    LotOne l;
    NEED_SAMPLE(l);
    EXPECT_EQ(l.environment, "day");
    ASSERT_TRUE(l.base);
    EXPECT_EQ(count(recentLog(), "lot light (day): 0 lamps, 3 windows and doors, 2 rooms in "), before + 1);
    const auto& s = l.scene;
    ASSERT_TRUE(s.lighting);
    ASSERT_TRUE(s.shadowSun);
    ASSERT_TRUE(s.objectShadowLayout);
    EXPECT_TRUE(s.objectLighting);
    EXPECT_TRUE(s.objectSun);
    ASSERT_TRUE(s.roomAt);
    EXPECT_EQ(s.roomAt(0, 10, 10), 1);
    EXPECT_EQ(s.roomAt(0, 13, 9), 2);
    EXPECT_EQ(s.roomAt(0, 2, 2), 0);
    EXPECT_FALSE(s.litGround); // no bounce light without --bounce-light
    ASSERT_TRUE(s.lotLightMaps);
    EXPECT_GE(s.lotLightMaps->texture, 0); // the margin light map
    EXPECT_EQ(l.base->lightPassingWallTypes.count(29), 0u);
    EXPECT_EQ(l.base->lightPassingWallTypes.count(301), 1u); // the stuff pack's walls.txt: blocksLight false
    // The ground beside the house is lit by the sun, a tile inside it by its rooms.
    const auto& map = s.textures[std::size_t(s.lotLightMaps->levelTextures[std::size_t(-s.lotLightMaps->firstLevel)])];
    const auto texel = [&](float x, float y) {
        return &map.pixels[(std::size_t(8 * y) * map.width + std::size_t(8 * x)) * 4];
    };
    EXPECT_EQ(texel(2.5f, 2.5f)[3], 255); // open ground in full sun
    // Every object of the room is lit by its room's record.
    for (const auto& inst : s.instances)
        if (inst.objectId != 0 && inst.kind == ts2::scene::instance_kind::object && s.meshAt(inst.mesh) &&
            s.roomAt(0, inst.placement.at(0, 3), inst.placement.at(1, 3)) == 1)
            EXPECT_TRUE(inst.lightingIndex >= 0 || !inst.lightingIndexes.empty()) << inst.name;
    // The chair out in the yard throws its sun shadow as a picture, the one indoors by its shadow
    // meshes or not at all; the layout holds the pictures of the yard's two objects, the chair's over
    // the ground round it (the swing's is the other).
    const auto chair = [&](std::int32_t id) -> const ts2::scene::Instance* {
        for (const auto& inst : s.instances)
            if (inst.objectId == id && inst.kind == ts2::scene::instance_kind::object) return &inst;
        return nullptr;
    };
    ASSERT_TRUE(chair(1) && chair(10));
    EXPECT_EQ(chair(10)->shadowKind, 2);
    EXPECT_NE(chair(1)->shadowKind, 2);
    ASSERT_EQ(s.objectShadowLayout->objects.size(), 2u);
    const auto& objects = s.objectShadowLayout->objects;
    const auto yardChair =
        std::find_if(objects.begin(), objects.end(), [](const ts2::scene::objectshadow::ShadowObject& o) {
            return o.groundRect[0] <= 18.5f && o.groundRect[1] >= 18.5f;
        });
    ASSERT_NE(yardChair, objects.end());
    const auto& rect = yardChair->groundRect;
    EXPECT_LE(rect[0], 18.5f);
    EXPECT_GE(rect[1], 18.5f);
    EXPECT_LE(rect[2], 18.5f);
    EXPECT_GE(rect[3], 18.5f);

    // No light-map block: no base, nothing logged; an environment spelled otherwise; none at all.
    ts2::scene::Scene bare;
    const std::size_t lines = count(recentLog(), "lot light");
    EXPECT_FALSE(app::lightLot(*l.assets, bare, l.lot, l.package, "day", true));
    EXPECT_EQ(count(recentLog(), "lot light"), lines);
    ts2::scene::Scene copy = l.scene;
    EXPECT_TRUE(app::lightLot(*l.assets, copy, l.lot, l.package, "DAY", true));
    EXPECT_NE(recentLog().rfind("lot light (day): "), std::string::npos);
    EXPECT_FALSE(app::lightLot(*l.assets, copy, l.lot, l.package, "nosuchtime", true));
}

TEST(LotLightOnLotOne, ALightPutTwiceReportsNoPictures) {
    LotOne l;
    NEED_SAMPLE(l);
    auto light = app::gatherLotLight(*l.assets, l.base, "night", {}, {});
    ASSERT_TRUE(light);
    app::workOutInOwnScene(*light);
    ASSERT_TRUE(light->workedOut);
    std::map<std::int32_t, ts2::scene::Image> replaced;
    const auto first = app::putLotLight(l.scene, *light, {}, &replaced);
    EXPECT_FALSE(first.pictures.empty());
    EXPECT_EQ(replaced.size(), first.pictures.size());
    replaced.clear();
    const auto second = app::putLotLight(l.scene, *light, {}, &replaced);
    EXPECT_TRUE(second.pictures.empty());
    EXPECT_TRUE(replaced.empty());
    // Without a map every light-map picture of its size is reported, changed or not.
    const auto all = app::putLotLight(l.scene, *light, {}, nullptr);
    const auto indexes = app::lightMapPictureIndexes(*l.scene.lotLightMaps);
    EXPECT_EQ(all.pictures.size(),
              std::size_t(std::count_if(indexes.begin(), indexes.end(), [](std::int32_t i) { return i >= 0; })));
    // The lamp stays dark in a light gathered without lamp levels; the light-map function is set.
    EXPECT_TRUE(l.scene.objectLighting);
    EXPECT_FALSE(app::putLotLight(l.scene, app::LotLight{}, {}, nullptr).environmentCubeSet);
}

TEST(LotLightOnLotOne, LightsOfOneBaseWorkedOutAtOnceOnThreadsAreEqual) {
    LotOne l;
    NEED_SAMPLE(l);
    // The lights share their base, its covering colours among it, whose caches the work-outs fill.
    std::vector<std::shared_ptr<app::LotLight>> lights;
    for (int i = 0; i < 8; ++i) {
        lights.push_back(app::gatherLotLight(*l.assets, l.base, "day", [](std::uint32_t) { return 1.0f; }, {}));
        ASSERT_TRUE(lights.back());
    }
    std::vector<std::future<void>> work;
    for (auto& light : lights)
        work.push_back(std::async(std::launch::async, [light] { app::workOutInOwnScene(*light); }));
    for (auto& w : work) w.get();
    for (const auto& light : lights) {
        ASSERT_TRUE(light->workedOut);
        ASSERT_EQ(light->scene.textures.size(), lights[0]->scene.textures.size());
        for (std::size_t i = 0; i < light->scene.textures.size(); ++i)
            EXPECT_EQ(light->scene.textures[i].pixels, lights[0]->scene.textures[i].pixels) << i;
        EXPECT_EQ(light->result.rooms.size(), 2u);
    }
}

// The daylight of the shown lot 1 over the renderer's stored state.
struct Shown : LotOne {
    std::unique_ptr<app::LotLife> life;
    Recorder renderer;
    std::vector<std::int16_t> globals;
    std::unique_ptr<app::LotDaylight> daylight;

    Shown() {
        if (!assets) return;
        auto loaded = app::loadSimulation(install, package, 1u, std::nullopt);
        if (!loaded.simulation) return;
        life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
        const auto& g = life->simulation().vm.globals;
        globals.assign(g.begin(), g.end());
        daylight = std::make_unique<app::LotDaylight>(
            base, environment, app::environmentTint(assets->lighting, environment), ts2::scene::Transform{});
    }
    void update(double seconds) { daylight->update(seconds, globals, *assets, scene, renderer, *life); }
    // Updates of no time until the light being worked out is in.
    void settle() {
        const auto start = std::chrono::steady_clock::now();
        update(0);
        while (daylight->working() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            update(0);
        }
        ASSERT_FALSE(daylight->working());
    }
    std::size_t lights() const { return count(recentLog(), "lot light ("); }
};

TEST(LotDaylightOnLotOne, DayPeriodsLampsAndRoomsGatherAgainAndFade) {
    Shown s;
    NEED_SAMPLE(s);
    ASSERT_TRUE(s.life);
    std::size_t n = s.lights();
    // The first update gathers with the lamps on: the lamp and both rooms.
    s.settle();
    EXPECT_EQ(s.lights(), n + 1);
    EXPECT_NE(recentLog().rfind("lot light (day): 1 lamps, 3 windows and doors, 2 rooms in "), std::string::npos);
    EXPECT_EQ(s.renderer.lotLights, 1);
    EXPECT_EQ(s.renderer.blend, 0);
    EXPECT_DOUBLE_EQ(s.daylight->blendTime(), 2.8);
    s.update(1.4);
    EXPECT_DOUBLE_EQ(s.daylight->blend(), 0.5);
    s.update(2.0);
    EXPECT_DOUBLE_EQ(s.daylight->blend(), 1);
    EXPECT_EQ(s.renderer.blend, 1);
    // Nothing changed: nothing gathered.
    n = s.lights();
    for (int i = 0; i < 5; ++i) s.update(0.1);
    EXPECT_FALSE(s.daylight->working());
    EXPECT_EQ(s.lights(), n);

    // Another day period: one gathering, named for the period, and a fade of 2.8 s.
    s.globals[ts2::sim::global::hour] = 19;
    ts2::sim::updateDayPeriod(s.globals);
    s.settle();
    EXPECT_EQ(s.lights(), n + 1);
    EXPECT_EQ(s.daylight->environment(), "night");
    EXPECT_EQ(s.renderer.lotLights, 2);
    for (int i = 0; i < 27; ++i) s.update(0.1);
    EXPECT_LT(s.daylight->blend(), 1);
    s.update(0.1);
    s.update(0.1);
    EXPECT_DOUBLE_EQ(s.daylight->blend(), 1);

    // A lamp's level and a room's light percent each relight.
    auto& world = s.life->simulation().world;
    n = s.lights();
    ASSERT_TRUE(world.object(2));
    world.object(2)->lightLevel = 0.25f;
    s.settle();
    EXPECT_EQ(s.lights(), n + 1);
    world.roomLightPercents = std::map<std::int16_t, std::int16_t>{{1, 0}};
    ++world.roomLightChanges;
    s.settle();
    EXPECT_EQ(s.lights(), n + 2);
    EXPECT_NE(recentLog().rfind("lot light (night): 0 lamps, "), std::string::npos);
}

TEST(LotDaylightOnLotOne, PassingSixInTheEveningLightsTheEvening) {
    Shown s;
    NEED_SAMPLE(s);
    ASSERT_TRUE(s.life);
    s.settle();
    s.daylight->showNow(s.scene, s.renderer, *s.life);
    s.globals[ts2::sim::global::hour] = 18;
    ts2::sim::updateDayPeriod(s.globals);
    const std::size_t failures = count(recentLog(), "failed");
    s.update(0.1);
    s.daylight->showNow(s.scene, s.renderer, *s.life);
    EXPECT_NE(recentLog().rfind("lot light (evening): "), std::string::npos);
    EXPECT_EQ(count(recentLog(), "failed"), failures);
    EXPECT_EQ(s.daylight->environment(), "evening");
    EXPECT_DOUBLE_EQ(s.daylight->blend(), 1);
    ASSERT_TRUE(s.scene.lighting);
}

// --- The viewer's pictures.

struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::string log;
    std::array<float, 3> target{}; // where the shot looked

    const std::uint8_t* at(int x, int y) const { return &rgba[(std::size_t(y) * width + std::size_t(x)) * 4]; }
    static float luminance(const std::uint8_t* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }
};

constexpr float kYaw = -0.785f, kPitch = 0.7f, kDistance = 30;

Picture shot(const LotOne& l, const std::string& name, const std::vector<std::string>& extra) {
    Picture p;
    p.target = {10, 10, l.ground};
    const char* program = std::getenv("ORVANE_PROGRAM");
    if (!program) return p;
    const fs::path dir = sampleRoot() / "shots";
    fs::create_directories(dir);
    const fs::path png = dir / (name + ".png"), log = dir / (name + ".log");
    std::string command =
        fmt::format("timeout 120 \"{}\" --log-folder \"{}\" --no-crash-dialog \"{}\" \"{}\" --shot \"{}\" "
                    "{} {} {} --size 640 480 --target {} {} {}",
                    program, (dir / "logs").string(), l.install.string(), l.package.string(), png.string(), kYaw,
                    kPitch, kDistance, p.target[0], p.target[1], p.target[2]);
    for (const auto& e : extra) command += " " + e;
    command += " > \"" + log.string() + "\" 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream text(log);
    p.log.assign(std::istreambuf_iterator<char>(text), {});
    std::ifstream file(png, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    const auto decoded = ts2::tga::decodeImage(std::as_bytes(std::span(bytes)), 4096);
    if (decoded) {
        p.width = std::uint32_t(decoded->width);
        p.height = std::uint32_t(decoded->height);
        p.rgba = decoded->rgba;
    }
    return p;
}

ts2::render::Camera viewerCamera(const std::array<float, 3>& target) {
    app::Orbit orbit;
    orbit.target = target;
    orbit.yaw = kYaw;
    orbit.pitch = kPitch;
    orbit.distance = kDistance;
    return orbit.view();
}

// The mean luminance of the points' pixels that pass the test, and how many passed.
std::pair<float, int> meanAt(const Picture& p, const std::vector<std::array<float, 3>>& points,
                             const std::function<bool(const std::uint8_t*)>& keep) {
    const auto camera = viewerCamera(p.target);
    float sum = 0;
    int n = 0;
    for (const auto& point : points) {
        const auto at = camera.project(int(p.width), int(p.height), point);
        const int x = int(at[0]), y = int(at[1]);
        if (x < 0 || y < 0 || x >= int(p.width) || y >= int(p.height) || !keep(p.at(x, y))) continue;
        sum += Picture::luminance(p.at(x, y));
        ++n;
    }
    return {n ? sum / float(n) : 0.0f, n};
}

TEST(LotViewerLight, TheHousesShadowTheLampsRoomAndTheNight) {
    LotOne l;
    NEED_SAMPLE(l);
    if (!std::getenv("ORVANE_PROGRAM")) GTEST_SKIP() << "no program (ORVANE_PROGRAM)";
    const Picture day = shot(l, "day", {});
    ASSERT_EQ(day.width, 640u);
    // The first light has no lamps; the daylight's gathers them from the simulation.
    const auto first = day.log.find("lot light (day): 0 lamps, 3 windows and doors, 2 rooms in ");
    ASSERT_NE(first, std::string::npos) << day.log;
    EXPECT_NE(day.log.find("lot light (day): 1 lamps, 3 windows and doors, 2 rooms in ", first), std::string::npos)
        << day.log;

    // Ground cells deep in the house's shadow and cells of open ground in the sun near them.
    const auto settings = ts2::scene::lotlighting::readSettings(l.assets->lighting, "day");
    ASSERT_TRUE(settings && !settings->incidenceLights.empty());
    const auto grid = ts2::scene::lotshadow::cast(l.base->shadowInputs, settings->incidenceLights[0].direction);
    ASSERT_EQ(grid.width, 160);
    std::vector<std::array<float, 3>> shaded, lit;
    for (int cy = 4; cy < grid.height; cy += 8)
        for (int cx = 4; cx < grid.width; cx += 8) {
            const std::size_t i = std::size_t(cy * grid.width + cx);
            const int tx = cx / 8, ty = cy / 8;
            if (!l.base->openGround[std::size_t(ty * 20 + tx)] || grid.tops[i] > grid.ground[i] + 0.01f) continue;
            const std::array<float, 3> point{(float(cx) + 0.5f) / 8, (float(cy) + 0.5f) / 8, grid.ground[i]};
            const float depth = grid.shade[i] - grid.ground[i];
            if (depth > 1.0f) shaded.push_back(point);
            else if (depth <= 0 && tx >= 4 && tx < 18 && ty >= 4 && ty < 18) lit.push_back(point);
        }
    const auto grass = [](const std::uint8_t* p) { return p[1] >= p[0] && p[1] >= p[2]; };
    const auto [dark, darkCount] = meanAt(day, shaded, grass);
    const auto [bright, brightCount] = meanAt(day, lit, grass);
    ASSERT_GE(darkCount, 5);
    ASSERT_GE(brightCount, 5);
    EXPECT_LE(dark, 0.8f * bright) << dark << " in the shadow, " << bright << " in the sun";

    // The yard chair's picture shadow falls at its feet, away from the sun: the grass there against
    // the grass as far from the chair across the sun's way.
    const auto& sun = settings->incidenceLights[0].direction;
    const float along = std::hypot(sun[0], sun[1]);
    ASSERT_GT(along, 0.1f);
    const float ax = sun[0] / along, ay = sun[1] / along;
    std::vector<std::array<float, 3>> underChair, besideChair;
    for (float d : {0.3f, 0.4f, 0.5f, 0.6f})
        for (float side : {-0.1f, 0.0f, 0.1f}) {
            underChair.push_back({18.5f - ax * d - ay * side, 18.5f - ay * d + ax * side, l.ground});
            besideChair.push_back({18.5f - ay * d + ax * side, 18.5f + ax * d + ay * side, l.ground});
        }
    const auto [chairShade, shadeCount] = meanAt(day, underChair, grass);
    const auto [chairSide, sideCount] = meanAt(day, besideChair, grass);
    ASSERT_GE(shadeCount, 4);
    ASSERT_GE(sideCount, 4);
    EXPECT_LE(chairShade, 0.85f * chairSide) << chairShade << " in the chair's shadow, " << chairSide << " beside it";

    // Walls down and no roofs: the lamp's room against the room beside it.
    const Picture down = shot(l, "down", {"--walls down", "--roofs off", "--level 1"});
    ASSERT_EQ(down.width, 640u);
    std::vector<std::array<float, 3>> room1, room2;
    for (float y = 8.25f; y < 14; y += 0.5f)
        for (float x = 8.25f; x < 14; x += 0.5f) {
            const int room = l.scene.roomAt(0, x, y);
            if (room == 1) room1.push_back({x, y, l.ground});
            if (room == 2) room2.push_back({x, y, l.ground});
        }
    const auto any = [](const std::uint8_t*) { return true; };
    const auto [lampRoom, n1] = meanAt(down, room1, any);
    const auto [otherRoom, n2] = meanAt(down, room2, any);
    ASSERT_GE(n1, 20);
    ASSERT_GE(n2, 20);
    EXPECT_GE(lampRoom, 1.15f * otherRoom) << lampRoom << " in the lamp's room, " << otherRoom << " beside it";

    // The night: the lot's mean is at most 0.6 of the day's.
    const Picture night = shot(l, "night", {"--light-state night"});
    ASSERT_EQ(night.width, 640u);
    const auto mean = [](const Picture& p) {
        const std::uint8_t* clear = p.at(0, 0);
        double sum = 0;
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x) {
                const std::uint8_t* q = p.at(int(x), int(y));
                if (q[0] == clear[0] && q[1] == clear[1] && q[2] == clear[2]) continue;
                sum += Picture::luminance(q);
                ++n;
            }
        return n ? sum / double(n) : 0.0;
    };
    EXPECT_LE(mean(night), 0.6 * mean(day)) << mean(night) << " at night, " << mean(day) << " by day";
}

} // namespace

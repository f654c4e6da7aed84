#pragma once
// A live lot over a small install's simulation (a lamp and a Sim added to it), a scene for it and
// the log lines a call writes.

#include "app/lot/lot_life.hpp"

#include "../../sim/small_install.hpp"
#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/object_defaults.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace app::test {

// The log lines written after the call, as one text.
template <class F>
std::string logOf(F&& f) {
    static int round = 0;
    const std::string marker = "-- lot life test " + std::to_string(++round) + " --";
    ts2::log::write(ts2::log::Level::info, marker);
    f();
    std::string ring(ts2::log::kRecentLinesBufferSize, '\0');
    ring.resize(ts2::log::copyRecentLines(ring.data(), ring.size()));
    const auto at = ring.rfind(marker);
    return at == std::string::npos ? ring : ring.substr(ring.find('\n', at) + 1);
}

// A lot with a lamp and a Sim, paused as the game starts it.
struct Lot {
    ts2::test::SmallInstall install;
    ts2::scene::Assets assets{install.install};
    std::unique_ptr<LotLife> life;
    std::int16_t lamp = 0, sim = 0;

    Lot() {
        auto loaded = loadSimulation(install.install, install.lot, 1u, std::int16_t{5});
        EXPECT_TRUE(loaded.simulation);
        auto& s = *loaded.simulation;
        lamp = add(s, ts2::test::kLampGuid);
        sim = add(s, ts2::test::kSimGuid);
        life = std::make_unique<LotLife>(std::move(loaded), assets, nullptr);
    }
    static std::int16_t add(ts2::sim::LotSimulation& s, std::uint32_t guid) {
        const auto* definition = s.codeSource.definition(guid);
        ts2::sim::SimObject& object = *s.world.newObject(definition->group, definition->type, 0);
        ts2::sim::initFromDefinition(object, *definition, s.codeSource);
        return object.id;
    }
    std::int16_t add(std::uint32_t guid) { return add(life->simulation(), guid); }
    ts2::sim::World& world() { return life->simulation().world; }
    ts2::sim::SimObject& object(std::int16_t id) { return *world().object(id); }
    std::uint64_t ticks() const { return life->simulation().tickCount; }
};

// A flat scene: every floor at height 0.25 a storey, the lowest level 0.
inline void flatFloors(ts2::scene::Scene& scene) {
    scene.floorHeight = [](int level, float, float) { return 3.0f * static_cast<float>(level - 1); };
}

// Gives the scene an instance and a placed record of the object, as the lot scene draws it.
inline std::uint64_t placeInScene(ts2::scene::Scene& scene, std::int16_t id) {
    ts2::scene::Instance instance;
    instance.objectId = id;
    instance.kind = ts2::scene::instance_kind::object;
    scene.instances.push_back(instance);
    ts2::scene::PlacedObject placed;
    placed.id = id;
    placed.instance = scene.instances.size() - 1;
    scene.placedObjects.push_back(placed);
    return placed.instance;
}

} // namespace app::test

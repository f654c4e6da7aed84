#pragma once
// A live lot over a small install with the objects the build and buy services deal with: a
// counter with four container slots whose Slot Redirection answers global 101, a mug that fits
// them, a two-part table with its master, a door, objects with another GUID, not for sale or
// bought repeatedly, and a memory; each object's function entries 7, 9, 10, 11, 12 and 50 note
// their turn in its attributes.

#include "app/lot/lot_life.hpp"

#include "lot_life_services_objects.hpp"
#include "scene/assets.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/object_defaults.hpp"
#include "sim/sim_clock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace app::test {

// The lot with those objects; a Sim is selected so that money moves.
struct ServicesLot {
    ts2::test::SmallInstall install;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<LotLife> life;
    std::int16_t sim = 0;

    // `more` adds further resources to the objects package before the lot loads.
    explicit ServicesLot(const std::function<void(const std::filesystem::path&)>& more = {}) {
        const auto objects = install.install / "TSData" / "Res" / "Objects" / "objects.package";
        addServicesObjects(objects);
        if (more) more(objects);
        assets = std::make_unique<ts2::scene::Assets>(install.install);
        auto loaded = loadSimulation(install.install, install.lot, 1u, std::int16_t{5});
        EXPECT_TRUE(loaded.simulation);
        life = std::make_unique<LotLife>(std::move(loaded), *assets, nullptr);
        auto& s = life->simulation();
        const auto* d = s.codeSource.definition(ts2::test::kSimGuid);
        ts2::sim::SimObject& person = *s.world.newObject(d->group, d->type, 0);
        ts2::sim::initFromDefinition(person, *d, s.codeSource);
        sim = person.id;
        life->selectSim(sim);
    }
    ts2::sim::World& world() { return life->simulation().world; }
    ts2::sim::SimObject& object(std::int32_t id) {
        return *world().objectIncludingRemoved(static_cast<std::int16_t>(id));
    }
    // A new object of the GUID standing on the floor at (x, y) of the ground floor.
    std::int16_t make(std::uint32_t guid, float x = 3.5f, float y = 4.5f) {
        const auto id = life->createObject(guid);
        EXPECT_TRUE(id) << std::hex << guid;
        if (!id) return 0;
        LotLife::PlaceTarget t;
        t.x = x;
        t.y = y;
        life->moveObject(*id, t);
        return static_cast<std::int16_t>(*id);
    }
    // Sets object-data word N (counting the semi-attributes first).
    void setWord(std::int32_t id, int word, std::int16_t value) {
        object(id).objectData[static_cast<std::size_t>(ts2::xobj::objectDataIndex(word))] = value;
    }
    std::int16_t turns(std::int32_t id, int entry) { return object(id).attributes.at(turnAttribute(entry)); }
    std::int32_t funds() { return ts2::sim::familyFunds(life->simulation().vm.globals); }
};

} // namespace app::test

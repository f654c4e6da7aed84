// A Sim saved while the interaction that Idle for Input started on an object runs: its record is
// written and read back and the lot's objects are made from it. The reloaded stack has the
// frames the run had, and the reloaded Sim finishes the interaction as the run does.

#include "../vm_fixture.hpp"
#include "formats/xobj_writer.hpp"
#include "sim/autonomy/interaction_queue.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/save/lot_save_records.hpp"
#include "sim/save/saved_lot.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ts2::sim {
namespace {

using namespace ts2::test;

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;
constexpr std::int16_t kObjType = 1, kSimType = 2;

// "Sit" sleeps for its first parameter's ticks, sets global 7 and returns false, so only an Idle
// for Input that runs again (not its false branch, which sets global 8) leads on to the Sim's
// one-tick sleep.
void program(VmFixture& f) {
    giveTable(f, {tableEntry(1, 0x1001, 0, 0x40)}, {"", "Sit"});
    f.code.put(kObjGroup, 0x1001, tree("Sit", {op(0, 1, 1, {0, 0}), expr(6, 7, 5, 7, 42, F, F)}, 1));
    f.code.put(kSimGroup, 0x1000,
               tree("Main", {op(17, 1, 2, {0, 0, 1, 0}), op(0, 0, 0, {1, 0}), expr(6, 8, 5, 7, 1, 0, 0)}, 2));
}

// One tick of an object's thread, as the lot simulation gives it.
void tick(Vm& vm, SimObject& object) {
    if (object.thread.sleepTicks > 0 && --object.thread.sleepTicks > 0) return;
    vm.runObjectThread(object);
}

objt::ObjectTypeTable::Entry typeEntry(std::int16_t typeId, std::uint32_t guid, std::uint16_t kind) {
    objt::ObjectTypeTable::Entry entry;
    entry.typeId = static_cast<std::uint16_t>(typeId);
    entry.definitionId = guid;
    entry.kind = kind;
    return entry;
}

// The object's record as the save writes it, read back.
content::LotObject savedObject(const SimObject& object, bool person, const TypeOwners& owners) {
    xobj::ObjectRecord base;
    base.version = xobj::kWrittenVersion;
    base.objectPart.emplace();
    base.objectPart->relationVersion = 3;
    if (person) {
        base.personPart.emplace();
        base.personPart->partVersion = 2;
        base.personPart->personData.assign(xobj::personDataCount(xobj::kWrittenVersion), 0);
    }
    const int kind = person ? xobj::kPersonKind : xobj::kObjectKind;
    const auto merged = lot_save_detail::mergeObjectState(base, object, owners);
    content::LotObject saved;
    saved.id = static_cast<std::uint32_t>(object.id);
    saved.typeEntry = person ? typeEntry(kSimType, kSimGuid, 2) : typeEntry(kObjType, kObjGuid, 0);
    saved.record = xobj::readObjectRecord(xobj::writeObjectRecord(merged, kind), xobj::kWrittenVersion, kind);
    return saved;
}

TEST(SavedInteractionFrame, AReloadedSimGoesOnWithItsInteraction) {
    VmFixture f;
    program(f);
    startThread(f.code, *f.sim, 0x1000, {0, 1});
    f.sim->thread.frames[0].me = f.sim->id; // as the object's main tree starts
    auto menu = offeredActions(f.vm, f.code, *f.sim, *f.obj, {});
    ASSERT_EQ(menu.size(), 1u);
    auto sit = interactionEntryFor(f.code, f.world, *f.obj, menu[0]);
    ASSERT_TRUE(sit);
    sit->params[0] = 5;
    f.sim->pushInteraction(*sit);
    tick(f.vm, *f.sim);
    ASSERT_EQ(f.sim->thread.frames.size(), 2u);
    ASSERT_TRUE(f.sim->running);

    TypeOwners owners;
    owners.groupToType = {{kObjGroup, kObjType}, {kSimGroup, kSimType}};
    owners.typeToGroup = {{kObjType, kObjGroup}, {kSimType, kSimGroup}};
    content::Lot lot;
    lot.objectTypes.entries = {typeEntry(kObjType, kObjGuid, 0), typeEntry(kSimType, kSimGuid, 2)};
    lot.objects = {savedObject(*f.obj, false, owners), savedObject(*f.sim, true, owners)};
    // The wait table keeps the ticks left minus 1, -1 for a thread that does not sleep.
    lot.objectModule.waitTable.assign(static_cast<std::size_t>(std::max(f.obj->id, f.sim->id)), -1);
    lot.objectModule.waitTable[static_cast<std::size_t>(f.sim->id) - 1] = f.sim->thread.sleepTicks - 1;
    World world;
    const auto loaded = loadSavedObjects(lot, f.code, world);
    ASSERT_TRUE(loaded.refusals.empty());
    Vm vm{&f.code, VmLimits{}, &world};
    SimObject& sim = *world.object(f.sim->id);
    SimObject& obj = *world.object(f.obj->id);
    ASSERT_EQ(sim.thread.frames.size(), 2u);
    ASSERT_TRUE(sim.running);

    using Value = std::function<std::int64_t(const Frame&, const SimObject&)>;
    const std::vector<std::pair<const char*, Value>> fields = {
        {"tree group", [](const Frame& x, const SimObject&) { return x.treeGroup; }},
        {"owner group", [](const Frame& x, const SimObject&) { return x.ownerGroup; }},
        {"tree", [](const Frame& x, const SimObject&) { return x.treeId; }},
        {"node", [](const Frame& x, const SimObject&) { return x.node; }},
        {"stack object", [](const Frame& x, const SimObject&) { return x.stackObject; }},
        {"owner object", [](const Frame& x, const SimObject&) { return x.ownerObject; }},
        // A pushed frame names no 'me' of its own: it runs as the thread's object.
        {"me", [](const Frame& x, const SimObject& s) { return x.me != 0 ? x.me : s.id; }},
        {"false counts as true", [](const Frame& x, const SimObject&) { return x.falseCountsAsTrue; }},
        {"caller does not advance", [](const Frame& x, const SimObject&) { return x.callerDoesNotAdvance; }},
        {"idle mark", [](const Frame& x, const SimObject&) { return x.idleMark; }},
        {"answer to waiting", [](const Frame& x, const SimObject&) { return x.answerToWaiting; }},
        {"interaction frame", [](const Frame& x, const SimObject&) { return x.interactionFrame; }},
        {"runs pending", [](const Frame& x, const SimObject&) { return x.runsPending; }},
        {"runs running", [](const Frame& x, const SimObject&) { return x.runsRunning; }},
        {"has pushed above", [](const Frame& x, const SimObject&) { return x.hasPushedAbove; }},
        {"pushed by idle", [](const Frame& x, const SimObject&) { return x.pushedByIdle; }},
        // Queue ids are renewed by a load: the frame names the running interaction, or none.
        {"runs the running interaction",
         [](const Frame& x, const SimObject& s) {
             return x.queueId == 0 ? 0 : (s.running && s.running->queueId == x.queueId ? 1 : -1);
         }},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const Frame& before = f.sim->thread.frames[i];
        const Frame& after = sim.thread.frames[i];
        for (const auto& [name, value] : fields)
            EXPECT_EQ(value(after, sim), value(before, *f.sim)) << "frame " << i << ": " << name;
        EXPECT_EQ(after.params, before.params) << "frame " << i;
        EXPECT_EQ(after.locals, before.locals) << "frame " << i;
    }
    EXPECT_EQ(sim.thread.frames[1].ownerObject, obj.id);
    EXPECT_EQ(sim.thread.frames[1].runsRunning, 1);
    EXPECT_EQ(obj.objectData[od::frameUses], 1);
    EXPECT_EQ(sim.thread.sleepTicks, f.sim->thread.sleepTicks);

    // Both finish "Sit", run Idle for Input again and sleep below it, and give the object's use back.
    for (int i = 0; i < 8; ++i) {
        tick(f.vm, *f.sim);
        tick(vm, sim);
    }
    using Outcome = std::function<std::int64_t(const Vm&, const SimObject&, const SimObject&)>;
    const std::vector<std::pair<const char*, Outcome>> outcomes = {
        {"global 7", [](const Vm& v, const SimObject&, const SimObject&) { return v.globals[7]; }},
        {"global 8", [](const Vm& v, const SimObject&, const SimObject&) { return v.globals[8]; }},
        {"running", [](const Vm&, const SimObject& s, const SimObject&) { return s.running ? 1 : 0; }},
        {"frames", [](const Vm&, const SimObject& s, const SimObject&) { return s.thread.frames.size(); }},
        {"node", [](const Vm&, const SimObject& s, const SimObject&) { return s.thread.frames.back().node; }},
        {"idle mark", [](const Vm&, const SimObject& s, const SimObject&) { return s.thread.frames[0].idleMark; }},
        {"use count", [](const Vm&, const SimObject&, const SimObject& o) { return o.objectData[od::frameUses]; }},
        {"interaction", [](const Vm&, const SimObject& s, const SimObject&) { return s.personWord(person::interaction); }},
    };
    for (const auto& [name, value] : outcomes) EXPECT_EQ(value(vm, sim, obj), value(f.vm, *f.sim, *f.obj)) << name;
    EXPECT_EQ(f.vm.globals[7], 42);
    EXPECT_EQ(f.vm.globals[8], 0);
    EXPECT_EQ(f.obj->objectData[od::frameUses], 0);
}

} // namespace
} // namespace ts2::sim

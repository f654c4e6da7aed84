#pragma once
// A World with one adult Sim and one plain object, an in-memory code source and
// a machine over them.

#include "sim/vm/vm.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim_test_support.hpp"

namespace ts2::test {

inline constexpr std::uint32_t kObjGroup = 0x7F000010;
inline constexpr std::uint32_t kSimGroup = 0x7F000020;
inline constexpr std::uint32_t kSemiGroup = 0x7F000030;
inline constexpr std::uint32_t kObjGuid = 0x11110001;
inline constexpr std::uint32_t kSimGuid = 0x22220002;

struct VmFixture {
    MemoryCodeSource code;
    sim::World world;
    sim::Vm vm{&code, sim::VmLimits{}, &world};
    sim::SimObject* sim = nullptr;
    sim::SimObject* obj = nullptr;

    VmFixture() {
        code.semiGlobals[kObjGroup] = kSemiGroup;
        auto& od = code.define(kObjGroup, kObjGuid, objectWords(), "thing");
        auto& sd = code.define(kSimGroup, kSimGuid, personWords(), "sim");
        obj = world.newObject(kObjGroup, od.type, 2);
        sim = world.newObject(kSimGroup, sd.type, 0);
        sim->personData()[58] = 30; // adult
    }

    // Puts the tree as 0x1000 of the Sim's group and runs it on the Sim with the object as stack object.
    sim::RunResult run(std::vector<bhav::Instruction> instructions, std::uint8_t args = 0, std::uint8_t locals = 0) {
        code.put(kSimGroup, 0x1000, tree("Test", std::move(instructions), args, locals));
        return vm.runTreeWithTemps(*sim, kSimGroup, 0x1000, obj->id, {}, false);
    }
};

inline std::int32_t kindOf(const sim::RunResult& r) { return static_cast<std::int32_t>(r.kind); }

// Pushes the object's tree as the first frame of its own thread, as starting its main tree does.
inline void startThread(sim::CodeSource& code, sim::SimObject& o, std::uint16_t id,
                        std::vector<std::int16_t> params = {}) {
    sim::Frame frame;
    frame.tree = code.tree(o.groupId, id);
    frame.treeGroup = frame.ownerGroup = o.groupId;
    frame.treeId = id;
    params.resize(std::max<std::size_t>({params.size(), std::size_t(4), std::size_t(frame.tree->argumentCount)}), 0);
    frame.params = std::move(params);
    frame.locals.assign(frame.tree->localCount, 0);
    frame.ownerObject = frame.stackObject = o.id;
    o.thread.group = o.groupId;
    o.thread.frames.push_back(std::move(frame));
}

inline ttab::Interaction tableEntry(std::uint32_t number, std::uint16_t action, std::uint16_t check,
                                    std::uint32_t flags) {
    ttab::Interaction e;
    e.index = number;
    e.actionTree = action;
    e.testTree = check;
    e.flags = flags;
    return e;
}

// Gives the fixture's object an interaction table (id 0x80) with these entries and pie-menu texts.
inline void giveTable(VmFixture& f, std::vector<ttab::Interaction> entries, std::vector<std::string> names = {}) {
    auto t = std::make_shared<ttab::InteractionTable>();
    t->interactions = std::move(entries);
    f.code.tables[{kObjGroup, 0x80}] = t;
    f.code.interactionTexts[{kObjGroup, 0x80}] = std::move(names);
    f.obj->type.words[7] = 0x80;
}

} // namespace ts2::test

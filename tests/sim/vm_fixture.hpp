#pragma once
// A World with one adult Sim and one plain object, an in-memory code source and
// a machine over them.

#include "sim/vm.hpp"
#include "sim/vm_execution.hpp"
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

} // namespace ts2::test

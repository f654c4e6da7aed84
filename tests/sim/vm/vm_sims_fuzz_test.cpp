// Random operands for the animation, Sims and output primitives on a small World with every
// callback installed: each run ends in a result, never a crash, undefined behaviour or a hang.

#include "../vm_fixture.hpp"
#include "sim/lua/lua_runtime.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// Builds random trees from a fixed list of opcodes and runs them; getting to the end of the rounds
// is the success. The generator feeds operands, branch targets, temps and the choice of hand
// slots, and its fixed seed makes a run repeat the same rounds. Each round gets a fresh fixture,
// while one Lua runtime is shared by the rounds. The tree runs first on the Sim's thread for up to
// four ticks, then once on the object.
struct Generator {
    std::uint32_t state = 4242;
    std::uint8_t byte() {
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of a power-of-two congruential generator
        // repeat after short periods.
        return static_cast<std::uint8_t>(state >> 16);
    }
};

TEST(VmSimsFuzz, RandomOperandsEndInResults) {
    static constexpr std::uint16_t kOps[] = {19,  23,  26,  29,  37,  46,  105, 106, 107, 108,
                                             109, 110, 111, 112, 113, 116, 117, 119, 126, 2};
    Generator g;
    auto runtime = std::make_shared<sim::LuaRuntime>();
    for (int round = 0; round < 1500; ++round) {
        VmFixture f;
        auto hood = std::make_shared<sim::SavedNeighborhood>();
        hood->neighbors[1].guid = kSimGuid;
        hood->neighbors[2].guid = 0x99;
        f.world.setSavedNeighborhood(hood);
        f.world.luaRuntime = runtime;
        f.world.animationLength = [](const std::string& n) -> std::optional<float> {
            // Names starting with x have no length, so the paths for a missing animation are
            // reached as well.
            if (n.empty() || n[0] == 'x') return std::nullopt;
            return n.size() * 100.0f;
        };
        f.world.animationKindQuery = [](const std::string& n) { return n.size() % 2 == 0; };
        f.world.firstEventTime = [](const std::string& n) -> std::optional<float> { return n.size() * 40.0f; };
        if (g.byte() % 2) f.sim->slotContents.assign(2, 0);
        f.world.effectHandler = [](const sim::EffectCommand&) {};
        f.world.soundEventHandler = [](const sim::SoundEvent&) {};
        for (std::uint32_t group : {kSimGroup, kObjGroup, sim::kGlobalGroup}) {
            for (std::uint16_t list : {129, 130, 131, 134, 0x86, 0x83, 143, 144, 135, 136, 142, 146, 149, 16690})
                f.code.texts[{group, list}] = {"a-one", "x-unknown (carry)", "", "b (bad)", "c(gesture)"};
            f.code.texts[{group, 0x2000}] = {"Nothing", "Other"};
            f.code.descriptions[{group, 0x2000}] = {"SetTemp(0, 1)", "error('x')"};
        }
        std::vector<bhav::Instruction> code;
        const std::size_t count = 1 + g.byte() % 8;
        for (std::size_t i = 0; i < count; ++i) {
            bhav::Instruction in;
            in.opcode = kOps[g.byte() % std::size(kOps)];
            for (auto& b : in.operands) b = g.byte();
            // Owners in range and small indices more often.
            for (std::size_t k : {1u, 2u, 3u, 5u, 6u, 8u, 9u, 12u, 15u})
                if (g.byte() % 2) in.operands[k] %= 12;
            const auto next = [&] {
                // Two values past the last node stand for the exits: with count 3, 0 to 2 are
                // nodes, 3 returns true and 4 returns false. Targets may point backward, so loops
                // can occur.
                const std::uint16_t t = g.byte() % (count + 2);
                return t < count ? t : static_cast<std::uint16_t>(t == count ? bhav::kReturnTrue : bhav::kReturnFalse);
            };
            in.trueTarget = next();
            in.falseTarget = next();
            code.push_back(in);
        }
        // Gives -1 to 4, small enough to hit existing ids and indices, and the negative case too.
        for (auto& t : f.sim->thread.temps) t = static_cast<std::int16_t>(g.byte() % 6 - 1);
        f.code.put(kSimGroup, 0x1001, tree("Fuzz", code, 2, 2));
        startThread(f.code, *f.sim, 0x1001);
        for (int tick = 0; tick < 4 && !f.sim->thread.frames.empty(); ++tick) {
            f.vm.runObjectThread(*f.sim);
            f.world.clockMs += 500;
        }
        f.vm.runTreeWithTemps(*f.obj, kSimGroup, 0x1001, f.sim->id, {}, false);
    }
    SUCCEED();
}

} // namespace

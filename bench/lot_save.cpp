/*
 * Times the type signature of one object definition whose behaviour trees form a long, overlapping
 * call chain. The fixture fills a fake code source once, before timing starts. The loop then asks
 * for the signature again and again from that same source and the definition registered in it.
 */
#include <benchmark/benchmark.h>

#include "../tests/sim/fake_code_source.hpp"
#include "formats/behavior.hpp"
#include "sim/lot_save_state.hpp"

namespace {

constexpr std::uint32_t kGroup = 0x7F000001;

// 2,000 private trees, each calling the next two, reached from the init tree.
struct ManyTrees {
    ts2::test::FakeCodeSource code;
    const ts2::sim::CodeSource::Definition* definition = nullptr;
    ManyTrees() {
        for (std::uint16_t i = 0; i < 2000; ++i) {
            ts2::bhav::Behavior tree;
            tree.treeVersion = i;
            for (std::uint16_t next : {std::uint16_t(i + 1), std::uint16_t(i + 2)}) {
                // The chain ends here: tree 1998 keeps only its call to 1999, and tree 1999 has no
                // calls.
                if (next >= 2000) continue;
                ts2::bhav::Instruction call;
                // Opcodes match the ids given to addTree: tree 0, stored as 0x1000, calls 0x1001
                // and 0x1002.
                call.opcode = static_cast<std::uint16_t>(0x1000 + next);
                tree.instructions.push_back(call);
            }
            code.addTree(kGroup, static_cast<std::uint16_t>(0x1000 + i), std::move(tree));
        }
        definition = &code.define(0x42, kGroup, std::vector<std::uint16_t>(64, 0));
        code.functionTables[kGroup] = {{0, 0x1000}, {0, 0x1001}};
    }
};

void BM_TypeSignature2000Trees(benchmark::State& state) {
    ManyTrees trees;
    for (auto _ : state) benchmark::DoNotOptimize(ts2::sim::lot_save_detail::typeSignature(trees.code, *trees.definition));
}
BENCHMARK(BM_TypeSignature2000Trees)->Unit(benchmark::kMicrosecond);

} // namespace

// Every behaviour tree of a modding tool's test package, run on a small World
// through the code source over the package: each ends in a result of the
// machine, never in an exception of the standard family.

#include "../vm_fixture.hpp"
#include "sim/vm/index_code_source.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

TEST(VmRealPackage, EveryTreeRunsToAResult) {
    const std::filesystem::path file = std::filesystem::path(realTestData()) / "pjseTestData.package";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no real test data at " << file;
    content::ResourceIndex index;
    index.addPackage(file);
    sim::IndexCodeSource source(index);
    VmFixture f;
    sim::Vm vm(&source, {}, &f.world);
    int runs = 0;
    std::vector<dbpf::ResourceKey> keys;
    for (const auto* e : index.allEntries())
        if (e->key.type == kBhavType) keys.push_back(e->key);
    for (const auto& k : keys) {
        const auto id = static_cast<std::uint16_t>(k.instance);
        for (sim::SimObject* me : {f.sim, f.obj}) {
            sim::ThreadState thread;
            auto r = vm.runNested(thread, me, k.group, id, f.obj->id, {}, k.group);
            EXPECT_NE(r.message, "exception") << std::hex << k.group << " " << id << " " << r.detail;
            ++runs;
        }
    }
    EXPECT_EQ(runs, 86);
}

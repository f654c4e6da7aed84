// The lot simulation's tick with 10 Sims and 200 sleeping objects, steady (no heap
// allocations once every object has run), and the construction of a lot.

#include "../../tests/sim/small_install.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/object_defaults.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {
// Counts calls for the whole process and all its threads. Relaxed order is enough because just the
// total is read and no other data depends on it.
std::atomic<std::uint64_t> allocations{0};
}

// Replaces the global operator for the entire program, so the standard containers are counted too.
// The default array form calls this one and is counted with it.
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may answer a request for 0 bytes with null, which would be taken for a failure here,
    // so at least 1 byte is asked for.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory now comes from malloc, so both forms of delete must be replaced to hand it back with
// free. The compiler may pick the sized form on its own.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ts2;

// The guid must be one that the simulation's code source defines, because the definition is used
// without a null test. Each object is created first and then filled from that same definition.
void add(sim::LotSimulation& s, std::uint32_t guid, int count) {
    const auto* definition = s.codeSource.definition(guid);
    for (int i = 0; i < count; ++i) {
        auto& object = *s.world.newObject(definition->group, definition->type, 0);
        sim::initFromDefinition(object, *definition, s.codeSource);
        object.personData();
    }
}

void BM_TickOf10SimsAnd200SleepingObjects(benchmark::State& state) {
    test::SmallInstall install(false, 1000, 1);
    sim::LotSimulation s(install.install, install.lot, nullptr, 1u, std::int16_t{0}, nullptr);
    add(s, test::kSimGuid, 10);
    add(s, test::kLampGuid, 200);
    for (int i = 0; i < 200; ++i) s.tick(); // every object has run and every cache is warm
    // Read after the warm-up, so the allocations of construction and of the first 200 ticks stay
    // out of the result.
    const auto before = allocations.load();
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        s.tick();
        ++ticks;
    }
    // The right side is evaluated before the counter's entry is made, so the allocations for that
    // entry are not counted. With 5 allocations over 1000 ticks the counter shows 0.005, and a
    // steady tick shows 0.
    state.counters["allocations per tick"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(ticks));
}
BENCHMARK(BM_TickOf10SimsAnd200SleepingObjects)->Unit(benchmark::kMicrosecond);

void BM_ConstructionOfASmallLot(benchmark::State& state) {
    test::SmallInstall install;
    for (auto _ : state) {
        // The simulation is destroyed at the end of each iteration, so its teardown is part of the
        // measured time. The install is made once, outside the loop.
        sim::LotSimulation s(install.install, install.lot, nullptr, 1u, std::int16_t{0}, nullptr);
        benchmark::DoNotOptimize(s.tickCount);
    }
}
BENCHMARK(BM_ConstructionOfASmallLot)->Unit(benchmark::kMillisecond);

} // namespace

#include "formats/object_module.hpp"
#include "formats/xobj_writer.hpp"

namespace {

// A lot package of 300 lamps and 8 Sims, all with a saved thread, and a 64 x 64 saved room grid.
std::vector<std::byte> bigLot() {
    dbpf::PackageImage image;
    // The group of all resources written into this image.
    constexpr std::uint32_t kLocal = 0xFFFFFFFF;
    objt::ObjectTypeTable types;
    types.version = objt::kWrittenVersion;
    objt::ObjectTypeTable::Entry lamp;
    lamp.definitionId = test::kLampGuid;
    lamp.typeId = 1;
    lamp.name = "lamp";
    objt::ObjectTypeTable::Entry sim;
    sim.definitionId = test::kSimGuid;
    sim.typeId = 2;
    sim.kind = 2;
    sim.name = "sim";
    types.entries = {lamp, sim};
    image.put({objt::kResourceType, kLocal, 1, 0}, objt::writeObjectTypes(types));
    objm::ObjectModuleFull module;
    module.version = objm::kWrittenVersion;
    // Ids 1 to 300 are lamps and 301 to 308 are Sims. The type number pushed here must be one of
    // the typeIds entered in the table above, 1 or 2.
    for (std::uint32_t id = 1; id <= 308; ++id) {
        const bool person = id > 300;
        module.objects.push_back({id, person ? 2u : 1u});
        xobj::ObjectRecord record;
        record.version = xobj::kWrittenVersion;
        // Gives each id its own tile centre, 64 to a row: id 130 lies at 2.5, 2.5 and the last,
        // 308, at 52.5, 4.5. The division is on integers and drops the remainder.
        record.reals1 = {float(id % 64) + 0.5f, float(id / 64) + 0.5f, 0, 0};
        record.number1 = 1;
        record.number2 = -1;
        record.attributes.assign(8, 0);
        record.objectData[0x0B] = static_cast<std::int16_t>(id);
        record.objectPart.emplace();
        record.objectPart->relationVersion = 2;
        xobj::StackFrame frame;
        frame.treeId = person ? 0x1002 : 0x1001;
        frame.params = {1, 0, 0, 0};
        // Names the type of the object that holds the frame, so it follows the same split as
        // module.objects.
        frame.ownerTypeId = person ? 2 : 1;
        record.objectPart->frames = {frame};
        if (person) {
            record.personPart.emplace();
            record.personPart->partVersion = 2;
            // The length is asked for the version set on the record above. The two have to change
            // together.
            record.personPart->personData.assign(xobj::personDataCount(xobj::kWrittenVersion), 0);
            record.personPart->state.refA.number3 = -1;
            record.personPart->state.refA.word3 = -1;
        }
        // The resource type here and the kind given to the writer hang on the same flag and must
        // agree. The id is also the one listed in module.objects.
        image.put({person ? 0x50455253u : 0x584F424Au, kLocal, id, 0},
                  xobj::writeObjectRecord(record, person ? xobj::kPersonKind : xobj::kObjectKind));
    }
    // One entry for each of the 308 objects.
    module.waitTable.assign(308, 0);
    image.put({objm::kResourceType, kLocal, 1, 0}, objm::writeObjectModule(module));
    lotrecords::GridBytes rooms;
    rooms.threeD = true;
    rooms.sizeX = rooms.sizeY = 64;
    rooms.levelCount = 1;
    // One level of 64 * 64 cells at 8 bytes each, 32768 bytes in all.
    rooms.cells.assign(64 * 64 * 8, std::byte{1});
    image.put({lotrecords::kLevelGridType, kLocal, 9, 0}, lotrecords::writeGrid(rooms));
    return image.toBytes();
}

void BM_ConstructionOf300ObjectsAnd8Sims(benchmark::State& state) {
    test::SmallInstall install;
    // Replaces the lot file of the small install, and must come before the first simulation opens
    // it.
    test::writeBytes(install.lot, bigLot());
    for (auto _ : state) {
        sim::LotSimulation s(install.install, install.lot, nullptr, 1u, std::int16_t{0}, nullptr);
        // 300 lamps and 8 Sims. If some were dropped, the time would be that of a lighter lot, so
        // the run is marked as failed.
        if (s.loaded.made != 308) state.SkipWithError("the lot's objects were not all made");
        benchmark::DoNotOptimize(s.tickCount);
    }
}
BENCHMARK(BM_ConstructionOf300ObjectsAnd8Sims)->Unit(benchmark::kMillisecond);

} // namespace

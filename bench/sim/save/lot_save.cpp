/*
 * Times saving a lot and its neighborhood on made-up data, next to reference runs that only load a
 * package and write it back with its resources rebuilt. The fixtures do their building in their
 * constructors, outside the timed loops: a serialized package and a World whose ids match the
 * records in it. The package loops parse a new PackageImage from those bytes in each iteration,
 * because filling changes the image and the next pass must start from the same state. A separate
 * benchmark takes the signature of one type over a large graph of trees that call each other.
 */
#include <benchmark/benchmark.h>

#include "../../../tests/sim/fake_code_source.hpp"
#include "formats/behavior.hpp"
#include "sim/save/lot_save_state.hpp"

namespace {

constexpr std::uint32_t kGroup = 0x7F000001;

// 2,000 private trees, each calling the next two, reached from the init tree.
struct ManyTrees {
    ts2::test::FakeCodeSource code;
    const ts2::sim::CodeSource::Definition* definition = nullptr;
    ManyTrees() {
        // Trees 2 to 1999 each have two callers: tree 0 calls 1 and 2, tree 1 calls 2 and 3, so
        // tree 2 is met twice. The number of paths grows like the Fibonacci numbers, so a walk
        // that did not remember visited trees would never finish in practice.
        for (std::uint16_t i = 0; i < 2000; ++i) {
            ts2::bhav::Behavior tree;
            tree.treeVersion = i;
            for (std::uint16_t next : {std::uint16_t(i + 1), std::uint16_t(i + 2)}) {
                // Keeps calls inside the set: tree 1998 calls only 1999, and tree 1999 calls
                // nothing.
                if (next >= 2000) continue;
                ts2::bhav::Instruction call;
                // The opcode is the id under which the called tree is added below, from 0x1001 up
                // to 0x17CF for tree 1999.
                call.opcode = static_cast<std::uint16_t>(0x1000 + next);
                tree.instructions.push_back(call);
            }
            code.addTree(kGroup, static_cast<std::uint16_t>(0x1000 + i), std::move(tree));
        }
        definition = &code.define(0x42, kGroup, std::vector<std::uint16_t>(64, 0));
        // Names trees 0 and 1. Following the calls from 0x1000 alone already reaches the whole
        // set.
        code.functionTables[kGroup] = {{0, 0x1000}, {0, 0x1001}};
    }
};

void BM_TypeSignature2000Trees(benchmark::State& state) {
    ManyTrees trees;
    for (auto _ : state)
        benchmark::DoNotOptimize(ts2::sim::lot_save_detail::typeSignature(trees.code, *trees.definition));
}
BENCHMARK(BM_TypeSignature2000Trees)->Unit(benchmark::kMicrosecond);

} // namespace

#include "content/unpacked_bytes.hpp"
#include "formats/lot_info.hpp"
#include "formats/xobj_writer.hpp"
#include "sim/save/lot_save.hpp"

#include <cstring>

namespace {

// A lot of 300 objects with their records, type table, module and simulator record.
struct BigLot {
    std::vector<std::byte> bytes;
    ts2::sim::World world;
    BigLot() {
        using namespace ts2;
        simi::ExactLotInfo info;
        // Sets the bytes at offsets 20, 64, 108, 152, 196 and 240, one in each 44-byte stride, so
        // tail must be longer than 240 bytes.
        for (std::size_t e = 0; e < 6; ++e) info.tail[20 + e * 44] = std::byte{2};
        objt::ObjectTypeTable table;
        table.version = 85;
        objm::ObjectModuleFull module;
        module.version = 216;
        dbpf::PackageImage image;
        image.put({simi::kType, 0xFFFFFFFF, 1, 0}, simi::writeLotInfo(info));
        for (std::uint16_t type = 1; type <= 30; ++type) {
            objt::ObjectTypeTable::Entry entry;
            entry.definitionId = 0x1000 + type;
            entry.typeId = type;
            entry.name = "type";
            table.entries.push_back(entry);
        }
        for (std::int16_t id = 1; id <= 300; ++id) {
            // Spreads the objects evenly, ten to a type: id 1 gets type 2, id 29 type 30 and id 30
            // type 1.
            const std::uint16_t type = static_cast<std::uint16_t>(1 + id % 30);
            module.objects.push_back({static_cast<std::uint32_t>(id), type});
            // One entry goes in per object, so this table stays as long as the object list.
            module.waitTable.push_back(0x1FFFF);
            xobj::ObjectRecord record;
            record.version = 216;
            record.attributes.assign(8, 1);
            record.semiAttributes.assign(8, 2);
            record.objectPart = xobj::ObjectPart{};
            record.objectPart->relationVersion = 3;
            record.objectPart->texts = {"one", "two"};
            image.put({0x584F424A, 0xFFFFFFFF, static_cast<std::uint32_t>(id), 0},
                      xobj::writeObjectRecord(record, xobj::kObjectKind));
            sim::ObjectType objectType;
            objectType.words.assign(80, 0);
            // Same formula as the table entry's definitionId, so the live object and the saved
            // type table agree on the type.
            objectType.words[14] = static_cast<std::uint16_t>(0x1000 + type);
            auto* object = world.newObjectWithId(id, 0x7F000001, std::move(objectType));
            // The stored record holds 1 in these places, so from id 2 on the live values differ
            // from the loaded ones.
            object->attributes.assign(8, static_cast<std::int16_t>(id));
            object->x = id * 65536;
            // The relations form a ring: 1 points to 2, and 300 wraps round to 1. No object points
            // to itself, and the key in world.relationships uses the same partner.
            object->relationIds = {static_cast<std::uint32_t>(id % 300 + 1)};
            world.relationships[{id, static_cast<std::int16_t>(id % 300 + 1)}] = {10, 20};
        }
        image.put({objt::kResourceType, 0xFFFFFFFF, 1, 0}, objt::writeObjectTypes(table));
        image.put({objm::kResourceType, 0xFFFFFFFF, 1, 0}, objm::writeObjectModule(module));
        // Adds 400,000 bytes of filler under a type that the other resources here do not use, so
        // the package holds more than object data.
        for (std::uint32_t i = 0; i < 200; ++i)
            image.put({0x0BADF00D, 0xFFFFFFFF, i, 0}, std::vector<std::byte>(2000, std::byte(i)));
        bytes = image.toBytes();
    }
};

const std::vector<std::int16_t> kGlobals(256, 1);

// Loading and toBytes are inside the timed part, as in BM_LoadAndRebuildEveryResource, so the two
// figures can be compared directly.
void BM_FillLotPackage300Objects(benchmark::State& state) {
    BigLot lot;
    for (auto _ : state) {
        ts2::dbpf::PackageImage image(lot.bytes);
        const auto counts = ts2::sim::fillLotPackage(image, lot.world, kGlobals, 1, ts2::sim::TypeOwners{}, nullptr);
        benchmark::DoNotOptimize(image.toBytes());
        if (counts.objectRecords != 300) state.SkipWithError("not every object was written");
    }
}
BENCHMARK(BM_FillLotPackage300Objects)->Unit(benchmark::kMillisecond);

// The reference: load the image and write it with every resource rebuilt from its bytes.
void BM_LoadAndRebuildEveryResource(benchmark::State& state) {
    BigLot lot;
    for (auto _ : state) {
        ts2::dbpf::PackageImage image(lot.bytes);
        // Must bind by reference: the resource is replaced inside the image, and the new one is
        // built from the old one's key and bytes before the assignment.
        for (auto& resource : image.resources)
            resource = ts2::dbpf::PackageImage::Resource(resource.key, ts2::sim::unpackedBytes(resource));
        benchmark::DoNotOptimize(image.toBytes());
    }
}
BENCHMARK(BM_LoadAndRebuildEveryResource)->Unit(benchmark::kMillisecond);

} // namespace

#include "formats/relationship.hpp"
#include "formats/sim_description.hpp"
#include "formats/wants_and_fears.hpp"
#include "sim/save/lot_save_neighborhood.hpp"
#include "sim/save/saved_neighborhood.hpp"

namespace {

// A neighborhood of 200 Sims, five relationships each, of which 8 live on the lot with changed
// relationships and want histories.
struct BigHood {
    std::vector<std::byte> bytes;
    ts2::sim::World world;
    BigHood() {
        using namespace ts2;
        auto saved = std::make_shared<sim::SavedNeighborhood>();
        dbpf::PackageImage image;
        for (std::int16_t id = 1; id <= 200; ++id) {
            auto& neighbor = saved->neighbors[id];
            neighbor.guid = 0x2000u + static_cast<std::uint32_t>(id);
            neighbor.personData.assign(231, id);
            ngbh::NeighborRecord record;
            record.guid = neighbor.guid;
            for (std::int16_t k = 1; k <= 5; ++k) {
                // The partner lies 7k + 1 places ahead on a ring of 200, so 8, 15, 22, 29 or 36:
                // five different Sims and never the Sim itself. For id 199 and k = 1 this is 206 %
                // 200 + 1 = 7.
                const auto partner = static_cast<std::int16_t>((id + k * 7) % 200 + 1);
                record.idList.push_back(static_cast<std::uint32_t>(partner));
                saved->relationships[{id, partner}] = {10, 20, 30};
                const std::vector<std::int32_t> values = {10, 20, 30};
                image.put({srel::kType, 0xFFFFFFFF, sim::relationshipInstance(id, partner), 0},
                          srel::writeRelationship(values));
            }
            image.put({sdsc::kType, 0xFFFFFFFF, static_cast<std::uint32_t>(id), 0}, ngbh::writeNeighbor(record));
            image.put({swaf::kType, 0xFFFFFFFF, static_cast<std::uint32_t>(id), 0},
                      swaf::writeWantsAndFears(swaf::ExactWantsAndFears{}));
        }
        world.setSavedNeighborhood(saved);
        for (std::int16_t id = 1; id <= 8; ++id) {
            // The pairs (1, 2) to (8, 9) come on top of the stored ones, whose partners are at
            // least 8 places ahead.
            world.relationshipsOf(id, static_cast<std::int16_t>(id + 1)) = {40, 50, 60};
            // The result is dropped; the call is made for its effect on the world. The benchmark
            // below expects eight wants records, as many as this loop has ids.
            world.wantClockOf(id);
        }
        bytes = image.toBytes();
    }
};

void BM_FillNeighborhoodPackage200Sims(benchmark::State& state) {
    BigHood hood;
    BigLot lot;
    // Parsed once, since the lot image is const here; only the neighborhood image is filled and
    // needs a new copy per iteration.
    const ts2::dbpf::PackageImage lotImage(lot.bytes);
    for (auto _ : state) {
        ts2::dbpf::PackageImage image(hood.bytes);
        const auto counts = ts2::sim::fillNeighborhoodPackage(image, lotImage, 1, hood.world, kGlobals, true);
        benchmark::DoNotOptimize(image.toBytes());
        if (counts.wantsAndFears != 8) state.SkipWithError("not every Sim's wants were written");
    }
}
BENCHMARK(BM_FillNeighborhoodPackage200Sims)->Unit(benchmark::kMillisecond);

void BM_LoadAndRebuildNeighborhood(benchmark::State& state) {
    BigHood hood;
    for (auto _ : state) {
        ts2::dbpf::PackageImage image(hood.bytes);
        for (auto& resource : image.resources)
            resource = ts2::dbpf::PackageImage::Resource(resource.key, ts2::sim::unpackedBytes(resource));
        benchmark::DoNotOptimize(image.toBytes());
    }
}
BENCHMARK(BM_LoadAndRebuildNeighborhood)->Unit(benchmark::kMillisecond);

} // namespace

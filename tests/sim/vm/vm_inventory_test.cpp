// Manage Inventory's counted and singular operations, and objects made again from tokens and
// archives.

#include "formats/object_archive.hpp"

#include "../../formats/record_test_support.hpp"
#include "../../formats/xobj_fixture.hpp"
#include "../vm_fixture.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::test {
namespace {

// Manage Inventory on the global inventory: N is local 0, V local 1 (owner 25).
bhav::Instruction inventoryOp(std::uint8_t byte0, std::uint8_t operation, std::uint32_t guid, std::uint8_t byte9 = 0) {
    return op(51, bhav::kReturnTrue, bhav::kReturnFalse,
              {byte0, 7, 0, 0, operation, std::uint8_t(guid), std::uint8_t(guid >> 8), std::uint8_t(guid >> 16),
               std::uint8_t(guid >> 24), byte9, 25, 0, 0, 25, 1, 0});
}

struct InventoryFixture : VmFixture {
    // Runs one operation with locals N and V; answers (kind, N, V).
    std::tuple<int, std::int16_t, std::int16_t> run1(std::uint8_t byte0, std::uint8_t operation, std::uint32_t guid,
                                                     std::int16_t n, std::int16_t v, std::uint8_t byte9 = 0) {
        // Node 2 goes to node 3 on true and node 4 on false; global 212 keeps which.
        code.put(kSimGroup, 0x1000,
                 tree("inv",
                      {expr(25, 0, 5, 7, static_cast<std::uint16_t>(n), 1, 1),
                       expr(25, 1, 5, 7, static_cast<std::uint16_t>(v), 2, 2),
                       op(51, 3, 4, std::initializer_list<std::uint8_t>{}), expr(6, 212, 5, 7, 1, 5, 5),
                       expr(6, 212, 5, 7, 0, 5, 5), expr(6, 210, 5, 25, 0, 6, 6),
                       expr(6, 211, 5, 25, 1, bhav::kReturnTrue, bhav::kReturnTrue)},
                      0, 2));
        auto t = std::make_shared<bhav::Behavior>(*code.trees[{kSimGroup, 0x1000}]);
        auto in = inventoryOp(byte0, operation, guid, byte9);
        t->instructions[2].operands = in.operands;
        code.trees[{kSimGroup, 0x1000}] = t;
        const auto r = vm.runTreeWithTemps(*sim, kSimGroup, 0x1000, obj->id, {}, false);
        if (r.kind != sim::RunKind::returnedTrue) return {kindOf(r), 0, 0};
        return {vm.globals[212] ? 0 : 1, vm.globals[210], vm.globals[211]};
    }
    Inventory& global() { return *world.inventory(0, 0); }
};

constexpr std::uint32_t G = 0x12345678;

TEST(ManageInventory, CountedOperations) {
    InventoryFixture f;
    using R = std::tuple<int, std::int16_t, std::int16_t>;
    const std::uint8_t counted = 0x08;
    EXPECT_EQ(f.run1(counted, 0, G, 0, 10000, 3), R(0, 0, 10000));
    EXPECT_EQ(f.run1(counted, 0, G, 0, 30000, 3), R(0, 0, 30000));
    EXPECT_EQ(f.global().firstTokens[0].properties[0], 32767);
    EXPECT_EQ(f.run1(counted, 0, G, 0, 0, 3), R(1, 0, 0)); // an amount of 0 adds nothing
    EXPECT_EQ(f.global().firstTokens.size(), 1u);
    EXPECT_EQ(f.run1(counted, 6, G, 0, 0, 3), R(0, 1, 32767)); // count to V, number to N
    EXPECT_EQ(f.run1(counted, 2, G, 0, 32766, 3), R(0, 0, 32766));
    EXPECT_EQ(f.global().firstTokens[0].properties[0], 1);
    EXPECT_EQ(f.run1(counted, 2, G, 0, 1, 3), R(0, 0, 1)); // equal to the count: removed
    EXPECT_TRUE(f.global().firstTokens.empty());
    EXPECT_EQ(f.run1(counted, 10, G, 0, 0), R(0, 0, 0));
    EXPECT_EQ(f.run1(counted, 5, G, 0, 0), R(2, 0, 0)); // N = 0: index -1 stops
    EXPECT_EQ(f.run1(counted, 5, G, 4, 0), R(1, 4, 0));
    EXPECT_EQ(f.run1(counted, 11, G, 0, 0), R(3, 0, 0));
    // The stack object's GUID when the GUID bytes are 0.
    EXPECT_EQ(f.run1(counted, 0, 0, 0, 2, 1), R(0, 0, 2));
    EXPECT_EQ(f.global().firstTokens[0].guid, kObjGuid);
    // Owner kind 5 has no inventory.
    EXPECT_EQ(f.run1(counted | 5, 10, G, 0, 0), R(2, 0, 0));
}

TEST(ManageInventory, SingularOperations) {
    InventoryFixture f;
    using R = std::tuple<int, std::int16_t, std::int16_t>;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::get<0>(f.run1(0, 0, G, 0, 0)), 0);
    f.global().secondTokens[1].skipMark = 1;
    EXPECT_EQ(f.run1(0, 10, G, 0, 0), R(0, 0, 3));
    EXPECT_EQ(f.run1(0, 13, G, 0, 0), R(0, 0, 2)); // the marked one is not counted
    // Forward search from the last hit visits every match once.
    EXPECT_EQ(f.run1(0, 3, G, 0, 0), R(0, 1, 0));
    EXPECT_EQ(f.run1(0, 3, G, 1, 0), R(0, 3, 0));
    EXPECT_EQ(f.run1(0, 3, G, 3, 0), R(1, 3, 0));
    EXPECT_EQ(f.run1(0x80, 3, G, 0, 0), R(0, 3, 0)); // backwards from the end
    // Properties through the token and the temporary token.
    EXPECT_EQ(f.run1(0, 4, G, 1, 42), R(0, 1, 42));
    EXPECT_EQ(f.run1(0, 6, G, 1, 0), R(0, 1, 0));
    EXPECT_EQ(f.sim->savedWords8[7], 1);
    EXPECT_EQ(f.run1(0, 7, G, 1, 0), R(0, 1, 42));
    EXPECT_EQ(f.run1(0, 8, G, 1, 7), R(0, 1, 7));
    EXPECT_EQ(f.run1(0, 9, G, 0, 0), R(0, 0, 0)); // written back: both links 0
    EXPECT_EQ(f.global().secondTokens[0].properties, (std::vector<std::int16_t>{7}));
    EXPECT_EQ(f.run1(0, 5, G, 1, 0), R(0, 1, 7));
    EXPECT_EQ(f.run1(0, 14, 0x00010700, 2, 9), R(0, 2, 9)); // token number: literal 1 in bytes 6..8
    EXPECT_EQ(f.run1(0, 18, G, 0, 0), R(3, 0, 0));
    // Tokens with object links, made from the stack object.
    EXPECT_EQ(f.run1(0, 16, G, 0, 0), R(0, 0, 0));
    EXPECT_EQ(f.run1(0, 16, G, 0, 0), R(0, 0, 0));
    const auto& list = f.global().secondTokens;
    EXPECT_EQ(list[list.size() - 1].objectLink, list[list.size() - 2].objectLink + 1);
    EXPECT_EQ(f.run1(0, 6, G, static_cast<std::int16_t>(list.size()), 0),
              R(0, static_cast<std::int16_t>(list.size()), 0));
    EXPECT_EQ(f.run1(0, 11, G, 0, 0), R(2, 0, 0)); // the temporary token has a link
    EXPECT_EQ(f.run1(0, 2, G, 0, 0), R(0, 0, 0));  // every unmarked token of G removed
}

TEST(ManageInventory, ObjectsFromTokensAndArchives) {
    InventoryFixture f;
    constexpr std::uint32_t kMadeGuid = 0x44440001;
    constexpr std::uint32_t kMadeGroup = 0x7F000044;
    auto words = objectWords();
    words[18] = 55;
    f.code.define(kMadeGroup, kMadeGuid, words, "made");
    auto& list = f.global().secondTokens;
    list.push_back({kMadeGuid, 0, 0, 0, 0, {}});
    using R = std::tuple<int, std::int16_t, std::int16_t>;
    const auto before = f.world.objects.size();
    EXPECT_EQ(std::get<0>(f.run1(0, 17, G, 1, 0)), 0);
    EXPECT_EQ(f.world.objects.size(), before + 1);
    const auto* made = f.world.objects.rbegin()->second.get();
    EXPECT_EQ(made->guid(), kMadeGuid);
    EXPECT_EQ(made->objectData[sim::od::price], 55);
    EXPECT_EQ(made->objectData[sim::od::room], -1);
    // A person's GUID makes nothing.
    list.push_back({kSimGuid, 0, 0, 0, 0, {}});
    EXPECT_EQ(f.run1(0, 17, G, 2, 0), R(1, 2, 0));

    // An archive of two objects; the first holds the second's old id in object data 90.
    // A part record in the form the game writes, from the record tests' fixture.
    RecordFixture rf;
    rf.archived = true;
    rf.firstReal = 0;
    ByteBuilder ab;
    ab.u32(4).u32(216).u32(1).u32(10).u32(11).u32(12).u32(1).u32(kMadeGuid).u32(kMadeGuid).u32(99);
    ab.raw(rf.body().bytes).u32(1).u32(0);
    cobject::Record closing;
    closing.object.name = "made";
    ab.raw(cobject::recordBytes(closing));
    auto parsed = archive::readObjectArchive(ab.bytes);
    ASSERT_TRUE(parsed);
    archive::ObjectArchive a = *parsed;
    a.objects.push_back(a.objects[0]);
    for (std::size_t i = 0; i < 2; ++i) {
        auto& record = a.objects[i].parts[0].record;
        a.objects[i].definitionId = kMadeGuid;
        record.objectData[sim::od::objectId] = static_cast<std::int16_t>(40 + i);
        record.objectData[sim::od::objectRef] = i == 0 ? 41 : 99;
        record.objectData[sim::od::direction] = i == 0 ? 3 : 1;
    }
    const auto bytes = archive::writeObjectArchive(a);
    f.world.objectArchive = [&](std::uint32_t link) -> std::optional<std::vector<std::byte>> {
        if (link == 9) return bytes;
        if (link == 10) return std::vector<std::byte>(12, std::byte{1});
        return std::nullopt;
    };
    list.push_back({kMadeGuid, 0, 0, 9, 0, {}});
    list.push_back({kMadeGuid, 0, 0, 10, 0, {}});
    const auto count = f.world.objects.size();
    ASSERT_EQ(std::get<0>(f.run1(0, 17, G, 3, 0)), 0);
    ASSERT_EQ(f.world.objects.size(), count + 2);
    auto it = f.world.objects.rbegin();
    const auto* second = it->second.get();
    const auto* first = (++it)->second.get();
    EXPECT_EQ(first->objectData[sim::od::objectRef], second->id); // mapped to the new id
    EXPECT_EQ(second->objectData[sim::od::objectRef], 0);         // an id from outside the archive
    EXPECT_EQ(first->objectData[sim::od::direction], 0);
    EXPECT_EQ(second->objectData[sim::od::direction], 6);
    EXPECT_EQ(first->objectData[sim::od::container], 0);
    EXPECT_EQ(first->x, sim::kNoPlace);
    // A damaged archive restores nothing.
    EXPECT_EQ(f.run1(0, 17, G, 4, 0), R(1, 4, 0));
    EXPECT_EQ(f.world.objects.size(), count + 2);
}

} // namespace
} // namespace ts2::test

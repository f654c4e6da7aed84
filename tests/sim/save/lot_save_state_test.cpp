/*
 * Checks the signatures that tell whether a type's code has changed since the lot was saved, and
 * the type table entries that hold them. A tree signature is summed over the calls reachable from
 * a root tree, a type signature joins two of those with two definition words, and the entry stores
 * the result in 16-bit halves. A fake code source stands for the game's code, so each test decides
 * which trees exist in which group.
 */
#include "sim/save/lot_save_state.hpp"

#include "sim/fake_code_source.hpp"

#include <gtest/gtest.h>

namespace ts2::sim::lot_save_detail {
namespace {

constexpr std::uint32_t kGroup = 0x7F000001;
constexpr std::uint32_t kSemi = 0x7F000002;

// Only the version and the called ids matter to the signature. The leading default instruction
// makes sure that a non-call is passed over.
bhav::Behavior treeCalling(std::uint32_t version, std::vector<std::uint16_t> calls) {
    bhav::Behavior tree;
    tree.treeVersion = version;
    tree.instructions.push_back({}); // a primitive
    for (auto id : calls) {
        bhav::Instruction call;
        call.opcode = id;
        tree.instructions.push_back(call);
    }
    return tree;
}

struct Code {
    test::FakeCodeSource code;
    // Calls to ids such as 0x2000 are looked up in the semi-global group, so the test group needs
    // this link for them to resolve.
    Code() { code.semiGlobals[kGroup] = kSemi; }
};

TEST(TreeSignature, SumsEveryReachableTreeOnceAndAddsTheRootVersion) {
    Code c;
    c.code.addTree(kGroup, 0x1000, treeCalling(0x10003, {0x1001, 0x1000, 0x2000, 0x0100, 0x1001}));
    c.code.addTree(kGroup, 0x1001, treeCalling(5, {0x1000}));                    // calls back
    c.code.addTree(kSemi, 0x2000, treeCalling(7, {0x1234}));                     // missing callee adds nothing
    c.code.addTree(kGlobalCodeGroup, 0x0100, treeCalling(11, {0x00FF, 0x8001})); // primitive, negative opcode
    c.code.addTree(kGroup, 0x2000, treeCalling(1000, {}));                       // wrong group: not reached
    // The root counts once despite its call to itself, and so does 0x1001 despite two calls and a
    // cycle. The root version's low half is then added again in the high half: 0x10003 + 23 +
    // 0x30000 = 0x4001A.
    EXPECT_EQ(treeSignature(c.code, kGroup, 0x1000), 0x10003u + 5 + 7 + 11 + (0x0003u << 16));
    EXPECT_EQ(treeSignature(c.code, kGroup, 0), 0u);
    EXPECT_EQ(treeSignature(c.code, kGroup, 0x1777), 0u);
}

TEST(TypeSignature, TakesInitAndMainTreesAndWords58And59) {
    Code c;
    c.code.addTree(kGroup, 0x1000, treeCalling(2, {}));
    c.code.addTree(kGroup, 0x1001, treeCalling(3, {}));
    std::vector<std::uint16_t> words(60, 0);
    words[58] = 0xBEEF;
    words[59] = 0x0042;
    auto& definition = c.code.define(0xAB, kGroup, words);
    c.code.functionTables[kGroup] = {{0, 0x1000}};
    // The table has only its first function, so the second signature value is 0. Tree version 2
    // alone gives 2 + (2 << 16) = 0x20002.
    EXPECT_EQ(typeSignature(c.code, definition).values,
              (std::array<std::uint32_t, 4>{2 + (2u << 16), 0, 0xBEEF, 0x42}));
    c.code.functionTables[kGroup] = {{0, 0x1000}, {0, 0x1001}};
    const auto signature = typeSignature(c.code, definition);
    EXPECT_EQ(signature.values[1], 3 + (3u << 16));

    objt::ObjectTypeTable::Entry entry;
    EXPECT_TRUE(definitionChanged(c.code, definition, entry));
    storeSignature(entry, signature);
    // Each 32-bit value takes two slots, low half first: 0x20002 fills slots 0 and 1 with 2 and 2,
    // and the third value starts at slot 4.
    EXPECT_EQ(entry.values[0], 2);
    EXPECT_EQ(entry.values[1], 2);
    EXPECT_EQ(entry.values[4], 0xBEEF);
    EXPECT_EQ(entry.values[8], 0); // the semi-attribute count stays
    EXPECT_FALSE(definitionChanged(c.code, definition, entry));

    auto shortDefinition = c.code.define(0xAC, kGroup, {});
    EXPECT_EQ(typeSignature(c.code, shortDefinition).values[2], 0u);
}

TEST(RecordKinds, PersonBeatsTheMultiTileFlag) {
    struct Case {
        std::uint16_t kind;
        std::uint32_t flags;
        RecordKind expected;
    };
    // Kind 2 wins even with flag bit 0 set. Otherwise bit 0 alone decides: flags 3 gives xmto,
    // flags 2 gives xobj.
    for (const Case& c : {Case{2, 1, RecordKind::pers}, Case{0, 1, RecordKind::xmto}, Case{0, 3, RecordKind::xmto},
                          Case{0, 2, RecordKind::xobj}, Case{4, 0, RecordKind::xobj}}) {
        objt::ObjectTypeTable::Entry entry;
        entry.kind = c.kind;
        entry.flags = c.flags;
        EXPECT_EQ(expectedRecordKind(entry), c.expected) << c.kind << " " << c.flags;
    }
    EXPECT_EQ(recordType(RecordKind::pers), 0x50455253u);
    EXPECT_EQ(recordType(RecordKind::xmto), 0x584D544Fu);
    EXPECT_EQ(recordType(RecordKind::xobj), 0x584F424Au);
}

TEST(RefreshedTypeTable, RenewsKnownSignaturesButKeepsLeftOutTypes) {
    objt::ObjectTypeTable table;
    table.version = 85;
    table.aux = 9;
    for (std::uint32_t guid : {1u, 2u, 3u}) {
        objt::ObjectTypeTable::Entry entry;
        entry.definitionId = guid;
        entry.values.fill(7);
        table.entries.push_back(entry);
    }
    TypeOwners owners;
    owners.codeSignatures[1] = TypeSignature{{0x00020001, 0, 0, 0}};
    owners.codeSignatures[2] = TypeSignature{{5, 5, 5, 5}};
    // Type 2 has a signature but is left out, and type 3 has none, so both entries must come back
    // unchanged. Type 1 gets 0x00020001 as the halves 1 and 2.
    const auto out = refreshedTypeTable(table, owners, {2});
    EXPECT_EQ(out.version, 85u);
    EXPECT_EQ(out.aux, 9u);
    EXPECT_EQ(out.entries[0].values[0], 1);
    EXPECT_EQ(out.entries[0].values[1], 2);
    EXPECT_EQ(out.entries[0].values[8], 7);
    EXPECT_EQ(out.entries[1], table.entries[1]);
    EXPECT_EQ(out.entries[2], table.entries[2]);
}

} // namespace
} // namespace ts2::sim::lot_save_detail

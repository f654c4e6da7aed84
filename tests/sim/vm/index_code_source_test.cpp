/*
 * Checks how IndexCodeSource answers the simulator's lookups for trees, constants, texts and
 * object definitions out of a resource index. A test fills the index from small packages built on
 * the spot, creates the source over it and then queries it. The cases settle which of several
 * duplicates wins, what an unreadable resource gives, and how a definition leads to its master,
 * its parts and the group that holds its code. The last test runs the same lookups over a real
 * package when one is present.
 */
#include "sim/vm/index_code_source.hpp"

#include "../sim_test_support.hpp"
#include "formats/behavior.hpp"
#include "support/package_builder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace ts2;
using namespace ts2::test;
using sim::IndexCodeSource;

namespace {

constexpr std::uint32_t kGroupA = 0x7F000001;
constexpr std::uint32_t kGroupB = 0x7F000002;

// The GUID is split with its low half in word 14 and its high half in word 15. The default of 80
// words leaves room for word 70, which the definition test sets.
std::vector<std::uint16_t> words(std::uint32_t guid, std::size_t count = 80) {
    std::vector<std::uint16_t> w(count, 0);
    if (count > 14) w[14] = guid & 0xFFFF;
    if (count > 15) w[15] = guid >> 16;
    return w;
}

dbpf::ResourceKey k(std::uint32_t type, std::uint32_t group, std::uint32_t instance) {
    return {type, group, instance, 0};
}

} // namespace

TEST(DefinitionGuid, MissingWordsCountAsZero) {
    std::vector<std::uint16_t> w(16, 0);
    w[14] = 0x1234;
    w[15] = 0xABCD;
    EXPECT_EQ(sim::definitionGuid(w), 0xABCD1234u);
    // The first 15 words end at index 14, so the high half is gone and reads as zero: 0x1234
    // instead of 0xABCD1234.
    EXPECT_EQ(sim::definitionGuid(std::span(w).first(15)), 0x1234u);
    EXPECT_EQ(sim::definitionGuid(std::span(w).first(14)), 0u);
}

TEST(IndexCodeSource, TreesConstantsTextsAndSemiGlobals) {
    content::ResourceIndex index;
    PackageSet set;
    std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> res;
    // Two trees share a name, and the higher instance is added first. The name lookup below must
    // still give 0x1000, so the lowest instance wins and not the order of adding.
    res.push_back({k(kBhavType, kGroupA, 0x1001), behaviorBytes(tree("Same", {op(115, 0xFFFD, 0xFFFD)}))});
    res.push_back({k(kBhavType, kGroupA, 0x1000), behaviorBytes(tree("Same", {op(115, 0xFFFD, 0xFFFD)}))});
    res.push_back({k(kBhavType, kGroupA, 0x1002), {std::byte{1}, std::byte{2}}}); // unreadable
    res.push_back({k(kBconType, kGroupA, 0x1000), constantBytes({5, -7})});
    res.push_back({k(kGlobType, kGroupA, 1), semiGlobalBytes("FirstSemi")});
    res.push_back({k(kGlobType, kGroupB, 1), {std::byte{0}}}); // unreadable
    res.push_back({k(kStrType, kGroupA, 0x85), textListBytes({{"model0", "d0"}, {"model1", ""}})});
    set.add(index, res);
    set.add(index, {{k(kGlobType, kGroupA, 2), semiGlobalBytes("SecondSemi")}});

    IndexCodeSource source(index);
    // Group A has two references, instance 1 in the first package and instance 2 in the second;
    // the first one counts.
    EXPECT_EQ(source.semiGlobalGroup(kGroupA), dbpf::instanceOfName("FirstSemi"));
    // An unreadable reference falls back to the group that was asked for.
    EXPECT_EQ(source.semiGlobalGroup(kGroupB), kGroupB);

    auto t = source.tree(kGroupA, 0x1000);
    ASSERT_TRUE(t);
    EXPECT_EQ(t, source.tree(kGroupA, 0x1000));
    EXPECT_FALSE(source.tree(kGroupA, 0x1002));
    // Asked twice on purpose: an unreadable tree must give the same empty answer on a repeated
    // lookup.
    EXPECT_FALSE(source.tree(kGroupA, 0x1002));
    EXPECT_FALSE(source.tree(kGroupA, 0x1234));

    const auto* c = source.constants(kGroupA, 0x1000);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (std::vector<std::int16_t>{5, -7}));
    // Instance 0x1001 exists in this group as a tree, but not as a constant table.
    EXPECT_FALSE(source.constants(kGroupA, 0x1001));

    EXPECT_EQ(source.text(kGroupA, 0x85, 1), "model1");
    EXPECT_EQ(source.textDescription(kGroupA, 0x85, 0), "d0");
    EXPECT_FALSE(source.text(kGroupA, 0x85, 2));

    source.textFallback = [](std::uint32_t, std::uint16_t instance) {
        return std::vector<std::string>{"fallback " + std::to_string(instance)};
    };
    // Group B has no text list 7, so the callback supplies the list and the index picks entry 0
    // from it. It has no descriptions to offer, so the next lookup stays empty.
    EXPECT_EQ(source.text(kGroupB, 7, 0), "fallback 7");
    EXPECT_FALSE(source.textDescription(kGroupB, 7, 0));

    EXPECT_EQ(source.treeIdByName(kGroupA, "Same"), 0x1000);
    // Name lookup respects case.
    EXPECT_FALSE(source.treeIdByName(kGroupA, "same"));
    EXPECT_FALSE(source.treeIdByName(kGroupB, "Same"));
    EXPECT_FALSE(source.autonomyTuning());
    EXPECT_TRUE(source.globalSlots().empty());
}

TEST(IndexCodeSource, ResourceListIsByInstance) {
    content::ResourceIndex index;
    PackageSet set;
    // Added as 9, 1 and then 3 from a second package, so the order 1, 3, 9 below can only come
    // from sorting across packages.
    set.add(index, {{k(0x1234, kGroupA, 9), bytesOf("nine")}, {k(0x1234, kGroupA, 1), bytesOf("one")}});
    set.add(index, {{k(0x1234, kGroupA, 3), bytesOf("three")}});
    IndexCodeSource source(index);
    auto list = source.resourceList(0x1234, kGroupA);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, 1u);
    EXPECT_EQ(list[1].first, 3u);
    EXPECT_EQ(list[2].first, 9u);
    // Without an instance, the lowest one in the group is returned.
    EXPECT_EQ(source.resource(0x1234, kGroupA), bytesOf("one"));
    EXPECT_FALSE(source.resource(0x1234, kGroupB));
}

TEST(IndexCodeSource, DefinitionIndex) {
    content::ResourceIndex index;
    PackageSet set;
    auto master = words(0x100);
    // The shared value 5 in word 10 ties the three definitions together, and 0xFFFF in word 11
    // marks the master among them.
    master[10] = 5;
    master[11] = 0xFFFF;
    auto partA = words(0x101);
    partA[10] = 5;
    auto partB = words(0x102);
    partB[10] = 5;
    partB[63] = 1; // the lead
    auto person = words(0x200);
    person[9] = 2;
    person[70] = 0x300; // code of the definition 0x300, in group B
    set.add(index, {{k(kObjdType, kGroupA, 1), definitionBytes("first", words(0x10))},
                    {k(kObjdType, kGroupA, 2), definitionBytes("master", master)},
                    {k(kObjdType, kGroupA, 3), definitionBytes("partA", partA)},
                    {k(kObjdType, kGroupA, 4), definitionBytes("partB", partB)},
                    {k(kObjdType, kGroupA, 5), definitionBytes("short", std::vector<std::uint16_t>(10, 0))},
                    {k(kObjdType, 0x7F000009, 6), definitionBytes("person", person)},
                    {k(kObjdType, kGroupB, 7), definitionBytes("code", words(0x300))},
                    {k(kBhavType, kGroupB, 0x1000), behaviorBytes(tree("t", {op(115, 0xFFFD, 0xFFFD)}))}});
    // Repeats GUID 0x10 from the first package; the earlier definition has to win and the GUID
    // must be listed once.
    set.add(index, {{k(kObjdType, kGroupB, 8), definitionBytes("second", words(0x10))}});

    IndexCodeSource source(index);
    const auto* first = source.definition(0x10);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type.name, "first");
    EXPECT_EQ(first->group, kGroupA);
    ASSERT_TRUE(source.definition(0));
    // This definition has just 10 words, so both GUID words are absent and it is found under 0.
    EXPECT_EQ(source.definition(0)->type.name, "short");

    const auto& guids = source.definitions();
    EXPECT_EQ(std::count(guids.begin(), guids.end(), 0x10u), 1);
    auto passing = source.definitionGuids();
    EXPECT_EQ(std::count(passing.begin(), passing.end(), 0x10u), 1);

    const auto* pa = source.definition(0x101);
    ASSERT_TRUE(pa);
    ASSERT_TRUE(source.masterDefinition(*pa));
    EXPECT_EQ(source.masterDefinition(*pa)->type.name, "master");
    auto parts = source.multiTileParts(*pa);
    // The master is left out, and the lead comes first although its instance, 4, is higher than
    // that of partA, 3.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->type.name, "partB");
    EXPECT_EQ(parts[1]->type.name, "partA");

    // The person's group leads through word 70 to definition 0x300, which lies in group B.
    EXPECT_EQ(source.codeGroup(0x7F000009), kGroupB);
    EXPECT_EQ(source.codeGroup(kGroupA), kGroupA);
    // The tree exists only in group B, so the lookup has to follow the code group.
    ASSERT_TRUE(source.tree(0x7F000009, 0x1000));

    sim::CodeSource::Definition extra;
    extra.type.words = words(0x10);
    // GUID 0x10 is already taken, so the addition is refused.
    EXPECT_FALSE(source.addDefinition(extra));
    extra.type.words = words(0x999);
    EXPECT_TRUE(source.addDefinition(extra));
    EXPECT_TRUE(source.definition(0x999));
}

// The modding tool's test package: every tree, constant table, semi-global
// reference, function table and interaction table of it reads through the code source.
TEST(IndexCodeSource, RealPackage) {
    const std::filesystem::path file = std::filesystem::path(realTestData()) / "pjseTestData.package";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no real test data at " << file;
    content::ResourceIndex index;
    index.addPackage(file);
    IndexCodeSource source(index);
    std::map<std::uint32_t, int> counts, read;
    for (const auto* e : index.allEntries()) {
        const auto t = e->key.type;
        counts[t]++;
        const auto id = static_cast<std::uint16_t>(e->key.instance);
        if (t == kBhavType && source.tree(e->key.group, id)) read[t]++;
        if (t == kBconType && source.constants(e->key.group, id)) read[t]++;
        if (t == kTtabType && source.interactionTable(e->key.group, id)) read[t]++;
        // The group itself is the fallback answer, so only a different group shows that the
        // reference was read.
        if (t == kGlobType && source.semiGlobalGroup(e->key.group) != e->key.group) read[t]++;
        if (t == kObjfType) {
            // The function table lookup takes a definition, and group and instance are enough to
            // find the entry.
            sim::CodeSource::Definition d;
            d.group = e->key.group;
            d.instance = e->key.instance;
            if (source.objectFunctions(d)) read[t]++;
        }
    }
    // Fixed counts keep the loop below from passing on an index that found nothing, where 0 equals
    // 0.
    EXPECT_EQ(counts[kBhavType], 43);
    EXPECT_EQ(counts[kTtabType], 2);
    for (std::uint32_t t : {kBhavType, kBconType, kTtabType, kGlobType, kObjfType}) EXPECT_EQ(read[t], counts[t]) << t;
}

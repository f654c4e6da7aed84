/*
 * Checks how updateCharacterResources gives an existing character file a new look. characterFile()
 * builds the old package, the update returns new bytes, and Updated parses these into keys, age
 * data and reference list 1 for the checks. The rule behind most cases is that outfit elements and
 * the skeleton are stored as places in the reference list, so when the list is rebuilt every such
 * number has to be worked out again. Later tests cover the error messages, the removal of
 * resources from an image together with its order tables, and mutated files.
 */
#include "sim/save/character_look.hpp"

#include "content/made_look.hpp"
#include "formats/package.hpp"
#include "formats/reference_list.hpp"
#include "sim/save/newborn_save_genetics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <stdexcept>

namespace ts2::sim {
namespace {

using dbpf::ResourceKey;

// The face model and the zero key open every list used with the update's successful cases, and
// they keep places 0 and 1 through it.
const ResourceKey kF0{0xE519C933, 0xFFFFFFFF, 0x100, 0x200};
const ResourceKey kZ{0, 0, 0, 0};
const ResourceKey kSkeleton{0xE519C933, 0x1C0532FA, 0x300, 0x400};
const ResourceKey kP1{0xEBCF3E27, 0xFFFFFFFF, 1, 0};
const ResourceKey kP2{0xEBCF3E27, 0x1C0532FA, 7, 0};
const ResourceKey kP9{0xEBCF3E27, 0x1C0532FA, 9, 0};

// Builds a picture key; tests vary one part at a time to see which pictures count as the age's
// own.
ResourceKey picture(std::uint32_t group, std::uint32_t instance, std::uint32_t high = 0) {
    return {kPictureType, group, instance, high};
}

// A character file: age data with the given outfit element indexes and skeleton index, reference
// list 1, pictures and one other resource.
std::vector<std::byte> characterFile(const std::vector<ResourceKey>& list, std::vector<std::uint32_t> elements,
                                     std::uint32_t skeletonIndex, std::uint32_t age = 8) {
    // The list count given here has to match the number of lists appended below. Each element
    // index becomes a list of its own: {3, 4} gives list 0 with key 0x10 and element 3, and list 1
    // with key 0x20 and element 4.
    auto set = ageDataEntries(0xFFFF, age, 1, 1.0f, "s1", "black", "blue", static_cast<std::uint32_t>(elements.size()));
    for (auto& e : set.entries)
        if (e.key == "skeletonkeyidx") e.value = skeletonIndex;
    for (std::uint32_t i = 0; i < elements.size(); ++i) appendOutfitList(set, i, 0x10 * (i + 1), {&elements[i], 1});
    dbpf::PackageImage image;
    image.put({0x4F424A44, 0xFFFFFFFF, 0x80, 0}, std::vector<std::byte>(300, std::byte{1}));
    image.put(kAgeDataKey, propertyset::writeBinary(set));
    image.put(referenceListKey(1), referenceListBytes(list));
    // For age 8 the first two are the age's own, with instances 8 and 2048 (8 * 256). The other
    // three each miss in one way: another instance, another group, or an instance-high that isn't
    // zero.
    for (const auto& key : {picture(0xFFFFFFFF, 8), picture(0xFFFFFFFF, 2048), picture(0xFFFFFFFF, 9), picture(1, 8),
                            picture(0xFFFFFFFF, 8, 1)})
        image.put(key, {std::byte{2}});
    return image.toBytes();
}

// The age data is kept twice: as text for simple lookups, and as entries where their order or the
// raw bits of a float matter.
struct Updated {
    std::vector<ResourceKey> keys;
    std::map<std::string, std::string> age;
    std::vector<propertyset::Entry> entries;
    std::vector<ResourceKey> list;

    explicit Updated(const std::vector<std::byte>& file) {
        dbpf::Package package{std::span<const std::byte>(file)};
        for (const auto& e : package.entries) {
            // The compression directory is no character resource, so it is left out of the keys.
            if (e.key.type == 0xE86B1EEF) continue;
            keys.push_back(e.key);
            if (e.key == kAgeDataKey) {
                const auto bytes = package.read(e);
                age = propertyset::textMap(bytes);
                entries = propertyset::read(bytes)->entries;
            }
            if (e.key == referenceListKey(1)) list = scenegraph::readReferenceList(package.read(e));
        }
    }
    // Compares full keys, instance-high included, which the picture checks depend on.
    bool has(const ResourceKey& k) const { return std::find(keys.begin(), keys.end(), k) != keys.end(); }
};

// The old outfit starts at place 3, so the three entries before it stay. The look then adds kP2 at
// 3 and kP9 at 4; the second use of kP2 points back to 3, and kP1 is gone because no list names
// it.
TEST(CharacterLookUpdate, ListsFollowTheLook) {
    const auto file = characterFile({kF0, kZ, kSkeleton, kP1, kP2}, {3, 4}, 2);
    content::MadeLook look;
    // Known properties replace the old values and an unknown one is dropped. The blanks before the
    // gender are skipped, so it is stored as 2.
    look.properties = {{"skincolor", "s5"}, {"stretch", "1.5"}, {"gender", "  2"}, {"unknown", "x"}};
    look.lists = {{0x10, {kP2}}, {0x20, {kP9, kP2}}, {0x30, {}}};
    const Updated out(updateCharacterResources(file, look));

    EXPECT_EQ(out.list, (std::vector<ResourceKey>{kF0, kZ, kSkeleton, kP2, kP9}));
    EXPECT_EQ(out.age.at("skincolor"), "s5");
    EXPECT_EQ(out.age.at("gender"), "2");
    EXPECT_EQ(out.age.at("skeletonkeyidx"), "2");
    EXPECT_EQ(out.age.at("listcnt"), "3");
    EXPECT_FALSE(out.age.contains("unknown"));
    // List keys are decimal text, so 0x10, 0x20 and 0x30 read 16, 32 and 48. The empty third list
    // stays with a count of 0, whereas putMadeLook leaves such a list out.
    const std::map<std::string, std::string> lists{{"ls0", "1"},   {"lk0", "16"}, {"le0_0", "3"},
                                                   {"ls1", "2"},   {"lk1", "32"}, {"le1_0", "4"},
                                                   {"le1_1", "3"}, {"ls2", "0"},  {"lk2", "48"}};
    for (const auto& [k, v] : lists) EXPECT_EQ(out.age.at(k), v) << k;
    EXPECT_FALSE(out.age.contains("le2_0"));
    const auto stretch =
        std::find_if(out.entries.begin(), out.entries.end(), [](const auto& e) { return e.key == "stretch"; });
    ASSERT_NE(stretch, out.entries.end());
    EXPECT_EQ(std::bit_cast<float>(stretch->value), 1.5f);
    // Plain entries first in their old order, then the lists.
    EXPECT_EQ(out.entries.front().key, "product");
    // The 15 plain entries take places 0 to 14, so the first list entry is number 15.
    EXPECT_EQ(out.entries[15].key, "ls0");

    // The age's local pictures go; others stay.
    EXPECT_FALSE(out.has(picture(0xFFFFFFFF, 8)));
    EXPECT_FALSE(out.has(picture(0xFFFFFFFF, 2048)));
    EXPECT_TRUE(out.has(picture(0xFFFFFFFF, 9)));
    EXPECT_TRUE(out.has(picture(1, 8)));
    EXPECT_TRUE(out.has(picture(0xFFFFFFFF, 8, 1)));
    EXPECT_TRUE(out.has({0x4F424A44, 0xFFFFFFFF, 0x80, 0}));

    // Age 0 removes no picture; no lists keep the whole old list.
    const Updated none(updateCharacterResources(characterFile({kF0, kZ, kSkeleton}, {}, 2, 0), content::MadeLook{}));
    EXPECT_TRUE(none.has(picture(0xFFFFFFFF, 8)));
    EXPECT_EQ(none.list, (std::vector<ResourceKey>{kF0, kZ, kSkeleton}));
    EXPECT_EQ(none.age.at("listcnt"), "0");
}

TEST(CharacterLookUpdate, SkeletonFindsItsNewPlace) {
    // Element entry 2: only the face model and the zero key keep their places; the skeleton (4)
    // must come back through the look's lists.
    content::MadeLook look;
    look.lists = {{0x1, {kP9, kSkeleton}}};
    // Places 0 and 1 stay, kP9 takes 2 and the skeleton 3, so its index goes from 4 to 3 even
    // though the look never sets it.
    const Updated moved(updateCharacterResources(characterFile({kF0, kZ, kP1, kP2, kSkeleton}, {2}, 4), look));
    EXPECT_EQ(moved.list, (std::vector<ResourceKey>{kF0, kZ, kP9, kSkeleton}));
    EXPECT_EQ(moved.age.at("skeletonkeyidx"), "3");

    // The inner catch checks the message and throws the error on, so that EXPECT_THROW can still
    // check its type. An empty look brings no list that could hold the skeleton again.
    EXPECT_THROW(
        {
            try {
                updateCharacterResources(characterFile({kF0, kZ, kP1, kP2, kSkeleton}, {2}, 4), content::MadeLook{});
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "the character file's skeleton has no place in its new resource list");
                throw;
            }
        },
        std::runtime_error);

    // A kept entry of the skeleton's type, group and instance takes the skeleton's instance-high.
    ResourceKey older = kSkeleton;
    // Outfit element 3 leaves places 0 to 2 in the list, and this older key is at 2. It matches
    // the skeleton in all but instance-high, so it is corrected to 0x400 and the index goes from 4
    // to 2.
    older.instanceHigh = 0;
    const Updated fixed(updateCharacterResources(characterFile({kF0, kZ, older, kP1, kSkeleton}, {3}, 4), {}));
    EXPECT_EQ(fixed.list, (std::vector<ResourceKey>{kF0, kZ, kSkeleton}));
    EXPECT_EQ(fixed.age.at("skeletonkeyidx"), "2");
}

// An empty text means that nothing was thrown; the table in Failures uses this for its one row
// that must succeed.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(CharacterLookUpdate, Failures) {
    const auto file = characterFile({kF0, kZ, kSkeleton, kP1}, {3}, 2);
    // The stretch must be a number from its first character to its last: a leading blank, a
    // trailing letter and an empty text are all refused, although the gender may start with
    // blanks.
    const std::pair<std::map<std::string, std::string>, std::string> floats[] = {
        {{{"stretch", "1.25"}}, ""},
        {{{"stretch", " 1.25"}}, "the look's stretch is not a number"},
        {{{"stretch", "1.25x"}}, "the look's stretch is not a number"},
        {{{"stretch", ""}}, "the look's stretch is not a number"},
    };
    for (const auto& [properties, error] : floats) {
        content::MadeLook look;
        look.properties = properties;
        EXPECT_EQ(errorOf([&] { updateCharacterResources(file, look); }), error);
    }
    // The gender's errors are checked by type, since no message of the update's own is expected
    // for them.
    content::MadeLook letters;
    letters.properties = {{"gender", "x2"}};
    EXPECT_THROW(updateCharacterResources(file, letters), std::invalid_argument);
    content::MadeLook large;
    // 4294967296 is 2^32, one more than a 32-bit value can hold; it has to be refused, not cut
    // down to 0.
    large.properties = {{"gender", "4294967296"}};
    EXPECT_THROW(updateCharacterResources(file, large), std::out_of_range);

    dbpf::PackageImage noList;
    noList.put(kAgeDataKey, propertyset::writeBinary(ageDataEntries(0, 8, 1, 1, "", "", "", 0)));
    EXPECT_EQ(errorOf([&] { updateCharacterResources(noList.toBytes(), {}); }),
              "the character file has no resource list for its age data");
    // The list is present, though empty, so that the error can come only from the two bytes that
    // don't parse as age data.
    dbpf::PackageImage badAge;
    badAge.put(kAgeDataKey, {std::byte{1}, std::byte{2}});
    badAge.put(referenceListKey(1), referenceListBytes({}));
    EXPECT_EQ(errorOf([&] { updateCharacterResources(badAge.toBytes(), {}); }),
              "the character file has no age data that can be read");
}

// Taking resources out shifts the numbers that the image's other tables rely on. With a and d
// gone, b becomes resource 0 and c resource 1, and each table must follow.
TEST(CharacterLookUpdate, RemovingResourcesKeepsTheDirectoryInPlace) {
    dbpf::PackageImage image;
    const ResourceKey a{1, 1, 1, 0}, b{2, 2, 2, 0}, c{3, 3, 3, 0}, d{4, 4, 4, 0};
    for (const auto& k : {a, b, c, d}) image.put(k, {std::byte{0}});
    // Holds resource numbers in the order of their data: c, a, b, d. After the removal c and b are
    // left, which with their new numbers reads {1, 0}.
    image.dataOrder = {2, 0, 1, 3};
    image.directoryIndexPlace = 3; // after a, b, c
    image.directoryDataPlace = 2;  // after c, a
    image.directoryKeys = {a, b, d};
    removeResources(image, [&](const ResourceKey& k) { return k == a || k == d; });
    ASSERT_EQ(image.resources.size(), 2u);
    EXPECT_EQ(image.resources[0].key, b);
    EXPECT_EQ(image.resources[1].key, c);
    EXPECT_EQ(image.dataOrder, (std::vector<std::uint64_t>{1, 0}));
    // Each place counts the resources in front of the directory, so it drops by the ones removed
    // there: a from the index order (3 to 2), and a from the data order as well (2 to 1).
    EXPECT_EQ(image.directoryIndexPlace, 2u);
    EXPECT_EQ(image.directoryDataPlace, 1u);
    EXPECT_EQ(image.directoryKeys, (std::vector<ResourceKey>{b}));
    image.validate();

    std::vector<ResourceKey> keys{{0x856DDBAC, 1, 1, 0}, {0x49596978, 1, 1, 0}, {0x12345678, 1, 1, 0}};
    const ResourceKeySet reached{{0x49596978, 1, 1, 0}};
    // Returns how many keys were dropped. The first key goes because it isn't reached; the last
    // isn't reached either but stays, so being unreached is not enough for every type. The
    // remaining keys keep their order.
    EXPECT_EQ(dropUnreachedKeys(keys, reached), 1u);
    EXPECT_EQ(keys, (std::vector<ResourceKey>{{0x49596978, 1, 1, 0}, {0x12345678, 1, 1, 0}}));
}

} // namespace
} // namespace ts2::sim

#define LLVMFuzzerTestOneInput lookUpdateFuzzInput // one fuzz entry point per test program
#include "../../../fuzz/sim/save/character_look_update.cpp"
#undef LLVMFuzzerTestOneInput

namespace ts2::sim {
namespace {

// The fuzz target's body over byte-mutated copies of a character file.
TEST(CharacterLookUpdate, MutatedFilesEndInErrorsOnly) {
    // Two outfit lists, a skeleton and pictures, so that the changed bytes can land in any of the
    // structures the update reads.
    const auto good = characterFile({kF0, kZ, kSkeleton, kP1, kP2}, {3, 4}, 2);
    std::uint32_t state = 99;
    for (int round = 0; round < 3000; ++round) {
        auto bytes = good;
        // Round r changes up to 1 + r % 4 bytes, so single faults and combined ones both occur.
        for (int f = 0; f < 1 + round % 4; ++f) {
            const auto at = randomRollBelow(state, static_cast<std::uint32_t>(bytes.size()));
            bytes[at] = static_cast<std::byte>(randomRollBelow(state, 256));
        }
        // Cut after the changes, whose offsets are drawn from the full size.
        if (round % 40 == 0) bytes.resize(randomRollBelow(state, static_cast<std::uint32_t>(bytes.size())));
        lookUpdateFuzzInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // Reached only if every round came back without an escaped exception, which is all this test
    // asks for.
    SUCCEED();
}

} // namespace
} // namespace ts2::sim

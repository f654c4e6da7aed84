/*
 * Checks the resources that the look writers put into a package: putNewbornLook for a baby,
 * putMadeLook for a made Sim and putFaceShape for stored face data. Each of these tests fills a
 * PackageImage, and ReadBack turns it into bytes and parses them again, so key order, reference
 * lists and properties are judged as a reader would find them. The age data and reference list 1
 * belong together: the outfit elements in the age data are positions in that list, so a change to
 * the order of one has to be matched in the other. Two more tests check the key, list and property
 * set builders directly.
 */
#include "sim/save/character_look.hpp"

#include "formats/package.hpp"
#include "formats/reference_list.hpp"
#include "sim/save/newborn_save.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace ts2::sim {
namespace {

using dbpf::ResourceKey;

// Stands in second place, right after the face model, in the look reference lists expected below.
constexpr ResourceKey kZero{0, 0, 0, 0};

// The package written out and read back with the package reader, in data order.
struct ReadBack {
    // Keys by ascending file offset, which shows the order the data was written in; the package's
    // own index may be ordered otherwise.
    std::vector<ResourceKey> order;
    // Looked up by all four key parts, so that two keys differing only in instance-high stay
    // apart.
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>, std::vector<std::byte>> bytes;

    explicit ReadBack(const dbpf::PackageImage& image) {
        const auto file = image.toBytes();
        dbpf::Package package{std::span<const std::byte>(file)};
        auto entries = package.entries;
        // Sorts a copy of the entries, leaving the package's list as it was read.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
        for (const auto& e : entries) {
            if (e.key.type == 0xE86B1EEF) continue; // the compression directory
            order.push_back(e.key);
            bytes[{e.key.type, e.key.group, e.key.instance, e.key.instanceHigh}] = package.read(e);
        }
    }
    // A missing key throws std::out_of_range, which fails the test instead of passing off empty
    // bytes as a resource.
    const std::vector<std::byte>& of(const ResourceKey& k) const {
        return bytes.at({k.type, k.group, k.instance, k.instanceHigh});
    }
    std::map<std::string, std::string> properties(const ResourceKey& k) const { return propertyset::textMap(of(k)); }
    // List 1 goes with the age data; list n from 2 on goes with face part n.
    std::vector<ResourceKey> references(std::uint32_t n) const {
        return scenegraph::readReferenceList(of(referenceListKey(n)));
    }
};

// The model key comes from the resource name with both numbers in it, so (3, 2) means
// "age3_2_cres". The last two list keys differ only in instance-high, so a list format that loses
// that part would fail the round trip.
TEST(CharacterLook, FaceModelKeysAndReferenceListBytes) {
    const auto [instance, high] = dbpf::instancePairOfName("age3_2_cres");
    EXPECT_EQ(faceModelKey(3, 2), (ResourceKey{0xE519C933, 0xFFFFFFFF, instance, high}));
    const std::vector<ResourceKey> keys{{1, 2, 3, 4}, {5, 6, 7, 8}, {5, 6, 7, 9}};
    const auto bytes = referenceListBytes(keys);
    // A 12-byte header and then 16 bytes for each key, four 32-bit parts: 60 bytes for three keys.
    ASSERT_EQ(bytes.size(), 12u + 16 * 3);
    EXPECT_EQ(bytes[0], std::byte{0xEF});
    EXPECT_EQ(bytes[4], std::byte{2});
    EXPECT_EQ(scenegraph::readReferenceList(bytes), keys);
}

// A newborn gets face data for seven ages at once, its own first. Its outfit parts appear in
// reference list 1 alone; the lists for the other ages hold nothing but their face model and the
// zero key.
TEST(CharacterLook, NewbornLook) {
    NewbornLookParts look;
    look.gender = 2;
    look.skinColor = "s2";
    look.hairColor = "black";
    look.eyeColor = "blue";
    look.outfitPartKeys = {ResourceKey{1, 1, 1, 0}, ResourceKey{2, 2, 2, 0}, ResourceKey{3, 3, 3, 0},
                           ResourceKey{4, 4, 4, 0}};
    dbpf::PackageImage image;
    putNewbornLook(image, look);
    const ReadBack file(image);

    // List 1 comes before face part 1, but from number 2 on the part comes before its list. That
    // makes 3 + 6 * 2 = 15 resources.
    std::vector<ResourceKey> order{kAgeDataKey, referenceListKey(1), facePartKey(1)};
    for (std::uint32_t n = 2; n <= 7; ++n) {
        order.push_back(facePartKey(n));
        order.push_back(referenceListKey(n));
    }
    EXPECT_EQ(file.order, order);

    const auto age = file.properties(kAgeDataKey);
    EXPECT_EQ(age.at("product"), "0");
    EXPECT_EQ(age.at("age"), "32");
    EXPECT_EQ(age.at("gender"), "2");
    EXPECT_EQ(age.at("skincolor"), "s2");
    EXPECT_EQ(age.at("listcnt"), "12");
    // For outfit list n, "ls" holds its element count, "lk" its key and "le" n_j the place of
    // element j in reference list 1. Each newborn list has a single element.
    for (std::size_t i = 0; i < newbornLists.size(); ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(age.at("ls" + n), "1");
        EXPECT_EQ(age.at("lk" + n), std::to_string(newbornLists[i].first));
        EXPECT_EQ(age.at("le" + n + "_0"), std::to_string(newbornLists[i].second));
    }
    // 8388609 is 0x00800001: the keys are stored as decimal text of the full 32-bit value.
    EXPECT_EQ(age.at("lk6"), "8388609");

    // Places count from 0, so the face part is element 3 and the four outfit parts are elements 4
    // to 7.
    EXPECT_EQ(file.references(1), (std::vector<ResourceKey>{faceModelKey(5, 0), kZero, kBabySkeletonKey, facePartKey(1),
                                                            look.outfitPartKeys[0], look.outfitPartKeys[1],
                                                            look.outfitPartKeys[2], look.outfitPartKeys[3]}));
    // Starts at 1 because entry 0 is served by list 1, checked above. The first number of an entry
    // picks the face model, the second is the age value written to the face part.
    for (std::uint32_t k = 1; k < 7; ++k)
        EXPECT_EQ(file.references(k + 1),
                  (std::vector<ResourceKey>{faceModelKey(int(newbornAges[k].first), 0), kZero}));

    // Every face part says product 65535; only the elder's names the fixed hair tone.
    for (std::uint32_t k = 0; k < 7; ++k) {
        const auto part = file.properties(facePartKey(k + 1));
        EXPECT_EQ(part.at("product"), "65535");
        EXPECT_EQ(part.at("age"), std::to_string(newbornAges[k].second));
        EXPECT_EQ(part.at("hairtone"), newbornAges[k].second == 16 ? "00000005-0000-0000-0000-000000000000" : "black");
        EXPECT_EQ(part.at("shapekeyidx"), "1");
        EXPECT_EQ(part.at("category"), "0");
    }
}

TEST(CharacterLook, FacePartPropertySetHasTheGameLayout) {
    const auto set = propertyset::read(facePartPropertySet(8, 1, "s1", "red", 7));
    ASSERT_TRUE(set.has_value());
    const char* keys[] = {"version",  "product",        "age",         "gender",      "species",  "parts",
                          "outfit",   "flags",          "name",        "creator",     "family",   "genetic",
                          "priority", "type",           "skintone",    "hairtone",    "category", "shoe",
                          "fitness",  "resourcekeyidx", "shapekeyidx", "numoverrides"};
    // Has to hold before the loop, which reads both sequences by position.
    ASSERT_EQ(set->entries.size(), std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(set->entries[i].key, keys[i]);
    // By the key table above, 11 is "genetic", 12 is "priority" and 16 is "category", which takes
    // the last argument, 7.
    EXPECT_EQ(set->entries[11].type, propertyset::kAnyFloat32);
    EXPECT_EQ(set->entries[12].type, propertyset::kAnySint32);
    EXPECT_EQ(set->entries[16].value, 7u);
}

// The smallest look still gives three resources. Face part 1 is written, but with no outfit list
// to name it, reference list 1 ends at the skeleton.
TEST(CharacterLook, MadeSimWithoutListsOrOverlays) {
    MadeAgeData look;
    look.age = 8;
    look.ageIndex = 3;
    look.stretch = 1.25f;
    look.skeleton = {0xE519C933, 0x1C0532FA, 0x11, 0x22};
    look.lists[0x20] = {}; // a list without keys is left out
    dbpf::PackageImage image;
    putMadeLook(image, look);
    const ReadBack file(image);
    EXPECT_EQ(file.order, (std::vector<ResourceKey>{kAgeDataKey, referenceListKey(1), facePartKey(1)}));
    EXPECT_EQ(file.references(1), (std::vector<ResourceKey>{faceModelKey(3, 0), kZero, look.skeleton}));
    const auto set = propertyset::read(file.of(kAgeDataKey));
    ASSERT_TRUE(set.has_value());
    // Without lists the age data has 15 entries, and "listcnt" is the last of them.
    ASSERT_EQ(set->entries.size(), 15u);
    EXPECT_EQ(set->entries[0].value, 65535u);
    // The entry keeps the raw bits of the float, 0x3FA00000 for 1.25, so they have to be
    // reinterpreted and not converted.
    EXPECT_EQ(std::bit_cast<float>(set->entries[5].value), 1.25f);
    EXPECT_EQ(set->entries[14].key, "listcnt");
    EXPECT_EQ(set->entries[14].value, 0u);
}

TEST(CharacterLook, MadeSimListsShareReferenceEntries) {
    MadeAgeData look;
    look.age = 16;
    look.ageIndex = 4;
    look.skeleton = {0xE519C933, 0x1C0532FA, 0x11, 0x22};
    // Each overlay category adds a face part of its own: 8 becomes part 2 and 16 becomes part 3.
    look.overlayCategories = {8, 16};
    const ResourceKey top{0xAC506764, 0x1C0532FA, 5, 0};
    // Differs from top only in instance-high, so it must get its own place and not share top's.
    const ResourceKey topHigh{0xAC506764, 0x1C0532FA, 5, 1};
    look.lists[0x10] = {};                                       // left out, no gap after it
    look.lists[0x00010002] = {{9, 9, 9, 9}, {8, 8, 8, 8}};       // a face list: both become face part 1
    look.lists[0x00100001] = {look.skeleton, top, topHigh, top}; // the skeleton is appended again
    dbpf::PackageImage image;
    putMadeLook(image, look);
    const ReadBack file(image);

    EXPECT_EQ(file.order, (std::vector<ResourceKey>{kAgeDataKey, referenceListKey(1), facePartKey(1), facePartKey(2),
                                                    referenceListKey(2), facePartKey(3), referenceListKey(3)}));
    // Places 0 to 2 are fixed, 3 to 5 hold the face parts, and 6 to 8 the body list's keys. top is
    // listed twice in the look but stored once, and the skeleton stands at both 2 and 6 because
    // the fixed places aren't reused for outfit elements.
    EXPECT_EQ(file.references(1),
              (std::vector<ResourceKey>{faceModelKey(4, 0), kZero, look.skeleton, facePartKey(1), facePartKey(2),
                                        facePartKey(3), look.skeleton, top, topHigh}));
    const auto age = file.properties(kAgeDataKey);
    EXPECT_EQ(age.at("listcnt"), "2");
    EXPECT_EQ(age.at("ls0"), "4");
    EXPECT_EQ(age.at("lk0"), "65538");
    // The two keys of the face list both turn into face part 1 at place 3; the overlays' parts at
    // 4 and 5 are added after them, which makes four elements.
    const std::vector<std::string> face{age.at("le0_0"), age.at("le0_1"), age.at("le0_2"), age.at("le0_3")};
    EXPECT_EQ(face, (std::vector<std::string>{"3", "3", "4", "5"}));
    EXPECT_EQ(age.at("lk1"), "1048577");
    // Skeleton 6, top 7, topHigh 8, and 7 again for the repeated top.
    const std::vector<std::string> body{age.at("le1_0"), age.at("le1_1"), age.at("le1_2"), age.at("le1_3")};
    EXPECT_EQ(body, (std::vector<std::string>{"6", "7", "8", "7"}));
    EXPECT_FALSE(age.contains("ls2"));

    EXPECT_EQ(file.properties(facePartKey(2)).at("category"), "8");
    EXPECT_EQ(file.properties(facePartKey(3)).at("category"), "16");
    EXPECT_EQ(file.properties(facePartKey(1)).at("hairtone"), "00000005-0000-0000-0000-000000000000");
    // The model's second number is one less than the list number, so list 3 names model (4, 2).
    EXPECT_EQ(file.references(3), (std::vector<ResourceKey>{faceModelKey(4, 2), kZero}));
}

// The shape is encoded before it is handed over and must come back with the same values. The
// single key in the order shows that nothing else is written with it.
TEST(CharacterLook, FaceShapeIsStoredAsGiven) {
    faceshape::FaceShape shape;
    shape.lists.push_back({{1, 2, 3}, {faceshape::PointPair{{1, 2, 3}, {4, 5}}}});
    const auto bytes = faceshape::writeFaceShape(shape);
    dbpf::PackageImage image;
    putFaceShape(image, bytes);
    const ReadBack file(image);
    EXPECT_EQ(file.order, (std::vector<ResourceKey>{kFaceShapeKey}));
    const auto back = faceshape::readFaceShape(file.of(kFaceShapeKey));
    ASSERT_EQ(back.lists.size(), 1u);
    EXPECT_EQ(back.lists[0].pairs[0].second, (std::array<float, 2>{4, 5}));
}

} // namespace
} // namespace ts2::sim

/*
 * Writes the records of a Sim's look into a character package image. They refer to each other by
 * position: age data holds indexes into reference list 1, and a face part goes with the list of
 * its own number. Both look writers therefore settle the order of list 1 before they write the age
 * data, taking the indexes from a fixed table or from the list as it grows. List 1 serves age data
 * and face part 1 at once, so its first two entries must suit both.
 */
#include "sim/save/character_look.hpp"

#include "formats/byte_append.hpp"
#include "sim/save/newborn_save.hpp"

#include <algorithm>
#include <bit>

namespace ts2::sim {

namespace {

using propertyset::Entry;
using propertyset::PropertySet;

constexpr dbpf::ResourceKey kZeroKey{0, 0, 0, 0};

Entry uintEntry(std::string key, std::uint32_t value) {
    return Entry{propertyset::kAnyUint32, std::move(key), value, {}, {}};
}

Entry textEntry(std::string key, std::string_view value) {
    return Entry{propertyset::kAnyString, std::move(key), 0, std::string(value), {}};
}

// The value is kept as its bit pattern, so 1.0f is stored as 0x3F800000.
Entry floatEntry(std::string key, float value) {
    return Entry{propertyset::kAnyFloat32, std::move(key), std::bit_cast<std::uint32_t>(value), {}, {}};
}

// The index of the key in reference list 1 among the entries from 3 on (0 to 2 are the face
// model, the zero key and the skeleton, never shared), appending it when missing.
std::uint32_t indexOf(std::vector<dbpf::ResourceKey>& list, const dbpf::ResourceKey& key) {
    // The clamp keeps the start inside a list shorter than three entries.
    const auto from = list.begin() + std::min<std::ptrdiff_t>(3, std::ssize(list));
    const auto it = std::find_if(from, list.end(), [&](const dbpf::ResourceKey& k) { return k == key; });
    if (it != list.end()) return static_cast<std::uint32_t>(it - list.begin());
    list.push_back(key);
    return static_cast<std::uint32_t>(list.size() - 1);
}

} // namespace

// listCount must equal the number of outfit lists appended afterwards, numbered from 0.
// skeletonkeyidx 2 fixes the skeleton's place in reference list 1.
PropertySet ageDataEntries(std::uint32_t product, std::uint32_t age, std::uint32_t gender, float stretch,
                           const std::string& skinColor, const std::string& hairColor, const std::string& eyeColor,
                           std::uint32_t listCount) {
    PropertySet set;
    set.entries = {
        uintEntry("product", product),     uintEntry("age", age),
        uintEntry("gender", gender),       uintEntry("species", 1),
        uintEntry("allowedparts", 63),     floatEntry("stretch", stretch),
        textEntry("skincolor", skinColor), textEntry("haircolor", hairColor),
        textEntry("eyecolor", eyeColor),   uintEntry("skeletonkeyidx", 2),
        uintEntry("fitness", 0),           uintEntry("validparts", 0xFFFFFFFF),
        uintEntry("activecat", 1),         textEntry("creatorid", kNoCreator),
        uintEntry("listcnt", listCount),
    };
    return set;
}

// Count and key are written as decimal text, the elements as numbers: list 0 with key 0x00010002
// and the single element 3 gives ls0 "1", lk0 "65538" and le0_0 3.
void appendOutfitList(PropertySet& set, std::uint32_t i, std::uint32_t listKey,
                      std::span<const std::uint32_t> elements) {
    const std::string n = std::to_string(i);
    set.entries.push_back(textEntry("ls" + n, std::to_string(elements.size())));
    set.entries.push_back(textEntry("lk" + n, std::to_string(listKey)));
    for (std::size_t j = 0; j < elements.size(); ++j)
        set.entries.push_back(uintEntry("le" + n + "_" + std::to_string(j), elements[j]));
}

// resourcekeyidx 0 and shapekeyidx 1 point into the reference list of the same number, so that
// list must begin with the face model and the zero key. Age 16 ignores the hair tone passed in and
// takes the elder one.
std::vector<std::byte> facePartPropertySet(std::uint32_t age, std::uint32_t gender, const std::string& skinTone,
                                           const std::string& hairTone, std::uint32_t category) {
    PropertySet set;
    set.entries = {
        uintEntry("version", 6),
        uintEntry("product", 0xFFFF),
        uintEntry("age", age),
        uintEntry("gender", gender),
        uintEntry("species", 1),
        uintEntry("parts", 2),
        uintEntry("outfit", 2),
        uintEntry("flags", 1),
        textEntry("name", ""),
        textEntry("creator", kNoCreator),
        textEntry("family", kNoCreator),
        floatEntry("genetic", 0.0f),
        Entry{propertyset::kAnySint32, "priority", 0, {}, {}},
        textEntry("type", "skin"),
        textEntry("skintone", skinTone),
        textEntry("hairtone", age == 16 ? std::string(kElderHairTone) : hairTone),
        uintEntry("category", category),
        uintEntry("shoe", 0),
        uintEntry("fitness", 0),
        uintEntry("resourcekeyidx", 0),
        uintEntry("shapekeyidx", 1),
        uintEntry("numoverrides", 0),
    };
    return propertyset::writeBinary(set);
}

dbpf::ResourceKey faceModelKey(int ageIndex, int number) {
    const auto [instance, high] =
        dbpf::instancePairOfName("age" + std::to_string(ageIndex) + "_" + std::to_string(number) + "_cres");
    return {kFaceModelType, kCharacterLocalGroup, instance, high};
}

// A 12-byte header of marker, version and count, then 16 bytes for each key: two keys make 44
// bytes.
std::vector<std::byte> referenceListBytes(const std::vector<dbpf::ResourceKey>& keys) {
    std::vector<std::byte> out;
    out.reserve(12 + 16 * keys.size());
    appendU32(out, 0xDEADBEEF);
    appendU32(out, 2);
    appendU32(out, static_cast<std::uint32_t>(keys.size()));
    for (const auto& k : keys) {
        appendU32(out, k.type);
        appendU32(out, k.group);
        appendU32(out, k.instance);
        appendU32(out, k.instanceHigh);
    }
    return out;
}

void putNewbornLook(dbpf::PackageImage& image, const NewbornLookParts& look) {
    // newbornLists fixes this order with its indexes 3 to 7: face part 1 sits at 3 and the outfit
    // part keys follow from 4, so list 0x00800002 with index 7 takes the fourth of them.
    std::vector<dbpf::ResourceKey> list{faceModelKey(5, 0), kZeroKey, kBabySkeletonKey, facePartKey(1)};
    list.insert(list.end(), look.outfitPartKeys.begin(), look.outfitPartKeys.end());

    PropertySet ageData = ageDataEntries(0, 32, look.gender, 1.0f, look.skinColor, look.hairColor, look.eyeColor,
                                         static_cast<std::uint32_t>(newbornLists.size()));
    for (std::size_t i = 0; i < newbornLists.size(); ++i) {
        const std::uint32_t element = newbornLists[i].second;
        appendOutfitList(ageData, static_cast<std::uint32_t>(i), newbornLists[i].first, {&element, 1});
    }
    image.put(kAgeDataKey, propertyset::writeBinary(ageData));
    image.put(referenceListKey(1), referenceListBytes(list));

    for (std::size_t k = 0; k < newbornAges.size(); ++k) {
        const auto [ageIndex, flag] = newbornAges[k];
        const auto n = static_cast<std::uint32_t>(k + 1);
        image.put(facePartKey(n), facePartPropertySet(flag, look.gender, look.skinColor, look.hairColor, 0));
        // List 1 was put above with the skeleton and outfit keys; a two-entry list under its key
        // would lack them.
        if (k >= 1)
            image.put(referenceListKey(n), referenceListBytes({faceModelKey(static_cast<int>(ageIndex), 0), kZeroKey}));
    }
}

void putMadeLook(dbpf::PackageImage& image, const MadeAgeData& look) {
    std::vector<dbpf::ResourceKey> overlayParts;
    for (std::size_t n = 1; n <= look.overlayCategories.size(); ++n)
        overlayParts.push_back(facePartKey(static_cast<std::uint32_t>(n + 1)));

    std::vector<dbpf::ResourceKey> list{faceModelKey(static_cast<int>(look.ageIndex), 0), kZeroKey, look.skeleton};
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> kept;
    for (const auto& [listKey, keys] : look.lists) {
        // Empty lists are left out before numbering, so listcnt and the ls, lk and le names run
        // without gaps.
        if (keys.empty()) continue;
        // A low half of 2 marks a face list: 0x00010002 is one, 0x00010008 isn't. Each of its keys
        // becomes face part 1, and the overlay parts follow. With two overlays, a one-key face
        // list met first gets 3, 4 and 5, and later face lists reuse those indexes.
        const bool face = (listKey & 0xFFFF) == 2;
        std::vector<std::uint32_t> elements;
        for (const auto& key : keys) elements.push_back(indexOf(list, face ? facePartKey(1) : key));
        if (face)
            for (const auto& part : overlayParts) elements.push_back(indexOf(list, part));
        kept.emplace_back(listKey, std::move(elements));
    }

    PropertySet ageData = ageDataEntries(0xFFFF, look.age, look.gender, look.stretch, look.skinColor, look.hairColor,
                                         look.eyeColor, static_cast<std::uint32_t>(kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i)
        appendOutfitList(ageData, static_cast<std::uint32_t>(i), kept[i].first, kept[i].second);
    image.put(kAgeDataKey, propertyset::writeBinary(ageData));
    image.put(referenceListKey(1), referenceListBytes(list));
    image.put(facePartKey(1), facePartPropertySet(look.age, look.gender, look.skinColor, look.hairColor, 0));

    // Part 1 is the face itself, so overlay n is part n + 1, while its model keeps number n: for
    // age index 3, overlay 2 is part 3 and names age3_2_cres.
    for (std::size_t n = 1; n <= look.overlayCategories.size(); ++n) {
        const auto index = static_cast<std::uint32_t>(n + 1);
        image.put(facePartKey(index), facePartPropertySet(look.age, look.gender, look.skinColor, look.hairColor,
                                                          look.overlayCategories[n - 1]));
        image.put(referenceListKey(index),
                  referenceListBytes({faceModelKey(static_cast<int>(look.ageIndex), static_cast<int>(n)), kZeroKey}));
    }
}

// The image gets its own copy, so the caller's buffer needn't outlive the call.
void putFaceShape(dbpf::PackageImage& image, std::span<const std::byte> bytes) {
    image.put(kFaceShapeKey, std::vector<std::byte>(bytes.begin(), bytes.end()));
}

} // namespace ts2::sim

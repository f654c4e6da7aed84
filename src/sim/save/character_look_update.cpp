/*
 * Writes a made look into the age data and resource list of a character file, and provides the
 * removal helpers that keep a package image consistent. The age data names resources by their
 * index in that list, so updateCharacterResources rebuilds both together: it keeps the head of the
 * old list, appends the look's outfit keys and renumbers the skeleton index. The stored pictures
 * of that age are removed last. removeResources does the deleting for pictures and for unreached
 * resources alike.
 */
#include "sim/save/character_look.hpp"

#include "content/made_look.hpp"
#include "formats/package.hpp"
#include "formats/reference_list.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>

namespace ts2::sim {

namespace {

using propertyset::Entry;
using propertyset::PropertySet;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// "ls", "lk" or "le" followed by a digit: the count, key and element entries of an outfit list.
bool isListEntry(const std::string& key) {
    // The size test comes first because key[2] is read. "listcnt" does not match, so that entry
    // survives the filter in updateCharacterResources.
    return key.size() > 2 && (key.starts_with("ls") || key.starts_with("lk") || key.starts_with("le")) &&
           key[2] >= '0' && key[2] <= '9';
}

// White space skipped, digits read as far as they go, the value within 32 bits.
std::uint32_t lookUnsigned(const std::string& key, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        throw std::invalid_argument("the look's " + key + " has no digits");
    // The value is held in 64 bits and checked after each digit, so it can't wrap: the largest one
    // carried on is 4294967295, and ten times that plus 9 still fits.
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            throw std::out_of_range("the look's " + key + " is too large");
    }
    return static_cast<std::uint32_t>(value);
}

// Stricter than lookUnsigned: the whole text has to be a number, so " 1.5" and "1.5 " both fail.
// from_chars ignores the locale, so the decimal sign is a point everywhere.
float lookFloat(const std::string& key, const std::string& text) {
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || ec != std::errc{} || ptr != end) fail("the look's " + key + " is not a number");
    return value;
}

// Appends the key only if it is missing, so a resource shared by several outfits gets one place
// and one index.
std::uint32_t indexIn(std::vector<dbpf::ResourceKey>& list, const dbpf::ResourceKey& key) {
    const auto it = std::find(list.begin(), list.end(), key);
    if (it != list.end()) return static_cast<std::uint32_t>(it - list.begin());
    list.push_back(key);
    return static_cast<std::uint32_t>(list.size() - 1);
}

Entry textEntry(std::string key, std::string text) {
    return Entry{propertyset::kAnyString, std::move(key), 0, std::move(text), {}};
}

} // namespace

// Works on a copy and returns the new file's bytes. The look can change only properties the age
// data already has; further ones in look.properties are not added.
std::vector<std::byte> updateCharacterResources(std::span<const std::byte> characterFile,
                                                const content::MadeLook& look) {
    dbpf::PackageImage image(characterFile);
    dbpf::Package package(characterFile);
    std::optional<PropertySet> ageData;
    std::optional<std::vector<dbpf::ResourceKey>> oldList;
    for (const auto& entry : package.entries) {
        if (entry.key == kAgeDataKey) ageData = propertyset::read(package.read(entry));
        else if (entry.key == referenceListKey(1)) oldList = scenegraph::readReferenceList(package.read(entry));
    }
    if (!ageData) fail("the character file has no age data that can be read");
    if (!oldList) fail("the character file has no resource list for its age data");

    // The entries before the first one an outfit list names keep their places.
    std::size_t kept = oldList->size();
    // With five old entries and "le" values 2, 3 and 4, kept ends at 2, so indexes 0 and 1 stay
    // valid. Without outfit entries the full list is kept, and a value past its end can't raise
    // the limit.
    for (const auto& e : ageData->entries)
        if (e.type == propertyset::kAnyUint32 && isListEntry(e.key) && e.key.starts_with("le"))
            kept = std::min<std::size_t>(kept, e.value);
    std::vector<dbpf::ResourceKey> list(oldList->begin(), oldList->begin() + static_cast<std::ptrdiff_t>(kept));

    // True for a skeleton index that points into the part of the old list being cut off. Lower
    // indexes stay valid, and those past the end of the old list are left as they are.
    const auto movedSkeleton = [&](const Entry& e) {
        return e.type == propertyset::kAnyUint32 && e.key == "skeletonkeyidx" && e.value >= kept &&
               e.value < oldList->size();
    };
    for (const auto& e : ageData->entries) {
        if (!movedSkeleton(e)) continue;
        const auto& skeleton = (*oldList)[e.value];
        if (std::find(list.begin(), list.end(), skeleton) != list.end()) continue;
        // A kept key that differs from the skeleton's only in instanceHigh gives up its place to
        // it. The search further down then finds the skeleton, and no other index moves.
        const auto same = std::find_if(list.begin(), list.end(), [&](const dbpf::ResourceKey& k) {
            return k.type == skeleton.type && k.group == skeleton.group && k.instance == skeleton.instance;
        });
        if (same != list.end()) *same = skeleton;
    }

    PropertySet updated;
    std::optional<std::uint32_t> age;
    for (const auto& old : ageData->entries) {
        if (isListEntry(old.key)) continue;
        // Takes the age as stored, before the look can overwrite it; a repeated entry does not
        // replace the first.
        if (old.type == propertyset::kAnyUint32 && old.key == "age" && !age) age = old.value;
        Entry e = old;
        const auto text = look.properties.find(e.key);
        if (e.key == "listcnt") {
            e.value = static_cast<std::uint32_t>(look.lists.size());
        } else if (text != look.properties.end()) {
            // The stored type of the entry decides how the look's text is read. Floats are kept as
            // their bits in the 32-bit value field, and entries of other types keep what they had.
            if (e.type == propertyset::kAnyString) e.text = text->second;
            else if (e.type == propertyset::kAnyUint32) e.value = lookUnsigned(e.key, text->second);
            else if (e.type == propertyset::kAnyFloat32)
                e.value = std::bit_cast<std::uint32_t>(lookFloat(e.key, text->second));
        }
        updated.entries.push_back(std::move(e));
    }
    std::uint32_t n = 0;
    // A first list with key 4 and two resources at places 2 and 3 becomes ls0 = "2", lk0 = "4",
    // le0_0 = 2 and le0_1 = 3.
    for (const auto& [listKey, keys] : look.lists) {
        const std::string i = std::to_string(n++);
        updated.entries.push_back(textEntry("ls" + i, std::to_string(keys.size())));
        updated.entries.push_back(textEntry("lk" + i, std::to_string(listKey)));
        for (std::size_t j = 0; j < keys.size(); ++j)
            updated.entries.push_back(
                Entry{propertyset::kAnyUint32, "le" + i + "_" + std::to_string(j), indexIn(list, keys[j]), {}, {}});
    }
    // Runs once the list is complete, since an outfit of the look may be what brings the skeleton
    // back. Up to here the value is still an index into the old list, and each entry is converted
    // just once.
    for (auto& e : updated.entries) {
        if (!movedSkeleton(e)) continue;
        const auto it = std::find(list.begin(), list.end(), (*oldList)[e.value]);
        if (it == list.end()) fail("the character file's skeleton has no place in its new resource list");
        e.value = static_cast<std::uint32_t>(it - list.begin());
    }

    image.setResource(kAgeDataKey, propertyset::writeBinary(updated));
    image.setResource(referenceListKey(1), referenceListBytes(list));
    removeAgePictures(image, age.value_or(0));
    return image.toBytes();
}

// Removal renumbers the resources, so dataOrder and both directory places must follow. With
// dataOrder {2, 0, 3, 1}, removing resource 1 gives {1, 0, 2}; a directoryIndexPlace of 2 drops to
// 1, while a directoryDataPlace of 2 stays, as the removed data stood after it.
void removeResources(dbpf::PackageImage& image, const std::function<bool(const dbpf::ResourceKey&)>& removes) {
    const std::size_t count = image.resources.size();
    // The loops compare with these copies, because the image's own fields count down meanwhile.
    const std::uint64_t indexPlace = image.directoryIndexPlace;
    const std::uint64_t dataPlace = image.directoryDataPlace;
    std::vector<std::optional<std::uint64_t>> moved(count);
    std::vector<dbpf::PackageImage::Resource> resources;
    for (std::size_t i = 0; i < count; ++i) {
        if (removes(image.resources[i].key)) {
            if (i < indexPlace) --image.directoryIndexPlace;
            continue;
        }
        moved[i] = resources.size();
        resources.push_back(std::move(image.resources[i]));
    }
    image.resources = std::move(resources);

    std::vector<std::uint64_t> order;
    for (std::size_t p = 0; p < image.dataOrder.size(); ++p) {
        const std::uint64_t r = image.dataOrder[p];
        // An entry is left out both when its resource was removed and when it points past the
        // resources.
        if (r < count && moved[r]) {
            order.push_back(*moved[r]);
        } else if (p < dataPlace) {
            --image.directoryDataPlace;
        }
    }
    image.dataOrder = std::move(order);
    // The predicate runs a second time here, on the directory's own keys, so it must judge by the
    // key alone.
    std::erase_if(image.directoryKeys, removes);
}

void removeAgePictures(dbpf::PackageImage& image, std::uint32_t age) {
    // Callers pass 0 when the age is unknown, and going on would match instance 0. For age 16 the
    // pictures 16 and 4096 are removed.
    if (age == 0) return;
    removeResources(image, [age](const dbpf::ResourceKey& k) {
        return k.type == kPictureType && k.group == kCharacterLocalGroup && k.instanceHigh == 0 &&
               (k.instance == age || k.instance == (age << 8));
    });
}

namespace {
// Types outside characterResourceTypes are never unreached, so resources of kinds this code does
// not follow stay in the image.
bool unreached(const dbpf::ResourceKey& key, const ResourceKeySet& reached) {
    return std::find(characterResourceTypes.begin(), characterResourceTypes.end(), key.type) !=
               characterResourceTypes.end() &&
           !reached.contains(key);
}
} // namespace

void removeUnreachedResources(dbpf::PackageImage& image, const ResourceKeySet& reached) {
    removeResources(image, [&](const dbpf::ResourceKey& k) { return unreached(k, reached); });
}

// Applies the same test to a plain list of keys and returns how many were erased.
std::size_t dropUnreachedKeys(std::vector<dbpf::ResourceKey>& keys, const ResourceKeySet& reached) {
    return std::erase_if(keys, [&](const dbpf::ResourceKey& k) { return unreached(k, reached); });
}

} // namespace ts2::sim

/*
 * Turns a character's age data into the look an actor is made from. A reader first selects the
 * character package or group in the assets, then reads the age data and its reference list from
 * the local group. simLook walks the outfit lists of that data, has partFromPropertySet load each
 * entry it needs and skeletonName find the skeleton, and collects their notes in the look. The
 * selection is state shared through Assets: keys of the local group are resolved against it, so
 * simLook belongs after the reader, with no other character selected in between.
 */
#include "scene/sims.hpp"

#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "formats/scenegraph.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_node.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/made_looks.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ts2::scene {

namespace {

using PropertyMap = std::map<std::string, std::string>;

constexpr dbpf::ResourceKey kAgeDataKey{kAgeDataType, kLocalGroup, 1, 0};
constexpr dbpf::ResourceKey kAgeDataReferences{kReferenceListType, kLocalGroup, 1, 0};

// Kind 2 is left out although it is a single bit too, so its worn lists are taken whole and its
// skin lists aren't read as skin.
bool isSingleKind(std::uint32_t kind) { return kind == 1 || kind == 4 || kind == 8 || kind == 16; }

// The outfit lists are built from both resources together, so one without the other counts as no
// age data.
std::optional<AgeData> readSelectedAgeData(Assets& assets) {
    const auto ageData = assets.read(kAgeDataKey);
    const auto references = assets.read(kAgeDataReferences);
    if (!ageData || !references) return std::nullopt;
    const auto keys = scenegraph::readReferenceList(*references);
    return readOutfitLists(propertyset::textMap(*ageData), keys);
}

// The default skeleton of a species and age.
std::string_view defaultSkeleton(std::uint32_t species, std::uint32_t age) {
    // Age 4 is young for species 2, 4 and 8 only; in the default branch it gets "auskel" like the
    // older ages.
    const bool young = age == 1 || age == 2 || age == 4 || age == 32;
    switch (species) {
    case 2: return young ? "wuskel" : "duskel";
    case 4: return young ? "wuskel" : "luskel";
    case 8: return young ? "kuskel" : "fuskel";
    default:
        if (age == 1) return "puskel";
        if (age == 2) return "cuskel";
        if (age == 32) return "buskel";
        return "auskel";
    }
}

} // namespace

std::size_t category128Slot(std::uint32_t kind) {
    switch (kind) {
    case 1: return 0;
    case 4: return 1;
    case 8: return 3;
    default: return 2;
    }
}

std::string withoutSuffix(std::string_view name, std::string_view suffix) {
    // Only the name is lower-cased, so the suffix has to be passed in lower case: "Hair_CRES" with
    // "_cres" gives "Hair".
    if (name.size() > suffix.size() && lowercase(name.substr(name.size() - suffix.size())) == suffix)
        return std::string(name.substr(0, name.size() - suffix.size()));
    return std::string(name);
}

std::optional<AgeData> readMadeLook(Assets& assets, const std::filesystem::path& characterFile) {
    // The package has to be selected before the read, because the age data keys name the local
    // group and not a particular file.
    assets.useCharacterPackage(characterFile);
    return readSelectedAgeData(assets);
}

std::optional<AgeData> readMadeLookOfGroup(Assets& assets, std::uint32_t group) {
    assets.setLocalGroup(group);
    return readSelectedAgeData(assets);
}

// Takes the first source that is present: a full key in the properties, the skeleton of the age
// data, a group and instance with type 0, and last the default skeleton by name. The result is the
// name of the first node in the resource, not the key.
std::string skeletonName(Assets& assets, const PropertyMap& properties,
                         const std::optional<dbpf::ResourceKey>& skeleton, std::uint32_t age, std::uint32_t species,
                         std::vector<std::string>& notes) {
    const auto number = [&](const char* key) { return propertyset::uintValue(properties, key); };
    std::optional<dbpf::ResourceKey> key;
    if (properties.contains("skeltype"))
        key = dbpf::ResourceKey{number("skeltype"), number("skelgroup"), number("skelinst"), 0};
    else if (skeleton) key = skeleton;
    else if (properties.contains("skelgroup") || properties.contains("skelinst"))
        key = dbpf::ResourceKey{0, number("skelgroup"), number("skelinst"), 0};
    // The default is used only when no key was given. A key that can't be read ends in the note
    // and an empty name.
    const auto bytes = key ? assets.read(*key)
                           : assets.readNamed(kResourceNodeType, std::string(defaultSkeleton(species, age)) + "_cres");
    if (!bytes) {
        notes.emplace_back("no skeleton");
        return {};
    }
    const auto node = scenegraph::readResourceNode(*bytes);
    return node.nodes.empty() ? std::string() : withoutSuffix(node.nodes.front().name, "_cres");
}

std::optional<SimPart> partFromPropertySet(Assets& assets, const dbpf::ResourceKey& key, std::uint32_t kind,
                                           std::vector<std::string>& notes, std::uint32_t filter) {
    // A property set and its reference list share group and instance and differ in type.
    const dbpf::ResourceKey listKey{kReferenceListType, key.group, key.instance, key.instanceHigh};
    const auto set = assets.readSkin(key);
    auto list = assets.readSkin(listKey);
    if (!list) list = assets.read(listKey);
    if (!set || !list) {
        notes.emplace_back("part property set not found");
        return std::nullopt;
    }
    const PropertyMap properties = propertyset::textMap(*set);
    const std::uint32_t category = partCategory(properties);
    // Refused without a note, since a part of another outfit is no error. A filter of 8 refuses
    // category 4 but takes category 12, a part without a category, and, once bit 0x400 is set in
    // the filter, any part.
    if (filter != 0 && category != 0 && (filter & 0x400) == 0 && (filter & category) == 0) return std::nullopt;
    const auto keys = scenegraph::readReferenceList(*list);
    const std::uint32_t modelIndex = propertyset::uintValue(properties, "resourcekeyidx");
    if (modelIndex >= keys.size()) return std::nullopt;
    const auto model = assets.read(keys[modelIndex]);
    if (!model) {
        const auto name = properties.find("name");
        notes.push_back(fmt::format("model of {} not found", name != properties.end() ? name->second : "a part"));
        return std::nullopt;
    }
    SimPart part;
    part.kind = kind;
    // A local group key means something only while this character is selected, so only other keys
    // are kept with the part.
    if (keys[modelIndex].group != kLocalGroup) part.modelKey = keys[modelIndex];
    const auto node = scenegraph::readResourceNode(*model);
    if (!node.nodes.empty()) part.model = withoutSuffix(node.nodes.front().name, "_cres");
    // The model's data lists hold its bone adjustments, at their top or one level down.
    std::vector<scenegraph::DataValue> values;
    for (auto& list : scenegraph::readDataList(*model)) {
        // Children go in ahead of their list, which then follows with no children of its own.
        // Lists nested deeper stay inside the moved children.
        for (auto& child : list.children) values.push_back(std::move(child));
        list.children.clear();
        values.push_back(std::move(list));
    }
    part.boneAdjustments = boneAdjustments(values);
    // The count comes from the file. Each usable override needs a property of its own, so capping
    // it at the number of properties loses none and keeps a damaged count from looping for
    // billions of rounds.
    const std::uint64_t n =
        std::min<std::uint64_t>(propertyset::uintValue(properties, "numoverrides"), properties.size());
    for (std::uint64_t o = 0; o < n; ++o) {
        const std::string prefix = "override" + std::to_string(o);
        const std::uint32_t j = propertyset::uintValue(properties, prefix + "resourcekeyidx");
        // A bad index or an unreadable material costs that override only; the part keeps the
        // others.
        if (j >= keys.size()) continue;
        const auto material = assets.read(keys[j]);
        if (!material) continue;
        const auto definition = scenegraph::readMaterialDefinition(*material);
        const auto subset = properties.find(prefix + "subset");
        // One part of a Downloads set without its subset must not cost the whole Sim.
        if (subset == properties.end()) {
            notes.emplace_back("an override without a subset is left out");
            continue;
        }
        part.overrides.push_back({withoutSuffix(definition.name, "_txmt"), subset->second});
    }
    return part;
}

SimLook simLook(Assets& assets, const AgeData& ageData, std::optional<std::uint32_t> outfit) {
    const AgeData data = dropShadowedBodies(ageData);
    const auto& properties = data.properties;
    SimLook look;
    // An outfit passed as 0 is kept as 0; only an absent one falls back to the property.
    look.outfit = outfit ? *outfit : propertyset::uintValue(properties, "activecat");
    look.age = propertyset::uintValue(properties, "age");
    look.gender = propertyset::uintValue(properties, "gender");
    look.species = propertyset::uintValue(properties, "species");
    if (look.species == 0) look.species = 1;
    look.skinColor = propertyset::propertyString(properties, "skincolor");
    look.stretch = data.stretch();
    look.skeleton = skeletonName(assets, properties, data.skeleton, look.age, look.species, look.notes);
    const auto body = data.lists.find(listKey(look.outfit, 8));
    // A worn whole body (kind 8) takes the place of kinds 4 and 16, so their lists are passed over
    // below.
    const bool bodyWorn = body != data.lists.end() && !body->second.empty();
    std::optional<SimPart> fallbackHair;
    for (const auto& [key, entries] : data.lists) {
        // A list key holds the category in its high half and the kind in its low half: 0x800002 is
        // category 128, kind 2.
        const std::uint32_t c = key >> 16, k = key & 0xFFFF;
        const bool skin = c == kSkinCategory && isSingleKind(k);
        const bool layer = !skin && c == kBodyLayerCategory && (k == 1 || k == 8);
        // An outfit that is the skin category itself takes kinds 1 and 2 from category 8.
        const std::uint32_t target = look.outfit == kSkinCategory && (k == 1 || k == 2) ? 8 : look.outfit;
        const bool worn = c == target && !(bodyWorn && (k == 4 || k == 16));
        // Skin and layer lists are read for any outfit, since their materials belong to the look
        // even when their parts aren't worn.
        if (!worn && !skin && !layer) continue;
        // Has to come before the next step, where size() - 1 would wrap around for an empty list.
        if (entries.empty()) continue;
        // Of a worn list of a single kind only the last entry counts: with three entries the loop
        // starts at 2. Skin, layer and other lists are read from the start.
        const std::size_t first = isSingleKind(k) && !skin && !layer ? entries.size() - 1 : 0;
        for (std::size_t e = first; e < entries.size(); ++e) {
            const auto& entry = entries[e];
            if (entry.type != kPartSetType) {
                look.notes.emplace_back("an outfit list holds no part property set");
                continue;
            }
            auto part = partFromPropertySet(assets, entry, k, look.notes, skin || layer ? 0 : target);
            if (!part) continue;
            if (skin) {
                if (!part->overrides.empty())
                    look.category128Materials[category128Slot(k)] = part->overrides[0].material;
                // The first part of a kind stays here, while the material slot above is
                // overwritten by later ones. Both copies are taken before the part is moved away
                // below.
                look.category128Overrides.try_emplace(part->kind, part->overrides);
                if (k == 1) fallbackHair = std::move(part);
                else if (worn && e + 1 == entries.size()) look.parts.push_back(std::move(*part));
            } else if (layer) {
                if (!part->overrides.empty()) look.category2048Materials[k == 1 ? 0 : 1] = part->overrides[0].material;
                if (k == 8) look.category2048Overrides.push_back(part->overrides);
            } else {
                look.parts.push_back(std::move(*part));
            }
        }
    }
    const bool hasHair =
        std::any_of(look.parts.begin(), look.parts.end(), [](const SimPart& p) { return p.kind == 1; });
    // Decided after the loop, because a worn part of kind 1 may come from a list visited later
    // than the skin's.
    if (fallbackHair && !fallbackHair->model.empty() && !hasHair) look.parts.push_back(std::move(*fallbackHair));
    return look;
}

SimLook characterSimLook(Assets& assets, const std::filesystem::path& characterFile,
                         std::optional<std::uint32_t> outfit) {
    if (const auto ageData = readMadeLook(assets, characterFile)) return simLook(assets, *ageData, outfit);
    SimLook look;
    look.notes.emplace_back("no age data");
    return look;
}

} // namespace ts2::scene

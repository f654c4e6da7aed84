/*
 * Answers questions about a character's outfits from its age data and the part property sets that
 * data refers to. The public calls select the character by file or by group inside a
 * LocalGroupScope, and the fixed age data keys are then read for that selection. outfitList turns
 * a list key into reference indexes and partPropertySet turns an index into a property set; for
 * faces the path goes on through node, shape and material to overlay names. Property answers are
 * remembered for each character, and the overlay records are gathered from the skins at the first
 * need. Resources that fail to parse mostly end as empty or false answers, so callers see no
 * difference from missing ones.
 */
#include "scene/outfit_properties.hpp"

#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_node.hpp"
#include "formats/scenegraph_shape.hpp"
#include "scene/assets.hpp"
#include "scene/outfit_catalog.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace ts2::scene {

namespace {

using PropertyMap = std::map<std::string, std::string>;

// The keys are the same for every character, so what they read depends on the package or local
// group selected beforehand.
constexpr dbpf::ResourceKey kAgeData{0xAC598EAC, 0xFFFFFFFF, 1, 0};
constexpr dbpf::ResourceKey kAgeDataList{0xAC506764, 0xFFFFFFFF, 1, 0};
constexpr std::uint32_t kReferences = 0xAC506764;

std::uint32_t number(const PropertyMap& properties, const std::string& key) {
    return propertyset::uintValue(properties, key);
}

// Category 2 with property 7 gives 0x20007; the halves can't overlap, so each pair has its own
// key.
constexpr std::uint32_t answerKey(std::uint16_t category, std::uint16_t property) {
    return std::uint32_t{category} << 16 | property;
}

// The selected character's age data; false when either resource is missing. Reading may throw,
// leaving what was read whole.
bool readAgeData(Assets& assets, ReferencedSet& out) {
    const auto set = assets.read(kAgeData);
    const auto list = assets.read(kAgeDataList);
    if (!set || !list) return false;
    // Stored before the reference list is parsed, so if that parse throws, cachedOutfitProperty
    // can still go on with the properties.
    out.properties = propertyset::textMap(*set);
    out.references = scenegraph::readReferenceList(*list);
    return true;
}

// A list is complete when it is not empty and every entry names a part property set.
bool complete(Assets& assets, const ReferencedSet& ageData, std::uint32_t key) {
    const auto entries = outfitList(ageData, key, false);
    // all_of is true for no entries, so an empty list has to be refused here.
    if (entries.empty()) return false;
    return std::all_of(entries.begin(), entries.end(),
                       [&](std::uint32_t e) { return partPropertySet(assets, ageData, e).has_value(); });
}

// u8string holds char8_t, so the text is copied unit by unit into a plain string. Two spellings of
// one path give two keys and are remembered apart.
std::string characterKey(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

// List i is stored flat: "lk" + i is its key, "ls" + i its length and "le" + i + "_" + j its
// entries. The result holds indexes into the age data's references, not yet checked against their
// count; partPropertySet does that. It is empty when no list has the key.
std::vector<std::uint32_t> outfitList(const ReferencedSet& ageData, std::uint32_t key, bool alternate) {
    const auto& p = ageData.properties;
    // Each list needs properties of its own, so the map's size bounds the count and a damaged
    // "listcnt" can't make the loop run for billions of turns.
    const std::uint64_t n = std::min<std::uint64_t>(number(p, "listcnt"), p.size());
    std::vector<std::uint32_t> out;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::string suffix = std::to_string(i);
        const std::uint32_t v = number(p, "lk" + suffix);
        const std::uint32_t low = v & 0xFF;
        std::uint32_t listKey = v;
        // A plain list has its number in the low byte, an alternate one in the byte above with the
        // low byte 0, so each mode skips the other's lists.
        if (!alternate && low == 0) continue;
        if (alternate) {
            if (low != 0 || (v & 0xFF00) == 0) continue;
            // Moves the number down so both forms compare with the same key: 0x00020100 becomes
            // 0x00020001.
            listKey = (v & 0xFFFF0000u) | ((v >> 8) & 0xFF);
        }
        if (listKey != key) continue;
        // A later list with the same key replaces an earlier one instead of adding to it.
        out.clear();
        const std::uint32_t count = std::min<std::uint32_t>(number(p, "ls" + suffix), 256);
        for (std::uint32_t j = 0; j < count; ++j) out.push_back(number(p, "le" + suffix + "_" + std::to_string(j)));
    }
    return out;
}

// Gives nothing when the index is outside the references, names another type, or either resource
// is missing or can't be parsed. No warning is logged here, so to the callers these cases are all
// alike.
std::optional<ReferencedSet> partPropertySet(Assets& assets, const ReferencedSet& ageData, std::uint32_t entry) {
    if (entry >= ageData.references.size() || ageData.references[entry].type != kPartSetType) return std::nullopt;
    const auto& key = ageData.references[entry];
    try {
        const auto set = assets.readSkin(key);
        // The reference list has the same group and instance as the property set and differs only
        // in type.
        const auto list = assets.readSkin({kReferences, key.group, key.instance, key.instanceHigh});
        if (!set || !list) return std::nullopt;
        ReferencedSet part;
        part.references = scenegraph::readReferenceList(*list);
        part.properties = propertyset::textMap(*set);
        return part;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// An outfit is there when list 8 is complete, or lists 4 and 16 both are. For category 2 these are
// the keys 0x20008, 0x20004 and 0x20010. One entry that gives no part set makes its whole list
// incomplete.
bool characterHasOutfit(Assets& assets, std::uint32_t category) {
    ReferencedSet ageData;
    try {
        if (!readAgeData(assets, ageData)) return false;
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("outfits: a Sim's age data that can't be read has no outfits: {}", e.what()),
                      __FILE__, __LINE__);
        return false;
    }
    const std::uint32_t c = category << 16;
    if (complete(assets, ageData, c | 8)) return true;
    return complete(assets, ageData, c | 4) && complete(assets, ageData, c | 16);
}

// Follows "resourcekeyidx" into the part's references to a resource node, then the node's shape
// links in order. The first "face" subset with a material name wins; an empty text means none was
// found.
std::string nodeFaceMaterial(Assets& assets, const ReferencedSet& part) {
    try {
        const std::uint32_t i = number(part.properties, "resourcekeyidx");
        // The index comes from the file, so it is checked before use.
        if (i >= part.references.size()) return {};
        const auto bytes = assets.read(part.references[i]);
        if (!bytes) return {};
        const auto node = scenegraph::readResourceNode(*bytes);
        for (const auto& link : node.header.links) {
            if (link.type != kShapeType) continue;
            const auto shapeBytes = assets.read(link);
            if (!shapeBytes) continue;
            for (const auto& shapePart : scenegraph::readShape(*shapeBytes).parts)
                if (shapePart.subset == "face" && !shapePart.material.empty()) return shapePart.material;
        }
        return {};
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("outfits: a face shape that can't be read gives no face material: {}", e.what()),
                      __FILE__, __LINE__);
        return {};
    }
}

// Reads what partPropertySet reads, but straight from a key, so no age data or selected character
// is needed, and a failure is logged.
std::string partFaceMaterial(Assets& assets, const dbpf::ResourceKey& key) {
    if (key.type != kPartSetType) return {};
    try {
        const auto set = assets.readSkin(key);
        const auto list = assets.readSkin({kReferences, key.group, key.instance, key.instanceHigh});
        if (!set || !list) return {};
        ReferencedSet part;
        part.references = scenegraph::readReferenceList(*list);
        part.properties = propertyset::textMap(*set);
        return nodeFaceMaterial(assets, part);
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("outfits: a face part that can't be read names no material: {}", e.what()), __FILE__,
                      __LINE__);
        return {};
    }
}

std::vector<std::string> materialOverlays(Assets& assets, const std::string& material) {
    std::vector<std::string> out;
    try {
        // The name with the "_txmt" suffix is tried first, the bare name only when that finds
        // nothing.
        auto bytes = assets.readNamed(kMaterialDefinitionType, material + "_txmt");
        if (!bytes) bytes = assets.readNamed(kMaterialDefinitionType, material);
        if (!bytes) return out;
        const auto definition = scenegraph::readMaterialDefinition(*bytes);
        // At most 64 overlays are read, whatever number the material states. A gap in the
        // numbering is skipped and does not end the list.
        const std::uint32_t n = std::min<std::uint32_t>(number(definition.properties, "cafNumOverlays"), 64);
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto it = definition.properties.find("cafOverlay" + std::to_string(i));
            if (it == definition.properties.end()) continue;
            // Keeps the text before the first comma, or all of it without one: "Name,2" gives
            // "name". Lower case is needed because overlays() keys its families that way.
            out.push_back(lowercase(it->second.substr(0, it->second.find(','))));
        }
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("outfits: a material that can't be read gives no overlays: {}", e.what()), __FILE__,
                      __LINE__);
    }
    return out;
}

std::vector<std::string> partOverlayMaterials(Assets& assets, const dbpf::ResourceKey& part) {
    const std::string material = partFaceMaterial(assets, part);
    // An empty material stops here; otherwise the look-up would go on to search for the bare
    // suffix.
    return material.empty() ? std::vector<std::string>{} : materialOverlays(assets, material);
}

std::uint16_t OutfitProperties::outfitProperty(const std::filesystem::path& characterFile, std::uint16_t category,
                                               std::uint16_t property) {
    LocalGroupScope scope(*assets);
    // A file that can't be opened is a Sim without age data.
    try {
        assets->useCharacterPackage(characterFile);
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("outfits: a Sim's age data that can't be read is left empty: {}", e.what()), __FILE__,
                      __LINE__);
    }
    // Reached even when the package could not be opened, so that answer too is remembered under
    // the file's path and not tried again.
    return cachedOutfitProperty(characterKey(characterFile), category, property);
}

// Remembered under "group N", apart from the file form, so a character asked for in both ways is
// worked out twice.
std::uint16_t OutfitProperties::outfitProperty(std::uint32_t group, std::uint16_t category, std::uint16_t property) {
    LocalGroupScope scope(*assets);
    assets->setLocalGroup(group);
    return cachedOutfitProperty(fmt::format("group {}", group), category, property);
}

// Nothing is remembered here: each call reads the age data again. A package that can't be opened
// gives false at once.
bool OutfitProperties::hasOutfit(const std::filesystem::path& characterFile, std::uint32_t category) {
    LocalGroupScope scope(*assets);
    try {
        assets->useCharacterPackage(characterFile);
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("outfits: a Sim's age data that can't be read has no outfits: {}", e.what()),
                      __FILE__, __LINE__);
        return false;
    }
    return characterHasOutfit(*assets, category);
}

bool OutfitProperties::hasOutfit(std::uint32_t group, std::uint32_t category) {
    LocalGroupScope scope(*assets);
    assets->setLocalGroup(group);
    return characterHasOutfit(*assets, category);
}

// `family` must be in lower case, as the map's keys are. Null means no overlay has that family.
const std::vector<OutfitProperties::Overlay>* OutfitProperties::overlays(const std::string& family) {
    if (!overlaysRead) {
        // Set before the reading, so a walk that fails is not repeated at every call; later calls
        // work with what was gathered.
        overlaysRead = true;
        const auto read = [this](const std::vector<std::byte>& bytes) {
            try {
                const auto properties = propertyset::textMap(bytes);
                const auto name = properties.find("family");
                if (name == properties.end()) return;
                overlayFamilies[lowercase(name->second)].push_back(
                    {number(properties, "subtype"), number(properties, "bin"), number(properties, "category")});
            } catch (const std::exception& e) {
                log::warnOnce(
                    fmt::format("outfits: an overlay description that can't be read is left out: {}", e.what()),
                    __FILE__, __LINE__);
            }
        };
        assets->forEachSkinResource(kTextureOverlaySetType, read);
        assets->forEachSkinResource(kMeshOverlaySetType, read);
    }
    const auto it = overlayFamilies.find(family);
    return it == overlayFamilies.end() ? nullptr : &it->second;
}

// Expects the character to be selected already; `character` is only the key for remembering.
// Property 7 comes from the flags of a worn part, 10 from the names in the age data, and the rest
// from one scan of the face's overlays.
std::uint16_t OutfitProperties::cachedOutfitProperty(const std::string& character, std::uint16_t category,
                                                     std::uint16_t property) {
    auto& remembered = answers[character];
    if (const auto it = remembered.find(answerKey(category, property)); it != remembered.end()) return it->second;
    const bool scanned =
        property == 3 || property == 4 || property == 5 || property == 6 || property == 9 || property == 11;
    // Properties outside the known ones give 0 without being remembered.
    if (!scanned && property != 7 && property != 10) return 0;
    ReferencedSet ageData;
    try {
        readAgeData(*assets, ageData);
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("outfits: a Sim's age data that can't be read is left empty: {}", e.what()), __FILE__,
                      __LINE__);
    }
    // A species of 0 or 1 counts as human, so age data that is missing or empty does too.
    const bool human = number(ageData.properties, "species") < 2;
    std::uint16_t answer = 0;
    if (property == 7) {
        const std::uint32_t key = std::uint32_t{category} << 16 | 1;
        // The alternate list goes first and the plain one stands in when it is empty. Only the
        // last entry of the chosen list is asked for its flags.
        auto list = outfitList(ageData, key, true);
        if (list.empty()) list = outfitList(ageData, key, false);
        if (!list.empty())
            if (const auto part = partPropertySet(*assets, ageData, list.back()))
                answer = (number(part->properties, "flags") & 2) ? 1 : 0;
    } else if (property == 10) {
        // The map is sorted, so if any key starts with this text, the first one not below it does;
        // one look is enough.
        const auto it = ageData.properties.lower_bound("petbodyoption");
        answer = !human && it != ageData.properties.end() && it->first.starts_with("petbodyoption") ? 1 : 0;
    } else if (human) {
        // One scan answers all of these for the category, so they start at 0 and the marks below
        // raise some to 1. Later questions about the others then end at the look-up above.
        for (const std::uint16_t t : {3, 4, 5, 6, 9, 10, 11}) remembered[answerKey(category, t)] = 0;
        std::string face;
        // The face comes from list 2 of category 1, whatever category is asked. Of several parts
        // with a face material the last one counts.
        for (const std::uint32_t e : outfitList(ageData, 0x10002, false))
            if (const auto part = partPropertySet(*assets, ageData, e))
                if (auto m = nodeFaceMaterial(*assets, *part); !m.empty()) face = std::move(m);
        const auto names = face.empty() ? std::vector<std::string>{} : materialOverlays(*assets, face);
        const auto mark = [&](std::uint16_t t) { remembered[answerKey(category, t)] = 1; };
        for (const auto& name : names) {
            const auto* records = overlays(name);
            if (!records) continue;
            for (const auto& r : *records) {
                // A record without a category applies to all. Otherwise one shared bit is enough:
                // category 4 applies when 6 is asked, but not when 2 is.
                const bool applies = r.category == 0 || (r.category & category) != 0;
                // Marks are only ever set, so the order of the records doesn't matter. Subtypes 5
                // and 8 depend on the category, the others do not. A fitting record of subtype 5
                // with bin 15 marks both 4 and 11.
                switch (r.subtype) {
                case 0: mark(3); break;
                case 2:
                case 6:
                case 7: mark(5); break;
                case 4: mark(6); break;
                case 5:
                    if (applies) {
                        if (r.bin == 15) mark(4);
                        if (r.bin == 16) mark(9);
                        mark(11);
                    }
                    break;
                case 8:
                    if (applies) mark(11);
                    break;
                default: break;
                }
            }
        }
        answer = remembered[answerKey(category, property)];
    }
    // Needed for 7, 10 and characters that are not human; after a scan it stores the value that is
    // already there.
    remembered[answerKey(category, property)] = answer;
    return answer;
}

} // namespace ts2::scene

/*
 * Finds animations by age and species, and turns slot resources and text lists into slot names.
 * The animation look-ups build or read a name and return it after checking that its resource
 * exists, so an empty string means there is none. The slot functions share slotNames: simSlots
 * feeds it from a character package, definitionSlots from the assets by GUID. hairPictureLook
 * stands apart and assembles a look from catalog parts.
 */
#include "scene/sim_animations.hpp"

#include "content/animation_naming.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/text_list.hpp"
#include "scene/assets.hpp"
#include "scene/sims.hpp"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <utility>

namespace ts2::scene {

namespace {

constexpr std::uint32_t kBehaviourType = 0x42484156;
constexpr std::uint32_t kDefinitionType = 0x4F424A44;
constexpr std::uint32_t kSlotResourceType = 0x534C4F54;
constexpr std::uint32_t kTextListResourceType = 0x53545223;
constexpr std::uint32_t kSlotNamesInstance = 144;
constexpr std::uint32_t kPersonTemplateGuid = 0x7FD96B54;
constexpr std::size_t kBaseClipEntry = 37;

// The age is compared as a whole value, so a mask that combines several ages does not count as
// young.
bool isYoung(std::uint32_t age) { return age == 1 || age == 2 || age == 4 || age == 32; }

// Checks that the resource can be read without parsing it, so a damaged animation still counts as
// available.
bool available(Assets& assets, const std::string& name) {
    return !name.empty() && assets.readNamed(kAnimationType, name + "_anim").has_value();
}

// Entry 37 of a list, stripped, when its animation is there.
std::string listedEntry(Assets& assets, std::uint32_t group, std::uint32_t instance) {
    const auto text = assets.textAt(group, instance, kBaseClipEntry);
    if (!text) return {};
    std::string name = content::animationBaseName(*text);
    return available(assets, name) ? name : std::string();
}

// The instance of the object's slot resource is word 20 of its definition; a definition with 20
// words or fewer gives 0.
std::uint32_t slotIdOf(const objd::ObjectDefinition& definition) {
    return definition.words.size() > 20 ? definition.words[20] : 0;
}

} // namespace

std::string listedAnimation(Assets& assets, std::uint32_t age, std::uint32_t species) {
    const bool young = isYoung(age);
    // Species 2, 4 and 8 have one list for young ages and one for the rest, with no second list to
    // fall back on.
    switch (species) {
    case 2: return listedEntry(assets, 0x7F4C1DD2, young ? 153 : 141);
    case 4: return listedEntry(assets, 0x7F820EC2, young ? 153 : 155);
    case 8: return listedEntry(assets, 0x7FE9E283, young ? 154 : 140);
    default: break;
    }
    const std::uint32_t own = content::animationAgeCode(129, content::animationAgeFromFlags(static_cast<int>(age)));
    // The list of the age itself comes first, then list 129. When the age's own code is already
    // 129, the break keeps it from being tried twice.
    for (const std::uint32_t instance : {own, 129u}) {
        auto name = listedEntry(assets, 0x7F05CC2C, instance);
        if (!name.empty()) return name;
        if (instance == 129) break;
    }
    return {};
}

std::string neutralPoseAnimation(Assets& assets, std::uint32_t age, std::uint32_t species) {
    if (species == 2 || species == 4 || species == 8) {
        // For these species age 16 has no pose, while below, for other species, it is age 32 that
        // has none. Neither falls back to another age.
        if (age == 16) return {};
        const char* prefix =
            species == 8 ? (isYoung(age) ? "k-" : "f-") : (isYoung(age) ? "w-" : (species == 2 ? "d-" : "l-"));
        std::string name = std::string(prefix) + "pose-neutral-stand";
        return available(assets, name) ? name : std::string();
    }
    if (age == 32) return {};
    // Ages without a branch of their own, such as 8 and 64, start at the "a-" pose, which is also
    // the fallback for the others.
    const char* own = age == 1    ? "p-sitPose-slotRigged"
                      : age == 2  ? "c-pose-neutral-stand"
                      : age == 4  ? "t-pose-neutral-stand"
                      : age == 16 ? "e-pose-neutral-stand"
                                  : "a-pose-neutral-stand";
    for (const char* candidate : {own, "a-pose-neutral-stand"})
        if (available(assets, candidate)) return candidate;
    return {};
}

std::optional<anim::Animation> loadAnimation(Assets& assets, const std::string& name) {
    // A missing animation returns without a note; the note is for one that is there but fails to
    // parse.
    const auto bytes = assets.readNamed(kAnimationType, name + "_anim");
    if (!bytes) return std::nullopt;
    try {
        return anim::readAnimation(*bytes);
    } catch (const std::exception& e) {
        assets.note(fmt::format("animation {}: {}", name, e.what()));
        return std::nullopt;
    }
}

std::string textEntry(const std::vector<std::string>& names, std::int32_t index) {
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return {};
    return lowercase(names[static_cast<std::size_t>(index)]);
}

// For kind 0 a slot without flag 0x20000 still adds an empty string, so a position in the result
// equals the slot's number among the kind-0 slots. A named, an unnamed and a named slot give "a",
// "", "b", and slot 2 is still "b". Other kinds are skipped and take no number.
std::vector<std::string> slotNames(std::span<const slot::Entry> slots, const std::vector<std::string>& names,
                                   bool which) {
    std::vector<std::string> out;
    for (const auto& s : slots) {
        if (which && s.kind == 4) out.push_back(textEntry(names, s.int4));
        else if (!which && s.kind == 0) out.push_back((s.flags & 0x20000) ? textEntry(names, s.int4) : std::string());
    }
    return out;
}

std::vector<std::string> simSlots(Assets& assets, const std::filesystem::path& characterFile, int selector) {
    try {
        dbpf::Package package(characterFile);
        bool behaviour = false;
        // These pointers refer to elements of package.entries, so the package has to outlive them.
        // If several definitions are present, the last one wins.
        const dbpf::IndexEntry* definition = nullptr;
        for (const auto& entry : package.entries) {
            if (entry.key.type == kBehaviourType) behaviour = true;
            if (entry.key.type == kDefinitionType) definition = &entry;
        }
        if (!definition) return {};
        // The slot resource is known by the id in the definition, which is why the entries are
        // walked a second time.
        const std::uint32_t slotId = slotIdOf(objd::readObjectDefinition(package.read(*definition)));
        const dbpf::IndexEntry* slots = nullptr;
        const dbpf::IndexEntry* texts = nullptr;
        for (const auto& entry : package.entries) {
            if (entry.key.type == kSlotResourceType && entry.key.instance == slotId) slots = &entry;
            if (entry.key.type == kTextListResourceType && entry.key.instance == kSlotNamesInstance) texts = &entry;
        }
        std::vector<std::string> names;
        // Tells an empty name list from an absent one: with an empty list the slots are still
        // returned, with empty names, while without a list nothing is. A file with behaviour code
        // but no text list ends in the second case.
        bool named = false;
        if (texts) {
            const auto list = str::readTextList(package.read(*texts));
            for (const auto* e : str::entriesOfLanguage(list, 1)) names.push_back(e->text);
            named = true;
        } else if (!behaviour) {
            // A character file without code of its own takes the person template's names.
            if (const auto group = assets.objectGroup(kPersonTemplateGuid)) {
                names = assets.textList(*group, kSlotNamesInstance);
                named = true;
            }
        }
        if (!slots || !named) return {};
        return slotNames(slot::readSlots(package.read(*slots)).entries, names, selector != 0);
    } catch (const std::exception&) {
        return {};
    }
}

std::string simSlotName(Assets& assets, const std::filesystem::path& characterFile, std::int32_t slot) {
    if (slot < 0) return {};
    // Slot numbers count container slots, hence selector 0.
    const auto names = simSlots(assets, characterFile, 0);
    return static_cast<std::size_t>(slot) < names.size() ? names[static_cast<std::size_t>(slot)] : std::string();
}

std::vector<std::string> definitionSlots(Assets& assets, std::uint32_t guid, bool which) {
    try {
        const auto* definition = assets.objectDefinition(guid);
        const auto group = assets.objectGroup(guid);
        if (!definition || !group) return {};
        const std::uint32_t slotId = slotIdOf(*definition);
        // The scope object is created before the local group is changed and lives until the
        // function has read both resources.
        LocalGroupScope scope(assets);
        assets.setLocalGroup(*group);
        const auto bytes = assets.read({kSlotResourceType, *group, slotId, 0});
        const auto names = assets.textList(*group, kSlotNamesInstance);
        // Unlike simSlots, an empty name list here gives no slots at all.
        if (!bytes || names.empty()) return {};
        return slotNames(slot::readSlots(*bytes).entries, names, which);
    } catch (const std::exception&) {
        return {};
    }
}

std::string propertyString(const std::map<std::string, std::string>& properties, const std::string& key) {
    return propertyset::propertyString(properties, key);
}

SimLook hairPictureLook(Assets& assets, std::span<const CatalogPart> parts, std::uint32_t age, std::uint32_t gender,
                        const CatalogPart& hair) {
    SimLook look;
    look.outfit = 1;
    look.age = age;
    look.gender = gender;
    look.skinColor = guidKey("00000002-0000-0000-0000-000000000000");
    look.skeleton = skeletonName(assets, {}, std::nullopt, age, 1, look.notes);
    look.stretch = age == 4 ? 0.94f : 1.0f;
    std::map<std::uint32_t, dbpf::ResourceKey> chosen;
    for (const auto& part : parts) {
        // A part must share a bit with category 0x80, the age, the gender and species 1, and match
        // skin tone and fitness exactly.
        if ((part.category & 0x80) == 0 || (part.age & age) == 0 || (part.gender & gender) == 0 ||
            (part.species & 1) == 0 || part.skinTone != look.skinColor || part.fitness != 0)
            continue;
        // One part can cover several kinds: parts of 12 is chosen for both 4 and 8. try_emplace
        // keeps the first part found for a kind, so catalog order decides.
        for (const std::uint32_t kind : {1u, 2u, 4u, 16u, 8u})
            if (part.parts & kind) chosen.try_emplace(kind, part.key);
    }
    for (const auto& [kind, key] : chosen) {
        auto made = partFromPropertySet(assets, key, kind, look.notes, 0);
        if (!made) continue;
        // The first override's material of each kind except 2 is recorded in the look, where the
        // hair and skin material code reads it.
        if (kind != 2 && !made->overrides.empty())
            look.category128Materials[category128Slot(kind)] = made->overrides.front().material;
        // The default part of kind 1 gives its material but not its mesh, because the requested
        // hair is added below in its place.
        if (kind != 1) look.parts.push_back(std::move(*made));
    }
    if (auto made = partFromPropertySet(assets, hair.key, 1, look.notes, 0)) look.parts.push_back(std::move(*made));
    return look;
}

} // namespace ts2::scene

// The character files of the Sims added on the lot, prepared at save time as bytes and paths: all
// of them or, when any can't be made, none.

#include "sim/save/newborn_save.hpp"

#include "diagnostics/log.hpp"
#include "formats/object_data.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/sorted_listing.hpp"
#include "sim/lot_simulation.hpp"

#include <fmt/format.h>

#include <exception>
#include <stdexcept>

namespace ts2::sim {

namespace {

// The counter is raised before use, so the first Sim gets 0x6F000001.
constexpr std::uint32_t kFirstCounter = 0x6F000000;
constexpr std::uint32_t kTextureOverlayType = 0x2C1FD8A1;
constexpr std::uint32_t kMeshOverlayType = 0x0C1FE246;

// Packs both halves of the instance into one number, high half on top: high 1 and low 2 give
// 0x0000000100000002.
std::uint64_t nameNumber(const dbpf::ResourceKey& key) {
    return (std::uint64_t{key.instanceHigh} << 32) | key.instance;
}

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// Prefers a child that matches the name key, with its spelling on disk; otherwise returns the
// plain path without creating the folder.
std::filesystem::path charactersFolder(const std::filesystem::path& neighborhood) {
    auto found = platform::childNamed(neighborhood, paths::nameKeyOf("Characters"));
    return found.empty() ? neighborhood / "Characters" : found;
}

// May return null for an id the neighborhood doesn't know, so each caller tests the result.
const SavedNeighborhood::Neighbor* entryOf(LotSimulation& simulation, std::int16_t id) {
    return simulation.world.savedNeighborRecord(id);
}

} // namespace

// Collects what new files must not clash with: the names present and the material numbers in use.
// It also borrows the first non-empty installed packs record it meets, which newCharacter
// requires.
CharacterFolder readCharacterFolder(const std::filesystem::path& folder) {
    CharacterFolder out;
    std::vector<std::uint64_t> materials;
    for (const auto& path : platform::sortedChildren(folder)) {
        // Recorded before the extension test and before opening, so files that aren't packages or
        // can't be read still reserve their names.
        out.existingNames.push_back(path.filename().string());
        if (path.extension() != ".package") continue;
        try {
            dbpf::Package package(path);
            for (const auto& entry : package.entries) {
                if (entry.key.type == kMaterialType && entry.key.group == kCharacterLocalGroup)
                    materials.push_back(nameNumber(entry.key));
                else if (entry.key.type == kInstalledPacksType && out.installedPacks.empty())
                    out.installedPacks = package.read(entry);
            }
        } catch (const std::exception& e) {
            log::warnOnce(std::string("new character files: a character file that can't be read is passed over: ") +
                              e.what(),
                          "src/sim/newborn_save_files", __LINE__);
        }
    }
    out.usedMaterialNames = MaterialNames(std::move(materials));
    return out;
}

// Takes the part before the first comma: "abc,def" gives "abc". Without a comma, find returns npos
// and substr keeps the whole text; a missing key gives an empty string.
std::string dnaText(const std::map<std::string, std::string>& dna, const std::string& key) {
    const auto it = dna.find(key);
    if (it == dna.end()) return {};
    return it->second.substr(0, it->second.find(','));
}

// Gathers what newborns and made Sims have in common: a free file stem, the first name, and copies
// of the resources in the template object's group. The stem is free only with respect to folder,
// so characterFileEntry must record each finished file before the next call.
std::pair<NewCharacter, std::vector<TemplateResource>> newCharacter(LotSimulation& simulation,
                                                                    const std::filesystem::path& neighborhood,
                                                                    const CharacterFolder& folder,
                                                                    std::int16_t neighborId, std::uint32_t guid) {
    const auto& names = simulation.world.givenFirstNames;
    const auto name = names.find(neighborId);
    const auto* definition = simulation.codeSource.definition(guid);
    if (name == names.end() || name->second.empty() || definition == nullptr)
        fail("a new Sim has no name or object type yet");
    NewCharacter character;
    character.fileStem = freeCharacterFileStem(neighborhood.filename().string(), folder.existingNames);
    character.firstName = name->second;
    character.guid = guid;
    const auto& words = definition->type.words;
    // The template's id is split over two words, low half first: 0x5678 in words[70] and 0x1234 in
    // words[71] give 0x12345678. A shorter list leaves the id unset.
    if (words.size() >= 72) character.templateGuid = std::uint32_t(words[71]) << 16 | words[70];
    const auto* templateDefinition =
        character.templateGuid != 0 ? simulation.codeSource.definition(character.templateGuid) : nullptr;
    if (character.fileStem.empty() || templateDefinition == nullptr || folder.installedPacks.empty())
        fail("a new Sim's character file has no free name, template or installed packs record");
    std::vector<TemplateResource> templates;
    // Matching by group picks up everything that belongs to the template object, whatever its
    // type.
    for (const auto* entry : simulation.index.allEntries())
        if (entry->key.group == templateDefinition->group)
            templates.push_back({entry->key, simulation.index.read(*entry)});
    return {std::move(character), std::move(templates)};
}

// A parent with a character file is read through assets. Otherwise the face shape is looked up in
// the group of the parent's object definition. A missing or unreadable resource there gives
// nullopt, which newbornCharacterFile turns into a failure.
std::optional<faceshape::FaceShape> parentFaceShapeOf(LotSimulation& simulation, CharacterAssets& assets,
                                                      std::int16_t parent) {
    if (const auto file = simulation.characterFileOf(parent)) return assets.parentFaceShape(*file);
    const auto* entry = entryOf(simulation, parent);
    const auto* definition = entry ? simulation.codeSource.definition(entry->guid) : nullptr;
    if (!definition) return std::nullopt;
    const auto* resource = simulation.index.find({kFaceShapeType, definition->group, 1, 0});
    if (!resource) return std::nullopt;
    try {
        return faceshape::readFaceShape(simulation.index.read(*resource));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Only prepares the bytes and path; nothing is written to disk here. It also updates folder, so
// that the next Sim in the same save sees this file name and these material numbers as taken.
NewCharacterFile characterFileEntry(CharacterFolder& folder, const std::filesystem::path& neighborhood,
                                    std::int16_t neighborId, const NewCharacter& character,
                                    const dbpf::PackageImage& package) {
    NewCharacterFile file{neighborId, charactersFolder(neighborhood) / (character.fileStem + ".package"),
                          package.toBytes()};
    folder.existingNames.push_back(character.fileStem + ".package");
    for (const auto& resource : package.resources)
        if (resource.key.type == kMaterialType) folder.usedMaterialNames.insert(nameNumber(resource.key));
    return file;
}

NewCharacterFile newbornCharacterFile(LotSimulation& simulation, CharacterAssets& assets,
                                      const std::filesystem::path& neighborhood, CharacterFolder& folder,
                                      std::int16_t neighborId, std::uint32_t counter) {
    const auto* entry = entryOf(simulation, neighborId);
    // valueA and valueB are the parents' neighbor ids, with 0 meaning none. Both are needed
    // because the look is made from two face shapes.
    if (!entry || entry->dna.empty() || entry->valueA == 0 || entry->valueB == 0)
        fail("a newborn has no genes or parents");
    auto [character, templates] = newCharacter(simulation, neighborhood, folder, neighborId, entry->guid);
    auto parentA = parentFaceShapeOf(simulation, assets, entry->valueA);
    auto parentB = parentFaceShapeOf(simulation, assets, entry->valueB);
    if (!parentA || !parentB) fail("a newborn's parent has no face shape");

    NewbornLookParts look;
    // The size test guards the lookup; data that is too short counts as gender 2, like any value
    // other than 1.
    look.gender = entry->personData.size() >= 66 && entry->personData[xobj::person::gender] == 1 ? 1 : 2;
    look.skinColor = dnaText(entry->dna, "6");
    look.hairColor = dnaText(entry->dna, "1");
    look.eyeColor = dnaText(entry->dna, "3");
    // Built after the colors are filled in, as it copies them; the outfit and the brow family are
    // then chosen from the same query.
    const BabyQuery request{look.gender, look.skinColor, look.hairColor, look.eyeColor, entry->word};
    const auto outfit = assets.babyOutfit(request);
    // Checking parts 1, 2 and 8 here gives a clear reason, where at() below would throw a generic
    // one. The keys are then listed as outfit, 1, 8, 2, so the position in the list matters and
    // not the part number.
    if (!outfit || !outfit->parts.contains(1) || !outfit->parts.contains(2) || !outfit->parts.contains(8))
        fail("the catalog has no baby outfit for a newborn's skin tone");
    look.outfitPartKeys = {outfit->key, outfit->parts.at(1), outfit->parts.at(8), outfit->parts.at(2)};
    look.parentA = std::move(*parentA);
    look.parentB = std::move(*parentB);
    look.regionSources = entry->regionSources;
    look.browFamily = assets.babyBrowFamily(request);
    look.materialCounter = counter;
    look.group = entry->guid;
    // Must be taken after earlier Sims have gone through characterFileEntry, so that their
    // material names are included.
    look.usedMaterialNames = folder.usedMaterialNames;
    const auto package = newbornCharacterPackage(assets, templates, character, folder.installedPacks, look);
    return characterFileEntry(folder, neighborhood, neighborId, character, package);
}

// Having a value at all is what marks a Sim as made; writeNewCharacterFiles tests presence, so an
// outfit of 0 still counts. The four bytes from 12 on are little-endian: 78 56 34 12 reads as
// 0x12345678.
std::optional<std::uint32_t> madeInOutfit(const SavedNeighborhood::Neighbor& entry) {
    if (entry.flag != 1) return std::nullopt;
    std::uint32_t outfit = 0;
    for (std::size_t i = 0; i < 4; ++i) outfit |= std::uint32_t{entry.bytes[12 + i]} << (8 * i);
    return outfit;
}

std::string overlayFamily(const content::MadeLook& look, CharacterAssets& assets, std::size_t part) {
    std::map<std::string, std::string> values;
    // A part beyond the list or a skin that can't be read leaves the map empty and ends in the
    // same failure as a missing family.
    if (part < look.partKeys.size())
        if (const auto bytes = assets.readSkin(look.partKeys[part])) values = propertyset::textMap(*bytes);
    const auto family = values.find("family");
    if (family == values.end()) fail("a made Sim's face overlay has no family");
    return family->second;
}

NewCharacterFile madeCharacterFile(LotSimulation& simulation, CharacterAssets& assets,
                                   const std::filesystem::path& neighborhood, CharacterFolder& folder,
                                   std::int16_t neighborId, std::uint32_t counter, const content::MadeLook& look) {
    const auto* entry = entryOf(simulation, neighborId);
    // The length is tested before species is read, and a species other than 0 is refused.
    if (!entry || entry->personData.size() < 187 || entry->personData[xobj::person::species] != 0)
        fail("a made Sim that isn't human can't be written yet");
    // The message names just the first unfinished part, together with the outfit the Sim was made
    // in.
    if (!look.unfinishedParts.empty())
        fail(fmt::format("a made Sim's look isn't fully made yet (neighbor {}, made in outfit 0x{:08X}): {}",
                         neighborId, madeInOutfit(*entry).value_or(0), look.unfinishedParts.front()));
    const auto names = simulation.world.newNameTexts.find(neighborId);
    if (names == simulation.world.newNameTexts.end() || names->second.empty())
        fail("a made Sim's names in every language aren't known");

    // Catalog entries by full key; "subtype" and "category" are numbers of their property sets.
    const auto catalogOf = [&](std::size_t i) { return assets.outfitPart(look.partKeys[i]); };
    const auto isOverlay = [&](std::size_t i, std::uint32_t type, std::uint32_t subtype) {
        const auto part = catalogOf(i);
        return part && look.partKeys[i].type == type && propertyNumber(*part, "subtype") == subtype;
    };
    // Position carries meaning: part 0 must be the texture overlay of subtype 1 and part 1 that of
    // subtype 3. The brow family is later read from part 0 on the strength of this.
    if (look.partKeys.size() < 2 || !isOverlay(0, kTextureOverlayType, 1) || !isOverlay(1, kTextureOverlayType, 3))
        fail("a made Sim's face overlays aren't its eyebrows and eyes");

    MadeLookParts parts;
    for (std::size_t i = 2; i < look.partKeys.size(); ++i) {
        // Texture overlays are accepted only ahead of the first mesh overlay. One that comes later
        // falls through to the type test below and fails, so the two family lists together keep
        // the order of the look's parts.
        if (parts.meshOverlays.empty() && isOverlay(i, kTextureOverlayType, 0)) {
            parts.textureOverlayFamilies.push_back(overlayFamily(look, assets, i));
            continue;
        }
        const auto part = catalogOf(i);
        // The 1 is a placeholder for a missing catalog entry, which the next test rejects on its
        // own account.
        const auto subtype = part ? propertyNumber(*part, "subtype") : 1;
        if (!part || look.partKeys[i].type != kMeshOverlayType || (subtype != 0 && subtype != 5))
            fail("a made Sim's face overlay isn't facial hair or glasses");
        parts.meshOverlays.push_back(
            {look.partKeys[i], overlayFamily(look, assets, i), propertyNumber(*part, "category")});
    }
    parts.browFamily = overlayFamily(look, assets, 0);

    auto [character, templates] = newCharacter(simulation, neighborhood, folder, neighborId, entry->guid);
    // Set here because newCharacter fills in only the first name; it has to happen before the
    // package is built.
    character.namesByLanguage = names->second;
    parts.properties = look.properties;
    parts.lists = look.lists;
    parts.faceTemplate = look.faceTemplate;
    parts.materialCounter = counter;
    parts.group = entry->guid;
    parts.usedMaterialNames = folder.usedMaterialNames;
    const auto package = madeCharacterPackage(assets, templates, character, folder.installedPacks, parts);
    return characterFileEntry(folder, neighborhood, neighborId, character, package);
}

// All or nothing: one Sim that can't be made empties the result and leaves just the reason.
// Without added Sims it returns early, with no reason set and no folder read.
NewCharacterFiles writeNewCharacterFiles(LotSimulation& simulation, CharacterAssets& assets,
                                         const std::filesystem::path& neighborhood, const MadeLooks& madeLooks) {
    NewCharacterFiles result;
    const auto& added = simulation.world.newNeighbors;
    if (added.empty()) return result;
    try {
        // Read once and then passed by reference through each file made, which is how names and
        // material numbers stay distinct across the whole batch. Inside the try, so a folder that
        // can't be listed also becomes a reason.
        auto folder = readCharacterFolder(charactersFolder(neighborhood));
        std::uint32_t counter = kFirstCounter;
        for (const auto id : added) {
            // A Sim that already has a file is reported in withFile but uses up no counter value.
            if (simulation.characterFileOf(id)) {
                result.withFile.insert(id);
                continue;
            }
            ++counter;
            const auto* entry = entryOf(simulation, id);
            // An unknown id has no entry and so takes the newborn path, which rejects it with its
            // own message.
            if (entry && madeInOutfit(*entry)) {
                const auto look = madeLooks ? madeLooks(id) : nullptr;
                // Both an absent madeLooks function and a null look end here, before the look is
                // dereferenced below.
                if (!look || !assets.hasOutfitCatalog()) fail("a made Sim's look isn't known");
                result.files.push_back(madeCharacterFile(simulation, assets, neighborhood, folder, id, counter, *look));
            } else {
                result.files.push_back(newbornCharacterFile(simulation, assets, neighborhood, folder, id, counter));
            }
            result.withFile.insert(id);
        }
    } catch (const std::exception& e) {
        // Both are cleared, including ids that had a file beforehand, so a caller sees no
        // half-finished batch.
        result.files.clear();
        result.withFile.clear();
        result.leftOutReason = e.what();
    }
    return result;
}

} // namespace ts2::sim

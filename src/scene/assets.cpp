/*
 * Gathers the packages of an install into separate indexes for models and materials, objects,
 * patterns and skins, and answers look-ups by key, name or guid. The constructor fills the first
 * three and the build catalog; skins, outfits and object definitions wait for their first use
 * behind once flags. A name becomes a key in readNamed, and read then tries mainIndex before
 * objectIndex. Bytes come out of an index through readEntry under readMutex_, while mutex_ covers
 * the notes and the slot name cache. Entries that can't be read are mostly skipped with a note or
 * a log line, so one bad file doesn't stop the rest.
 */
#include "scene/assets.hpp"

#include "content/catalog_folders.hpp"
#include "content/neighborhood.hpp"
#include "diagnostics/log.hpp"
#include "formats/name_map.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_node.hpp"
#include "formats/scenegraph_shape.hpp"
#include "formats/slot.hpp"
#include "formats/text_list.hpp"
#include "platform/sorted_listing.hpp"
#include "platform/utf8_path.hpp"
#include "scene/water_look.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace ts2::scene {

namespace {

// The three set types are looked for in patternIndex, and the three types after them in
// objectIndex.
constexpr std::uint32_t kFenceSetType = 0x2CB230B8;
constexpr std::uint32_t kRoofSetType = 0xACA8EA06;
constexpr std::uint32_t kCoveringSetType = 0xCCA8E925;
constexpr std::uint32_t kObjectDefinitionType = 0x4F424A44;
constexpr std::uint32_t kSlotType = 0x534C4F54;
constexpr std::uint32_t kTextListType = 0x53545223;
// A limit in bytes (1 MiB) that holds for both the stored and the unpacked size of a bundle
// material.
constexpr std::size_t kMaxBundleMaterial = 1048576;
constexpr std::size_t kMaxTerrainIni = 1048576;

std::string pathText(const std::filesystem::path& path) { return path.generic_string(); }

// An entry marked kGone doesn't count as a download, whatever bits its package value holds.
bool isDownloadsEntry(const content::ResourceIndex::Entry& entry) {
    return entry.package != content::ResourceIndex::kGone &&
           (static_cast<std::uint64_t>(entry.package) & content::ResourceIndex::kDownloadsBit) != 0;
}

// Every file of the folder whose extension is exactly ".package", sorted by path.
std::vector<std::filesystem::path> packagesIn(const std::filesystem::path& folder, bool sortByPath) {
    std::vector<std::filesystem::path> out;
    if (folder.empty()) return out;
    for (const auto& entry : platform::sortedChildren(folder))
        if (entry.extension() == ".package") out.push_back(entry);
    // Without the flag the order stays as sortedChildren gave it.
    if (sortByPath) std::sort(out.begin(), out.end());
    return out;
}

// A missing key and an empty value look the same to the caller.
std::string textOf(const std::map<std::string, std::string>& properties, const std::string& key) {
    const auto it = properties.find(key);
    return it == properties.end() ? std::string() : it->second;
}

// The guid is split over two words, low half first: words[14] = 0x1234 and words[15] = 0xABCD give
// 0xABCD1234. With exactly 15 words the high half is 0, and with fewer the guid is 0.
std::uint32_t guidOf(const objd::ObjectDefinition& d) {
    if (d.words.size() < 15) return 0;
    const std::uint32_t high = d.words.size() > 15 ? d.words[15] : 0;
    return (high << 16) | d.words[14];
}

} // namespace

// Reads a number from the front of the text and ignores what follows it, so "12abc" in base 10
// gives 12. Text without a digit and values over 32 bits give nothing instead of a clamped number;
// "-1" is refused too, as strtoull wraps it to a huge value.
std::optional<std::uint32_t> parseU32(std::string_view text, int base) {
    // strtoull needs a terminating zero, which a string_view doesn't promise.
    const std::string s(text);
    const char* begin = s.c_str();
    // strtoull skips blanks, takes a sign and, for base 16, a 0x; we need one digit at least.
    const char* p = begin;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+' || *p == '-') ++p;
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    const auto isDigit = [&](char c) {
        return base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
    };
    if (!isDigit(*p)) return std::nullopt;
    // strtoull leaves errno alone on success, so an old ERANGE would otherwise look like an
    // overflow here.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(begin, &end, base);
    if (errno == ERANGE || end == begin || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return lowercase(a) == lowercase(b); }

// The order of steps matters: packages go into the indexes first, then readDownloadsNameMaps
// attaches the downloads, and last readBuildCatalogEntries walks patternIndex, so that it sees
// downloaded patterns as well.
Assets::Assets(const std::filesystem::path& install) {
    const auto products = content::installProducts(install);
    buildScripts = content::readBuildCatalog(products);
    for (const auto& skin : skinPackageFiles(products)) {
        // Paths and products are parallel lists, matched by position when outfitCatalog loads
        // them.
        skinPackagePaths.push_back(skin.path);
        skinPackageProducts.push_back(skin.product);
    }
    binPackages = findCatalogBinsPackages(products);
    lighting = content::loadLighting(products);
    if (const auto props = content::findProductFile(products, "Res/Config/globalProps.xml"))
        pagoda = content::pagodaTuning(content::readOptionsFile(*props));
    if (const auto ini = content::findProductFile(products, "Sys/Terrain.ini")) {
        std::ifstream file(*ini, std::ios::binary);
        std::string text(kMaxTerrainIni, '\0');
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        // A file that fills the whole buffer may have been cut short, so it is ignored, and
        // waterAlphaCurve stays as it was. The same holds for a file that can't be opened or
        // parsed.
        if (file.is_open() && got < kMaxTerrainIni) {
            text.resize(got);
            if (auto curve = readWaterLook(text)) waterAlphaCurve = std::move(*curve);
        }
    }
    for (const auto& product : products)
        for (const auto& bundle : product.catalogBundles) readBundleMaterialNames(bundle);
    // Several object packages can share one Res folder; the set keeps its patterns from being
    // added twice.
    std::set<std::filesystem::path> patternFolders;
    for (const auto& package : content::objectPackages(products)) {
        objectIndex.addPackage(package);
        // The product's Res folder holds its models and catalogs, wherever its objects lie.
        const auto patterns = content::resFolderChild(package, "Catalog/Patterns");
        auto skins = content::resFolderChild(package, "Catalog/Skins");
        // The skins are listed when first needed: a folder made after this still counts.
        if (const auto res = content::resFolderOf(package); skins.empty() && !res.empty())
            skins = res / "Catalog" / "Skins";
        if (!patterns.empty()) patternFolders.insert(patterns);
        // The search drops repeats while keeping the order in which the folders were met, which
        // skinPackages follows.
        if (!skins.empty() && std::find(skinFolders.begin(), skinFolders.end(), skins) == skinFolders.end())
            skinFolders.push_back(skins);
        for (const char* folder : {"Sims3D", "3D"}) {
            for (const auto& path : packagesIn(content::resFolderChild(package, folder), true)) {
                // A path already in addedPackages is in mainIndex with its names read.
                // useCharacterPackage checks the same set.
                if (!addedPackages.insert(path).second) continue;
                mainIndex.addPackage(path);
                readPackageNameMaps(path);
            }
        }
    }
    for (const auto& folder : patternFolders)
        for (const auto& path : packagesIn(folder, false)) patternIndex.addPackage(path);
    readDownloadsNameMaps();
    readBuildCatalogEntries();
}

// openSkinIndex calls this while holding readMutex_, so the lock order is readMutex_, then mutex_.
// Taking readMutex_ while holding mutex_ could deadlock.
void Assets::note(std::string text) {
    std::lock_guard lock(mutex_);
    notes.push_back(std::move(text));
}

// Returns a copy, so the caller can go through it while other threads add notes.
std::vector<std::string> Assets::notesSnapshot() const {
    std::lock_guard lock(mutex_);
    return notes;
}

void Assets::clearNotes() {
    std::lock_guard lock(mutex_);
    notes.clear();
}

// The one way to an index's bytes here; the lock lets a single read run at a time. Callers arrive
// without holding readMutex_.
Bytes Assets::readEntry(content::ResourceIndex& index, const content::ResourceIndex::Entry& entry) {
    std::lock_guard lock(readMutex_);
    return index.read(entry);
}

void Assets::readBundleMaterialNames(const std::filesystem::path& bundle) {
    try {
        dbpf::Package package(bundle);
        for (const auto& entry : package.entries) {
            if (entry.key.type != kMaterialDefinitionType) continue;
            // The sizes in the entry are checked before reading, to avoid unpacking something
            // huge, and the real size is checked again afterwards.
            if (entry.uncompressedSize > kMaxBundleMaterial || entry.size > kMaxBundleMaterial) continue;
            // The inner try limits a bad material to itself; the outer one is for a bundle that
            // can't be opened.
            try {
                const auto bytes = package.read(entry);
                if (bytes.size() > kMaxBundleMaterial) continue;
                std::string name = scenegraph::readMaterialDefinition(bytes).name;
                // Cuts a group prefix, so "##0x12!oak" is listed as "oak". A name that starts with
                // ## but has no ! stays whole.
                if (name.size() > 1 && name.compare(0, 2, "##") == 0) {
                    const auto bang = name.find('!');
                    if (bang != std::string::npos) name.erase(0, bang + 1);
                }
                if (!name.empty()) materialNames.push_back(std::move(name));
            } catch (const std::exception& e) {
                note(fmt::format("material in {}: {}", pathText(bundle), e.what()));
            }
        }
    } catch (const std::exception& e) {
        note(fmt::format("catalog bundle {}: {}", pathText(bundle), e.what()));
    }
}

// One try covers the whole package: after a failure its remaining name maps are skipped, but names
// already added stay.
void Assets::readPackageNameMaps(const std::filesystem::path& path) {
    try {
        dbpf::Package package(path);
        for (const auto& entry : package.entries) {
            if (entry.key.type != kNameMapType || entry.key.instance != kMaterialDefinitionType) continue;
            for (auto& e : scenegraph::readNameMap(package.read(entry))) materialNames.push_back(std::move(e.name));
        }
    } catch (const std::exception& e) {
        note(fmt::format("name map of {}: {}", pathText(path), e.what()));
    }
}

void Assets::readDownloadsNameMaps() {
    // Skins are not attached here; openSkinIndex does that for its own index.
    objectIndex.attachDownloads();
    patternIndex.attachDownloads();
    mainIndex.attachDownloads();
    for (const auto* entry : mainIndex.allEntries()) {
        // Maps from the install's packages were read by readPackageNameMaps, so taking them again
        // would list their names twice.
        if (!isDownloadsEntry(*entry) || entry->key.type != kNameMapType ||
            entry->key.instance != kMaterialDefinitionType)
            continue;
        try {
            for (auto& e : scenegraph::readNameMap(readEntry(mainIndex, *entry)))
                materialNames.push_back(std::move(e.name));
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("downloads: a name map that can't be read is left out: {}", e.what()), __FILE__,
                          __LINE__);
        }
    }
}

// Looks for the exact key in mainIndex, then for a match without the high instance, then in
// objectIndex. kLocalGroup stands for the current character's group and is swapped for localGroup
// first, if one is set.
std::optional<Bytes> Assets::read(const dbpf::ResourceKey& key) {
    dbpf::ResourceKey k = key;
    if (k.group == kLocalGroup && localGroup) k.group = *localGroup;
    if (const auto* hit = mainIndex.find(k)) return readEntry(mainIndex, *hit);
    // A key with a zero high instance also matches entries that have one; the last such entry
    // wins. This scans every entry of mainIndex, so look-ups that miss the exact key are slow.
    if (k.instanceHigh == 0) {
        const content::ResourceIndex::Entry* last = nullptr;
        for (const auto* entry : mainIndex.allEntries())
            if (entry->key.type == k.type && entry->key.group == k.group && entry->key.instance == k.instance)
                last = entry;
        if (last) return readEntry(mainIndex, *last);
    }
    if (const auto* hit = objectIndex.find(k)) return readEntry(objectIndex, *hit);
    return std::nullopt;
}

// A name may carry its group: "##0x1C050000!oak_txtr" is looked up as "oak_txtr" in group
// 0x1C050000, and "#0x" works the same way. A plain name is tried in the shared scene group, then
// in localGroup. A prefix without a ! is treated as part of a plain name.
std::optional<Bytes> Assets::readNamed(std::uint32_t type, std::string_view name) {
    std::size_t prefix = 0;
    if (name.size() >= 4 && name.substr(0, 4) == "##0x") prefix = 4;
    else if (name.size() >= 3 && name.substr(0, 3) == "#0x") prefix = 3;
    if (prefix > 0) {
        const auto bang = name.find('!', prefix);
        if (bang != std::string_view::npos) {
            const auto group = parseU32(name.substr(prefix, bang - prefix), 16);
            // A group that can't be parsed ends the look-up; the plain name search isn't tried.
            if (!group) return std::nullopt;
            std::uint32_t g = *group;
            const auto [instance, high] = dbpf::instancePairOfName(name.substr(bang + 1));
            // Groups whose top byte is 0x6F are replaced by the current local group, so 0x6F000001
            // is read from there.
            if ((g & 0xFF000000u) == 0x6F000000u && localGroup) g = *localGroup;
            return read({type, g, instance, high});
        }
    }
    const auto [instance, high] = dbpf::instancePairOfName(name);
    if (auto bytes = read({type, kSharedSceneGroup, instance, high})) return bytes;
    if (localGroup) return read({type, *localGroup, instance, high});
    return std::nullopt;
}

// Keys in the character's own group are in mainIndex, so they go to read; other keys use the skin
// index, which is opened at the first such call.
std::optional<Bytes> Assets::readSkin(const dbpf::ResourceKey& key) {
    if (key.group == kLocalGroup || (characterGroup && *characterGroup == key.group)) return read(key);
    openSkinIndex();
    if (const auto* hit = skinIndex.find(key)) return readEntry(skinIndex, *hit);
    return std::nullopt;
}

// Switches to another character. An empty path clears both groups. A package stays in mainIndex
// after a switch, so choosing it again just sets localGroup. characterGroup is cleared in either
// case; setLocalGroup is what fills it.
void Assets::useCharacterPackage(const std::filesystem::path& path) {
    characterGroup.reset();
    if (path.empty()) {
        localGroup.reset();
        return;
    }
    localGroup = content::characterGroupOf(path);
    if (addedPackages.insert(path).second) {
        std::lock_guard lock(readMutex_);
        mainIndex.addPackage(path, localGroup);
    }
}

void Assets::setLocalGroup(std::uint32_t group) {
    localGroup = group;
    characterGroup = group;
}

// Lists the folders anew on each call, in the order the constructor met them and by path within a
// folder.
std::vector<std::filesystem::path> Assets::skinPackages() const {
    std::vector<std::filesystem::path> out;
    for (const auto& folder : skinFolders) {
        const auto found = packagesIn(folder, true);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// Runs once, and other threads wait in call_once until the index is complete. The readMutex_ lock
// keeps readEntry out while packages are being added, so nothing inside may call readEntry.
void Assets::openSkinIndex() {
    std::call_once(skinIndexOnce_, [this] {
        std::lock_guard lock(readMutex_);
        skinIndexOpened = true;
        for (const auto& path : skinPackages()) {
            // A package that can't be added is noted and left out, and the rest still go in.
            try {
                skinIndex.addPackage(path);
            } catch (const std::exception& e) {
                note(fmt::format("skin package {}: {}", pathText(path), e.what()));
            }
        }
        skinIndex.attachDownloads();
    });
}

// Calls fn with the key and bytes of each readable skin resource of the type. The read lock is
// released before fn runs, so fn may read other resources. An exception from fn is caught as well:
// that resource is passed over and the walk goes on.
void Assets::forEachSkinResourceWithLink(std::uint32_t type,
                                         const std::function<void(const scenegraph::Link&, const Bytes&)>& fn) {
    openSkinIndex();
    for (const auto* entry : skinIndex.allEntries()) {
        if (entry->key.type != type) continue;
        try {
            const Bytes bytes = readEntry(skinIndex, *entry);
            fn(entry->key, bytes);
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("skins: a resource that can't be read is left out: {}", e.what()), __FILE__,
                          __LINE__);
        }
    }
}

void Assets::forEachSkinResource(std::uint32_t type, const std::function<void(const Bytes&)>& fn) {
    forEachSkinResourceWithLink(type, [&](const scenegraph::Link&, const Bytes& bytes) { fn(bytes); });
}

// Loads at the first call from the paths the constructor collected; later calls return the same
// catalog.
const OutfitCatalog& Assets::outfitCatalog() {
    std::call_once(outfitCatalogOnce, [this] {
        outfits = std::make_shared<const OutfitCatalog>(loadOutfitCatalog(skinPackagePaths, skinPackageProducts));
    });
    return *outfits;
}

// Refreshes mainIndex alone; material names gathered from the package earlier are not read again.
void Assets::refreshPackage(const std::filesystem::path& path) {
    std::lock_guard lock(readMutex_);
    mainIndex.refreshPackage(path);
}

// --- Catalog and object look-ups.

void Assets::readBuildCatalogEntries() {
    // Script patterns go in first, so a roof set with the same guid found below replaces them.
    for (const auto& [guid, pattern] : buildScripts.roofPatterns)
        roofs[guid] = {pattern.rooftop, pattern.roofunder, pattern.roofedges, pattern.rooftrim};
    for (const auto* entry : patternIndex.allEntries()) {
        const std::uint32_t type = entry->key.type;
        if (type != kFenceSetType && type != kRoofSetType && type != kCoveringSetType) continue;
        try {
            const auto set = propertyset::textMap(readEntry(patternIndex, *entry));
            const auto guidText = set.find("guid");
            // Entries without a readable decimal guid can't be looked up, so they are skipped.
            if (guidText == set.end()) continue;
            const auto guid = parseU32(guidText->second, 10);
            if (!guid) continue;
            if (type == kFenceSetType) {
                FenceEntry f;
                // A missing spacing counts as 1, while text that isn't a number leaves it empty
                // and ends up as 0 below.
                const auto spacingText = set.find("posttilespacing");
                const std::optional<std::uint32_t> spacing =
                    spacingText == set.end() ? std::optional<std::uint32_t>(1) : parseU32(spacingText->second, 10);
                const std::string greenhouse = textOf(set, "isgreenhouse");
                if (greenhouse == "true") {
                    f.isGreenhouse = true;
                } else {
                    // Any non-zero number means yes, in decimal or with 0x: "1" and "0x1" count,
                    // while "0", "false" and a missing value all parse to 0. The flags below are
                    // stricter and accept just "1".
                    const bool hex =
                        greenhouse.size() > 1 && greenhouse[0] == '0' && (greenhouse[1] == 'x' || greenhouse[1] == 'X');
                    f.isGreenhouse = std::strtoull(greenhouse.c_str(), nullptr, hex ? 16 : 10) != 0;
                }
                f.rail = textOf(set, "rail");
                f.diagonalRail = textOf(set, "diagrail");
                f.post = textOf(set, "post");
                f.mayWalkOver = textOf(set, "maywalkover") == "1";
                f.isHalfWall = textOf(set, "ishalfwall") == "1";
                f.bearsLoad = textOf(set, "bearsload") == "1";
                // A fence without a post model gets spacing 0, whatever its text says.
                f.postTileSpacing = (!f.post.empty() && spacing) ? *spacing : 0;
                fences[*guid] = std::move(f);
            } else if (type == kRoofSetType) {
                roofs[*guid] = {textOf(set, "texturetop"), textOf(set, "textureunder"), textOf(set, "textureedges"),
                                textOf(set, "texturetrim")};
            } else if (const auto material = set.find("material"); material != set.end()) {
                coveringMaterials[*guid] = material->second;
            }
        } catch (const std::exception& e) {
            log::warnOnce(
                fmt::format("catalog: a build or buy catalog entry that can't be read is left out: {}", e.what()),
                __FILE__, __LINE__);
        }
    }
}

// Returns null for an unknown guid. The pointer leads into fences and isn't the caller's to free.
const FenceEntry* Assets::catalogEntry(std::uint32_t guid) const {
    const auto it = fences.find(guid);
    return it == fences.end() ? nullptr : &it->second;
}

const RoofTextures* Assets::roofTextures(std::uint32_t guid) const {
    const auto it = roofs.find(guid);
    return it == roofs.end() ? nullptr : &it->second;
}

// Tries the script table by lowercase name, then the name as a hex guid, and at last builds a name
// with a prefix: "brick" for a wall becomes "wall_brick". The result has no "_txmt" ending;
// coveringPicture adds it.
std::string Assets::coveringMaterial(const std::string& name, bool wall) const {
    const auto& table = wall ? buildScripts.wallPatternMaterials : buildScripts.floorPatternMaterials;
    if (const auto it = table.find(lowercase(name)); it != table.end()) return it->second;
    // Eight digits at most keep the value within 32 bits. Ordinary words can pass the test too:
    // "face" is tried as 0xFACE and falls through if no covering has that guid.
    if (!name.empty() && name.size() <= 8 && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        const auto guid = static_cast<std::uint32_t>(std::strtoul(name.c_str(), nullptr, 16));
        if (const auto it = coveringMaterials.find(guid); it != coveringMaterials.end()) return it->second;
    }
    return (wall ? "wall_" : "floor_") + name;
}

// Follows the covering to its material, from there to the base texture name, and decodes the
// largest level to be had. A gap at any step gives no picture.
std::optional<Image> Assets::coveringPicture(const std::string& name, bool wall) {
    try {
        const auto bytes = readNamed(kMaterialDefinitionType, coveringMaterial(name, wall) + "_txmt");
        if (!bytes) return std::nullopt;
        const auto material = scenegraph::readMaterialDefinition(*bytes);
        const auto texture = material.properties.find("stdMatBaseTextureName");
        if (texture == material.properties.end() || texture->second.empty()) return std::nullopt;
        auto view = readTexture(texture->second);
        if (!view) return std::nullopt;
        return view->decodeLevel(0);
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("catalog: a covering material that can't be read gets no picture: {}", e.what()),
                      __FILE__, __LINE__);
        return std::nullopt;
    }
}

// The first caller pays for reading every object definition; after that the table is only
// searched.
void Assets::loadObjectDefinitions() {
    std::call_once(objectDefinitionsOnce_, [this] {
        objectDefinitionsLoaded = true;
        for (const auto* entry : objectIndex.allEntries()) {
            if (entry->key.type != kObjectDefinitionType) continue;
            try {
                auto definition = objd::readObjectDefinition(readEntry(objectIndex, *entry));
                const std::uint32_t guid = guidOf(definition);
                // A later entry with the same guid replaces an earlier one. The group is kept
                // because the object's slots and texts are looked up in it.
                objectDefinitions[guid] = DefinitionEntry{entry->key.group, std::move(definition)};
            } catch (const std::exception& e) {
                log::warnOnce(fmt::format("objects: an object definition that can't be read is left out: {}", e.what()),
                              __FILE__, __LINE__);
            }
        }
    });
}

const objd::ObjectDefinition* Assets::objectDefinition(std::uint32_t guid) {
    loadObjectDefinitions();
    const auto it = objectDefinitions.find(guid);
    return it == objectDefinitions.end() ? nullptr : &it->second.definition;
}

std::optional<std::uint32_t> Assets::objectGroup(std::uint32_t guid) {
    loadObjectDefinitions();
    const auto it = objectDefinitions.find(guid);
    if (it == objectDefinitions.end()) return std::nullopt;
    return it->second.group;
}

// Gives the texts of language 1 in their list order. A missing list and an unreadable one both
// come back empty, without a note.
std::vector<std::string> Assets::textList(std::uint32_t group, std::uint32_t instance) {
    try {
        const auto* entry = objectIndex.find({kTextListType, group, instance, 0});
        if (!entry) return {};
        const auto list = str::readTextList(readEntry(objectIndex, *entry));
        std::vector<std::string> out;
        for (const auto* e : str::entriesOfLanguage(list, 1)) out.push_back(e->text);
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

// Reads and parses the whole list on each call, so use textList when several texts are needed.
std::optional<std::string> Assets::textAt(std::uint32_t group, std::uint32_t instance, std::size_t index) {
    const auto texts = textList(group, instance);
    if (index >= texts.size()) return std::nullopt;
    return texts[index];
}

// Names the slots of kind 0 of an object, cached by guid. Cached lists aren't changed afterwards,
// and the returned reference is used after the lock is gone, so slotNameCache must keep its
// elements in place as it grows.
const std::vector<std::string>& Assets::slotNames(std::uint32_t guid) {
    {
        // Held for the look-up alone: loading definitions and reading entries below take their own
        // time and locks.
        std::lock_guard lock(mutex_);
        if (const auto it = slotNameCache.find(guid); it != slotNameCache.end()) return it->second;
    }
    // Filled here and published whole, so no other job sees a list half made.
    std::vector<std::string> names;
    try {
        loadObjectDefinitions();
        const auto it = objectDefinitions.find(guid);
        // words[20] is the instance of the slot resource, with 0 meaning none; shorter definitions
        // don't have the word.
        if (it != objectDefinitions.end() && it->second.definition.words.size() >= 21 &&
            it->second.definition.words[20] != 0) {
            const std::uint32_t group = it->second.group;
            const std::uint32_t instance = it->second.definition.words[20];
            const auto* slotEntry = objectIndex.find({kSlotType, group, instance, 0});
            const auto* textEntry = objectIndex.find({kTextListType, group, 0x90, 0});
            if (slotEntry && textEntry) {
                const auto slots = slot::readSlots(readEntry(objectIndex, *slotEntry));
                const auto list = str::readTextList(readEntry(objectIndex, *textEntry));
                const auto texts = str::entriesOfLanguage(list, 1);
                for (const auto& s : slots.entries) {
                    if (s.kind != 0) continue;
                    const std::int32_t index = s.int4;
                    // A text index out of range adds an empty name instead of nothing, so later
                    // names keep their positions.
                    names.push_back(index >= 0 && static_cast<std::size_t>(index) < texts.size()
                                        ? texts[static_cast<std::size_t>(index)]->text
                                        : std::string());
                }
            }
        }
    } catch (const std::exception&) {
        // A half-read list is dropped. The empty one is cached all the same, so a failing object
        // isn't tried again.
        names.clear();
    }
    std::lock_guard lock(mutex_);
    // Two threads may have built the same list at once; try_emplace keeps the first and both
    // return it.
    return slotNameCache.try_emplace(guid, std::move(names)).first->second;
}

std::string Assets::slotName(std::uint32_t guid, std::size_t index) {
    const auto& names = slotNames(guid);
    return index < names.size() ? names[index] : std::string();
}

// Walks from the model's node tree to its shapes and on to their geometry, and collects the
// subsets marked for design mode, at most two. A model without any gives an empty list.
std::vector<RecolourablePart> Assets::recolourableParts(const std::string& modelName) {
    std::vector<RecolourablePart> parts;
    try {
        const auto bytes = readNamed(kResourceNodeType, modelName + "_cres");
        if (!bytes) return parts;
        const auto tree = scenegraph::readResourceNode(*bytes);
        std::vector<std::uint32_t> order;
        std::vector<bool> visited(tree.nodes.size(), false);
        // Depth-first from node 0. Children are pushed in order and popped from the end, so a root
        // with children 1 and 2 is visited as 0, 2, 1, which decides which parts are found first.
        std::vector<std::uint32_t> stack{0};
        // Stops after 256 nodes, so in a larger tree the nodes not yet reached are not searched.
        while (!stack.empty() && order.size() < 256) {
            const std::uint32_t n = stack.back();
            stack.pop_back();
            // Catches child numbers outside the tree, an empty tree, and nodes reached twice,
            // which could otherwise loop forever.
            if (n >= tree.nodes.size() || visited[n]) continue;
            visited[n] = true;
            order.push_back(n);
            for (const auto c : tree.nodes[n].children) stack.push_back(c);
        }
        for (const auto n : order) {
            const auto& node = tree.nodes[n];
            if (node.kind != scenegraph::NodeKind::shapeReference) continue;
            for (const auto link : node.shapeLinks) {
                // A shape link is an index into the header's links; one out of range or of another
                // type is passed over.
                if (link >= tree.header.links.size() || tree.header.links[link].type != kShapeType) continue;
                const auto shapeBytes = read(tree.header.links[link]);
                if (!shapeBytes) continue;
                const auto shape = scenegraph::readShape(*shapeBytes);
                for (std::size_t item = 0; item < shape.itemNames.size(); ++item) {
                    std::optional<Bytes> nodeBytes;
                    const auto itemLink = item < shape.itemLinks.size() ? shape.itemLinks[item] : std::nullopt;
                    // An item with a link is read by that link alone, and skipped if its index is
                    // out of range; the item's name is used when there is no link.
                    if (itemLink) {
                        if (*itemLink < shape.header.links.size()) nodeBytes = read(shape.header.links[*itemLink]);
                    } else {
                        nodeBytes = readNamed(kGeometryNodeType, shape.itemNames[item]);
                    }
                    if (!nodeBytes) continue;
                    const auto values = scenegraph::readDataList(*nodeBytes);
                    const scenegraph::DataValue* design = nullptr;
                    const scenegraph::DataValue* meshes = nullptr;
                    for (const auto& v : values) {
                        // The first list names the subsets that can be recoloured; the second
                        // gives the model whose materials a subset uses.
                        if (v.name == "tsDesignModeEnabled") design = &v;
                        if (v.name == "tsMaterialsMeshName") meshes = &v;
                    }
                    if (!design) continue;
                    for (const auto& subset : design->children) {
                        const std::string lowered = lowercase(subset.name);
                        if (subset.name.empty() || lowered.find("shadow") != std::string::npos) continue;
                        // Subsets that differ just in case count as one part, and the first
                        // spelling found is kept.
                        if (std::any_of(parts.begin(), parts.end(),
                                        [&](const auto& p) { return equalsIgnoringCase(p.part, subset.name); }))
                            continue;
                        std::string model;
                        if (meshes)
                            for (const auto& m : meshes->children)
                                if (lowercase(m.name) == lowered && !m.text.empty()) {
                                    // The ending is added when absent, in any case: "chair"
                                    // becomes "chair_cres", while "Chair_CRES" stays as it is.
                                    // Without a match the part's model name is empty.
                                    const std::string lm = lowercase(m.text);
                                    model = lm.size() >= 5 && lm.compare(lm.size() - 5, 5, "_cres") == 0
                                                ? m.text
                                                : m.text + "_cres";
                                    break;
                                }
                        parts.push_back({subset.name, std::move(model)});
                        // Returns out of all the loops as soon as the second part is in.
                        if (parts.size() == 2) return parts;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        // Parts found before the failure are still returned.
        log::warnOnce(fmt::format("design: a model that can't be read has no recolourable parts: {}", e.what()),
                      __FILE__, __LINE__);
    }
    return parts;
}

} // namespace ts2::scene

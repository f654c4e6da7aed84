// The build scripts' lists of the build catalog (terrain tools and paints, platforms and their
// prices per piece, wall tools, the two lists of objects the scripts name) and the lookups the
// build tools and the eyedropper make over the catalogs' lists.
//
// The build catalog reader gives these lists as: terrain paints = the sculpt brushes; the sculpt
// tool = the user tool proxy 0xAAE62C5B; platforms = the deck catalog entries (group = their
// variant, second value = their position) with the deck text set, whose deck foundations give the
// prices per piece kind; wall tools = the wall styles' catalog entries with the wall text set;
// the first named-object list = the fireplaces by their mantle's name; the second = the modular
// stairs shown in the catalog, by their placeholder's GUID, with the stair id as picture id.

#include "app/lot/catalog_lists.hpp"
#include "app/lot/lot_ui.hpp"
#include "content/covering_catalog.hpp"
#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "formats/resource_key.hpp"
#include "platform/lowercase.hpp"
#include "sim/vm/code_source.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace app {

namespace {

constexpr std::uint32_t kSculptToolKey = 0xAAE62C5B;
constexpr std::uint32_t kMaterialNotes = 145;
// Sides in pixels of the two pictures made for each entry: the small one for its thumbnail, the
// large one for its preview.
constexpr std::uint32_t kSmall = 40, kLarge = 117;
// Passed to the thumbnail store's lookups, and also the largest side interfacePicture accepts.
constexpr int kStoreSize = 512;

struct EntryText {
    int number = 0;
    std::string name, description;
};

// Gives an empty list when there is no screen, no set name or the read throws. entryText then
// finds no triple and the callers skip that entry, so one unreadable set does not stop the other
// lists from being built.
std::vector<std::string> textSet(ts2::ui::Screen* screen, const ts2::content::TextResource& set,
                                 std::uint32_t instance) {
    if (!screen || set.name.empty()) return {};
    try {
        return screen->ui.texts(ts2::dbpf::instanceOfName(set.name), instance, 1);
    } catch (const std::exception&) {
        return {};
    }
}

// The triple at 3i of a text set: price or number, name, description; with a material note m > 0
// string m - 1 of the set's table 145 after a blank line.
std::optional<EntryText> entryText(const std::vector<std::string>& strings, const std::vector<std::string>& notes,
                                   std::int64_t index, int note) {
    // All three strings must exist: index 2 reads strings 6, 7 and 8, so the set needs at least
    // nine. The comparison is done in 64 bits with the sign checked first, which keeps the later
    // cast to size_t valid.
    if (index < 0 || 3 * index + 2 >= static_cast<std::int64_t>(strings.size())) return std::nullopt;
    const auto i = static_cast<std::size_t>(3 * index);
    EntryText out{catalogNumber(strings[i]), strings[i + 1], strings[i + 2]};
    // Notes count from 1, so note 3 takes notes[2]; a number beyond the table leaves the
    // description as it is.
    if (note > 0 && static_cast<std::size_t>(note) <= notes.size())
        out.description += "\n\n" + notes[static_cast<std::size_t>(note - 1)];
    return out;
}

// Accepts an empty source so that callers can pass a lookup's result straight in; an absent or
// invalid picture leaves both sizes unset.
LotUi::EntryPictures picturesOf(std::optional<ts2::tga::Pixels> source) {
    LotUi::EntryPictures out;
    if (!source || !ts2::tga::isValid(*source)) return out;
    out.thumbnail = fitPicture(*source, kSmall, kSmall);
    out.preview = fitPicture(*source, kLarge, kLarge);
    return out;
}

std::optional<ts2::tga::Pixels> interfacePicture(ts2::ui::Screen* screen, const std::array<std::uint32_t, 2>& key) {
    // A key of two zeros means the entry names no picture.
    if (!screen || (key[0] == 0 && key[1] == 0)) return std::nullopt;
    auto picture = screen->ui.image(key[0], key[1]);
    // A side of exactly 512 still passes; anything larger counts as no picture.
    if (picture && (picture->width > kStoreSize || picture->height > kStoreSize)) return std::nullopt;
    return picture;
}

// The panel lists get positions from 1, while the vectors behind them are indexed from 0: three
// entries give 1, 2, 3, and none gives an empty list.
std::vector<int> oneToN(std::size_t n) {
    std::vector<int> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<int>(i + 1);
    return out;
}

} // namespace

// Clamps before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a negative
// price.
int saturatedPrice(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

// Reads a leading number and ignores what follows it: leading blanks and tabs are skipped, " -12
// x" gives -12, and text without digits gives 0.
int catalogNumber(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    text.remove_prefix(start);
    const bool negative = !text.empty() && text[0] == '-';
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end == text.data()) return 0;
    // from_chars leaves value untouched on overflow, so without this line a huge number would read
    // as 0. The largest 64-bit value can be negated without overflow, and saturatedPrice then
    // brings it into int range.
    if (error == std::errc::result_out_of_range) value = std::numeric_limits<std::int64_t>::max();
    return saturatedPrice(negative ? -value : value);
}

// Fills two lists: terrainPaints holds every brush, terrainTools only what the catalog shows, in
// the order of the text index. A paint entry in the second keeps its position in the first, which
// chosenTerrainTool follows.
void LotUi::buildTerrainList(const ts2::content::BuildCatalog& catalog) {
    ts2::ui::Screen* screen = uiScreen();
    terrainPaints.clear();
    struct Sorted {
        std::int32_t key;
        TerrainToolEntry entry;
    };
    std::vector<Sorted> sorted;
    for (const ts2::content::SculptBrush& brush : catalog.sculptBrushes) {
        const auto strings = textSet(screen, brush.text, brush.text.instance);
        const auto text = entryText(strings, {}, brush.catalogTextIndex, 0);
        // Stored before the catalog test, so brushes that are not listed still have a slot and the
        // last index is the right position for the entry made below.
        terrainPaints.push_back({brush, true, text ? text->number : 0});
        if (!brush.inCatalog || !text) continue;
        sorted.push_back({brush.catalogTextIndex,
                          {static_cast<int>(terrainPaints.size() - 1), true, text->name, text->description,
                           text->number, picturesOf(interfacePicture(screen, brush.thumbnail))}});
    }
    if (const auto tool = catalog.userToolProxies.find(kSculptToolKey); tool != catalog.userToolProxies.end()) {
        const auto strings = textSet(screen, tool->second.text, tool->second.text.instance);
        if (const auto text = entryText(strings, {}, tool->second.catalogTextIndex, 0))
            sorted.push_back({tool->second.catalogTextIndex,
                              {0, false, text->name, text->description, text->number,
                               picturesOf(interfacePicture(screen, tool->second.thumbnail))}});
    }
    // Stable, so brushes with equal text indices keep the catalog's order and the sculpt tool
    // comes after brushes with the same index.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) { return a.key < b.key; });
    terrainTools.clear();
    for (Sorted& s : sorted) terrainTools.push_back(std::move(s.entry));
    // An index kept from an earlier list could point at a different tool after rebuilding.
    chosenTerrainIndex = 0;
    buildCatalogPanel.setElevationList(oneToN(terrainTools.size()));
}

void LotUi::buildPlatformList(const ts2::content::BuildCatalog& catalog) {
    ts2::ui::Screen* screen = uiScreen();
    const auto strings = textSet(screen, catalog.deckText, catalog.deckText.instance);
    const auto notes = textSet(screen, catalog.deckText, kMaterialNotes);
    // The store is opened by whichever list is built first and then shared with the script object
    // lists.
    if (!coveringThumbnailStore) coveringThumbnailStore.emplace(buildThumbnailsPath);
    platforms.clear();
    // Two passes put all listed entries of variant 0 before those of variant 1, each group in
    // catalog order. Other variants and the pool kind are left out.
    for (const std::uint32_t pass : {0u, 1u})
        for (const ts2::content::DeckCatalogEntry& record : catalog.deckCatalogEntries) {
            if (record.variant != pass || record.kind == ts2::content::kPool) continue;
            const auto text = entryText(strings, notes, record.catalogTextIndex, 0);
            if (!text) continue;
            platforms.push_back({static_cast<int>(record.id), static_cast<int>(record.position),
                                 static_cast<int>(record.kind), static_cast<int>(record.variant),
                                 record.catalogTextIndex, text->name, text->description, text->number,
                                 picturesOf(coveringThumbnailStore->platformThumbnailById(record.id, kStoreSize))});
        }
    buildCatalogPanel.setPlatformList(oneToN(platforms.size()));
}

// Reads the build catalog once and fills the platform prices, platforms, terrain tools and wall
// tools from it. Without a deck or wall text name the matching part is skipped, but the terrain
// list is always built.
void LotUi::buildBuildModeLists() {
    const ts2::content::BuildCatalog catalog = ts2::content::readBuildCatalog(productFolders);
    ts2::ui::Screen* screen = uiScreen();
    if (!catalog.deckText.name.empty()) {
        const auto strings = textSet(screen, catalog.deckText, catalog.deckText.instance);
        for (const auto& [kind, foundation] : catalog.deckFoundations) {
            const std::int64_t k = foundation.catalogTextIndex;
            // Only the first string of the triple is needed for a price, so this check is looser
            // than entryText's: index 4 needs string 12 alone. A kind without one gets no entry,
            // and platformPrice answers 0 for it.
            if (k >= 0 && 3 * k < static_cast<std::int64_t>(strings.size()))
                platformPrices[kind] = catalogNumber(strings[static_cast<std::size_t>(3 * k)]);
        }
        buildPlatformList(catalog);
    }
    buildTerrainList(catalog);
    if (!catalog.wallText.name.empty()) {
        const auto strings = textSet(screen, catalog.wallText, catalog.wallText.instance);
        const auto notes = textSet(screen, catalog.wallText, kMaterialNotes);
        for (const auto& [key, style] : catalog.wallStyles)
            for (std::size_t item = 0; item < style.catalogEntries.size(); ++item) {
                const ts2::content::WallCatalogEntry& e = style.catalogEntries[item];
                const auto text = entryText(strings, notes, e.catalogTextIndex, 0);
                if (!text) continue;
                wallTools.push_back({static_cast<int>(key), static_cast<int>(item), text->number, text->name,
                                     text->description, picturesOf(interfacePicture(screen, e.thumbnail))});
            }
        buildCatalogPanel.setWallToolList(oneToN(wallTools.size()));
    }
}

// Reads the catalog itself; a caller that already holds one can use the other overload and avoid a
// second read.
void LotUi::buildScriptObjectList1(ts2::sim::CodeSource& code) {
    buildScriptObjectList1(code, ts2::content::readBuildCatalog(productFolders));
}

// Links fireplaces to objects by name: the mantle's name leads to the fireplace key, and an object
// definition with that name supplies the GUID. Fireplaces without a matching definition or text
// are not listed.
void LotUi::buildScriptObjectList1(ts2::sim::CodeSource& code, const ts2::content::BuildCatalog& catalog) {
    ts2::ui::Screen* screen = uiScreen();
    std::map<std::string, std::int32_t> keyOfName;
    // Names are lowercased on both sides so that case does not matter. emplace keeps the first key
    // when two fireplaces share a mantle name.
    for (const auto& [key, fireplace] : catalog.fireplaces)
        if (!fireplace.mantle.empty()) keyOfName.emplace(ts2::lowercase(fireplace.mantle), key);
    std::map<std::int32_t, std::uint32_t> guidOfKey;
    for (const std::uint32_t guid : code.definitions()) {
        const auto* d = code.definition(guid);
        if (!d) continue;
        if (const auto found = keyOfName.find(ts2::lowercase(d->type.name)); found != keyOfName.end())
            guidOfKey.emplace(found->second, guid);
    }
    if (!coveringThumbnailStore) coveringThumbnailStore.emplace(buildThumbnailsPath);
    std::vector<std::pair<int, std::uint32_t>> list;
    for (const auto& [key, guid] : guidOfKey) {
        const ts2::content::Fireplace& entry = catalog.fireplaces.at(key);
        const auto strings = textSet(screen, entry.text, entry.text.instance);
        const auto text = entryText(strings, textSet(screen, entry.text, kMaterialNotes), entry.catalogTextIndex, 0);
        if (!text) continue;
        const auto* d = code.definition(guid);
        // The price comes from word 18 of the object's definition, not from the text's number. At
        // least 19 words are needed; otherwise it is 0.
        const int price = d && d->type.words.size() > 18 ? d->type.word(18) : 0;
        // Being in buildObjects also makes pickCatalogEntry open build mode for this GUID.
        buildObjects[guid] = {
            text->name, text->description, price,
            picturesOf(coveringThumbnailStore->scriptObjectThumbnailById(static_cast<std::uint32_t>(key), kStoreSize))};
        list.emplace_back(price, guid);
    }
    // Sorted by price; equal prices stay in ascending key order, which is how the map above was
    // walked.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> guids;
    // A GUID above 0x7FFFFFFF turns negative as an int; casting back to 32 unsigned bits, as
    // redrawThumbnail does, restores it.
    for (const auto& [price, guid] : list) guids.push_back(static_cast<int>(guid));
    buildCatalogPanel.setListSix(std::move(guids));
}

void LotUi::buildScriptObjectList2(ts2::sim::CodeSource& code) {
    buildScriptObjectList2(code, ts2::content::readBuildCatalog(productFolders));
}

// Unlike the first list, the GUID comes straight from the stair's placeholder and the price from
// the text's number.
void LotUi::buildScriptObjectList2(ts2::sim::CodeSource& code, const ts2::content::BuildCatalog& catalog) {
    ts2::ui::Screen* screen = uiScreen();
    if (!coveringThumbnailStore) coveringThumbnailStore.emplace(buildThumbnailsPath);
    struct Listed {
        int price, pictureId;
        std::uint32_t guid;
    };
    std::vector<Listed> list;
    for (const auto& [key, stair] : catalog.modularStairs) {
        // A placeholder without a definition in the code source is not offered, even if the stair
        // is marked for the catalog.
        if (!stair.inCatalog || !code.definition(stair.placeholder)) continue;
        const auto strings = textSet(screen, stair.text, stair.text.instance);
        const auto text = entryText(strings, textSet(screen, stair.text, kMaterialNotes), stair.catalogTextIndex, 0);
        if (!text) continue;
        pictureIds[stair.placeholder] = key;
        // stairPrice searches this map backwards, from stair id to GUID, and then reads the price
        // from buildObjects, so both must be filled together.
        stairIds[stair.placeholder] = key;
        buildObjects[stair.placeholder] = {
            text->name, text->description, text->number,
            picturesOf(coveringThumbnailStore->namedObjectThumbnailById(static_cast<std::uint32_t>(key), kStoreSize))};
        list.push_back({text->number, key, stair.placeholder});
    }
    // Equal prices are ordered by stair id, which makes the result independent of the order in
    // which the stairs were read.
    std::stable_sort(list.begin(), list.end(), [](const Listed& a, const Listed& b) {
        return a.price != b.price ? a.price < b.price : a.pictureId < b.pictureId;
    });
    std::vector<int> guids;
    for (const Listed& l : list) guids.push_back(static_cast<int>(l.guid));
    buildCatalogPanel.setListSeven(std::move(guids));
}

// The bounds test also covers an empty list, where even index 0 is past the end.
std::optional<LotUi::ChosenPlatform> LotUi::chosenPlatform() const {
    if (chosenPlatformIndex >= platforms.size()) return std::nullopt;
    const PlatformEntry& p = platforms[chosenPlatformIndex];
    return ChosenPlatform{p.id, p.second, p.kind, p.group, p.textIndex, p.price};
}

// Looks the kind up with find, so asking for an unknown kind does not add it to the map.
int LotUi::platformPrice(int pieceKind) const {
    const auto found = platformPrices.find(pieceKind);
    return found == platformPrices.end() ? 0 : found->second;
}

// The number of the first entry that is not a paint, or 0 if the sculpt tool did not make it into
// the list.
int LotUi::defaultSculptKind() const {
    for (const TerrainToolEntry& e : terrainTools)
        if (!e.paint) return e.number;
    return 0;
}

// A sculpt entry returns its number and no brush; a paint returns 0 and the brush at its stored
// position. An index past the end of either list gives nothing.
std::optional<LotUi::TerrainTool> LotUi::chosenTerrainTool() const {
    if (chosenTerrainIndex >= terrainTools.size()) return std::nullopt;
    const TerrainToolEntry& e = terrainTools[chosenTerrainIndex];
    if (!e.paint) return TerrainTool{false, static_cast<std::uint32_t>(e.number), std::nullopt};
    const auto position = static_cast<std::size_t>(e.position);
    if (position >= terrainPaints.size()) return std::nullopt;
    return TerrainTool{true, 0, terrainPaints[position].paint};
}

// The key may be a hexadecimal id or a file name, in either case of letters. Kind 1 searches the
// walls and any other kind the floors; null means the covering is not known.
const LotUi::CoveringEntry* LotUi::coveringEntry(std::string_view key, int kind) const {
    const std::string lower = ts2::lowercase(key);
    const bool wall = kind == 1;
    // Eight digits are the most that fit the 32-bit id, so longer keys are treated only as names.
    const bool hex =
        !lower.empty() && lower.size() <= 8 && lower.find_first_not_of("0123456789abcdef") == std::string::npos;
    const auto at = [&](std::size_t i) { return i < coverings.size() ? &coverings[i] : nullptr; };
    if (hex) {
        std::uint32_t id = 0;
        std::from_chars(lower.data(), lower.data() + lower.size(), id, 16);
        // An unknown id falls through to the names, because a short name such as "facade" also
        // consists of hex digits only.
        if (const auto found = coveringsById.find({wall, id}); found != coveringsById.end()) return at(found->second);
    }
    // The name is tried as given before the prefixed form: for a wall, "brick" is looked up first
    // as "brick" and then as "wall_brick".
    for (const std::string& name : {lower, std::string(wall ? "wall_" : "floor_") + lower})
        if (const auto found = coveringsByFile.find({wall, name}); found != coveringsByFile.end())
            return at(found->second);
    return nullptr;
}

// An unknown covering gives no value, which callers can tell apart from a price of 0.
std::optional<int> LotUi::floorCoveringPrice(std::string_view key) const {
    const CoveringEntry* e = coveringEntry(key, 0);
    return e ? std::optional<int>(e->price) : std::nullopt;
}

std::optional<int> LotUi::wallCoveringPrice(std::string_view key) const {
    const CoveringEntry* e = coveringEntry(key, 1);
    return e ? std::optional<int>(e->price) : std::nullopt;
}

namespace {

std::optional<std::pair<std::string, int>> chosenCovering(const std::vector<LotUi::CoveringEntry>& list,
                                                          std::uint32_t id, int kind) {
    // An id of 0 means that no covering of this kind is chosen.
    if (id == 0) return std::nullopt;
    // Wall and floor coverings share one list, so both kind and id must match.
    for (const LotUi::CoveringEntry& e : list)
        if (e.kind == kind && e.id == id) return std::pair{ts2::content::hexGuid(id), e.price};
    return std::nullopt;
}

} // namespace

std::optional<std::pair<std::string, int>> LotUi::chosenFloorCovering() const {
    return chosenCovering(coverings, floorCoveringId, 0);
}

std::optional<std::pair<std::string, int>> LotUi::chosenWallCovering() const {
    return chosenCovering(coverings, wallCoveringId, 1);
}

// Makes a covering the current choice as if it had been picked in the catalog. It writes mode
// directly instead of calling setMode, and marks only the wall or the floor side as picked,
// leaving the other choice alone.
void LotUi::pickCovering(const CoveringEntry& entry) {
    if (mode != 2) mode = 2;
    const bool wall = entry.kind == 1;
    buildCatalogPanel.pickCovering(static_cast<int>(entry.id), wall ? 1 : 2);
    (wall ? wallCoveringId : floorCoveringId) = entry.id;
    (wall ? coveringToolPicked : floorToolPicked) = true;
}

// Walls are tried first, so a key known to both kinds picks the wall covering. An unknown key
// changes nothing, not even the mode.
void LotUi::pickCovering(const std::string& key) {
    if (const CoveringEntry* e = coveringEntry(key, 1)) pickCovering(*e);
    else if (const CoveringEntry* f = coveringEntry(key, 0)) pickCovering(*f);
}

// Switches to build mode and only records the piece in pendingFenceB; the catalog panel is not
// touched here.
void LotUi::pickWallPiece(std::uint32_t id) {
    if (mode != 2) mode = 2;
    pendingFenceB = id;
}

void LotUi::pickCatalogEntry(std::uint32_t guid, bool build) {
    // A GUID registered in buildObjects goes to build mode even if the caller did not ask for it;
    // the rest go to buy mode, 1.
    const int target = build || buildObjects.count(guid) ? 2 : 1;
    if (mode != target) mode = target;
    pendingPick = guid;
}

void LotUi::pickBuildEntry(std::int32_t category, std::uint32_t guid) {
    if (mode != 2) mode = 2;
    chosenStair = category;
    pendingPick = guid;
    // Marks the pending GUID as a stair, which pickCatalogEntry does not do; chosenStair holds the
    // category that goes with it.
    pendingPickIsStair = true;
}

// Searches fenceListB before fenceListA, the reverse of catalogPrice, so the order matters if both
// lists hold the same id. An unknown id gives an empty name.
std::string LotUi::wallPieceName(std::uint32_t id) const {
    for (const auto* list : {&fenceListB, &fenceListA})
        for (const ts2::content::CatalogFence& f : *list)
            if (f.guid == id) return f.name;
    return {};
}

int LotUi::catalogPrice(std::uint32_t id) const {
    for (const auto* list : {&fenceListA, &fenceListB})
        for (const ts2::content::CatalogFence& f : *list)
            if (f.guid == id) return f.price;
    // Wall tools are keyed by style, so for a style with several entries the first one listed sets
    // the price. An id found nowhere costs 0.
    for (const WallToolEntry& w : wallTools)
        if (static_cast<std::uint32_t>(w.key) == id) return w.price;
    return 0;
}

// Gives no value both for a stair id that was never listed and for one whose object entry is gone,
// so a result of 0 is a real price.
std::optional<int> LotUi::stairPrice(int stairId) const {
    for (const auto& [guid, stair] : stairIds)
        if (stair == stairId) {
            const auto found = buildObjects.find(guid);
            if (found == buildObjects.end()) return std::nullopt;
            return found->second.price;
        }
    return std::nullopt;
}

} // namespace app

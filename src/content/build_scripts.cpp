/*
 * Turns line-based build scripts into a BuildCatalog and, by a separate route, collects the ids of
 * fences that carry a given flag from package files. Each script reader takes the text of one
 * script and gets its key and value pairs from forEachScriptLine; an opening key such as "wall"
 * starts an entry, and the lines after it fill that entry until the next opening key.
 * readBuildCatalog runs the readers over each distinct Scripts folder into the same catalog, so
 * the order of the packages decides which of two definitions with the same id wins. The fence
 * route scans Patterns folders instead and keeps its results in a process-wide cache behind a
 * mutex.
 */
#include "content/build_scripts.hpp"

#include "content/c_numbers.hpp"
#include "content/catalog_folders.hpp"
#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "platform/child_named.hpp"
#include "platform/lowercase.hpp"
#include "platform/name_key.hpp"
#include "platform/sorted_listing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

namespace fs = std::filesystem;

namespace ts2::content {
namespace {

inline constexpr std::uint32_t kFenceResourceType = 0x2CB230B8;

// The three space tests differ on purpose of use: a vertical tab or form feed ends a key and
// splits words, but trimming leaves it at the edge of a value. None of the key or trim tests needs
// '\n', because lines are cut there first.
bool isKeySpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isWordSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The views point into the caller's characters, so they must not outlive the string behind the
// value.
std::vector<std::string_view> wordsOf(std::string_view value) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && isWordSpace(value[i])) ++i;
        const std::size_t start = i;
        while (i < value.size() && !isWordSpace(value[i])) ++i;
        // Trailing space brings the loop here with no word left: "a b " yields "a" and "b", and
        // the last round finds i equal to start and adds nothing.
        if (i > start) words.push_back(value.substr(start, i - start));
    }
    return words;
}

std::uint32_t decimalU32(std::string_view value) { return strtoulOf(value, 10); }
std::int32_t decimalInt(std::string_view value) { return strtolOf(value, 10); }
// Base 0 lets the prefix choose the base, so "0x10" is 16 and "16" is also 16, while a leading
// zero as in "010" means octal 8.
std::uint32_t baseZeroU32(std::string_view value) { return strtoulOf(value, 0); }

// "a word followed by a decimal unsigned number"; nothing unless both are there.
std::optional<TextResource> textResourceOf(std::string_view value) {
    const auto words = wordsOf(value);
    if (words.size() < 2) return std::nullopt;
    // strtoul needs a terminated string, which a view into a longer line is not, hence the copy.
    const std::string number(words[1]);
    char* end = nullptr;
    (void)std::strtoul(number.c_str(), &end, 10);
    // An end pointer that hasn't moved means no digits were found. Only the start of the word is
    // tested, so "12abc" passes while "abc" gives nothing.
    if (end == number.c_str()) return std::nullopt;
    return TextResource{std::string(words[0]), decimalU32(words[1])};
}

// A malformed value leaves the target as it was, so an earlier good text resource stays in force.
void setTextResource(TextResource& target, std::string_view value) {
    if (auto text = textResourceOf(value)) target = std::move(*text);
}

// The first two words as base-0 u32 numbers; nothing unless both words are there.
std::optional<std::array<std::uint32_t, 2>> pairOf(std::string_view value) {
    const auto words = wordsOf(value);
    // Only the number of words is checked here; a third word and beyond are ignored.
    if (words.size() < 2) return std::nullopt;
    return std::array<std::uint32_t, 2>{baseZeroU32(words[0]), baseZeroU32(words[1])};
}

// Everything except "false", in whatever case, counts as true, and that includes "0" and an empty
// value. A bare key therefore switches its setting on.
bool wallBoolean(std::string_view value) { return lowercase(value) != "false"; }

// Keeps the low 32 bits and reads them as signed, so 4294967295 becomes -1 rather than being
// clamped.
std::int32_t cut32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

using Handler = std::function<void(const std::string&, const std::string&)>;

// Runs the handler with the key lower-cased.
void forEachLoweredLine(std::string_view text, const Handler& handler) {
    // Only the key changes; the value keeps its case for names and models. Readers that come
    // through here must compare with all-lower-case key literals, or the comparison can't match.
    forEachScriptLine(text, [&](const std::string& key, const std::string& value) { handler(lowercase(key), value); });
}

// A number of the fence resources: hexadecimal after a lower-case "0x", else decimal.
std::uint64_t fenceNumber(const std::string& text) {
    // "0x1F" gives 31. An upper-case "0X1F" is read as decimal, stops at the X and gives 0.
    const bool hex = text.size() >= 2 && text[0] == '0' && text[1] == 'x';
    return std::strtoull(text.c_str(), nullptr, hex ? 16 : 10);
}

// Text without leading digits converts to 0, so "false" is unset, and so is "True", because the
// word is compared with its case.
bool flagIsSet(const std::string& text) { return text == "true" || fenceNumber(text) != 0; }

// The Res folder that holds the package, then "Catalog" and the given child, each step found
// by name key; the path as written where a step is missing, so that a folder's key doesn't
// change when it goes away. Empty for a package outside any Res folder.
fs::path catalogFolder(const fs::path& package, std::string_view child) {
    const fs::path res = resFolderOf(package);
    if (res.empty()) return {};
    const fs::path found = platform::descendantNamed(res, fmt::format("Catalog/{}", child));
    // Normalizing makes different spellings of one folder, such as "a/./b" and "a/b", compare
    // equal. The visited set and the fence cache key both rely on that.
    return (found.empty() ? res / "Catalog" / child : found).lexically_normal();
}

// Adds to ids and never clears it, so one set can collect over many packages. The inner try
// confines a failure to one fence and lets the loop go on; the outer one catches a package that
// fails to open. Ids gathered before a failure stay in the set.
void gatherFlaggedFences(const fs::path& packagePath, const std::string& flag, std::set<std::uint32_t>& ids) {
    try {
        dbpf::Package package(packagePath);
        for (const auto& entry : package.entries) {
            if (entry.key.type != kFenceResourceType) continue;
            try {
                const auto map = propertyset::textMap(package.read(entry));
                const auto guid = map.find("guid");
                const auto value = map.find(flag);
                // A fence counts only when it has both a guid and the flag, and the flag is set; a
                // missing flag is the same as an unset one.
                if (guid == map.end() || value == map.end() || !flagIsSet(value->second)) continue;
                // A guid whose text is "true" stands for 1, since as a number that word would give
                // 0. Otherwise the low 32 bits of the number are kept.
                ids.insert(guid->second == "true" ? 1u : static_cast<std::uint32_t>(fenceNumber(guid->second)));
            } catch (const std::exception& e) {
                log::warnOnce(fmt::format("fences: a fence that can't be read is left out: {}", e.what()), __FILE__,
                              __LINE__);
            }
        }
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("fences: {} can't be read and is passed over: {}", toUtf8(packagePath), e.what()),
                      __FILE__, __LINE__);
    }
}

} // namespace

// Calls the handler in text order, once for each line that has a key, before returning. The
// strings passed are temporaries of that line, so a handler must copy what it wants to keep.
void forEachScriptLine(std::string_view text, const Handler& handler) {
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a line feed is still handled: it runs to the end of the text, and
        // start is then set to the size to end the loop. With "\r\n" endings the '\r' stays on the
        // line and is later dropped as space.
        const std::size_t feed = text.find('\n', start);
        std::string_view line = text.substr(start, feed == std::string_view::npos ? text.size() - start : feed - start);
        start = feed == std::string_view::npos ? text.size() : feed + 1;
        // The comment is cut before quotes are looked at, so a '#' ends the line even between
        // quotes.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);

        std::size_t i = 0;
        while (i < line.size() && isKeySpace(line[i])) ++i;
        const std::size_t keyStart = i;
        while (i < line.size() && !isKeySpace(line[i])) ++i;
        // No key means the line was blank or held only a comment.
        if (i == keyStart) continue;
        const std::string key(line.substr(keyStart, i - keyStart));

        std::string value;
        // Quotes are removed wherever they stand in the value, and before trimming, so they don't
        // protect outer spaces: the value "  oak floor " in quotes arrives as "oak floor". Quotes
        // in a key are left in place.
        for (char c : line.substr(i))
            if (c != '"') value.push_back(c);
        std::size_t first = 0;
        while (first < value.size() && isTrimSpace(value[first])) ++first;
        std::size_t last = value.size();
        while (last > first && isTrimSpace(value[last - 1])) --last;
        // A key that stands alone is passed on with an empty value, which is how switches such as
        // "notInCatalog" arrive.
        handler(key, value.substr(first, last - first));
    }
}

// Returns fewer than two numbers when there are fewer words, so callers must check the size before
// indexing.
std::vector<std::int32_t> firstTwoNumbers(std::string_view value) {
    std::vector<std::int32_t> out;
    for (const auto word : wordsOf(value)) {
        if (out.size() == 2) break;
        out.push_back(strtolOf(word, 10));
    }
    return out;
}

// Reads at most sixteen numbers and drops the rest. Base 0 accepts both "0x10" and "16", and the
// 64-bit result lets callers decide how to narrow it.
std::vector<std::int64_t> numberList(std::string_view value) {
    std::vector<std::int64_t> out;
    for (const auto word : wordsOf(value)) {
        if (out.size() == 16) break;
        out.push_back(strtollOf(word, 0));
    }
    return out;
}

// A pattern enters the map only when its material line comes, under its lower-cased name. A later
// material for the same name replaces the earlier one, also across folders. Material lines before
// an opening key, or after one with an empty name, are dropped.
void readPatternScript(BuildCatalog& catalog, std::string_view text, bool wallPatterns) {
    auto& materials = wallPatterns ? catalog.wallPatternMaterials : catalog.floorPatternMaterials;
    const std::string opening = wallPatterns ? "wallPattern" : "floorPattern";
    std::string current;
    forEachScriptLine(text, [&](const std::string& key, const std::string& value) {
        if (key == opening) {
            current = lowercase(value);
        } else if (key == "material" && !current.empty()) {
            materials[current] = value;
        }
    });
}

void readWallsScript(BuildCatalog& catalog, std::string_view text) {
    // Points into the catalog and is set anew at each "wall" line. That line is the only place
    // here that adds styles, so the pointer isn't used across an insertion.
    WallStyle* wall = nullptr;
    bool notInCatalog = false;
    // Outlives the wall it was read under: the tips serve later walls too, until another
    // "buildTipIndices" line replaces them.
    std::vector<std::int32_t> buildTips;
    // Finds a catalog slot of the current wall and grows the list on demand. Asking for slot 2 of
    // an empty list makes three entries, the first two with default values. Null comes back
    // without a wall, after "notInCatalog", and for an index below 0 or at the limit, so callers
    // must test it.
    const auto catalogEntry = [&](std::int64_t n) -> WallCatalogEntry* {
        if (!wall || notInCatalog || n < 0 || n >= static_cast<std::int64_t>(kMaxWallCatalogEntries)) return nullptr;
        if (wall->catalogEntries.size() < static_cast<std::size_t>(n) + 1) wall->catalogEntries.resize(n + 1);
        return &wall->catalogEntries[static_cast<std::size_t>(n)];
    };
    forEachScriptLine(text, [&](const std::string& key, const std::string& value) {
        if (key == "catalogTextResource") {
            setTextResource(catalog.wallText, value);
            return;
        }
        if (key == "buildTipIndices") {
            buildTips.clear();
            for (std::int64_t n : numberList(value)) buildTips.push_back(cut32(n));
            return;
        }
        if (key == "wall") {
            // An id that was seen before is reset to defaults, so a later definition replaces the
            // earlier one whole instead of being merged with it.
            wall = &catalog.wallStyles[decimalU32(value)];
            *wall = WallStyle{};
            notInCatalog = false;
            return;
        }
        // The text resource and the build tips are accepted before the first wall; the keys from
        // here on need one.
        if (!wall) return;
        if (key == "thumbnailResource") {
            const auto n = numberList(value);
            // Needs exactly three numbers, a slot and a resource pair: "2 0x10 0x20" puts 16 and
            // 32 in slot 2.
            if (n.size() != 3 || n[0] < 0) return;
            if (auto* entry = catalogEntry(n[0]))
                entry->thumbnail = {static_cast<std::uint32_t>(n[1]), static_cast<std::uint32_t>(n[2])};
        } else if (key == "catalogTextIndex" || key == "catalogTextIndices") {
            const auto t = numberList(value);
            // The position in the list is the slot. With tips "3" and text indices "7 8", slot 0
            // gets text 7 and tip 3, and slot 1 gets text 8 and tip 0. Tips are copied at this
            // moment, so their line has to come first to have an effect.
            for (std::size_t i = 0; i < t.size(); ++i) {
                auto* entry = catalogEntry(static_cast<std::int64_t>(i));
                if (!entry) continue;
                entry->catalogTextIndex = cut32(t[i]);
                entry->buildTipIndex = i < buildTips.size() ? buildTips[i] : 0;
            }
        } else if (key == "notInCatalog") {
            // Dropping the entries isn't enough, as later lines of the same wall could create new
            // ones; the flag makes catalogEntry refuse until the next "wall" line.
            wall->catalogEntries.clear();
            notInCatalog = true;
        } else if (key == "wallThickness") {
            // The value is compared with its case, so only a lower-case "none" turns the thickness
            // off.
            wall->wallThickness = value != "none";
        } else if (key == "verticalSpan") {
            const std::string v = lowercase(value);
            // The three flags are set only by their own words, while verticalSpan falls back to
            // kFloorToFloor. An unknown word thus gives kFloorToFloor with spanFloorToFloor false.
            wall->spanFloorToFloorBasedCeiling = v == "floortofloorbasedceiling";
            wall->spanFloorToRoof = v == "floortoroof";
            wall->spanFloorToFloor = v == "floortofloor";
            wall->verticalSpan = v == "fixedheight"                ? kFixedHeight
                                 : v == "floortoroof"              ? kFloorToRoof
                                 : v == "floortostairs"            ? kFloorToStairs
                                 : v == "floortofloorbasedceiling" ? kFloorToFloorBasedCeiling
                                                                   : kFloorToFloor;
        } else if (key == "stageWall") {
            // Only the flag is cleared and verticalSpan keeps its value. A "verticalSpan" line
            // that follows assigns the flag again, so the order of the two lines matters.
            wall->spanFloorToFloor = false;
            wall->specialKind = kStageWall;
        } else if (key == "invisibleLightBlocking") {
            wall->specialKind = kInvisibleLightBlockingWall;
        } else if (key == "deleteTool") {
            // An unknown word leaves the tool as it was.
            const std::string v = lowercase(value);
            if (v == "partition") wall->deleteTool = kDeletePartition;
            else if (v == "roof") wall->deleteTool = kDeleteRoof;
            else if (v == "levelroom") wall->deleteTool = kDeleteLevelRoom;
            else if (v == "modularstairs") wall->deleteTool = kDeleteModularStairs;
        } else if (key == "notRendered") {
            wall->rendered = false;
        } else if (key == "defaultPattern") {
            wall->defaultPattern = lowercase(value);
        } else {
            // Ties each remaining key to a member of WallStyle, so a new yes-or-no setting needs
            // only a row here. The names are matched with their case, since this reader gets its
            // keys unchanged, and a key found nowhere in the table is ignored.
            static const std::pair<const char*, bool WallStyle::*> booleans[] = {
                {"mayCutAway", &WallStyle::mayCutAway},
                {"mayChangeSurface", &WallStyle::mayChangeSurface},
                {"blocksLight", &WallStyle::blocksLight},
                {"bearsLoad", &WallStyle::bearsLoad},
                {"blocksPlacement", &WallStyle::blocksPlacement},
                {"requiresFlatBottom", &WallStyle::requiresFlatBottom},
                {"requiresFlatTop", &WallStyle::requiresFlatTop},
                {"mayPlaceDiagonally", &WallStyle::mayPlaceDiagonally},
                {"submersible", &WallStyle::submersible},
                {"requiresSupportUnderneath", &WallStyle::requiresSupportUnderneath},
                {"blocksLocomotion", &WallStyle::blocksLocomotion},
            };
            for (const auto& [name, field] : booleans)
                if (key == name) wall->*field = wallBoolean(value);
        }
    });
}

void readRoofPatternsScript(BuildCatalog& catalog, std::string_view text) {
    RoofPattern* pattern = nullptr;
    forEachScriptLine(text, [&](const std::string& key, const std::string& value) {
        if (key == "roofPattern") {
            // As with walls, a repeated id starts again from a blank pattern, and parts that the
            // new definition doesn't name don't carry over.
            pattern = &catalog.roofPatterns[decimalU32(value)];
            *pattern = RoofPattern{};
        } else if (!pattern) {
            return;
        } else if (key == "rooftop") {
            pattern->rooftop = value;
        } else if (key == "roofunder") {
            pattern->roofunder = value;
        } else if (key == "roofedges") {
            pattern->roofedges = value;
        } else if (key == "rooftrim") {
            pattern->rooftrim = value;
        }
    });
}

void readFenceArchesScript(BuildCatalog& catalog, std::string_view text) {
    // An index rather than a pointer, because adding an arch can move the elements of the list.
    std::optional<std::size_t> current;
    forEachScriptLine(text, [&](const std::string& key, const std::string& value) {
        if (key == "catalogTextResource") {
            setTextResource(catalog.fenceArchText, value);
        } else if (key == "fenceArch") {
            const std::uint32_t id = decimalU32(value);
            catalog.fenceArchIds.insert(id);
            auto it = std::find_if(catalog.fenceArches.begin(), catalog.fenceArches.end(),
                                   [&](const FenceArch& a) { return a.id == id; });
            // Inserting at the end appends and returns an iterator to the new element, so both
            // cases go on with a valid one. A repeated id keeps its place in the list but loses
            // its old contents.
            if (it == catalog.fenceArches.end()) it = catalog.fenceArches.insert(it, FenceArch{});
            *it = FenceArch{};
            it->id = id;
            current = static_cast<std::size_t>(it - catalog.fenceArches.begin());
        } else if (current) {
            FenceArch& arch = catalog.fenceArches[*current];
            if (key == "archCenterModel") arch.archCenterModel = value;
            else if (key == "archEastModel") arch.archEastModel = value;
            else if (key == "archWestModel") arch.archWestModel = value;
            else if (key == "archPostModel") arch.archPostModel = value;
            else if (key == "catalogTextIndex") arch.catalogTextIndex = decimalInt(value);
            else if (key == "notInCatalog") arch.inCatalog = false;
        }
    });
}

void readFencesScript(BuildCatalog& catalog, std::string_view text) {
    std::optional<std::size_t> current;
    forEachScriptLine(text, [&](const std::string& key, const std::string& value) {
        if (key == "catalogTextResource") {
            setTextResource(catalog.fenceText, value);
        } else if (key == "fence") {
            const std::uint32_t id = decimalU32(value);
            auto it = std::find_if(catalog.fences.begin(), catalog.fences.end(),
                                   [&](const FenceEntry& f) { return f.id == id; });
            // Same scheme as for arches: fences stand in the order in which their ids first
            // appear, and a redefinition resets the entry in place. One marked "notInCatalog"
            // stays in the list with inCatalog false.
            if (it == catalog.fences.end()) it = catalog.fences.insert(it, FenceEntry{});
            *it = FenceEntry{};
            it->id = id;
            current = static_cast<std::size_t>(it - catalog.fences.begin());
        } else if (current) {
            FenceEntry& fence = catalog.fences[*current];
            if (key == "catalogTextIndex") fence.catalogTextIndex = decimalInt(value);
            else if (key == "notInCatalog") fence.inCatalog = false;
        }
    });
}

namespace {

// The deck kind an opening key of "deckfoundations.txt" names.
std::optional<std::int32_t> deckKindOf(const std::string& key) {
    // The match is exact, so "Pool" is no opening key. Both readers of "deckfoundations.txt" use
    // this test and therefore agree on where an entry begins.
    if (key == "foundation") return kFoundation;
    if (key == "deck") return kDeck;
    if (key == "pool") return kPool;
    if (key == "stage") return kStage;
    return std::nullopt;
}

} // namespace

void readDeckFoundationsScript(BuildCatalog& catalog, std::string_view text) {
    std::optional<std::int32_t> current;
    forEachScriptLine(text, [&](const std::string& key, const std::string& value) {
        if (key == "catalogTextResource") {
            setTextResource(catalog.deckText, value);
        } else if (const auto kind = deckKindOf(key)) {
            // The kinds share one range of ids: "deck 3" after "foundation 3" replaces the
            // foundation, because only the number is the key.
            current = decimalInt(value);
            DeckFoundation deck;
            deck.kind = *kind;
            catalog.deckFoundations[*current] = deck;
        } else if (current) {
            DeckFoundation& deck = catalog.deckFoundations[*current];
            if (key == "floorPattern") {
                catalog.deckFloorPatterns[*current] = lowercase(value);
            } else if (key == "wallStyle") {
                deck.wallStyle = decimalU32(value);
            } else if (key == "catalogTextIndex" || key == "catalogTextIndices") {
                deck.catalogTextIndex = decimalInt(value);
            } else if (key == "supportLayout") {
                const std::string v = lowercase(value);
                // Each marker is searched for anywhere in the value and adds its own bit, so
                // "wood-edgefill-corners" sets two of them and a value without markers gives 0.
                deck.supportLayout =
                    static_cast<std::uint8_t>((v.find("-floodfill") != std::string::npos ? kSupportFloodFill : 0) |
                                              (v.find("-edgefill") != std::string::npos ? kSupportEdgeFill : 0) |
                                              (v.find("-corners") != std::string::npos ? kSupportCorners : 0));
            } else if (key == "supportObject") {
                deck.supportObject = baseZeroU32(value);
            } else if (key == "supportObjectUpperLevel") {
                deck.supportObjectUpperLevel = baseZeroU32(value);
            }
        }
    });
}

void readFireplacesScript(BuildCatalog& catalog, std::string_view text) {
    // Text and tip are copied into a fireplace at its opening line. A change made further down
    // inside an entry therefore reaches only the fireplaces after it. Both start blank on each
    // call, so nothing carries over from another folder's script.
    TextResource stickyText;
    std::int32_t stickyTip = 0;
    Fireplace* current = nullptr;
    forEachLoweredLine(text, [&](const std::string& key, const std::string& value) {
        if (key == "catalogtextresource") {
            setTextResource(stickyText, value);
        } else if (key == "buildtipindex") {
            stickyTip = decimalInt(value);
        } else if (key == "fireplace") {
            // A repeated id is blanked first, so the last definition wins, unlike the modular
            // stairs, where the first stays.
            current = &catalog.fireplaces[decimalInt(value)];
            *current = Fireplace{};
            current->text = stickyText;
            current->buildTipIndex = stickyTip;
        } else if (!current) {
            return;
        } else if (key == "mantle") {
            current->mantle = value;
        } else if (key == "chimneyhearth") {
            current->chimneyhearth = value;
        } else if (key == "chimneytop") {
            current->chimneytop = value;
        } else if (key == "chimneytopfp") {
            current->chimneytopfp = value;
        } else if (key == "chimneyfoundation") {
            current->chimneyfoundation = value;
        } else if (key == "catalogtextindex") {
            current->catalogTextIndex = decimalInt(value);
        }
    });
}

void readModularStairsScript(BuildCatalog& catalog, std::string_view text) {
    TextResource stickyText;
    std::int32_t stickyTip = 0;
    // The stair is built apart from the catalog so that the lines of a repeated id can't alter the
    // stair already stored.
    std::optional<std::pair<std::int32_t, ModularStair>> pending;
    // The first definition of an id stays, within one file and across files.
    const auto commitPendingStair = [&] {
        if (pending) catalog.modularStairs.emplace(pending->first, pending->second);
        pending.reset();
    };
    forEachLoweredLine(text, [&](const std::string& key, const std::string& value) {
        if (key == "catalogtextresource") {
            setTextResource(stickyText, value);
        } else if (key == "buildtipindex") {
            stickyTip = decimalInt(value);
        } else if (key == "modularstairs") {
            // The stair before this one is complete once a new opening key appears, and must be
            // stored before pending is overwritten.
            commitPendingStair();
            ModularStair stair;
            stair.text = stickyText;
            stair.buildTipIndex = stickyTip;
            pending.emplace(decimalInt(value), std::move(stair));
        } else if (!pending) {
            return;
        } else if (key == "objectid") {
            const auto words = wordsOf(value);
            if (words.size() < 2) return;
            const std::string piece = lowercase(words[0]);
            // Piece ids are always hexadecimal, with or without "0x": "10" means 16. This differs
            // from the base-0 ids in the other scripts.
            const std::uint32_t id = strtoulOf(words[1], 16);
            ModularStair& s = pending->second;
            if (piece == "landing") s.landing = id;
            else if (piece == "placeholder") s.placeholder = id;
            else if (piece == "step") s.step = id;
            else if (piece == "topstep") s.topstep = id;
            else if (piece == "bottomstep") s.bottomstep = id;
        } else if (key == "catalogtextindex") {
            pending->second.catalogTextIndex = decimalInt(value);
        } else if (key == "notincatalog") {
            pending->second.inCatalog = false;
        }
    });
    // The last stair has no opening key after it, so without this call it would be lost.
    commitPendingStair();
}

// Goes through the deck script for its catalog entries only; the properties of the decks come from
// readDeckFoundationsScript. Here the first definition of an id stays, while there the last one
// wins.
void readDeckCatalogScript(BuildCatalog& catalog, std::string_view text) {
    std::vector<std::int32_t> buildTips;
    std::size_t first = 0;
    std::size_t count = 0;
    auto& entries = catalog.deckCatalogEntries;
    forEachScriptLine(text, [&](const std::string& key, const std::string& value) {
        if (key == "buildTipIndices") {
            buildTips = firstTwoNumbers(value);
        } else if (const auto kind = deckKindOf(key)) {
            // Cleared before the early returns, so that text indices below a refused or repeated
            // deck find no target and can't overwrite the entries of the previous one.
            count = 0;
            const auto id = static_cast<std::uint32_t>(decimalInt(value));
            // Leaves room for the two entries a deck may need: at a size of the limit minus 2 the
            // deck is still taken, one above that it isn't.
            if (entries.size() > kMaxDeckCatalogEntries - 2) return;
            if (std::any_of(entries.begin(), entries.end(), [&](const DeckCatalogEntry& e) { return e.id == id; }))
                return;
            first = entries.size();
            // Id 5 gets a single entry and every other id two, told apart by v. With four entries
            // present, "deck 3" adds positions 4 and 5 with v 0 and 1.
            count = id == 5 ? 1 : 2;
            for (std::uint32_t v = 0; v < count; ++v)
                entries.push_back(
                    {static_cast<std::uint32_t>(entries.size()), id, static_cast<std::uint32_t>(*kind), v, -1, 0});
        } else if (key == "catalogTextIndex" || key == "catalogTextIndices") {
            const auto t = firstTwoNumbers(value);
            // Bounded by both the entries just made and the numbers given, so a single number
            // fills the first entry and leaves the second at -1. A missing tip becomes 0.
            for (std::size_t v = 0; v < count && v < t.size(); ++v) {
                entries[first + v].catalogTextIndex = t[v];
                entries[first + v].buildTipIndex = v < buildTips.size() ? buildTips[v] : 0;
            }
        }
    });
}

void readUserToolProxiesScript(BuildCatalog& catalog, std::string_view text) {
    UserToolProxy* current = nullptr;
    forEachLoweredLine(text, [&](const std::string& key, const std::string& value) {
        if (key == "usertoolproxy") {
            // The id is read in base 0, so it may be written in hexadecimal, and a repeated id
            // starts again from defaults.
            current = &catalog.userToolProxies[baseZeroU32(value)];
            *current = UserToolProxy{};
        } else if (!current) {
            return;
        } else if (key == "thumbnailresource") {
            if (auto pair = pairOf(value)) current->thumbnail = *pair;
        } else if (key == "catalogtextresource") {
            // The text belongs to the open proxy alone. Unlike in the fireplace and brush scripts,
            // a text line before the first proxy has no effect.
            setTextResource(current->text, value);
        } else if (key == "buildtipindex") {
            current->buildTipIndex = decimalInt(value);
        } else if (key == "catalogtextindex") {
            current->catalogTextIndex = decimalInt(value);
        }
    });
}

void readSculptBrushesScript(BuildCatalog& catalog, std::string_view text) {
    // Only the text carries over from brush to brush; the build tip must be given inside each one.
    // A text line inside a brush takes effect from the next brush on.
    TextResource stickyText;
    std::optional<std::size_t> current;
    forEachLoweredLine(text, [&](const std::string& key, const std::string& value) {
        if (key == "catalogtextresource") {
            setTextResource(stickyText, value);
            return;
        }
        if (key == "sculptbrush") {
            auto& brushes = catalog.sculptBrushes;
            // Brushes are identified by name, with case, because only the key was lower-cased. A
            // repeated name resets that brush where it stands in the list.
            auto it =
                std::find_if(brushes.begin(), brushes.end(), [&](const SculptBrush& b) { return b.name == value; });
            if (it == brushes.end()) it = brushes.insert(it, SculptBrush{});
            *it = SculptBrush{};
            it->name = value;
            it->text = stickyText;
            current = static_cast<std::size_t>(it - brushes.begin());
            return;
        }
        if (!current) return;
        SculptBrush& brush = catalog.sculptBrushes[*current];
        if (key == "operationname") {
            const std::string v = lowercase(value);
            // Both "smooth" and "smoothen" are accepted, and whatever is neither of them nor
            // "lower" becomes kSculptOther.
            brush.operation = v == "lower"                         ? kSculptLower
                              : (v == "smooth" || v == "smoothen") ? kSculptSmooth
                                                                   : kSculptOther;
        } else if (key == "profiletextureid") {
            brush.profileTextureId = baseZeroU32(value);
        } else if (key == "sculptbrushstrength") {
            brush.strength = strtofOf(value);
        } else if (key == "thumbnailresource") {
            // With fewer than two words the thumbnail stays as it was.
            if (auto pair = pairOf(value)) brush.thumbnail = *pair;
        } else if (key == "buildtipindex") {
            brush.buildTipIndex = decimalInt(value);
        } else if (key == "catalogtextindex") {
            brush.catalogTextIndex = decimalInt(value);
        } else if (key == "notincatalog") {
            brush.inCatalog = false;
        }
    });
}

std::string readScriptFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads the same as an empty one, and the readers add nothing for
    // it. Binary mode keeps the bytes as they are, so '\r' is left for the line reader to drop.
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Later folders replace walls, roof patterns, arches, fences, fireplaces, proxies and brushes with
// the same key, but modular stairs and deck catalog entries keep the first definition. Changing
// the order of the products can therefore change the result.
BuildCatalog readBuildCatalog(const std::vector<InstallProduct>& products) {
    BuildCatalog catalog;
    std::set<fs::path> visited;
    for (const fs::path& package : objectPackages(products)) {
        const fs::path scripts = catalogFolder(package, "Scripts");
        // Several packages can lead to the same Scripts folder. The insert reports whether it is
        // new, so each folder is read once, at the place of its first package.
        if (scripts.empty() || !visited.insert(scripts).second) continue;
        const auto text = [&](std::string_view name) {
            // The file is looked up by name key, and one that isn't there becomes empty text, so a
            // folder needn't hold all the scripts.
            const fs::path file = platform::childNamed(scripts, paths::nameKeyOf(name));
            return file.empty() ? std::string() : readScriptFile(file);
        };
        readPatternScript(catalog, text("floorPatterns.txt"), false);
        readPatternScript(catalog, text("wallPatterns.txt"), true);
        readWallsScript(catalog, text("walls.txt"));
        readRoofPatternsScript(catalog, text("roofPatterns.txt"));
        readFenceArchesScript(catalog, text("fencearches.txt"));
        readFencesScript(catalog, text("fences.txt"));
        readDeckFoundationsScript(catalog, text("deckfoundations.txt"));
        readFireplacesScript(catalog, text("fireplaces.txt"));
        readModularStairsScript(catalog, text("modularstairs.txt"));
        // The same file is read a second time for the catalog entries, which are kept apart from
        // the deck properties.
        readDeckCatalogScript(catalog, text("deckfoundations.txt"));
        readUserToolProxiesScript(catalog, text("userToolProxies.txt"));
        readSculptBrushesScript(catalog, text("terrainSculptBrushes.txt"));
    }
    return catalog;
}

const FenceArch* BuildCatalog::findById(int id) const {
    for (const auto& arch : fenceArches)
        if (static_cast<std::int64_t>(arch.id) == id) return &arch;
    return nullptr;
}

std::set<std::uint32_t> BuildCatalog::flaggedFenceIds(const std::vector<InstallProduct>& products,
                                                      const std::string& flag) {
    // The set removes duplicates and sorts, so the same folders give the same cache key whatever
    // the order of the products.
    std::set<fs::path> folders;
    for (const fs::path& package : objectPackages(products)) {
        if (fs::path folder = catalogFolder(package, "Patterns"); !folder.empty()) folders.insert(std::move(folder));
    }

    // One cache for the whole run: the fence packages are read once per key.
    static std::mutex mutex;
    // The key holds the folder paths and the flag, not the state of the files, so packages changed
    // on disk later in the run aren't noticed.
    static std::map<std::pair<std::set<fs::path>, std::string>, std::set<std::uint32_t>> cache;
    // Held through the scan as well, so a second caller with the same key waits and then takes the
    // stored result instead of reading the packages again.
    std::lock_guard lock(mutex);
    auto key = std::make_pair(std::move(folders), flag);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;

    std::set<std::uint32_t> ids;
    for (const fs::path& folder : key.first)
        for (const fs::path& entry : platform::sortedChildren(folder))
            if (entry.extension() == ".package") gatherFlaggedFences(entry, flag, ids);
    // The key may be moved only now, since the loop above reads its folders. An empty result is
    // stored too, which saves scanning again for nothing.
    cache.emplace(std::move(key), ids);
    return ids;
}

// The flag is looked up as a property name exactly as written here, so its spelling and case have
// to match the names in the map that is read from each fence.
std::set<std::uint32_t> BuildCatalog::greenhouseIds(const std::vector<InstallProduct>& products) {
    return flaggedFenceIds(products, "isgreenhouse");
}

std::set<std::uint32_t> BuildCatalog::walkOverIds(const std::vector<InstallProduct>& products) {
    return flaggedFenceIds(products, "maywalkover");
}

} // namespace ts2::content

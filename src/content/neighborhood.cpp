/*
 * Finds neighborhoods, lots and character packages by file name, and gathers a neighborhood's
 * records into one LoadedNeighborhood. Loading takes the main package first, then the folder's
 * other packages in sorted order, so a later lot description can replace values of an earlier one.
 * Records are read one at a time, and most failures become a line in the problems list while
 * reading goes on. The identity functions work apart from that: they walk the folders in ANSI
 * order, and that order decides which record wins for a repeated id.
 */
#include "content/neighborhood.hpp"

#include "diagnostics/log.hpp"
#include "formats/dna_index.hpp"
#include "formats/lot_description.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/relationship.hpp"
#include "formats/sim_description.hpp"
#include "formats/text_list.hpp"
#include "platform/ansi_text.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/utf8_name.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <fstream>
#include <system_error>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kCatalogTextType = 0x43545353;
constexpr std::uint32_t kDnaType = 0xEBFEE33F;
constexpr std::array<unsigned char, 4> kAppleDoubleMagic{0x00, 0x05, 0x16, 0x07};

// A fixed-name child of a save-folder folder, found by name key because copies of save folders
// keep any letter case; the plain join when there is none.
fs::path fixedChild(const fs::path& folder, std::string_view name) {
    fs::path found = platform::childNamed(folder, paths::nameKeyOf(name));
    return found.empty() ? folder / fs::path(std::string(name)) : found;
}

// Path comparison goes element by element, not over the whole text: "a/b" comes before "a-b"
// because "a" is less than "a-b", although '/' is the greater character.
bool pathLess(const fs::path& a, const fs::path& b) { return a.compare(b) < 0; }

bool isAppleDouble(const fs::path& file) {
    // Opened as packages are: never waiting, and only when it is a regular file.
    const auto in = dbpf::openSharedFile(file);
    // A file that can't be opened, or that holds fewer than four bytes, counts as not AppleDouble,
    // so characterPackages keeps it in its list.
    if (!in) return false;
    std::array<char, 4> head{};
    if (!in->read(head.data(), head.size())) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (static_cast<unsigned char>(head[i]) != kAppleDoubleMagic[i]) return false;
    return true;
}

std::string upperAnsi(const fs::path& name) {
    std::string text = platform::ansiFromPath(name);
    // The cast to unsigned char is required: toupper is undefined for negative values other than
    // EOF, and ANSI bytes above 0x7F are negative where char is signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A folder's entries in the order the game walks them: by their ANSI names upper-cased, as
// unsigned bytes. A folder that can't be opened lists nothing; a failed step throws.
std::vector<fs::directory_entry> listedInAnsiOrder(const fs::path& folder) {
    std::vector<std::pair<std::string, fs::directory_entry>> keyed;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    // The key is computed once per entry and kept beside it, so sorting doesn't convert names
    // again. The plain ++ is what throws on a failed step; the error code covers only the opening.
    for (; it != fs::directory_iterator(); ++it) keyed.emplace_back(upperAnsi(it->path().filename()), *it);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(
            a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    std::vector<fs::directory_entry> out;
    out.reserve(keyed.size());
    for (auto& [key, entry] : keyed) out.push_back(std::move(entry));
    return out;
}

// Sim-related records are keyed by the low half of their instance as a signed number: 0x00010002
// gives 2, and 0x0000FFFF gives -1.
std::int16_t low16(std::uint32_t instance) { return static_cast<std::int16_t>(instance & 0xFFFF); }

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The lot description handler: stores what the lot simulation needs of one description.
void storeLotDescription(LoadedNeighborhood& hood, std::int32_t lot, const lotdesc::LotDescription& d) {
    hood.lotTypes[lot] = d.lotType;
    hood.lotWord14[lot] = d.word14;
    if (d.word18 != 0) hood.lotWord18[lot] = d.word18;
    if (!d.roomLevels.empty()) hood.lotRoomLevels[lot] = d.roomLevels;
    LotSummary summary;
    summary.width = d.width;
    summary.depth = d.depth;
    if (d.flags & 0x80) summary.flaggedOrientation = d.creationOrientation;
    summary.x = d.x;
    summary.y = d.y;
    summary.orientation = d.orientation;
    summary.creationOrientation = d.creationOrientation;
    hood.lotSummaries[lot] = summary;
    auto& entries = hood.lotEntries[lot];
    // Appends rather than assigns, so reading the same description twice would double its entries.
    // A lot without entries still gets an empty list here.
    entries.insert(entries.end(), d.entries.begin(), d.entries.end());
}

// Reads one lot description; on failure adds its problem line. True when it was stored.
bool readLotDescriptionEntry(LoadedNeighborhood& hood, dbpf::Package& package, const dbpf::IndexEntry& entry) {
    try {
        const auto bytes = package.read(entry);
        const auto description = lotdesc::readLotDescription(bytes);
        // Parsing is finished before anything is stored, so a description that can't be parsed
        // leaves no half-filled lot in the maps.
        storeLotDescription(hood, static_cast<std::int32_t>(entry.key.instance), description);
        return true;
    } catch (const std::exception& e) {
        hood.problems.push_back(fmt::format("lot {}: {}", entry.key.instance, e.what()));
        return false;
    }
}

// Runs the handler at once, so lambdas may capture the loop's locals by reference. Only
// std::exception is turned into a problem line; whatever the handler changed before throwing stays
// changed.
template <class Handler>
void guarded(LoadedNeighborhood& hood, const std::string& problem, Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        hood.problems.push_back(problem + e.what());
    }
}

} // namespace

fs::path neighborhoodPackagePath(const fs::path& neighborhoodFolder) {
    // The folder must come without a trailing separator: "N001/" has an empty filename, which
    // would lose the N001 prefix.
    const fs::path own = neighborhoodFolder.filename();
    return neighborhoodFolder / fs::path(own.native() + "_Neighborhood.package");
}

fs::path neighborhoodFolderOfLot(const fs::path& lotPackage) { return lotPackage.parent_path().parent_path(); }

std::optional<std::int32_t> lotNumberOf(const fs::path& lotPackage) {
    const auto s = lotPackage.stem().u8string();
    const std::string stem(s.begin(), s.end());
    if (stem.size() < 4) return std::nullopt;
    // The last "_Lot" counts, so a folder name that itself contains "_Lot" does no harm. For
    // "N001_Lot12" the digits are "12", and the loop goes 1, then 1 * 10 + 2 = 12.
    const std::size_t at = stem.rfind("_Lot");
    if (at == std::string::npos) return std::nullopt;
    const std::string_view digits = std::string_view(stem).substr(at + 4);
    // Nine digits reach at most 999999999, which fits in 32 signed bits, so the loop below needs
    // no overflow check.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    std::int32_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::vector<NeighborhoodEntry> listNeighborhoods(const fs::path& neighborhoodsFolder) {
    std::vector<NeighborhoodEntry> list;
    if (!fs::is_directory(neighborhoodsFolder)) return list;
    std::error_code ec;
    fs::directory_iterator it(neighborhoodsFolder, ec);
    if (ec) return list;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        // An entry whose type can't be read is skipped instead of ending the listing.
        if (!it->is_directory(typeError)) continue;
        const fs::path folder = it->path();
        if (folder.filename() == fs::path("Tutorial")) continue;
        const fs::path package = neighborhoodPackagePath(folder);
        std::error_code statusError;
        const auto status = fs::status(package, statusError);
        // Only the package's presence is required for a listing. If opening or reading it fails
        // below, the neighborhood still appears, with whatever texts were set by then.
        if (statusError || status.type() == fs::file_type::not_found) continue;

        NeighborhoodEntry entry;
        entry.folder = folder;
        entry.picture = folder / fs::path(folder.filename().native() + "_Neighborhood.png");
        try {
            dbpf::Package opened(package);
            for (const auto& resource : opened.entries) {
                // Only the first catalog text resource is used: its first entry in language 1 is
                // the name and its second the description. Missing entries leave the fields empty.
                if (resource.key.type != kCatalogTextType) continue;
                const auto list = str::readTextList(opened.read(resource));
                const auto texts = str::entriesOfLanguage(list, 1);
                if (texts.size() > 0) entry.name = texts[0]->text;
                if (texts.size() > 1) entry.description = texts[1]->text;
                break;
            }
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("neighborhoods: a neighborhood is listed without its name: {}", e.what()),
                          __FILE__, __LINE__);
        }
        list.push_back(std::move(entry));
    }
    // Directory iteration has no promised order, so the list is sorted. Names compare as text,
    // which puts "N010" before "N2".
    std::sort(list.begin(), list.end(), [](const NeighborhoodEntry& a, const NeighborhoodEntry& b) {
        return a.folder.filename().compare(b.folder.filename()) < 0;
    });
    return list;
}

std::vector<fs::path> characterPackages(const fs::path& neighborhoodFolder) {
    std::vector<fs::path> list;
    const fs::path characters = fixedChild(neighborhoodFolder, "Characters");
    // A missing folder gives an empty list, but a status that can't be determined throws, since
    // this overload of status takes no error code.
    if (!fs::is_directory(fs::status(characters))) return list;
    std::error_code ec;
    fs::directory_iterator it(characters, ec);
    if (ec) return list;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const fs::path file = it->path();
        if (file.extension() != fs::path(".package")) continue;
        const std::string name = file.filename().native();
        // Both the "._" prefix and the magic bytes must match, so a real package whose name
        // happens to start with "._" stays listed. The name is tested first, which avoids opening
        // ordinary files.
        if (name.size() >= 2 && name[0] == '.' && name[1] == '_' && isAppleDouble(file)) {
            log::warnOnce("characters: AppleDouble metadata is left out: " + utf8Name(file.filename()), __FILE__,
                          __LINE__);
            continue;
        }
        list.push_back(file);
    }
    std::sort(list.begin(), list.end(), pathLess);
    return list;
}

std::uint32_t characterGroupOf(const fs::path& characterPackage) {
    std::string name = platform::ansiFromPath(characterPackage.stem());
    // Lower-casing first makes the group independent of the letter case of the file name.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return dbpf::instanceOfName(name);
}

std::size_t addCharacterPackages(ResourceIndex& index, const fs::path& neighborhoodFolder) {
    const auto packages = characterPackages(neighborhoodFolder);
    for (const auto& package : packages) {
        // One damaged character file must not keep the lot from opening: it is left out.
        try {
            index.addPackage(package, characterGroupOf(package));
        } catch (const std::exception& e) {
            log::write(log::Level::warning,
                       fmt::format("characters: a character package that can't be read is left out: {}: {}",
                                   utf8Name(package), e.what()));
        }
    }
    // Counts the listed packages, including those left out above because they couldn't be read.
    return packages.size();
}

std::vector<nhoodid::NeighborhoodId> readNeighborhoodIds(const fs::path& neighborhoodsFolder) {
    std::vector<nhoodid::NeighborhoodId> ids;
    std::size_t opened = 0;
    bool full = false;
    for (const auto& folder : listedInAnsiOrder(neighborhoodsFolder)) {
        std::error_code typeError;
        if (!folder.is_directory(typeError)) continue;
        for (const auto& file : listedInAnsiOrder(folder.path())) {
            std::error_code fileError;
            if (file.path().extension() != fs::path(".package") || !file.is_regular_file(fileError)) continue;
            // Counts attempts, not ids found: packages that fail to open or hold no identity use
            // up the limit too. The 1025th sets the flag and is not opened; the flag then ends the
            // outer loop as well.
            if (++opened > kMostIdentityPackages) {
                full = true;
                break;
            }
            try {
                dbpf::Package package(file.path());
                for (const auto& entry : package.entries) {
                    if (entry.key.type != nhoodid::kType) continue;
                    ids.push_back(nhoodid::readNeighborhoodId(package.read(entry)));
                    // One identity per package: the first record of the type is taken and the rest
                    // are ignored.
                    break;
                }
            } catch (const std::exception& e) {
                log::warnOnce(fmt::format("neighborhoods: a broken package is left out of the list: {}", e.what()),
                              __FILE__, __LINE__);
            }
        }
        if (full) break;
    }
    // The reversal matters to neighborhoodIds, which keeps the first record it sees for an id. If
    // packages A and B, met in that order, both carry id 5, B's record is the one kept.
    std::reverse(ids.begin(), ids.end());
    return ids;
}

std::map<std::int32_t, nhoodid::NeighborhoodId> neighborhoodIds(const fs::path& neighborhoodsFolder) {
    std::map<std::int32_t, nhoodid::NeighborhoodId> map;
    for (auto& id : readNeighborhoodIds(neighborhoodsFolder)) map.try_emplace(static_cast<std::int32_t>(id.id), id);
    return map;
}

// Age codes are not bit positions, so each is mapped by hand: 3 gives 0x02 and 16 gives 0x04. An
// unknown code gives no value rather than 0, letting callers tell it from a mask.
std::optional<std::uint32_t> ageFlag(std::uint16_t ageCode) {
    switch (ageCode) {
    case 1: return 0x20;
    case 2: return 0x01;
    case 3: return 0x02;
    case 16: return 0x04;
    case 19: return 0x08;
    case 51: return 0x10;
    default: return std::nullopt;
    }
}

int comparePathText(const fs::path& path, std::wstring_view text) {
    const int c = path.compare(fs::path(std::wstring(text)));
    // path::compare promises only the sign of its result, so it is reduced to exactly -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

LoadedNeighborhood loadNeighborhood(const fs::path& neighborhoodPackage) {
    // Deliberately outside any try block: without the main package there is nothing to return, so
    // the exception reaches the caller.
    dbpf::Package package(neighborhoodPackage);
    LoadedNeighborhood hood;

    const fs::path folder = neighborhoodPackage.parent_path();
    const std::string folderName = utf8Name(folder.filename());

    // Lot numbers from the names of the lot packages; nothing is opened.
    {
        const std::string prefix = folderName + "_Lot";
        std::error_code ec;
        fs::directory_iterator it(fixedChild(folder, "Lots"), ec);
        if (!ec)
            for (; it != fs::directory_iterator(); it.increment(ec)) {
                const fs::path file = it->path();
                if (file.extension() != fs::path(".package")) continue;
                // Lot files named after another folder are ignored: in N001, "N002_Lot3.package"
                // adds no number. A "Lots" folder that can't be opened leaves the set empty
                // without a problem line.
                if (!startsWith(utf8Name(file.stem()), prefix)) continue;
                if (const auto number = lotNumberOf(file)) hood.lotNumbers.insert(*number);
            }
    }

    // Holds the lots stored from this package until its identity is known, because the identity
    // record may come after the lot descriptions.
    std::vector<std::int32_t> lotsRead;
    for (const auto& entry : package.entries) {
        const std::uint32_t instance = entry.key.instance;
        // Lots and families use the full instance as their key; the records of single Sims use
        // this low half.
        const std::int16_t key = low16(instance);
        switch (entry.key.type) {
        case lotdesc::kType:
            if (readLotDescriptionEntry(hood, package, entry)) lotsRead.push_back(static_cast<std::int32_t>(instance));
            break;
        case datatables::kType:
            guarded(hood, fmt::format("data tables of {}: ", key),
                    [&] { hood.dataTables[key] = datatables::readDataTables(package.read(entry)); });
            break;
        case fami::kType:
            guarded(hood, fmt::format("family {}: ", instance),
                    [&] { hood.families[instance] = fami::readFamily(package.read(entry)); });
            break;
        case ngbh::kType:
            guarded(hood, "neighborhood record: ", [&] { hood.record = ngbh::readNeighborhood(package.read(entry)); });
            break;
        case famt::kType:
            guarded(hood, "family ties: ", [&] {
                auto ties = famt::readFamilyTies(package.read(entry));
                for (auto& sim : ties.sims) hood.familyTies[sim.simId] = std::move(sim.ties);
            });
            break;
        case sdsc::kType:
            // Added before parsing, so simIds also holds Sims whose description fails, while sims
            // gets an entry only once the description has been read.
            hood.simIds.insert(key);
            guarded(hood, fmt::format("neighbor {}: ", key), [&] {
                const auto bytes = package.read(entry);
                auto description = sdsc::readSimDescription(bytes);
                auto& sim = hood.sims[key];
                sim.guid = description.guid;
                sim.personData = std::move(description.personData);
                // Cleared first so that a second record for the same Sim can't keep the earlier
                // list when its own neighbor data isn't recognized.
                sim.idList.clear();
                if (auto neighbor = ngbh::readNeighbor(bytes)) sim.idList = std::move(neighbor->idList);
            });
            break;
        case nhoodid::kType:
            guarded(hood,
                    "neighborhood id: ", [&] { hood.identity = nhoodid::readNeighborhoodId(package.read(entry)); });
            break;
        case ngbh::kWeatherType:
            guarded(hood, "weather: ", [&] { hood.weather = ngbh::readWeather(package.read(entry)); });
            break;
        case ngbh::kNextNeighborIdType:
            guarded(hood,
                    "next neighbor id: ", [&] { hood.nextNeighborId = ngbh::readNextNeighborId(package.read(entry)); });
            break;
        case srel::kType: {
            // The instance packs both Sims: 0x00030005 is the relationship from 3 to 5. Direction
            // counts, so 5 to 3 is a separate entry.
            const auto from = static_cast<std::int16_t>(instance >> 16);
            guarded(hood, fmt::format("relationship {} -> {}: ", from, key), [&] {
                auto relationship = srel::readRelationship(package.read(entry));
                // Unread trailing bytes are only counted; the values that were read are still
                // kept.
                if (relationship.bytesLeft != 0) ++hood.relationshipsWithLeftovers;
                hood.relationships[{from, key}] = std::move(relationship.values);
            });
            break;
        }
        case swaf::kType:
            guarded(hood, fmt::format("wants of {}: ", key), [&] {
                auto wants = swaf::readWantsAndFears(package.read(entry));
                if (wants.bytesLeft != 0) ++hood.wantsWithLeftovers;
                hood.wants[key] = std::move(wants);
            });
            break;
        case kDnaType:
            guarded(hood, fmt::format("DNA of {}: ", key),
                    [&] { hood.dna[key] = propertyset::textMap(package.read(entry)); });
            break;
        default: break;
        }
    }
    // Without an identity the lots stay out of lotNeighborhoods, though their other data is
    // stored.
    if (hood.identity)
        for (std::int32_t lot : lotsRead) hood.lotNeighborhoods[lot] = static_cast<std::int32_t>(hood.identity->id);

    // The folder's other packages (a suburb's, a shopping district's) describe lots too.
    std::vector<fs::path> others;
    {
        const std::string prefix = folderName + "_";
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (!ec)
            for (; it != fs::directory_iterator(); it.increment(ec)) {
                const fs::path file = it->path();
                if (file.extension() != fs::path(".package")) continue;
                if (!startsWith(utf8Name(file.filename()), prefix)) continue;
                // The main package matches the prefix as well, and reading it again would append
                // its lot entries a second time.
                if (file.compare(neighborhoodPackage) == 0) continue;
                others.push_back(file);
            }
    }
    // Sorting makes the outcome repeatable, since for a lot described in several packages the last
    // one read wins.
    std::sort(others.begin(), others.end(), pathLess);
    for (const auto& path : others) {
        try {
            dbpf::Package other(path);
            std::vector<std::int32_t> lots;
            std::optional<std::uint32_t> identity;
            for (const auto& entry : other.entries) {
                if (entry.key.type == lotdesc::kType) {
                    if (readLotDescriptionEntry(hood, other, entry))
                        lots.push_back(static_cast<std::int32_t>(entry.key.instance));
                } else if (entry.key.type == nhoodid::kType) {
                    identity = nhoodid::readNeighborhoodId(other.read(entry)).id;
                }
            }
            // Assigned after the loop for the same reason as above, and with this package's own
            // id, so its lots belong to the suburb or district and not to the main neighborhood.
            if (identity)
                for (std::int32_t lot : lots) hood.lotNeighborhoods[lot] = static_cast<std::int32_t>(*identity);
        } catch (const std::exception& e) {
            hood.problems.push_back(fmt::format("{}: {}", utf8Name(path.filename()), e.what()));
        }
    }
    return hood;
}

} // namespace ts2::content

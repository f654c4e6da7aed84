// What the neighborhood panels read from a neighborhood's files: the family bin's pictures, the
// lot catalog's pictures and the lots' cards with their households, values and apartment units.
// Read once per opened neighborhood on the job that builds it.

#include "app/game/neighborhood_ui.hpp"

#include "app/game/family_picture.hpp"
#include "app/game/neighborhood_view.hpp"
#include "content/neighborhood.hpp"
#include "content/picture_ops.hpp"
#include "content/thumbnail_loader.hpp"
#include "diagnostics/log.hpp"
#include "formats/family.hpp"
#include "formats/lot_info.hpp"
#include "formats/object_data.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/sim_description.hpp"
#include "formats/text_list.hpp"
#include "scene/neighborhood_scene.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace app {

namespace fs = std::filesystem;
namespace log = ts2::log;

namespace {

constexpr std::uint32_t kFamilyType = 0x46414D49;
constexpr std::uint32_t kTextListType = 0x53545223;
constexpr std::uint32_t kSimDescriptionType = 0xAACE2EFB;
constexpr std::uint32_t kLotDescriptionType = 0x0BF999E7;
constexpr std::uint32_t kFamilyPictureType = 0x8C3CE95A;
constexpr std::uint32_t kPictureType = 0x856DDBAC;
constexpr std::uint32_t kLotValueType = 0x53494D49;
constexpr std::uint32_t kObjectDefinitionType = 0x4F424A44;
// Families and text lists with an instance of 0x7FE0 or more are skipped, both for the bin and for
// the cards.
constexpr std::uint32_t kFamilyLimit = 0x7FE0;
// A lot package can hold several pictures of kPictureType, so the catalog picture is picked by
// this instance as well as by its type.
constexpr std::uint32_t kCatalogPicture = 0x35CA0002;
// Pictures of these panels are never larger than a portrait is read with.
constexpr std::uint32_t kPictureLimit = 1024;

// Whether the path is a regular file; a failure other than its absence is thrown ("status").
bool regularFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file can come back as an error too, so that one case is let through and ends as
    // false. Callers use this outside their try blocks, so another failure, such as denied access,
    // leaves the reading function as an exception.
    if (error && error != std::errc::no_such_file_or_directory) throw fs::filesystem_error("status", path, error);
    return fs::is_regular_file(status);
}

// Looks up one text of a family's list, counting the index only among the entries of language 1. A
// family without a list, or with too few entries, gives an empty string. The cards take the
// family's name from index 0 and its description from index 1.
std::string textOf(const std::map<std::uint32_t, ts2::str::TextList>& lists, std::uint32_t instance,
                   std::size_t index) {
    const auto list = lists.find(instance);
    if (list == lists.end()) return {};
    const auto entries = ts2::str::entriesOfLanguage(list->second, 1);
    return index < entries.size() ? entries[index]->text : std::string();
}

} // namespace

// Works in two passes: the neighborhood package tells which families wait in the bin, then the
// thumbnail package fills their pictures. The result has one slot for each such family, in
// ascending order of instance, and a family without a readable picture keeps an empty slot.
std::vector<ts2::tga::Pixels> readFamilyBinPictures(const fs::path& folder) {
    std::vector<std::uint32_t> instances;
    try {
        ts2::dbpf::Package package(ts2::content::neighborhoodPackagePath(folder));
        for (const auto& entry : package.entries) {
            if (entry.key.type != kFamilyType || entry.key.instance >= kFamilyLimit) continue;
            const auto family = ts2::fami::readFamily(package.read(entry));
            // A family belongs in the bin when it has no home lot and at least one member.
            if (family.homeLot == 0 && !family.members.empty()) instances.push_back(entry.key.instance);
        }
    } catch (const std::exception&) {
        // The try block spans the whole pass, so a package or family record that throws gives an
        // empty list rather than a shorter one, whose slots would no longer match the families.
        return {};
    }
    // The binary search below needs this order, and a family's position here is also its slot in
    // the result.
    std::sort(instances.begin(), instances.end());
    std::vector<ts2::tga::Pixels> pictures(instances.size());
    const fs::path thumbnails = familyPicturesPath(folder);
    if (!regularFile(thumbnails)) return pictures;
    // A damaged picture package costs the pictures, not the neighborhood.
    try {
        ts2::dbpf::Package package(thumbnails);
        for (const auto& entry : package.entries) {
            if (entry.key.type != kFamilyPictureType) continue;
            // With instances 3, 7 and 12, a picture for 7 is found at position 1 and goes to slot
            // 1. A picture for 5 also lands on 7, and the comparison that follows rejects it.
            const auto at = std::lower_bound(instances.begin(), instances.end(), entry.key.instance);
            if (at == instances.end() || *at != entry.key.instance) continue;
            if (auto picture = ts2::tga::decodeImage(package.read(entry), kPictureLimit))
                pictures[std::size_t(at - instances.begin())] = std::move(*picture);
        }
    } catch (const std::exception& e) {
        log::warnOnce(std::string("neighborhood: the family pictures can't be read: ") + e.what(), __FILE__, __LINE__);
    }
    return pictures;
}

// Collects the matching package files first, sorts them, then reads one picture from each. The
// result runs parallel to the sorted files, so a lot without a readable picture still has its
// empty slot.
std::vector<ts2::tga::Pixels> readLotCatalogPictures(const fs::path& saveFolder) {
    std::vector<fs::path> files;
    std::error_code error;
    // A folder that is absent or can't be opened sets the error and the loop doesn't run, which
    // gives an empty catalog. An error while stepping ends the listing with the files found so
    // far.
    for (fs::directory_iterator it(saveFolder / "LotCatalog", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 3 || !name.starts_with("cx_")) continue;
        if (name.size() >= 9 && name.find("Character") != std::string::npos) continue;
        if (it->path().extension() != ".package") continue;
        files.push_back(it->path());
    }
    // A directory is listed in no particular order, so sorting keeps the catalog's order the same
    // from one reading to the next.
    std::sort(files.begin(), files.end());
    std::vector<ts2::tga::Pixels> pictures;
    for (const auto& file : files) {
        ts2::tga::Pixels picture;
        try {
            ts2::dbpf::Package package(file);
            for (const auto& entry : package.entries) {
                if (entry.key.type != kPictureType || entry.key.instance != kCatalogPicture) continue;
                if (auto decoded = ts2::tga::decodeImage(package.read(entry), kPictureLimit))
                    picture = std::move(*decoded);
                // Only the first matching entry counts, even when it doesn't decode.
                break;
            }
        } catch (const std::exception& e) {
            log::warnOnce(std::string("lot catalog: a lot whose picture can't be read is shown without one: ") +
                              e.what(),
                          __FILE__, __LINE__);
        }
        // Stands outside the try block so that a file that failed adds its empty picture too and
        // later lots keep their positions.
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// Opens the lot's own package and takes the value from the first record of kLotValueType. A
// missing file, no such record, an unreadable summary or an exception all give no value. The
// word21 pointer may be null, and its target is written only once a summary was read, so callers
// set it beforehand.
std::optional<std::int32_t> readLotValue(const fs::path& folder, const ts2::lotdesc::LotDescription& lot,
                                         std::uint16_t* word21) {
    const fs::path path = ts2::scene::neighborhoodLotPackage(folder, lot.lotNumber);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    try {
        ts2::dbpf::Package package(path);
        for (const auto& entry : package.entries) {
            if (entry.key.type != kLotValueType) continue;
            const auto summary = ts2::simi::readLotValueSummary(package.read(entry));
            if (!summary) return std::nullopt;
            if (word21) *word21 = summary->value21;
            // Only bit 8 of the flags matters here: flags of 12 pass true, flags of 4 pass false.
            return summary->lotValue((lot.flags & 8) != 0);
        }
    } catch (const std::exception& e) {
        log::warnOnce(std::string("neighborhood: a lot's value can't be read: ") + e.what(), __FILE__, __LINE__);
    }
    return std::nullopt;
}

// Returns one 36 by 36 portrait for each member, in the members' order, with an empty picture
// where the age, the character file or the picture is lacking. The characterFiles map is filled by
// the first call and belongs to the caller, which passes the same map again so that the character
// packages aren't all opened for each apartment unit.
std::vector<ts2::tga::Pixels> readSimPortraits(const fs::path& folder,
                                               const std::map<std::uint32_t, std::uint16_t>& ages,
                                               std::map<std::uint32_t, fs::path>& characterFiles,
                                               const std::vector<std::uint32_t>& members) {
    if (characterFiles.empty())
        for (const auto& file : ts2::content::characterPackages(folder)) {
            try {
                ts2::dbpf::Package package(file);
                for (const auto& entry : package.entries) {
                    if (entry.key.type != kObjectDefinitionType) continue;
                    const auto definition = ts2::objd::readObjectDefinition(package.read(entry));
                    const auto& w = definition.words;
                    // The Sim's id is stored in two words, the low half in word 14 and the high
                    // half in word 15: 0x5678 and 0x1234 give 0x12345678. A word the definition is
                    // too short for counts as 0.
                    const std::uint32_t low = w.size() > 14 ? w[14] : 0, high = w.size() > 15 ? w[15] : 0;
                    // When two files carry the same id, the first one listed stays. Only the first
                    // object definition of a file is looked at.
                    characterFiles.try_emplace(low | (high << 16), file);
                    break;
                }
            } catch (const std::exception& e) {
                log::warnOnce(std::string("neighborhood: a character file that can't be read has no portrait: ") +
                                  e.what(),
                              __FILE__, __LINE__);
            }
        }
    std::vector<ts2::tga::Pixels> portraits;
    for (const std::uint32_t id : members) {
        // The slot is added before any of the checks can skip the member, so portrait i belongs to
        // member i.
        portraits.emplace_back();
        try {
            const auto age = ages.find(id);
            if (age == ages.end()) continue;
            const auto bits = ts2::content::ageFlag(age->second);
            const auto file = characterFiles.find(id);
            if (!bits || file == characterFiles.end()) continue;
            if (auto picture = ts2::content::readPackagePicture(file->second, *bits))
                portraits.back() = ts2::tga::unpremultiply(ts2::tga::resizeFiltered(*picture, 36, 36));
        } catch (const std::exception& e) {
            log::warnOnce(std::string("neighborhood: a Sim's portrait can't be read: ") + e.what(), __FILE__, __LINE__);
        }
    }
    return portraits;
}

// Builds the cards in layers keyed by lot id. One pass over the package loads lots, families,
// texts and ages into maps, since the entries can come in any order. Then each lot gets a basic
// card, a resident family replaces it, apartment buildings get their units, and last the family
// pictures are added from the thumbnail package.
std::map<std::uint32_t, NeighborhoodUi::LotCard> readLotCards(const fs::path& folder) {
    using Card = NeighborhoodUi::LotCard;
    std::map<std::uint32_t, Card> cards;
    // Remembers which family each household card was made from. The families themselves are gone
    // after the try block, and the pictures are matched by family instance, not by lot.
    std::map<std::uint32_t, std::uint32_t> familyOfLot;
    try {
        std::map<std::uint32_t, ts2::lotdesc::LotDescription> lots;
        std::map<std::uint32_t, ts2::fami::Family> families;
        std::map<std::uint32_t, ts2::str::TextList> texts;
        std::map<std::uint32_t, std::uint16_t> ages;
        ts2::dbpf::Package package(ts2::content::neighborhoodPackagePath(folder));
        for (const auto& entry : package.entries) {
            const auto& key = entry.key;
            // Each record on its own: one that can't be read costs that record, not every card.
            try {
                if (key.type == kLotDescriptionType) {
                    lots.insert_or_assign(key.instance, ts2::lotdesc::readLotDescription(package.read(entry)));
                } else if (key.type == kFamilyType && key.instance < kFamilyLimit) {
                    families.insert_or_assign(key.instance, ts2::fami::readFamily(package.read(entry)));
                } else if (key.type == kTextListType && key.instance < kFamilyLimit) {
                    texts.insert_or_assign(key.instance, ts2::str::readTextList(package.read(entry)));
                } else if (key.type == kSimDescriptionType) {
                    const auto sim = ts2::sdsc::readSimDescription(package.read(entry));
                    // Shorter person data gives no age, and without an age readSimPortraits leaves
                    // that Sim's portrait empty.
                    if (sim.personData.size() >= 59)
                        ages[sim.guid] = static_cast<std::uint16_t>(sim.personData[ts2::xobj::person::age]);
                }
            } catch (const std::exception& e) {
                const char* what = key.type == kLotDescriptionType ? "a lot description"
                                   : key.type == kFamilyType       ? "a family"
                                   : key.type == kTextListType     ? "a family's texts"
                                                                   : "a Sim description";
                log::warnOnce(fmt::format("neighborhood: {} that can't be read is left out: {}", what, e.what()),
                              __FILE__, __LINE__);
            }
        }
        for (const auto& [id, d] : lots) {
            Card card;
            card.lotName = d.name;
            // Types 1, 7 and 10 get a text card. Every other type starts as vacant, and the steps
            // below replace or change that card where somebody lives there.
            if (d.lotType == 1 || d.lotType == 7 || d.lotType == 10) {
                card.kind = NeighborhoodUi::CardKind::Lot;
                card.description = d.description;
            } else {
                card.vacant = true;
                card.apartmentBase = d.lotType == 8;
                std::uint16_t word21 = 0;
                if (const auto value = readLotValue(folder, d, &word21); value && d.lotType != 8) {
                    card.lotValue = *value;
                    // The value is also entered as the card's money only when word 21 of the
                    // summary is 0; the vacant layout shows lotValue either way.
                    if (word21 == 0) card.money = *value;
                }
            }
            cards[id] = std::move(card);
        }
        // Starts a new card, so the vacant mark and value of the basic one don't carry over. If
        // two families name the same home lot, the one with the higher instance stays, in the
        // cards and in familyOfLot alike.
        for (const auto& [instance, family] : families) {
            if (!family.hasHome() || family.members.empty()) continue;
            const auto lot = lots.find(family.homeLot);
            if (lot == lots.end()) continue;
            Card card;
            card.lotName = lot->second.name;
            card.familyName = textOf(texts, instance, 0);
            card.description = textOf(texts, instance, 1);
            const auto value = readLotValue(folder, lot->second, nullptr);
            // Funds are read as signed so that a debt stays negative: 0xFFFFFF9C is -100, and with
            // a lot worth 20000 the card shows 19900. The sum is made in 64 bits because two large
            // amounts could overflow 32. Without a lot value the money stays unset and its caption
            // empty.
            if (value) card.money = std::int64_t(static_cast<std::int32_t>(family.funds)) + *value;
            cards[family.homeLot] = std::move(card);
            familyOfLot[family.homeLot] = instance;
        }
        std::map<std::uint32_t, fs::path> characterFiles;
        for (const auto& [id, d] : lots) {
            if (d.lotType != 8 || d.entries.empty()) continue;
            Card& card = cards[id];
            // showLotPanel ignores a vacant apartment base, so a building with listed units must
            // lose the mark to be shown at all.
            card.vacant = false;
            for (const auto& entry : d.entries) {
                const std::uint32_t u = entry[0];
                const auto household = std::find_if(families.begin(), families.end(), [u](const auto& f) {
                    // Bin families have a home lot of 0, so without the first test a unit entry of
                    // 0 would be given to one of them.
                    return f.second.homeLot != 0 && f.second.homeLot == u;
                });
                if (household == families.end()) {
                    // An empty unit keeps its place, so that the later ones stay in their own rows
                    // of the panel.
                    card.units.emplace_back();
                    continue;
                }
                NeighborhoodUi::Unit unit;
                const auto& f = household->second;
                unit.familyName = textOf(texts, household->first, 0);
                unit.funds = static_cast<std::int32_t>(f.funds);
                unit.atHome = f.currentLot == f.homeLot;
                unit.lotId = u;
                // The panel has eight member windows in a row, so further members aren't read.
                const std::vector<std::uint32_t> members(
                    f.members.begin(), f.members.begin() + std::ptrdiff_t(std::min<std::size_t>(8, f.members.size())));
                unit.portraits = readSimPortraits(folder, ages, characterFiles, members);
                card.units.push_back(std::move(unit));
            }
            // The panel has four unit rows, so a count of 6 becomes 4.
            card.unitCount = std::min<std::int32_t>(d.sub9Byte, 4);
            // Word B is the first price put into the panel's price line and word A the second.
            card.priceFrom = d.sub9WordB;
            card.priceTo = d.sub9WordA;
        }
    } catch (const std::exception& e) {
        log::warnOnce(std::string("neighborhood: the lots' cards can't be read: ") + e.what(), __FILE__, __LINE__);
        // Only failures outside the single records get here, such as a package that can't be
        // opened. The cards may be half built by then, so none are returned.
        return {};
    }
    const fs::path thumbnails = familyPicturesPath(folder);
    if (!regularFile(thumbnails)) return cards;
    try {
        ts2::dbpf::Package package(thumbnails);
        for (const auto& entry : package.entries) {
            if (entry.key.type != kFamilyPictureType) continue;
            for (const auto& [lot, instance] : familyOfLot) {
                if (instance != entry.key.instance) continue;
                if (auto picture = ts2::tga::decodeImage(package.read(entry), kPictureLimit))
                    cards[lot].picture = std::move(*picture);
            }
        }
    } catch (const std::exception& e) {
        log::warnOnce(std::string("neighborhood: the family pictures can't be read: ") + e.what(), __FILE__, __LINE__);
    }
    return cards;
}

// Fills the data from the opened neighborhood's folder, except for the lot catalog, which lies in
// the save folder. The readers of pictures and cards catch packages they can't read and return
// less, but a failed status check in regularFile passes through to the caller.
NeighborhoodUi::Data NeighborhoodUi::readData(const fs::path& folder, const fs::path& saveFolder) {
    Data data;
    data.familyPictures = readFamilyBinPictures(folder);
    data.catalogPictures = readLotCatalogPictures(saveFolder);
    data.livedInLots = app::livedInLots(folder);
    data.cards = readLotCards(folder);
    return data;
}

} // namespace app

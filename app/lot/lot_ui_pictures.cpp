// The pictures the game asks the lot-mode interface for outside its panels: masked portraits,
// a dialog's subject, large object and memory pictures, the pictures of a want's balloon, the
// object pictures that only the object thumbnails or the game's own drawing hold, and the
// ratings lines of a buy catalog entry.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"

#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "sim/lot_simulation.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace app {

namespace {

using ts2::tga::Pixels;

// Hands out pictures as copies, so a result doesn't depend on the loader or cache it came from.
// Sims' pictures go through simPortrait and its loaders, objects' pictures through the thumbnails
// or the code source, and icons through the screen's interface data. A missing or invalid picture
// gives no value, or an empty picture inside a want's balloon. The balloon also gets a key built
// from the ids behind its pictures. The ratings text is made separately, by walking a table of
// definition words.
constexpr std::uint32_t kPortraitMask = 0x4BBD01B6;
constexpr std::uint32_t kRatingsTexts = 0x7FA7DC7C;
constexpr std::uint32_t kRatingsTable = 0xA0;
constexpr std::uint32_t kMotiveRatingsTable = 0x82;
constexpr std::uint32_t kLargeSide = 128;
constexpr std::uint32_t kSubjectSide = 40;
constexpr std::uint32_t kObjectPictureLimit = 512;
constexpr std::uint32_t kIconPictureLimit = 256;
constexpr std::uint16_t kMemoryPicture = 1;
constexpr std::uint16_t kMemoryKind = 15;
// A definition counts as a memory when its word 9 equals 15.
constexpr std::size_t kKindWord = 9;
constexpr std::size_t kCatalogFlagsWord = 40;
constexpr std::uint16_t kCatalogNoteBit = 0x400;
constexpr std::string_view kBalloonKey = "BalloonEffectThumbnail_WantFear";

// A part of a balloon's key: "_0x" and the value in eight hex digits.
std::string keyPart(std::uint32_t value) { return fmt::format("_0x{:08x}", value); }

// An interface picture of the panels' group; none when missing, and none (logged) when damaged.
std::optional<Pixels> interfacePicture(ts2::ui::Screen* screen, std::uint32_t instance) {
    // Instance 0 means no picture, so a row without an icon or badge logs nothing.
    if (!screen || instance == 0) return std::nullopt;
    // Stays as it is when a picture is read but isn't valid; an exception replaces it with its own
    // message.
    std::string problem = "not a picture";
    try {
        auto picture = screen->ui.image(kPanelPictures, instance);
        if (picture && ts2::tga::isValid(*picture)) return picture;
    } catch (const std::runtime_error& e) {
        problem = e.what();
    }
    // The index tells damaged from missing: only an instance that is listed but couldn't be used
    // is worth a warning.
    if (screen->ui.index.find({ts2::content::kUiPictureType, kPanelPictures, instance, 0}))
        ts2::log::warnOnce(fmt::format("live panels: picture 0x{:08X} can't be read: {}", instance, problem), __FILE__,
                           __LINE__);
    return std::nullopt;
}

std::optional<Pixels> boxed(const Pixels* picture, std::uint32_t side) {
    if (!picture || !ts2::tga::isValid(*picture)) return std::nullopt;
    // A picture that already has the right size is copied without resampling.
    if (picture->width == static_cast<std::int32_t>(side) && picture->height == static_cast<std::int32_t>(side))
        return *picture;
    return ts2::tga::resizeBox(*picture, side, side);
}

std::optional<Pixels> boxed(const std::optional<Pixels>& picture, std::uint32_t side) {
    return boxed(picture ? &*picture : nullptr, side);
}

// One row of the ratings: a definition word, the bit it is read from (0: the word's value) and
// the text it shows.
struct RatingRow {
    // The text number refers to kMotiveRatingsTable for words 103 and 104 and to kRatingsTable for
    // the others.
    std::uint16_t word, mask, text;
};
// The order of the rows is the order of the lines shown, so it can't be sorted: bit 0x80 of word
// 89 comes after the rows of word 17.
constexpr std::array<RatingRow, 23> kRatingRows{{
    {82, 0, 1},     {83, 0, 2},     {84, 0, 3},     {85, 0, 4},     {86, 0, 5},     {87, 0, 6},
    {103, 0, 35},   {104, 0, 37},   {88, 0, 7},     {89, 0x01, 8},  {89, 0x02, 9},  {89, 0x04, 10},
    {89, 0x08, 11}, {89, 0x10, 12}, {89, 0x20, 13}, {89, 0x40, 14}, {17, 0x01, 17}, {17, 0x02, 16},
    {17, 0x04, 15}, {17, 0x08, 18}, {17, 0x10, 19}, {17, 0x20, 20}, {89, 0x80, 21},
}};

} // namespace

// Gives nothing while the large loader has no valid portrait. simPortrait may have queued the Sim
// for drawing by then, so a later call can succeed.
std::optional<Pixels> LotUi::maskedPortrait(LotLife& lotLife, std::int16_t sim) {
    largeLoader.collect();
    const Pixels* portrait = simPortrait(largeLoader, lotLife, sim);
    if (!portrait || !ts2::tga::isValid(*portrait)) return std::nullopt;
    // The mask is read once. A failed read is stored as an empty picture, which keeps it from
    // being tried on each call.
    if (!portraitMask) portraitMask = interfacePicture(uiScreen(), kPortraitMask).value_or(Pixels{});
    // A mask of another size leaves the portrait as it is.
    return ts2::tga::multiplyByMaskAlpha(*portrait, *portraitMask);
}

// Copies the large portrait, so the caller's picture outlives the loader resets in setHousehold.
std::optional<Pixels> LotUi::simPortrait(LotLife& lotLife, std::int16_t neighbor) {
    largeLoader.collect();
    const Pixels* portrait = simPortrait(largeLoader, lotLife, neighbor);
    if (!portrait || !ts2::tga::isValid(*portrait)) return std::nullopt;
    return *portrait;
}

// The Sim goes before the object: the guid is used only when sim is 0, and with both 0 there is no
// picture.
std::optional<Pixels> LotUi::subjectPicture(LotLife& lotLife, std::int16_t sim, std::uint32_t guid) {
    if (sim != 0) {
        notificationSmallLoader.collect();
        return boxed(simPortrait(notificationSmallLoader, lotLife, sim), kSubjectSide);
    }
    if (guid == 0) return std::nullopt;
    return boxed(objectThumbnail(lotLife, guid, kSubjectSide, kSubjectSide, 0), kSubjectSide);
}

std::optional<Pixels> LotUi::largeObjectPicture(LotLife& lotLife, std::uint32_t guid, std::uint32_t number) {
    const auto picture = objectPicture(lotLife, guid, number);
    if (!picture || !ts2::tga::isValid(*picture)) return std::nullopt;
    return ts2::tga::resizeBox(*picture, kLargeSide, kLargeSide);
}

std::optional<Pixels> LotUi::memoryPicture(LotLife& lotLife, std::uint32_t guid) {
    ts2::sim::IndexCodeSource& code = lotLife.simulation().codeSource;
    const ts2::sim::CodeSource::Definition* definition = code.definition(guid);
    // The length is checked before word 9 is read, so a definition of nine words or fewer is
    // refused.
    if (!definition || definition->type.words.size() <= kKindWord || definition->type.word(kKindWord) != kMemoryKind)
        return std::nullopt;
    const auto picture = code.image(definition->group, kMemoryPicture, kIconPictureLimit);
    if (!picture || !ts2::tga::isValid(*picture)) return std::nullopt;
    return ts2::tga::resizeBox(*picture, kLargeSide, kLargeSide);
}

// Chooses between three cases: an object's picture, a Sim that is passed on by neighbor id, or the
// row's icon. The key names the chosen ids, so different pictures get different keys.
LotUi::WantBalloonPicture LotUi::wantBalloonPicture(LotLife& lotLife, const ts2::swaf::Want& want) {
    WantBalloonPicture balloon;
    // Only a want the tuning defines has a row to show.
    const auto& definitions = lotLife.simulation().world.wantDefinitions;
    if (!definitions || !definitions->definitions.contains(want.wantId)) return balloon;
    const std::vector<WantItem> rows = wantItems(lotLife, {want});
    const WantItem& row = rows.front();
    ts2::ui::Screen* screen = uiScreen();
    if (want.argType != 1 && row.hasPicture) {
        const auto guid = static_cast<std::uint32_t>(want.arg);
        // A missing picture leaves the first one empty, but the key is still set. An argument of
        // 0x1234 ends the key in "_0x00001234".
        balloon.first = objectPicture(lotLife, guid, 0).value_or(Pixels{});
        balloon.key = std::string(kBalloonKey) + keyPart(guid);
    } else if (want.argType == 1 && row.hasPicture) {
        // The game makes the Sim's picture itself, by the neighbor id.
        balloon.neighbor = static_cast<std::int16_t>(want.arg);
        // The key uses the guid of the saved record, not the neighbor id; without a record it ends
        // in "_0x00000000".
        const auto* record = lotLife.simulation().world.savedNeighborRecord(balloon.neighbor);
        balloon.key = std::string(kBalloonKey) + keyPart(record ? record->guid : 0u);
    } else {
        balloon.first = interfacePicture(screen, row.icon).value_or(Pixels{});
        balloon.key = std::string(kBalloonKey) + keyPart(kPanelPictures) + keyPart(row.icon);
    }
    // The badge joins the key only if its picture could be read, so a balloon without its badge
    // has a different key from one with it.
    if (auto second = interfacePicture(screen, row.badge)) {
        balloon.second = std::move(*second);
        balloon.key += keyPart(kPanelPictures) + keyPart(row.badge);
    }
    return balloon;
}

// Writes one line for each row with a nonzero value. Without a screen the texts are empty, but the
// motive values and the line ends are still written.
std::string LotUi::catalogRatingsText(const std::vector<std::uint16_t>& words) const {
    ts2::ui::Screen* screen = uiScreen();
    const auto word = [&](std::size_t index) -> std::int16_t {
        // A word past the end reads as 0, so short definitions simply lose those lines. Words are
        // signed: 0xFFFF counts as -1 and is shown.
        return index < words.size() ? static_cast<std::int16_t>(words[index]) : std::int16_t{0};
    };
    std::string text;
    for (const RatingRow& row : kRatingRows) {
        int value = word(row.word);
        // A masked row becomes 1 or 0: 0x05 in word 89 shows texts 8 and 10 and leaves out 9.
        if (row.mask != 0) value = (static_cast<std::uint16_t>(value) & row.mask) != 0 ? 1 : 0;
        if (value == 0) continue;
        if (row.word == 103 || row.word == 104) {
            text += screen ? panelText(*screen, kMotiveRatingsTable, row.text) : std::string();
            text += fmt::format(": {} ", value);
        } else {
            std::string line = screen ? panelText(*screen, kRatingsTable, row.text, kRatingsTexts) : std::string();
            // Only texts with "%d" show the number; the others stand as plain lines.
            if (const auto at = line.find("%d"); at != std::string::npos) line.replace(at, 2, fmt::format("{}", value));
            text += line;
        }
        text += '\n';
    }
    if (words.size() > kCatalogFlagsWord && (words[kCatalogFlagsWord] & kCatalogNoteBit) != 0) {
        // The last rating already ended its line, so this makes an empty line before the note.
        // Without ratings the note comes first.
        if (!text.empty()) text += '\n';
        if (screen) text += panelText(*screen, 0x91, 0x24);
    }
    return text;
}

} // namespace app

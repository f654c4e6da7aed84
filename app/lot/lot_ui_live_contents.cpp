// What the live panels show of lot life: want items with their texts and pictures, the tab-4
// items (memories), relationship cards, tips, the aspiration popup and the object pictures they
// use, each picture cached by key with its absence.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"
#include "app/lot/phone_book_dialog.hpp"

#include "content/picture_ops.hpp"
#include "content/text_format.hpp"
#include "content/ui_data.hpp"
#include "formats/object_data.hpp"
#include "formats/resource_key.hpp"
#include "sim/autonomy/want_clocks.hpp"
#include "sim/lot_simulation.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

namespace person = ts2::xobj::person;
using ts2::tga::Pixels;

constexpr std::uint32_t kWantTextSet = 0x9F;
constexpr std::uint32_t kAspirationToken = 0x53D08989;
constexpr std::uint32_t kObjectPictureLimit = 512;
constexpr std::uint32_t kIconPictureLimit = 256;
constexpr std::uint16_t kModelNames = 0x85;

// Interface text (list << 16 | number) of the group, language 1; empty without a screen.
std::string uiText(ts2::ui::Screen* screen, std::uint32_t group, std::uint32_t index) {
    if (!screen) return {};
    // A lookup that throws a runtime_error also yields an empty string, so one absent text leaves
    // a gap instead of breaking off the whole panel update.
    try {
        return screen->ui.text(group, index, 1);
    } catch (const std::runtime_error&) {
        return {};
    }
}

// A picture that the interface points at without owning it (the loaders keep theirs).
std::shared_ptr<const Pixels> unowned(const Pixels* p) {
    // The aliasing constructor with an empty owner makes a shared_ptr that counts no references
    // and deletes nothing. It is valid only as long as the loader keeps the picture.
    return p ? std::shared_ptr<const Pixels>(std::shared_ptr<const Pixels>(), p) : nullptr;
}

// Fitting into a box: larger pictures are resized to the box, smaller ones centred on it.
Pixels fitted(const Pixels& p, int width, int height) {
    // One side being too large is enough to resize. For a 44 by 44 box, a 100 by 30 picture is
    // resized, while a 30 by 20 one is placed at offset 7, 12.
    if (p.width > width || p.height > height)
        return ts2::tga::resizeBox(p, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    return ts2::tga::placeOnCanvas(p, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                   (width - p.width) / 2, (height - p.height) / 2);
}

} // namespace

// Puts the number before the text, as in a new line with "+500" and then the wording. Negative
// values bring their own sign, and zero gets no plus.
std::string wantPointsLine(ts2::ui::Screen& screen, int kind, int value) {
    std::string line = "\n";
    if (value > 0) line += "+";
    line += ts2::content::signedGrouped(value);
    line += " ";
    line += uiText(&screen, kPanelTexts, kWantTextSet << 16 | static_cast<std::uint32_t>(kind));
    return line;
}

// The reverse order of wantPointsLine: the wording first, then the signed number. Zero would come
// out as "+0", which wantText avoids by leaving out zero values.
std::string wantValueText(ts2::ui::Screen& screen, int kind, int value) {
    std::string line = "\n";
    line += uiText(&screen, kPanelTexts, kWantTextSet << 16 | static_cast<std::uint32_t>(kind));
    line += value < 0 ? " " : " +";
    line += ts2::content::signedGrouped(value);
    return line;
}

bool sameWants(const std::vector<ts2::swaf::Want>& a, const std::vector<ts2::swaf::Want>& b) { return a == b; }

// Fills the title, tip and description of one item. The argument type decides which placeholders
// are replaced in the definition's texts; a case that cannot find its data leaves the title empty,
// and the generic text further down steps in.
void LotUi::wantText(LotLife& lotLife, const ts2::swaf::Want& want, const ts2::content::WantDefinition& definition,
                     WantItem& item) {
    ts2::ui::Screen* screen = uiScreen();
    // Static, so the group number is worked out from the name only once.
    static const std::uint32_t kWantsGroup = ts2::dbpf::instanceOfName("Wants");
    const auto text = [&](std::uint32_t number) {
        // The definition's string set is the list number and sits in the upper half: set 0x12 with
        // number 3 asks for 0x00120003.
        return uiText(screen, kWantsGroup, definition.stringSet << 16 | number);
    };
    // Both factors are widened to 64 bits before multiplying, so a large multiplier cannot
    // overflow. A multiplier of 100 with a second argument of 5 gives 500.
    const std::string value =
        ts2::content::signedGrouped(std::int64_t{definition.integerMultiplier} * std::int64_t{want.secondArg});
    std::string title;
    switch (want.argType) {
    case 0:
        // Text 1 is taken here only if it contains "$Value"; without it the title stays empty and
        // text 3 is tried first below.
        if (std::string s = text(1); s.size() >= 6 && s.find("$Value") != std::string::npos)
            title = replaceAll(std::move(s), "$Value", value);
        break;
    case 1:
        // The range check ensures that the narrowing to a 16-bit neighbor id keeps the value and
        // leaves it positive.
        if (want.arg >= 1 && want.arg <= 0x7FFF)
            if (const auto names = lotLife.namesOf(static_cast<std::int16_t>(want.arg))) {
                // The name record's flag selects text 2, with text 1 as the fallback where no
                // second wording exists.
                std::string s = names->flag ? text(2) : text(1);
                if (s.empty()) s = text(1);
                title = replaceAll(replaceAll(std::move(s), "$Neighbor", names->first), "$Value", value);
            }
        break;
    case 2:
        title = replaceAll(replaceAll(text(1), "$Object", lotLife.definitionName(static_cast<std::uint32_t>(want.arg))),
                           "$Value", value);
        break;
    case 5: {
        const ts2::sim::World& world = lotLife.simulation().world;
        const auto* owner = world.savedNeighborRecord(static_cast<std::int16_t>(want.simId));
        const auto guid = static_cast<std::uint32_t>(want.arg);
        const auto* found = lotLife.simulation().codeSource.definition(guid);
        // Without the owner's saved record or the career's definition there is no title to build,
        // so the generic text is used.
        if (!owner || !found) break;
        // Job titles are laid out with two numbers per level, and a nonzero word 65 moves to a
        // second block 20 further on. Level 3 gives n = 6 and index 5 in the first block, or n =
        // 26 and index 25 in the second.
        int n = want.secondArg * 2;
        // The owner's word 65 from its copy on the lot when it is here, else from its record.
        std::optional<std::int16_t> word65;
        for (const auto& [id, object] : world.objects)
            if (object && object->isPerson() && lotLife.neighborIdOf(id) == static_cast<std::int16_t>(want.simId)) {
                word65 = wordOf(lotLife.personData(id), person::gender);
                break;
            }
        if (!word65) word65 = wordOf(owner->personData, person::gender);
        if (*word65 != 0) n += 20;
        std::string job;
        // At n = 0 the index n - 1 would wrap round to a huge unsigned number, so the job title is
        // left empty instead.
        if (n >= 1) {
            constexpr std::uint16_t kJobTitles = 147;
            job = lotLife.simulation()
                      .codeSource.catalogText(found->group, kJobTitles, static_cast<std::size_t>(n - 1))
                      .value_or("");
        }
        title =
            replaceAll(replaceAll(replaceAll(text(1), "$CareerTrack", lotLife.definitionName(guid)), "$JobTitle", job),
                       "$Level", ts2::content::signedGrouped(want.secondArg));
        break;
    }
    default: break;
    }
    // A remaining dollar sign means a placeholder was not filled. Text 3 replaces such a title,
    // and text 1 comes back unfilled only if text 3 is empty.
    if (title.empty() || title.find('$') != std::string::npos) {
        title = text(3);
        if (title.empty()) title = text(1);
    }
    // Numbers carried by the want itself override the definition's: the second is the points and
    // the third the influence, each used only if the list is long enough. The signed casts let
    // penalties come out negative.
    const int points =
        want.numbers.size() >= 2 ? static_cast<std::int32_t>(want.numbers[1]) : static_cast<int>(definition.score);
    const int influence =
        want.numbers.size() >= 3 ? static_cast<std::int32_t>(want.numbers[2]) : static_cast<int>(definition.influence);
    item.title = title;
    item.tip = title;
    // Title and tip begin alike but get differently worded lines. The title's first line break
    // therefore separates the want from its values, which aspirationPopupContent relies on.
    if (screen) {
        if (points != 0) item.title += wantValueText(*screen, 12, points);
        if (influence != 0) item.title += wantValueText(*screen, 9, influence);
        if (points != 0) item.tip += wantPointsLine(*screen, 14, points);
        if (influence != 0) item.tip += wantPointsLine(*screen, 13, influence);
    }
    item.description = text(4);
}

// Gives exactly one item per want, in the same order. A want without a definition still gets an
// item with its id, value and mark, so positions in the result match those in the input.
std::vector<WantItem> LotUi::wantItems(LotLife& lotLife, const std::vector<ts2::swaf::Want>& wants) {
    std::vector<WantItem> items;
    items.reserve(wants.size());
    const auto& definitions = lotLife.simulation().world.wantDefinitions;
    for (const ts2::swaf::Want& want : wants) {
        WantItem& item = items.emplace_back();
        item.id = want.wantId;
        item.value = static_cast<std::uint32_t>(want.arg);
        item.markC = (want.flag & 1) != 0;
        if (!definitions) continue;
        const auto found = definitions->definitions.find(want.wantId);
        if (found == definitions->definitions.end()) continue;
        const ts2::content::WantDefinition& definition = found->second;
        wantText(lotLife, want, definition, item);
        item.icon = definition.primaryIcon;
        item.markA = definition.level == ts2::content::WantLevel::Power;
        item.markB = definition.gameVersionFlags != 0;
        // For argument types other than 0, the secondary icon is used only once the want has an
        // actual target.
        item.badge = want.argType == 0 || want.arg != 0 ? definition.secondaryIcon : 0;
        switch (want.argType) {
        case 1:
            if (want.arg >= 1 && want.arg <= 0x7FFF &&
                lotLife.simulation().world.savedNeighborRecord(static_cast<std::int16_t>(want.arg))) {
                // Set as soon as the neighbor is known to exist, even if the portraits are still
                // null. That combination is what showSimPanel treats as loading and retries.
                item.hasPicture = true;
                item.largePicture = simPortrait(wantLoader, lotLife, static_cast<std::int16_t>(want.arg));
                item.picture = simPortrait(wantDetailLoader, lotLife, static_cast<std::int16_t>(want.arg));
            }
            break;
        case 2:
        case 5:
        case 6:
            // Unlike a portrait, an object promises a picture only when the 44-pixel one is there,
            // so an object without one does not count as loading.
            if (const Pixels* large = objectThumbnail(lotLife, static_cast<std::uint32_t>(want.arg), 44, 44, 0)) {
                item.hasPicture = true;
                item.largePicture = large;
                item.picture = objectThumbnail(lotLife, static_cast<std::uint32_t>(want.arg), 46, 46, 0);
            }
            break;
        case 3:
            // A career category replaces the definition's icons one by one, and a zero leaves the
            // existing icon in place.
            if (const auto career = definitions->categories.find(static_cast<std::uint32_t>(want.arg));
                career != definitions->categories.end()) {
                if (career->second.first != 0) item.icon = career->second.first;
                if (career->second.second != 0) item.badge = static_cast<std::uint32_t>(career->second.second);
            }
            break;
        default: break;
        }
    }
    return items;
}

std::vector<ItemGridItem> LotUi::simItems(LotLife& lotLife, std::int16_t sim) {
    std::vector<ItemGridItem> items;
    for (const LotLife::Memory& memory : lotLife.memoriesOf(sim)) {
        ItemGridItem& item = items.emplace_back();
        item.name = memory.title;
        item.text = memory.text;
        item.detail = memory.subjectName;
        item.good = memory.flag;
        // Icons are shared by all memories of the same group. A failed read is stored as a null
        // pointer, so it is not repeated every time the grid is filled.
        auto icon = memoryIcons.find(memory.group);
        if (icon == memoryIcons.end()) {
            std::shared_ptr<const Pixels> read;
            if (auto p = lotLife.simulation().codeSource.image(memory.group, 1, kIconPictureLimit))
                read = std::make_shared<const Pixels>(std::move(*p));
            icon = memoryIcons.emplace(memory.group, std::move(read)).first;
        }
        item.icon = icon->second;
        // A neighbor as the subject takes precedence over an object. The portrait is only borrowed
        // from its loader, whereas the object thumbnail shares ownership with the cache.
        if (memory.subjectNeighbor != 0)
            item.picture = unowned(simPortrait(itemLoader, lotLife, memory.subjectNeighbor));
        else if (memory.subjectGuid != 0) item.picture = sharedThumbnail(lotLife, memory.subjectGuid, 64, 64, 0);
    }
    return items;
}

std::vector<RelationshipEntry> LotUi::relationshipEntries(LotLife& lotLife, std::int16_t sim) {
    std::vector<RelationshipEntry> entries;
    for (const LotLife::Relationship& r : lotLife.relationshipsOf(sim)) {
        RelationshipEntry& e = entries.emplace_back();
        e.other = r.neighbor;
        e.first = r.value0;
        e.second = r.value2;
        e.flags = static_cast<std::uint16_t>(r.value1);
        // Level 4 needs three things together: a negative value1, value3Set, and bit 3 clear. With
        // value3Set, -32768 gives 4, but -32760 has bit 3 set and gives 0.
        e.level = r.value1 < 0 && r.value3Set && (r.value1 & 0x8) == 0 ? 4 : 0;
        e.rank = r.value0;
        e.flagA = r.inHousehold;
        e.flagB = r.value3Set;
        e.altMarkers = r.person186 != 0;
        e.altVariant = r.person65IsOne;
        e.special = r.value9Bit;
        if (const auto names = lotLife.namesOf(r.neighbor)) e.name = joinWords(names->first, names->last);
        e.tip = e.name;
        e.portrait = simPortrait(relationshipLoader, lotLife, r.neighbor);
    }
    return entries;
}

std::string LotUi::simTipText(LotLife& lotLife, std::int16_t sim) {
    const LotLife::Label label = lotLife.labelOf(sim);
    return joinWords(label.first, label.second);
}

// Assembles the popup from the Sim's label, a text chosen by age, aspiration, level and gender, a
// remark on progress, and the lifetime want if one is saved. Each part that lacks its data is
// simply left out.
AspirationPopup::Content LotUi::aspirationPopupContent(LotLife& lotLife, std::int16_t sim) {
    AspirationPopup::Content content;
    ts2::ui::Screen* screen = uiScreen();
    const PersonWords words = lotLife.personData(sim);
    const LotLife::Label label = lotLife.labelOf(sim);
    content.title = ts2::content::fillPlaceholders(uiText(screen, kPanelTexts, 0x00910018), {label.first});
    content.subtitle = ts2::content::fillPlaceholders(uiText(screen, kPanelTexts, 0x009F0008), {label.first});
    int aspiration = static_cast<std::uint16_t>(wordOf(words, person::aspiration));
    // A positive token value is taken out of the aspiration word by exclusive or: a word of 5 with
    // a token of 4 leaves 1. The result selects the text block below.
    if (const auto token = lotLife.inventoryTokenValue(sim, kAspirationToken); token && *token > 0)
        aspiration ^= *token;
    const std::int16_t age = wordOf(words, person::age);
    std::uint32_t table = 0, first = 0;
    // Ages 2 and 3 use fixed starting points in one list, while 16, 19 and 51 start at a block
    // that depends on the aspiration. Any other age leaves the table at 0, and no text is looked
    // up.
    switch (age) {
    case 2: table = 0x9B, first = 1; break;
    case 3: table = 0x9B, first = 14; break;
    case 16: table = 0x9C, first = static_cast<std::uint32_t>(aspirationTextBlock(aspiration)); break;
    case 19: table = 0x9A, first = static_cast<std::uint32_t>(aspirationTextBlock(aspiration)); break;
    case 51: table = 0x9D, first = static_cast<std::uint32_t>(aspirationTextBlock(aspiration)); break;
    default: break;
    }
    const auto& definitions = lotLife.simulation().world.wantDefinitions;
    const ts2::content::WantLevelRow* row = nullptr;
    if (definitions)
        if (const auto found = definitions->levels.find(ts2::sim::wantAgeGroup(age));
            found != definitions->levels.end())
            row = &found->second;
    // The person word holds a tenth of the score, so 120 stands for 1200 when compared with the
    // level row.
    const std::int32_t levelScore = std::int32_t{wordOf(words, person::wantLevelScore)} * 10;
    // With no level row for this age group, index 2 is assumed.
    const int level = row ? ts2::sim::wantLevelIndex(*row, levelScore) : 2;
    if (table != 0 && first != 0) {
        // The texts come in pairs, one per gender, for each level. Age 3 starts at 14, so level 2
        // with gender 1 gives 14 + 1 + 4 = 19, the text 0x009B0013.
        const std::uint32_t number =
            first + (wordOf(words, person::gender) == 1 ? 1u : 0u) + 2u * static_cast<std::uint32_t>(level);
        content.text = uiText(screen, kPanelTexts, table << 16 | number);
    }
    // Progress of 75 percent or more adds one sentence and 50 to 74 another; below that nothing is
    // added.
    if (row) {
        const int percent = ts2::sim::wantLevelPercent(*row, levelScore);
        if (percent >= 75) content.text += " " + uiText(screen, kPanelTexts, 0x00910027);
        else if (percent >= 50) content.text += " " + uiText(screen, kPanelTexts, 0x00910026);
    }
    // The one want the saved neighborhood keeps for the Sim beside its lists.
    const ts2::sim::World& world = lotLife.simulation().world;
    if (world.savedNeighborhood && definitions)
        if (const auto single = world.savedNeighborhood->lifetimeWant.find(lotLife.neighborIdOf(sim));
            single != world.savedNeighborhood->lifetimeWant.end())
            if (const auto found = definitions->definitions.find(single->second.wantId);
                found != definitions->definitions.end()) {
                WantItem item;
                wantText(lotLife, single->second, found->second, item);
                // Only the first line break is kept, so the points and influence lines end up
                // joined on one line beneath the title.
                if (const auto first = item.title.find('\n'); first != std::string::npos)
                    std::replace(item.title.begin() + static_cast<std::ptrdiff_t>(first) + 1, item.title.end(), '\n',
                                 ' ');
                // Built whole: the nested type is not default-constructible in every compiler's eyes
                // inside its enclosing class.
                content.detail =
                    AspirationPopup::Detail{found->second.primaryIcon, std::move(item.title), std::move(item.tip),
                                            !single->second.numbers.empty() && single->second.numbers.front() != 0};
            }
    return content;
}

const Pixels* LotUi::rewardExtraPicture(LotLife&, std::uint32_t) { return nullptr; }

// Looks for a picture in order of cost: one already drawn, the image in the object's own group,
// the stored thumbnails, and finally a queued drawing job. Number 0 asks for the object's own
// picture; other numbers name an image directly.
std::optional<Pixels> LotUi::objectPicture(LotLife& lotLife, std::uint32_t guid, std::uint32_t number) {
    ts2::sim::IndexCodeSource& code = lotLife.simulation().codeSource;
    const ts2::sim::CodeSource::Definition* definition = code.definition(guid);
    if (!definition) return std::nullopt;
    const ts2::sim::ObjectType& type = definition->type;
    const bool own = number == 0;
    // The object's own picture: one the game drew for it first, none while it is drawn again.
    if (own)
        if (const auto drawn = drawnThumbnails.find(guid); drawn != drawnThumbnails.end() && drawn->second)
            return *drawn->second;
    // A requested redraw skips both stored sources, as either would return the old picture and no
    // drawing would be queued.
    const bool redraw = own && redrawRequested.count(guid) != 0;
    // Word 73 is the upper half and word 72 the lower, so 1 and 2 give 0x00010002.
    const std::uint32_t modelIndex = std::uint32_t{type.word(73)} << 16 | type.word(72);
    // Word 50, when set, overrides the model index as the image number, and an index of 0 falls
    // back to image 1. The model name further down still goes by the unmodified index.
    if (own) {
        number = modelIndex;
        if (number == 0) number = 1;
        if (type.word(50) != 0) number = type.word(50);
    }
    if (!redraw)
        if (auto picture = code.image(definition->group, static_cast<std::uint16_t>(number), kObjectPictureLimit))
            return picture;
    // Else the object thumbnails the game keeps by model name, then a drawing asked of the game.
    const std::string model = code.text(definition->group, kModelNames, own ? modelIndex : number).value_or("");
    if (!redraw) {
        // The thumbnail store is opened on first need and then kept for later lookups.
        if (!objectThumbnailStore) objectThumbnailStore.emplace(objectThumbnailsPath);
        if (auto kept = objectThumbnailStore->picture(static_cast<std::int32_t>(definition->group), model,
                                                      static_cast<int>(kObjectPictureLimit)))
            return kept;
    }
    // At most one job is queued per GUID. An entry in drawnThumbnails blocks another even if it
    // holds no picture, so a drawing that came to nothing is not asked for again and again.
    if (!drawnThumbnails.count(guid) && !thumbnailJobs.count(guid)) {
        DrawJob job;
        job.guid = guid;
        job.storeKey = definition->group;
        job.hash = ts2::content::ObjectThumbnails::embeddedKey(static_cast<std::int32_t>(definition->group), model)
                       .value_or(0);
        thumbnailJobs.emplace(guid, std::move(job));
    }
    // sharedThumbnail caches this absence too, so a drawing finished later shows up only after the
    // cache entries for the GUID have been removed.
    return std::nullopt;
}

std::shared_ptr<const Pixels> LotUi::sharedThumbnail(LotLife& lotLife, std::uint32_t guid, int width, int height,
                                                     int variant) {
    if (height == 0) height = width;
    // Width and height are packed into one 64-bit number, which stays unique while the height is
    // below 65536: 44 by 44 becomes 44 * 65536 + 44 = 2883628. The variant is part of the key
    // because it selects a different source image.
    const ThumbnailKey key{variant, std::int64_t{height} + std::int64_t{width} * 65536, guid};
    if (const auto found = thumbnailCache.find(key); found != thumbnailCache.end()) return found->second;
    std::shared_ptr<const Pixels> made;
    // A size that is not positive, a missing picture or an invalid one all end as a null entry,
    // which later calls return without searching again.
    if (width > 0 && height > 0)
        if (const auto picture = objectPicture(lotLife, guid, static_cast<std::uint32_t>(variant));
            picture && ts2::tga::isValid(*picture))
            made = std::make_shared<const Pixels>(fitted(*picture, width, height));
    return thumbnailCache.emplace(key, std::move(made)).first->second;
}

// The cache remains the owner of the returned picture. Want items hold such pointers across
// frames, so removing cache entries requires rebuilding those items, which setting wantsStale
// brings about.
const Pixels* LotUi::objectThumbnail(LotLife& lotLife, std::uint32_t guid, int width, int height, int variant) {
    return sharedThumbnail(lotLife, guid, width, height, variant).get();
}

} // namespace app

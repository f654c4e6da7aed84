// What the Sim panel's fifth tab shows of a Sim: its aspiration, its held tokens, the rewards it
// may buy with points and those it owns; the count of career tokens the career page shows; and
// the ratings lines of a catalog entry's info popup.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"
#include "app/lot/person_words.hpp"

#include "content/ui_data.hpp"
#include "formats/object_data.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/vm/code_source.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace app {

namespace {

namespace person = ts2::xobj::person;

constexpr std::uint32_t kAspirationToken = 0x53D08989;
// Tested against word 40 of a definition. When both bits are set, the point reward bit decides,
// because buildRewardLists checks it first.
constexpr std::uint16_t kPointReward = 0x400, kOwnedReward = 0x800;
constexpr std::uint32_t kProductFlagBit = 1u << 13;
constexpr int kTokenSide = 60, kOwnedWidth = 80, kOwnedHeight = 72;
// Lowest token value that careerTokenCount accepts; 332 doesn't count and 333 does.
constexpr std::int16_t kCareerTokenLevel = 333;
constexpr std::array<std::uint32_t, 11> kCareerTokens = {0x505FDC28, 0x705FDC8F, 0x905FDBB5, 0x505FDBC6,
                                                         0xB05FDC1B, 0x105FDC52, 0xD05FDB91, 0x1215A8C1,
                                                         0x12297157, 0xF3D9B8DA, 0xD3DB2A27};

} // namespace

// Scans every definition once and sorts the usable ones by word 18, the price. The prices serve
// only for this order: the lists keep ids alone, and rewardsContent looks the price up again when
// it needs it.
void LotUi::buildRewardLists(ts2::sim::CodeSource& code) {
    rewardListsBuilt = true;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> a, b;
    for (const std::uint32_t guid : code.definitions()) {
        const auto* d = code.definition(guid);
        if (!d) continue;
        const ts2::sim::ObjectType& t = d->type;
        // A multi-tile object's other parts and definitions without word 40 offer nothing.
        if ((t.word(10) != 0 && t.word(11) != 0xFFFF) || t.words.size() <= 40) continue;
        // Word 15 is the high half and word 14 the low half: 0x1234 and 0x5678 give 0x12345678.
        // The widening comes before the shift so that the high half isn't lost.
        const std::uint32_t id = std::uint32_t{t.word(15)} << 16 | t.word(14);
        if (t.word(40) & kPointReward) a.emplace_back(t.word(18), id);
        else if (t.word(40) & kOwnedReward) b.emplace_back(t.word(18), id);
    }
    const auto byPrice = [](const auto& x, const auto& y) { return x.first < y.first; };
    // A stable sort leaves rewards of equal price in the order the definitions came in, so ties
    // don't shuffle.
    std::stable_sort(a.begin(), a.end(), byPrice);
    std::stable_sort(b.begin(), b.end(), byPrice);
    pointRewardList.clear();
    ownedRewardList.clear();
    for (const auto& [price, id] : a) pointRewardList.push_back(id);
    for (const auto& [price, id] : b) ownedRewardList.push_back(id);
}

// Gathers a fresh snapshot for one Sim; only the two reward lists outlive the call. They are built
// on the first call and reused while rewardListsBuilt stays set, so definitions added later don't
// show up by themselves.
LotUi::RewardsContent LotUi::rewardsContent(LotLife& lotLife, std::int16_t sim) {
    ts2::sim::LotSimulation& simulation = lotLife.simulation();
    if (!rewardListsBuilt) buildRewardLists(simulation.codeSource);
    const PersonWords words = lotLife.personData(sim);
    RewardsContent content;
    content.aspiration = wordOf(words, person::aspiration);
    // A positive token value is XORed into the aspiration word, so bits set in both cancel: word 5
    // with token 4 shows 1. A missing, zero or negative token leaves the word alone.
    if (const auto token = lotLife.inventoryTokenValue(sim, kAspirationToken); token && *token > 0)
        content.aspiration = static_cast<std::int16_t>(content.aspiration ^ *token);
    // The size test makes a word list too short to hold an age fail outright, whatever wordOf
    // would return for it.
    content.canUseRewards = words.size() > static_cast<std::size_t>(person::age) && wordOf(words, person::age) >= 16 &&
                            wordOf(words, person::youngAdult) == 0;
    content.pastBaby = wordOf(words, person::age) > 1;
    for (const auto& [guid, count] : lotLife.inventoryCounts(sim))
        content.heldTokens.push_back({objectThumbnail(lotLife, guid, kTokenSide, kTokenSide, 0), count, true, 0});
    const std::int16_t points = wordOf(words, person_word::rewardScore);
    // The stored word counts tens, so 250 becomes 2500, and zero or less shows as 0. The product
    // is kept in 32 bits because 32767 tens wouldn't fit the 16-bit word.
    content.score = points >= 1 ? std::int32_t{points} * 10 : 0;
    for (const std::uint32_t guid : pointRewardList) {
        const auto* d = simulation.codeSource.definition(guid);
        // Cost is compared with the multiplied score: a price of 4000 needs a stored word of at
        // least 400. An id that finds no definition costs 0 and so counts as affordable.
        const int cost = d ? d->type.word(18) : 0;
        content.pointRewards.push_back(
            {objectThumbnail(lotLife, guid, kTokenSide, kTokenSide, 0), 1, content.score >= cost, cost});
    }
    // Every owned reward is listed whether or not the Sim has it; the third value says if it holds
    // the token. The cost stays 0, as these aren't bought with points.
    for (const std::uint32_t guid : ownedRewardList)
        content.ownedRewards.push_back({objectThumbnail(lotLife, guid, kOwnedWidth, kOwnedHeight, 0), 1,
                                        lotLife.hasInventoryToken(sim, guid), 0, rewardExtraPicture(lotLife, guid)});
    content.productFlag = (simulation.productFlags & kProductFlagBit) != 0;
    content.belowNextLevel = wordOf(words, person_word::rewardLevelScore) < wordOf(words, person_word::rewardLevelGoal);
    return content;
}

// Counts kinds of token, not pieces: each id adds at most 1, and one the Sim has no value for adds
// nothing.
int LotUi::careerTokenCount(const LotLife& lotLife, std::int16_t sim) {
    return static_cast<int>(std::count_if(kCareerTokens.begin(), kCareerTokens.end(), [&](std::uint32_t guid) {
        const auto value = lotLife.inventoryTokenValue(sim, guid);
        return value && *value >= kCareerTokenLevel;
    }));
}

std::string LotUi::definitionExtraText(const ts2::sim::ObjectType& definition) const {
    return catalogRatingsText(definition.words);
}

} // namespace app

/*
 * Works out a child's genes and personality from two parents, and fills the person data of a
 * character made without any. genesOfProperties turns text properties into gene maps; childGenes
 * walks two such maps gene by gene and leaves skin, catalog ordering and face regions to its
 * helpers. childPersonality spends a point budget over five entries, while signOfPersonality and
 * personalityOfSign convert between such a set and a sign. No state is kept here: chance comes
 * from the random number passed by reference, so a draw added, dropped or moved shifts the results
 * that follow.
 */
#include "sim/save/newborn_save_genetics.hpp"

#include "formats/object_data.hpp"
#include "platform/lowercase.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ts2::sim {

namespace {

using Catalog = content::GeneticsCatalog;

// The cheek areas are absent because inheritFaceRegions lets them follow "mouth" and "eyes". The
// order fixes which roll each region gets.
constexpr std::array<std::string_view, 6> kInheritedRegions{"nose", "brow", "mouth", "eyes", "jaw", "ears"};
// This table and the next are indexed by sign - 1, so they need one value for each of the 12
// signs.
constexpr std::array<std::int16_t, 12> kSignEntry199{97, 538, 324, 144, 360, 529, 298, 85, 390, 521, 162, 644};
constexpr std::array<std::int16_t, 12> kSignEntry46{16, 1, 4, 2, 16, 32, 1, 4, 32, 4, 2, 32};

// A coin lands "high" on a roll below 100 of 50 or more.
bool coinHigh(std::uint32_t& random) { return randomRollBelow(random, 100) >= 50; }

// Returns a reference into the pair, so a caller that passes a temporary must copy the text within
// the same statement.
const std::string& pick(const std::pair<std::string, std::string>& alleles, bool second) {
    return second ? alleles.second : alleles.first;
}

// Raises a personality value by a chance share of what is left, never past 1000.
void raise(std::int16_t& value, int& left, std::uint32_t& random) {
    // With 700 left the roll is 0 to 6 and the rise 100 to 700. Below 100 left, the roll below 0
    // still uses up a draw and gives 0, so the rise is 100.
    const auto hundreds = static_cast<std::uint32_t>(left > 0 ? left / 100 : 0);
    const int rise = (static_cast<int>(randomRollBelow(random, hundreds)) + 1) * 100;
    const int raised = std::min(value + rise, 1000);
    // Charges only what the value really gained: 900 raised by 300 stops at 1000 and costs 100.
    left -= raised - value;
    value = static_cast<std::int16_t>(raised);
}

} // namespace

std::uint32_t randomDraw(std::uint32_t& state) {
    // The product needs 64 bits, since the result reaches up to bit 47. From state 0 the first
    // draw gives 0 and leaves 12345; the second gives 207868892, which a roll below 100 turns into
    // 4.
    const std::uint64_t v = std::uint64_t(state) * 1103515245ull + 12345ull;
    state = static_cast<std::uint32_t>(v);
    return static_cast<std::uint32_t>(v >> 16);
}

std::uint32_t randomRollBelow(std::uint32_t& state, std::uint32_t n) {
    // Scales by the high half of the product instead of a remainder. With n = 0 the result is 0,
    // but the state still advances.
    return static_cast<std::uint32_t>((std::uint64_t(randomDraw(state)) * n) >> 32);
}

std::pair<std::string, std::string> geneAlleles(const GeneMap& genes, std::uint32_t gene) {
    const auto it = genes.find(gene);
    return it == genes.end() ? std::pair<std::string, std::string>{} : it->second;
}

std::pair<std::string, std::string> orderAlleles(const std::string& a, const std::string& b,
                                                 const std::vector<Catalog::Entry>& list, std::uint32_t& random) {
    const Catalog::Entry* ea = Catalog::find(list, a);
    const Catalog::Entry* eb = Catalog::find(list, b);
    // A NaN counts as a difference and, never being larger, puts b first.
    if (ea && eb && !(ea->genetic == eb->genetic)) {
        if (eb->genetic > ea->genetic) return {a, b};
        return {b, a};
    }
    // Only this path uses a draw, so the catalog's contents also decide how far the random state
    // moves.
    if (coinHigh(random)) return {b, a};
    return {a, b};
}

std::pair<std::string, std::string> parentSkinAlleles(const GeneMap& genes) {
    auto skin = geneAlleles(genes, kShownSkinGene);
    const auto passed = geneAlleles(genes, kPassedSkinGene);
    // Each slot is filled on its own, so a pair can mix a shown first allele with a passed second
    // one.
    if (skin.first.empty()) skin.first = passed.first;
    if (skin.second.empty()) skin.second = passed.second;
    return skin;
}

void inheritSkin(const GeneMap& first, const GeneMap& second, const Catalog& catalog, std::uint32_t& random,
                 GeneMap& child) {
    const auto firstSkin = parentSkinAlleles(first);
    const auto secondSkin = parentSkinAlleles(second);
    const std::string e = pick(firstSkin, coinHigh(random));
    const std::string h = pick(secondSkin, coinHigh(random));
    const Catalog::Entry* ee = Catalog::find(catalog.skinColors, e);
    const Catalog::Entry* he = Catalog::find(catalog.skinColors, h);

    // Two nonzero tones blend: with 0.3 and 0.7, the shown skin is drawn evenly from the catalog
    // entries between 0.3 and 0.7, both ends included. The picked alleles themselves are kept as
    // the passed skin.
    if (ee && he && ee->genetic != 0.0f && he->genetic != 0.0f) {
        const float low = std::min(ee->genetic, he->genetic);
        const float high = std::max(ee->genetic, he->genetic);
        std::vector<const Catalog::Entry*> between;
        for (const auto& entry : catalog.skinColors)
            if (entry.genetic >= low && entry.genetic <= high) between.push_back(&entry);
        child[kPassedSkinGene] = {e, h};
        // Both picked tones lie in their own range, so the list is never empty for finite numbers.
        if (!between.empty()) {
            const auto* chosen = between[randomRollBelow(random, static_cast<std::uint32_t>(between.size()))];
            child[kShownSkinGene] = {chosen->family, chosen->family};
        }
        return;
    }
    if (ee && he) {
        // Reached when at least one tone has the number 0. A parent counts here when both its
        // alleles are the same text, ignoring case, and its picked tone is 0.
        bool a = lowercase(firstSkin.first) == lowercase(firstSkin.second) && ee->genetic == 0.0f;
        const bool b = lowercase(secondSkin.first) == lowercase(secondSkin.second) && he->genetic == 0.0f;
        // If exactly one parent qualifies, its allele goes first without a draw; if both or
        // neither do, a roll decides.
        if (a == b) a = randomRollBelow(random, 100) < 50;
        const auto pair = a ? std::pair{e, h} : std::pair{h, e};
        child[kPassedSkinGene] = pair;
        child[kShownSkinGene] = pair;
        return;
    }
    // A tone the catalog lacks can't be compared, so only the passed skin is set and the child
    // gets no shown skin from here.
    child[kPassedSkinGene] = coinHigh(random) ? std::pair{h, e} : std::pair{e, h};
}

void inheritFaceRegions(const GeneMap& first, const GeneMap& second, std::uint32_t& random, GeneMap& child,
                        RegionChoices* choices) {
    const std::string p = geneAlleles(first, kFaceRegionGene).first;
    const std::string q = geneAlleles(second, kFaceRegionGene).first;
    std::string text;
    for (const std::string_view region : kInheritedRegions) {
        const bool inP = p.find(region) != std::string::npos;
        const bool inQ = q.find(region) != std::string::npos;
        // One roll per region, even when neither parent has it, so this function always takes six
        // draws.
        const std::uint32_t roll = randomRollBelow(random, 100);
        // A region only the second parent has follows that parent on rolls 0 to 66, or 67 in 100.
        // In the other cases the second parent wins on 50 to 99.
        const bool afterSecond = (inQ && !inP) ? roll <= 66 : roll >= 50;
        if (choices) {
            choices->emplace_back(std::string(region), !afterSecond);
            // The cheek areas share the roll of their neighbour and go into the choices only, not
            // into the gene text.
            if (region == "eyes") choices->emplace_back("cheekbones", !afterSecond);
            if (region == "mouth") choices->emplace_back("cheek", !afterSecond);
        }
        // The child has the region only if the parent it takes after has it. Each name ends in a
        // comma, as in "nose,eyes,".
        if (afterSecond ? inQ : inP) {
            text += region;
            text += ',';
        }
    }
    child[kFaceRegionGene] = {std::move(text), std::string()};
}

GeneMap childGenes(const GeneMap& first, const GeneMap& second, const Catalog& catalog, std::uint32_t& random,
                   RegionChoices* choices) {
    GeneMap child;
    for (std::uint32_t g = 1; g <= 15; ++g) {
        // A gene neither parent has costs no draws.
        if (!first.contains(g) && !second.contains(g)) continue;
        // Both picks are drawn before the switch, even for genes whose case ignores them; moving
        // them into the cases would change the random sequence.
        const std::string a = pick(geneAlleles(first, g), coinHigh(random));
        const std::string b = pick(geneAlleles(second, g), coinHigh(random));
        switch (g) {
        case kHairGene: child[g] = orderAlleles(a, b, catalog.hairColors, random); break;
        case kPassedSkinGene: inheritSkin(first, second, catalog, random, child); break;
        case kEyeGene: child[g] = orderAlleles(a, b, catalog.eyeColors, random); break;
        // Gene 5 is set after the loop and gene 6 by inheritSkin at gene 2, so this must not
        // overwrite them. Genes 4 and 11 are not passed on.
        case 4:
        case kFaceRegionGene:
        case kShownSkinGene:
        case 11: break;
        default: child[g] = coinHigh(random) ? std::pair{b, a} : std::pair{a, b}; break;
        }
    }
    inheritFaceRegions(first, second, random, child, choices);
    return child;
}

Personality childPersonality(const ParentPersonalityLookup& parent, std::uint32_t& random, bool largerBudget) {
    std::vector<std::uint32_t> remaining(personalityEntries.begin(), personalityEntries.end());
    std::vector<std::uint32_t> order;
    // Shuffles by drawing from what remains. The last draw, from a single entry, can only give 0
    // but still advances the state.
    while (!remaining.empty()) {
        const auto at = randomRollBelow(random, static_cast<std::uint32_t>(remaining.size()));
        order.push_back(remaining[at]);
        remaining.erase(remaining.begin() + at);
    }

    const int budget = largerBudget ? 3500 : 2500;
    const int reserve = budget - 2500;
    int left = budget;
    std::array<std::int16_t, 5> values{}; // in shuffled order
    for (std::size_t i = 0; i < order.size(); ++i) {
        int value = 0;
        switch (randomRollBelow(random, 3)) {
        case 0: value = parent ? parent(true, order[i]) : 0; break;
        case 1: value = parent ? parent(false, order[i]) : 0; break;
        // Only this case takes a second draw, for a value of 100 to 1000.
        default: value = (static_cast<int>(randomRollBelow(random, 10)) + 1) * 100; break;
        }
        // Entries early in the shuffled order are served first; once the budget is gone, later
        // ones get 0.
        value = std::min(value, left);
        values[i] = static_cast<std::int16_t>(value);
        left -= value;
    }

    // The reserve is tested between rounds only, so a round may reach into it. The limit of 64
    // ends the loop whatever the parents' values are.
    for (int round = 0; round < 64 && left > reserve; ++round) {
        bool raised = false;
        for (std::size_t i = 0; i < values.size() && left > 0; ++i) {
            // Middling values go first. With 800, 500, 300, 0, 100 and 800 left, only the 500 is
            // raised; once it is past 600, the next round raises all five in turn.
            if (values[i] < 400 || values[i] > 600) continue;
            raise(values[i], left, random);
            raised = true;
        }
        if (raised) continue;
        for (std::size_t i = 0; i < values.size() && left > 0; ++i) raise(values[i], left, random);
    }

    Personality result;
    for (std::size_t i = 0; i < order.size(); ++i) result[order[i]] = values[i];
    return result;
}

std::uint16_t signOfPersonality(const Personality& personality) {
    // Compared in hundredths squared, so equal distances are exactly equal and the lower sign wins.
    std::uint16_t best = 1;
    std::int64_t bestSum = -1;
    for (std::size_t s = 0; s < signPersonalities.size(); ++s) {
        std::int64_t sum = 0;
        for (std::size_t e = 0; e < personalityEntries.size(); ++e) {
            const auto it = personality.find(personalityEntries[e]);
            // A missing entry counts as 0. An empty personality is equally near signs 4 and 11,
            // whose squares both add up to 133 before scaling, and gives 4.
            const std::int64_t value = it == personality.end() ? 0 : it->second;
            const std::int64_t d = value - std::int64_t(signPersonalities[s][e]) * 100;
            sum += d * d;
        }
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = static_cast<std::uint16_t>(s + 1);
        }
    }
    return best;
}

Personality personalityOfSign(std::uint16_t sign) {
    Personality result;
    if (sign < 1 || sign > 12) return result;
    for (std::size_t e = 0; e < personalityEntries.size(); ++e)
        result[personalityEntries[e]] = static_cast<std::int16_t>(signPersonalities[sign - 1][e] * 100);
    return result;
}

std::string initNewCharacterData(std::span<std::int16_t> personData, std::int16_t entry88, std::uint32_t& random) {
    if (personData.size() < 200) return {};
    const auto sign = static_cast<std::uint16_t>(randomRollBelow(random, 12) + 1);
    personData[xobj::person::zodiacSign] = static_cast<std::int16_t>(sign);
    personData[xobj::person::guidLow] = entry88;
    // A nonzero species stops here after one draw, with no personality and an empty region list;
    // species 0 goes on to eight more draws.
    if (personData[xobj::person::species] != 0) {
        personData[xobj::person::petTraits] = kSignEntry199[sign - 1];
        return {};
    }
    for (const auto& [entry, value] : personalityOfSign(sign)) personData[entry] = value;
    personData[xobj::person::aspiration] = personData[xobj::person::age] > 15 ? kSignEntry46[sign - 1] : 64;
    // These copies must follow the loop that writes the personality, or they would keep the
    // earlier numbers.
    personData[xobj::person::geneticNeat] = personData[xobj::person::neat];
    personData[xobj::person::geneticNice] = personData[xobj::person::nice];
    personData[xobj::person::geneticActive] = personData[xobj::person::active];
    personData[xobj::person::geneticOutgoing] = personData[xobj::person::outgoing];
    personData[xobj::person::geneticPlayful] = personData[xobj::person::playful];

    const bool alternate = personData[xobj::person::gender] == 1;
    std::string regions;
    for (const auto& row : newRegionChances) {
        // A threshold of 66 passes on rolls 66 to 99, a 34 in 100 chance; 50 gives an even one.
        if (randomRollBelow(random, 100) >= (alternate ? row.thresholdWhenEntry65 : row.threshold)) {
            regions += row.region;
            regions += ',';
        }
    }
    return regions;
}

GeneMap genesOfProperties(const std::map<std::string, std::string>& properties) {
    GeneMap genes;
    for (const auto& [key, value] : properties) {
        std::uint32_t n = 0;
        const char* end = key.data() + key.size();
        const auto [ptr, ec] = std::from_chars(key.data(), end, n);
        // The whole key must be a decimal number, so "0x10000001" is skipped because parsing stops
        // at the x, while "268435457" is the second allele of gene 1.
        if (key.empty() || ec != std::errc{} || ptr != end) continue;
        // Indexing creates the gene if needed, so a gene with only one of its keys has an empty
        // text for the other allele.
        if (n <= 15) genes[n].first = value;
        else if (n >= 0x10000000u && n <= 0x1000000Fu) genes[n - 0x10000000u].second = value;
    }
    return genes;
}

} // namespace ts2::sim

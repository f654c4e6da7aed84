/*
 * Checks how a newborn's genes, skin, face regions and personality follow from two parents, and
 * how the entries of a new character are filled in. The functions under test share one 32-bit
 * random state, passed by reference, so every draw shifts all later results. Many tests start a
 * Replay from the same state, repeat the expected rolls by hand, and compare both the result and
 * the final state. A result can agree by luck, but an extra or missing draw still leaves the
 * states apart. Other tests sweep many seeds to show that a rule holds whatever is drawn.
 */
#include "sim/save/newborn_save_genetics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ts2::sim {
namespace {

using Entry = content::GeneticsCatalog::Entry;

// An independent copy of the random sequence, so tests can say which draw decides what.
struct Replay {
    std::uint32_t state;
    // Scales bits 16 to 47 of the 64-bit product to 0..n-1 by multiplying by n and keeping the top
    // half, so no modulo is involved. The new state is the low 32 bits of the same product and
    // does not depend on n. Comparing states therefore counts the draws but says nothing about the
    // bounds they used.
    std::uint32_t roll(std::uint32_t n) {
        const std::uint64_t v = std::uint64_t(state) * 1103515245ull + 12345ull;
        state = static_cast<std::uint32_t>(v & 0xFFFFFFFFu);
        return static_cast<std::uint32_t>(((v >> 16 & 0xFFFFFFFFull) * n) >> 32);
    }
    // A high coin means 50 to 99. In the allele picks below it selects a parent's second allele,
    // and in the ordering coins it swaps the pair.
    bool coinHigh() { return roll(100) >= 50; }
    // A bound of 1 is enough here, since any roll moves the state on by the same step.
    void skip(int draws) {
        for (int i = 0; i < draws; ++i) roll(1);
    }
};

// The numbers are chosen for the cases below: black and red are equal, so their order needs a
// coin; pale is exactly zero, which takes the special skin path; s5 stands out of numeric order,
// so a range search cannot rely on the list being sorted.
content::GeneticsCatalog catalog() {
    content::GeneticsCatalog c;
    c.hairColors = {{"blond", 0.2f}, {"black", 0.7f}, {"red", 0.7f}};
    c.eyeColors = {{"blue", 0.1f}, {"brown", 0.9f}};
    c.skinColors = {{"s1", 0.3f}, {"s2", 0.45f}, {"s3", 0.6f}, {"s4", 0.9f}, {"pale", 0.0f}, {"s5", 0.5f}};
    return c;
}

TEST(Genetics, RandomDraws) {
    // Each case is a start state, then the state after the draw, then the drawn value. From 1 the
    // product is 1103527590, which shifted right by 16 gives 16838. The last case needs the full
    // 64-bit product: its draw is far above 16 bits.
    const std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> cases[] = {
        {0u, {12345u, 0u}}, {1u, {1103527590u, 16838u}}, {0xFFFFFFFFu, {3191464396u, 1315749433u}}};
    for (const auto& [start, expected] : cases) {
        std::uint32_t state = start;
        EXPECT_EQ(randomDraw(state), expected.second) << start;
        EXPECT_EQ(state, expected.first) << start;
    }
    std::uint32_t state = 0xFFFFFFFFu;
    // 1315749433 * 100 / 2^32 is about 30.6, so the roll is 30. The multiplication must be done in
    // 64 bits or the high half is lost.
    EXPECT_EQ(randomRollBelow(state, 100), std::uint32_t((std::uint64_t(1315749433u) * 100) >> 32));
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        std::uint32_t s = seed * 7919u;
        EXPECT_LT(randomRollBelow(s, 12), 12u);
    }
}

TEST(Genetics, ParentsWithoutGenesCostOnlyTheRegionRolls) {
    std::uint32_t state = 99;
    Replay replay{99};
    // Six rolls serve eight regions, because mouth and cheek share one, as do eyes and cheekbones.
    // Gene 5 is written even when no region is inherited, which is why the child has exactly one
    // gene.
    replay.skip(6);
    const GeneMap child = childGenes({}, {}, catalog(), state);
    EXPECT_EQ(state, replay.state);
    ASSERT_EQ(child.size(), 1u);
    EXPECT_EQ(child.at(5), (std::pair<std::string, std::string>{"", ""}));
}

TEST(Genetics, GenesThatSetNothingStillCostTheirCoins) {
    for (const std::uint32_t gene : {4u, 5u, 6u, 11u}) {
        std::uint32_t state = 1234;
        Replay replay{1234};
        // One coin is spent for each parent, even for the parent that lacks the gene, and then the
        // six region rolls follow. There is no third coin for order, because nothing is stored for
        // these genes at this point.
        replay.skip(2 + 6);
        const GeneMap child = childGenes({{gene, {"x", "y"}}}, {}, catalog(), state);
        EXPECT_EQ(state, replay.state) << gene;
        // Gene 5 is exempt because the region step writes it anyway.
        EXPECT_FALSE(gene != 5 && child.contains(gene)) << gene;
    }
}

// The first coin picks from the first parent, the second from the second parent, and the third
// decides which pick is stored first. Rolls of 70, 20 and 80 give a2 and b1, stored as b1, a2.
TEST(Genetics, OtherGenesAreOrderedByAThirdCoin) {
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        std::uint32_t state = seed * 2654435761u;
        Replay replay{state};
        const std::string a = replay.coinHigh() ? "a2" : "a1";
        const std::string b = replay.coinHigh() ? "b2" : "b1";
        const auto expected = replay.coinHigh() ? std::pair{b, a} : std::pair{a, b};
        const GeneMap child = childGenes({{9, {"a1", "a2"}}}, {{9, {"b1", "b2"}}}, catalog(), state);
        EXPECT_EQ(child.at(9), expected) << seed;
        replay.skip(6);
        EXPECT_EQ(state, replay.state);
    }
}

TEST(Genetics, AlleleOrder) {
    const auto c = catalog();
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        std::uint32_t state = seed;
        // Known, different numbers: the smaller first whatever the order, with no draw.
        EXPECT_EQ(orderAlleles("Black", "blond", c.hairColors, state),
                  (std::pair<std::string, std::string>{"blond", "Black"}));
        EXPECT_EQ(orderAlleles("blond", "black", c.hairColors, state),
                  (std::pair<std::string, std::string>{"blond", "black"}));
        EXPECT_EQ(state, seed);
        // Unknown or equal numbers: a coin.
        for (const auto& [a, b] : {std::pair{"green", "grey"}, std::pair{"black", "red"}, std::pair{"blond", "grey"}}) {
            // The state runs on from one pair to the next, so the copy has to be taken afresh for
            // each pair.
            Replay replay{state};
            const auto expected = replay.coinHigh() ? std::pair<std::string, std::string>{b, a}
                                                    : std::pair<std::string, std::string>{a, b};
            EXPECT_EQ(orderAlleles(a, b, c.hairColors, state), expected) << a << b;
            EXPECT_EQ(state, replay.state);
        }
    }
    // A comparison with NaN is false both for equal and for smaller. So no coin is drawn, and the
    // pair comes out swapped whichever way round it was passed.
    std::vector<Entry> nan{{"x", std::nanf("")}, {"y", 0.5f}};
    std::uint32_t state = 5;
    EXPECT_EQ(orderAlleles("x", "y", nan, state), (std::pair<std::string, std::string>{"y", "x"}));
    EXPECT_EQ(orderAlleles("y", "x", nan, state), (std::pair<std::string, std::string>{"x", "y"}));
    EXPECT_EQ(state, 5u);
}

TEST(Genetics, HairAndEyesComeOutSmallestFirst) {
    for (std::uint32_t seed = 0; seed < 30; ++seed) {
        std::uint32_t state = seed * 40503u;
        // Each parent holds the same allele twice, so the picking coins cannot change the outcome
        // and only the ordering is tested.
        const GeneMap child = childGenes({{1, {"black", "black"}}, {3, {"brown", "brown"}}},
                                         {{1, {"blond", "blond"}}, {3, {"blue", "blue"}}}, catalog(), state);
        EXPECT_EQ(child.at(1), (std::pair<std::string, std::string>{"blond", "black"}));
        EXPECT_EQ(child.at(3), (std::pair<std::string, std::string>{"blue", "brown"}));
    }
}

// Each position is filled on its own: gene 6 is used where it has a name, and gene 2 fills an
// empty slot. Here the first slot of gene 6 is empty and gives p1, while the second gives s2.
TEST(Genetics, ParentSkinFillsFromThePassedSkin) {
    EXPECT_EQ(parentSkinAlleles({{2, {"p1", "p2"}}, {6, {"", "s2"}}}),
              (std::pair<std::string, std::string>{"p1", "s2"}));
    EXPECT_EQ(parentSkinAlleles({{2, {"p1", "p2"}}}), (std::pair<std::string, std::string>{"p1", "p2"}));
    EXPECT_EQ(parentSkinAlleles({}), (std::pair<std::string, std::string>{"", ""}));
}

TEST(Genetics, SkinBetweenTwoTones) {
    const auto c = catalog();
    std::vector<std::string> seen;
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        std::uint32_t state = seed * 69069u;
        GeneMap child;
        // One parent supplies its skin through gene 6 and the other through gene 2, so both
        // sources are covered. The tones 0.3 and 0.6 bound the range, ends included; pale at 0.0
        // and s4 at 0.9 must not appear.
        inheritSkin({{6, {"S1", "S1"}}}, {{2, {"s3", "s3"}}}, c, state, child);
        EXPECT_EQ(child.at(2), (std::pair<std::string, std::string>{"S1", "s3"}));
        const auto& shown = child.at(6);
        // The shown skin is a single tone stored twice, while gene 2 keeps the two inherited
        // names.
        EXPECT_EQ(shown.first, shown.second);
        const Entry* e = content::GeneticsCatalog::find(c.skinColors, shown.first);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->genetic >= 0.3f && e->genetic <= 0.6f) << shown.first;
        seen.push_back(shown.first);
    }
    // s1, s2, s3 and s5 all lie in the range; each comes out now and then.
    for (const char* tone : {"s1", "s2", "s3", "s5"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), tone), seen.end()) << tone;
}

TEST(Genetics, SkinWithAZeroToneShowsThePassedPair) {
    const auto c = catalog();
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        const std::uint32_t start = seed * 69069u + 3;
        // The first parent is pale through and through, the second is not: pale's pick leads.
        std::uint32_t state = start;
        GeneMap child;
        inheritSkin({{6, {"pale", "Pale"}}}, {{6, {"s2", "s4"}}}, c, state, child);
        // Only the two picking coins are replayed. With one parent wholly pale the order is
        // already settled, so a third draw would make the states differ.
        Replay replay{start};
        const std::string e1 = replay.coinHigh() ? "Pale" : "pale";
        const std::string h = replay.coinHigh() ? "s4" : "s2";
        EXPECT_EQ(child.at(2), (std::pair<std::string, std::string>{e1, h}));
        EXPECT_EQ(child.at(6), child.at(2));
        EXPECT_EQ(state, replay.state);

        // Both sides alike: a coin decides.
        state = start;
        child.clear();
        inheritSkin({{6, {"pale", "s2"}}}, {{6, {"pale", "s3"}}}, c, state, child);
        Replay both{start};
        const std::string e = both.coinHigh() ? "s2" : "pale";
        const std::string h2 = both.coinHigh() ? "s3" : "pale";
        // Neither pick is pale here, so the two-tone path applies: gene 2 holds s2 and s3, while
        // gene 6 repeats one tone. The two genes cannot match, and the ordering coin below does
        // not apply.
        if (e != "pale" && h2 != "pale") {
            EXPECT_FALSE(child.at(6).first == child.at(6).second && child.at(2) == child.at(6));
            continue;
        }
        // A low roll keeps the first parent's pick in front; 50 or more puts the second parent's
        // pick there.
        const bool a = both.roll(100) < 50;
        const auto pair = a ? std::pair{e, h2} : std::pair{h2, e};
        EXPECT_EQ(child.at(2), pair);
        EXPECT_EQ(child.at(6), child.at(2));
    }
}

TEST(Genetics, UnknownSkinSetsOnlyThePassedPair) {
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        std::uint32_t state = seed;
        GeneMap child;
        inheritSkin({{2, {"odd", "odd"}}}, {{2, {"s1", "s1"}}}, catalog(), state, child);
        Replay replay{seed};
        // Both parents hold one allele twice, so these two picks have a known result but still
        // cost their draws. The third coin orders the pair, since "odd" has no number to compare.
        replay.skip(2);
        const auto expected = replay.coinHigh() ? std::pair<std::string, std::string>{"s1", "odd"}
                                                : std::pair<std::string, std::string>{"odd", "s1"};
        EXPECT_EQ(child.at(2), expected);
        EXPECT_FALSE(child.contains(6));
        EXPECT_EQ(state, replay.state);
    }
}

TEST(Genetics, FaceRegionsFollowTheirParent) {
    int nose = 0;
    constexpr int kTrials = 3000;
    for (int seed = 0; seed < kTrials; ++seed) {
        std::uint32_t state = static_cast<std::uint32_t>(seed) * 2246822519u;
        Replay replay{state};
        const std::uint32_t roll = replay.roll(100);
        GeneMap child;
        RegionChoices choices;
        inheritFaceRegions({}, {{5, {"nose,cheekbones,", ""}}}, state, child, &choices);
        const bool taken = child.at(5).first == "nose,";
        // Only the second parent has the nose, and it is followed on rolls 0 to 66, which is 67 of
        // 100 values. That is where the 0.67 below comes from.
        EXPECT_EQ(taken, roll <= 66);
        EXPECT_TRUE(child.at(5).first.empty() || taken);
        nose += taken;
        // Each choice is true when the first parent is followed. The names sharing a roll must
        // agree, although only nose can reach the child's gene here: the inherited "cheekbones"
        // never shows in the string.
        ASSERT_EQ(choices.size(), 8u);
        const char* names[] = {"nose", "brow", "mouth", "cheek", "eyes", "cheekbones", "jaw", "ears"};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(choices[i].first, names[i]);
        EXPECT_EQ(choices[0].second, !taken);
        EXPECT_EQ(choices[2].second, choices[3].second);
        EXPECT_EQ(choices[4].second, choices[5].second);
    }
    // The seeds are fixed, so the share is the same on each run; the tolerance only allows for
    // this sequence not hitting 0.67 exactly.
    EXPECT_NEAR(double(nose) / kTrials, 0.67, 0.03);
}

TEST(Genetics, FaceRegionsWithBothOrNeitherParentUseAnEvenRoll) {
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        std::uint32_t state = seed * 747796405u;
        Replay replay{state};
        std::string expected;
        // The first parent holds "eyes" (and "cheek" inside "cheekbones"), both hold "jaw".
        const GeneMap first{{5, {"eyes,jaw,cheekbones,", ""}}};
        const GeneMap second{{5, {"jaw,", ""}}};
        for (const char* region : {"nose", "brow", "mouth", "eyes", "jaw", "ears"}) {
            const bool afterSecond = replay.roll(100) >= 50;
            const std::string r = region;
            // Jaw comes out whichever parent is followed, so its roll shows only in the state.
            // Eyes need the first parent, a roll below 50. The other regions add nothing but still
            // cost a roll each. The string follows the order of the rolls.
            if ((r == "eyes" && !afterSecond) || r == "jaw") expected += r + ",";
        }
        GeneMap child;
        inheritFaceRegions(first, second, state, child, nullptr);
        EXPECT_EQ(child.at(5).first, expected) << seed;
        EXPECT_EQ(state, replay.state);
    }
}

// Gives every entry of a parent the same value, so the result depends only on the seed, the two
// values and the larger flag.
Personality personalityOf(std::uint32_t seed, bool larger, std::int16_t firstValue, std::int16_t secondValue) {
    std::uint32_t state = seed;
    return childPersonality([&](bool first, std::uint32_t) { return first ? firstValue : secondValue; }, state, larger);
}

TEST(Genetics, PersonalitySpendsItsBudget) {
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        for (const bool larger : {false, true}) {
            const Personality p = personalityOf(seed * 1664525u + 1013904223u, larger, 500, 300);
            ASSERT_EQ(p.size(), 5u);
            int sum = 0;
            for (const auto entry : personalityEntries) {
                ASSERT_TRUE(p.contains(entry));
                EXPECT_GE(p.at(entry), 0);
                EXPECT_LE(p.at(entry), 1000);
                // The inputs are multiples of 100 and the sums are too, so corrections to reach
                // the budget must also move in steps of 100.
                EXPECT_EQ(p.at(entry) % 100, 0);
                sum += p.at(entry);
            }
            if (larger) {
                EXPECT_GE(sum, 2500) << seed;
                EXPECT_LE(sum, 3500) << seed;
            } else {
                EXPECT_EQ(sum, 2500) << seed;
            }
        }
    }
}

TEST(Genetics, PersonalityTakesTheParentsValues) {
    // Draws: 5 for the shuffle, then per entry a choice (and a value roll when chance chooses).
    const std::uint32_t seed = 4242;
    Replay replay{seed};
    std::vector<std::uint32_t> remaining(personalityEntries.begin(), personalityEntries.end()), order;
    while (!remaining.empty()) {
        // The bound shrinks from 5 to 1 as entries are taken out. The last roll has only one
        // possible answer but still uses a draw.
        const auto at = replay.roll(static_cast<std::uint32_t>(remaining.size()));
        order.push_back(remaining[at]);
        remaining.erase(remaining.begin() + at);
    }
    std::map<std::uint32_t, int> expected;
    int left = 2500;
    for (const auto entry : order) {
        const auto choice = replay.roll(3);
        // Choice 0 takes the first parent's value, 1 the second's, and 2 rolls again for 100 to
        // 1000. Adding the entry number makes each parental value traceable: entry 5 gives 105 or
        // 205.
        int v = choice == 0 ? 100 + int(entry) : choice == 1 ? 200 + int(entry) : int(replay.roll(10) + 1) * 100;
        // Capping at what is left keeps the remainder from going below zero; once the budget is
        // spent, later entries get 0.
        v = std::min(v, left);
        expected[entry] = v;
        left -= v;
    }
    std::uint32_t state = seed;
    const Personality p = childPersonality(
        [](bool first, std::uint32_t entry) { return std::int16_t((first ? 100 : 200) + entry); }, state, false);
    // Values outside 400 to 600 stay unless no value in that band is left to raise.
    for (const auto& [entry, v] : expected)
        if (v < 400 || v > 600) {
            EXPECT_GE(p.at(entry), v) << entry;
        }
    // Exact values and state can be compared only when the first pass used up the whole budget.
    // Otherwise the remainder is still handed out, which raises values beyond this replay.
    if (left <= 0) {
        for (const auto& [entry, v] : expected) EXPECT_EQ(p.at(entry), v) << entry;
        EXPECT_EQ(state, replay.state);
    }
}

// The whole inheritance of one child from a fixed state, pinned: any change in the order of the
// draws changes a newborn's looks in saved games that replay the same sequence.
TEST(Genetics, ChildFromAFixedState) {
    const GeneMap mother{{1, {"black", "red"}}, {2, {"s2", "s2"}},   {3, {"brown", "blue"}}, {5, {"nose,eyes,", ""}},
                         {6, {"s4", ""}},       {7, {"m7a", "m7b"}}, {11, {"x", "y"}}};
    const GeneMap father{{1, {"blond", "blond"}},     {2, {"s1", "s3"}},   {3, {"blue", "blue"}},
                         {5, {"jaw,ears,brow,", ""}}, {7, {"f7a", "f7b"}}, {12, {"f12", "f12b"}}};
    std::uint32_t state = 20786;
    RegionChoices choices;
    // The mother's skin is s4 and s2, as gene 6 covers only the first slot of gene 2. The picks s4
    // and s1 go to gene 2, and the shown tone s1 lies on the edge of their range. Gene 11 is
    // dropped, and gene 12 has an empty slot because only the father carries it.
    const GeneMap child = childGenes(mother, father, catalog(), state, &choices);
    // Runs on from the state childGenes left behind, so a changed draw count in the genes also
    // changes the personality. The larger flag is why the values may add up to 2700 rather than
    // 2500.
    const Personality personality = childPersonality(
        [](bool first, std::uint32_t entry) { return std::int16_t(first ? entry * 100 : 1000 - entry * 100); }, state,
        true);
    std::string genes;
    for (const auto& [g, alleles] : child)
        genes += std::to_string(g) + "=" + alleles.first + "/" + alleles.second + ";";
    std::string regions;
    for (const auto& [name, first] : choices) regions += name + (first ? "1" : "2") + " ";
    std::string values;
    for (const auto& [entry, v] : personality) values += std::to_string(entry) + ":" + std::to_string(v) + " ";
    EXPECT_EQ(genes, "1=blond/black;2=s4/s1;3=blue/blue;5=nose,brow,/;6=s1/s1;7=f7b/m7b;12=f12b/;");
    // Read together with gene 5: nose follows the mother, who has it, and brow the father, who has
    // it. Eyes follow the father and jaw and ears the mother, who lack them, so only "nose,brow,"
    // remains.
    EXPECT_EQ(regions, "nose1 brow2 mouth1 cheek1 eyes2 cheekbones2 jaw1 ears1 ");
    EXPECT_EQ(values, "2:200 3:300 5:700 6:500 7:1000 ");
    EXPECT_EQ(signOfPersonality(personality), 10);
    EXPECT_EQ(state, 3425915611u);
}

TEST(Genetics, EachSignsRowGivesThatSignBack) {
    for (std::uint16_t sign = 1; sign <= 12; ++sign) {
        const Personality p = personalityOfSign(sign);
        ASSERT_EQ(p.size(), 5u);
        int sum = 0;
        for (const auto& [entry, v] : p) sum += v;
        EXPECT_EQ(sum, 2500) << sign;
        EXPECT_EQ(signOfPersonality(p), sign);
    }
    // Signs run from 1 to 12; a number outside that gives an empty map, not a default row.
    EXPECT_TRUE(personalityOfSign(0).empty());
    EXPECT_TRUE(personalityOfSign(13).empty());
    // Nothing at all lies nearest the rows of smallest norm: signs 4 and 11 tie, the lower wins.
    EXPECT_EQ(signOfPersonality({}), 4);
    // Equally far from signs 4 and 11 in every way: still the lower.
    Personality between = personalityOfSign(4);
    EXPECT_EQ(signOfPersonality(between), 4);
}

// One entry short must leave everything alone: no region string, no draw and no write. Entry 199,
// set in the next test, is the last index of a 200-entry list.
TEST(Genetics, NewCharacterDataNeedsTwoHundredEntries) {
    std::vector<std::int16_t> data(199, 7);
    std::uint32_t state = 77;
    EXPECT_EQ(initNewCharacterData(data, 5, state), "");
    EXPECT_EQ(state, 77u);
    EXPECT_EQ(data, std::vector<std::int16_t>(199, 7));
}

TEST(Genetics, NewCharacterDataOfAnotherSpecies) {
    for (std::uint32_t seed = 0; seed < 24; ++seed) {
        std::vector<std::int16_t> data(231, 0);
        // A nonzero entry 186 selects the other-species path. It makes a single draw, for the
        // sign, and returns no face regions; entry 6 staying 0 shows that the sign's personality
        // is not written.
        data[186] = 2;
        std::uint32_t state = seed * 22695477u;
        Replay replay{state};
        const auto sign = replay.roll(12) + 1;
        EXPECT_EQ(initNewCharacterData(data, -12, state), "");
        EXPECT_EQ(state, replay.state);
        const std::int16_t table[] = {97, 538, 324, 144, 360, 529, 298, 85, 390, 521, 162, 644};
        EXPECT_EQ(data[70], std::int16_t(sign));
        EXPECT_EQ(data[88], -12);
        EXPECT_EQ(data[199], table[sign - 1]);
        EXPECT_EQ(data[6], 0);
    }
}

TEST(Genetics, NewCharacterDataOfAPerson) {
    const std::int16_t entry46[] = {16, 1, 4, 2, 16, 32, 1, 4, 32, 4, 2, 32};
    for (std::uint32_t seed = 0; seed < 48; ++seed) {
        // The remainders by 2 and 3 combine freely, so the 48 seeds cover all four mixes of the
        // two flags. 16 in entry 58 is the first value that counts as grown, and 15 lies just
        // below it.
        const bool grown = seed % 2;
        const bool alternate = seed % 3 == 0;
        std::vector<std::int16_t> data(200, 0);
        data[58] = grown ? 16 : 15;
        data[65] = alternate ? 1 : 0;
        std::uint32_t state = seed * 22695477u + 1;
        Replay replay{state};
        const auto sign = static_cast<std::uint16_t>(replay.roll(12) + 1);
        std::string regions;
        // The sign is drawn first, then one roll for each row in table order. A region is added
        // when the roll reaches its threshold, so a higher threshold makes it rarer; entry 65
        // selects which threshold column is used.
        for (const auto& row : newRegionChances)
            if (replay.roll(100) >= (alternate ? row.thresholdWhenEntry65 : row.threshold))
                regions += std::string(row.region) + ",";
        EXPECT_EQ(initNewCharacterData(data, 321, state), regions);
        EXPECT_EQ(state, replay.state);
        EXPECT_EQ(data[70], std::int16_t(sign));
        EXPECT_EQ(data[88], 321);
        for (const auto& [entry, v] : personalityOfSign(sign)) EXPECT_EQ(data[entry], v);
        EXPECT_EQ(data[46], grown ? entry46[sign - 1] : 64);
        // Entries 47 to 51 are copies of the personality entries in the order 7, 2, 3, 6, 5, so
        // they must be filled after the sign's values are written.
        EXPECT_EQ((std::vector<std::int16_t>{data[47], data[48], data[49], data[50], data[51]}),
                  (std::vector<std::int16_t>{data[7], data[2], data[3], data[6], data[5]}));
        EXPECT_EQ(data[199], 0);
    }
}

TEST(Genetics, GenesOfDnaProperties) {
    // Keys are decimal: 1 to 15 name a gene's first allele, and the same number plus 2^28
    // (268435456) its second. So 268435457 is the second allele of gene 1, and 268435472 would be
    // gene 16, which is out of range. A leading zero is allowed, so "05" is gene 5 and "016" is
    // 16, not octal 14. Signs, trailing letters, empty keys and numbers too large for 32 bits are
    // skipped.
    const GeneMap genes = genesOfProperties({
        {"1", "black"},
        {"268435457", "blond"},
        {"016", "skipped"},
        {"3x", "skipped"},
        {"", "skipped"},
        {"-1", "skipped"},
        {"+2", "skipped"},
        {"99999999999", "skipped"},
        {"268435471", "second15"},
        {"268435472", "skipped"},
        {"05", "nose,"},
        {"15", "last"},
    });
    // Gene 15 gets its second allele before its first, so storing one must not clear the other. An
    // allele that was not given stays empty, as with gene 5.
    const GeneMap expected{{1, {"black", "blond"}}, {5, {"nose,", ""}}, {15, {"last", "second15"}}};
    EXPECT_EQ(genes, expected);
    EXPECT_EQ(geneAlleles(genes, 2), (std::pair<std::string, std::string>{"", ""}));
}

} // namespace
} // namespace ts2::sim

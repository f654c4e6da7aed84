/*
 * Checks how a Sim values what objects advertise. An interaction holds entries by age group and
 * motive, or by category and motive for pets; the Sim's person data picks the row and decides how
 * much of an entry's second number is added to the first. Around that come the scaling of entries
 * in place, an index of the lot's objects by category and motive, the choice of the most pressing
 * motives, and the score curves, which are parsed from text and picked by age and kind.
 */
#include "sim/autonomy/advertisements.hpp"

#include "../geometry_test_support.hpp"
#include "../table_code_source.hpp"
#include "sim/autonomy/happiness.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ts2::sim {
namespace {

ObjectType personType() { return test::typeOfKind(2); }

SimObject human(std::int16_t age, std::initializer_list<std::pair<std::size_t, std::int16_t>> words = {}) {
    SimObject sim;
    sim.type = personType();
    // Word 58 holds the age. The extra words are written after it, so a pair with index 58 would
    // replace it.
    sim.personData()[58] = age;
    for (const auto& [index, value] : words) sim.personData()[index] = value;
    return sim;
}

ttab::Advertisement ad(std::int16_t base, std::int16_t spread, std::uint16_t kind) {
    // An entry stores its numbers as unsigned 16-bit words. The cast keeps the bits of a negative
    // value, and a reader has to cast back to int16_t, as the scaling test does.
    return {static_cast<std::uint16_t>(base), static_cast<std::uint16_t>(spread), kind};
}

ttab::Interaction interactionWith(int group, int motive, ttab::Advertisement entry) {
    ttab::Interaction interaction;
    // Five age groups by sixteen motives, all left empty but one, so a lookup in the wrong row or
    // column shows up as 0.
    interaction.advertisements.assign(5, std::vector<ttab::Advertisement>(16));
    interaction.advertisements[static_cast<std::size_t>(group)][static_cast<std::size_t>(motive)] = entry;
    return interaction;
}

// With word 175 set, a Sim of 16 falls in group 0 like one of 40, whereas 17 without it falls in
// group 3. Word 186 marks a pet; the value 4, or none set, gives no category.
TEST(Advertisements, AgeGroupsAndPetCategories) {
    struct Case {
        std::int16_t age;
        std::int16_t grownUp;
        int group;
    };
    for (const auto& c :
         std::vector<Case>{{16, 1, 0}, {1, 0, 0}, {2, 0, 2}, {10, 0, 1}, {17, 0, 3}, {40, 0, 0}, {60, 0, 4}})
        EXPECT_EQ(human(c.age, {{175, c.grownUp}}).adAgeGroup(), c.group) << c.age;
    EXPECT_EQ(adCategoryOf(human(10, {{186, 2}})), 11);
    EXPECT_EQ(adCategoryOf(human(60, {{186, 3}})), 10);
    EXPECT_EQ(adCategoryOf(human(30, {{186, 1}})), 5);
    EXPECT_EQ(adCategoryOf(human(30, {{186, 4}})), std::nullopt);
    EXPECT_EQ(adCategoryOf(human(30)), std::nullopt);
}

TEST(Advertisements, HumanValues) {
    const auto adult = human(30, {{2, 700}, {9, 300}});
    // kind 0: (base + spread) / 1000
    EXPECT_FLOAT_EQ(adValue(interactionWith(0, 5, ad(40, 10, 0)), adult, 5), 0.05f);
    // kind 1 (word 2): (10 * 700 / 1000 + 40) / 1000
    EXPECT_FLOAT_EQ(adValue(interactionWith(0, 5, ad(40, 10, 1)), adult, 5), 0.047f);
    // kind 2 (word 2 inverted): (10 * 300 / 1000 + 40) / 1000
    EXPECT_FLOAT_EQ(adValue(interactionWith(0, 5, ad(40, 10, 2)), adult, 5), 0.043f);
    // kind 6: d = 1000 whatever the Sim
    EXPECT_FLOAT_EQ(adValue(interactionWith(0, 5, ad(40, 10, 6)), adult, 5), 0.05f);
    // kind 13 (word 9)
    EXPECT_FLOAT_EQ(adValue(interactionWith(0, 5, ad(40, 10, 13)), adult, 5), 0.043f);
    // unknown kind: d = 0
    EXPECT_FLOAT_EQ(adValue(interactionWith(0, 5, ad(40, 10, 40)), adult, 5), 0.04f);
    // a motive not advertised to humans, or another age group's entry
    EXPECT_EQ(adValue(interactionWith(0, 2, ad(40, 10, 0)), adult, 2), 0);
    EXPECT_EQ(adValue(interactionWith(4, 5, ad(40, 10, 0)), adult, 5), 0);
    const auto plus = adValuesPlus(interactionWith(0, 5, ad(40, 10, 0)), adult, std::array<float, 16>{});
    EXPECT_FLOAT_EQ(plus[5], 0.05f);
}

TEST(Advertisements, PetValuesByPersonality) {
    ttab::Interaction interaction;
    interaction.advertisementTables.assign(8, std::vector<std::vector<ttab::Advertisement>>(16));
    // Kind 30 reads two opposite bits of word 199. Bit 0 adds the whole spread, (10 + 20) / 1000 =
    // 0.03; bit 1 adds none, 0.01; with neither set half of it counts, 0.02. Category 5 is found
    // at table index 0.
    interaction.advertisementTables[0][5] = {ad(10, 20, 30)}; // category 5
    struct Case {
        std::int16_t word;
        float value;
    };
    for (const auto& c : std::vector<Case>{{0b01, 0.03f}, {0b10, 0.01f}, {0, 0.02f}})
        EXPECT_FLOAT_EQ(adValue(interaction, human(30, {{186, 1}, {199, c.word}}), 5), c.value) << c.word;
    EXPECT_EQ(petAdValue(interaction, human(30, {{186, 1}}), 13), 0);
}

TEST(Advertisements, ScalingSaturatesInsteadOfWrapping) {
    const auto adult = human(30);
    auto interaction = interactionWith(0, 5, ad(20000, 10, 0));
    interaction.advertisements[0][2] = ad(100, 0, 0);
    interaction.advertisements[1][5] = ad(100, 0, 0);
    // The calls work on the same stored entry one after another: 20000 × 1 stays, × 2 = 40000 is
    // held at 32767, and 32767 × -4 is held at -32768.
    multiplyAdValues(interaction, adult, 1.0f, 5);
    EXPECT_EQ(static_cast<std::int16_t>(interaction.advertisements[0][5].first), 20000);
    multiplyAdValues(interaction, adult, 2.0f, 5);
    EXPECT_EQ(static_cast<std::int16_t>(interaction.advertisements[0][5].first), 32767);
    multiplyAdValues(interaction, adult, -4.0f, 5);
    EXPECT_EQ(static_cast<std::int16_t>(interaction.advertisements[0][5].first), -32768);
    interaction.advertisements[0][5] = ad(300, 10, 0);
    // 20 lies past the sixteen motives and motive 5 is scaled all the same, so it does not select
    // a single motive. Only the first number changes, 300 × 0.5 = 150; the spread stays 10.
    multiplyAdValues(interaction, adult, 0.5f, 20);
    EXPECT_EQ(interaction.advertisements[0][5].first, 150);
    EXPECT_EQ(interaction.advertisements[0][5].second, 10);
    EXPECT_EQ(interaction.advertisements[0][2].first, 100); // motive 2 is never scaled
    EXPECT_EQ(interaction.advertisements[1][5].first, 100); // another age group
    // An infinite factor gives 0, not the upper limit. Converting a non-finite float straight to
    // an integer would be undefined behaviour.
    multiplyAdValues(interaction, adult, std::numeric_limits<float>::infinity(), 5);
    EXPECT_EQ(interaction.advertisements[0][5].first, 0);
}

TEST(Advertisements, IndexOfTheLotsObjects) {
    World world;
    auto table = std::make_shared<ttab::InteractionTable>();
    table->interactions.push_back(interactionWith(0, 5, ad(40, 0, 0)));
    // Base and spread are both zero, so this interaction is left out of the index. The next has
    // only a spread of 3 and is kept, which is why 0 and 2 are expected.
    table->interactions.push_back(interactionWith(0, 6, ad(0, 0, 0)));
    table->interactions.push_back(interactionWith(0, 5, ad(0, 3, 0)));
    test::TableCodeSource source;
    // The key pairs the 1 that newObject gets with the type's word 7.
    source.tables[{1, 9}] = table;
    ObjectType fridge;
    fridge.words.assign(64, 0);
    fridge.words[7] = 9;
    auto* a = world.newObject(1, fridge, 0);
    auto* hidden = world.newObject(1, fridge, 0);
    // An object has its own copy of the type, so this hides the second fridge and leaves the first
    // one listed.
    hidden->type.words[9] = 7;
    const auto index = buildAdIndex(world, source, std::nullopt);
    const auto entries = adIndexAt(index, 0, 5);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].object, a->id);
    EXPECT_EQ(entries[0].interactions, (std::vector<std::uint16_t>{0, 2}));
    EXPECT_TRUE(adIndexAt(index, 0, 6).empty());
    // This counts objects, not interactions: the fridge has two for motive 5 but counts once.
    EXPECT_EQ(adCounts(index, 0)[5], 1);
    EXPECT_EQ(adCounts(index, 13)[5], 0);
    EXPECT_TRUE(adIndexAt(buildAdIndex(world, source, 3), 0, 5).empty());
    world.markRemoved(*a);
    EXPECT_TRUE(adIndexAt(buildAdIndex(world, source, std::nullopt), 0, 5).empty());
}

TEST(Advertisements, ChoosingMotives) {
    std::array<float, 16> motives{};
    motives.fill(50);
    motives[7] = -20;
    motives[6] = -20;
    motives[13] = -90;
    std::array<std::int32_t, 16> counts{};
    counts.fill(1);
    // The lowest motives go first, and of the two at -20 the smaller number wins: 13 at -90, then
    // 6. The fourth argument masks motives out, so the next call moves on to 6 and 7.
    EXPECT_EQ(chooseMotives(motives, true, counts, 0, 2), (1u << 13) | (1u << 6));
    EXPECT_EQ(chooseMotives(motives, true, counts, 1u << 13, 2), (1u << 6) | (1u << 7));
    counts[6] = 0;
    // Motive 6 drops out because its count is 0. With the flag false 13 is not taken either,
    // though it is the lowest and has a count, which leaves 7.
    EXPECT_EQ(chooseMotives(motives, false, counts, 0, 1), 1u << 7);
}

TEST(HappinessCurves, TheSimsCurveListByAgeAndKind) {
    test::FakeCodeSource code;
    // The curves of a list carry the list's own number as y, so the y read back tells which list
    // was chosen. 653 is not filled, and the check for age 10 relies on that.
    for (std::uint16_t instance : {650, 651, 654, 655, 657, 664})
        for (std::size_t i = 0; i < 16; ++i)
            code.texts[{0x7FD46CD0, instance, i}] = "(0;" + std::to_string(instance) + ")";
    struct Case {
        SimObject sim;
        float first;
    };
    const std::vector<Case> cases{{human(2), 654},
                                  {human(1), 655},
                                  {human(16, {{175, 1}}), 651},
                                  {human(60), 650},
                                  {human(30, {{186, 1}}), 657},
                                  {human(30, {{84, 0x200}}), 664}};
    for (const auto& c : cases) {
        const auto curves = motiveCurvesOf(code, c.sim, 5);
        ASSERT_TRUE(curves);
        EXPECT_EQ((*curves)[3].at(0).y, c.first);
    }
    EXPECT_FALSE(motiveCurvesOf(code, human(10), 5)); // list 653 is missing
    auto own = human(30);
    // A type with a list number in word 51 takes that list from the group passed in, here 5,
    // instead of the shared list for its age.
    own.type.words[51] = 700;
    for (std::size_t i = 0; i < 16; ++i) code.texts[{5, 700, i}] = "(1;2)";
    EXPECT_EQ((*motiveCurvesOf(code, own, 5))[0].at(0).y, 2);
}

} // namespace
} // namespace ts2::sim

namespace ts2::sim {
namespace {

TEST(HappinessCurves, FuzzedCurveTextsGiveOrderedFinitePoints) {
    std::mt19937 random(9);
    // These characters can spell inf, nan and exponents such as 1e9, which number parsers may
    // accept; no such value may end up in a curve as a non-finite point.
    const std::string alphabet = "();-.0123456789einfa x";
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const std::size_t length = random() % 400;
        for (std::size_t k = 0; k < length; ++k) text.push_back(alphabet[random() % alphabet.size()]);
        const auto curve = parseScoreCurve(text);
        EXPECT_LE(curve.size(), 256u);
        for (std::size_t i = 0; i < curve.size(); ++i) {
            EXPECT_TRUE(std::isfinite(curve[i].x) && std::isfinite(curve[i].y));
            // Strictly rising, so two points with the same x must not both survive parsing.
            if (i > 0) EXPECT_LT(curve[i - 1].x, curve[i].x);
        }
        // Samples run from -250 to 249. The text can be empty, so a curve without points must give
        // a number too.
        EXPECT_FALSE(std::isnan(curveValue(curve, static_cast<float>(round) - 250.0f)));
    }
    std::string many;
    for (int i = 0; i < 300; ++i) many += "(" + std::to_string(i) + ";1)";
    EXPECT_EQ(parseScoreCurve(many).size(), 256u);
}

} // namespace
} // namespace ts2::sim

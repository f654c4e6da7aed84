/*
 * Checks the upkeep of a person's motives: the text curves that weigh them, their decay, their
 * pending changes and the mood worked out of them. The PersonUpdate tests build a person, write
 * raw person data words by index and drive the updater with explicit ticks or call mood directly.
 * Pending changes and the tick of the last mood are kept on the SimObject, so one updater can
 * serve two people in a test.
 */
#include "sim/autonomy/person_update.hpp"

#include "../fake_code_source.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ts2::sim {
namespace {

SimObject person() {
    SimObject sim;
    sim.type.words.assign(20, 0);
    sim.type.words[9] = 2;
    sim.personData();
    return sim;
}

TEST(ScoreCurves, ParseAndEvaluate) {
    // The second pair repeats x = 0 and adds no point of its own, so three texts give two points.
    const auto curve = parseScoreCurve("(0;0)(0;5)(10;10)");
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[1].x, 10);
    EXPECT_EQ(parseScoreCurve("( 1; 2)").size(), 1u);
    EXPECT_TRUE(parseScoreCurve("(1 ;2)").empty());
    EXPECT_TRUE(parseScoreCurve("(1;inf)").empty());
    EXPECT_EQ(parseScoreCurve("junk(5;1)x(2;3").size(), 1u);
    std::string many;
    // Counting down makes the text order the reverse of the sorted order, so the front shows which
    // texts were cut.
    for (int i = 300; i > 0; --i) many += "(" + std::to_string(i) + ";1)";
    const auto long_ = parseScoreCurve(many);
    ASSERT_EQ(long_.size(), 256u);
    EXPECT_EQ(long_.front().x, 45); // the first 256 texts are 300 down to 45
    const auto c = parseScoreCurve("(-100;-50)(0;0)(100;20)");
    EXPECT_FLOAT_EQ(curveValue(c, 0), 0);
    EXPECT_FLOAT_EQ(curveValue(c, 50), 10);
    EXPECT_FLOAT_EQ(curveValue(c, -200), -50);
    // NaN takes the first point's value, just as an input left of the curve does.
    EXPECT_FLOAT_EQ(curveValue(c, std::nanf("")), -50);
    EXPECT_FLOAT_EQ(curveValue(c, 1000), 20);
    EXPECT_FLOAT_EQ(curveValue({}, 3), 0);
}

TEST(PersonUpdate, RatesDecayWithTheirReduction) {
    auto sim = person();
    sim.personData()[93] = -2; // motive 7
    sim.personData()[219] = 50;
    sim.personData()[96] = -2; // motive 5
    sim.personData()[222] = 150;
    sim.personData()[100] = 3; // motive 0 has no reduction
    decayMotives(sim);
    EXPECT_FLOAT_EQ(sim.motives[7], -1 * 0.0013888889f);
    // A reduction of 150 percent would turn -2 into +1; the rate stops at 0 instead of changing
    // sign.
    EXPECT_FLOAT_EQ(sim.motives[5], 0);
    EXPECT_FLOAT_EQ(sim.motives[0], 3 * 0.0013888889f);
    EXPECT_EQ(motiveRateWord(15), 101);
    EXPECT_EQ(motiveRateWord(3), 0);
}

TEST(PersonUpdate, MotiveChangesStopAtTheirLimit) {
    PersonUpdate update(nullptr, false);
    auto sim = person();
    sim.motives[2] = 45;
    sim.motives[4] = 50;
    // Each change is motive, amount, limit: 45 + 5 stops at 48, while 50 is already past 48 and is
    // not pulled back.
    sim.motiveChanges = {{2, 5, 48}, {4, 5, 48}, {20, 1, 1}};
    update.update(sim, 1);
    EXPECT_FLOAT_EQ(sim.motives[2], 48);
    EXPECT_FLOAT_EQ(sim.motives[4], 50);
    EXPECT_EQ(sim.personWord(person::motiveUpdates), 1);
    sim.personData()[29] = 2;
    sim.motives[2] = 0;
    update.update(sim, 2);
    EXPECT_FLOAT_EQ(sim.motives[2], 0);
    EXPECT_EQ(sim.personWord(person::motiveUpdates), 2);
}

TEST(PersonUpdate, EverySixtyTicksTheMoodIsScored) {
    test::FakeCodeSource code;
    for (std::size_t i = 0; i < 16; ++i) code.texts[{kGlobalGroup, 551, i}] = "(-100;1)(100;1)";
    PersonUpdate update(&code, false);
    auto sim = person();
    sim.personData()[58] = 30;
    sim.motives[0] = 40;
    sim.motives[5] = 20;
    update.update(sim, 59);
    EXPECT_FLOAT_EQ(sim.motives[3], 0);
    update.update(sim, 60);
    EXPECT_EQ(sim.motiveUpdateTick, 60u);
    EXPECT_FLOAT_EQ(sim.motiveShadow[0], 40);
    // Every counted motive weighs 1: (40 + 20) over 12 motives.
    EXPECT_FLOAT_EQ(sim.motives[3], 5);
    EXPECT_FLOAT_EQ(sim.motives[4], 5);

    // A set with a missing string never scores.
    auto child = person();
    child.personData()[58] = 10;
    child.motives[0] = 40;
    // The child's last mood tick is still 0, so the 0 below comes from the absent texts and not
    // from waiting.
    update.update(child, 100);
    EXPECT_FLOAT_EQ(child.motives[3], 0);
}

TEST(PersonUpdate, CapsWithoutTablesHoldTheMoodAtZero) {
    test::FakeCodeSource code;
    for (std::size_t i = 0; i < 16; ++i) code.texts[{kGlobalGroup, 551, i}] = "(-100;1)(100;1)";
    PersonUpdate update(&code, true);
    auto sim = person();
    sim.personData()[58] = 30;
    sim.motives[0] = 60;
    // With the weights of the test above, 60 over 12 motives would give 5.
    update.mood(sim);
    EXPECT_FLOAT_EQ(sim.motives[3], 0);
}

} // namespace
} // namespace ts2::sim

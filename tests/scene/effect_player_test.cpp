/*
 * Runs the effect player through whole effect lifetimes: choosing a record and its parts, placing,
 * emitting, dying and being dropped. Effects are built in memory, played by name, started, and
 * then moved on by update with small time steps. The player and the caller share each effect, so a
 * test can look at it after every step, and whether a test still holds it decides if a finished
 * effect leaves the player's list. Changes of conditions, nested lifetimes and removal take hold
 * in update, so many checks come just after one.
 */
#include "scene/effect_player.hpp"

#include "effects_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::scene;
using namespace effectstest;

namespace {

// A player over a file, at light state 1 so that parts hold.
struct Played {
    // Has to stay ahead of the player, which is constructed from it.
    ts2::effects::EffectsFile file;
    EffectPlayer player;
    // With lit false the player stays at its starting light state, in which no part holds.
    explicit Played(const Builder& b, bool lit = true) : file(b.file()), player(file, 1) {
        if (lit) player.setLightState(1);
    }
};

// Nested effects stand in the player's own list, so one flat pass counts their particles once.
// Parts without an emitter, such as models and sequences, are passed over.
std::size_t particlesOf(const EffectPlayer& p) {
    std::size_t n = 0;
    for (const auto& e : p.effects)
        for (const auto& part : e->parts)
            if (part.emitter) n += part.emitter->particles.size();
    return n;
}

TEST(EffectPlayer, LightStateDecidesWhichPartsHoldAndScalesThem) {
    Builder b;
    auto& part = particleEffect(b, "spark", steady(10));
    // The part holds from state 2 up to but not including 5, and its rate climbs from 1 to 4 over
    // that range, by 1 per state.
    part.values.lightFirst = 2;
    part.values.lightEnd = 5;
    part.values.rateFirst = 1;
    part.values.rateLast = 4;
    Played p(b, false);
    auto effect = p.player.play("spark");
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->parts.empty()) << "no part holds before the first light state";

    p.player.setLightState(0.3f);
    EXPECT_EQ(p.player.light, 1.0f);
    EXPECT_TRUE(effect->parts.empty()) << "light 1 is below the part's range";
    // Light is kept just under 5, so that the whole part is 4 and still inside the part's range.
    p.player.setLightState(7);
    EXPECT_EQ(p.player.light, 4.9999f);
    EXPECT_EQ(p.player.lightWhole, 4);
    EXPECT_NEAR(p.player.lightFraction, 0.9999f, 1e-6f);
    ASSERT_EQ(effect->parts.size(), 1u) << "newly holding parts are made";

    // State 3 gives rate 2 and state 4 gives rate 3. The fraction 0.5 blends them to the 2.5 that
    // the emitter has after the update.
    p.player.setLightState(3.5f);
    const auto& held = effect->parts[0];
    EXPECT_FLOAT_EQ(held.rateNow, 2);
    EXPECT_FLOAT_EQ(held.rateNext, 3);
    effect->startEmitting(false);
    p.player.update(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(held.emitter->rateScale, 2.5f);
}

TEST(EffectPlayer, TheHighestLevelNotAboveThePlayersPlays) {
    Builder b;
    // Two records share a name and differ in rate, so the rate found later tells which of them the
    // parts were made from.
    particleEffect(b, "fire", steady(1));
    b.effects.back().level = 1;
    particleEffect(b, "fire", steady(2));
    b.effects.back().level = 3;
    particleEffect(b, "never", steady(1));
    b.effects.back().level = 0;
    Played p(b);
    auto fire = p.player.play("fire");
    ASSERT_TRUE(fire && fire->record);
    EXPECT_EQ(fire->record->level, 3);
    p.player.setEffectsLevel(2);
    ASSERT_TRUE(fire->record);
    EXPECT_EQ(fire->record->level, 1) << "changing the level finds the record anew";
    ASSERT_EQ(fire->parts.size(), 1u);
    // A rate of 1 shows that the parts were made again from the level-1 record and not left over
    // from level 3.
    EXPECT_EQ(fire->parts[0].emitter->block->rateCurve.values[0], 1);
    auto never = p.player.play("never");
    ASSERT_TRUE(never) << "the name is known";
    EXPECT_FALSE(never->record) << "a level-0 record is never played";
}

TEST(EffectPlayer, WeightedGroupsChooseOnePartByOneDraw) {
    Builder b;
    auto& e = b.effect("choice");
    // The weights add up to 65535, the largest 16-bit draw, so every draw lands on a part: 0 to
    // 30000 on the first and the rest on the second.
    for (std::uint16_t weight : {30000, 35535}) {
        auto part = Builder::part(1, b.add(steady(1)));
        part.values.group = 7;
        part.values.weight = weight;
        e.parts.push_back(part);
    }
    Played p(b);
    for (int round = 0; round < 20; ++round) {
        // The state is taken before playing, so the test can repeat the same draws and work out
        // which part must come up.
        const std::uint32_t before = p.player.random;
        auto effect = p.player.play("choice");
        ASSERT_EQ(effect->parts.size(), 1u);
        // One draw chooses, one more seeds the chosen part's emitter.
        EXPECT_EQ(p.player.random, xorshift(xorshift(before)));
        const bool first = (xorshift(before) & 0xFFFF) <= 30000;
        // Parts point into the record they came from, so comparing addresses tells which one was
        // chosen.
        EXPECT_EQ(effect->parts[0].record == &effect->record->parts[0], first);
    }
}

TEST(EffectPlayer, AnExclusivePartSkipsTheRestUntilOneEndsTheSkipping) {
    Builder b;
    auto& e = b.effect("menu");
    // The first part starts the skipping and the second is skipped. The third carries 0x10 as
    // well: it is skipped too but ends the skipping, so the fourth is made.
    const std::uint32_t flags[] = {0x8, 0, 0x18, 0};
    for (std::uint32_t f : flags) {
        auto part = Builder::part(1, b.add(steady(1)));
        part.flags = f;
        e.parts.push_back(part);
    }
    Played p(b);
    auto effect = p.player.play("menu");
    ASSERT_EQ(effect->parts.size(), 2u);
    EXPECT_EQ(effect->parts[0].record, &effect->record->parts[0]);
    EXPECT_EQ(effect->parts[1].record, &effect->record->parts[3]);
}

TEST(EffectPlayer, ConditionsStartAndStopParts) {
    Builder b;
    auto& e = b.effect("night");
    // The effect's mask is the union of the two part masks below.
    e.conditionMask = 0x801;
    for (std::uint32_t mask : {0x800u, 0x1u}) {
        auto part = Builder::part(1, b.add(steady(30, 5)));
        part.values.conditionMask = mask;
        part.values.conditionValue = mask;
        e.parts.push_back(part);
    }
    Played p(b);
    auto effect = p.player.play("night");
    effect->startEmitting(false);
    EXPECT_TRUE(effect->parts.empty());
    // Setting the conditions changes nothing by itself. The parts appear in the next update.
    p.player.requestedConditions = 0x801;
    p.player.update(0.5f, 0.5f);
    ASSERT_EQ(effect->parts.size(), 2u) << "both parts hold now and start";
    p.player.update(0.5f, 0.5f);
    EXPECT_GT(particlesOf(p.player), 0u);

    // Bit 1 going lets its part live out; bit 0x800 going takes its part away at once.
    p.player.requestedConditions = 0x800;
    // A step of no time applies the new conditions without ageing a particle, so parts can vanish
    // only because of the conditions.
    p.player.update(0, 0);
    ASSERT_EQ(effect->parts.size(), 2u);
    EXPECT_TRUE(effect->parts[1].emitter->emissionOver);
    // Two parts again, but others than before: the 0x800 part is gone, and a fresh part for bit 1
    // joins the old one that still has live particles.
    p.player.requestedConditions = 0x1;
    p.player.update(0, 0);
    ASSERT_EQ(effect->parts.size(), 2u) << "the part of bit 1 again, beside the one living out";
    for (const auto& part : effect->parts) EXPECT_EQ(part.record, &effect->record->parts[1]);
}

TEST(EffectPlayer, NestingEndsAtSixteenLevels) {
    Builder b;
    auto& e = b.effect("deeper");
    e.parts.push_back(Builder::part(0, 0, "deeper"));
    Played p(b);
    auto top = p.player.play("deeper");
    ASSERT_TRUE(top);
    // Depths 0 to 16 are allowed, which makes 17 effects. The one at depth 16 is made but gets no
    // parts.
    ASSERT_EQ(p.player.effects.size(), 17u);
    for (std::size_t i = 0; i < 17; ++i) EXPECT_EQ(p.player.effects[i]->depth, static_cast<std::int32_t>(i));
    EXPECT_TRUE(p.player.effects[16]->parts.empty());
    EXPECT_TRUE(p.player.effects[1]->nested);
    EXPECT_EQ(timesLogged("effects: effects inside effects go too deep (deeper)"), 1u);
    EXPECT_EQ(p.player.startNested("deeper", 17), nullptr);
}

TEST(EffectPlayer, ASelfNestingEffectThreeWideStopsAtTheMostEffects) {
    Builder b;
    auto& e = b.effect("wide");
    // Depth alone would allow some 3^16 effects, so here the limit on the number of effects has to
    // end the nesting.
    for (int i = 0; i < 3; ++i) e.parts.push_back(Builder::part(0, 0, "wide"));
    Played p(b);
    auto top = p.player.play("wide");
    ASSERT_TRUE(top);
    EXPECT_EQ(p.player.effects.size(), EffectPlayer::maxEffects);
    EXPECT_EQ(p.player.play("wide"), nullptr);
    EXPECT_EQ(timesLogged("effects: reached the most effects that may play at once"), 1u);
    // Starting and updating must also get through with the list full.
    top->startEmitting(false);
    p.player.update(1.0f / 30, 1.0f / 30);
}

TEST(EffectPlayer, MissingNamesAndUnheldDeadEffects) {
    Builder b;
    particleEffect(b, "once", burst(3, 0.1f));
    Played p(b);
    EXPECT_EQ(p.player.play("no such effect"), nullptr);
    EXPECT_EQ(p.player.play(""), nullptr);
    {
        // Unlike play, start gives an effect even for an unknown name, but one without a record.
        auto ghost = p.player.start("no such effect", 0);
        ASSERT_TRUE(ghost);
        EXPECT_FALSE(ghost->record);
        ghost->startEmitting(false);
        EXPECT_FALSE(ghost->emitting) << "an effect without a record never emits";
    }
    auto held = p.player.play("once");
    held->startEmitting(false);
    // The ghost is out of scope but still listed, since effects are dropped in update and not when
    // the last outside holder lets go.
    EXPECT_EQ(p.player.effects.size(), 2u);
    p.player.update(0.05f, 0.05f);
    EXPECT_EQ(p.player.effects.size(), 1u) << "the record-less effect goes once nobody holds it";
    // Half a second is well past the burst's life of 0.1.
    for (int i = 0; i < 10; ++i) p.player.update(0.05f, 0.05f);
    EXPECT_FALSE(held->emitting) << "its burst died out";
    EXPECT_EQ(p.player.effects.size(), 1u) << "held elsewhere, it stays";
    held.reset();
    p.player.update(0.05f, 0.05f);
    EXPECT_TRUE(p.player.effects.empty());
}

TEST(EffectPlayer, PersistentEffectsLiveWithoutLiveParts) {
    Builder b;
    // The flag 0x8 is the only difference between the two effects.
    particleEffect(b, "glow", burst(1, 0.1f), 0x8);
    particleEffect(b, "puff", burst(1, 0.1f));
    Played p(b);
    auto glow = p.player.play("glow");
    auto puff = p.player.play("puff");
    glow->startEmitting(false);
    puff->startEmitting(false);
    for (int i = 0; i < 10; ++i) p.player.update(0.05f, 0.05f);
    EXPECT_TRUE(glow->emitting);
    EXPECT_FALSE(puff->emitting);
    // The flag keeps an effect going between bursts but not past a stop.
    glow->stopEmitting(false);
    p.player.update(0.05f, 0.05f);
    EXPECT_FALSE(glow->emitting) << "stopped, a persistent effect ends once nothing lives";
}

TEST(EffectPlayer, TheBudgetScalesTheRate) {
    Builder b;
    particleEffect(b, "many", population(10000));
    particleEffect(b, "some", population(3000));
    Played p(b);
    auto a = p.player.play("many");
    auto c = p.player.play("many");
    a->startEmitting(false);
    c->startEmitting(false);
    p.player.update(0.1f, 0.1f);
    EXPECT_EQ(particlesOf(p.player), 20000u);
    // 20000 live particles halve the rate, while 3000 further down leave it at 1.
    EXPECT_FLOAT_EQ(p.player.factors.rateFactor, 0.5f);
    // Stopping with true takes the live particles away as well. Otherwise they would still be in
    // the count of 3000 below.
    a->stopEmitting(true);
    c->stopEmitting(true);
    auto s = p.player.play("some");
    s->startEmitting(false);
    p.player.update(0.1f, 0.1f);
    EXPECT_EQ(particlesOf(p.player), 3000u);
    EXPECT_FLOAT_EQ(p.player.factors.rateFactor, 1);
}

TEST(EffectPlayer, PlacementFlags) {
    Builder b;
    particleEffect(b, "kept", steady(1), 0x2000);
    particleEffect(b, "upright", steady(1), 0x400 | 0x100);
    particleEffect(b, "carried", steady(1), 0x20);
    Played p(b);
    EmitterPlace first, second;
    first.position = {1, 2, 3};
    second.position = {4, 5, 6};

    auto kept = p.player.play("kept");
    kept->startEmitting(false);
    // The first placement after a start is taken, and the next one is ignored until the effect is
    // started again.
    kept->place(first, {});
    kept->place(second, {});
    EXPECT_EQ(kept->currentPlace.position, first.position) << "placed while emitting, it stays";
    kept->startEmitting(false);
    kept->place(second, {});
    EXPECT_EQ(kept->currentPlace.position, second.position) << "restarted, it moves once";
    EXPECT_EQ(kept->parts[0].emitter->place.position, second.position);

    // Turned about x and z and scaled: only the turn about z and scale 1 are kept.
    EmitterPlace tilted;
    const float c = std::cos(0.5f), s = std::sin(0.5f), t = std::cos(0.3f), u = std::sin(0.3f);
    // The tilt about x is combined with the turn about z, so the test can tell whether the tilt
    // alone is removed and the 0.5 about z survives.
    tilted.rotation = rotate(turnAboutZ(0.5f), {1, 0, 0, 0, t, -u, 0, u, t});
    tilted.scale = 2;
    auto upright = p.player.play("upright");
    upright->place(tilted, {});
    EXPECT_EQ(upright->currentPlace.scale, 1);
    const auto& r = upright->currentPlace.rotation;
    EXPECT_NEAR(r[0], c, 1e-6f);
    EXPECT_NEAR(r[3], s, 1e-6f);
    EXPECT_NEAR(r[8], 1, 1e-6f);

    // The whole placement goes into the space: the particles follow the effect.
    auto carried = p.player.play("carried");
    carried->place(second, {});
    // The effect's own place stays at its default. If both held the position, it would be applied
    // twice.
    EXPECT_EQ(carried->currentPlace, EmitterPlace{});
    EXPECT_EQ(carried->space.position, second.position);
    EXPECT_EQ(carried->parts[0].emitterPlace.position, second.position);
}

TEST(EffectPlayer, CameraFacingEffectsTurnToTheCamera) {
    Builder b;
    particleEffect(b, "yawed", steady(1), 0x1);
    particleEffect(b, "facing", steady(1), 0x1 | 0x2);
    Played p(b);
    // The eye is on the x axis at 10. A yawed effect takes its heading from the second vector, +y,
    // which is a quarter turn from +x. The facing effect looks from (1, 0, 0) to the eye, which is
    // +x, and so stays unturned.
    p.player.setCamera({10, 0, 0}, {0, 1, 0}, {0, 0, 1});
    EmitterPlace at;
    at.position = {1, 0, 0};
    auto yawed = p.player.play("yawed");
    yawed->place(at, {});
    // Turned a quarter about z to the camera's heading, around the effect's own place.
    EXPECT_NEAR(yawed->space.rotation[1], -1, 1e-6f);
    EXPECT_NEAR(yawed->space.rotation[3], 1, 1e-6f);
    EXPECT_NEAR(yawed->space.point(at.position)[0], 1, 1e-6f);
    auto facing = p.player.play("facing");
    facing->place(at, {});
    // The first axis points at the eye.
    EXPECT_NEAR(facing->space.rotation[0], 1, 1e-6f);
    EXPECT_NEAR(facing->space.rotation[6], 0, 1e-6f);
    EXPECT_NEAR(facing->space.rotation[8], 1, 1e-6f) << "the third axis stays up";
}

TEST(EffectPlayer, DeathEffectsStartWhereParticlesDie) {
    Builder b;
    ParticleFields drop = burst(2, 0.25f);
    drop.deathEffect = "splash";
    particleEffect(b, "drop", drop);
    // The long life keeps the splashes in the list until they are counted, since nobody holds
    // them.
    particleEffect(b, "splash", burst(1, 10));
    Played p(b);
    auto effect = p.player.play("drop");
    EmitterPlace space;
    space.position = {100, 0, 0};
    EmitterPlace at;
    at.position = {0, 0, 5};
    effect->place(at, space);
    effect->startEmitting(false);
    for (int i = 0; i < 10; ++i) p.player.update(0.05f, 0.05f);
    std::size_t splashes = 0;
    for (const auto& e : p.player.effects) {
        if (e->name != "splash") continue;
        ++splashes;
        EXPECT_EQ(e->depth, 0);
        // The place is given inside the space of the dying particle's effect. It started at height
        // 5 and had moved on by its death, so 5.2 is not simply the emitter's place.
        EXPECT_NEAR(e->givenPlace.position[2], 5.2f, 0.06f) << "where the particle died";
        EXPECT_EQ(e->givenSpace.position, space.position);
    }
    EXPECT_EQ(splashes, 2u);
}

TEST(EffectPlayer, SequencesPlayTheirItemsInTurn) {
    Builder b;
    particleEffect(b, "a", steady(10, 0.1f));
    particleEffect(b, "b", steady(10, 0.1f));
    // Flag 0x1 makes the sequence start over after its last item.
    b.effect("both").parts.push_back(
        Builder::part(6, b.add(Builder::Sequence{{{0.5f, 0.5f, "a"}, {0.5f, 0.5f, "b"}}, 0x1})));
    b.effect("quick").parts.push_back(
        Builder::part(6, b.add(Builder::Sequence{{{0, 0, "a"}, {0, 0, "b"}, {0, 0, ""}, {1, 1, "a"}}, 0})));
    Played p(b);
    auto both = p.player.play("both");
    both->startEmitting(false);
    const SequencePlayer& s = *both->parts[0].sequence;
    std::vector<std::string> seen;
    // 1.6 seconds in steps of 0.1 cover three items of half a second and the start of a fourth: a,
    // b, a, b.
    for (int i = 0; i < 16; ++i) {
        p.player.update(0.1f, 0.1f);
        const std::string now = s.current ? s.current->name : "-";
        // Only changes are noted, so the list does not depend on how many updates an item lasts.
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "a", "b"})) << "looping every half second";
    EXPECT_EQ(s.current->depth, 1);

    // Items of no length still go one per update instead of starting the first one again.
    auto quick = p.player.play("quick");
    quick->startEmitting(false);
    const SequencePlayer& q = *quick->parts[0].sequence;
    std::vector<std::uint64_t> indices;
    for (int i = 0; i < 5; ++i) {
        p.player.update(0.01f, 0.01f);
        indices.push_back(q.index);
    }
    // The item with an empty name takes its turn at index 2 and plays nothing. The last item lasts
    // a second, so five steps of 0.01 end while it still runs.
    EXPECT_EQ(indices, (std::vector<std::uint64_t>{0, 1, 2, 3, 3}));
}

TEST(EffectPlayer, PartsThatArentPlayedAreLeftOut) {
    Builder b;
    auto& e = b.effect("odd");
    e.parts.push_back(Builder::part(10, b.add(Builder::Model{"big", 2, {1, 1, 1, 1}})));
    e.parts.push_back(Builder::part(10, b.add(Builder::Model{"plain", 1, {0.5f, 1, 1, 1}})));
    b.kind11 = {5, 4};
    e.parts.push_back(Builder::part(11, 0));
    e.parts.push_back(Builder::part(11, 1));
    e.parts.push_back(Builder::part(4, 0));
    e.parts.push_back(Builder::part(1, 99)); // no such block
    Played p(b);
    auto effect = p.player.play("odd");
    // Only the plain model of size 1 is left. Each of the other parts is dropped on its own and
    // does not stop the effect.
    ASSERT_EQ(effect->parts.size(), 1u);
    EXPECT_EQ(effect->parts[0].model->name, "plain");
    EXPECT_EQ(timesLogged("effects: a model of another size isn't played yet (big)"), 1u);
    EXPECT_EQ(timesLogged("effects: a part of block type 11 isn't played yet (odd)"), 1u);
    effect->setTint(0.5f, 1, 0.5f, 1);
    // The result fits the first tint value going to the fourth component and the other three to
    // the first three: 0.5, 1, 1, 1 times 1, 0.5, 1, 0.5.
    EXPECT_EQ(effect->parts[0].colour, (std::array<float, 4>{0.5f, 0.5f, 1, 0.5f}));
    effect->startEmitting(false);
    EXPECT_TRUE(effect->parts[0].modelShown);
    effect->stopEmitting(false);
    EXPECT_FALSE(effect->parts[0].modelShown) << "a model goes at once";
}

TEST(EffectPlayer, BadValuesPlayOnWithoutParticles) {
    Builder b;
    ParticleFields bad = steady(10);
    // One value that is not a number and, below, finite ones far too large: both must be caught
    // before particles are counted or made.
    bad.lifeMax = NAN;
    particleEffect(b, "bad", bad);
    ParticleFields huge = steady(1e30f, 1e30f);
    huge.materialName = "huge";
    particleEffect(b, "huge", huge);
    Played p(b);
    auto a = p.player.play("bad");
    auto c = p.player.play("huge");
    a->startEmitting(false);
    c->startEmitting(false);
    for (int i = 0; i < 5; ++i) p.player.update(0.1f, 0.1f);
    EXPECT_FALSE(a->parts[0].emitter->valid);
    EXPECT_FALSE(c->parts[0].emitter->valid);
    // Two different systems are bad, but the message comes once.
    EXPECT_EQ(timesLogged("effects: a particle system with values out of range makes no particles"), 1u);
    EXPECT_TRUE(c->parts[0].emitter->particles.empty());
}

TEST(EffectPlayer, ClearDetachesTheEffects) {
    Builder b;
    particleEffect(b, "spark", steady(10));
    Played p(b);
    auto held = p.player.play("spark");
    held->startEmitting(false);
    p.player.update(0.2f, 0.2f);
    // The test still holds the effect, so it outlives the player's list. Its link back to the
    // player has to be cut, or later calls would reach a player that no longer knows it.
    p.player.clear();
    EXPECT_TRUE(p.player.effects.empty());
    EXPECT_EQ(held->player, nullptr);
    // With no player behind it, the effect must still take every one of these calls, and it must
    // not be left emitting.
    held->place({}, {});
    held->startEmitting(true);
    held->stopEmitting(true);
    EXPECT_FALSE(held->emitting);
}

} // namespace

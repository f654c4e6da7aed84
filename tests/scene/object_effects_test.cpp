/*
 * Drives the object effects through a real effect player over a small built effects file holding
 * one burst and two steady effects. Each test starts, queues, stops or restores effects for
 * numbered objects, then looks at the running entries, the queue and the player's own list. Where
 * an object stands comes from a callback that reads a table the test edits between calls, so a
 * moved, hidden or vanished object shows at the next call that asks.
 */
#include "scene/object_effects.hpp"

#include "effects_fixture.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace ts2::scene;
using namespace effectstest;

namespace {

// The player is built from the file and the effects from the player. Members are initialised in
// declaration order, so these three must stay in this order.
struct Lot {
    ts2::effects::EffectsFile file;
    EffectPlayer player;
    ObjectEffects effects;
    std::map<std::int16_t, ObjectEffects::Where> places; // unknown objects are gone
    int asked = 0;

    // "puff" is a burst that ends by itself, which the queue tests wait for; "glow" and "balloon"
    // are steady and last until they are stopped.
    static Builder effectsFile() {
        Builder b;
        particleEffect(b, "glow", steady(10, 0.2f));
        particleEffect(b, "puff", burst(2, 0.2f));
        particleEffect(b, "balloon", steady(10, 0.2f));
        return b;
    }
    Lot() : file(effectsFile().file()), player(file, 1), effects(player) { player.setLightState(1); }
    // The callback looks the object up at call time and counts the call even when nothing is
    // found. It captures this, so it must not outlive the fixture.
    ObjectEffects::WhereFunction where() {
        return [this](std::int16_t id, const std::string&) {
            ++asked;
            const auto found = places.find(id);
            return found == places.end() ? ObjectEffects::Where{2, false, {}} : found->second;
        };
    }
    // Answer 3 is an object that can be placed. The tests overwrite it with 1 for a missing slot,
    // or 0 for one that can't be placed yet; an id not in the table gets 2.
    static ObjectEffects::Where at(float x, bool hidden = false) {
        ObjectEffects::Where w;
        w.answer = 3;
        w.hidden = hidden;
        w.place.position = {x, 0, 0};
        return w;
    }
    // Looks up with find, so asking never creates an entry. The key is ordered number, slot, name,
    // unlike the arguments here.
    const ObjectEffects::Running* entry(std::int16_t id, const std::string& name, const std::string& slot = "s",
                                        std::int32_t key = 0) {
        const auto o = effects.runningEffects.find(id);
        if (o == effects.runningEffects.end()) return nullptr;
        const auto e = o->second.find({key, slot, name});
        return e == o->second.end() ? nullptr : &e->second;
    }
    // One frame starts and expires by tick, then places, then advances the player by 0.05. The
    // caller's tick goes up by one per frame, so ten frames are ten ticks and 0.5 of player time.
    void frames(int n, std::uint64_t& now) {
        for (int i = 0; i < n; ++i) {
            effects.update(now++, where());
            effects.place(where());
            player.update(0.05f, 0.05f);
        }
    }
};

TEST(ObjectEffects, StartsOncePerKeyAndFollowsItsObject) {
    Lot lot;
    lot.places[1] = Lot::at(5);
    lot.effects.start(1, "glow", "s", 0, 2, false, false, lot.where());
    const auto* glow = lot.entry(1, "glow");
    ASSERT_TRUE(glow);
    // Copied out of the entry, because the entry is gone by the end of the test while the effect's
    // emitting flag is still read.
    const auto effect = glow->effect;
    EXPECT_TRUE(effect->emitting);
    EXPECT_FALSE(effect->hidden);
    EXPECT_EQ(effect->givenPlace.position[0], 5);
    const int asked = lot.asked;
    lot.effects.start(1, "glow", "s", 0, 2, false, false, lot.where());
    EXPECT_EQ(lot.asked, asked) << "the second start restarts the first without asking where";
    EXPECT_EQ(lot.player.effects.size(), 1u);

    lot.places[1] = Lot::at(7);
    lot.effects.place(lot.where());
    EXPECT_EQ(effect->givenPlace.position[0], 7);
    lot.places[1] = Lot::at(9, true);
    lot.effects.place(lot.where());
    EXPECT_TRUE(effect->hidden);
    EXPECT_EQ(effect->givenPlace.position[0], 7) << "hidden, it keeps its last place";
    lot.places[1].answer = 1; // its slot went
    lot.effects.place(lot.where());
    EXPECT_FALSE(effect->emitting);
    EXPECT_TRUE(lot.effects.runningEffects.empty());
}

TEST(ObjectEffects, WhereDecidesWhetherAStartIsMadeAndShown) {
    Lot lot;
    lot.places[1] = Lot::at(5);
    lot.places[1].answer = 1;
    lot.effects.start(1, "glow", "s", 0, 2, false, false, lot.where());
    EXPECT_FALSE(lot.entry(1, "glow")) << "a missing slot makes nothing";
    lot.places[1].answer = 0;
    lot.effects.start(1, "glow", "s", 0, 2, false, false, lot.where());
    ASSERT_TRUE(lot.entry(1, "glow"));
    const auto effect = lot.entry(1, "glow")->effect;
    EXPECT_TRUE(effect->hidden) << "made but not placeable yet";
    lot.places[1] = Lot::at(3);
    lot.effects.place(lot.where());
    EXPECT_FALSE(effect->hidden);
    EXPECT_EQ(effect->givenPlace.position[0], 3);
    lot.effects.start(2, "no such effect", "s", 0, 2, false, false, lot.where());
    EXPECT_FALSE(lot.entry(2, "no such effect"));
}

TEST(ObjectEffects, StopAllByKindSparesProtectedAndOtherKinds) {
    struct Case {
        std::uint8_t kind;
        std::vector<std::string> left;
    } cases[] = {{0, {"balloon"}}, {5, {"balloon", "glow"}}, {2, {"balloon", "puff"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        Lot lot;
        lot.places[1] = Lot::at(0);
        lot.effects.start(1, "glow", "s", 0, 2, false, false, lot.where());
        lot.effects.start(1, "balloon", "s", 0, 2, true, false, lot.where());
        // Starts at once although two effects already run: those were started directly and don't
        // hold up the queue.
        lot.effects.queueStart(1, "puff", "s", 0, false, false, 1, 100, "", -1, lot.where());
        lot.effects.stopAll(1, c.kind, true);
        std::vector<std::string> left;
        for (const auto& [key, r] : lot.effects.runningEffects[1]) left.push_back(key.name);
        EXPECT_EQ(left, c.left);
    }
}

TEST(ObjectEffects, StoppingNowOrLettingLiveOut) {
    Lot lot;
    lot.places[1] = Lot::at(0);
    lot.effects.start(1, "glow", "s", 4, 2, false, false, lot.where());
    lot.effects.start(1, "balloon", "s", 0, 2, false, false, lot.where());
    std::uint64_t now = 0;
    // Gives "glow" time to emit, so that something is left to live out when it is stopped.
    lot.frames(3, now);
    lot.effects.stop(1, "glow", "s", 4, false);
    ASSERT_TRUE(lot.entry(1, "glow", "s", 4)) << "living out";
    const auto running = lot.effects.running(1);
    ASSERT_EQ(running.size(), 1u) << "what lives out is not saved";
    EXPECT_EQ(running[0].effectName, "balloon");
    lot.frames(10, now);
    EXPECT_FALSE(lot.entry(1, "glow", "s", 4)) << "gone once it died";
    lot.effects.stop(1, "balloon", "s", 0, true);
    EXPECT_FALSE(lot.entry(1, "balloon"));
}

TEST(ObjectEffects, QueuedStartsPlayOneAtATimeByPriorityUntilTheyExpire) {
    Lot lot;
    lot.places[1] = Lot::at(0);
    lot.effects.queueStart(1, "puff", "s", 1, false, false, 10, 100, "", -1, lot.where());
    lot.effects.queueStart(1, "glow", "s", 2, false, false, 20, 100, "sparkle", 3, lot.where());
    // Has the highest priority, 30, but expires at tick 2, before "puff" has ended; so "glow" with
    // 20 is next.
    lot.effects.queueStart(1, "balloon", "s", 3, false, false, 30, 2, "", -1, lot.where());
    ASSERT_TRUE(lot.entry(1, "puff", "s", 1)) << "the first starts at once, though others rank higher";
    EXPECT_FALSE(lot.entry(1, "glow", "s", 2));
    EXPECT_EQ(lot.entry(1, "puff", "s", 1)->kind, 5);
    std::uint64_t now = 0;
    while (lot.entry(1, "puff", "s", 1)) lot.frames(1, now);
    ASSERT_GT(now, 2u);
    // The next waiting start is made by a frame's update, so one more frame is run after the one
    // that ended "puff".
    lot.frames(1, now);
    const auto* glow = lot.entry(1, "glow", "s", 2);
    ASSERT_TRUE(glow) << "then the highest that has not expired";
    EXPECT_EQ(glow->effect->materialOverride, "sparkle");
    EXPECT_EQ(glow->effect->firstFrame, 3);
    EXPECT_FALSE(lot.entry(1, "balloon", "s", 3)) << "expired";
    lot.effects.removeObject(1);
    EXPECT_TRUE(lot.effects.queued.empty());
}

TEST(ObjectEffects, ExpiredWaitingStartsGoWhileOnePlays) {
    Lot lot;
    lot.places[1] = Lot::at(0);
    // Steady, so it never gives up its turn: the starts queued behind it can leave only by
    // expiring.
    lot.effects.queueStart(1, "glow", "s", 0, false, false, 10, 1000, "", -1, lot.where());
    std::uint64_t now = 0;
    // A repeated command while a looping effect plays: each waits its ten ticks at most.
    for (int i = 0; i < 500; ++i) {
        // A new key each time keeps these apart as separate waiting starts.
        lot.effects.queueStart(1, "puff", "s", i + 1, false, false, 5, now + 10, "", -1, lot.where());
        lot.frames(1, now);
    }
    ASSERT_TRUE(lot.entry(1, "glow"));
    // A start queued at tick 499 expires at 509 and one from tick 489 at 499, so ten or eleven are
    // left after the last frame, not 500.
    EXPECT_LE(lot.effects.queued[1].size(), 12u);
}

TEST(ObjectEffects, SavedEffectsStartAgainWithTheirByte) {
    Lot lot;
    lot.places[1] = Lot::at(2);
    lot.effects.apply(1, ObjectEffects::Saved{"glow", "s", 9, 3, 7}, lot.where());
    const auto* glow = lot.entry(1, "glow", "s", 9);
    ASSERT_TRUE(glow);
    EXPECT_TRUE(glow->protectedFromStopAll);
    EXPECT_EQ(glow->savedFlag, 7);
    const auto running = lot.effects.running(1);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0], (ObjectEffects::Saved{"glow", "s", 9, 3, 7}));
    lot.effects.playOnce(1, "puff", "s", lot.where());
    EXPECT_EQ(lot.effects.running(1).size(), 1u) << "played once, nothing is remembered";
    // The restored "glow" and the "puff" played once are both in the player, though only "glow"
    // has a running entry.
    EXPECT_EQ(lot.player.effects.size(), 2u);
}

} // namespace

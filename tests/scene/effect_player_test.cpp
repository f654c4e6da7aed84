// The effect players as the game drives them: what plays, where, and when effects stop.

#include "scene/effect_player.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::scene::ObjectEffects;

ts2::effects::EffectsFile fileWith(std::initializer_list<const char*> names) {
    ts2::effects::EffectsFile file;
    for (const char* name : names) {
        ts2::effects::Effect e;
        e.level = 1;
        file.names[name].push_back(static_cast<std::uint32_t>(file.effects.size()));
        file.effects.push_back(e);
    }
    return file;
}

TEST(EffectPlayer, PlaysKnownEffectsAndKeepsItsZoomInRange) {
    const auto file = fileWith({"lotfx"});
    ts2::scene::EffectPlayer player(file, 7);
    EXPECT_FALSE(player.play("nothing"));
    auto lotfx = player.play("LotFX"); // names in any case
    ASSERT_TRUE(lotfx);
    lotfx->place(ts2::scene::Transform::fromPositionYaw(1, 2, 3, 0), 1);
    lotfx->startEmitting(false);
    EXPECT_TRUE(lotfx->placed && lotfx->emitting);
    for (const auto& [level, kept] : {std::pair{0.0f, 1.0f}, {3.5f, 3.5f}, {9.0f, 4.9999f}}) {
        player.setLightState(level);
        EXPECT_FLOAT_EQ(player.lightState(), kept);
    }
    player.update(0, 5); // at most a second a step
    EXPECT_DOUBLE_EQ(player.time, 1.0);
    player.clear();
    EXPECT_TRUE(player.playing().empty());
    EXPECT_TRUE(lotfx->finished);
}

TEST(ObjectEffects, OnePerSlotAndNameQueuedStartsAndGoneObjects) {
    const auto file = fileWith({"smoke", "sparks"});
    ts2::scene::EffectPlayer player(file, 1);
    ObjectEffects effects(player);
    std::map<std::int32_t, ObjectEffects::Where::Kind> kinds{{5, ObjectEffects::Where::Placed},
                                                             {6, ObjectEffects::Where::NotPlaced}};
    const auto where = [&](std::int32_t id, const std::string&) {
        ObjectEffects::Where w;
        if (const auto it = kinds.find(id); it != kinds.end()) w.kind = it->second;
        w.transform = ts2::scene::Transform::fromPositionYaw(static_cast<float>(id), 0, 0, 0);
        return w;
    };
    effects.start(5, "", "smoke", 0, 2);
    effects.start(5, "", "smoke", 0, 2); // one per object, slot and name
    effects.start(5, "", "unknown", 0, 2);
    effects.start(6, "top", "sparks", 0, 5 | 0x100);
    ASSERT_EQ(effects.running().size(), 2u);
    effects.setText(5, "", "smoke", "+100", 3);
    EXPECT_EQ(effects.running()[0].effect->text, "+100");
    effects.place(where);
    EXPECT_TRUE(effects.running()[0].effect->placed);
    EXPECT_TRUE(effects.running()[1].effect->hidden); // not placed
    // A stop of a kind keeps effects started to outlast it; a stop of all does not.
    effects.stopAll(6, 5);
    EXPECT_EQ(effects.running().size(), 2u);
    effects.stopAll(6, std::nullopt);
    EXPECT_EQ(effects.running().size(), 1u);
    // Queued starts run when their time has come, unless the effect runs already.
    effects.queueStart(5, "sparks", "", 0, 2, 1000, "pic", 1);
    effects.queueStart(5, "smoke", "", 0, 2, 1000, "", 0);
    effects.update(999, where);
    EXPECT_EQ(effects.queued().size(), 2u);
    effects.update(1000, where);
    EXPECT_TRUE(effects.queued().empty());
    ASSERT_EQ(effects.running().size(), 2u);
    EXPECT_EQ(effects.running()[1].effect->text, "pic");
    // A gone object's effects stop.
    kinds.erase(5);
    effects.place(where);
    EXPECT_TRUE(effects.running().empty());
    player.update(0, 0);
    EXPECT_TRUE(player.playing().empty());
}

} // namespace

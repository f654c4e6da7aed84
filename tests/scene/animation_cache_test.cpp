/*
 * Checks what the animation cache remembers: a missing animation, the events read from a loaded
 * one, and one binding for each rig, name and flag value. Entries are put straight into the
 * cache's map, so no animation file has to be written.
 */
#include "scene/animation_cache.hpp"

#include "scene_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;

TEST(AnimationCache, MissingOnceNullRigAndBindings) {
    scenetest::FixtureInstall install;
    install.write({});
    Assets assets(install.install());
    AnimationCache cache(assets);
    EXPECT_EQ(cache.animation("a2o-missing"), nullptr);
    // The failed lookup leaves a null entry, so the map holds one name, and the queries below must
    // cope with it.
    EXPECT_EQ(cache.animations.size(), 1u);
    EXPECT_FALSE(cache.length("a2o-missing"));
    EXPECT_FALSE(cache.rootRotation("a2o-missing", 0));
    auto rig = std::make_shared<Rig>();
    rig->bones.push_back(Bone{.name = "root_rot"});
    EXPECT_EQ(cache.rigAnimation(nullptr, "walk", 0), nullptr);
    EXPECT_TRUE(cache.rigAnimations.empty());

    // An animation already loaded: events by frame, two bindings for two flag values.
    auto walk = std::make_shared<ts2::anim::Animation>();
    walk->length = 30;
    walk->partKinds = {7, 9};
    walk->events = {{10, 1005, "event=4"}, {3, 1014, "sound_name=step;"}, {10, 1005, "event=2"}};
    cache.animations["walk"] = walk;
    // Both events lie on frame 10 and keep their order in the list, 4 before 2; the sound event is
    // left out.
    EXPECT_EQ(cache.numberedEvents("walk"), (std::vector<std::pair<float, int>>{{10, 4}, {10, 2}}));
    EXPECT_EQ(cache.soundEvents("walk"), (std::vector<std::pair<float, std::string>>{{3, "step"}}));
    EXPECT_EQ(cache.eventFrame("walk", 2), 10);
    EXPECT_TRUE(cache.hasCode("walk", 9));
    EXPECT_EQ(cache.rootRotation("walk", 0), 0.0f);
    const auto plain = cache.rigAnimation(rig, "walk", 0);
    const auto mirrored = cache.rigAnimation(rig, "walk", 1);
    ASSERT_TRUE(plain && mirrored);
    EXPECT_NE(plain, mirrored);
    EXPECT_EQ(cache.rigAnimation(rig, "walk", 0), plain);
    // The entry keeps the rig alive, so its address can't be taken by another rig.
    std::weak_ptr<const Rig> weak = rig;
    // Drops the test's own pointer, so the rig now lives only through the cache.
    rig.reset();
    EXPECT_FALSE(weak.expired());
}

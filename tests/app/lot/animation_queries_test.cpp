/*
 * Checks that a clip takes its name, length and type code from the animation and its five motion
 * figures from the first header values in order, with NaN and infinity read as 0.
 */
#include "app/lot/animation_queries.hpp"

#include <gtest/gtest.h>

#include <cmath>

TEST(AnimationQueries, HeaderFiguresAndKind) {
    ts2::anim::Animation a;
    a.length = 1234;
    a.typeCode = 101;
    a.headerValues = {1.5f, 0.25f, NAN, 0.0016f, INFINITY, 9, 1, 3};
    const auto clip = app::locoClipOf("a-male-walk-alt1-normal", a);
    EXPECT_EQ(clip.name, "a-male-walk-alt1-normal");
    EXPECT_EQ(clip.duration, 1234.0f);
    EXPECT_EQ(clip.distance, 1.5f);
    EXPECT_EQ(clip.phase, 0.25f);
    EXPECT_EQ(clip.velocity, 0.0f);
    EXPECT_EQ(clip.speed, 0.0016f);
    EXPECT_EQ(clip.turn, 0.0f);
    EXPECT_EQ(clip.kind, 101);
}

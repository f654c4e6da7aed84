/*
 * Fixes the numbers and text that animation lookup relies on: the list code for an age, the kind
 * read from a bracketed suffix, the trimmed base name, overlay ids and age prefixes. The tests
 * share no state; each passes literal values to free functions and compares the results.
 */
#include "content/animation_naming.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace ts2::content;

TEST(AnimationNaming, AgeCodeReplacesOnlyTheAdultList) {
    EXPECT_EQ(animationAgeCode(130, 60), 130);
    struct Case {
        std::int16_t age;
        std::uint8_t list;
    };
    // The ages sit on both sides of each band edge: 51 still gives 139 while 50 gives 129, and 1
    // and -3 both fall into the lowest band, 145.
    for (const Case c : {Case{60, 139}, Case{51, 139}, Case{50, 129}, Case{19, 129}, Case{18, 138}, Case{16, 138},
                         Case{15, 130}, Case{3, 130}, Case{2, 137}, Case{1, 145}, Case{-3, 145}}) {
        EXPECT_EQ(animationAgeCode(129, c.age), c.list) << c.age;
    }
    EXPECT_EQ(animationAgeCode(129, animationAgeFromFlags(16)), 139);
    EXPECT_EQ(animationAgeFromFlags(1), 2);
    EXPECT_EQ(animationAgeFromFlags(2), 3);
    EXPECT_EQ(animationAgeFromFlags(4), 16);
    EXPECT_EQ(animationAgeFromFlags(32), 0);
    EXPECT_EQ(animationAgeFromFlags(8), 19);
}

TEST(AnimationNaming, KindOfSuffix) {
    struct Case {
        const char* name;
        int kind;
    };
    // A name without a closed suffix at its very end gives 1, so the trailing space in "walk(idle)
    // " matters. A suffix that is closed but unknown gives 0, as do two in a row.
    for (const Case c :
         {Case{"a2o-sit (Idle)", 4}, Case{"walk(facial idle)", 8}, Case{"walk(Facial  Idle)", 0}, Case{"walk()", 0},
          Case{"walk(idle) ", 1}, Case{"x(carry)(idle)", 0}, Case{"", 1}, Case{"walk)", 1}, Case{"w(CARRY)", 3},
          Case{"w(facialidle)", 8}, Case{"w(receptivity)", 9}, Case{"w(animation)", 2}, Case{"w(gesture)", 5},
          Case{"w(reaction)", 6}, Case{"w(facial)", 7}}) {
        EXPECT_EQ(animationKindOf(c.name), c.kind) << c.name;
    }
}

TEST(AnimationNaming, BaseName) {
    // Spaces are trimmed but tabs stay, and an unclosed bracket belongs to the name.
    EXPECT_EQ(animationBaseName("  sit (idle)"), "sit");
    EXPECT_EQ(animationBaseName("sit("), "sit(");
    EXPECT_EQ(animationBaseName("   "), "");
    EXPECT_EQ(animationBaseName("\tsit "), "\tsit");
}

TEST(AnimationNaming, OverlayListsAndAgePrefixes) {
    EXPECT_EQ(overlayAnimationId(0, 30), 134);
    EXPECT_EQ(overlayAnimationId(5, 10), 134);
    EXPECT_EQ(overlayAnimationId(-1, 10), 134);
    EXPECT_EQ(overlayAnimationId(0, 51), 400);
    EXPECT_EQ(overlayAnimationId(1, 30), 405);
    EXPECT_EQ(overlayAnimationId(2, 17), 407);
    EXPECT_EQ(overlayAnimationId(3, 0), 408);
    EXPECT_EQ(overlayAnimationId(0, -2), 404);
    EXPECT_EQ(agePairPrefix(51, 2), "e2p-");
    EXPECT_EQ(agePairPrefix(-1, 18), "b2t-");
    EXPECT_EQ(agePairPrefix(30, 5), "a2c-");
}

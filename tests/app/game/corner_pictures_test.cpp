/*
 * Checks which source decides the corner picture seed: a seed in the options, else a fixed one for
 * scripted shots, else the clock.
 */
#include "app/game/corner_pictures.hpp"

#include <gtest/gtest.h>

TEST(CornerPictures, TheSeedFollowsTheRunsSeedThenAScriptedPictureThenTheClock) {
    app::MenuOptions played;
    // Only the clock's low 32 bits are kept: 0x123456789 gives 0x23456789.
    EXPECT_EQ(app::cornerPictureSeed(played, 0x1'2345'6789ull), 0x2345'6789u);
    EXPECT_NE(app::cornerPictureSeed(played, 1), app::cornerPictureSeed(played, 2));
    app::MenuOptions scripted;
    scripted.shot = "menu.png";
    EXPECT_EQ(app::cornerPictureSeed(scripted, 1), app::cornerPictureSeed(scripted, 0x9999'0000'1234ull));
    for (app::MenuOptions* o : {&played, &scripted}) {
        o->seed = 77;
        EXPECT_EQ(app::cornerPictureSeed(*o, 5), 77u);
        EXPECT_EQ(app::cornerPictureSeed(*o, 6), 77u);
    }
}

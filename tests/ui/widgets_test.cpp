/*
 * Checks the arithmetic behind the widgets without a window: animation frames at given
 * milliseconds, the layout, hit test and paging of a pie menu, the movement of a scroll bar and
 * the turned cursor picture. The inputs are literal sizes and times, so an expected value can be
 * followed by hand. The scroll bar test drives one bar from start to end, so each step there
 * relies on the position the one before it left.
 */
#include "ui/widgets.hpp"

#include <gtest/gtest.h>

namespace {

namespace ui = ts2::ui;

TEST(FrameAnimation, StripWithAFirstHold) {
    ui::FrameAnimation a({"kFirstFrameHold=500", "kFrameRate=10", "kType=kPixelStrip", "noise"}, 320, 32, 30);
    EXPECT_EQ(a.type, 1u);
    EXPECT_EQ(a.frameCount, 10);
    EXPECT_EQ(a.frameMs, 100);
    // A 500 ms hold at 100 ms a frame is 5 extra steps, and with the 10 frames of the strip the
    // cycle is 15.
    EXPECT_EQ(a.firstHoldFrames, 5);
    EXPECT_EQ(a.cycle, 15);
    ASSERT_TRUE(a.restart(0));
    EXPECT_EQ(a.startFrame, 5);
    // The first pass starts at step 5, past the hold. At 1000 ms step 15 wraps to 0, and steps 0
    // to 5 all show frame 0, so frame 1 comes back only at 1600.
    const std::vector<std::pair<unsigned, int>> times{{0, 0}, {100, 1}, {900, 9}, {1000, 0}, {1599, 0}, {1600, 1}};
    for (const auto& [t, frame] : times) EXPECT_EQ(a.frameAt(t).frame, frame) << t;
}

TEST(FrameAnimation, KeysAndEnds) {
    ui::FrameAnimation a({"kPingPong=TRUE", "kFrameRate=fast", "kLoopCount=1", "kHideWhenDone=yes"}, 64, 32, 30);
    EXPECT_TRUE(a.pingPong);
    EXPECT_FALSE(a.hideWhenDone);
    EXPECT_EQ(a.frameRate, 30u);
    ASSERT_TRUE(a.restart(0));
    EXPECT_TRUE(a.frameAt(10000).finished);
    ui::FrameAnimation one({}, 32, 32, 30);
    // A 32 by 32 picture holds a single frame, so there is nothing to start.
    EXPECT_FALSE(one.restart(0));
    EXPECT_EQ(one.fadeAlpha(0), 255);
    ui::FrameAnimation fade({"kType=kAlphaFade", "kDuration=50"}, 96, 32, 30);
    EXPECT_EQ(fade.fadeAlpha(1), 127);
    fade.restart(0);
    EXPECT_TRUE(fade.frameAt(100).finished);
}

TEST(Pie, KindsLayoutAndPointer) {
    const auto four = ui::layoutPie(400, 300, {40, 40, 40, 40}, 0, 60, 42, 800, 600, {});
    std::vector<int> kinds;
    for (const auto& b : four.items) kinds.push_back(b.kind);
    EXPECT_EQ(kinds, (std::vector<int>{1, 3, 5, 7}));
    const auto three = ui::layoutPie(400, 300, {40, 40, 40}, 0, 60, 42, 800, 600, {});
    kinds.clear();
    for (const auto& b : three.items) kinds.push_back(b.kind);
    // With three items the bottom place, kind 5, stays free.
    EXPECT_EQ(kinds, (std::vector<int>{1, 3, 7}));
    EXPECT_FALSE(ui::pieItemAt(four, 420, 300)) << "near the centre";
    EXPECT_EQ(ui::pieItemAt(four, 450, 370), 2u) << "below and right: the bottom item by direction";
    EXPECT_EQ(ui::pieItemAt(four, 400, 230), 0u);
    const auto edge = ui::layoutPie(5, 5, {40, 40}, 0, 60, 42, 800, 600, {});
    EXPECT_GE(edge.left, 1);
    EXPECT_GE(edge.top, 1);
    EXPECT_EQ(ui::pieLabelBox(100, 100, 50, 20, 0).width, 82);
    EXPECT_EQ(ui::pieItemBox(2, 100, 100, 50, 20, 0).left, 86);
}

TEST(Pie, Pages) {
    struct Case {
        std::size_t count, first, wantFirst, shown, next;
        bool paged;
    };
    // Up to 12 items share one page. From 13 on a page shows 11, so the second page holds 2 and
    // its next wraps to 0.
    for (const Case& c :
         std::vector<Case>{{12, 0, 0, 12, 0, false}, {13, 0, 0, 11, 11, true}, {13, 11, 11, 2, 0, true}}) {
        const auto p = ui::piePage(c.count, c.first);
        EXPECT_EQ(p.first, c.wantFirst);
        EXPECT_EQ(p.shown, c.shown);
        EXPECT_EQ(p.next, c.next);
        EXPECT_EQ(p.paged, c.paged);
    }
}

TEST(ScrollBar, StepsDragsAndRepeats) {
    ui::ScrollBar bar;
    bar.setLength(100);
    bar.setRange(50, 10);
    EXPECT_EQ(bar.range, 40);
    EXPECT_EQ(bar.pages, 6);
    EXPECT_FALSE(bar.press(5, 0)) << "up at position 0";
    bar.release(5);
    EXPECT_TRUE(bar.press(95, 1000));
    EXPECT_EQ(bar.position(), 1);
    // The press came at 1000, and a held button repeats only once more than 200 ms have passed.
    EXPECT_FALSE(bar.repeat(1200));
    EXPECT_TRUE(bar.repeat(1201));
    EXPECT_EQ(bar.position(), 2);
    bar.release(95);
    // This step moves by a whole page of 6, from 2 to 8.
    EXPECT_TRUE(bar.step(4));
    EXPECT_EQ(bar.position(), 8);
    bar.pressed = 5;
    bar.dragThumb(0);
    EXPECT_EQ(bar.position(), 0);
    EXPECT_EQ(bar.thumbOffset(), 16);
    bar.dragThumb(1000);
    EXPECT_EQ(bar.thumbOffset(), 100 - 32);
    EXPECT_EQ(bar.position(), 40);
    bar.setLength(30);
    EXPECT_EQ(bar.length, 49);
}

TEST(RotatedCursor, ZeroAngleKeepsTheMask) {
    std::vector<std::uint8_t> mask(1024, 0);
    for (int i = 0; i < 10; ++i) mask[static_cast<std::size_t>(5 * 32 + i)] = 200;
    mask[31] = 255;
    const auto p = ui::rotatedCursorPicture(mask, 0.0f);
    ASSERT_EQ(p.width, 32);
    EXPECT_EQ(p.rgba[(5 * 32 + 3) * 4], 200);
    EXPECT_EQ(p.rgba[(5 * 32 + 3) * 4 + 3], 255);
    EXPECT_EQ(p.rgba[(6 * 32 + 3) * 4 + 3], 0);
    EXPECT_EQ(p.rgba[31 * 4], 254) << "column 31 only through interpolation";
    const auto turned = ui::rotatedCursorPicture(mask, 3.14159265f);
    // Half a turn takes row 5, column 3 to row 26, column 28.
    EXPECT_EQ(turned.rgba[((31 - 5) * 32 + (31 - 3)) * 4 + 3], 255);
    EXPECT_EQ(ui::rotatedCursorPicture({1, 2, 3}, 0).rgba[3], 0);
}

} // namespace

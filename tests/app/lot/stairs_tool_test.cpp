// The stairs tool's preview delay on a fake clock, and the green sound of its preview, once per
// new target tile.

#include "app/lot/stairs_tool.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::content::StairTile;

TEST(StairsToolTimer, APreviewIsDue250MsAfterTheFirstMoveAndNotWhileTheButtonIsHeld) {
    app::StairsToolState tool;
    std::uint64_t now = 1000;
    // The lambda holds now by reference, so a plain assignment to now moves the tool's time on
    // with no real waiting.
    tool.clock = [&now] { return now; };
    EXPECT_FALSE(app::stairPreviewDue(tool, false)) << "nothing moved";
    EXPECT_FALSE(app::stairPreviewDue(tool, true));
    now = 1200;
    EXPECT_FALSE(app::stairPreviewDue(tool, true)) << "a later move keeps the first move's time";
    now = 1249;
    EXPECT_FALSE(app::stairPreviewDue(tool, false));
    now = 1250;
    EXPECT_TRUE(app::stairPreviewDue(tool, false));
    EXPECT_FALSE(app::stairPreviewDue(tool, false)) << "due once";

    // A new wait starts at 1250 and would be over at 1500. At 2000 it is long overdue, yet the
    // held button puts it off without dropping it, so the first call after the release answers
    // true.
    EXPECT_FALSE(app::stairPreviewDue(tool, true));
    tool.held = true;
    now = 2000;
    EXPECT_FALSE(app::stairPreviewDue(tool, false)) << "held: it waits";
    tool.held = false;
    EXPECT_TRUE(app::stairPreviewDue(tool, false));
}

TEST(StairsToolTimer, TheGreenSoundPlaysOncePerNewTargetTile) {
    app::StairsToolState tool;
    const StairTile a{4, 2, 0}, b{5, 2, 0};
    EXPECT_TRUE(app::takeGreenTarget(tool, true, a));
    EXPECT_FALSE(app::takeGreenTarget(tool, true, a));
    EXPECT_TRUE(app::takeGreenTarget(tool, true, b));
    // This clears the remembered tile b, so the same b counts as new in the next call.
    EXPECT_FALSE(app::takeGreenTarget(tool, false, std::nullopt));
    EXPECT_TRUE(app::takeGreenTarget(tool, true, b)) << "a bad preview forgets the target";
}

} // namespace

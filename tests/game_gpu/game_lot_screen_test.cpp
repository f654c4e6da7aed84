// The lot screen the player sees on the sample's lot 1, read from the interface's own sprite list:
// the clock and funds captions, a meter per motive in the palette row of the Sim's motive, a
// portrait per household Sim and the queued interactions' icons; the console's "maxMotives" and
// "setHour 18", typed with the game's own keys, show at once.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "app/notification_stack.hpp"
#include "content/picture_ops.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace game_test {
namespace {

// The screen's sprites of this frame.
std::vector<ts2::ui::Sprite> drawnSprites(ts2::ui::Screen& screen) {
    std::vector<ts2::ui::Sprite> out;
    screen.draw(0.0, out);
    return out;
}

// A shown window's picture or caption, or one of its children's, is among the sprites, over the
// window's rectangle.
bool drawn(const ts2::ui::Screen& screen, const std::vector<ts2::ui::Sprite>& sprites, int window) {
    if (!screen.window(window) || !screen.isShown(window)) return false;
    std::vector<int> pictures;
    std::vector<int> open{window};
    while (!open.empty()) {
        const int w = open.back();
        open.pop_back();
        if (!screen.isShown(w)) continue;
        for (const int p : {screen.window(w)->picture, screen.window(w)->textPicture})
            if (p >= 0) pictures.push_back(p);
        for (const int child : screen.children(w)) open.push_back(child);
    }
    const auto [x, y] = screen.screenPosition(window);
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fx1 = static_cast<float>(x + screen.width(window)), fy1 = static_cast<float>(y + screen.height(window));
    return std::any_of(sprites.begin(), sprites.end(), [&](const ts2::ui::Sprite& s) {
        const bool own = std::find(pictures.begin(), pictures.end(), s.picture) != pictures.end();
        return own && s.x1 > fx && s.x0 < fx1 && s.y1 > fy && s.y0 < fy1;
    });
}

class LotScreenTest : public GameTest {
protected:
    void runCommand(const std::string& line) {
        Event open = key(Key::C);
        open.shift = open.ctrl = true;
        game->handleEvent(open);
        ASSERT_TRUE(game->cheatConsole.isOpen);
        game->handleEvent(typed(line));
        game->handleEvent(key(Key::Return));
        game->frame();
        game->frame();
    }
    // Each meter row of the selected Sim's panel shows the palette row its motive asks for; after
    // "maxMotives" every raised motive (all but the room's, which the room makes) takes the last.
    void expectMetersFollowMotives(const app::LotLife& life, bool raised) {
        const app::MotivesPanel& panel = game->lotUi.simPanel.motives;
        ASSERT_GE(panel.shownLayout, 0);
        const auto& rows = panel.layouts[static_cast<std::size_t>(panel.shownLayout)].rows;
        ASSERT_EQ(rows.size(), 8u) << "a meter per motive of a grown Sim";
        const auto motives = life.motivesOf(life.selectedSim());
        const int paletteRows = static_cast<int>(panel.palette.height);
        ASSERT_GT(paletteRows, 1);
        const auto sprites = drawnSprites(game->screen);
        int top = 0;
        for (const auto& row : rows) {
            const int value = std::clamp(motives[static_cast<std::size_t>(row.motive)], -100, 100);
            EXPECT_EQ(row.shownStep, ts2::tga::stripIndex(value, -100, 100, paletteRows)) << "motive " << row.motive;
            if (value == 100) {
                EXPECT_EQ(row.shownStep, paletteRows - 1) << "motive " << row.motive;
                ++top;
            }
            EXPECT_TRUE(drawn(game->screen, sprites, row.bar)) << "motive " << row.motive;
        }
        if (raised) {
            EXPECT_GE(top, 7);
        }
    }
};

TEST_F(LotScreenTest, TheLiveScreenShowsClockFundsMetersPortraitsAndQueueAndFollowsTheConsole) {
    openFirstNeighborhood();
    enter(1);
    app::LotLife& life = *game->shownLot->lotLife;
    ASSERT_TRUE(until([&] { return life.selectedSim() != 0 && !game->lotUi.skewer.entries.empty(); }));
    game->frame();
    app::LotUi& ui = game->lotUi;
    ts2::ui::Screen& screen = game->screen;

    auto sprites = drawnSprites(screen);
    EXPECT_TRUE(drawn(screen, sprites, ui.clockText));
    EXPECT_NE(screen.caption(ui.clockText).find("am"), std::string::npos) << screen.caption(ui.clockText);
    EXPECT_TRUE(drawn(screen, sprites, ui.fundsText));
    EXPECT_NE(screen.caption(ui.fundsText), "");

    // A portrait in the skewer for each household Sim.
    ASSERT_EQ(ui.skewer.entries.size(), life.householdSims().size());
    ASSERT_GE(ui.skewer.entries.size(), 2u) << "the sample's couple";
    for (const auto& entry : ui.skewer.entries) EXPECT_TRUE(drawn(screen, sprites, entry.window)) << entry.sim;

    // The selected Sim's queue as icons.
    const auto queue = life.queueEntries(life.selectedSim());
    std::size_t icons = 0;
    for (const auto& slot : ui.interactionQueue.slots)
        if (slot.used) {
            ++icons;
            EXPECT_TRUE(drawn(screen, sprites, slot.inColumn ? slot.columnWindow : slot.rowWindow));
        }
    EXPECT_EQ(icons, queue.size());

    expectMetersFollowMotives(life, false);
    runCommand("maxMotives");
    expectMetersFollowMotives(life, true);

    runCommand("setHour 18");
    EXPECT_NE(screen.caption(ui.clockText).find("6:"), std::string::npos) << screen.caption(ui.clockText);
    EXPECT_NE(screen.caption(ui.clockText).find("pm"), std::string::npos) << screen.caption(ui.clockText);
    sprites = drawnSprites(screen);
    EXPECT_TRUE(drawn(screen, sprites, ui.clockText));
}

// The phone posts two notifications in the lot's first ticks: a style-1 box that times out after
// 2 s of the running lot, and a style-0 box that stays until its close button is clicked, which
// drops it from the World.
TEST_F(LotScreenTest, TheNotificationBoxesTimeOutOnARunningLotOrCloseByTheirButton) {
    openFirstNeighborhood();
    enter(1);
    app::LotLife& life = *game->shownLot->lotLife;
    ts2::sim::World& world = life.simulation().world;
    ASSERT_TRUE(until([&] { return world.notifications.size() == 2; }));
    EXPECT_LE(world.tickCount, 20u) << "both within the lot's first 20 ticks";
    EXPECT_EQ(world.notifications[0].kind, 0);
    EXPECT_EQ(world.notifications[0].style2, 0) << "the lasting box";
    EXPECT_EQ(world.notifications[1].kind, 1);
    EXPECT_EQ(world.notifications[1].style2, 2) << "two seconds";
    const std::int16_t lasting = world.notifications[0].id;

    // Running (before the phone's own question pauses the lot), the style-1 box goes by itself.
    life.setPaused(false);
    app::NotificationStack& stack = game->lotUi.notifications;
    ASSERT_TRUE(until([&] { return world.notifications.size() == 1; }));
    EXPECT_EQ(world.notifications[0].id, lasting);

    // Paused, the lasting box stays until its close button is clicked.
    life.setPaused(true);
    ASSERT_TRUE(until([&] { return stack.shown.size() == 1 && !stack.incoming && stack.phase == 0; }));
    ASSERT_EQ(stack.shown[0].id, lasting);
    const int close = game->screen.findChild(stack.shown[0].window, 0x2000);
    ASSERT_GE(close, 0);
    const auto action = game->lotUi.windowClicked(close);
    ASSERT_EQ(action, app::LotUi::DismissNotification);
    game->lotAction(action);
    EXPECT_TRUE(world.notifications.empty()) << "the closed box's notification is dropped";
    game->frame();
    EXPECT_TRUE(stack.shown.empty());
}

} // namespace
} // namespace game_test

// The pictures the lot interface asks for, drawn by the game on the sample's lot 1: each object
// asked again is drawn alone from its model and its drawing takes its place in the interface; a
// notification about a Sim comes with the Sim's portrait.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"
#include "sim/lot_simulation.hpp"

#include <set>

namespace game_test {
namespace {

TEST_F(GameTest, TheObjectsPicturesAskedAgainAreDrawnAndPutInPlace) {
    openFirstNeighborhood();
    enter(1);
    app::LotLife& life = *game->shownLot->lotLife;
    std::set<std::uint32_t> guids;
    for (const auto& [id, object] : life.simulation().world.objects)
        if (object && !object->isPerson() && object->type.words.size() > 72 && object->type.words[72] != 0)
            guids.insert(object->type.guid());
    if (guids.empty()) GTEST_SKIP() << "the sample lot has no object with a model";
    for (const std::uint32_t guid : guids) {
        game->lotUi.redrawThumbnail(static_cast<int>(guid));
        EXPECT_EQ(game->lotUi.objectThumbnail(life, guid, 40, 40, 0), nullptr) << "asked of the game";
    }
    ASSERT_TRUE(until([&] {
        for (const std::uint32_t guid : guids)
            if (!game->lotUi.drawnThumbnails.count(guid)) return false;
        return true;
    }));
    int drawn = 0;
    for (const std::uint32_t guid : guids) {
        const auto& picture = game->lotUi.drawnThumbnails.at(guid);
        if (!picture) continue;
        bool opaque = false;
        for (std::size_t i = 3; i < picture->rgba.size(); i += 4) opaque = opaque || picture->rgba[i] != 0;
        if (!opaque) continue;
        ++drawn;
        EXPECT_EQ(picture->width, 128);
        const ts2::tga::Pixels* shown = game->lotUi.objectThumbnail(life, guid, 40, 40, 0);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->width, 40);
        EXPECT_FALSE(game->lotUi.redrawRequested.count(guid));
    }
    EXPECT_GT(drawn, 0) << "some model of the lot was drawn";
    EXPECT_FALSE(game->lotUi.nextDrawJob()) << "every job was served";
}

// A notification about a household Sim shows the Sim's portrait, which the household's portraits give.
TEST_F(GameTest, ANotificationAboutASimShowsItsPortrait) {
    openFirstNeighborhood();
    enter(1);
    app::LotLife& life = *game->shownLot->lotLife;
    auto& world = life.simulation().world;
    std::int16_t neighbor = 0;
    for (const auto& [id, object] : world.objects)
        if (object && object->isPerson() && life.neighborIdOf(id) != 0) neighbor = life.neighborIdOf(id);
    ASSERT_NE(neighbor, 0);
    constexpr std::int16_t kId = 77;
    ts2::sim::Notification about;
    about.id = kId;
    about.kind = 1;
    about.text = "About a Sim";
    about.subjectNeighbor = neighbor;
    world.notifications.push_back(about);
    ++world.notificationChanges;
    const auto shownBox = [&]() -> const app::NotificationStack::Box* {
        for (const auto& box : game->lotUi.notifications.shown)
            if (box.id == kId) return &box;
        return nullptr;
    };
    ASSERT_TRUE(until([&] { return shownBox() != nullptr; }));
    EXPECT_FALSE(shownBox()->picturesMissing) << "the box came with the Sim's portrait";
}

} // namespace
} // namespace game_test

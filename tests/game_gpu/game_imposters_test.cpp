// High lot imposters in the game: the sample's neighborhood shown, its lots baked by the real
// renderer, merged into the shown terrain and kept in the save folder's cache; then back to the
// lots' own imposters.

#include "game_fixture.hpp"

#include "scene/imposter_cache.hpp"

namespace game_test {
namespace {

bool allHigh(const app::Game& game, bool high) {
    // An empty list gives false for either value of high, since all_of alone would call it true
    // and the test would pass with no lots shown.
    const auto& lots = game.neighborhood.stats.shownLots;
    return !lots.empty() && std::all_of(lots.begin(), lots.end(), [high](const auto& l) { return l.high == high; });
}

// Takes the lots from their own imposters to baked ones and back. The baker works during frames
// and frees itself when done, so an empty imposterBaker is the sign of completion throughout.
TEST_F(GameTest, HighImpostersAreBakedMergedAndKeptThenTheOriginalsComeBack) {
    openFirstNeighborhood();
    ASSERT_FALSE(game->imposterBaker) << "the lots show their own imposters";
    ASSERT_TRUE(allHigh(*game, false));
    game->startImposterBaker(true);
    ASSERT_TRUE(game->imposterBaker);
    // Baking gets 180 s in a loop of its own, because until gives up after 30.
    const std::uint64_t end = ts2::platform::ticksNs() + 180'000'000'000ull;
    while (game->imposterBaker && ts2::platform::ticksNs() < end) game->frame();
    ASSERT_FALSE(game->imposterBaker) << "the baker went idle and was freed";
    EXPECT_TRUE(allHigh(*game, true));
    EXPECT_EQ(recentLog().find("High lot imposters:"), std::string::npos) << recentLog();
    const fs::path cache = game->imposterFolder(game->neighborhoodFile, false);
    EXPECT_EQ(cache, save / "OrvaneCache" / "Imposters" / "N001");
    for (const auto& lot : game->neighborhood.stats.shownLots) {
        // The cache is read with the stamp the package file has now, so this also shows that the
        // entries fit the packages as they stand.
        const auto stamp = ts2::scene::fileStamp(lot.package);
        ASSERT_TRUE(stamp);
        EXPECT_TRUE(ts2::scene::readImposterCache(ts2::scene::imposterCachePath(cache, lot.package), *stamp))
            << lot.package;
    }
    // Merging must not lose a lot: each shown lot number has to turn up in at least one placement
    // of the terrain.
    const auto& terrain = *game->neighborhood.scene.terrain;
    for (const auto& lot : game->neighborhood.stats.shownLots)
        EXPECT_TRUE(std::any_of(terrain.imposterPlacements.begin(), terrain.imposterPlacements.end(),
                                [&lot](const auto& m) { return m.lot == lot.description.lotNumber; }))
            << "lot " << lot.description.lotNumber << " keeps an imposter";

    // With nothing left to bake, no baker is made at all, so there is nothing to wait for.
    game->startImposterBaker(true);
    EXPECT_FALSE(game->imposterBaker) << "every lot is already high";

    // Going back also takes a baker and some frames, though the usual 30 s limit is enough here.
    game->startImposterBaker(false);
    ASSERT_TRUE(until([&] { return !game->imposterBaker; }));
    EXPECT_TRUE(allHigh(*game, false));
}

} // namespace
} // namespace game_test

// The main menu of the sample install in this process: the same scripted run draws the same
// picture, the buttons of the menu and of the neighborhood card show their labels, the card hides
// what lies under it, and the menu's top strip carries lettering.

#include "game_fixture.hpp"

#include "app/game/parts.hpp"
#include "render/sprite_compositor.hpp"

#include <fmt/format.h>

#include <iterator>
#include <set>

namespace {

using namespace game_test;

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The screen's sprites laid over a plain picture of one grey.
std::vector<std::uint8_t> composed(app::Game& game, int width, int height, std::uint8_t grey) {
    std::vector<ts2::ui::Sprite> drawn;
    game.screen.draw(0, drawn);
    std::vector<ts2::render::Sprite> sprites;
    app::scaleSprites(drawn, 1.0f, sprites);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, grey);
    ts2::render::composeSprites(pixels, width, height, 4, sprites, game.screen.pictures());
    return pixels;
}

// The pixels of a window's rectangle in the text colour (5, 6, 113) of the sample's buttons.
int textPixels(app::Game& game, int window, const std::vector<std::uint8_t>& pixels, int width) {
    const auto [x, y] = game.screen.screenPosition(window);
    int n = 0;
    for (int j = y; j < y + game.screen.height(window); ++j)
        for (int i = x; i < x + game.screen.width(window); ++i) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(j) * width + i) * 4];
            n += p[0] < 60 && p[1] < 60 && p[2] > 90 && p[2] < 160;
        }
    return n;
}

TEST_F(GameTest, TheSameScriptedMenuRunDrawsTheSamePicture) {
    game.reset();
    options.shot = save / "menu.png";
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int run = 0; run < 4; ++run) {
        game = std::make_unique<app::Game>(*ui, *fonts, *renderer, install, options);
        const fs::path path = save / fmt::format("menu{}.png", run);
        game->writePicture(app::menuCamera(), path);
        pictures.push_back(readBytes(path));
        ASSERT_FALSE(pictures.back().empty());
        game.reset();
        // Runs started at other times of the clock.
        ts2::platform::delay(7);
    }
    for (std::size_t run = 1; run < pictures.size(); ++run) EXPECT_EQ(pictures[run], pictures[0]) << "run " << run;
    // A given seed picks as it says, scripted or not.
    options.seed = 1;
    app::Game seeded(*ui, *fonts, *renderer, install, options);
    options.shot.clear();
    app::Game played(*ui, *fonts, *renderer, install, options);
    const auto cornerPicture = [](app::Game& g) {
        const auto* w = g.screen.window(g.screen.findChild(g.mainMenuWindow, 0xE1));
        return w ? g.screen.pictures().at(static_cast<std::size_t>(w->picture)).rgba : std::vector<std::uint8_t>{};
    };
    EXPECT_EQ(cornerPicture(seeded), cornerPicture(played));
}

TEST_F(GameTest, TheMenuAndTheNeighborhoodCardShowTheirButtonLabels) {
    // The menu's own Quit button (a tile's name field shares its id).
    int quit = -1;
    for (const int child : game->screen.children(game->mainMenuWindow))
        if (game->screen.id(child) == 165) quit = child;
    ASSERT_GE(quit, 0);
    EXPECT_EQ(game->screen.caption(quit), "Quit");
    game->chosenNeighborhood = 0;
    game->showNeighborhoodPreview();
    ASSERT_TRUE(game->screen.isVisible(game->neighborhoodWindow));
    const int ok = game->screen.findChild(game->neighborhoodWindow, 178);
    const int cancel = game->screen.findChild(game->neighborhoodWindow, 179);
    ASSERT_GE(ok, 0);
    ASSERT_GE(cancel, 0);
    EXPECT_EQ(game->screen.caption(ok), "OK");
    EXPECT_EQ(game->screen.caption(cancel), "Cancel");
    const auto pixels = composed(*game, game->uiWidth, game->uiHeight, 0);
    // Each label's letters stand inside its button.
    EXPECT_GT(textPixels(*game, quit, pixels, game->uiWidth), 10);
    EXPECT_GT(textPixels(*game, ok, pixels, game->uiWidth), 10);
    EXPECT_GT(textPixels(*game, cancel, pixels, game->uiWidth), 10);
}

TEST_F(GameTest, TheNeighborhoodCardHidesWhatLiesUnderIt) {
    game->chosenNeighborhood = 0;
    game->showNeighborhoodPreview();
    // The card alone over black and over white: its rectangle is the same.
    game->screen.setVisible(game->mainMenuWindow, false);
    const int w = game->uiWidth, h = game->uiHeight;
    const auto black = composed(*game, w, h, 0), white = composed(*game, w, h, 255);
    const auto [x, y] = game->screen.screenPosition(game->neighborhoodWindow);
    const int cw = game->screen.width(game->neighborhoodWindow), ch = game->screen.height(game->neighborhoodWindow);
    ASSERT_GT(cw, 0);
    int differ = 0;
    for (int j = std::max(y, 0); j < std::min(y + ch, h); ++j)
        for (int i = std::max(x, 0); i < std::min(x + cw, w); ++i) {
            const std::size_t at = (static_cast<std::size_t>(j) * w + i) * 4;
            differ += black[at] != white[at] || black[at + 1] != white[at + 1] || black[at + 2] != white[at + 2];
        }
    EXPECT_EQ(differ, 0);
}

TEST_F(GameTest, TheMenusTopStripCarriesLettering) {
    // Letters differ from column to column; a row of stand-in boxes repeats one column.
    const int strip = game->screen.findChild(game->mainMenuWindow, 0xABC);
    const auto* w = game->screen.window(strip);
    ASSERT_NE(w, nullptr);
    const auto& p = game->screen.pictures().at(static_cast<std::size_t>(w->picture));
    std::set<std::vector<bool>> columns;
    for (int x = 0; x < game->screen.width(strip) && x < p.width; ++x) {
        std::vector<bool> lit;
        bool any = false;
        for (int y = 0; y < p.height; ++y) {
            const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            lit.push_back(px[0] > 200 && px[1] > 200);
            any = any || lit.back();
        }
        if (any) columns.insert(lit);
    }
    EXPECT_GE(columns.size(), 5u);
}

} // namespace

// The covering texture source over the sample: a covering's material texture by its id, and the
// catalog picture the lot interface draws from it when the build-mode thumbnails keep none, which
// the thumbnails then keep.
// ORVANE_SAMPLE_MAKER names the sample maker (the test is skipped without it).

#include "app/lot/lot_ui.hpp"
#include "content/covering_catalog.hpp"
#include "content/covering_colors.hpp"
#include "scene/assets.hpp"
#include "support/sample_install.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>

namespace {

constexpr std::uint32_t kTiles = 0x5A000002;   // a floor covering whose texture the sample ships
constexpr std::uint32_t kStripes = 0x5A000001; // a wall covering kept in the thumbnails, no texture

std::shared_future<std::shared_ptr<ts2::scene::Assets>> loadedAssets(const std::filesystem::path& install) {
    std::promise<std::shared_ptr<ts2::scene::Assets>> promise;
    promise.set_value(std::make_shared<ts2::scene::Assets>(install));
    return promise.get_future().share();
}

TEST(CoveringTexturesSample, ACoveringsTextureIsItsMaterialsByItsId) {
    const auto* sample = ts2::test::sampleInstall();
    if (!sample || !sample->made) GTEST_SKIP() << "no sample maker";
    const auto source = app::coveringTextureSource(loadedAssets(sample->install()));
    struct Case {
        const char* what;
        std::uint32_t id;
        bool wall, found;
    };
    const Case cases[] = {
        {"the tiles' floor texture", kTiles, false, true},   {"no wall of the tiles' id", kTiles, true, false},
        {"the stripes' wall texture", kStripes, true, true}, {"no floor of the stripes' id", kStripes, false, false},
        {"an unknown covering", 0xDEAD, false, false},
    };
    for (const Case& c : cases) {
        const auto texture = source(c.id, c.wall);
        ASSERT_EQ(texture.has_value(), c.found) << c.what;
        if (!texture) continue;
        EXPECT_EQ(texture->width, 16) << c.what;
        EXPECT_EQ(texture->rgba.size(), 16u * 16u * 4u) << c.what;
    }
    EXPECT_FALSE(app::coveringTextureSource({})(kTiles, false)) << "no assets, no texture";
}

TEST(CoveringTexturesSample, TheCatalogDrawsACoveringFromItsTextureAndKeepsTheDrawing) {
    const auto* sample = ts2::test::sampleInstall();
    if (!sample || !sample->made) GTEST_SKIP() << "no sample maker";
    ts2::test::TempFolder folder;
    const auto store = folder.path() / "BuildModeThumbnails.package";
    std::filesystem::copy_file(sample->save() / "Thumbnails" / "BuildModeThumbnails.package", store);
    app::LotUi ui;
    ui.setBuildThumbnailsPath(store);
    int asked = 0;
    const auto source = app::coveringTextureSource(loadedAssets(sample->install()));
    ui.coveringTexture = [&](std::uint32_t id, bool wall) {
        ++asked;
        return source(id, wall);
    };
    // The kept stripes need no texture; the tiles are drawn from theirs.
    const auto* stripes = ui.coveringThumbnail(kStripes, true, 40);
    ASSERT_TRUE(stripes);
    EXPECT_EQ(asked, 0);
    const auto* tiles = ui.coveringThumbnail(kTiles, false, 40);
    ASSERT_TRUE(tiles);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(tiles->width, 40);
    EXPECT_EQ(tiles->height, 40);
    const auto* large = ui.coveringThumbnail(kTiles, false, 117);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 117);
    EXPECT_EQ(asked, 1) << "the drawing is kept: other sizes are fitted from it";
    EXPECT_EQ(ui.coveringThumbnail(kTiles, false, 40), tiles);
    EXPECT_EQ(asked, 1);
    // The drawing was kept: a new interface over the same thumbnails needs no texture.
    app::LotUi later;
    later.setBuildThumbnailsPath(store);
    later.coveringTexture = [&](std::uint32_t, bool) -> std::optional<ts2::tga::Pixels> {
        ADD_FAILURE() << "the kept drawing is read instead";
        return std::nullopt;
    };
    EXPECT_TRUE(later.coveringThumbnail(kTiles, false, 40));
}

} // namespace

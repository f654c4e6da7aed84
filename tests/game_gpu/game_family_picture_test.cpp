// The household's family picture that the game's save of lot 1 writes into N001's family pictures
// package: replaced where it stood, the other household's kept, the lot view as it was; without a
// package, with a damaged one or with a failing renderer the lot is saved without it.

#include "game_fixture.hpp"
#include "support/recording_renderer.hpp"
#include "support/temp_folder.hpp"

#include "app/lot/lot_life.hpp"
#include "formats/jpeg.hpp"
#include "formats/package.hpp"
#include "render/renderer_state.hpp"

#include <algorithm>
#include <map>

namespace {

using namespace game_test;

constexpr std::uint32_t kPictureType = 0x8C3CE95A;

struct Pictures {
    std::vector<ts2::dbpf::ResourceKey> dataOrder; // every resource, in the file's data order
    std::map<std::uint32_t, std::vector<std::byte>> byHousehold;
};

Pictures picturesIn(const fs::path& path) {
    ts2::dbpf::Package package(path);
    auto entries = package.entries;
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    Pictures pictures;
    for (const auto& entry : entries) {
        pictures.dataOrder.push_back(entry.key);
        if (entry.key.type == kPictureType && entry.key.group == 0xFFFFFFFF)
            pictures.byHousehold[entry.key.instance] = package.read(entry);
    }
    return pictures;
}

std::vector<std::byte> fileBytes(const fs::path& path) { return ts2::test::readFile(path); }

struct FamilyPictureSave : GameTest {
    fs::path hood, pictures, lot;
    void SetUp() override {
        GameTest::SetUp();
        if (IsSkipped()) return;
        hood = save / "Neighborhoods" / "N001";
        pictures = hood / "Thumbnails" / "N001_FamilyThumbnails.package";
        lot = hood / "Lots" / "N001_Lot1.package";
    }
    // The instances the picture's actors took: those freed after the save and not before.
    std::vector<std::uint64_t> newlyFreed(const std::vector<std::uint64_t>& before) const {
        std::vector<std::uint64_t> freed;
        for (const auto index : game->shownLife()->freeInstances)
            if (std::find(before.begin(), before.end(), index) == before.end()) freed.push_back(index);
        return freed;
    }
};

TEST_F(FamilyPictureSave, TheCouplesPictureReplacesTheirOldOneAndTheLotViewStaysAsItWas) {
    openFirstNeighborhood();
    enter(1);
    ASSERT_TRUE(until([&] { return !game->shownLot->shownInstances.empty(); }));
    const Pictures before = picturesIn(pictures);
    ASSERT_TRUE(before.byHousehold.contains(1) && before.byHousehold.contains(2));
    auto* state = dynamic_cast<ts2::render::RendererState*>(&game->renderer);
    ASSERT_NE(state, nullptr);
    const std::vector<std::uint8_t> shown = game->shownLot->shownInstances;
    const std::size_t actors = game->scene.actors.size();
    const auto freeBefore = game->shownLife()->freeInstances;

    ASSERT_EQ(game->saveLot(), "");
    EXPECT_EQ(recentLog().find("save: the household's family picture"), std::string::npos) << recentLog();
    const Pictures after = picturesIn(pictures);
    EXPECT_EQ(after.dataOrder, before.dataOrder) << "replaced where it stood";
    EXPECT_EQ(after.byHousehold.at(2), before.byHousehold.at(2)) << "the other household's picture is kept";
    const auto& jpeg = after.byHousehold.at(1);
    const auto picture = ts2::tga::decodeJpeg(jpeg, 4096);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 512);
    EXPECT_EQ(picture->height, 512);
    EXPECT_EQ(ts2::tga::readAlfa(jpeg, 512 * 512).size(), 512u * 512u) << "the alpha is kept beside the JPEG";

    // The lot view shows what it showed, the picture's actors are gone and their instances empty.
    EXPECT_EQ(state->shownInstances, shown);
    EXPECT_EQ(game->scene.actors.size(), actors);
    const auto freed = newlyFreed(freeBefore);
    EXPECT_GE(freed.size(), 2u) << "each Sim of the couple had instances";
    for (const auto index : freed) {
        ASSERT_LT(index, game->scene.instances.size());
        EXPECT_EQ(game->scene.instances[index].mesh, -1) << index;
    }
}

// Without a package, or with one that is not a package, the lot is saved and the file left as it
// was; without a package nothing is even drawn.
TEST_F(FamilyPictureSave, NoPackageOrADamagedOneLeavesThePictureOutButSavesTheLot) {
    openFirstNeighborhood();
    enter(1);
    struct Case {
        bool present;
        std::string warning;
    };
    for (const Case& c : {Case{false, "save: the neighborhood has no family pictures package, so the household's "
                                      "picture is not written"},
                          Case{true, "save: the household's family picture is not written: DBPF: "}}) {
        fs::remove(pictures);
        const std::string_view damaged = "not a package";
        if (c.present) ts2::test::writeFile(pictures, std::as_bytes(std::span(damaged)));
        const std::size_t instances = game->scene.instances.size();
        const auto freeBefore = game->shownLife()->freeInstances;
        ASSERT_EQ(game->saveLot(), "") << c.warning;
        EXPECT_NE(recentLog().find(c.warning), std::string::npos) << recentLog();
        EXPECT_EQ(fs::exists(pictures), c.present);
        if (c.present) {
            EXPECT_EQ(fileBytes(pictures).size(), damaged.size());
        }
        EXPECT_EQ(game->scene.instances.size(), instances) << "no picture actor was made";
        EXPECT_TRUE(newlyFreed(freeBefore).empty());
    }
}

// The game over a renderer that throws when it draws a picture: the save goes on without the
// picture, and the picture's actors are taken out of the lot again.
struct FamilyPictureThrowingRenderer : FamilyPictureSave {
    ts2::test::RecordingRenderer* recorder = nullptr;
    void SetUp() override {
        FamilyPictureSave::SetUp();
        if (IsSkipped()) return;
        game.reset();
        auto recording = std::make_unique<ts2::test::RecordingRenderer>();
        recorder = recording.get();
        renderer = std::move(recording);
        game = std::make_unique<app::Game>(*ui, *fonts, *renderer, install, options);
        game->startRun();
    }
};

TEST_F(FamilyPictureThrowingRenderer, TheSaveGoesOnAndThePictureActorsAreTakenOut) {
    openFirstNeighborhood();
    enter(1);
    ASSERT_TRUE(until([&] { return !game->shownLot->shownInstances.empty(); }));
    const auto before = fileBytes(pictures);
    const auto lotBefore = fileBytes(lot);
    const auto freeBefore = game->shownLife()->freeInstances;
    const std::vector<std::uint8_t> shown = game->shownLot->shownInstances;
    recorder->throws = true;
    ASSERT_EQ(game->saveLot(), "");
    EXPECT_NE(recentLog().find("save: the household's family picture is not written: the device was lost"),
              std::string::npos)
        << recentLog();
    EXPECT_EQ(fileBytes(pictures), before);
    EXPECT_NE(fileBytes(lot), lotBefore);
    ASSERT_FALSE(recorder->shownLists.empty());
    EXPECT_EQ(recorder->shownLists.back(), shown) << "the lot view's shown list given back";
    const auto freed = newlyFreed(freeBefore);
    EXPECT_GE(freed.size(), 2u);
    for (const auto index : freed) {
        EXPECT_EQ(game->scene.instances[index].mesh, -1) << index;
        EXPECT_NE(std::find(recorder->putInstances.rbegin(), recorder->putInstances.rend(), index),
                  recorder->putInstances.rend())
            << "the emptied instance is put to the renderer again";
    }
}

} // namespace

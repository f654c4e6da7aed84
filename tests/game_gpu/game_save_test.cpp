// The game's own save of a played lot, over a copy of the sample save folder: a baby born while
// playing gets its character file, and effects started while playing are kept.

#include "game_fixture.hpp"

#include "app/lot/effect_rules.hpp"
#include "app/lot/lot_life.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "scene/object_effects.hpp"
#include "sim/effect_command.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace game_test;

// The sample couple's tree that makes their child (Make New Character), in their template's group.
constexpr std::uint16_t kHaveBabyTree = 0x1140;

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST_F(GameTest, ABabyBornWhilePlayingGetsACharacterFile) {
    openFirstNeighborhood();
    enter(1);
    const fs::path characters = save / "Neighborhoods" / "N001" / "Characters";
    const auto before = filesIn(characters);

    // The couple's baby tree, as their queued interaction runs it.
    ts2::sim::LotSimulation& simulation = game->shownLife()->simulation();
    auto& world = simulation.world;
    std::vector<ts2::sim::SimObject*> sims;
    for (const auto& [id, object] : world.objects)
        if (object && object->isPerson() && !object->removed && sims.size() < 2) sims.push_back(object.get());
    ASSERT_EQ(sims.size(), 2u);
    const std::int16_t parents[] = {world.neighborIdOf(*sims[0]), world.neighborIdOf(*sims[1])};
    const auto* definition = simulation.definitionOf(*sims[0]);
    ASSERT_TRUE(definition);
    world.newbornFirstNames = {"Sample Son", "Sample Daughter"};
    const auto run = simulation.vm.runTreeOn(*sims[0], definition->group, kHaveBabyTree, sims[0]->id, parents);
    ASSERT_EQ(run.message, "") << run.detail;
    ASSERT_FALSE(sims[0]->objectArrays.empty() || sims[0]->objectArrays[0].empty());
    const std::int16_t child = sims[0]->objectArrays[0][0];

    ASSERT_EQ(game->saveLot(), "");
    std::vector<std::string> made;
    for (const auto& name : filesIn(characters))
        if (!before.contains(name)) made.push_back(name);
    ASSERT_EQ(made, std::vector<std::string>{"N001_User00000.package"}) << recentLog();

    // Every resource of the new file reads back, the typed ones through their readers.
    ts2::dbpf::Package package(characters / made[0]);
    std::size_t definitions = 0, propertySets = 0;
    for (const auto& entry : package.entries) {
        if (entry.key.type == ts2::dbpf::kCompressionDirectoryType) continue;
        const auto bytes = package.read(entry);
        EXPECT_FALSE(bytes.empty()) << std::hex << entry.key.type << " " << entry.key.instance;
        if (entry.key.type == 0x4F424A44) {
            EXPECT_NE(ts2::objd::readObjectDefinition(bytes).name.find("N001_User00000 - Sample"), std::string::npos);
            ++definitions;
        }
        if (entry.key.type == 0xEBCF3E27) {
            EXPECT_TRUE(ts2::propertyset::read(bytes));
            ++propertySets;
        }
    }
    EXPECT_EQ(definitions, 1u);
    EXPECT_GT(propertySets, 0u);

    // The lot entered again finds the child.
    game->leaveLot();
    enter(1);
    auto& reloaded = game->shownLife()->simulation();
    const auto* record = reloaded.world.savedNeighborRecord(child);
    ASSERT_TRUE(record);
    const auto* childDefinition = reloaded.codeSource.definition(record->guid);
    ASSERT_TRUE(childDefinition);
    EXPECT_NE(childDefinition->type.name.find("N001_User00000"), std::string::npos);
}

TEST_F(GameTest, EffectsStartedWhilePlayingAreSaved) {
    openFirstNeighborhood();
    enter(1);
    ASSERT_TRUE(game->shownLot->objectEffects);
    ASSERT_FALSE(game->scene.placedObjects.empty());
    const auto id = static_cast<std::int16_t>(game->scene.placedObjects.front().id);
    auto& world = game->shownLife()->simulation().world;
    ts2::sim::EffectCommand start;
    start.objectId = id;
    start.effect = "sample_glow";
    start.slot = "locator"; // the object's own place
    start.instance = 7;
    start.category = 4;
    world.effectHandler(start);
    const auto running = app::runningEffectsOf(*game->shownLot->objectEffects, id);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].effectName, "sample_glow");
    EXPECT_EQ(running[0].slotName, "locator");
    EXPECT_EQ(running[0].number, 7u);
    EXPECT_EQ(running[0].flag1, 4u);

    ASSERT_EQ(game->saveLot(), "");
    game->leaveLot();
    enter(1);
    // The saved effect starts again with the lot, at its object, as it ran.
    EXPECT_EQ(app::runningEffectsOf(*game->shownLot->objectEffects, id), running);
    const auto& entries = game->shownLot->objectEffects->runningEffects[id];
    ASSERT_EQ(entries.size(), 1u);
    const auto& glow = *entries.begin()->second.effect;
    EXPECT_TRUE(glow.emitting && glow.placed);
    const auto& placed = game->scene.placedObjects.front();
    EXPECT_EQ(glow.givenPlace.position[0], game->scene.instances[placed.instance].placement.at(0, 3));
}

} // namespace

namespace {

using namespace game_test;

TEST_F(GameTest, AFailedSaveTellsThePlayerWhy) {
    openFirstNeighborhood();
    enter(3);
    // The lot's own boxes out of the way first.
    if (game->messageBox.isOpen()) game->closeMessageBox();
    ASSERT_FALSE(game->messageBox.isOpen());
    game->lotAction(app::LotUi::SaveLot);
    ASSERT_TRUE(until([&] { return game->saveCountdown == 0; }));
    // Lot 3 was last saved by an older version of the game, which this one doesn't write.
    EXPECT_NE(recentLog().find("the lot could not be saved: the lot was last saved by an older version"),
              std::string::npos);
    EXPECT_TRUE(game->messageBox.isOpen());
}

} // namespace

namespace {

using namespace game_test;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(GameTest, ALotThatLinksOutOfTheSaveFolderIsNotSavedThroughTheLink) {
    // Lot 1's package is a link to a copy outside the save folder: it plays, but the save refuses
    // it for that reason and leaves the copy as it was.
    const fs::path lot = save / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
    const fs::path outside = save.parent_path() / (save.filename().string() + "-outside.package");
    fs::copy_file(lot, outside, fs::copy_options::overwrite_existing);
    fs::remove(lot);
    fs::create_symlink(outside, lot);
    const auto before = fileBytes(outside);
    openFirstNeighborhood();
    enter(1);
    const std::string error = game->saveLot();
    EXPECT_EQ(fileBytes(outside), before);
    fs::remove(outside);
    EXPECT_EQ(error, "the lot's package N001_Lot1.package is a link to outside the save folder, which Orvane doesn't "
                     "save through");
}

} // namespace

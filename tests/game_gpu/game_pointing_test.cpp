// Pointing and the sledgehammer on the sample's lot 1 in build mode: the covering of a wall side
// or floor quarter under the cursor with its highlight, a wall step and a floor tile smashed for
// their refunds and undone and redone by the hand with the lot and the funds as they were, the
// wall tool's price label during a drag, and points of no number or instances past the scene.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "app/lot/pointing_rules.hpp"
#include "content/lot.hpp"
#include "content/lot_layer_queries.hpp"
#include "scene/lot_levels.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

#include <cmath>
#include <limits>

namespace {

using namespace game_test;
using Corner = app::WallTool::Corner;
namespace kind = ts2::scene::instance_kind;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// What a smash and its undo may change: the lot's grids, walls and coverings, the World's objects
// and the funds.
struct LotState {
    std::map<std::uint32_t, std::vector<std::byte>> grids;
    std::vector<ts2::content::WallManager::Kept> walls;
    std::vector<std::byte> floorPatterns, wallPatterns;
    std::vector<std::int16_t> objects;
    std::int32_t funds = 0;
    friend bool operator==(const LotState&, const LotState&) = default;
};

struct Pointing : GameTest {
    app::ShownLot* shown = nullptr;
    void enterBuildMode() {
        openFirstNeighborhood();
        enter(1);
        shown = game->shownLot.get();
        game->lotUi.mode = 2;
        for (int frame = 0; frame < 3; ++frame) game->frame(); // the build catalogs read
        shown->startWallManager();
    }
    app::LotLife& life() { return *shown->lotLife; }
    std::int32_t funds() { return ts2::sim::familyFunds(life().simulation().vm.globals); }
    LotState state() {
        LotState s;
        for (const auto& [id, grid] : shown->lot->levelGrids) s.grids[id] = grid.cells;
        // The wall graph numbers its walls anew as they come back: walls are compared by what stands.
        for (int x = 0; x <= 24; ++x)
            for (int y = 0; y <= 24; ++y)
                for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {1, -1}})
                    if (const auto kept = shown->buildTools.wallManager->patternsAt(
                            {float(x), float(y), float(x + dx), float(y + dy), 0}))
                        s.walls.push_back(*kept);
        s.floorPatterns = ts2::lotrecords::writeStringMap(shown->lot->floorPatternMap);
        s.wallPatterns = ts2::lotrecords::writeStringMap(shown->lot->wallPatternMap);
        life().simulation().world.objectIds(0, s.objects);
        s.funds = funds();
        return s;
    }
    // A world point of a lot-plane point on the ground floor.
    std::array<float, 3> at(float x, float y) { return life().worldPoint(x, y, 1); }
    std::optional<std::size_t> floorInstance() {
        const auto& instances = game->scene.instances;
        for (std::size_t i = 0; i < instances.size(); ++i)
            if (instances[i].kind == kind::floor && instances[i].floorPart == 0 && instances[i].objectId == 0 &&
                instances[i].level == shown->lot->groundLevelIndex())
                return i;
        return std::nullopt;
    }
    // Three unit walls dragged along the yard from (2, 2) to (5, 2) with the wall tool, and the
    // hand's history emptied (the lot's own walls are one wall a side, no unit steps).
    void buildYardWalls() {
        // The catalog's plain wall, at 15 a tile.
        auto& ui = game->lotUi;
        for (std::size_t k = 0; k < ui.wallTools.size(); ++k)
            if (ui.wallTools[k].key == 1) {
                ui.chosenWallTool = k;
                ui.wallToolPicked = true;
                ui.wallTools[k].price = 15;
            }
        ASSERT_TRUE(ui.wallToolPicked);
        shown->toolKind = 4;
        auto& tool = shown->buildTools.walls;
        tool.hover = tool.anchor = Corner{2, 2, 1};
        tool.cursor = {5.2f, 2.1f};
        shown->updateWallTool(shown->shownInstances, std::nullopt);
        shown->wallButton(false);
        shown->toolKind = 3;
        shown->buyHand.undoSteps.clear();
    }
    // A floor tile of room 1 laid with the catalog's tiles, kept for the test's start.
    void layCatalogTiles(int i, int j) {
        std::vector<ts2::content::QuarterCovering> tiles;
        for (int q = 0; q < 4; ++q) tiles.push_back({shown->lot->groundLevelIndex(), i, j, q, "sample_tiles", 1});
        ts2::content::setFloorCoverings(shown->editedLot(), tiles);
    }
};

TEST_F(Pointing, TheSledgehammerSmashesAWallStepForItsRefundAndTheHandUndoesAndRedoesIt) {
    enterBuildMode();
    if (HasFatalFailure()) return;
    buildYardWalls();
    if (HasFatalFailure()) return;
    const std::optional<std::array<Corner, 2>> step = std::array<Corner, 2>{Corner{3, 2, 1}, Corner{4, 2, 1}};
    const auto segment = app::WallTool::segmentOf({(*step)[0], (*step)[1]});
    const auto kept = shown->buildTools.wallManager->patternsAt(segment);
    ASSERT_TRUE(kept);
    const std::int64_t refund =
        shown->buildIsFree()
            ? 0
            : static_cast<std::int32_t>(
                  0.8f * static_cast<float>(game->lotUi.catalogPrice(static_cast<std::uint32_t>(kept->type))));
    EXPECT_FALSE(shown->buildIsFree()); // lot 1's household pays and is paid
    EXPECT_EQ(refund, 12);              // 0.8 of 15
    // The run as one wall piece of the scene, from (2, 2) to (5, 2) on the ground floor: the
    // hammer under the step's middle hits that step.
    const std::array<float, 2> middle{(static_cast<float>((*step)[0].x + (*step)[1].x)) / 2,
                                      (static_cast<float>((*step)[0].y + (*step)[1].y)) / 2};
    ts2::scene::WallRecord run;
    const auto from = at(2, 2), to = at(5, 2);
    run.from = {from[0], from[1]};
    run.to = {to[0], to[1]};
    ts2::scene::setSceneWall(run, {shown->lot->groundLevelIndex(), true, true, true, false});

    struct Case {
        const char* what;
        bool throughPiece;
    };
    for (const Case& c : {Case{"the wall step itself", false}, Case{"the wall piece under the hammer", true}}) {
        SCOPED_TRACE(c.what);
        const LotState before = state();
        const int mode = shown->buildTools.walls.mode;
        const std::size_t steps = shown->buyHand.undoSteps.size();
        if (c.throughPiece) shown->smashWallPiece(run, {middle[0] + 0.2f, middle[1] + 0.1f});
        else shown->smashWallSegment((*step)[0], (*step)[1], middle);
        EXPECT_FALSE(shown->buildTools.wallManager->patternsAt(segment));
        ASSERT_EQ(shown->buyHand.undoSteps.size(), steps + 1);
        EXPECT_EQ(shown->buyHand.undoSteps.back().kind, 4);
        EXPECT_EQ(shown->buyHand.undoSteps.back().amount, -refund);
        EXPECT_EQ(funds(), before.funds + refund);
        EXPECT_EQ(shown->buildTools.walls.mode, mode); // the tool's mode comes back
        EXPECT_FALSE(shown->buildTools.walls.anchor);
        const LotState after = state();
        ASSERT_TRUE(shown->buyHand.undo(life()));
        EXPECT_TRUE(shown->buildTools.wallManager->patternsAt(segment));
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(shown->buyHand.redo(life()));
        EXPECT_EQ(state(), after);
        ASSERT_TRUE(shown->buyHand.undo(life()));
        EXPECT_EQ(state(), before);
    }

    // A Sim standing beside the step stops the hammer (code 75): nothing goes, nothing is paid.
    const std::int16_t sim = life().householdSims().front();
    ts2::sim::SimObject& person = *life().simulation().world.object(sim);
    person.x = (3 << 16) | 0x8000; // the tile beside the step, in the objects' order
    person.y = (2 << 16) | 0x8000;
    person.level = 1;
    const LotState before = state();
    shown->smashWallSegment((*step)[0], (*step)[1], middle);
    EXPECT_TRUE(shown->buildTools.wallManager->patternsAt(segment));
    EXPECT_TRUE(shown->buyHand.undoSteps.empty());
    EXPECT_EQ(state(), before);
    std::vector<int> objects;
    EXPECT_EQ(app::objectsOnWall(&life(), segment, objects), std::vector<int>{75});
}

TEST_F(Pointing, AFloorTileIsSmashedQuarterByQuarterAndTheRoomsFloorNamesItsCovering) {
    enterBuildMode();
    if (HasFatalFailure()) return;
    // Two tiles of room 1 laid with the catalog's floor tiles; the yard has no floor.
    layCatalogTiles(9, 9);
    layCatalogTiles(8, 10);
    const ts2::content::Lot& lot = *shown->lot;
    const int ground = lot.groundLevelIndex();
    const auto floor = floorInstance();
    ASSERT_TRUE(floor);
    const std::string tiles = ts2::content::floorCoveringAt(lot, ground, 9, 9, 0);
    ASSERT_EQ(tiles, "sample_tiles");
    // The lot's own oak floor is a catalog floor too.
    const auto oak = shown->coveringAt(*floor, at(10.5f, 10.5f));
    ASSERT_TRUE(oak);
    EXPECT_EQ(oak->key, "sample_oak");
    const auto* entry = game->lotUi.coveringEntry(tiles, 0);
    ASSERT_TRUE(entry);
    const auto covering = shown->coveringAt(*floor, at(9.3f, 9.6f));
    ASSERT_TRUE(covering);
    EXPECT_EQ(covering->name, entry->name);
    EXPECT_EQ(covering->key, tiles);
    EXPECT_TRUE(covering->selection.shown);
    EXPECT_EQ(covering->selection.selection.kind, 0);
    EXPECT_EQ(covering->selection.selection.level, ground);
    EXPECT_GE(covering->selection.selection.texture, 0);
    EXPECT_FALSE(shown->coveringAt(*floor, at(2.5f, 2.5f)));
    EXPECT_FALSE(shown->showBuildSelection(*floor, at(2.5f, 2.5f)));

    const std::int64_t price = game->lotUi.floorCoveringPrice(tiles).value_or(0);
    const std::int64_t refund =
        shown->buildIsFree() ? 0 : static_cast<std::int64_t>(4 * std::floor(static_cast<float>(price) * 0.8f) / 4);
    EXPECT_GT(refund, 0); // the household gets money back
    struct Case {
        const char* what;
        std::array<float, 2> point;
        bool throughSmashAt;
    };
    for (const Case& c : {Case{"smashFloor", {9.3f, 9.6f}, false}, Case{"smashAt", {10.5f, 8.2f}, true}}) {
        SCOPED_TRACE(c.what);
        const auto i = static_cast<int>(std::floor(c.point[1])), j = static_cast<int>(std::floor(c.point[0]));
        const LotState before = state();
        const std::size_t steps = shown->buyHand.undoSteps.size();
        if (c.throughSmashAt) shown->smashAt(*floor, at(c.point[0], c.point[1]));
        else shown->smashFloor(ground, c.point);
        for (int q = 0; q < 4; ++q) EXPECT_EQ(ts2::content::floorCoveringAt(*shown->lot, ground, i, j, q), "");
        ASSERT_EQ(shown->buyHand.undoSteps.size(), steps + 1);
        EXPECT_EQ(shown->buyHand.undoSteps.back().kind, 5);
        EXPECT_EQ(shown->buyHand.undoSteps.back().amount, -refund);
        EXPECT_EQ(funds(), before.funds + refund);
        // A tile without floor is not smashed again.
        shown->smashFloor(ground, c.point);
        EXPECT_EQ(shown->buyHand.undoSteps.size(), steps + 1);
        const LotState after = state();
        ASSERT_TRUE(shown->buyHand.undo(life()));
        EXPECT_EQ(state(), before);
        EXPECT_EQ(ts2::content::floorCoveringAt(*shown->lot, ground, i, j, 2), tiles);
        ASSERT_TRUE(shown->buyHand.redo(life()));
        EXPECT_EQ(state(), after);
        ASSERT_TRUE(shown->buyHand.undo(life()));
        EXPECT_EQ(state(), before);
    }
    // The yard has no floor to smash.
    const std::size_t steps = shown->buyHand.undoSteps.size();
    shown->smashFloor(ground, {2.5f, 2.5f});
    EXPECT_EQ(shown->buyHand.undoSteps.size(), steps);
}

TEST_F(Pointing, AWallNamesTheCoveringOfTheFaceUnderTheCursorAndNoneOnItsTop) {
    enterBuildMode();
    if (HasFatalFailure()) return;
    const auto& scene = game->scene;
    std::optional<std::size_t> wall;
    for (std::size_t i = 0; i < scene.instances.size() && !wall; ++i)
        if (scene.instances[i].kind == kind::wallPiece && !scene.instances[i].wallRecords.empty() &&
            scene.instances[i].objectId == 0 &&
            static_cast<std::size_t>(scene.instances[i].wallRecords.front()) < scene.wallRecords.size())
            wall = i;
    ASSERT_TRUE(wall);
    const auto& record = scene.wallRecords[static_cast<std::size_t>(scene.instances[*wall].wallRecords.front())];
    const float mx = (record.from[0] + record.to[0]) / 2, my = (record.from[1] + record.to[1]) / 2;
    const float dx = record.to[0] - record.from[0], dy = record.to[1] - record.from[1];
    const float length = std::hypot(dx, dy);
    ASSERT_GT(length, 0);
    const float z = at(0, 0)[2] + 1;
    const auto side = [&](float offset) {
        return shown->coveringAt(*wall, {mx - dy / length * offset, my + dx / length * offset, z});
    };
    // The sample's walls are plaster on one side, brick on the other, neither in the catalog: with
    // the plaster's name changed to the catalog's stripes, one face names them and the other none.
    EXPECT_FALSE(side(0.3f) || side(-0.3f));
    shown->editedLot().wallPatternMap[1].name = "sample_stripes";
    const auto one = side(0.3f), other = side(-0.3f);
    ASSERT_NE(one.has_value(), other.has_value());
    const auto& face = one ? *one : *other;
    EXPECT_EQ(face.key, "sample_stripes");
    EXPECT_EQ(face.name, "Sample Stripes");
    EXPECT_FALSE(side(0.0f)); // the wall's top
    const auto selection = shown->showBuildSelection(*wall, {mx - dy / length * 0.3f, my + dx / length * 0.3f, z});
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->selection.kind, 1);
    EXPECT_EQ(selection->selection.instance, *wall);
    EXPECT_GE(selection->selection.texture, 0);
    // A wall is no rail; an instance named "rail" alone is none either.
    EXPECT_FALSE(shown->railOrArchAt(*wall, {mx, my, z}).present);
    const std::string name = game->scene.instances[*wall].name;
    game->scene.instances[*wall].name = "rail";
    EXPECT_FALSE(shown->railOrArchAt(*wall, {mx, my, z}).present);
    game->scene.instances[*wall].name = name;
}

TEST_F(Pointing, PointsOfNoNumberAndInstancesPastTheSceneFindAndSmashNothing) {
    enterBuildMode();
    if (HasFatalFailure()) return;
    const LotState before = state();
    const std::size_t past = game->scene.instances.size();
    const std::array<float, 3> nan{kNaN, kNaN, kNaN};
    for (std::size_t instance = 0; instance < game->scene.instances.size(); ++instance) {
        EXPECT_FALSE(shown->coveringAt(instance, nan));
        EXPECT_FALSE(shown->showBuildSelection(instance, nan));
        EXPECT_FALSE(shown->railOrArchAt(instance, nan).present);
        shown->smashAt(instance, nan);
    }
    for (const std::size_t instance : {past, past + 1000}) {
        EXPECT_FALSE(shown->coveringAt(instance, at(9, 9)));
        EXPECT_FALSE(shown->showBuildSelection(instance, at(9, 9)));
        shown->smashAt(instance, at(9, 9));
    }
    if (const auto floor = floorInstance()) shown->smashAt(*floor, nan);
    shown->smashFloor(shown->lot->groundLevelIndex(), {kNaN, 9});
    shown->smashFloor(shown->lot->groundLevelIndex(), {1e9f, -1e9f});
    shown->smashWallSegment({900, 900, 1}, {901, 900, 1}, {900.5f, 900});
    EXPECT_TRUE(shown->buyHand.undoSteps.empty());
    EXPECT_EQ(state(), before);
}

TEST_F(Pointing, TheWallToolsDragShowsItsPriceAndSizeBesideThePointer) {
    enterBuildMode();
    if (HasFatalFailure()) return;
    shown->toolKind = 4;
    auto& tool = shown->buildTools.walls;
    auto& label = shown->wallPriceLabel;
    tool.hover = Corner{2, 2, 1};
    shown->updateWallTool(shown->shownInstances, std::nullopt);
    EXPECT_TRUE(label.priceText.empty()); // no drag, no label
    tool.anchor = Corner{2, 2, 1};
    tool.cursor = {5.2f, 2.1f};
    shown->updateWallTool(shown->shownInstances, std::nullopt);
    // Three walls of the chosen piece and the drag's size.
    const auto piece = game->lotUi.chosenWallPiece();
    ASSERT_TRUE(piece);
    EXPECT_EQ(label.priceText, app::amountText(3 * piece->price));
    EXPECT_EQ(label.noteText, "3 x 0");
    ASSERT_GE(label.priceWindow, 0);
    EXPECT_TRUE(game->screen.isVisible(label.priceWindow));
    EXPECT_TRUE(game->screen.isVisible(label.noteWindow));
    shown->wallButton(false);
    EXPECT_FALSE(game->screen.isVisible(label.priceWindow));
    EXPECT_FALSE(game->screen.isVisible(label.noteWindow));
    if (shown->buyHand.canUndo()) shown->buyHand.undo(life());
}

} // namespace

namespace {

using namespace game_test;

TEST_F(Pointing, SelectionMaterialsAreMadeOnceAndANameThatFailsIsNotTriedAgain) {
    enterBuildMode();
    if (HasFatalFailure()) return;
    const std::size_t materials = game->scene.materials.size();
    const std::int32_t wall = shown->materialForTexture("wall_selection_colors");
    ASSERT_GE(wall, 0);
    EXPECT_EQ(shown->materialForTexture("wall_selection_colors"), wall);
    const std::size_t made = game->scene.materials.size();
    EXPECT_GT(made, materials);
    EXPECT_EQ(shown->materialForTexture("no_such_selection_colors"), -1);
    EXPECT_EQ(shown->textureMaterials.at("no_such_selection_colors"), -1);
    shown->textureMaterials["no_such_selection_colors"] = -2; // a second try would overwrite it
    EXPECT_EQ(shown->materialForTexture("no_such_selection_colors"), -2);
    EXPECT_EQ(game->scene.materials.size(), made);
}

} // namespace

// The wall manager's edits: which layers take a wall, the entries and covering names
// kept in step, stage sides, painting, and refusals that change nothing.

#include "content/wall_manager.hpp"
#include "lot_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace ts2::content {
namespace {

using test::EditedLot;
using test::emptyLot;
using test::seg;

// The values are the indexes that layer() takes, 0 to 11, so the order matters. A layer added here
// also needs the loop bound in layersWith raised, or the tests won't look at it.
enum Layer { Partition, LevelRoom, Roof, Arch, Light, Load, Placement, All, Half, OtherLight, Stage, StageHalf };

// Collects the index of each layer that has an edge for the segment. A layer may be null and is
// then skipped, so an empty set means that no existing layer has the wall.
std::set<int> layersWith(const WallManager& walls, const WallSegment& s) {
    std::set<int> out;
    for (int i = 0; i < 12; ++i)
        if (walls.layer(i) && walls.layer(i)->findEdge(s)) out.insert(i);
    return out;
}

struct LayerCase {
    const char* name;
    std::uint32_t type;
    // The exact set expected: a wall that turns up in a layer too many fails the test just like a
    // missing one.
    std::set<int> layers;
};

TEST(WallManagerAdd, EachKindGoesIntoItsLayers) {
    const LayerCase cases[] = {
        {"catalog wall", test::kPlainWall, {All, Placement, Load, Light, Partition}},
        {"roof wall", test::kRoofWall, {All, Placement, Load, Light, Roof}},
        {"unrendered wall", test::kUnrenderedWall, {All, Placement}},
        {"fence", test::kFence, {All, Placement}},
        {"greenhouse", test::kGreenhouse, {All, Placement, Load}},
        {"half wall off the stage", test::kHalfWall, {All, Placement, Half}},
        {"arch", test::kArch, {Arch}},
    };
    for (const auto& c : cases) {
        // A new lot for each case, because they all use the same segment and a second wall on it
        // would be refused.
        EditedLot edited(emptyLot(8));
        const auto s = seg(2, 2, 3, 2);
        ASSERT_TRUE(edited.walls->add(c.type, "front", "back", s)) << c.name;
        EXPECT_EQ(layersWith(*edited.walls, s), c.layers) << c.name;
        EXPECT_EQ(edited.walls->wallType(s), static_cast<std::int32_t>(c.type)) << c.name;
    }
}

TEST(WallManagerAdd, EntriesAndNamesOfWallsFencesAndArches) {
    EditedLot edited(emptyLot(8));
    auto& walls = *edited.walls;
    ASSERT_TRUE(walls.add(test::kPlainWall, "brick", "paint", seg(1, 1, 2, 1)));
    ASSERT_TRUE(walls.add(test::kFence, "ignored", "ignored", seg(2, 1, 3, 1)));
    ASSERT_TRUE(walls.add(test::kArch, "ignored", "", seg(3, 1, 4, 1)));
    const auto all = walls.layer(All);
    // Two entries for three adds, since the arch is kept in its own list. An entry holds the edge
    // id, the type and the covering ids of front and back: "brick" and "paint" get 0 and 1, and
    // the fence has 0xFFFF on both sides for no covering.
    ASSERT_EQ(edited.lot.wallLayerAsRead.size(), 2u);
    EXPECT_EQ(edited.lot.wallLayerAsRead[0], (lotrecords::WallLayerEntry{all->edgeId(seg(1, 1, 2, 1)), 1, 0, 1}));
    EXPECT_EQ(edited.lot.wallLayerAsRead[1],
              (lotrecords::WallLayerEntry{all->edgeId(seg(2, 1, 3, 1)), 100, 0xFFFF, 0xFFFF}));
    // Only "brick" and "paint" are stored. The names passed for the fence and the arch take no id.
    EXPECT_EQ(edited.lot.wallPatternMap.size(), 2u);
    ASSERT_EQ(edited.lot.archWallLayer.size(), 1u);
    EXPECT_EQ(edited.lot.archWallLayer[0],
              (lotrecords::WallLayerEntry{walls.layer(Arch)->edgeId(seg(3, 1, 4, 1)), 200, 601, 21600}));
    // The direction of the segment picks the side: as added it gives the front covering, with the
    // ends swapped the back.
    EXPECT_EQ(walls.patternOfSide(seg(1, 1, 2, 1)), "brick");
    EXPECT_EQ(walls.patternOfSide(seg(2, 1, 1, 1)), "paint");
}

TEST(WallManagerAdd, HalfWallsOnAStageGoIntoTheStageLayer) {
    EditedLot edited(emptyLot(8));
    // Stage quarters around the corners (2, 2) and (3, 2).
    edited.setStageQuarter(2, 2, 0);
    edited.setStageQuarter(2, 2, 2);
    ASSERT_TRUE(edited.walls->add(test::kHalfWall, "", "", seg(2, 2, 3, 2)));
    // The flag chooses between the half walls on a stage and those off it. The wall is found from
    // either end, but only in the one layer it went into.
    EXPECT_TRUE(edited.walls->hasHalfWall(seg(3, 2, 2, 2), true));
    EXPECT_FALSE(edited.walls->hasHalfWall(seg(2, 2, 3, 2), false));
    // One end off the stage.
    ASSERT_TRUE(edited.walls->add(test::kHalfWall, "", "", seg(3, 2, 4, 2)));
    EXPECT_TRUE(edited.walls->hasHalfWall(seg(3, 2, 4, 2), false));
    // Removing takes no such flag, so it has to find the half wall in the stage layer by itself.
    ASSERT_TRUE(edited.walls->remove(seg(2, 2, 3, 2)));
    EXPECT_FALSE(edited.walls->hasHalfWall(seg(2, 2, 3, 2), true));
}

TEST(WallManagerAdd, RefusalsChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case breaks one rule for new walls. For "both ends on one vertex", nextafter gives the
    // next float above 2, about 2.0000002: the coordinates differ, but both ends land on the same
    // vertex, so the wall would have no length.
    struct Case {
        const char* name;
        std::uint32_t type;
        WallSegment segment;
    } cases[] = {
        {"a wall already there", test::kPlainWall, seg(2, 2, 3, 2)},
        {"the same wall reversed", test::kPlainWall, seg(3, 2, 2, 2)},
        {"an arch already there", test::kPlainWall, seg(5, 5, 5, 6)},
        {"the stage side type", 301, seg(1, 1, 1, 2)},
        {"an unknown type", 9999, seg(1, 1, 1, 2)},
        {"a stage wall of the catalog", test::kStageWall, seg(1, 1, 1, 2)},
        {"both ends on one point", test::kPlainWall, seg(1, 1, 1, 1)},
        {"both ends on one vertex", test::kPlainWall, seg(2, 2, std::nextafter(2.0f, 3.0f), 2)},
        {"outside the bounds", test::kPlainWall, seg(9, 1, 9, 2)},
        {"an end far outside", test::kPlainWall, seg(1, 1, 500, 1)},
        {"a level above the lot", test::kPlainWall, seg(1, 1, 1, 2, 1)},
        {"a coordinate that is no number", test::kPlainWall, seg(1, 1, nan, 2)},
        {"an infinite coordinate", test::kPlainWall, seg(1, 1, 1, std::numeric_limits<float>::infinity())},
    };
    for (const auto& c : cases) {
        EditedLot edited(emptyLot(8));
        ASSERT_TRUE(edited.walls->add(test::kPlainWall, "brick", "", seg(2, 2, 3, 2)));
        ASSERT_TRUE(edited.walls->add(test::kArch, "", "", seg(5, 5, 5, 6)));
        // Written back before the copy is taken, so both sides of the comparison have been through
        // the same step. Otherwise a difference could come from the first write and not from the
        // refused add.
        edited.walls->writeBack();
        const Lot before = edited.lot;
        EXPECT_FALSE(edited.walls->add(c.type, "brick", "paint", c.segment)) << c.name;
        edited.walls->writeBack();
        EXPECT_EQ(edited.lot.wallLayerAsRead, before.wallLayerAsRead) << c.name;
        EXPECT_EQ(edited.lot.wallPatternMap, before.wallPatternMap) << c.name;
        EXPECT_EQ(edited.lot.archWallLayer, before.archWallLayer) << c.name;
        // The graphs are compared by their written bytes, so a vertex or counter left over from a
        // refused add would show up if it is written out.
        for (const auto id : kWallLayerIds)
            EXPECT_EQ(lotrecords::writeWallGraph(edited.lot.wallGraphs.at(id)),
                      lotrecords::writeWallGraph(before.wallGraphs.at(id)))
                << c.name << " graph " << id;
    }
}

TEST(WallManagerAdd, OuterEdgeTakesWallsButNoStageSides) {
    EditedLot edited(emptyLot(8));
    // On a lot of size 8, x = 8 is the last grid line. A wall may stand on it, but a stage side
    // may not, while one on x = 7 is accepted.
    EXPECT_TRUE(edited.walls->add(test::kPlainWall, "", "", seg(8, 2, 8, 3)));
    EXPECT_FALSE(edited.walls->addStageSide(seg(8, 3, 8, 4), "a", "b"));
    EXPECT_TRUE(edited.walls->addStageSide(seg(7, 3, 7, 4), "a", "b"));
}

TEST(WallManagerNames, SharedNamesCountTheirUsesAndFreeTheirIds) {
    EditedLot edited(emptyLot(8));
    auto& walls = *edited.walls;
    ASSERT_TRUE(walls.add(test::kPlainWall, "brick", "", seg(1, 1, 2, 1)));
    ASSERT_TRUE(walls.add(test::kPlainWall, "brick", "", seg(2, 1, 3, 1)));
    // Two walls share one entry with a count of 2. The empty back name takes no entry and is
    // stored as 0xFFFF.
    ASSERT_EQ(edited.lot.wallPatternMap.size(), 1u);
    EXPECT_EQ(edited.lot.wallPatternMap.at(0), (lotrecords::StringMapEntry{"brick", 2}));
    EXPECT_EQ(edited.lot.wallLayerAsRead[0].backPattern, 0xFFFF);
    ASSERT_TRUE(walls.remove(seg(1, 1, 2, 1)));
    EXPECT_EQ(edited.lot.wallPatternMap.at(0).useCount, 1u);
    // The last use is gone, so the name disappears and its id is free again: "stone" gets id 0
    // below, not 1.
    ASSERT_TRUE(walls.remove(seg(3, 1, 2, 1)));
    EXPECT_TRUE(edited.lot.wallPatternMap.empty());
    EXPECT_TRUE(edited.lot.wallLayerAsRead.empty());
    ASSERT_TRUE(walls.add(test::kPlainWall, "stone", "", seg(1, 1, 2, 1)));
    EXPECT_EQ(edited.lot.wallPatternMap.at(0).name, "stone");
}

TEST(WallManagerPaint, ReversedSegmentPaintsTheBack) {
    EditedLot edited(emptyLot(8));
    auto& walls = *edited.walls;
    ASSERT_TRUE(walls.add(test::kPlainWall, "brick", "brick", seg(1, 1, 2, 1)));
    ASSERT_TRUE(walls.paintWall(seg(2, 1, 1, 1), "tile"));
    // The question is asked with the ends swapped, but the answer describes the wall as it is
    // stored: the original segment, with front and back belonging to that direction.
    const auto kept = walls.patternsAt(seg(2, 1, 1, 1));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->segment, seg(1, 1, 2, 1));
    EXPECT_EQ(kept->frontName, "brick");
    EXPECT_EQ(kept->backName, "tile");
    // "brick" covered both sides and so had a count of 2. Painting one side has to give up a use
    // of the old name as well as add the new one.
    EXPECT_EQ(edited.lot.wallPatternMap.at(0).useCount, 1u);
    EXPECT_FALSE(walls.paintWall(seg(5, 5, 6, 5), "tile"));
    EXPECT_FALSE(walls.patternsAt(seg(5, 5, 6, 5)));
}

TEST(WallManagerStage, SidesKeepTheirNamesRelativeToTheSegmentGiven) {
    EditedLot edited(emptyLot(8));
    auto& walls = *edited.walls;
    ASSERT_TRUE(walls.addStageSide(seg(2, 2, 3, 2), "top", "side"));
    EXPECT_TRUE(walls.hasPlacementWall(seg(2, 2, 3, 2)));
    EXPECT_EQ(walls.wallType(seg(3, 2, 2, 2)), 301);
    EXPECT_EQ(walls.wallType(seg(5, 5, 6, 5)), 0);
    EXPECT_FALSE(walls.addStageSide(seg(3, 2, 2, 2), "a", "b"));
    // The segment comes back as it was added, but the names are seen from the segment passed in.
    // With the ends swapped, "side" becomes the front and "top" the back, unlike patternsAt, which
    // keeps the stored direction for both.
    const auto kept = walls.removeStageSide(seg(3, 2, 2, 2));
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (WallManager::Kept{seg(2, 2, 3, 2), 301, "side", "top"}));
    // Removing a stage side also clears its edge in the placement layer, its names and its entry.
    // Anything left would make the second removal succeed or block a new wall there.
    EXPECT_FALSE(walls.hasPlacementWall(seg(2, 2, 3, 2)));
    EXPECT_TRUE(edited.lot.stagePatternMap.empty());
    EXPECT_TRUE(edited.lot.stageWallLayer.empty());
    EXPECT_FALSE(walls.removeStageSide(seg(2, 2, 3, 2)));
}

TEST(WallManagerRemove, WallsArchesAndNothing) {
    EditedLot edited(emptyLot(8));
    auto& walls = *edited.walls;
    EXPECT_FALSE(walls.remove(seg(1, 1, 2, 1)));
    ASSERT_TRUE(walls.add(test::kPlainWall, "", "", seg(1, 1, 2, 1)));
    ASSERT_TRUE(walls.add(test::kArch, "", "", seg(2, 1, 3, 1)));
    // The ends are swapped on purpose: removal finds the wall from either direction and has to
    // clear it from all the layers it was put into.
    ASSERT_TRUE(walls.remove(seg(2, 1, 1, 1)));
    EXPECT_TRUE(layersWith(walls, seg(1, 1, 2, 1)).empty());
    ASSERT_TRUE(walls.remove(seg(2, 1, 3, 1)));
    EXPECT_TRUE(edited.lot.archWallLayer.empty());
    EXPECT_FALSE(walls.hasArch(seg(2, 1, 3, 1)));
}

TEST(WallManagerRemove, WallOfAnUnknownTypeStays) {
    EditedLot edited(emptyLot(8));
    ASSERT_TRUE(edited.walls->add(test::kPlainWall, "", "", seg(1, 1, 2, 1)));
    edited.lot.wallLayerAsRead[0].type = 9999; // a type the catalog no longer has
    // The layers of a wall follow from its type, so one with an unknown type is refused as a whole
    // and not taken out of just some of them.
    EXPECT_FALSE(edited.walls->remove(seg(1, 1, 2, 1)));
    EXPECT_TRUE(edited.walls->hasWall(seg(1, 1, 2, 1)));
}

TEST(WallManagerQuestions, WallsAroundAPointInRingOrder) {
    EditedLot edited(emptyLot(8));
    auto& walls = *edited.walls;
    ASSERT_TRUE(walls.add(test::kPlainWall, "", "", seg(3, 3, 4, 3)));
    ASSERT_TRUE(walls.add(test::kFence, "", "", seg(3, 2, 3, 3)));
    // Each result starts at the point asked for, so the fence added from (3, 2) to (3, 3) comes
    // back turned round. The order goes by direction around the point and not by time: the fence
    // was added last but is listed first.
    const auto around = walls.wallsAround(3, 3, 0);
    ASSERT_EQ(around.size(), 2u);
    EXPECT_EQ(around[0], (WallManager::TypedSegment{seg(3, 3, 3, 2), 100}));
    EXPECT_EQ(around[1], (WallManager::TypedSegment{seg(3, 3, 4, 3), 1}));
    EXPECT_EQ(walls.wallAt(seg(4, 3, 3, 3)), 1);
    EXPECT_FALSE(walls.wallAt(seg(5, 3, 6, 3)));
}

TEST(WallManagerWriteBack, UneditedLayersComeBackAsLoaded) {
    auto lot = emptyLot(8);
    auto& g = lot.wallGraphs[24];
    // The nodes are out of order on purpose, and their ids, the first number of each, don't match
    // their positions in the list. Loading has to go by id for the walls to keep their ends.
    g.nodes = {{1, 3, 3, 0}, {0, 1, 1, 0}, {2, 2, 1, 0}};
    g.values = {0};
    g.walls = {{0, 0, 0, 2, 0}, {1, 2, 0, 1, 0}};
    g.lastWords = {3, 2};
    EditedLot edited(lot);
    edited.walls->writeBack();
    // Only the order of the nodes may change. Their ids move along with them, as 0, 2, 1, so the
    // walls that refer to nodes by id stay as loaded.
    auto expected = lot.wallGraphs[24];
    expected.nodes = {{0, 1, 1, 0}, {2, 2, 1, 0}, {1, 3, 3, 0}}; // in (level, x, y) order
    EXPECT_EQ(lotrecords::writeWallGraph(edited.lot.wallGraphs.at(24)), lotrecords::writeWallGraph(expected));
    for (const auto id : kWallLayerIds) {
        if (id == 24) continue;
        EXPECT_EQ(lotrecords::writeWallGraph(edited.lot.wallGraphs.at(id)),
                  lotrecords::writeWallGraph(lot.wallGraphs.at(id)));
    }
}

} // namespace
} // namespace ts2::content

namespace ts2::content {
namespace {

// The bytes of every wall graph and of the wall and arch layers and covering names, written back.
std::vector<std::vector<std::byte>> bytesOf(EditedLot& edited) {
    // Has to come first, as the graphs in the lot are brought up to date only here. Calling this
    // function therefore changes the lot and doesn't just look at it.
    edited.walls->writeBack();
    std::vector<std::vector<std::byte>> out;
    for (const auto& [id, g] : edited.lot.wallGraphs) out.push_back(lotrecords::writeWallGraph(g));
    out.push_back(lotrecords::writeWallLayer(edited.lot.wallLayerAsRead));
    out.push_back(lotrecords::writeWallLayer(edited.lot.archWallLayer));
    out.push_back(lotrecords::writeStringMap(edited.lot.wallPatternMap));
    return out;
}

TEST(WallManagerPlaces, WallsPutBackAtTheirPlacesLeaveTheBytesAsTheyWere) {
    struct Case {
        const char* name;
        std::uint32_t type;
        WallSegment asked; // the middle wall, taken out as a tool names it
    };
    for (const Case& c :
         {Case{"a wall named the other way", test::kPlainWall, seg(3, 1, 2, 1)},
          Case{"a fence", test::kFence, seg(2, 1, 3, 1)}, Case{"an arch", test::kArch, seg(3, 1, 2, 1)}}) {
        SCOPED_TRACE(c.name);
        EditedLot edited(emptyLot(8));
        auto& walls = *edited.walls;
        ASSERT_TRUE(walls.add(test::kPlainWall, "brick", "paint", seg(1, 1, 2, 1)));
        ASSERT_TRUE(walls.add(c.type, "moss", "stone", seg(2, 1, 3, 1)));
        // With this wall added after it, the middle wall isn't the newest one. Putting it back has
        // to restore where it was and not merely that it exists.
        ASSERT_TRUE(walls.add(test::kPlainWall, "paint", "brick", seg(3, 1, 4, 1)));
        ASSERT_TRUE(walls.add(test::kPlainWall, "tile", "tile", seg(1, 1, 1, 2)));
        ASSERT_TRUE(walls.remove(seg(1, 1, 1, 2))); // a free covering id below "moss" and "stone"
        const auto before = bytesOf(edited);
        // Names and places must both be read while the wall still stands; for a segment without a
        // wall, patternsAt has nothing to return.
        const auto kept = walls.patternsAt(c.asked);
        ASSERT_TRUE(kept);
        const WallManager::Places places = walls.placesOf(c.asked);
        ASSERT_TRUE(walls.remove(c.asked));
        // Makes sure that the removal shows in the bytes. Without this, the final comparison could
        // pass even if nothing had been taken out.
        ASSERT_NE(bytesOf(edited), before);
        // The names are passed on just as patternsAt gave them, also where the segment asked for
        // runs the other way. Together with the places this must rebuild the wall exactly as it
        // was first added.
        ASSERT_TRUE(walls.add(c.type, kept->frontName, kept->backName, c.asked, &places));
        EXPECT_EQ(bytesOf(edited), before);
    }
}

TEST(WallManagerPlaces, RestoredCountersHandOutTheSameIdsAgain) {
    EditedLot edited(emptyLot(8));
    auto& walls = *edited.walls;
    ASSERT_TRUE(walls.add(test::kPlainWall, "", "", seg(1, 1, 2, 1)));
    // Taken before the second wall, so these are the counters to return to once that wall has been
    // undone.
    const WallManager::Ids ids = walls.ids();
    const auto before = bytesOf(edited);
    ASSERT_TRUE(walls.add(test::kPlainWall, "", "", seg(2, 1, 3, 1)));
    const auto after = bytesOf(edited);
    ASSERT_TRUE(walls.remove(seg(2, 1, 3, 1)));
    EXPECT_NE(bytesOf(edited), before) << "the counters stay where the removed wall left them";
    // Done after the removal, when the wall that used the later ids is gone. Removing a wall
    // doesn't wind the counters back, so an undo needs both steps to reach the old bytes.
    walls.restoreIds(ids);
    EXPECT_EQ(bytesOf(edited), before);
    // Adding the wall again stands for a redo: it gets the same ids as the first time, so the
    // bytes match the earlier state with both walls.
    ASSERT_TRUE(walls.add(test::kPlainWall, "", "", seg(2, 1, 3, 1)));
    EXPECT_EQ(bytesOf(edited), after);
}

} // namespace
} // namespace ts2::content

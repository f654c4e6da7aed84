// The build previews: icons under the held object, the stairs tool's preview models, the box of a
// planned deck, the level tool's tiles and platform columns waiting for the storey above. Preview
// instances are made once and hidden with an all-zero placement.

#include "lot_life_fixture.hpp"
#include "lot_life_services_fixture.hpp"

#include "sim/route/route_facing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using app::LotLife;
using namespace app::test;
using ts2::scene::Transform;

// Twelve floats read as three rows of four, with the translation in elements 3, 7 and 11. Zero
// scale draws nothing, and the tests compare against this value exactly, without a tolerance.
const Transform kHidden{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// True when the instance index is listed at least once; a duplicate entry is not noticed here, so
// tests that care about it compare the size of the list instead.
bool changed(const LotLife& life, std::uint64_t instance) {
    return std::find(life.changedInstances.begin(), life.changedInstances.end(), instance) !=
           life.changedInstances.end();
}

// A lot turned a quarter about z and moved: lot-plane offsets show where they go.
Transform quarterTurn() { return Transform{{0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30}}; }
// A lot mirrored along its first axis.
Transform mirrored() { return Transform{{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}; }

// Keeps the pool's order. An instance counts as shown as soon as one of its twelve placement
// values differs from zero, whatever its mesh or level.
std::vector<std::uint64_t> shownOf(const ts2::scene::Scene& scene, const std::vector<std::uint64_t>& pool) {
    std::vector<std::uint64_t> shown;
    for (const auto i : pool)
        if (scene.instances[i].placement.m != kHidden.m) shown.push_back(i);
    return shown;
}

// One scene and one pair of pools run through all the cases, so an icon left over from an earlier
// case would show up in the counts of the next one.
TEST(LotLifePreviews, IconsShowUnderEveryPartInThePoolThatMatchesTheTest) {
    ServicesLot lot;
    auto& life = *lot.life;
    life.lotTransform = quarterTurn();
    ts2::scene::Scene scene;
    const std::int16_t lead = lot.make(kTableMasterGuid);
    const auto group = life.groupOf(lead);
    ASSERT_EQ(group.size(), 2u);
    const std::int16_t part = group[1];
    // Only the lead is drawn: the part's icon stands at the lead's place moved by their offset.
    const auto leadInstance = placeInScene(scene, lead);
    // The place, level and lighting index are unusual values set by hand, so icons that carry them
    // must have taken them from the lead's instance and not from defaults.
    scene.instances[leadInstance].placement = Transform::fromPositionYaw(1, 2, 3, 0);
    scene.instances[leadInstance].level = 4;
    scene.instances[leadInstance].lightingIndex = 6;
    // Object positions are divided by 65536 to get scene units: a difference of 65536 becomes
    // 1.0f.
    const float dx = static_cast<float>((lot.object(part).x - lot.object(lead).x) / 65536.0);
    const float dy = static_cast<float>((lot.object(part).y - lot.object(lead).y) / 65536.0);
    // With no offset both icons would stand on one spot, and the check below could not tell the
    // part's icon from the lead's. This also fails if group[1] were the lead itself.
    ASSERT_TRUE(dx != 0 || dy != 0);

    struct Case {
        std::uint32_t held;
        bool fits;
        std::size_t good, bad; // icons shown
    };
    // The order matters: the third case has to hide the two good icons while showing two bad ones,
    // and the fourth swaps them back. Holding the part instead of the lead gives the same two
    // icons, since the whole group is marked. Id 0 means nothing is held, and 0x7000 stands for an
    // id without an object.
    const std::vector<Case> cases{
        {0, true, 0, 0},
        {static_cast<std::uint32_t>(lead), true, 2, 0},
        {static_cast<std::uint32_t>(lead), false, 0, 2},
        {static_cast<std::uint32_t>(part), true, 2, 0},
        {0x7000, true, 0, 0},
        {0, false, 0, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        life.heldObjectId = c.held;
        life.heldObjectFits = c.fits;
        life.changedInstances.clear();
        life.showPlacementIcons(scene);
        const auto good = shownOf(scene, life.goodIcons), bad = shownOf(scene, life.badIcons);
        EXPECT_EQ(good.size(), c.good) << i;
        EXPECT_EQ(bad.size(), c.bad) << i;
        const auto& shown = c.good ? good : bad;
        // Cases that expect no icons stop here. So does a case whose count was already wrong, as
        // comparing its places would add nothing.
        if (shown.size() != 2) continue;
        for (const auto icon : shown) {
            EXPECT_EQ(scene.instances[icon].name, c.fits ? "objectPlacementIconGood" : "objectPlacementIconBad");
            EXPECT_EQ(scene.instances[icon].level, 4);
            EXPECT_EQ(scene.instances[icon].lightingIndex, 6);
        }
        // The lead's own placement is used as it stands, and the offset takes just the turning
        // part of the lot transform. With dx = 1 and dy = 0 the part's icon lies at -1 in scene x;
        // the lot's move by 10, 20, 30 does not enter.
        const auto& ownPlace = scene.instances[leadInstance].placement;
        // A set makes the order of the two icons irrelevant. Two icons on the same spot would
        // collapse into one entry and fail the comparison.
        std::set<std::array<float, 3>> places;
        for (const auto icon : shown) {
            const auto& m = scene.instances[icon].placement.m;
            places.insert({m[3], m[7], m[11]});
        }
        // The lot turns the offset: x along its second column, y along its first.
        const std::set<std::array<float, 3>> expected{{ownPlace.m[3], ownPlace.m[7], ownPlace.m[11]},
                                                      {ownPlace.m[3] - dx, ownPlace.m[7] + dy, ownPlace.m[11]}};
        EXPECT_EQ(places, expected) << i;
    }
    // Pools only grow; a frame that changes nothing hands over nothing.
    EXPECT_EQ(life.goodIcons.size(), 2u);
    // Each pool holds as many icons as were shown at once, two, although the good ones were asked
    // for in two separate cases.
    EXPECT_EQ(life.badIcons.size(), 2u);
    // The state is still that of the last case, nothing held, so the icons are already hidden and
    // a second call has nothing to alter.
    life.changedInstances.clear();
    life.showPlacementIcons(scene);
    EXPECT_TRUE(life.changedInstances.empty());
}

// Pools are kept per model name. A preview takes the next instance of its model's pool, and
// instances left over in the pool are hidden, not removed.
TEST(LotLifePreviews, ModelPreviewsTakeOneInstanceEachAndHideTheRest) {
    Lot lot;
    auto& life = *lot.life;
    ts2::scene::Scene scene;
    flatFloors(scene);
    scene.groundLevelIndex = 2;
    struct Case {
        std::vector<LotLife::ModelPreview> previews;
        std::size_t stairs, rails; // instances shown of each model
        std::size_t changes;
    };
    // The values are model, lot-plane x and y, then storey, lift and direction. a and b share a
    // model so that they compete for one pool, while r needs a pool of its own.
    const LotLife::ModelPreview a{"stairs", 1.5f, 2.5f, 2, 0.25f, 2}, b{"stairs", 4, 5, 1, 0, 0},
        r{"rail", 0, 0, 1, 0, 0};
    // Changes traced row by row: two stairs appear (2); the second is hidden (1); nothing differs
    // (0); the first stairs instance moves from a to b and a rail appears (2); both are hidden
    // (2). The second stairs instance stays hidden from the second row on and is not reported
    // again.
    const std::vector<Case> cases{
        {{a, b}, 2, 0, 2}, {{a}, 1, 0, 1}, {{a}, 1, 0, 0}, {{r, b}, 1, 1, 2}, {{}, 0, 0, 2},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        life.modelPreviews = c.previews;
        life.changedInstances.clear();
        life.showModelPreviews(scene);
        EXPECT_EQ(shownOf(scene, life.modelPreviewPools["stairs"]).size(), c.stairs) << i;
        // Until the row with r no rail has been asked for, so looking up its pool by name must
        // give nothing shown.
        EXPECT_EQ(shownOf(scene, life.modelPreviewPools["rail"]).size(), c.rails) << i;
        EXPECT_EQ(life.changedInstances.size(), c.changes) << i;
    }
    // Two is the most stairs shown in one row; b in the fourth row reuses the first instance
    // instead of adding a third.
    EXPECT_EQ(life.modelPreviewPools["stairs"].size(), 2u);
    EXPECT_EQ(life.modelPreviewPools["rail"].size(), 1u);
    // At local (y, x), on its storey's floor plus its lift, turned to its direction.
    life.modelPreviews = {a};
    // The last row hid everything, so a takes the first instance of the pool again, which is why
    // index 0 is read below.
    life.showModelPreviews(scene);
    const auto& instance = scene.instances[life.modelPreviewPools["stairs"][0]];
    // The coordinates swap: x 1.5 and y 2.5 become position (2.5, 1.5). The height is 3.25, the
    // floor of storey 2 at 3.0 plus the lift of 0.25.
    const Transform wanted = Transform::fromPositionYaw(2.5f, 1.5f, 3.0f + 0.25f, ts2::sim::angleOfDirection(2));
    EXPECT_EQ(instance.placement, wanted);
    // Storeys count from 1 and scene levels from groundLevelIndex: 2 + 2 - 1 = 3.
    EXPECT_EQ(instance.level, 3);
    EXPECT_EQ(instance.name, "stairs");
}

// The first call builds the meshes, so the lot transform has to be set before it. A mirrored lot
// reverses the winding of every triangle, and the built index order must make up for that.
TEST(LotLifePreviews, TheDeckBoxIsBuiltOnceAndShowsTheBoxOfItsTest) {
    for (const bool mirror : {false, true}) {
        Lot lot;
        auto& life = *lot.life;
        if (mirror) life.lotTransform = mirrored();
        ts2::scene::Scene scene;
        life.showDeckFoundation(scene);
        ASSERT_EQ(scene.meshes.size(), 2u);
        // The two edge materials come first and are shared by both meshes; the fills follow, one
        // for each mesh.
        ASSERT_EQ(scene.materials.size(), 4u);
        const std::vector<std::string> names{"DeckFoundationPreviewTopEdges", "DeckFoundationPreviewHiddenEdges",
                                             "DeckFoundationPreviewPlaceable", "DeckFoundationPreviewNotPlaceable"};
        const std::vector<std::array<float, 4>> colours{
            {0, 0, 0, 1}, {0, 0, 0, 1}, {0.5f, 0.5f, 0, 0.5f}, {1, 0, 0, 0.5f}};
        for (std::size_t k = 0; k < 4; ++k) {
            const auto& m = scene.materials[k];
            EXPECT_EQ(m.name, names[k]);
            EXPECT_EQ(m.diffuse, colours[k]) << names[k];
            EXPECT_EQ(m.blendMode, 2u) << names[k];
            EXPECT_EQ(m.drawOrder, 9991) << names[k];
            EXPECT_EQ(m.wire, k < 2) << names[k];
            EXPECT_EQ(m.wireBehind, k == 1) << names[k];
        }
        // Mesh k fills with material k + 2. A cube has 6 faces of 2 triangles, hence 36 indices,
        // and 4 vertices to a face, hence 24, so that each face can have its own normal.
        for (std::size_t k = 0; k < 2; ++k) {
            const auto& mesh = scene.meshes[k];
            EXPECT_EQ(mesh.name, names[k + 2]);
            ASSERT_EQ(mesh.parts.size(), 3u);
            EXPECT_EQ(mesh.parts[0].material, static_cast<std::int32_t>(k + 2));
            EXPECT_EQ(mesh.parts[1].material, 0);
            EXPECT_EQ(mesh.parts[2].material, 1);
            EXPECT_EQ(mesh.parts[0].indices.size(), 36u);
            EXPECT_EQ(mesh.parts[0].vertexCount(), 24u);
            // The top edges are the face at z = 1, the hidden edges the five others.
            EXPECT_EQ(mesh.parts[1].indices.size(), 6u);
            EXPECT_EQ(mesh.parts[2].indices.size(), 30u);
            // The edge part's indices are looked up in the fill part's positions, so both parts
            // must number their vertices alike.
            for (const auto v : mesh.parts[1].indices) EXPECT_EQ(mesh.parts[0].positions[3 * v + 2], 1.0f);
            // Instance 0 draws the placeable box and instance 1 the other. Both stay hidden after
            // the first call because no deck has been planned yet.
            EXPECT_EQ(scene.instances[life.deckInstances[k]].mesh, static_cast<std::int32_t>(k));
            EXPECT_EQ(scene.instances[life.deckInstances[k]].placement, kHidden);
        }
        // Every face points outwards: the normal its winding gives, turned by the lot, matches
        // the turned normal of the face.
        const auto& cube = scene.meshes[0].parts[0];
        // The flag true moves a point together with the lot; the normal below passes false, as a
        // direction must be turned but not moved.
        const auto point = [&](std::uint32_t v) {
            std::array<float, 3> p{cube.positions[3 * v], cube.positions[3 * v + 1], cube.positions[3 * v + 2]};
            life.lotTransform.apply(p, true);
            return p;
        };
        for (std::size_t t = 0; t < cube.indices.size(); t += 3) {
            const auto a = point(cube.indices[t]), b = point(cube.indices[t + 1]), c = point(cube.indices[t + 2]);
            const std::array<float, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The cross product of two edges gives the direction the winding faces. Its length
            // depends on the triangle's area, so just the sign of the dot product with the stored
            // normal is tested.
            const std::array<float, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                         u[0] * w[1] - u[1] * w[0]};
            // The first corner's normal stands for the whole triangle, which works because faces
            // do not share vertices.
            std::array<float, 3> normal{cube.normals[3 * cube.indices[t]], cube.normals[3 * cube.indices[t] + 1],
                                        cube.normals[3 * cube.indices[t] + 2]};
            life.lotTransform.apply(normal, false);
            EXPECT_GT(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2], 0) << mirror << " triangle " << t / 3;
        }

        struct Case {
            bool shown, placeable;
            int level;
            std::array<bool, 2> showing;
        };
        // With a ground index of 1 the scene level equals the storey: 2 + 1 - 1 = 2.
        scene.groundLevelIndex = 1;
        // At most one box shows. The second case has to hide the placeable box as the other
        // appears, and the third shows neither although the deck is placeable.
        const std::vector<Case> cases{
            {true, true, 2, {true, false}}, {true, false, 3, {false, true}}, {false, true, 2, {false, false}}};
        for (const Case& c : cases) {
            auto& d = life.deckPreview;
            d = {};
            d.originX = 2;
            d.originY = 3;
            d.sideAX = 4;
            d.sideBY = 5;
            d.bottom = 0.5f;
            d.top = 3.5f;
            d.level = c.level;
            d.shown = c.shown;
            d.placeable = c.placeable;
            life.showDeckFoundation(scene);
            EXPECT_EQ(scene.meshes.size(), 2u) << "built once";
            for (std::size_t k = 0; k < 2; ++k) {
                const auto& instance = scene.instances[life.deckInstances[k]];
                if (!c.showing[k]) {
                    EXPECT_EQ(instance.placement, kHidden) << k;
                    continue;
                }
                // Stretches the unit cube onto the deck: local y runs from 3 to 3 + 5, local x
                // from 2 to 2 + 4, and the height from 0.5 to 0.5 + 3, which is the top at 3.5.
                // The lot transform is applied after that.
                Transform box{{5, 0, 0, 3, 0, 4, 0, 2, 0, 0, 3, 0.5f}};
                EXPECT_EQ(instance.placement, life.lotTransform.compose(box)) << k;
                EXPECT_EQ(instance.level, c.level) << k;
            }
        }
    }
}

// A tile has up to four triangles, one for each bit of its quarters mask. Green and red triangles
// go to separate meshes, and either mesh may end up empty.
TEST(LotLifePreviews, LevelTilesGoGreenOrRedFacingUpAndHideWhenThereAreNone) {
    struct Case {
        std::vector<LotLife::LevelTile> tiles;
        bool allowed;
        std::size_t green, red; // triangles
    };
    // Tile (2, 3) with four corner heights, not laid on the terrain grid, all four quarters, not
    // refused.
    LotLife::LevelTile whole{2, 3, {0, 1, 2, 3}, 0, 15, 0};
    LotLife::LevelTile twoQuarters = whole;
    twoQuarters.quarters = 0b0101;
    LotLife::LevelTile refused = whole;
    refused.refused = 1;
    // A refused tile turns red alone, while levellingAllowed = false turns every tile red: 4 + 2 =
    // 6 triangles in the fourth row.
    const std::vector<Case> cases{
        {{whole}, true, 4, 0},
        {{twoQuarters}, true, 2, 0},
        {{whole, refused}, true, 4, 4},
        {{whole, twoQuarters}, false, 0, 6},
        {{}, true, 0, 0},
    };
    for (const bool mirror : {false, true})
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            Lot lot;
            auto& life = *lot.life;
            if (mirror) life.lotTransform = mirrored();
            ts2::scene::Scene scene;
            scene.groundLevelIndex = 2;
            life.showLevelTiles(scene);
            ASSERT_EQ(scene.meshes.size(), 2u);
            EXPECT_EQ(scene.materials[0].name, "tileShaderMayLevel_0");
            EXPECT_EQ(scene.materials[1].name, "tileShaderMayNotLevel_0");
            EXPECT_EQ(scene.materials[0].diffuse, (std::array<float, 4>{0, 1, 0, 1}));
            EXPECT_EQ(scene.materials[1].diffuse, (std::array<float, 4>{1, 0, 0, 1}));
            EXPECT_TRUE(scene.materials[0].decal);
            for (std::size_t k = 0; k < 2; ++k)
                EXPECT_EQ(scene.instances[life.levelTileInstances[k]].placement, kHidden) << "the placeholder hides";
            // A copy, not a reference, since the next call may rewrite the mesh's positions and
            // the old ones are needed for comparison.
            const auto placeholder = scene.meshes[0].parts[0].positions;

            life.levelTiles = c.tiles;
            life.levellingAllowed = c.allowed;
            life.levelTilesLevel = 2;
            // The new tiles are announced through this flag, and the call lowers it again once it
            // has taken them over.
            life.levelTilesChanged = true;
            life.changedInstances.clear();
            life.showLevelTiles(scene);
            EXPECT_FALSE(life.levelTilesChanged);
            EXPECT_EQ(scene.meshes.size(), 2u);
            for (std::size_t k = 0; k < 2; ++k) {
                const std::size_t wanted = k == 0 ? c.green : c.red;
                const auto& instance = scene.instances[life.levelTileInstances[k]];
                const auto& part = scene.meshes[static_cast<std::size_t>(life.levelTileMeshes[k])].parts[0];
                // Both instances are reported, even one that was hidden before and stays hidden.
                EXPECT_TRUE(changed(life, life.levelTileInstances[k]));
                EXPECT_EQ(instance.level, 3);
                EXPECT_EQ(part.material, static_cast<std::int32_t>(k)) << "the mesh keeps its material";
                if (wanted == 0) {
                    EXPECT_EQ(instance.placement, kHidden) << i << " " << k;
                    EXPECT_EQ(part.positions, placeholder) << "the old triangles stay";
                    continue;
                }
                // The vertices are in the lot's local coordinates, so the instance carries the lot
                // transform itself.
                EXPECT_EQ(instance.placement, life.lotTransform) << i << " " << k;
                ASSERT_EQ(part.indices.size(), 3 * wanted) << i << " " << k << " mirror " << mirror;
                for (std::size_t t = 0; t < part.indices.size(); t += 3) {
                    std::array<std::array<float, 3>, 3> p;
                    for (std::size_t v = 0; v < 3; ++v) {
                        const auto at = 3 * part.indices[t + v];
                        p[v] = {part.positions[at], part.positions[at + 1], part.positions[at + 2]};
                        life.lotTransform.apply(p[v], true);
                    }
                    // The z part of the cross product after the lot transform: positive means
                    // counter-clockwise seen from above. On the mirrored lot this holds only if
                    // the index order is swapped.
                    const float up =
                        (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
                    EXPECT_GT(up, 0) << i << " " << k << " mirror " << mirror;
                }
            }
        }
}

// Fixes which edge each mask bit stands for and the order of the corner heights: (x, y), (x + 1,
// y), (x, y + 1), (x + 1, y + 1), row by row and not around the tile.
TEST(LotLifePreviews, TheTwoQuartersOfATileAreItsFirstAndThirdEdges) {
    Lot lot;
    auto& life = *lot.life;
    ts2::scene::Scene scene;
    life.levelTiles = {{2, 3, {0, 1, 2, 3}, 0, 0b0101, 0}};
    life.levelTilesChanged = true;
    life.showLevelTiles(scene);
    const auto& part = scene.meshes[0].parts[0];
    ASSERT_EQ(part.vertexCount(), 6u);
    // Lot-plane (x, y, height) of each vertex, from local (y, x), less the lift.
    std::vector<std::set<std::array<float, 3>>> triangles;
    // Positions are read straight in threes without the indices, which relies on the triangles not
    // sharing vertices: two triangles, six vertices.
    for (std::size_t t = 0; t < 2; ++t) {
        std::set<std::array<float, 3>> corners;
        for (std::size_t v = 0; v < 3; ++v) {
            const auto at = 3 * (3 * t + v);
            // Rounding to a thousandth removes the float error left by taking off the lift of
            // 0.004, so the sets can be compared exactly.
            corners.insert({part.positions[at + 1], part.positions[at],
                            std::round((part.positions[at + 2] - 0.004f) * 1000) / 1000});
        }
        triangles.push_back(corners);
    }
    // The middle's height is the mean of the four corners: (0 + 1 + 2 + 3) / 4 = 1.5.
    const std::array<float, 3> centre{2.5f, 3.5f, 1.5f};
    EXPECT_EQ(triangles[0], (std::set<std::array<float, 3>>{centre, {2, 3, 0}, {3, 3, 1}}));
    EXPECT_EQ(triangles[1], (std::set<std::array<float, 3>>{centre, {3, 4, 3}, {2, 4, 2}}));
    // The normals point straight up although these quarters slope.
    for (std::size_t v = 0; v < 6; ++v) EXPECT_EQ(part.normals[3 * v + 2], 1.0f);
}

// A lot terrain of 3 x 2 tiles, 4 grid cells to a tile edge: rows run along lot-plane y, each
// vertex at local (y, x) with a height that rises along both, so a point's height is known
// from where it lies.
float gridHeight(float x, float y) { return 0.4f * y + 0.04f * x; }

// Call it before the tiles are first shown on a fresh scene, and the terrain takes mesh 0 while
// the tile meshes come after it. Sample counts are tiles times subdivisions plus one: 3 * 4 + 1 =
// 13 and 2 * 4 + 1 = 9.
void addTerrainGrid(ts2::scene::Scene& scene) {
    auto ground = std::make_shared<ts2::scene::LotGround>();
    ground->subdivisions = 4;
    ground->samplesX = 13; // rows, along y
    ground->samplesY = 9;  // vertices in a row, along x
    ts2::scene::MeshPart part;
    for (int row = 0; row < ground->samplesX; ++row)
        for (int column = 0; column < ground->samplesY; ++column) {
            const float x = 0.25f * static_cast<float>(column), y = 0.25f * static_cast<float>(row);
            part.positions.insert(part.positions.end(), {y, x, gridHeight(x, y)});
        }
    ts2::scene::Mesh terrain;
    terrain.name = "terrain";
    terrain.parts.push_back(std::move(part));
    scene.meshes.push_back(std::move(terrain));
    // The index is taken after the push, so it names the terrain just added, whatever meshes the
    // scene held before.
    ground->meshes = {static_cast<std::int32_t>(scene.meshes.size() - 1)};
    scene.ground = std::move(ground);
}

// A tile on the grid takes its heights from the terrain; where that cannot be done it falls back
// to the four plain triangles of its corner heights.
TEST(LotLifePreviews, TilesOnTheGridLieOnTheTerrainCellByCell) {
    struct Case {
        LotLife::LevelTile tile;
        bool terrain;
        std::size_t triangles;
    };
    // A part of a tile needs a finer split than a whole one: cells on the tile's diagonals belong
    // to two quarters, so each cell is cut into four, giving 16 * 4 = 64 triangles, 16 for each
    // quarter.
    const std::vector<Case> cases{
        {{1, 2, {0, 0, 0, 0}, 1, 15, 0}, true, 32},     // 16 cells, each split along its diagonal
        {{1, 2, {0, 0, 0, 0}, 1, 0b0101, 0}, true, 32}, // two quarters of 64 triangles
        {{1, 2, {0, 0, 0, 0}, 1, 0b0001, 0}, true, 16}, // one quarter
        {{0, 0, {0, 0, 0, 0}, 1, 0b1110, 0}, true, 48}, // three quarters, at the grid's corner
        {{2, 2, {0, 0, 0, 0}, 1, 15, 0}, true, 4},      // its last column is the grid's last: off it
        {{-1, 0, {0, 0, 0, 0}, 1, 15, 0}, true, 4},     // before the grid
        {{1, 2, {0, 0, 0, 0}, 0, 15, 0}, true, 4},      // not asked for on the grid
        {{1, 2, {0, 0, 0, 0}, 1, 15, 0}, false, 4},     // no terrain
    };
    for (const bool mirror : {false, true})
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            Lot lot;
            auto& life = *lot.life;
            if (mirror) life.lotTransform = mirrored();
            ts2::scene::Scene scene;
            if (c.terrain) addTerrainGrid(scene);
            life.levelTiles = {c.tile};
            life.levelTilesChanged = true;
            life.showLevelTiles(scene);
            // The mesh is looked up through levelTileMeshes because its index shifts when a
            // terrain was added first.
            const auto& part = scene.meshes[static_cast<std::size_t>(life.levelTileMeshes[0])].parts[0];
            ASSERT_EQ(part.indices.size(), 3 * c.triangles) << i << " mirror " << mirror;
            // Four triangles mean the fallback, whose heights do not follow the grid; the cases on
            // the grid give at least 16.
            if (c.triangles == 4) continue;
            std::set<std::array<float, 2>> corners;
            std::array<std::size_t, 4> perQuarter{};
            for (std::size_t t = 0; t < part.indices.size(); t += 3) {
                std::array<std::array<float, 3>, 3> p;
                float sumX = 0, sumY = 0;
                for (std::size_t v = 0; v < 3; ++v) {
                    const auto at = 3 * part.indices[t + v];
                    const float x = part.positions[at + 1], y = part.positions[at];
                    // The slopes along x and y differ, so swapped axes would be caught. At x 1.25,
                    // y 2.5 the height is 1.0 + 0.05 + 0.004 = 1.054.
                    EXPECT_NEAR(part.positions[at + 2], gridHeight(x, y) + 0.004f, 1e-5f) << i;
                    EXPECT_GE(x, c.tile.x);
                    EXPECT_LE(x, c.tile.x + 1);
                    EXPECT_GE(y, c.tile.y);
                    EXPECT_LE(y, c.tile.y + 1);
                    // Exact floats serve as keys because grid points are multiples of 0.25 and
                    // cell middles of 0.125, which a float holds exactly.
                    corners.insert({x, y});
                    sumX += x;
                    sumY += y;
                    p[v] = {part.positions[at], part.positions[at + 1], part.positions[at + 2]};
                    life.lotTransform.apply(p[v], true);
                }
                const float up = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
                EXPECT_GT(up, 0) << i << " mirror " << mirror;
                // The triangle's middle lies in the quarter it was kept for.
                const float fx = sumX / 3 - c.tile.x, fy = sumY / 3 - c.tile.y;
                // The tile's diagonals part the quarters, numbered like the mask bits. Within the
                // tile, (0.5, 0.1) gives 0, (0.9, 0.5) gives 1, (0.5, 0.9) gives 2 and (0.1, 0.5)
                // gives 3.
                const int quarter = fy < fx ? (fx + fy < 1 ? 0 : 1) : (fx + fy > 1 ? 2 : 3);
                ++perQuarter[static_cast<std::size_t>(quarter)];
            }
            if (c.tile.quarters == 15) {
                // Four cells to an edge have 5 * 5 = 25 grid points; cell middles would add 16
                // more.
                EXPECT_EQ(corners.size(), 25u) << "the tile's grid points, and no middles";
                continue;
            }
            for (std::size_t q = 0; q < 4; ++q)
                EXPECT_EQ(perQuarter[q], (c.tile.quarters >> q) & 1 ? 16u : 0u) << i << " quarter " << q;
        }
}

// pendingColumns is both the input and the result: the call leaves in it the columns that have to
// be tried again, in their old order.
TEST(LotLifePreviews, ColumnsWaitForTheirRecordAndFloorsAndGoWithoutAPostBone) {
    Lot lot;
    auto& life = *lot.life;
    ts2::scene::Scene scene;
    const std::int16_t drawn = lot.lamp;
    const std::int16_t undrawn = lot.add(ts2::test::kLampGuid);
    // Both lamps must really stand on a tile, as an unplaced object is dropped from the list and
    // would not test the waiting.
    for (const auto& [id, x] : {std::pair{drawn, 3.5f}, std::pair{undrawn, 5.5f}}) {
        LotLife::PlaceTarget t;
        t.x = x;
        t.y = 4.5f;
        life.moveObject(id, t);
        ASSERT_TRUE(lot.object(id).tile) << id;
    }
    const auto instance = placeInScene(scene, drawn);
    const std::int32_t mesh = scene.instances[instance].mesh;
    struct Case {
        bool floors;
        std::vector<std::int32_t> pending, kept;
    };
    // The case without floors has to come first, because flatFloors fills the shared scene and
    // nothing takes the floors away again.
    const std::vector<Case> cases{
        // No floor heights: every column on the lot waits; missing and unplaced objects go.
        {false, {drawn, undrawn, 0x7000, lot.sim}, {drawn, undrawn}},
        // With floors a drawn column whose model has no "post_trans" bone goes, unchanged; one
        // not drawn yet waits.
        {true, {drawn, undrawn}, {undrawn}},
        {true, {}, {}},
    };
    for (const Case& c : cases) {
        if (c.floors) flatFloors(scene);
        life.pendingColumns = c.pending;
        life.changedInstances.clear();
        life.stretchColumns(scene);
        EXPECT_EQ(life.pendingColumns, c.kept) << c.floors;
        // The drawn lamp leaves the list without a stretched mesh taking the place of its own, so
        // nothing is reported as changed either.
        EXPECT_EQ(scene.instances[instance].mesh, mesh);
        EXPECT_TRUE(life.changedInstances.empty());
    }
}

} // namespace

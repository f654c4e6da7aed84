/*
 * Follows baked lot models from package resources to placed geometry in a PaintedTerrain. The
 * package tests write a small lot to a temporary folder, then read its groups with imposterMeshes
 * or place them with addLotImposter. A placement names its picture by index into the terrain's
 * image list, so replacing a lot must keep indices and list in step. A vertex is seven floats
 * throughout: position, then two pairs of texture coordinates.
 */
#include "scene/lot_imposters.hpp"

#include "content/lot.hpp"
#include "content/lot_heights.hpp"
#include "formats/package.hpp"
#include "imposter_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace impostertest;
using ts2::scene::addLotImposter;
using ts2::scene::Image;
using ts2::scene::ImposterPictures;
using ts2::scene::PaintedTerrain;

namespace {

const std::array<std::uint8_t, 4> kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGrey{128, 128, 128, 255};

// A lot package holding a wall, a roof and a ground group of two tiles.
std::filesystem::path writeLot(const ts2::test::TempFolder& dir, const std::string& name,
                               const std::vector<ImposterPart>& parts,
                               const std::vector<std::pair<std::string, std::array<std::uint8_t, 4>>>& textures,
                               bool withShape = true) {
    ts2::dbpf::PackageImage image;
    putImposter(image, name + "!", parts, textures, withShape);
    const auto path = dir / (name + ".package");
    writeImage(path, image);
    return path;
}

// The order matters: tests address wall, roof and ground as groups or placements 0, 1 and 2. Page
// 0 gives the wall the texture walls_0, and includeLightMap gives the ground its second texture.
std::vector<ImposterPart> threeParts() {
    return {square("walls", "ImposterWallMaterial", 2, 0, {{"page", "0"}}),
            square("roof", "ImposterRoofMaterial", 2, 3),
            square("ground", "ImposterTerrainMaterial", 2, 0,
                   {{"includeLightMap", "1"}, {"lightMapTint", "(0.5, 0.25, 1)"}})};
}

const std::vector<std::pair<std::string, std::array<std::uint8_t, 4>>> kTextures{
    {"walls_0", kRed}, {"roofs", kBlue}, {"terrain", kGrey}, {"terrainLmap", kGrey}};

TEST(LotImposters, ReadsGroupsKindsTexturesAndTint) {
    ts2::test::TempFolder dir;
    const auto path = writeLot(dir, "N001_Lot1", threeParts(), kTextures);
    ts2::dbpf::Package package(path);
    std::vector<std::string> warnings;
    const auto meshes = ts2::scene::imposterMeshes(package, warnings);
    ASSERT_TRUE(meshes);
    EXPECT_EQ(meshes->prefix, "N001_Lot1!");
    ASSERT_EQ(meshes->groups.size(), 3u);
    // The kind follows the material type: 1 for walls, 3 for roofs and 0 for the ground.
    EXPECT_EQ(meshes->groups[0].kind, 1);
    EXPECT_EQ(meshes->groups[0].texture, "walls_0");
    EXPECT_EQ(meshes->groups[1].kind, 3);
    EXPECT_EQ(meshes->groups[1].texture, "roofs");
    // A roof takes its first coordinates from its place: (x / 64, 1 - y / 64).
    EXPECT_FLOAT_EQ(meshes->groups[1].vertices[7 + 3], 2.0f / 64);
    // Index 14 + 4 is the second coordinate of vertex 2, whose y is 2: 1 - 2 / 64 = 0.96875.
    EXPECT_FLOAT_EQ(meshes->groups[1].vertices[14 + 4], 1.0f - 2.0f / 64);
    EXPECT_EQ(meshes->groups[2].kind, 0);
    EXPECT_EQ(meshes->groups[2].lightMapTexture, "terrainLmap");
    EXPECT_FLOAT_EQ(meshes->groups[2].tint[0], 0.5f);
    EXPECT_FLOAT_EQ(meshes->groups[2].tint[1], 0.25f);
    EXPECT_TRUE(warnings.empty());
}

// A tile is 10 units wide. The odd number of turns lays the depth of 3 tiles along x, so the
// corner is at ((5 + 3) x 10, 7 x 10) = (80, 70).
TEST(LotImposters, PlacesATurnedLotAtItsCorner) {
    ts2::test::TempFolder dir;
    const auto path = writeLot(dir, "N001_Lot1", {square("walls", "ImposterWallMaterial", 1, 0, {{"page", "0"}})},
                               {{"walls_0", kRed}});
    PaintedTerrain terrain;
    std::vector<std::string> warnings;
    float highest = -INFINITY;
    // Three quarter turns (orientation 3 over rotation 0), W = 2, D = 3 at (5, 7).
    const auto lot = lotAt(4, 5, 7, 2, 3, 0, 3, 10.0f);
    ASSERT_TRUE(addLotImposter(terrain, path, lot, 0.5f, warnings, &highest, nullptr, nullptr));
    ASSERT_EQ(terrain.imposterPlacements.size(), 1u);
    const auto& m = terrain.imposterPlacements[0];
    EXPECT_EQ(m.lot, 4u);
    EXPECT_EQ(m.kind, 1);
    // A wall has no light map, and -1 marks the absent second texture.
    EXPECT_EQ(m.texture2, -1);
    EXPECT_FLOAT_EQ(m.vertices[0], 80);
    EXPECT_FLOAT_EQ(m.vertices[1], 70);
    // The lot's height of 10 plus the offset of 0.5 passed to addLotImposter.
    EXPECT_FLOAT_EQ(m.vertices[2], 10.5f);
    // The lot's x axis runs along +y after three quarter turns.
    EXPECT_FLOAT_EQ(m.vertices[7], 80);
    EXPECT_FLOAT_EQ(m.vertices[8], 71);
    EXPECT_FLOAT_EQ(highest, 10.5f);
    ASSERT_TRUE(terrain.imposterImages);
    ASSERT_EQ(terrain.imposterImages->size(), 1u);
    EXPECT_EQ((*terrain.imposterImages)[0].pixels[0], 255);
}

// The turns are the orientation minus the rotation, modulo 4: (3, 0) gives -3, which is 1 turn, so
// it lands where (0, 1) does. With W = 2 and D = 3, one turn moves the origin to y = 7 + 2, two to
// x = 5 + 2 and y = 7 + 3, and three to x = 5 + 3, all in tiles of 10.
TEST(LotImposters, QuarterTurnCorners) {
    struct Case {
        std::uint8_t rotation, orientation;
        std::array<float, 2> origin;
    } const cases[] = {{0, 0, {50, 70}}, {0, 1, {50, 90}}, {0, 2, {70, 100}},
                       {0, 3, {80, 70}}, {3, 0, {50, 90}}, {2, 1, {80, 70}}};
    for (const auto& c : cases) {
        const auto lot = lotAt(1, 5, 7, 2, 3, c.rotation, c.orientation);
        const auto origin = ts2::scene::lotOrigin(lot);
        EXPECT_FLOAT_EQ(origin[0], c.origin[0]) << int(c.rotation) << " " << int(c.orientation);
        EXPECT_FLOAT_EQ(origin[1], c.origin[1]) << int(c.rotation) << " " << int(c.orientation);
    }
}

// Without the shape nothing may be added: the call returns false, and the image list stays a null
// pointer rather than becoming an empty list.
TEST(LotImposters, AMeshWithoutAShapeIsNoImposter) {
    ts2::test::TempFolder dir;
    const auto path = writeLot(dir, "N001_Lot1", threeParts(), kTextures, false);
    PaintedTerrain terrain;
    std::vector<std::string> warnings;
    EXPECT_FALSE(addLotImposter(terrain, path, lotAt(1, 0, 0, 2, 2, 0, 0), 0, warnings, nullptr, nullptr, nullptr));
    EXPECT_TRUE(terrain.imposterPlacements.empty());
    EXPECT_FALSE(terrain.imposterImages);
}

// The page is appended to walls_ as text, so a material without one asks for the bare name and not
// for page 0.
TEST(LotImposters, AWallWithoutAPageNamesTheBarePage) {
    ts2::test::TempFolder dir;
    const auto path = writeLot(dir, "L", {square("walls", "ImposterWallMaterial", 1, 0)}, {{"walls_", kRed}});
    ts2::dbpf::Package package(path);
    std::vector<std::string> warnings;
    const auto meshes = ts2::scene::imposterMeshes(package, warnings);
    ASSERT_TRUE(meshes);
    ASSERT_EQ(meshes->groups.size(), 1u);
    EXPECT_EQ(meshes->groups[0].texture, "walls_");
}

// Each faulty part is dropped by itself, and the sound wall after them still gets through. The bad
// index leaves no warning, which is why three dropped parts give two messages.
TEST(LotImposters, PartsPassedOverWithTheirReasons) {
    ts2::test::TempFolder dir;
    auto odd = square("odd", "SimStandardMaterial", 1, 0);
    auto bare = square("bare", "ImposterWallMaterial", 1, 0, {{"page", "1"}});
    bare.uv1.clear();
    auto broken = square("broken", "ImposterWallMaterial", 1, 0, {{"page", "2"}});
    broken.indices = {0, 1, 9};
    const auto path =
        writeLot(dir, "L", {odd, bare, broken, square("walls", "ImposterWallMaterial", 1, 0)}, {{"walls_", kRed}});
    ts2::dbpf::Package package(path);
    std::vector<std::string> warnings;
    const auto meshes = ts2::scene::imposterMeshes(package, warnings);
    ASSERT_TRUE(meshes);
    ASSERT_EQ(meshes->groups.size(), 1u) << "the unknown material, the group without coordinates and the bad index";
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "imposter material type SimStandardMaterial not handled");
    EXPECT_EQ(warnings[1], "imposter group bare has no texture coordinates");
}

// Pictures passed in take the place of the package's textures entirely: the package does hold
// roofs and terrainLmap, yet neither serves as a fallback. The map's keys carry no lot prefix.
TEST(LotImposters, APictureMapReplacesThePackagesTextures) {
    ts2::test::TempFolder dir;
    const auto path = writeLot(dir, "N001_Lot1", threeParts(), kTextures);
    ImposterPictures pictures;
    Image walls;
    walls.width = walls.height = 4;
    walls.pixels.assign(64, 7);
    pictures["walls_0"] = walls;
    pictures["terrain"] = walls;
    PaintedTerrain terrain;
    std::vector<std::string> warnings;
    ASSERT_TRUE(addLotImposter(terrain, path, lotAt(1, 0, 0, 2, 2, 0, 0), 0, warnings, nullptr, &pictures, nullptr));
    // The roof is left out without a word, and the ground has no light map without its picture.
    ASSERT_EQ(terrain.imposterPlacements.size(), 2u);
    EXPECT_EQ(terrain.imposterPlacements[0].kind, 1);
    EXPECT_EQ(terrain.imposterPlacements[1].kind, 0);
    EXPECT_EQ(terrain.imposterPlacements[1].texture2, -1);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ((*terrain.imposterImages)[0].pixels[0], 7);
}

// The tint travels with the placement and is read back through imposterTint. A placement without a
// light map gives 1, which leaves colours as they are.
TEST(LotImposters, TheGroundsLightMapCarriesTheTint) {
    ts2::test::TempFolder dir;
    const auto path = writeLot(dir, "N001_Lot1", threeParts(), kTextures);
    PaintedTerrain terrain;
    std::vector<std::string> warnings;
    ASSERT_TRUE(addLotImposter(terrain, path, lotAt(1, 0, 0, 2, 2, 0, 0), 0, warnings, nullptr, nullptr, nullptr));
    ASSERT_EQ(terrain.imposterPlacements.size(), 3u);
    const auto& ground = terrain.imposterPlacements[2];
    EXPECT_GE(ground.texture2, 0);
    const auto tint = ts2::scene::imposterTint(ground);
    EXPECT_NEAR(tint[0], 0.5f, 0.01f);
    EXPECT_NEAR(tint[1], 0.25f, 0.01f);
    EXPECT_NEAR(tint[2], 1.0f, 0.01f);
    EXPECT_NEAR(ts2::scene::imposterTint(terrain.imposterPlacements[0])[1], 1.0f, 0.01f) << "no tint without light map";
}

// Both textures keep their large mip in a resource of its own. The one for walls_0 is absent, so
// the wall is dropped with a warning while the roof is placed.
TEST(LotImposters, MissingTexturesAndLargeMips) {
    ts2::test::TempFolder dir;
    ts2::dbpf::PackageImage image;
    putImposter(
        image, "L!",
        {square("walls", "ImposterWallMaterial", 1, 0, {{"page", "0"}}), square("roof", "ImposterRoofMaterial", 1, 1)},
        {});
    putTexture(image, "L!walls_0", 8, kRed, true, true);
    putTexture(image, "L!roofs", 8, kBlue, true, false);
    const auto path = dir / "L.package";
    writeImage(path, image);
    PaintedTerrain terrain;
    std::vector<std::string> warnings;
    ASSERT_TRUE(addLotImposter(terrain, path, lotAt(1, 0, 0, 1, 1, 0, 0), 0, warnings, nullptr, nullptr, nullptr));
    ASSERT_EQ(terrain.imposterPlacements.size(), 1u) << "the roof from its large mip";
    EXPECT_EQ(terrain.imposterPlacements[0].kind, 3);
    EXPECT_EQ((*terrain.imposterImages)[0].pixels[2], 255);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "imposter large mip L!walls_0_top_lifo not found");
}

// A lot of 2 x 2 tiles: heights sit on tile corners, hence 3 x 3 cells of one float each. Without
// water the surface array is absent altogether, not filled with zeros.
ts2::content::Lot groundLot(float ground, std::optional<float> water) {
    ts2::content::Lot lot;
    ts2::lotrecords::LevelGrid grid;
    grid.sizeX = grid.sizeY = 3;
    grid.levelCount = 1;
    grid.bytesPerCell = 4;
    grid.cells.resize(9 * 4);
    for (std::size_t i = 0; i < 9; ++i) std::memcpy(grid.cells.data() + i * 4, &ground, 4);
    lot.levelGrids[ts2::content::kHeightGridKey] = grid;
    if (water) {
        ts2::lotrecords::TileGrid w;
        w.width = w.height = 3;
        w.bytesPerCell = 4;
        w.cells.resize(9 * 4);
        for (std::size_t i = 0; i < 9; ++i) std::memcpy(w.cells.data() + i * 4, &*water, 4);
        lot.tileGrids[ts2::content::kWaterSurfaceArray] = w;
    }
    return lot;
}

// Water counts only where it stands above the ground: at 5 over ground at 2 the mesh goes to 5 -
// 0.1 = 4.9, and at 1 the mesh stays on the ground at 2.
TEST(LotImposters, GroundFitsTheLotsHeightsAndLiesUnderItsWater) {
    struct Case {
        std::optional<float> water;
        float height;
    } const cases[] = {{std::nullopt, 2.0f}, {5.0f, 4.9f}, {1.0f, 2.0f}};
    for (const auto& c : cases) {
        const auto lot = groundLot(2.0f, c.water);
        ts2::scene::ImposterGroup g;
        g.kind = 0;
        const auto part = square("ground", "ImposterTerrainMaterial", 2, 0);
        for (std::size_t v = 0; v < 4; ++v)
            g.vertices.insert(g.vertices.end(),
                              {part.positions[3 * v], part.positions[3 * v + 1], part.positions[3 * v + 2],
                               part.uv1[2 * v], part.uv1[2 * v + 1], part.uv1[2 * v], part.uv1[2 * v + 1]});
        g.indices = {0, 1, 2, 0, 2, 3};
        // The square's 4 vertices give way to one at each tile corner, 9 in all, and 4 cells x 2
        // triangles x 3 indices make 24.
        ts2::scene::fitImposterTerrain(g, lot);
        // A 3 x 3 grid of whole tiles, two triangles a cell.
        ASSERT_EQ(g.vertices.size(), 9u * 7) << c.height;
        EXPECT_EQ(g.indices.size(), 24u);
        for (std::size_t v = 0; v < 9; ++v) EXPECT_FLOAT_EQ(g.vertices[7 * v + 2], c.height);
        EXPECT_FLOAT_EQ(g.vertices[3], 0.0f);
    }
}

// The triangle reaches 65 units along x and is left untouched. The copy in before is needed
// because fitImposterTerrain works on the group in place.
TEST(LotImposters, AGroundWiderThanALotKeepsItsOwnGeometry) {
    const auto lot = groundLot(2.0f, std::nullopt);
    ts2::scene::ImposterGroup g;
    g.vertices = {0, 0, 0, 0, 0, 0, 0, 65, 0, 0, 1, 0, 1, 0, 65, 5, 0, 1, 1, 1, 1};
    g.indices = {0, 1, 2};
    const auto before = g.vertices;
    ts2::scene::fitImposterTerrain(g, lot);
    EXPECT_EQ(g.vertices, before);
}

// One placement and one image, whose bytes all hold shade so that it can be recognised after
// merging. A single vertex used three times is enough geometry, since the merging tests don't look
// at shapes.
PaintedTerrain bakedLot(std::uint32_t lot, std::uint8_t shade, std::uint32_t side) {
    PaintedTerrain t;
    Image image;
    image.width = image.height = side;
    image.pixels.assign(std::size_t(side) * side * 4, shade);
    PaintedTerrain::appendImage(t.imposterImages, image);
    ts2::scene::ImposterPlacement m;
    m.lot = lot;
    m.texture = 0;
    m.vertices.assign(7, 0);
    m.indices = {0, 0, 0};
    t.imposterPlacements.push_back(m);
    return t;
}

// The incoming texture index 0 is shifted by the number of images already held. The first merge
// uses image 1; the second drops that placement and adds image 2. False means that the images
// already there kept their indices.
TEST(LotImposters, MergingALotTwiceKeepsTheSecondSet) {
    PaintedTerrain hood = bakedLot(2, 9, 4);
    auto first = bakedLot(1, 10, 4);
    EXPECT_FALSE(hood.replaceLotImposter(1, first));
    auto second = bakedLot(1, 20, 4);
    EXPECT_FALSE(hood.replaceLotImposter(1, second));
    ASSERT_EQ(hood.imposterPlacements.size(), 2u);
    EXPECT_EQ(hood.imposterPlacements[0].lot, 2u);
    EXPECT_EQ(hood.imposterPlacements[1].texture, 2u);
    ASSERT_EQ(hood.imposterImages->size(), 3u) << "the first set's image stays while little is unused";
    EXPECT_EQ((*hood.imposterImages)[2].pixels[0], 20);
}

// 64 MiB is 67,108,864 bytes, which a side of 4096 would match exactly but not exceed. Replacing
// the big image leaves it unused, so the merge drops it and the new image becomes 1 instead of 2.
// True tells the caller that images were renumbered.
TEST(LotImposters, MergingCompactsOnceMoreThan64MiBAreUnused) {
    PaintedTerrain hood = bakedLot(2, 9, 4);
    auto big = bakedLot(1, 10, 4097); // 67,141,636 bytes
    EXPECT_FALSE(hood.replaceLotImposter(1, big));
    const auto held = hood.imposterImages; // the renderer's copy
    auto small = bakedLot(1, 20, 4);
    EXPECT_TRUE(hood.replaceLotImposter(1, small));
    ASSERT_EQ(hood.imposterImages->size(), 2u);
    EXPECT_EQ(hood.imposterPlacements[0].texture, 0u);
    EXPECT_EQ(hood.imposterPlacements[1].texture, 1u);
    EXPECT_EQ((*hood.imposterImages)[1].pixels[0], 20);
    EXPECT_EQ(held->size(), 2u) << "a list another owner holds never changes";
}

// The result is the index of the appended image. Once a second pointer shares the list, appending
// must put a longer copy in its place and leave the other owner's list at one image.
TEST(LotImposters, AppendingCopiesASharedList) {
    std::shared_ptr<const std::vector<Image>> list;
    EXPECT_EQ(PaintedTerrain::appendImage(list, Image{}), 0u);
    const auto other = list;
    EXPECT_EQ(PaintedTerrain::appendImage(list, Image{}), 1u);
    EXPECT_EQ(other->size(), 1u);
    EXPECT_EQ(list->size(), 2u);
}

// The cap is 4096 objects. The warning already comes when the count reaches it, as the middle case
// shows, and it comes once however many are left out.
TEST(LotImposters, ObjectsAreCappedAndPlaced) {
    struct Case {
        std::uint32_t count;
        std::size_t found;
        bool warned;
    } const cases[] = {{3, 3, false}, {4096, 4096, true}, {5000, 4096, true}};
    for (const auto& c : cases) {
        ts2::test::TempFolder dir;
        ts2::dbpf::PackageImage image;
        putImposter(image, "L!", {square("walls", "ImposterWallMaterial", 1, 0)}, {{"walls_", kRed}});
        // The last argument is true for the small case alone, and only there are design modes
        // checked.
        image.put(keyOf(kCres, "L!imposter_cres"), objectTree("L!", c.count, "Chair", {1, 2, 0}, c.count < 10));
        const auto path = dir / "L.package";
        writeImage(path, image);
        PaintedTerrain terrain;
        std::vector<std::string> warnings;
        std::vector<ts2::scene::ImposterObject> objects;
        ASSERT_TRUE(addLotImposter(terrain, path, lotAt(1, 5, 7, 1, 1, 0, 1), 0, warnings, nullptr, nullptr, &objects));
        ASSERT_EQ(objects.size(), c.found) << c.count;
        EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.count;
        if (c.warned) {
            EXPECT_EQ(warnings.back(), "imposter: more than 4096 objects, the rest left out");
        }
        EXPECT_EQ(objects[0].name, "chair");
        // One quarter turn at (50, 80): the node's (1, 2) lands at (50 + 2, 80 - 1).
        EXPECT_NEAR(objects[0].placement.at(0, 3), 52, 1e-4);
        EXPECT_NEAR(objects[0].placement.at(1, 3), 79, 1e-4);
        if (c.count < 10) {
            ASSERT_EQ(objects[0].designModes.size(), 1u);
            EXPECT_EQ(objects[0].designModes[0].first, "wood");
            EXPECT_EQ(objects[0].designModes[0].second, "body");
        }
    }
}

} // namespace

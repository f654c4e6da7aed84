// The application side of the lot light without a device: the light base's refusals, its lot
// description and its warning, the wall types that let light through, pictures taken over from a
// previous base; the colour of a covering's material with its diffuse coefficients; and the fades'
// byte-wise picture mix and lighting mix.

#include "app/lot/lot_light.hpp"
#include "app/lot/lot_light_base.hpp"

#include "../../scene/lot_model.hpp"
#include "../../scene/scene_fixture.hpp"
#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/object_lights.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace ts2;
using app::lot_light_detail::makeBase;
using app::lot_light_detail::materialColour;
namespace objectlights = ts2::scene::objectlights;

// Copies the log's recent lines out. The returned count sets the string's length, so the unused
// rest of the buffer doesn't end up in it.
std::string recentLog() {
    std::vector<char> buffer(log::kRecentLinesBufferSize);
    return std::string(buffer.data(), log::copyRecentLines(buffer.data(), buffer.size()));
}

// A 4 × 4 lot with a floored ground, walls round tiles 1..2 (room 1) in its wall graphs.
content::Lot smallLot() {
    content::Lot lot;
    lot.levelGrids[0] = lotmodel::levelGrid(4, 4, 1, 8);
    // Four nodes at (1,1), (3,1), (3,3) and (1,3) are joined in a ring by four walls, 1-2, 2-3,
    // 3-4 and 4-1. The square between them is room 1, and everything outside it is room 0.
    lotrecords::WallGraph graph;
    graph.tilesX = graph.tilesY = 4;
    graph.levelCount = 1;
    graph.values = {0, 1};
    graph.nodes = {{1, 1, 1, 0}, {2, 3, 1, 0}, {3, 3, 3, 0}, {4, 1, 3, 0}};
    graph.walls = {{1, 1, 0, 2, 1}, {2, 2, 0, 3, 1}, {3, 3, 0, 4, 1}, {4, 4, 0, 1, 1}};
    lot.wallGraph = graph;
    // The graph goes into the keyed collection too, because makeBase refuses a lot in which that
    // collection is empty.
    lot.wallGraphs[7] = graph;
    return lot;
}

// A scene with one square light map, 32 pixels a side by default. The side can be changed so that
// a test can make a picture that doesn't fit an earlier one.
scene::Scene lightMappedScene(std::uint32_t side = 32) {
    scene::Scene s;
    auto& block = s.lotLightMaps.emplace();
    scene::Image image;
    image.width = image.height = side;
    // Four bytes a pixel, all 9. The value marks a freshly made picture, so that one taken over
    // from an earlier base, filled with 77, can be told from it.
    image.pixels.assign(std::size_t(side) * side * 4, 9);
    s.textures.push_back(image);
    block.levelTextures = {0};
    block.wallAtlas = 7; // names no picture
    return s;
}

// One part, a box of 0.2 a side around the origin.
void MeshPartFor(scene::Mesh& mesh) {
    scene::MeshPart part;
    // The bits of i choose the corner: bit 0 for x, bit 1 for y and bit 2 for z. Corner 5, for
    // example, is (0.1, -0.1, 0.2), and the box stands on z = 0.
    for (int i = 0; i < 8; ++i)
        part.positions.insert(part.positions.end(),
                              {(i & 1) ? 0.1f : -0.1f, (i & 2) ? 0.1f : -0.1f, (i & 4) ? 0.2f : 0.0f});
    mesh.parts.push_back(part);
}

// The folder is declared before the assets, so it is destroyed after them and its files outlast
// their reader.
struct Install {
    scenetest::FixtureInstall folder;
    std::unique_ptr<scene::Assets> assets;
    Install() {
        dbpf::PackageImage models;
        scenetest::putTexture(models, "mat_tex", 4, {200, 100, 40, 255});
        // A null coef leaves the coefficient property out of the material altogether, which is a
        // different case from a property with a bad value.
        const auto put = [&](const std::string& name, const char* coef) {
            std::vector<std::pair<std::string, std::string>> p{{"stdMatBaseTextureName", "mat_tex"}};
            if (coef) p.emplace_back("stdMatDiffCoef", coef);
            models.put(scenetest::keyOf(scenetest::kTxmt, name + "_txmt"),
                       scenetest::material(name, "StandardMaterial", p));
        };
        put("plain", nullptr);
        put("halved", "0.5, 2, -1");
        put("two", "0.5,0.5");
        put("bad", "half,1,1");
        folder.write(models);
        assets = std::make_unique<scene::Assets>(folder.install());
        // Styles 29 and 5 both let light through and 6 blocks it. The base is expected to list 5
        // alone, so 29 is left out in spite of its flag.
        assets->buildScripts.wallStyles[29].blocksLight = false;
        assets->buildScripts.wallStyles[5].blocksLight = false;
        assets->buildScripts.wallStyles[6].blocksLight = true;
    }
};

TEST(LotLightBase, RefusalsTheDescriptionAndTheWallTypes) {
    Install in;
    const content::Lot lot = smallLot();
    // Taken after the install is set up, so its own log lines don't count. Both refusals below
    // must leave the log as long as it was.
    const std::size_t lines = recentLog().size();
    EXPECT_FALSE(makeBase(*in.assets, scene::Scene{}, lot, "x.package", nullptr)); // no light maps
    content::Lot noElement = lot;
    noElement.wallGraphs.clear();
    EXPECT_FALSE(makeBase(*in.assets, lightMappedScene(), noElement, "x.package", nullptr));
    EXPECT_EQ(recentLog().size(), lines);

    // No "_Lot" number: an empty description, nothing said.
    const auto base = makeBase(*in.assets, lightMappedScene(), lot, in.folder.folder / "a.package", nullptr);
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->description.roomLevels.empty());
    EXPECT_EQ(base->lightPassingWallTypes, (std::set<std::uint32_t>{5}));
    // Tile position (2, 2) lies inside the square of walls from 1 to 3, and (0.5, 0.5) lies
    // outside it.
    EXPECT_EQ(base->roomAt(0, 2, 2), 1);
    EXPECT_EQ(base->roomAt(0, 0.5f, 0.5f), 0);
    EXPECT_EQ(base->scene.textures.size(), 1u); // the wall map's index named no picture
    EXPECT_EQ(base->scene.lotLightMaps->wallAtlas, -1);
    EXPECT_TRUE(base->floorColours.empty()); // no bounce light
    EXPECT_FALSE(base->terrainColour);
    // One entry for each of the 4 x 4 tiles.
    EXPECT_EQ(base->openGround, std::vector<std::uint8_t>(16, 1));

    // A neighborhood whose description of the lot can't be read: the warning, then the base.
    const fs::path hood = in.folder.folder / "N001";
    // Three bytes are too short for the lot's description record. The failure must cost only the
    // description, so a base still comes back along with the warning.
    dbpf::PackageImage package;
    package.put({0x0BF999E7, 0, 1, 0}, std::vector<std::byte>(3, std::byte{1}));
    scenetest::writeImage(hood / "N001_Neighborhood.package", package);
    EXPECT_TRUE(makeBase(*in.assets, lightMappedScene(), lot, hood / "Lots" / "N001_Lot1.package", nullptr));
    EXPECT_NE(recentLog().find("lot light: the lot's description can't be read, every room is lit fully: "),
              std::string::npos);

    // Made again: a picture of the previous base's size is taken over, one of another size is not.
    auto previous = std::make_shared<app::LotLightBase>(*base);
    previous->scene.textures[0].pixels.assign(previous->scene.textures[0].pixels.size(), 77);
    const auto again = app::remakeLightBase(*in.assets, *previous, lightMappedScene(), lot);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->scene.textures[0].pixels[0], 77);
    // A side of 64 doesn't match the previous 32, so the new picture keeps its own 9.
    const auto bigger = app::remakeLightBase(*in.assets, *previous, lightMappedScene(64), lot);
    EXPECT_EQ(bigger->scene.textures[0].pixels[0], 9);
}

TEST(LotLightBase, MaterialColoursTakeThreeDiffuseCoefficients) {
    Install in;
    const auto plain = materialColour(*in.assets, "plain");
    ASSERT_TRUE(plain);
    // The texture's pixels are 200, 100, 40, so red must stay above green whatever conversion the
    // colour goes through.
    EXPECT_GT((*plain)[0], (*plain)[1]);
    const auto halved = materialColour(*in.assets, "halved");
    ASSERT_TRUE(halved);
    // The coefficients 0.5, 2 and -1 are held to the range 0 to 1 and so act as 0.5, 1 and 0: red
    // is halved, green is unchanged and blue vanishes.
    EXPECT_FLOAT_EQ((*halved)[0], (*plain)[0] * 0.5f);
    EXPECT_FLOAT_EQ((*halved)[1], (*plain)[1]);
    EXPECT_FLOAT_EQ((*halved)[2], 0);
    // Two numbers, or three parts of which one is no number, make the whole property count as
    // absent. The valid parts are not applied on their own.
    EXPECT_EQ(materialColour(*in.assets, "two"), plain);
    EXPECT_EQ(materialColour(*in.assets, "bad"), plain);
    EXPECT_FALSE(materialColour(*in.assets, "missing"));
}

TEST(LotLightPut, TheLightingFunctionKeepsItsOwnLampsAndWindowsAfterTheLightIsGone) {
    auto base = std::make_shared<app::LotLightBase>();
    // Room 1 begins past x = 5 in the lot's own coordinates. The lamp at x = 1 and the window's
    // light at x = 2 are both in room 0.
    base->roomAt = [](int, float x, float) -> std::int16_t { return x > 5 ? 1 : 0; };
    auto light = std::make_shared<app::LotLight>();
    light->base = base;
    light->workedOut = true;
    light->scene.lotLightMaps.emplace();
    objectlights::LampLight lamp;
    lamp.position = {1, 1, 0.5f};
    lamp.color = {1, 1, 1};
    lamp.falloff = 1;
    light->found.lamps = {lamp};
    scene::lotlighting::PortalLight window;
    window.lit = true;
    window.lampPosition = {2, 1, 1};
    window.light.directColor = {1, 1, 1};
    window.light.directValue = 1;
    light->result.portalLights = {window};
    scene::Scene shown;
    shown.lotLightMaps.emplace();
    const auto placement = scene::Transform::fromPositionYaw(100, 0, 0, 0);
    app::putLotLight(shown, *light, placement, nullptr);
    // Drops the last reference to the light, so the function stored in the scene must hold what it
    // needs itself and not point into the light.
    light.reset(); // the light's lamps and windows go with it
    ASSERT_TRUE(shown.objectLighting);
    scene::Mesh mesh;
    MeshPartFor(mesh);
    const auto lit =
        shown.objectLighting(mesh, scene::Transform::fromPositionYaw(101, 1.5f, 0, 0), 0, scene::LightGroup::Objects);
    ASSERT_EQ(lit.size(), 1u);
    // One light from the lamp and one from the window, the lamp's first.
    ASSERT_EQ(lit[0].lights.size(), 2u);
    // The lot stands 100 along x in the shown scene: the lamp's light is moved there.
    EXPECT_FLOAT_EQ(lit[0].lights[0].position[0], 101);
}

TEST(LotLightFade, PictureAndLightingMixes) {
    scene::Image from, to;
    from.width = to.width = 1;
    from.height = to.height = 1;
    from.pixels = {0, 100, 255, 10};
    to.pixels = {255, 200, 0, 10};
    to.levels = {{1, 2, 3, 4}};
    const auto half = app::mixLightMap(from, to, 0.5f);
    // Each byte moves halfway and is rounded: 0 to 255 and 255 to 0 both give 127.5 and so 128,
    // 100 to 200 gives 150, and equal bytes stay. The smaller levels are not mixed but come from
    // the target picture.
    EXPECT_EQ(half.pixels, (std::vector<std::uint8_t>{128, 150, 128, 10}));
    EXPECT_EQ(half.levels, to.levels);
    // An amount outside 0 to 1 is held to the nearer end, so 2 gives the target and -1 the start,
    // with no byte wrapping round.
    EXPECT_EQ(app::mixLightMap(from, to, 2).pixels, to.pixels);
    EXPECT_EQ(app::mixLightMap(from, to, -1).pixels, from.pixels);

    scene::ObjectLighting a, b;
    a.ambient = {0, 0, 0};
    b.ambient = {1, 2, 3};
    a.tint = {1, 1, 1};
    b.tint = {0, 0, 0};
    scene::ObjectLight light;
    light.color = {1, 1, 1};
    a.lights = {light};
    b.lights = {light, light};
    b.simLights = {light};
    // At 0.25 the first lighting weighs 0.75 and the second 0.25. Ambient and tint are blended: 3
    // x 0.25 = 0.75 and 1 x 0.75 = 0.75.
    const auto m = app::mixLighting(a, b, 0.25f);
    EXPECT_EQ(m.ambient, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(m.tint, (std::array<float, 3>{0.75f, 0.75f, 0.75f}));
    // Lights are not paired up but listed one after the other, a's single light at 0.75 and then
    // b's two at 0.25. That fades one set out while the other comes in.
    ASSERT_EQ(m.lights.size(), 3u);
    EXPECT_FLOAT_EQ(m.lights[0].color[0], 0.75f);
    EXPECT_FLOAT_EQ(m.lights[2].color[0], 0.25f);
    // Only b has a Sim light, so the mix holds one, and an empty list on the other side does no
    // harm.
    ASSERT_EQ(m.simLights.size(), 1u);
    EXPECT_FALSE(m.optionalVector);
    EXPECT_EQ(m.scalar, 0);
}

} // namespace

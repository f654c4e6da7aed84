// The materials and headline pictures the game's effects draw with.

#include "app/lot/effect_rules.hpp"

#include "scene/scene.hpp"
#include "ui/fonts.hpp"

#include <gtest/gtest.h>

namespace {

ts2::tga::Pixels plain(std::int32_t w, std::int32_t h, std::uint8_t value) {
    ts2::tga::Pixels p;
    p.width = w;
    p.height = h;
    p.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, value);
    return p;
}

ts2::scene::Image image(std::uint32_t side) {
    ts2::scene::Image i;
    i.width = i.height = side;
    i.pixels.assign(std::size_t{side} * side * 4, 200);
    return i;
}

TEST(EffectMaterials, NamesGetAMaterialOnceFromAHeadlineOrTheInstallTextures) {
    ts2::scene::Scene scene;
    scene.materials.resize(3);
    app::EffectMaterials materials;
    int textureAsks = 0, portraitAsks = 0;
    bool portraitDrawn = false;
    app::EffectMaterials::Sources sources;
    sources.texture = [&](const std::string& name) -> std::optional<ts2::scene::Image> {
        ++textureAsks;
        if (name == "smoke") return image(4);
        return std::nullopt;
    };
    sources.portrait = [&](std::int16_t sim) -> std::optional<ts2::tga::Pixels> {
        ++portraitAsks;
        if (sim != 7 || !portraitDrawn) return std::nullopt;
        return plain(128, 128, 90);
    };

    bool added = false;
    EXPECT_EQ(materials.lookUp("smoke", scene, sources, added), 3);
    EXPECT_TRUE(added);
    EXPECT_EQ(scene.materials[3].name, "smoke");
    EXPECT_EQ(scene.materials[3].texture, 0);
    added = false;
    EXPECT_EQ(materials.lookUp("smoke", scene, sources, added), 3);
    EXPECT_FALSE(added);
    // A name without a texture stays without a material and is not looked for again.
    EXPECT_EQ(materials.lookUp("missing", scene, sources, added), -1);
    EXPECT_EQ(materials.lookUp("missing", scene, sources, added), -1);
    EXPECT_FALSE(added);
    EXPECT_EQ(textureAsks, 2);

    // A pending headline waits for its Sim's portrait, then becomes a material with the picture
    // in the corner of a 128 x 128 square.
    materials.pending["HeadlineSim7"] = {7, plain(40, 40, 255), {}};
    EXPECT_EQ(materials.lookUp("HeadlineSim7", scene, sources, added), -1);
    EXPECT_FALSE(added);
    EXPECT_EQ(materials.pending.count("HeadlineSim7"), 1u);
    portraitDrawn = true;
    EXPECT_EQ(materials.lookUp("HeadlineSim7", scene, sources, added), 4);
    EXPECT_TRUE(added);
    EXPECT_EQ(materials.pending.count("HeadlineSim7"), 0u);
    const auto& picture = scene.textures[static_cast<std::size_t>(scene.materials[4].texture)];
    EXPECT_EQ(picture.width, 128u);
    EXPECT_EQ(picture.pixels[0], 90);      // the portrait
    EXPECT_EQ(picture.pixels.back(), 255); // the headline's picture in the corner
    EXPECT_EQ(portraitAsks, 2);
    EXPECT_EQ(textureAsks, 2); // a headline is never looked for among the textures

    materials.clear();
    EXPECT_FALSE(materials.knows("smoke"));
}

TEST(EffectMaterials, PicturesThatAreNotValidMakeNoMaterial) {
    ts2::scene::Scene scene;
    EXPECT_EQ(app::addPictureMaterial(scene, "a", ts2::tga::Pixels{}), -1);
    auto broken = plain(4, 4, 1);
    broken.rgba.pop_back();
    EXPECT_EQ(app::addPictureMaterial(scene, "b", broken), -1);
    EXPECT_TRUE(scene.materials.empty());
    EXPECT_TRUE(scene.textures.empty());
    EXPECT_EQ(app::addPictureMaterial(scene, "c", plain(2, 2, 3)), 0);
    EXPECT_EQ(scene.materials[0].blendMode, 2u);
}

TEST(EffectMaterials, HeadlinePortraitsAndMoneyPictures) {
    EXPECT_TRUE(app::headlinePortrait(std::nullopt, plain(4, 4, 1)).rgba.empty());
    const auto alone = app::headlinePortrait(plain(64, 64, 5), std::nullopt);
    EXPECT_EQ(alone.width, 64);
    // A portrait of another size is brought to the headline's square before the picture goes on it.
    const auto framed = app::headlinePortrait(plain(64, 64, 5), plain(8, 8, 255));
    EXPECT_EQ(framed.width, 128);
    EXPECT_EQ(framed.rgba[0], 5);

    // A headline's own two pictures: the first brought to the square, the second in its corner.
    const auto square = app::headlineSquare(plain(40, 40, 7), plain(8, 8, 255));
    EXPECT_EQ(square.width, 128);
    EXPECT_EQ(square.rgba[0], 7);
    EXPECT_EQ(square.rgba.back(), 255);
    EXPECT_EQ(app::headlineSquare(plain(128, 128, 9), {}).rgba[0], 9);
    EXPECT_TRUE(app::headlineSquare({}, plain(8, 8, 255)).rgba.empty());

    const ts2::ui::Fonts fonts;
    const auto money = app::moneyHeadlinePicture(fonts, -1234);
    EXPECT_EQ(money.width, 256);
    EXPECT_EQ(money.height, 256);
}

} // namespace

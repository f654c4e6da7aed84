// The textures of the lot's effects on the sample lot: money amounts, want balloons and the pictures
// that commands name become lot materials once each, and leaving the lot forgets them; the
// neighborhood's effect models are hidden while no effect draws them.

#include "game_fixture.hpp"

#include "app/lot/effect_rules.hpp"
#include "app/lot/lot_life.hpp"
#include "scene/effect_models.hpp"
#include "scene/object_effects.hpp"
#include "sim/effect_command.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

namespace {

using namespace game_test;

TEST_F(GameTest, EffectTexturesBecomeLotMaterialsOnce) {
    openFirstNeighborhood();
    enter(1);
    ASSERT_TRUE(game->shownLot->objectEffects);
    auto& world = game->shownLot->lotLife->simulation().world;
    ASSERT_FALSE(game->scene.placedObjects.empty());
    const auto id = static_cast<std::int16_t>(game->scene.placedObjects.front().id);
    const auto textOf = [&](const std::string& effect) -> std::string {
        for (const auto& [key, r] : game->shownLot->objectEffects->runningEffects[id])
            if (key.name == effect) return r.effect->materialOverride;
        return "<none>";
    };
    ts2::sim::EffectCommand start;
    start.objectId = id;
    start.effect = "lotfx";

    // A money amount: its text's material, made once.
    const std::size_t before = game->scene.materials.size();
    auto money = start;
    money.pictureTemp = -1234;
    world.effectHandler(money);
    EXPECT_EQ(textOf("lotfx"), "HeadlineEffectTextTexture_-1,234");
    const std::int32_t index = game->shownLot->lotEffectMaterials.indexOf("HeadlineEffectTextTexture_-1,234");
    ASSERT_EQ(index, static_cast<std::int32_t>(before));
    EXPECT_EQ(game->scene.materials[static_cast<std::size_t>(index)].name, "HeadlineEffectTextTexture_-1,234");
    EXPECT_EQ(game->shownLot->moneyHeadlineTexture(-1234), "HeadlineEffectTextTexture_-1,234");
    EXPECT_EQ(game->scene.materials.size(), before + 1);

    // An object's picture: its catalog picture brought to 128 x 128; without one the effect shows none.
    constexpr std::uint32_t kCounterGuid = 0x5A3C0050; // the sample's counter, with a 32 x 32 picture
    auto pictured = start;
    pictured.slot = "a";
    pictured.pictureName = fmt::format("BalloonEffectThumbnail_0x{:08x}", kCounterGuid);
    pictured.pictureGuid = kCounterGuid;
    world.effectHandler(pictured);
    const std::int32_t thumb = game->shownLot->lotEffectMaterials.indexOf(pictured.pictureName);
    ASSERT_GE(thumb, 0);
    const auto texture = game->scene.materials[static_cast<std::size_t>(thumb)].texture;
    EXPECT_EQ(game->scene.textures[static_cast<std::size_t>(texture)].width, 128u);
    // An unknown definition on an object that has no picture either: a Sim.
    std::int16_t simId = 0;
    for (const auto& [objectId, object] : world.objects)
        if (object && object->isPerson()) simId = objectId;
    ASSERT_NE(simId, 0);
    auto unknown = start;
    unknown.objectId = simId;
    unknown.effect = "lotfx";
    unknown.slot = "b";
    unknown.pictureName = "BalloonEffectThumbnail_0x00000def";
    unknown.pictureGuid = 0xDEF;
    world.effectHandler(unknown);
    EXPECT_EQ(game->shownLot->lotEffectMaterials.indexOf(unknown.pictureName), -1);
    EXPECT_TRUE(game->shownLot->lotEffectMaterials.knows(unknown.pictureName));
    for (const auto& [key, r] : game->shownLot->objectEffects->runningEffects[simId])
        if (key.slot == "b") {
            EXPECT_EQ(r.effect->materialOverride, "");
        }

    // A want's balloon: about an object, its pictures make its material; about a Sim, it waits
    // for the Sim's portrait under the portrait mask, which the household's portraits give.
    app::LotLife& life = *game->shownLot->lotLife;
    ASSERT_TRUE(world.wantDefinitions && !world.wantDefinitions->definitions.empty());
    ts2::swaf::Want want;
    want.wantId = world.wantDefinitions->definitions.begin()->first;
    want.argType = 2;
    want.arg = static_cast<std::int32_t>(kCounterGuid);
    const std::string objectKey = game->shownLot->headlinePictureTexture(want);
    EXPECT_EQ(objectKey.rfind(fmt::format("BalloonEffectThumbnail_WantFear_0x{:08x}", kCounterGuid), 0), 0u)
        << objectKey;
    EXPECT_GE(game->shownLot->lotEffectMaterials.indexOf(objectKey), 0);
    std::int16_t neighbor = 0;
    for (const auto& [simId, object] : world.objects)
        if (object && object->isPerson() && life.neighborIdOf(simId) != 0) {
            neighbor = life.neighborIdOf(simId);
            break;
        }
    ASSERT_NE(neighbor, 0);
    want.argType = 1;
    want.arg = neighbor;
    const std::string simKey = game->shownLot->headlinePictureTexture(want);
    ASSERT_FALSE(simKey.empty());
    ASSERT_EQ(game->shownLot->lotEffectMaterials.pending.count(simKey), 1u);
    EXPECT_EQ(game->shownLot->lotEffectMaterials.pending.at(simKey).sim, neighbor);
    bool added = false;
    ASSERT_TRUE(until([&] { return game->shownLot->lotEffectMaterial(simKey, added) >= 0; }));
    EXPECT_TRUE(added);
    EXPECT_EQ(game->shownLot->lotEffectMaterials.pending.count(simKey), 0u);
    want.wantId = 0xFFFFFF;
    EXPECT_EQ(game->shownLot->headlinePictureTexture(want), "") << "a want the tuning lacks";

    game->leaveLot();
    EXPECT_FALSE(game->shownLot) << "the effects' materials go with the lot";
}

TEST_F(GameTest, TheNeighborhoodsEffectModelsHideWhileNoEffectDrawsThem) {
    openFirstNeighborhood();
    game->neighborhood.effectPlaces = {{"lotfx", 0, {10, 20, 3}}};
    game->neighborhood.effectModels.instances = {{"no effect draws this", {0}}};
    game->startHoodEffects();
    ASSERT_TRUE(game->hoodEffects);
    game->frame();
    ASSERT_EQ(game->placedEffectModels.size(), 1u);
    EXPECT_FALSE(game->placedEffectModels[0].shown);
    ASSERT_TRUE(game->hoodEffectTerrain.has_value() == static_cast<bool>(game->neighborhood.scene.terrain));
}

TEST_F(GameTest, ObjectEffectsPlayAtTheirObjectsAndHideBelowTheirStorey) {
    openFirstNeighborhood();
    enter(1);
    ASSERT_FALSE(game->scene.placedObjects.empty());
    const auto& placed = game->scene.placedObjects.front();
    const auto where = game->shownLot->effectPlaces();
    const auto id = static_cast<std::int16_t>(placed.id);
    auto at = where(id, "");
    EXPECT_EQ(at.answer, 3);
    // At the object's drawn place.
    EXPECT_EQ(at.place, app::emitterPlaceOf(game->scene.instances[placed.instance].placement));
    EXPECT_EQ(at.place.scale, 1);
    EXPECT_FALSE(at.hidden);
    EXPECT_EQ(where(id, "locator").answer, 3);
    EXPECT_EQ(where(0x7FFF, "").answer, 2);
    EXPECT_EQ(where(-3, "").answer, 2);
    // Looking at a storey below the object's hides its effects there.
    const int storey = game->storeys.storey;
    game->storeys.storey = game->storeys.lowest - 1;
    EXPECT_TRUE(where(id, "").hidden);
    game->storeys.storey = storey;
    game->shownLot->lotLife->object(static_cast<std::int16_t>(placed.id))->removed = true;
    EXPECT_EQ(where(id, "").answer, 2);
}

} // namespace

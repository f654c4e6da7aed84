// The sample couple's bodies and looks from the sample install: the husband's everyday look wears
// hair, face and body under one skin composite and his outfit of category 4 a top and a bottom;
// the simulation's outfit questions go through the World's callbacks to his character file; made,
// aged and baby looks come from the sample's catalogs. ORVANE_SAMPLE_MAKER names the sample maker
// (the tests are skipped without it).

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_life_save.hpp"
#include "app/lot/outfit_callbacks.hpp"
#include "content/downloads.hpp"
#include "content/save_folder.hpp"
#include "content/save_transaction.hpp"
#include "formats/package.hpp"
#include "formats/scenegraph_material.hpp"
#include "platform/save_file_ops.hpp"
#include "scene/assets.hpp"
#include "scene/baby_bodies.hpp"
#include "scene/builder.hpp"
#include "scene/made_sim_look.hpp"
#include "scene/new_age_look.hpp"
#include "scene/outfit_properties.hpp"
#include "scene/scene.hpp"
#include "scene/sim_materials.hpp"
#include "scene/sims.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/save/character_look.hpp"
#include "sim/save/lot_save_entered.hpp"
#include "sim/save/newborn_save.hpp"
#include "sim/world.hpp"
#include "support/sample_install.hpp"

#include "../../sim/geometry_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ts2::scene;

struct Sample : ts2::test::FreshSample {
    using FreshSample::FreshSample;
    std::filesystem::path characters = save / "Neighborhoods" / "N001" / "Characters";
    std::filesystem::path husband() const { return characters / "N001_User00001.package"; }
};

const char* maker() { return std::getenv("ORVANE_SAMPLE_MAKER"); }

// The sample made and lot 1's life started over its assets, as the game starts it; no life when
// either fails.
struct SampleLife {
    Sample sample;
    std::optional<Assets> assets;
    std::unique_ptr<app::LotLife> life;
    explicit SampleLife(const char* maker) : sample(maker) {
        if (!sample.made) return;
        assets.emplace(sample.install);
        auto loaded = app::loadSimulation(sample.install, sample.lot, std::uint32_t{1}, std::int16_t{0});
        if (loaded.simulation) life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
    }
};

std::vector<std::uint32_t> kinds(const SimLook& look) {
    std::vector<std::uint32_t> out;
    for (const auto& part : look.parts) out.push_back(part.kind);
    return out;
}

TEST(SampleSims, TheHusbandWearsHisOutfitsUnderOneSkinComposite) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    const Sample sample(maker());
    ASSERT_TRUE(sample.made);
    Assets assets(sample.install);
    const SimLook everyday = characterSimLook(assets, sample.husband());
    EXPECT_TRUE(everyday.notes.empty()) << everyday.notes.front();
    EXPECT_EQ(everyday.outfit, 1u);
    EXPECT_EQ(kinds(everyday), (std::vector<std::uint32_t>{1, 2, 8}));
    EXPECT_EQ(everyday.skeleton, "auskel");
    EXPECT_EQ(everyday.category128Materials[3], "sampleskin_tan");
    SceneBuilder builder(assets);
    const auto composites = skinComposites(builder, assets, everyday, {});
    ASSERT_EQ(composites.size(), 1u);
    EXPECT_EQ(composites.begin()->first, (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
    EXPECT_EQ(composites.begin()->second, "_sampleskin_tan_sampleclothes_everyday");

    // Category 4: the top and the bottom (their composite shared under "top"), not the shadowed
    // body; the skin's hair stands in for the hair the category lacks.
    const SimLook four = characterSimLook(assets, sample.husband(), 4);
    EXPECT_TRUE(four.notes.empty());
    EXPECT_EQ(kinds(four), (std::vector<std::uint32_t>{4, 16, 1}));
    for (const auto& part : four.parts) EXPECT_NE(part.model, "sampleBody");
    const auto separates = skinComposites(builder, assets, four, {});
    ASSERT_EQ(separates.size(), 2u);
    for (const auto& [key, name] : separates) EXPECT_EQ(name, "_sampleskin_tan_sampleclothes_top_sampleclothes_bottom");
}

TEST(SampleSims, OutfitQuestionsGoThroughTheWorldToTheCharacterFiles) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    const Sample sample(maker());
    ASSERT_TRUE(sample.made);
    ts2::sim::LotSimulation simulation(sample.install, sample.lot, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    auto assets = std::make_shared<Assets>(sample.install);
    auto outfits = std::make_shared<OutfitProperties>(*assets);
    EXPECT_FALSE(simulation.world.ownsOutfit);
    app::installOutfitCallbacks(simulation, outfits);
    ASSERT_TRUE(simulation.world.ownsOutfit && simulation.world.outfitProperty);
    const ts2::sim::SimObject* husband = simulation.world.object(4);
    ASSERT_TRUE(husband);
    // The everyday category is whole; the formal one names a part that no package holds; the
    // category of separates has both its top and its bottom.
    EXPECT_EQ(simulation.world.ownsOutfit(*husband, 1), std::optional<bool>(true));
    EXPECT_EQ(simulation.world.ownsOutfit(*husband, 2), std::optional<bool>(false));
    EXPECT_EQ(simulation.world.ownsOutfit(*husband, 4), std::optional<bool>(true));
    EXPECT_EQ(assets->localGroup, std::nullopt); // each question puts the groups back

    // The script's question: the stubble of the face material's overlays answers property 3; once
    // asked it is remembered, also when the file is gone.
    const std::int16_t neighbor = simulation.world.neighborIdOf(*husband);
    ts2::sim::LuaRuntime lua;
    // Whether the script's answer for the property is the value.
    const auto answers = [&](int property, int value) {
        ts2::sim::lua_detail::ScriptCall call;
        call.world = &simulation.world;
        call.codeSource = &simulation.codeSource;
        const std::string text = "SetScriptReturnValue(CachedNeighbor.new(" + std::to_string(neighbor) +
                                 "):getOutfitProperty(1, " + std::to_string(property) +
                                 ") == " + std::to_string(value) + ")";
        lua.runText(text, text, call);
        EXPECT_EQ(call.errorText, "") << text;
        return call.returnValue;
    };
    EXPECT_TRUE(answers(3, 1));
    EXPECT_TRUE(answers(6, 0));
    EXPECT_EQ(outfits->answers.size(), 1u);
    std::filesystem::remove(sample.husband());
    EXPECT_TRUE(answers(3, 1));
    EXPECT_EQ(outfits->outfitProperty(sample.husband(), 1, 3), 1u);
}

TEST(SampleSims, MadeAgedAndBabyLooksFromTheSampleCatalogs) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    const Sample sample(maker());
    ASSERT_TRUE(sample.made);
    ts2::content::scanDownloads(sample.save, {});
    Assets assets(sample.install);
    const OutfitCatalog& catalog = assets.outfitCatalog();
    // The Downloads' hair names no product; the base game's hair keeps its own.
    const auto* custom = catalog.find({kPartSetType, 0x1C0532FA, 0x6301, 0});
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->product, 0xFFFFu);
    EXPECT_EQ(catalog.find({kPartSetType, 0x1C0532FA, 0x6101, 0})->product, 1u);
    // The custom top's override without a subset is left out, not the part.
    std::vector<std::string> notes;
    const auto top = partFromPropertySet(assets, {kPartSetType, 0x1C0532FA, 0x6302, 0}, 4, notes, 0);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->overrides.size(), 1u);
    EXPECT_EQ(notes, std::vector<std::string>{"an override without a subset is left out"});

    // A fixed generator state makes the same look twice.
    const LookRequest request{8, 2, 0};
    std::uint32_t first = 7, second = 7;
    const MadeSimLook a = madeSimLook(request, {}, catalog, first);
    const MadeSimLook b = madeSimLook(request, {}, catalog, second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a.properties, b.properties);
    EXPECT_EQ(a.lists, b.lists);
    EXPECT_EQ(a.overlays, b.overlays);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_FALSE(a.lists.at(0x10001).empty());

    // The baby set: the skin-tone parts of the baby's tone and the body of any tone.
    const BabyCatalog babies = loadBabyCatalog(assets.skinPackages());
    BabyRequest baby;
    baby.gender = 1;
    baby.skinTone = "SampleOlive";
    const SimLook body = babyBody(assets, babies, baby);
    EXPECT_TRUE(body.notes.empty()) << body.notes.front();
    EXPECT_EQ(kinds(body), (std::vector<std::uint32_t>{1, 2, 8}));
    EXPECT_EQ(body.age, 32u);
    EXPECT_EQ(body.category128Materials[3], "sampleskin_tan");
    EXPECT_EQ(babyParts(babies, baby).body,
              std::optional<ts2::dbpf::ResourceKey>({kPartSetType, 0x1C0532FA, 0x5B0, 0}));
}

// Change Outfit on the lot: the husband's actor takes the parts of his category-4 outfit (the old
// ones emptied and freed) and keeps its id, place and attachments; an outfit built on another
// skeleton leaves him in his parts and is logged.
TEST(SampleSims, ChangeOutfitSwapsThePartsOfTheSimsOwnActor) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    app::LotLife& life = *started.life;
    Scene scene;
    scene.floorHeight = [](int, float, float) { return 0.0f; };
    ts2::sim::SimObject* husband = life.simulation().world.object(4);
    ASSERT_TRUE(husband);
    ASSERT_TRUE(life.addSimActor(scene, *husband));
    ASSERT_EQ(scene.actors.size(), 1u);
    const auto partsOf = [&scene] {
        std::vector<std::uint64_t> parts;
        for (const auto& part : scene.actors[0].parts) parts.push_back(part.instance);
        return parts;
    };
    const std::vector<std::uint64_t> everyday = partsOf();
    ASSERT_FALSE(everyday.empty());
    scene.actors[0].placement = Transform::fromPositionYaw(5, 6, 0, 1);
    scene.actors[0].attachments.push_back({});
    const auto* rigBefore = scene.actors[0].rig.get();

    husband->pendingOutfit = ts2::sim::SimObject::PendingOutfit{10, std::nullopt}; // category 4
    life.changedInstances.clear();
    life.changeOutfits(scene);
    EXPECT_FALSE(husband->pendingOutfit);
    ASSERT_EQ(scene.actors.size(), 1u);
    const auto& actor = scene.actors[0];
    EXPECT_EQ(actor.id, 4u);
    EXPECT_EQ(actor.placement, Transform::fromPositionYaw(5, 6, 0, 1));
    EXPECT_EQ(actor.attachments.size(), 1u);
    EXPECT_NE(actor.rig.get(), rigBefore) << "a rig of its own, adjusted for the outfit";
    const std::vector<std::uint64_t> separates = partsOf();
    ASSERT_FALSE(separates.empty());
    for (const auto index : everyday) {
        EXPECT_EQ(scene.instances[index].mesh, -1) << index;
        EXPECT_TRUE(std::find(separates.begin(), separates.end(), index) == separates.end());
        EXPECT_TRUE(std::find(life.freeInstances.begin(), life.freeInstances.end(), index) != life.freeInstances.end());
    }
    for (const auto index : separates) {
        EXPECT_GE(scene.instances[index].mesh, 0);
        EXPECT_TRUE(std::find(life.changedInstances.begin(), life.changedInstances.end(), index) !=
                    life.changedInstances.end());
    }
    EXPECT_EQ(life.simDrawings.at(4), separates);
    EXPECT_EQ(life.poseMemory.at(4).lastLevel, -1) << "the next pose anchors the actor again";

    // Another skeleton: the new parts are emptied and freed, the old ones stay.
    auto other = std::make_shared<ts2::scene::Rig>(*actor.rig);
    other->bones.back().name += "_other";
    scene.actors[0].rig = other;
    const std::size_t freed = life.freeInstances.size();
    husband->pendingOutfit = ts2::sim::SimObject::PendingOutfit{1, std::nullopt};
    life.changeOutfits(scene);
    EXPECT_FALSE(husband->pendingOutfit);
    EXPECT_EQ(partsOf(), separates);
    EXPECT_GT(life.freeInstances.size(), freed - std::min(freed, everyday.size()));
    for (const auto index : separates) EXPECT_GE(scene.instances[index].mesh, 0) << "still worn";
    EXPECT_TRUE(ts2::test::logMentions("Change Outfit: an outfit on another skeleton isn't worn yet (PR-62)"));

    // A new face: the everyday face's material, kept with the makeup, shown on the next change.
    life.setFace(4, {"makeup"});
    const std::int16_t neighbor = life.simulation().world.neighborIdOf(*husband);
    ASSERT_TRUE(life.faceChanges.contains(neighbor));
    EXPECT_FALSE(life.faceChanges.at(neighbor).faceMaterial.empty());
    EXPECT_EQ(life.faceChanges.at(neighbor).makeup, std::vector<std::string>{"makeup"});
    ASSERT_TRUE(husband->pendingOutfit);
    husband->pendingOutfit.reset();
    life.setFace(99, {}); // no such Sim: nothing
    SimLook look;
    look.parts.resize(2);
    look.parts[0].kind = 2;
    look.parts[1].kind = 1;
    life.applySimLook(look, "", {});
    EXPECT_TRUE(look.parts[0].overrides.empty()) << "no face material: no change";
    for (int twice = 0; twice < 2; ++twice) life.applySimLook(look, "newface", {});
    ASSERT_EQ(look.parts[0].overrides.size(), 1u);
    EXPECT_EQ(look.parts[0].overrides[0].material, "newface");
    EXPECT_EQ(look.parts[0].overrides[0].subset, "face");
    EXPECT_TRUE(look.parts[1].overrides.empty());

    // A Sim whose default outfit is an index without a category gets no request.
    ASSERT_TRUE(husband->personDataStore);
    for (const std::int16_t outfit : {0, 7, 12, 14}) {
        (*husband->personDataStore)[8] = outfit;
        life.wearDefaultOutfit(4);
        EXPECT_FALSE(husband->pendingOutfit) << outfit;
    }
    (*husband->personDataStore)[8] = 10;
    life.wearDefaultOutfit(4);
    ASSERT_TRUE(husband->pendingOutfit);
    EXPECT_EQ(husband->pendingOutfit->index, 10);
}

// The simulation's body questions on the lot: an outfit numbered in the age data is not worn
// but its keys are answered, a new age becomes the Sim's changed look, its body is rebuilt on
// its own actor the next frame and the save is handed the look.
TEST(SampleSims, NewAgesAndOutfitsComeFromTheMadeLook) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    const Sample& sample = started.sample;
    app::LotLife& life = *started.life;
    auto& world = life.simulation().world;
    ASSERT_TRUE(world.buildOutfit && world.newAgeOutfits);
    ts2::sim::SimObject* husband = world.object(4);
    ASSERT_TRUE(husband);
    const std::int16_t neighbor = world.neighborIdOf(*husband);

    const auto numbered = world.buildOutfit(*husband, {5, false, false});
    ASSERT_TRUE(numbered);
    EXPECT_FALSE(numbered->sourceApplies);
    EXPECT_FALSE(numbered->keys.empty());
    EXPECT_TRUE(ts2::test::logMentions("an outfit numbered in the neighborhood's age data isn't worn yet (PR-63)"));
    ASSERT_TRUE(life.outfitCache.contains(neighbor));
    EXPECT_FALSE(life.changedSimLooks.contains(neighbor)) << "not kept";
    EXPECT_TRUE(world.buildOutfit(*husband, {0, true, true}));
    EXPECT_TRUE(life.changedSimLooks.contains(neighbor)) << "kept";
    EXPECT_TRUE(life.changedLooks().empty()) << "only aged Sims' looks are saved";

    Scene scene;
    scene.floorHeight = [](int, float, float) { return 0.0f; };
    ASSERT_TRUE(life.addSimActor(scene, *husband));
    scene.actors[0].placement = Transform::fromPositionYaw(2, 3, 0, 0);
    scene.actors[0].attachments.push_back({});
    scene.actors[0].attachments[0].bone = scene.actors[0].rig->boneIndex(scene.actors[0].rig->bones.back().name);
    const std::string attachedBone = scene.actors[0].rig->bones.back().name;
    const auto everyday = scene.actors[0].parts;

    // The elder's look: kept as the changed look, the outfits made ready again from it.
    const auto elder = world.newAgeOutfits(*husband, 16);
    ASSERT_TRUE(elder);
    EXPECT_FALSE(elder->empty());
    EXPECT_TRUE(life.agedSims.contains(neighbor));
    EXPECT_FALSE(life.outfitCache.contains(neighbor));
    ASSERT_EQ(life.changedLooks().size(), 1u);
    EXPECT_EQ(life.changedLooks()[0].neighborId, neighbor);
    EXPECT_EQ(life.changedLooks()[0].characterFile, sample.husband());
    EXPECT_EQ(life.takeAgedSim(), std::nullopt) << "no body rebuilt yet";

    // The next frames rebuild his body on his own actor, queued once however often.
    for (int frame = 0; frame < 2; ++frame) {
        husband->newAgeFlag = 16;
        life.updateSimLooks(scene);
        EXPECT_FALSE(husband->newAgeFlag);
        // The first rebuild empties the everyday parts; the second takes their freed slots.
        if (frame == 0) {
            for (const auto& part : everyday) EXPECT_EQ(scene.instances[part.instance].mesh, -1);
        }
    }
    ASSERT_EQ(scene.actors.size(), 1u);
    const auto& actor = scene.actors[0];
    EXPECT_EQ(actor.id, 4u);
    EXPECT_EQ(actor.placement, Transform::fromPositionYaw(2, 3, 0, 0));
    ASSERT_EQ(actor.attachments.size(), 1u);
    EXPECT_EQ(actor.attachments[0].bone, actor.rig->boneIndex(attachedBone)) << "the bone of the same name";
    for (const auto& part : actor.parts) EXPECT_GE(scene.instances[part.instance].mesh, 0);
    EXPECT_FALSE(life.poseMemory.contains(4));
    EXPECT_EQ(life.takeAgedSim(), std::optional<std::int16_t>(4));
    EXPECT_EQ(life.takeAgedSim(), std::nullopt);

    // A young adult's body isn't made: none, and the elder's look stays.
    EXPECT_EQ(world.newAgeOutfits(*husband, 64), std::nullopt);
    EXPECT_TRUE(ts2::test::logMentions("a baby's, a pet's or a new young adult's body isn't built yet (PR-62)"));
    EXPECT_TRUE(life.changedSimLooks.contains(neighbor));
}

// The accepted hair of the Change Appearance dialog: the colour goes on the look read from the
// character file, which becomes the changed look the save writes, and on the outfit-ready look;
// the new hair is shown from the next frame on.
TEST(SampleSims, ANewHairBecomesTheChangedLookTheSaveWrites) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    const Sample& sample = started.sample;
    Assets& assets = *started.assets;
    app::LotLife& life = *started.life;
    auto& world = life.simulation().world;
    ts2::sim::SimObject* husband = world.object(4);
    ASSERT_TRUE(husband);
    const std::int16_t neighbor = world.neighborIdOf(*husband);
    ASSERT_TRUE(world.buildOutfit(*husband, {5, false, false}));
    ASSERT_TRUE(life.outfitCache.contains(neighbor));
    ASSERT_FALSE(life.changedSimLooks.contains(neighbor));
    ASSERT_TRUE(husband->personDataStore);
    (*husband->personDataStore)[8] = 10;

    life.setHair(99, {}, "red"); // no such Sim: nothing
    EXPECT_TRUE(life.changedLooks().empty());
    const auto read = readMadeLook(assets, sample.husband());
    ASSERT_TRUE(read);
    life.setHair(4, wornHairs(*read), "00000000-0000-0000-0000-00000000beef");
    ASSERT_TRUE(life.changedSimLooks.contains(neighbor));
    EXPECT_EQ(life.changedSimLooks.at(neighbor).properties.at("haircolor"), "00000000-0000-0000-0000-00000000beef");
    EXPECT_EQ(life.outfitCache.at(neighbor).properties.at("haircolor"), "00000000-0000-0000-0000-00000000beef");
    EXPECT_TRUE(life.agedSims.contains(neighbor));
    const auto changed = life.changedLooks();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].characterFile, sample.husband());
    EXPECT_EQ(changed[0].look->properties.at("haircolor"), "00000000-0000-0000-0000-00000000beef");
    ASSERT_TRUE(husband->pendingOutfit);
    EXPECT_EQ(husband->pendingOutfit->index, 10);
    EXPECT_FALSE(husband->pendingOutfit->source);

    // A second change edits the changed look, not the file's look again.
    husband->pendingOutfit.reset();
    life.setHair(4, {}, "black");
    EXPECT_EQ(life.changedSimLooks.at(neighbor).properties.at("haircolor"), "black");
    EXPECT_TRUE(husband->pendingOutfit);
}

// The Change Appearance dialog's part names and look edits come from the outfit catalog.
TEST(SampleSims, TheAppearanceDialogsPartNamesAndEditsComeFromTheCatalog) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    const Sample& sample = started.sample;
    Assets& assets = *started.assets;
    app::LotLife& life = *started.life;
    const auto look = readMadeLook(assets, sample.husband());
    ASSERT_TRUE(look);
    const OutfitCatalog catalog = loadOutfitCatalog(assets.skinPackagePaths, assets.skinPackageProducts);
    std::size_t named = 0;
    for (const auto& [key, links] : look->lists)
        for (const auto& link : links) {
            const auto* part = findPart(catalog, link);
            const std::string expected = part && part->properties.contains("name") ? part->properties.at("name") : "";
            EXPECT_EQ(life.catalogPartName(link), expected);
            if (!expected.empty()) ++named;
            for (const bool keep : {false, true})
                EXPECT_EQ(life.appearancePartLink(*look, link, 1, "black", keep),
                          editLookPart(catalog, look->properties, link, 1, "black", keep));
        }
    EXPECT_GT(named, 0u) << "the husband wears named parts";
    EXPECT_EQ(life.catalogPartName({1, 2, 3, 4}), "");
}

// A changed face goes to the save with the changed look: the skin face material for the Sim's
// age, gender and skin without its "_txmt", the makeup in GUID form, and the Sim's object GUID.
TEST(SampleSims, AChangedFaceIsHandedToTheSaveWithItsLook) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    app::LotLife& life = *started.life;
    auto& world = life.simulation().world;
    ts2::sim::SimObject* husband = world.object(4);
    ASSERT_TRUE(husband);
    const std::int16_t neighbor = world.neighborIdOf(*husband);
    const std::vector<std::string> makeup{"0123456789ABCDEF0123456789abcdef", "plain"};
    life.setFace(4, makeup);
    ASSERT_TRUE(life.faceChanges.contains(neighbor));
    EXPECT_TRUE(life.changedLooks().empty()) << "a face alone changes no look to save";

    life.setHair(4, {}, "black");
    const auto changed = life.changedLooks();
    ASSERT_EQ(changed.size(), 1u);
    ASSERT_TRUE(changed[0].newFace);
    const auto& face = *changed[0].newFace;
    EXPECT_FALSE(face.faceMaterial.empty());
    EXPECT_FALSE(face.faceMaterial.ends_with("_txmt")) << face.faceMaterial;
    EXPECT_EQ(face.makeup, (std::vector<std::string>{"01234567-89ab-cdef-0123-456789abcdef", "plain"}));
    const auto* record = world.savedNeighborRecord(neighbor);
    ASSERT_TRUE(record);
    EXPECT_EQ(changed[0].objectGuid, record->guid);

    // A look of an age the catalog has no skin face for gets none, with a warning.
    auto properties = life.changedSimLooks.at(neighbor).properties;
    properties["age"] = "0";
    EXPECT_FALSE(life.newSimFace(properties, makeup));
    EXPECT_TRUE(ts2::test::logMentions("save: a Sim's new face is left out: the catalog has no skin face for it"));
}

// The pictures' actors of the husband: his portrait only while he wears another outfit than his
// everyday one (or has a default outfit set), dressed in the everyday look at the picture's
// lowest level whatever level he stands on; the family picture's actor stands where it is put.
TEST(SampleSims, PictureActorsWearTheEverydayLookAtThePicturesLowestLevel) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    app::LotLife& life = *started.life;
    Scene scene;
    scene.groundLevelIndex = 2;
    ts2::sim::SimObject* husband = life.simulation().world.object(4);
    ASSERT_TRUE(husband);
    husband->level = 2;
    std::int16_t* person = husband->personData();
    const auto levelsOf = [&scene](const ts2::scene::Actor& actor) {
        std::vector<std::int32_t> levels;
        for (const auto& part : actor.parts) levels.push_back(scene.instances.at(part.instance).level);
        return levels;
    };

    person[8] = 0; // everyday, no default outfit
    person[119] = person[120] = 0;
    EXPECT_FALSE(life.portraitActor(scene, 4));
    EXPECT_TRUE(scene.instances.empty());

    person[8] = 10; // category 4
    const auto portrait = life.portraitActor(scene, 4);
    ASSERT_TRUE(portrait);
    ASSERT_FALSE(portrait->parts.empty());
    EXPECT_EQ(portrait->placement, Transform{});
    for (const auto level : levelsOf(*portrait)) EXPECT_EQ(level, 2);
    const std::size_t everydayParts = portrait->parts.size();

    person[8] = 0;
    person[120] = 3; // a default outfit GUID set
    const auto withDefault = life.portraitActor(scene, 4);
    ASSERT_TRUE(withDefault);
    EXPECT_EQ(withDefault->parts.size(), everydayParts);

    // A missing object: nothing.
    EXPECT_FALSE(life.portraitActor(scene, 999));

    const std::int16_t neighbor = life.simulation().world.neighborIdOf(*husband);
    const Transform mark = Transform::fromPositionYaw(1, 2, 0, 0.5f);
    const auto member = life.familyPictureActor(scene, neighbor, mark);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->parts.size(), everydayParts);
    EXPECT_EQ(member->placement, mark);
    for (const auto level : levelsOf(*member)) EXPECT_EQ(level, 2);
    EXPECT_FALSE(life.familyPictureActor(scene, 0, mark)) << "no neighbor, no character file";
    EXPECT_FALSE(life.familyPictureActor(scene, 999, mark));
}

namespace appearance {

using ts2::dbpf::ResourceKey;

constexpr std::uint32_t kPictureType = 0x856DDBAC;
const std::string kBlack = "00000001-0000-0000-0000-000000000000";
const std::string kBrown = "00000002-0000-0000-0000-000000000000"; // the husband's hair colour
const std::string kZeros = "00000000-0000-0000-0000-000000000000";
const std::string kMakeupFamily = "5a3e0005000000000000000000000005";
const std::string kBrowFamily = "5a3e0006000000000000000000000006";

ResourceKey part(std::uint32_t instance) { return {kPartSetType, 0x1C0532FA, instance, 0}; }
std::vector<std::uint32_t> instancesOf(const std::vector<ResourceKey>& links) {
    std::vector<std::uint32_t> out;
    for (const auto& link : links) out.push_back(link.instance);
    return out;
}

} // namespace appearance

// The husband's Change Appearance record: his made look's age, gender, species and colour, the
// binned everyday hairs of that colour in catalog order and the hair of each outfit category he
// has; a missing Sim's record is empty. The hairs of other colours, exact colours and a changed
// look's colour.
TEST(SampleSims, TheAppearanceRecordOffersTheHairsOfTheSimsColour) {
    using namespace appearance;
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    app::LotLife& life = *started.life;
    const auto record = life.appearanceHairs(4);
    EXPECT_EQ(record.age, 8u);
    EXPECT_EQ(record.gender, 2);
    EXPECT_EQ(record.species, 1);
    EXPECT_EQ(record.hairColour, kBrown);
    EXPECT_EQ(instancesOf(record.hairs), (std::vector<std::uint32_t>{0x6101, 0x6402, 0x6403}));
    EXPECT_EQ(record.outfitHairs[0], part(0x6101)) << "list 0x10001";
    EXPECT_EQ(record.outfitHairs[7], part(0x6102)) << "list 0x800001";
    EXPECT_FALSE(record.outfitHairs[2]) << "category 4 names no hair";
    EXPECT_EQ(record.characterFile, started.sample.husband().string());
    EXPECT_EQ(record.neighborId, life.simulation().world.neighborIdOf(*life.object(4)));
    EXPECT_FALSE(record.madeLook.lists.empty());
    EXPECT_EQ(started.assets->localGroup, std::nullopt);

    const auto none = life.appearanceHairs(999);
    EXPECT_EQ(none.age, 0u);
    EXPECT_EQ(none.gender, 0);
    EXPECT_EQ(none.species, 1);
    EXPECT_TRUE(none.hairs.empty());
    EXPECT_TRUE(none.characterFile.empty());

    struct Case {
        std::string colour;
        bool exact;
        std::vector<std::uint32_t> hairs;
    };
    // The flagged crop is never offered; a crop of no colour fits every colour.
    for (const Case& c : {Case{kBrown, false, {0x6101, 0x6402, 0x6403}}, Case{kBrown, true, {0x6101, 0x6402}},
                          Case{kBlack, false, {0x6401, 0x6403}}, Case{kBlack, true, {0x6401}}, Case{"", true, {0x6403}},
                          Case{"00000009-0000-0000-0000-000000000000", false, {0x6403}}})
        EXPECT_EQ(instancesOf(life.hairChoices(8, 2, 1, c.colour, c.exact)), c.hairs) << c.colour << " " << c.exact;
    const auto anyColour = instancesOf(life.hairChoices(8, 2, 1, "", false));
    for (const std::uint32_t hair : {0x6101u, 0x6401u, 0x6402u, 0x6403u})
        EXPECT_NE(std::find(anyColour.begin(), anyColour.end(), hair), anyColour.end()) << hair;
    EXPECT_EQ(std::find(anyColour.begin(), anyColour.end(), 0x6404u), anyColour.end());
    EXPECT_TRUE(life.hairChoices(32, 2, 1, kBrown, false).empty()) << "no baby hair is binned";

    // A look changed on the lot is the one the record reads.
    life.setHair(4, {}, kBlack);
    const auto changed = life.appearanceHairs(4);
    EXPECT_EQ(changed.hairColour, kBlack);
    EXPECT_EQ(instancesOf(changed.hairs), (std::vector<std::uint32_t>{0x6401, 0x6403}));
}

// The overlay choices: one per family (the first colour variant in catalog order), filtered by
// colour unless it is only zeros, by subtype and by bin; the categories that offer anything, an
// elder's with the grey colour; and the makeup worn, from the face material or from the lot.
TEST(SampleSims, OverlayChoicesKindsAndWornMakeupComeFromTheBinsAndTheFace) {
    using namespace appearance;
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    app::LotLife& life = *started.life;
    struct Case {
        std::string colour;
        std::vector<std::uint32_t> subtypes, bins;
        std::vector<std::pair<std::string, std::uint32_t>> choices; // family, picture instance (0: none)
    };
    const Case cases[] = {
        {kZeros, {0}, {}, {{kMakeupFamily, 0x77000011}}},
        {"", {0, 4}, {}, {{kMakeupFamily, 0x77000011}, {kBrowFamily, 0}}},
        {kBrown, {0}, {1}, {{kMakeupFamily, 0x77000012}}},
        {kBrown, {0}, {2}, {}},
        {kBrown, {0, 4}, {}, {{kMakeupFamily, 0x77000012}}},
        {"00000005-0000-0000-0000-000000000000", {0, 4}, {}, {{kBrowFamily, 0}}},
        {kZeros, {1, 2, 5}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto choices = life.overlayChoices(8, 2, 1, c.colour, c.subtypes, c.bins);
        std::vector<std::pair<std::string, std::uint32_t>> got;
        for (const auto& choice : choices) {
            EXPECT_EQ(choice.product, 1);
            if (choice.link) EXPECT_EQ(choice.link->type, kPictureType);
            got.emplace_back(choice.family, choice.link ? choice.link->instance : 0);
        }
        EXPECT_EQ(got, c.choices) << c.colour << " " << c.subtypes.size() << " " << c.bins.size();
    }
    EXPECT_EQ(life.overlayCatalog().entries.size(), 3u);
    EXPECT_EQ(life.overlayCatalog().links.size(), 2u);

    auto record = life.appearanceHairs(4);
    using Kinds = std::array<bool, 8>;
    EXPECT_EQ(life.overlayKinds(record), (Kinds{true, false, false, false, false, false, true, false}));
    record.age = 16; // an elder: the grey colour, whatever his hair
    EXPECT_EQ(life.overlayKinds(record), (Kinds{true, false, false, false, true, false, false, false}));
    record.age = 8;

    // The face material's overlays as keys, then the makeup chosen on the lot.
    std::vector<std::string> faceKeys;
    {
        const LocalGroupScope groups(*started.assets);
        started.assets->useCharacterPackage(started.sample.husband());
        for (const auto& name : faceOverlayNames(*started.assets, record.madeLook.lists.at(0x10002).back()))
            faceKeys.push_back(guidKey(name));
    }
    EXPECT_FALSE(faceKeys.empty());
    EXPECT_EQ(life.wornMakeup(record), faceKeys);
    EXPECT_EQ(started.assets->localGroup, std::nullopt);
    EXPECT_TRUE(life.wornMakeup(life.appearanceHairs(999)).empty());
    auto faceless = record;
    faceless.madeLook.lists.erase(0x10002);
    EXPECT_TRUE(life.wornMakeup(faceless).empty());
    life.setFace(4, {kMakeupFamily});
    EXPECT_EQ(life.wornMakeup(record), std::vector<std::string>{kMakeupFamily});
}

// The dialog's pictures: a hair choice on the default skin and the view of the husband wearing
// the chosen hairs, both at the picture's lowest level in the identity placement; a record
// without a character file gives no view.
TEST(SampleSims, HairPicturesAndTheSimViewStandAtThePicturesLowestLevel) {
    using namespace appearance;
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    app::LotLife& life = *started.life;
    Scene scene;
    scene.groundLevelIndex = 2;
    const auto standsLow = [&scene](const ts2::scene::Actor& actor) {
        EXPECT_EQ(actor.placement, Transform{});
        EXPECT_TRUE(actor.rig);
        ASSERT_FALSE(actor.parts.empty());
        for (const auto& p : actor.parts) EXPECT_EQ(scene.instances.at(p.instance).level, 2);
    };
    const auto hair = life.hairPictureActor(scene, 8, 2, part(0x6401));
    ASSERT_TRUE(hair);
    standsLow(*hair);
    EXPECT_EQ(hair->parts.size(), 2u) << "the default skin's body and the hair";

    const auto record = life.appearanceHairs(4);
    ts2::scene::CategoryHairs chosen = record.outfitHairs;
    chosen[0] = part(0x6401);
    const auto view = life.simViewActor(scene, record, chosen, {kMakeupFamily}, kBlack);
    ASSERT_TRUE(view);
    standsLow(*view);
    EXPECT_EQ(started.assets->localGroup, std::nullopt);
    auto faceless = record;
    faceless.madeLook.lists.erase(0x10002);
    const auto plain = life.simViewActor(scene, faceless, chosen, {kMakeupFamily}, kBlack);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->parts.size(), view->parts.size() - 1) << "no face";
    EXPECT_FALSE(life.simViewActor(scene, life.appearanceHairs(999), chosen, {}, kBlack));
    auto gone = record;
    gone.characterFile = (started.sample.characters / "N001_User09999.package").string();
    EXPECT_FALSE(life.simViewActor(scene, gone, chosen, {}, kBlack));
    EXPECT_TRUE(ts2::test::logMentions("Change Appearance: the Sim view's Sim can't be built: "));
    EXPECT_EQ(started.assets->localGroup, std::nullopt);
}

// A catalog job without a state passes its error to the caller: the hair list is tried again on
// the next call, the overlay list stays empty once its building started; a hair picture needs
// the outfit catalog too.
TEST(SampleSims, AppearanceListsThatCantBeBuiltPassTheirErrorOn) {
    using namespace appearance;
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    app::LotLife& life = *started.life;
    Scene scene;
    const auto catalog = life.outfitCatalog;
    life.outfitCatalog = {};
    EXPECT_THROW(life.hairChoices(8, 2, 1, kBrown, false), std::future_error);
    EXPECT_THROW(life.overlayChoices(8, 2, 1, kZeros, {0}, {}), std::future_error);
    EXPECT_TRUE(life.overlayChoices(8, 2, 1, kZeros, {0}, {}).empty());
    EXPECT_THROW(life.hairPictureActor(scene, 8, 2, part(0x6401)), std::future_error);
    life.outfitCatalog = catalog;
    EXPECT_EQ(instancesOf(life.hairChoices(8, 2, 1, kBrown, false)),
              (std::vector<std::uint32_t>{0x6101, 0x6402, 0x6403}));
    EXPECT_TRUE(life.overlayChoices(8, 2, 1, kZeros, {0}, {}).empty()) << "built once, when it failed";
    EXPECT_EQ(life.overlayKinds(life.appearanceHairs(4)),
              (std::array<bool, 8>{true, false, false, false, false, false, false, false}));
}

} // namespace

namespace {

// The local materials of a character file by name.
std::map<std::string, ts2::dbpf::ResourceKey> localMaterials(const std::filesystem::path& file) {
    ts2::dbpf::Package package(file);
    std::map<std::string, ts2::dbpf::ResourceKey> materials;
    for (const auto& entry : package.entries)
        if (entry.key.type == ts2::sim::kMaterialType && entry.key.group == ts2::sim::kCharacterLocalGroup)
            materials[ts2::scenegraph::readMaterialDefinition(package.read(entry)).name] = entry.key;
    return materials;
}

} // namespace

// The accepted Change Appearance dialog, as the game carries it out: the hair (here the worn
// one), then the new face; the lot saved through what lot life hands the save writes the new
// face into the husband's character file, which reads back with a face material of its own.
TEST(SampleSims, AChangedFaceReachesTheSavedCharacterFile) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    const Sample& sample = started.sample;
    app::LotLife& life = *started.life;
    const auto read = readMadeLook(*started.assets, sample.husband());
    ASSERT_TRUE(read);
    const auto before = localMaterials(sample.husband());
    life.setHair(4, wornHairs(*read), read->properties.count("haircolor") ? read->properties.at("haircolor") : "");
    life.setFace(4, {"0123456789abcdef0123456789abcdef"});
    const std::int16_t neighbor = life.neighborIdOf(4);
    ASSERT_TRUE(life.faceChanges.contains(neighbor));

    ts2::sim::EnteredLotSave save;
    app::addLotLifeLooks(life, save);
    ASSERT_EQ(save.changedLooks.size(), 1u);
    ASSERT_TRUE(save.changedLooks[0].newFace);
    const std::string face = save.changedLooks[0].newFace->baseName;
    EXPECT_EQ(save.changedLooks[0].newFace->overlayFamilies,
              std::vector<std::string>{"01234567-89ab-cdef-0123-456789abcdef"});
    ASSERT_TRUE(save.madeLooks);
    EXPECT_EQ(save.madeLooks(neighbor), nullptr) << "a Sim with a file was not made on the lot";
    const ts2::paths::SaveFolder folder(sample.save);
    ts2::platform::SaveFileOps ops;
    const auto result = ts2::sim::saveEnteredLot(life.simulation(), sample.lot, sample.lot.parent_path().parent_path(),
                                                 folder, std::move(save), ops);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.savedFaces, std::vector<std::int16_t>{neighbor});

    const auto after = localMaterials(sample.husband());
    std::vector<std::string> added;
    for (const auto& [name, key] : after)
        if (!before.contains(name)) added.push_back(name);
    ASSERT_EQ(added.size(), 1u) << "the new face's material";
    EXPECT_NE(added[0].find("_customPart_"), std::string::npos) << added[0];
    EXPECT_FALSE(face.empty());
    // The file's look reads back as the changed look it was given.
    const auto saved = readMadeLook(*started.assets, sample.husband());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->lists, life.changedSimLooks.at(neighbor).lists);
}

// A human Sim made on the lot, without a character file, is built from the look made for its
// neighbor record's new-Sim description: a whole body from the sample's catalog, made once.
TEST(SampleSims, ASimMadeOnTheLotGetsABodyFromItsMadeLook) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLife started(maker());
    ASSERT_TRUE(started.life);
    app::LotLife& life = *started.life;
    auto& world = life.simulation().world;
    ts2::sim::SimObject* husband = world.object(4);
    ASSERT_TRUE(husband);
    const std::int16_t neighbor = world.neighborIdOf(*husband);
    life.simulation().characterFiles.clear();
    auto& record = world.editableNeighborhood().neighbors.at(neighbor);
    ASSERT_GT(record.personData.size(), 186u);
    record.personData[186] = 0;
    record.flag = 1;
    record.bytes = {16, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}; // adult, male, skin tone 3, no outfit
    ASSERT_EQ(app::newSimDescription(*world.savedNeighborRecord(neighbor)),
              (app::LotLife::NewSimDescription{16, 2, 3, 0}));

    Scene scene;
    scene.floorHeight = [](int, float, float) { return 0.0f; };
    ASSERT_TRUE(life.addSimActor(scene, *husband));
    ASSERT_EQ(scene.actors.size(), 1u);
    EXPECT_FALSE(scene.actors[0].parts.empty());
    EXPECT_TRUE(scene.actors[0].rig);
    ASSERT_TRUE(life.newSimLooks.contains(neighbor));
    const auto& made = life.newSimLooks.at(neighbor);
    EXPECT_EQ(made.properties.at("skincolor"), "00000003-0000-0000-0000-000000000000");
    EXPECT_FALSE(made.lists.at(0x10001).empty()) << "a hair of the catalog";
    EXPECT_EQ(&life.madeLookOf(neighbor, {1, 1, 0, 0}), &made);

    // The save is handed that same look for the new character file.
    ts2::sim::EnteredLotSave save;
    app::addLotLifeLooks(life, save);
    const auto look = save.madeLooks(neighbor);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->properties, made.properties);
    EXPECT_EQ(look->lists, made.lists);
}

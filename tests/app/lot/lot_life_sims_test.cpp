// The Sims' looks on the live lot: the outfit answers taken over from the loading, a piece of
// scene the background loader made merged into the lot's scene, and the look-ready question.

#include "lot_life_fixture.hpp"

#include "app/lot/background_sims.hpp"
#include "sim/family_picture.hpp"
#include "sim/save/saved_neighborhood.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace app {
namespace {

using test::logOf;
using test::Lot;
using ts2::scene::Scene;

TEST(LotLifeSims, TakesOverTheLoadingsOutfitAnswersAndInstallsItsOwn) {
    ts2::test::SmallInstall install;
    ts2::scene::Assets assets{install.install};
    auto loaded = loadSimulation(install.install, install.lot, 1u, std::int16_t{5});
    ASSERT_TRUE(loaded.simulation);
    // The loading answered a question: its outfit properties exist, with what they learnt.
    loaded.simulation->world.outfitProperty({}, 999, 1, 3);
    ASSERT_TRUE(loaded.looks->outfits);
    loaded.looks->outfits->answers["remembered"][7] = 3;
    const auto looks = loaded.looks;
    LotLife life(std::move(loaded), assets, nullptr);
    EXPECT_EQ(life.outfits.assets, &assets);
    ASSERT_TRUE(life.outfits.answers.contains("remembered"));
    EXPECT_EQ(life.outfits.answers.at("remembered").at(7), 3);
    auto& world = life.simulation().world;
    ASSERT_TRUE(world.outfitProperty);
    ASSERT_TRUE(world.ownsOutfit);
    EXPECT_EQ(world.outfitProperty({}, 999, 1, 3), std::nullopt);
    // The catalogs come from jobs started with lot life; the small install has none to list.
    EXPECT_TRUE(life.babyCatalog.valid());
    EXPECT_TRUE(life.outfitCatalog.valid());
    EXPECT_TRUE(life.catalogBins.valid());
    life.outfitCatalog.wait();
}

TEST(LotLifeSims, LooksAreReadyOnlyForNeighborsWithCharacterFiles) {
    Lot lot;
    EXPECT_EQ(lot.life->lookReady(1), std::nullopt) << "no loader yet";
    lot.life->loadSimsInBackground(lot.install.install);
    ASSERT_NE(lot.life->backgroundSims, nullptr);
    auto& world = lot.world();
    ASSERT_TRUE(world.simLookReady);
    EXPECT_EQ(world.simLookReady(1), std::nullopt) << "no character file: nothing to wait for";
    EXPECT_FALSE(lot.life->backgroundSims->isLoading(1)) << "nothing queued";
    EXPECT_FALSE(lot.life->isLookLoading(lot.object(lot.sim)));
    // Starting again replaces the loader.
    const BackgroundSims* first = lot.life->backgroundSims.get();
    lot.life->loadSimsInBackground(lot.install.install);
    EXPECT_NE(lot.life->backgroundSims.get(), first);
}

// A piece of scene as the loader hands it over: one picture, one material over it, a mesh with a
// part of that material and a part of a material an earlier piece carried, and two instances.
BackgroundSims::BuiltSim piece() {
    BackgroundSims::BuiltSim loaded;
    loaded.built = true;
    loaded.notes = {"a part can't be read"};
    ts2::scene::Image image;
    image.width = image.height = 1;
    image.pixels = {9, 9, 9, 255};
    loaded.images.emplace_back(40, image);
    ts2::scene::Material material;
    material.texture = 40;
    material.maskTexture = 41; // sent with no piece: none
    loaded.materials.emplace_back(30, material);
    ts2::scene::Mesh mesh;
    mesh.name = "body";
    mesh.parts.resize(3);
    mesh.parts[0].material = 30;
    mesh.parts[1].material = 31; // unknown
    mesh.parts[2].material = -1;
    loaded.meshes.emplace_back(20, mesh);
    loaded.instances.resize(2);
    loaded.instances[0].mesh = 20;
    loaded.instances[1].mesh = 21; // unknown
    loaded.actor.parts = {{1, {}}, {0, {}}};
    loaded.actor.attachments.push_back({});
    loaded.actor.attachments[0].instance = 1;
    loaded.actor.placement = ts2::scene::Transform::fromPositionYaw(1, 2, 3, 0);
    loaded.slots = {"", "missing"};
    return loaded;
}

TEST(LotLifeSims, MergesALoadedPieceIntoTheScene) {
    Lot lot;
    Scene scene;
    test::flatFloors(scene);
    scene.groundLevelIndex = 2;
    scene.textures.resize(3);
    scene.materials.resize(2);
    scene.meshes.resize(5);
    scene.instances.resize(6);
    lot.life->freeInstances = {4};
    auto& sim = lot.object(lot.sim);
    sim.level = 2;
    std::string log;
    log = logOf([&] { EXPECT_TRUE(lot.life->addLoadedSimActor(scene, sim, piece())); });
    EXPECT_NE(log.find(fmt::format("Sim {}: a part can't be read", sim.id)), std::string::npos) << log;
    ASSERT_EQ(scene.textures.size(), 4u);
    EXPECT_EQ(scene.textures[3].pixels[0], 9);
    ASSERT_EQ(scene.materials.size(), 3u);
    EXPECT_EQ(scene.materials[2].texture, 3);
    EXPECT_EQ(scene.materials[2].maskTexture, -1);
    ASSERT_EQ(scene.meshes.size(), 6u);
    EXPECT_EQ(scene.meshes[5].parts[0].material, 2);
    EXPECT_EQ(scene.meshes[5].parts[1].material, -1);
    EXPECT_EQ(scene.meshes[5].parts[2].material, -1);
    // The first instance reuses the free slot, the second is appended.
    ASSERT_EQ(scene.instances.size(), 7u);
    EXPECT_TRUE(lot.life->freeInstances.empty());
    EXPECT_EQ(scene.instances[4].mesh, 5);
    EXPECT_EQ(scene.instances[4].level, 3);
    EXPECT_EQ(scene.instances[6].mesh, -1);
    ASSERT_EQ(scene.actors.size(), 1u);
    const auto& actor = scene.actors[0];
    EXPECT_EQ(actor.id, static_cast<std::uint32_t>(sim.id));
    ASSERT_EQ(actor.parts.size(), 2u);
    EXPECT_EQ(actor.parts[0].instance, 6u);
    EXPECT_EQ(actor.parts[1].instance, 4u);
    EXPECT_EQ(actor.attachments[0].instance, 6u);
    EXPECT_EQ(actor.placement, ts2::scene::Transform::fromPositionYaw(1, 2, 3, 0)) << "the loaded actor's own";
    EXPECT_EQ(actor.modelFrame, lot.life->lotTransform);
    EXPECT_TRUE(actor.floorHeight);
    EXPECT_EQ(actor.slotBones, (std::vector<std::int32_t>{-1, -1})) << "no rig";
    EXPECT_TRUE(actor.slotBonesKind4.empty());
    EXPECT_EQ(lot.life->simDrawings.at(sim.id), (std::vector<std::uint64_t>{6, 4}));

    // A free slot at or past the end is stale: every instance appends and the entry stays.
    lot.life->freeInstances = {50};
    auto again = piece();
    again.images.clear();
    again.materials.clear();
    again.meshes.clear(); // carried by the first piece: found by their numbers
    EXPECT_TRUE(lot.life->addLoadedSimActor(scene, sim, std::move(again)));
    ASSERT_EQ(scene.instances.size(), 9u);
    EXPECT_EQ(scene.instances[7].mesh, 5);
    EXPECT_EQ(lot.life->freeInstances, (std::vector<std::uint64_t>{50}));

    auto failed = piece();
    failed.built = false;
    EXPECT_FALSE(lot.life->addLoadedSimActor(scene, sim, std::move(failed)));
    EXPECT_EQ(scene.actors.size(), 2u);
}

TEST(LotLifeSims, PropertyNumbersReadTheirLeadingDigits) {
    const std::map<std::string, std::string> properties{
        {"age", "16"}, {"gender", "2x"}, {"fitness", "x2"}, {"empty", ""}, {"big", "0040"}};
    const std::pair<const char*, std::uint32_t> cases[] = {{"age", 16},  {"gender", 2}, {"fitness", 0},
                                                           {"empty", 0}, {"big", 40},   {"missing", 0}};
    for (const auto& [key, value] : cases) EXPECT_EQ(propertyNumber(properties, key), value) << key;
}

TEST(LotLifeSims, SimsWithoutCharacterFilesKeepTheirBodies) {
    Lot lot;
    auto& world = lot.world();
    const auto& sim = lot.object(lot.sim);
    EXPECT_EQ(world.buildOutfit(sim, {0x12345678, false, true}), std::nullopt);
    EXPECT_EQ(world.newAgeOutfits(sim, 16), std::nullopt);
    EXPECT_TRUE(lot.life->changedLooks().empty());
    EXPECT_EQ(lot.life->takeAgedSim(), std::nullopt);
    EXPECT_EQ(startClock(), startClock());
    EXPECT_GE(*startClock(), 0);
}

// Sims without character files: a baby's look comes from its genes (none without gene text 6),
// any other Sim's from its object template; the small install has neither baby parts nor
// templates, so no actor is made and nothing escapes.
TEST(LotLifeSims, SimsWithoutCharacterFilesAreBuiltFromGenesOrTheirTemplate) {
    Lot lot;
    Scene scene;
    test::flatFloors(scene);
    auto& world = lot.world();
    auto& sim = lot.object(lot.sim);
    EXPECT_FALSE(lot.life->addSimActor(scene, sim)) << "neighbor 0: the template, which the install lacks";

    auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
    hood->neighbors[7].guid = sim.guid();
    hood->neighbors[7].valueA = 8; // parents the neighborhood doesn't know
    hood->neighbors[7].valueB = 9;
    world.savedNeighborhood = hood;
    ASSERT_EQ(world.neighborIdOf(sim), 7);
    sim.personData()[58] = 1;
    EXPECT_FALSE(lot.life->addSimActor(scene, sim)) << "a baby without gene text 6";
    hood->neighbors[7].dna["6"] = "00000002-0000-0000-0000-000000000000,x";
    hood->neighbors[7].regionSources = {{"eyes", true}, {"chin", false}};
    EXPECT_EQ(geneText(hood->neighbors[7], 6), "00000002-0000-0000-0000-000000000000");
    EXPECT_EQ(geneText(hood->neighbors[7], 1), "");
    EXPECT_EQ(lot.life->newbornParentFace(8), std::nullopt);
    EXPECT_EQ(lot.life->newbornParentFace(0), std::nullopt);
    EXPECT_FALSE(lot.life->addSimActor(scene, sim)) << "the install has no baby parts";
    EXPECT_TRUE(scene.actors.empty());
}

// A Sim made on the lot carries its new-Sim description in its record's bytes (four values, low
// byte first) under flag 1; a human one without a character file is built from the look made
// for it, which is made once and kept, whatever description is asked with later.
TEST(LotLifeSims, ASimMadeOnTheLotIsBuiltFromTheLookMadeForIt) {
    ts2::sim::SavedNeighborhood::Neighbor record;
    EXPECT_EQ(newSimDescription(record), std::nullopt) << "no flag: no description";
    const std::uint32_t values[] = {16, 2, 3, 0};
    for (std::size_t i = 0; i < 16; ++i) record.bytes[i] = static_cast<std::uint8_t>(values[i / 4] >> (8 * (i % 4)));
    EXPECT_EQ(newSimDescription(record), std::nullopt);
    record.flag = 1;
    EXPECT_EQ(newSimDescription(record), (LotLife::NewSimDescription{16, 2, 3, 0}));
    record.bytes[13] = 0x12; // the outfit GUID's second byte
    EXPECT_EQ(newSimDescription(record)->outfitGuid, 0x1200u);

    struct Case {
        std::size_t personData;
        std::int16_t species;
        bool made;
    };
    const Case cases[] = {{256, 0, true}, {187, 0, true}, {186, 0, false}, {256, 1, false}};
    for (const auto& c : cases) {
        Lot lot;
        Scene scene;
        test::flatFloors(scene);
        auto& sim = lot.object(lot.sim);
        auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
        auto& neighbor = hood->neighbors[7];
        neighbor.guid = sim.guid();
        neighbor.personData.assign(c.personData, 0);
        if (c.personData > 186) neighbor.personData[186] = c.species;
        neighbor.flag = 1;
        neighbor.bytes = record.bytes;
        neighbor.bytes[13] = 0; // no outfit: a look of the catalog alone
        lot.world().savedNeighborhood = hood;
        ASSERT_EQ(lot.world().neighborIdOf(sim), 7);
        // The small install's catalog has no parts: the made look gives no body, and no actor.
        EXPECT_FALSE(lot.life->addSimActor(scene, sim));
        EXPECT_EQ(lot.life->newSimLooks.contains(7), c.made) << c.personData << " " << c.species;
    }

    Lot lot;
    const auto& made = lot.life->madeLookOf(7, {16, 2, 3, 0});
    EXPECT_EQ(made.properties.at("age"), "16");
    EXPECT_EQ(made.properties.at("gender"), "2");
    EXPECT_EQ(&lot.life->madeLookOf(7, {1, 1, 0, 0}), &made) << "made once";
    EXPECT_EQ(lot.life->madeLookOf(8, {1, 1, 0, 0}).properties.at("age"), "1");
}

// The outfit lists a made Sim's clothes are chosen from: those whose age and gender are 0 or
// share a bit with the description's, in their order.
TEST(LotLifeSims, OutfitListsFitByAgeAndGenderBits) {
    const auto list = [](const char* name, const char* age, const char* gender) {
        ts2::scene::MadeLook look;
        look.properties = {{"name", name}, {"age", age}, {"gender", gender}};
        return look;
    };
    const std::vector<ts2::scene::MadeLook> lists{list("any", "0", "0"), list("adult", "16", "3"),
                                                  list("elder", "64", "2"), list("teen", "8", "1"),
                                                  list("grown", "80", "1")};
    struct Case {
        std::uint32_t age, gender;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {16, 1, {"any", "adult", "grown"}}, {64, 2, {"any", "elder"}}, {8, 2, {"any"}}, {0, 0, {"any"}}};
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& fitting : fittingOutfitLists(lists, {c.age, c.gender, 0, 1}))
            names.push_back(fitting.properties.at("name"));
        EXPECT_EQ(names, c.names) << c.age << " " << c.gender;
    }
}

// The household of the lot's family: the lot's Sim (neighbor 7, a child in its saved record but
// a grown-up woman on the lot), a man (neighbor 8) whose record the lot changed, a GUID no
// neighbor has, and neighbor 9 whose saved record of 120 bytes holds its age only.
struct FamilyLot {
    static constexpr std::int32_t kLotNumber = 3, kFamily = 12;
    static constexpr std::uint32_t kManGuid = 0x0000A008, kShortGuid = 0x0000A009, kNobodyGuid = 0x0000DEAD;
    Lot lot;
    std::shared_ptr<ts2::sim::SavedNeighborhood> hood = std::make_shared<ts2::sim::SavedNeighborhood>();

    FamilyLot() {
        auto& sim = hood->neighbors[7];
        sim.guid = ts2::test::kSimGuid;
        sim.personData.assign(256, 0);
        sim.personData[58] = 9;
        sim.personData[65] = 2;
        auto& man = hood->neighbors[8];
        man.guid = kManGuid;
        man.personData.assign(256, 0);
        man.personData[58] = 20;
        man.personData[65] = 2;
        auto& shortRecord = hood->neighbors[9];
        shortRecord.guid = kShortGuid;
        shortRecord.personData.assign(60, 7);
        shortRecord.personData[58] = 12;
        hood->familyLot[kFamily] = kLotNumber;
        hood->familyMembers[kFamily] = {static_cast<std::int32_t>(kManGuid), static_cast<std::int32_t>(kNobodyGuid),
                                        static_cast<std::int32_t>(ts2::test::kSimGuid),
                                        static_cast<std::int32_t>(kShortGuid)};
        using ts2::famt::TieType;
        hood->familyTies[7] = {{TieType::Spouse, 8}, {TieType::Child, 9}, {TieType::Child, 9}};
        hood->familyTies[8] = {{TieType::Spouse, 7}, {TieType::Child, 9}};
        hood->relationships[{7, 8}] = std::vector<std::int16_t>(10, 60);
        hood->relationships[{8, 7}] = std::vector<std::int16_t>(10, 55);
        auto& world = lot.world();
        world.lotNumber = kLotNumber;
        world.setSavedNeighborhood(hood);
        auto* person = lot.object(lot.sim).personData();
        person[186] = 0;
        person[58] = 30;
        person[65] = 1;
        (*world.neighborPersonData(8))[58] = 40;
    }

    // The arranger's layout of these members with lookups read straight from the saved data.
    ts2::sim::FamilyPicture expected(const std::vector<LotLife::FamilyMember>& members) const {
        ts2::sim::FamilyPictureLookups lookups;
        lookups.ties = [this](std::int16_t id, ts2::famt::TieType type) {
            std::vector<std::int16_t> out;
            if (const auto it = hood->familyTies.find(id); it != hood->familyTies.end())
                for (const auto& tie : it->second)
                    if (tie.tieType == type) out.push_back(tie.otherSim);
            return out;
        };
        lookups.relationship = [this](std::int16_t from, std::int16_t to) -> std::optional<std::vector<std::int32_t>> {
            const auto it = hood->relationships.find({from, to});
            if (it == hood->relationships.end()) return std::nullopt;
            return std::vector<std::int32_t>(it->second.begin(), it->second.end());
        };
        return ts2::sim::arrangeFamilyPicture(members, lookups);
    }
};

void expectSamePicture(const ts2::sim::FamilyPicture& got, const ts2::sim::FamilyPicture& want) {
    EXPECT_EQ(got.camera, want.camera);
    EXPECT_EQ(got.refusal, want.refusal);
    ASSERT_EQ(got.poses.size(), want.poses.size());
    for (std::size_t i = 0; i < got.poses.size(); ++i) {
        EXPECT_EQ(got.poses[i].neighborId, want.poses[i].neighborId) << i;
        EXPECT_EQ(got.poses[i].slot, want.poses[i].slot) << i;
        EXPECT_EQ(got.poses[i].animation, want.poses[i].animation) << i;
    }
}

TEST(LotLifeFamilyPicture, MembersComeInListOrderFromTheirSimsOrTheirRecords) {
    FamilyLot family;
    const auto picture = family.lot.life->familyPicture();
    ASSERT_TRUE(picture);
    // The unknown GUID is skipped; the lot's Sim reads its own person data, the man his changed
    // record, and the short record gives its age but species and gender 0.
    const std::vector<LotLife::FamilyMember> members = {
        {8, FamilyLot::kManGuid, 0, 40, 2},
        {7, ts2::test::kSimGuid, 0, 30, 1},
        {9, FamilyLot::kShortGuid, 0, 12, 0},
    };
    expectSamePicture(*picture, family.expected(members));
    EXPECT_EQ(picture->poses.size(), 3u);

    // The saved values of the lot's Sim would make another picture: a child instead of a wife.
    auto saved = members;
    saved[1].age = 9;
    saved[1].gender = 2;
    const auto other = family.expected(saved);
    bool differs = other.poses.size() != picture->poses.size() || other.camera != picture->camera;
    for (std::size_t i = 0; !differs && i < other.poses.size(); ++i)
        differs =
            other.poses[i].animation != picture->poses[i].animation || other.poses[i].slot != picture->poses[i].slot;
    EXPECT_TRUE(differs);
}

// A family record listing its Sims by neighbor id: the ids with a neighbor record are the members.
TEST(LotLifeFamilyPicture, MembersListedByNeighborIdAreFound) {
    FamilyLot family;
    family.hood->familyMembers[FamilyLot::kFamily] = {8, 6, 7};
    const auto picture = family.lot.life->familyPicture();
    ASSERT_TRUE(picture);
    expectSamePicture(*picture, family.expected({{8, 8, 0, 40, 2}, {7, 7, 0, 30, 1}}));
}

TEST(LotLifeFamilyPicture, ARemovedSimLeavesItsRecordToSpeak) {
    FamilyLot family;
    family.lot.object(family.lot.sim).removed = true;
    const auto picture = family.lot.life->familyPicture();
    ASSERT_TRUE(picture);
    expectSamePicture(*picture, family.expected({
                                    {8, FamilyLot::kManGuid, 0, 40, 2},
                                    {7, ts2::test::kSimGuid, 0, 9, 2},
                                    {9, FamilyLot::kShortGuid, 0, 12, 0},
                                }));
}

TEST(LotLifeFamilyPicture, NoHouseholdOrNoKnownMemberGivesNoPicture) {
    {
        FamilyLot family;
        family.lot.world().lotNumber = FamilyLot::kLotNumber + 1;
        EXPECT_FALSE(family.lot.life->familyPicture());
    }
    {
        FamilyLot family;
        family.hood->familyMembers[FamilyLot::kFamily] = {static_cast<std::int32_t>(FamilyLot::kNobodyGuid)};
        EXPECT_FALSE(family.lot.life->familyPicture());
        family.hood->familyMembers.clear();
        EXPECT_FALSE(family.lot.life->familyPicture());
    }
    {
        Lot lot;
        EXPECT_FALSE(lot.life->familyPicture());
    }
}

TEST(LotLifeFamilyPicture, StagesAndCamerasMissingFromTheInstallAreEmpty) {
    FamilyLot family;
    const auto picture = family.lot.life->familyPicture();
    ASSERT_TRUE(picture);
    EXPECT_FALSE(family.lot.life->familyPictureStage(*picture));
    for (const std::uint32_t age : {1u, 2u, 4u, 8u, 0u}) EXPECT_FALSE(family.lot.life->portraitCamera(age)) << age;
}

TEST(LotLifeFamilyPicture, SimsWithoutCharacterFilesGetNoPictureActors) {
    FamilyLot family;
    Scene scene;
    family.lot.object(family.lot.sim).personData()[8] = 10; // not the everyday outfit
    EXPECT_FALSE(family.lot.life->portraitActor(scene, family.lot.sim));
    EXPECT_FALSE(family.lot.life->portraitActor(scene, family.lot.lamp)) << "not a person";
    EXPECT_FALSE(family.lot.life->familyPictureActor(scene, 7, ts2::scene::Transform{}));
    EXPECT_TRUE(scene.instances.empty());
}

} // namespace
} // namespace app

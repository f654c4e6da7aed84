/*
 * Checks how persons on a lot become actors with a rig, body parts and attached objects. Character
 * packages are written into a neighbourhood folder and matched to the lot's persons by GUID. The
 * object pass runs first and places the chairs; the Sims pass then builds the actors, moves what
 * they hold and attaches it. The checks cover duplicate, unreadable and absent files, persons off
 * the lot and a long chain of containers.
 */
#include "scene/lot_scene.hpp"

#include "formats/object_data.hpp"
#include "lot_model.hpp"
#include "scene_fixture.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

// Two packages are needed: one with the skeleton, body and chair models, and a skins catalog whose
// part names the body model. The part's key, 0x100, is the one that writeSim puts into a
// character's look.
struct SimsInstall : scenetest::FixtureInstall {
    SimsInstall() {
        dbpf::PackageImage models;
        scenetest::putModel(models, "chair", {scenetest::box("seat", "chair-seat")});
        // An adult's skeleton and a body skinned on its root.
        simbody::putSkeleton(models, "auskel", {"root_trans", "spine"});
        simbody::putSkinnedModel(models, "simbody", {{"body", "simbody-skin"}});
        write(models);
        dbpf::PackageImage skins;
        simbody::putPart(skins, simbody::partKey(0x100),
                         {{"age", "8"}, {"gender", "3"}, {"parts", "8"}, {"category", "1"}}, "simbody");
        scenetest::writeImage(res() / "Catalog" / "Skins" / "Skins.package", skins);
    }
};

// A character package with its definition and an everyday look of one body part.
void writeSim(const std::filesystem::path& path, std::uint32_t guid) {
    // The plain character file must be written first, because the next call reads it back and
    // writes it again with the look added.
    scenetest::writeCharacter(path, guid);
    simbody::writeCharacter(path,
                            {{"age", "8"},
                             {"gender", "2"},
                             {"activecat", "1"},
                             {"listcnt", "1"},
                             {"lk0", "65544"},
                             {"ls0", "1"},
                             {"le0_0", "0"}},
                            {simbody::partKey(0x100)}, dbpf::PackageImage(test::readFile(path)));
}

// The definition id in the type entry is the GUID that links this person to a character file. No
// model name is entered on the lot.
content::LotObject person(std::uint32_t id, std::uint32_t guid, float x, float y) {
    content::LotObject o;
    o.id = id;
    o.record.reals1 = {x, y, 0, 0};
    o.record.number1 = 1;
    objt::ObjectTypeTable::Entry entry;
    entry.definitionId = guid;
    entry.kind = 2;
    entry.name = "Sim" + std::to_string(id);
    o.typeEntry = entry;
    return o;
}

// Saved at (5.5, 5.5), away from the Sim at (2.5, 2.5), so that a move into the hand can be seen.
content::LotObject held(std::uint32_t id, std::int16_t container, content::Lot& lot) {
    content::LotObject o;
    o.id = id;
    o.record.reals1 = {5.5f, 5.5f, 0, 0};
    o.record.number1 = 1;
    o.record.number2 = -1;
    o.record.objectData[xobj::od::container] = container;
    lot.objectNames[id] = "chair";
    return o;
}

} // namespace

TEST(LotSceneSims, CharacterFilesActorsAndHeldObjects) {
    SimsInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
    const auto hood = install.folder.path() / "N001";
    writeSim(hood / "Characters" / "N001_User00001.package", 0xAAAA0001);
    writeSim(hood / "Characters" / "N001_User00002.package", 0xAAAA0001); // the same GUID: not used
    ts2::test::writeFile(hood / "Characters" / "N001_User00003.package", std::vector<std::byte>(10)); // unreadable
    writeSim(hood / "Characters" / "N001_User00004.package", 0xAAAA0002);

    content::Lot lot = lotmodel::flatLot(8, 2);
    // Raises a single corner of the Sim's tile, which makes the ground there uneven.
    lotmodel::setFloat(lot.levelGrids[1], 0, 2, 2, 0.4f);
    lot.objects.push_back(person(10, 0xAAAA0001, 2.5f, 2.5f));
    lot.objects.push_back(person(11, 0xAAAA0009, 3.5f, 3.5f));   // no character file
    lot.objects.push_back(person(12, 0xAAAA0002, 300.0f, 3.5f)); // off the lot
    lot.objects.push_back(person(13, 0xAAAA0009, 300.0f, 3.5f)); // off the lot without a file
    lot.objects.push_back(held(20, 10, lot));                    // in the Sim's hand
    lot.objects.push_back(held(21, 20, lot));                    // in what the Sim holds
    // Object 30 is in the hand and each later one is in the one before it. So 38 reaches the Sim
    // through eight objects, 37 down to 30, and 39 through nine.
    for (std::uint32_t id = 30; id <= 39; ++id)
        lot.objects.push_back(held(id, std::int16_t(id == 30 ? 10 : id - 1), lot));

    LotSceneBuilder b(builder, lot, (hood / "Lots" / "N001_Lot1.package").string(), true);
    setLotHeights(builder.scene, lot);
    // The order matters: the chairs must be placed before the Sims pass can attach them to an
    // actor.
    b.drawObjects();
    b.drawSims();
    EXPECT_EQ(b.report.actors, 1u);
    // The Sims pass leaves no local group set on the shared assets.
    EXPECT_FALSE(assets.localGroup);
    // The Sims pass notes each person once, after the objects pass.
    std::vector<std::string> simNotes;
    // The last four notes belong to the four persons. Each is cut after its first ": " to leave
    // the reason.
    for (std::size_t i = b.report.notes.size() - 4; i < b.report.notes.size(); ++i)
        simNotes.push_back(b.report.notes[i].substr(b.report.notes[i].find(": ") + 2));
    // Persons 12 and 13 stand at the same place off the lot. The one without a file is noted for
    // that, so the file is looked up before the position is judged.
    EXPECT_EQ(simNotes, (std::vector<std::string>{"placed", "no character file", "off the lot", "no character file"}));
    // Two files carry this GUID, and the note must name the first.
    EXPECT_NE(b.report.notes.end(),
              std::find_if(b.report.notes.begin(), b.report.notes.end(), [](const std::string& n) {
                  return n.find("(N001_User00001.package)") != std::string::npos;
              }));

    ASSERT_EQ(builder.scene.actors.size(), 1u);
    const Actor& actor = builder.scene.actors[0];
    EXPECT_EQ(actor.id, 10u);
    ASSERT_TRUE(actor.rig);
    EXPECT_EQ(actor.rig->boneIndex("root_trans"), 1); // after the skeleton's root node
    ASSERT_EQ(actor.parts.size(), 1u);
    const Instance& body = builder.scene.instances[actor.parts[0].instance];
    EXPECT_EQ(body.kind, 1);
    // The first actor, at index 0 of the scene's list, has number 1 on its instances.
    EXPECT_EQ(body.actor, 1);
    EXPECT_NEAR(body.placement.at(2, 3), 0.1f, 1e-6f); // the mean of the tile's corners: 0.4 / 4
    // Held: 20, 21 and the chain 30..38 (eight containers at most); 39 sits behind nine.
    std::vector<std::uint64_t> attached;
    for (const auto& a : actor.attachments) {
        attached.push_back(a.instance);
        EXPECT_EQ(a.bone, -1);
    }
    std::vector<std::uint64_t> expected;
    // The expected list follows the order of the object pass, so this checks the order of the
    // attachments as well as which ones there are.
    for (const auto& placed : b.lotObjects)
        if (placed.object->id != 39) expected.push_back(placed.instance);
    EXPECT_EQ(attached, expected);
    for (const auto& placed : b.lotObjects) {
        const auto& instance = builder.scene.instances[placed.instance];
        // Attached chairs stand at the Sim's 2.5, while 39 keeps its saved 5.5.
        EXPECT_NEAR(instance.placement.at(0, 3), placed.object->id == 39 ? 5.5f : 2.5f, 1e-5f) << placed.object->id;
    }
}

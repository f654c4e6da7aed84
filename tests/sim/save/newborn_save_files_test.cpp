/*
 * Creates character files for Sims that joined a lot after it was loaded, newborns and made Sims,
 * and saves them with the lot. NewbornLot sets up a save, catalogs and a running simulation in a
 * temporary folder, and MadeLot adds a made Sim to that. Some tests call writeNewCharacterFiles
 * and look into the returned bytes, others go through saveEnteredLot and look at the disk. The
 * rule behind most of them is all or nothing: one Sim that can't be written leaves all the added
 * Sims without files, and an interrupted save ends as the old or the new set.
 */
#include "sim/save/newborn_save.hpp"

#include "../character_file_fixture.hpp"
#include "../face_assets_fixture.hpp"
#include "../lamp_lot.hpp"
#include "app/lot/scene_character_assets.hpp"
#include "content/save_journal.hpp"
#include "content/save_test_support.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_record.hpp"
#include "scene/assets.hpp"
#include "scene/outfit_catalog.hpp"
#include "scene/sim_faces.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/save/lot_save_entered.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

namespace ts2::sim {
namespace {

constexpr std::uint32_t kBabyGuid = 0x0B0B0001;
constexpr std::uint32_t kTemplateGuid = 0x0B0B0002;
// Ties the template together: its type is registered under this group, and its definition resource
// lies in the template package under the same group.
constexpr std::uint32_t kTemplateGroup = 0x7F00AA00;
// The newborn's genes and the baby catalog entries must carry this same text, as the outfit is
// looked up by skin tone.
constexpr std::string_view kSkin = "00000002-0000-0000-0000-000000000000";

// A minimal definition of 280 + 4 bytes. The name needs no terminator of its own, because the
// buffer is zero-filled before it is copied in.
std::vector<std::byte> templateDefinition() {
    std::vector<std::byte> bytes(280, std::byte{0});
    const std::string_view old = "template name";
    std::copy(old.begin(), old.end(), reinterpret_cast<char*>(bytes.data()));
    bytes[64 + 82] = std::byte{0x81};
    for (int i = 0; i < 4; ++i) bytes.push_back(std::byte{0});
    return bytes;
}

ObjectType typeOf(std::string name, std::uint32_t guid, std::uint32_t templateGuid) {
    auto words = test::definitionWords(guid, true);
    // The id is split over two 16-bit words, low half first: 0x0B0B0002 gives 0x0002 in word 70
    // and 0x0B0B in word 71. Zero means that the type names no template.
    words[70] = static_cast<std::uint16_t>(templateGuid);
    words[71] = static_cast<std::uint16_t>(templateGuid >> 16);
    return {std::move(name), words};
}

// Lot 1 of N001 with the couple (neighbors 1 and 2, each with a character file holding a face
// shape) and a newborn of theirs added on the lot, whose definition names the template character.
struct NewbornLot {
    // The order of the fields matters. The paths below are computed from install, and the
    // simulation and character assets, which come later, are destroyed before the catalogs and
    // assets they were built on.
    test::SmallInstall install;
    // The lot file lies four levels below the save folder and two below the neighborhood folder.
    std::filesystem::path save = install.lot.parent_path().parent_path().parent_path().parent_path();
    std::filesystem::path hood = install.lot.parent_path().parent_path();
    std::filesystem::path models = install.folder.path() / "models";
    // Optional, since it is opened in the constructor's body, after the files have been written.
    std::optional<paths::SaveFolder> folder;
    std::unique_ptr<scene::Assets> assets;
    scene::BabyCatalog babies;
    std::unique_ptr<app::SceneCharacterAssets> characterAssets;
    std::unique_ptr<LotSimulation> simulation;
    std::int16_t baby = 0;

    // The two flags take away one thing a new file needs: the template id in the baby's type, or
    // the installed packs record in the existing character file.
    explicit NewbornLot(bool withTemplate = true, bool withPacks = true) {
        test::writeBytes(install.lot, test::lampLot());
        test::writeBytes(hood / "N001_Neighborhood.package", test::packageBytes("hood"));
        dbpf::PackageImage existing;
        if (withPacks) existing.put({kInstalledPacksType, 1, 0, 0}, {std::byte{7}, std::byte{7}});
        // Occupies the first baby face name, so that the search for free names has something to
        // pass by.
        existing.put(localKeyOfName(kMaterialType, faceMaterialName(0x6F000001, 5, 1) + "_txmt"), {std::byte{1}});
        // Both parents are pointed at this file below, so the newborn's face is made from this one
        // shape on either side.
        existing.put(kFaceShapeKey, faceshape::writeFaceShape(test::facefixture::firstParentShape()));
        test::writeBytes(hood / "Characters" / "N001_User00000.package", existing.toBytes());
        dbpf::PackageImage templates;
        templates.put({kObjectDefinitionType, kTemplateGroup, 0x80, 0}, templateDefinition());
        test::writeBytes(install.folder.path() / "template.package", templates.toBytes());
        test::facefixture::Options faces;
        faces.overlayFamilies = {"freckles"};
        test::writeFaceInstall(models, faces);
        assets = std::make_unique<scene::Assets>(models);
        // No outfit catalog is given here. A newborn does without it; MadeLot builds a second set
        // of assets that has one.
        characterAssets = std::make_unique<app::SceneCharacterAssets>(*assets, &babies, nullptr);
        // The body outfit, then the skin-tone parts of the hair, the face and the skin.
        const auto entry = [](std::uint32_t instance, std::string category, std::string outfit) {
            return scene::BabyCatalog::Entry{{scene::kPartSetType, 1, instance, 0},
                                             {{"age", "32"},
                                              {"gender", "3"},
                                              {"category", category},
                                              {"outfit", outfit},
                                              {"skintone", std::string(kSkin)}}};
        };
        // The skin entry must stay last: one test removes it with pop_back to leave the baby
        // without an outfit for its skin tone.
        babies.parts = {entry(1, "1", "8"), entry(2, "128", "1"), entry(3, "128", "2"), entry(4, "128", "8")};
        babies.overlays = {{{scene::kTextureOverlaySetType, 1, 5, 0},
                            {{"age", "32"}, {"gender", "3"}, {"subtype", "1"}, {"family", "brows"}}}};
        folder.emplace(save);
        // Started after the lot and neighborhood packages are in place, because it loads the lot
        // from them.
        simulation =
            std::make_unique<LotSimulation>(install.install, install.lot, nullptr, 1, std::int16_t{5}, nullptr);
        auto& world = simulation->world;
        // The interrupted saves run in a forked child, which copies no other thread but may copy a
        // lock one held: the simulation's catalog job is done before any save.
        world.geneticsCatalog();
        auto& saved = world.editableNeighborhood();
        // The ids are set in the neighbor records and in the Sim descriptions alike, so that the
        // two tables agree on who the parents are.
        saved.neighbors[1].guid = 0x0C0C0001;
        saved.neighbors[2].guid = 0x0C0C0002;
        saved.simDescriptions[1].guid = 0x0C0C0001;
        saved.simDescriptions[2].guid = 0x0C0C0002;
        simulation->setCharacterFileOf(1, hood / "Characters" / "N001_User00000.package");
        simulation->setCharacterFileOf(2, hood / "Characters" / "N001_User00000.package");
        // The template has to be known twice: the index finds the bytes of its definition, the
        // code source its type by guid.
        simulation->index.addPackage(install.folder.path() / "template.package");
        // Guid 0 in place of the template's makes a baby whose type is known but which has nothing
        // to copy from.
        simulation->codeSource.addDefinition({0x7F00BB00, typeOf("baby", kBabyGuid, withTemplate ? kTemplateGuid : 0)});
        simulation->codeSource.addDefinition({kTemplateGroup, typeOf("template", kTemplateGuid, 0)});
        SavedNeighborhood::Neighbor newborn;
        newborn.guid = kBabyGuid;
        newborn.personData.assign(200, 0);
        newborn.personData[65] = 1;
        newborn.dna = {{"6", std::string(kSkin)}, {"1", "hair"}, {"3", "eyes"}};
        // The neighbor ids of the two parents. Setting one to zero makes the newborn impossible to
        // write.
        newborn.valueA = 1;
        newborn.valueB = 2;
        // The world hands out the id, so tests use this field and no number of their own.
        baby = *world.addNeighbor(std::move(newborn));
        // The name goes into the file's object definition; without one no file is made.
        world.setFirstName(baby, "Tilly");
    }

    // Holds a plain pointer to the lot's assets, so the request must not outlive the lot. Looks of
    // changed or made Sims are left empty for the test to fill in.
    EnteredLotSave saveRequest() {
        EnteredLotSave request;
        request.characterAssets = characterAssets.get();
        return request;
    }
};

TEST(NewCharacterFiles, ANewbornGetsAFileOfItsOwn) {
    NewbornLot lot;
    // The last argument would supply the looks of made Sims. A newborn's face comes from its
    // parents, so an empty one will do.
    const auto files = writeNewCharacterFiles(*lot.simulation, *lot.characterAssets, lot.hood, {});
    ASSERT_EQ(files.leftOutReason, "");
    ASSERT_EQ(files.files.size(), 1u);
    EXPECT_EQ(files.withFile, (std::set<std::int16_t>{lot.baby}));
    const auto& file = files.files[0];
    // User00000 belongs to the parents, which makes 1 the next free number.
    EXPECT_EQ(file.path, lot.hood / "Characters" / "N001_User00001.package");
    dbpf::Package package{std::span<const std::byte>(file.bytes)};
    std::size_t materials = 0;
    for (const auto& e : package.entries) {
        if (e.key.type == kObjectDefinitionType)
            EXPECT_EQ(objd::readObjectDefinition(package.read(e)).name, "N001_User00001 - Tilly");
        // The packs record is copied unchanged from the neighborhood's existing character file.
        if (e.key.type == kInstalledPacksType)
            EXPECT_EQ(package.read(e), (std::vector<std::byte>{std::byte{7}, std::byte{7}}));
        if (e.key.type != kMaterialType) continue;
        ++materials;
        // The counter starts at 0x6F000001, whose baby name the folder already uses.
        EXPECT_NE(e.key, localKeyOfName(kMaterialType, faceMaterialName(0x6F000001, 5, 1) + "_txmt"));
    }
    EXPECT_EQ(materials, 7u);
    // A gene may hold two values with a comma between them, of which the first counts: "a,b" gives
    // "a". A missing gene gives an empty text.
    EXPECT_EQ(dnaText({{"6", "a,b"}}, "6"), "a");
    EXPECT_EQ(dnaText({}, "6"), "");
}

TEST(NewCharacterFiles, AnyFailureLeavesEveryAddedSimOut) {
    struct Case {
        bool withTemplate;
        bool withPacks;
        std::function<void(NewbornLot&)> change;
        std::string reason;
    };
    // Shared by two cases, since a missing template and a missing packs record are reported in the
    // same words.
    const std::string noTemplate = "a new Sim's character file has no free name, template or installed packs record";
    for (const auto& c :
         {Case{false, true, {}, noTemplate}, Case{true, false, {}, noTemplate},
          Case{true, true, [](NewbornLot& l) { l.simulation->world.givenFirstNames.clear(); },
               "a new Sim has no name or object type yet"},
          Case{true, true, [](NewbornLot& l) { l.babies.parts.pop_back(); },
               "the catalog has no baby outfit for a newborn's skin tone"},
          Case{true, true,
               [](NewbornLot& l) { l.simulation->world.editableNeighborhood().neighbors[l.baby].valueB = 0; },
               "a newborn has no genes or parents"}}) {
        // Every case gets a lot of its own, so a change can't leak into the next. The two flags
        // must be known at construction, the other changes are made on the finished lot.
        NewbornLot lot(c.withTemplate, c.withPacks);
        // An empty std::function tests false and would throw if called.
        if (c.change) c.change(lot);
        const auto files = writeNewCharacterFiles(*lot.simulation, *lot.characterAssets, lot.hood, {});
        EXPECT_EQ(files.leftOutReason, c.reason);
        // Besides the reason, both results must be empty, so that a caller can't write part of a
        // set.
        EXPECT_TRUE(files.files.empty());
        EXPECT_TRUE(files.withFile.empty());
    }
}

TEST(NewCharacterFiles, TheSaveCreatesTheFileOnceAndTheWorldFindsIt) {
    NewbornLot lot;
    // One set of file operations serves both saves, but the world's state is what keeps the second
    // from writing the file again.
    platform::SaveFileOps ops;
    const auto result = saveEnteredLot(*lot.simulation, lot.install.lot, lot.hood, *lot.folder, lot.saveRequest(), ops);
    ASSERT_EQ(result.error, "");
    const auto path = lot.hood / "Characters" / "N001_User00001.package";
    EXPECT_EQ(result.newFiles, (std::vector<std::filesystem::path>{path}));
    ASSERT_TRUE(std::filesystem::exists(path));
    // The save itself tells the simulation about the new file. Without that the second save would
    // take the newborn for a Sim without a file and create User00002.
    EXPECT_EQ(lot.simulation->characterFileOf(lot.baby), path);
    EXPECT_NE(test::recentLog().find("1 new character files"), std::string::npos);
    const auto second = saveEnteredLot(*lot.simulation, lot.install.lot, lot.hood, *lot.folder, lot.saveRequest(), ops);
    ASSERT_EQ(second.error, "");
    EXPECT_TRUE(second.newFiles.empty());
    EXPECT_FALSE(std::filesystem::exists(lot.hood / "Characters" / "N001_User00002.package"));
}

// A Sim whose face changed, saved with the newborn: its face material's search starts at the name
// the newborn's adult face takes in the same save, and passes it by.
TEST(NewCharacterFiles, AFaceUpdatePassesByTheNewFilesMaterials) {
    NewbornLot lot;
    const auto changed = lot.hood / "Characters" / "N001_User00009.package";
    test::writeBytes(changed, test::characterfile::CharacterFile().bytes());
    auto request = lot.saveRequest();
    const FaceComposition face{"ss_base", {{"t1", "m1"}}, {"eyes"}};
    // Neighbor 4 isn't one of the Sims added here; it has a file already, which the save updates.
    // The last value is the counter its search for a face material name starts at.
    request.changedLooks = {{4, changed, std::make_shared<content::MadeLook>(), face, 0x6F000007}};
    platform::SaveFileOps ops;
    const auto result = saveEnteredLot(*lot.simulation, lot.install.lot, lot.hood, *lot.folder, request, ops);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.newFiles.size(), 1u);
    ASSERT_EQ(result.savedFaces, (std::vector<std::int16_t>{4}));
    // 0x6F000007 with age 3 is the name both files would want.
    const auto taken = localKeyOfName(kMaterialType, faceMaterialName(0x6F000007, 3, 1) + "_txmt");
    const auto keysOf = [](const std::filesystem::path& path) {
        std::set<dbpf::ResourceKey> keys;
        for (const auto& e : dbpf::Package(path).entries) keys.insert(e.key);
        return keys;
    };
    // Shows that the clash really takes place. If the newborn's file didn't hold this name, the
    // checks below would say nothing about passing it by.
    EXPECT_TRUE(keysOf(result.newFiles[0]).contains(taken));
    const auto updated = keysOf(changed);
    EXPECT_FALSE(updated.contains(taken));
    // The next counter, 0x6F000008, is the one the changed face ends up with.
    EXPECT_TRUE(updated.contains(localKeyOfName(kMaterialType, faceMaterialName(0x6F000008, 3, 1) + "_txmt")));
}

// Without a template the newborn gets no file; the save goes on while it isn't a live Sim of the
// lot, and is refused with nothing written while it is.
TEST(NewCharacterFiles, ASaveWithoutATemplateLeavesTheNewbornOutAndSaysWhy) {
    for (const bool live : {false, true}) {
        NewbornLot lot(false);
        // An object with the baby's guid turns the newborn from a mere neighbor record into a live
        // Sim of the lot.
        if (live) lot.simulation->world.newObjectWithId(900, 0x7F00BB00, typeOf("baby", kBabyGuid, 0));
        // Taken before the save, so that a refused one can be shown to have changed nothing on
        // disk.
        const auto before = test::snapshot(lot.save);
        platform::SaveFileOps ops;
        const auto result =
            saveEnteredLot(*lot.simulation, lot.install.lot, lot.hood, *lot.folder, lot.saveRequest(), ops);
        EXPECT_TRUE(result.newFiles.empty());
        // The reason is logged in both cases, whether or not the save is then refused.
        EXPECT_NE(test::recentLog().find("save: the Sims made this run are left out: a new Sim's character file has "
                                         "no free name, template or installed packs record"),
                  std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(lot.hood / "Characters" / "N001_User00001.package"));
        if (!live) continue;
        EXPECT_NE(result.error.find("a Sim made since the lot loaded other than a newborn cannot be saved yet, as "
                                    "Orvane does not write its character file yet"),
                  std::string::npos)
            << result.error;
        EXPECT_EQ(test::snapshot(lot.save), before);
        // The world must not point at a file that was never created.
        EXPECT_FALSE(lot.simulation->characterFileOf(lot.baby));
    }
}

constexpr std::uint32_t kMadeGuid = 0x0B0B0003;
// The first field is the resource type, which tells the three texture overlays from the two mesh
// overlays. The instances 0x10 to 0x14 keep the keys apart.
constexpr dbpf::ResourceKey kBrows{0x2C1FD8A1, 1, 0x10, 0};
constexpr dbpf::ResourceKey kEyes{0x2C1FD8A1, 1, 0x11, 0};
constexpr dbpf::ResourceKey kFreckles{0x2C1FD8A1, 1, 0x12, 0};
constexpr dbpf::ResourceKey kGlasses{0x0C1FE246, 1, 0x13, 0};
constexpr dbpf::ResourceKey kHat{0x0C1FE246, 1, 0x14, 0};

std::vector<std::byte> familySet(std::string family) {
    propertyset::PropertySet set;
    // An empty family leaves the entry out altogether instead of writing an empty text. The hat is
    // made this way for the case of an overlay without a family.
    if (!family.empty()) set.entries.push_back({propertyset::kAnyString, "family", 0, std::move(family), {}});
    return propertyset::writeXml(set);
}

// The newborn's lot with a Sim made on it too (Make New Character's single form: flag 1, the
// made-in outfit as the record's fourth value), its names in every language, its look and the
// catalog entries of its face overlays.
struct MadeLot : NewbornLot {
    scene::OutfitCatalog outfits;
    content::MadeLook look;
    // Declared after outfits, whose address it takes. The catalog is filled in the constructor's
    // body, when this object already exists.
    app::SceneCharacterAssets madeAssets{*assets, &babies, &outfits};
    std::int16_t made = 0;

    // The base constructor has run by now, so the newborn is already a neighbor and its file comes
    // first in the results.
    MadeLot() {
        dbpf::PackageImage skins;
        for (const auto& [key, family] :
             {std::pair{kBrows, "brows"}, std::pair{kEyes, "eyes"}, std::pair{kFreckles, "freckles"},
              std::pair{kGlasses, "glasses"}, std::pair{kHat, ""}})
            skins.put(key, familySet(family));
        test::writeBytes(models / "The Sims 2" / "TSData" / "Res" / "Catalog" / "Skins" / "skins.package",
                         skins.toBytes());
        const auto part = [](dbpf::ResourceKey key, std::string subtype) {
            return scene::readCatalogPart(key, {{"subtype", std::move(subtype)}, {"category", "8"}});
        };
        // The overlays in the catalog's order: mesh overlays (type 0x0C1FE246) first.
        outfits.overlays = {part(kGlasses, "5"), part(kHat, "2"), part(kBrows, "1"), part(kEyes, "3"),
                            part(kFreckles, "0")};
        look.properties = {{"age", "8"}, {"gender", "2"}, {"skincolor", std::string(kSkin)}};
        // Eyebrows first, then eyes; the other order is refused. Further overlays follow behind
        // these two.
        look.partKeys = {kBrows, kEyes};
        // Names the same template as the baby, so both files start from one definition.
        simulation->codeSource.addDefinition({0x7F00CC00, typeOf("made", kMadeGuid, kTemplateGuid)});
        SavedNeighborhood::Neighbor record;
        record.guid = kMadeGuid;
        // Long enough to reach index 186, which must be present and zero for the Sim to count as
        // human.
        record.personData.assign(231, 0);
        record.flag = 1;
        // Low byte first: 0xCD and then 0xAB are read back as outfit 0xABCD.
        record.bytes[12] = 0xCD;
        record.bytes[13] = 0xAB;
        made = *simulation->world.addNeighbor(std::move(record));
        simulation->world.setFirstName(made, "Mona");
        // One copy of the name and description for every language. The first name alone isn't
        // enough for a made Sim.
        simulation->world.newNameTexts[made].assign(kGameLanguages, {"Mona", "Made on the lot"});
    }

    NewCharacterFiles files(bool withLook = true) {
        MadeLooks looks;
        // Left empty when withLook is false, which is how a look that isn't known is brought
        // about.
        if (withLook)
            looks = [this](std::int16_t id) {
                // The look is copied when it is asked for, so a test may change lot.look up to its
                // call of files(). Other neighbors, the newborn among them, get null.
                return id == made ? std::make_shared<const content::MadeLook>(look) : nullptr;
            };
        return writeNewCharacterFiles(*simulation, madeAssets, hood, looks);
    }
};

TEST(NewCharacterFiles, AMadeSimIsToldFromANewbornAndGetsItsOwnFile) {
    const SavedNeighborhood::Neighbor born;
    // A record in its default state has no made-in outfit, and that marks a newborn.
    EXPECT_EQ(madeInOutfit(born), std::nullopt);

    MadeLot lot;
    EXPECT_EQ(madeInOutfit(*lot.simulation->world.savedNeighborRecord(lot.made)), 0xABCDu);
    lot.look.partKeys = {kBrows, kEyes, kFreckles};
    // The index counts through the look's part keys: 2 is the third, freckles.
    EXPECT_EQ(overlayFamily(lot.look, lot.madeAssets, 2), "freckles");
    const auto files = lot.files();
    ASSERT_EQ(files.leftOutReason, "");
    // The newborn is at 0 and the made Sim at 1, the order in which they became neighbors.
    ASSERT_EQ(files.files.size(), 2u);
    EXPECT_EQ(files.withFile, (std::set<std::int16_t>{lot.baby, lot.made}));
    const auto& file = files.files[1];
    EXPECT_EQ(file.neighborId, lot.made);
    // The newborn takes number 1 in this same call. Nothing is on disk yet, so the numbers given
    // out must be remembered while the files are being built.
    EXPECT_EQ(file.path, lot.hood / "Characters" / "N001_User00002.package");
    dbpf::Package package{std::span<const std::byte>(file.bytes)};
    std::set<dbpf::ResourceKey> madeMaterials, bornMaterials;
    for (const auto& e : package.entries) {
        if (e.key.type == kObjectDefinitionType)
            EXPECT_EQ(objd::readObjectDefinition(package.read(e)).name, "N001_User00002 - Mona");
        if (e.key.type == kMaterialType) madeMaterials.insert(e.key);
    }
    dbpf::Package baby{std::span<const std::byte>(files.files[0].bytes)};
    for (const auto& e : baby.entries)
        if (e.key.type == kMaterialType) bornMaterials.insert(e.key);
    // One face set for the made Sim's age, none of its names taken by the newborn.
    EXPECT_FALSE(madeMaterials.empty());
    // Both searches for free names run before either file exists, so the second has to know what
    // the first has taken.
    for (const auto& key : madeMaterials) EXPECT_FALSE(bornMaterials.contains(key));
}

// The made Sim's face is made from its look's face template, found among the catalog's face
// templates; a template the catalog doesn't hold leaves the base face.
TEST(NewCharacterFiles, AMadeSimsFaceTakesTheCatalogsTemplate) {
    // Adds up how far the face shape departs from the base. The look names the template in both
    // runs; what differs is whether the catalog holds it.
    const auto offsets = [](bool withTemplate) {
        MadeLot lot;
        lot.look.faceTemplate = test::facefixture::kTemplateFamily;
        if (withTemplate)
            for (const auto& [key, bytes] : test::facefixture::makeKit().catalog)
                if (key.type == 0x8C93E35C)
                    lot.outfits.faceTemplates.push_back(scene::readCatalogPart(key, propertyset::textMap(bytes)));
        const auto files = lot.files();
        EXPECT_EQ(files.leftOutReason, "");
        EXPECT_EQ(files.files.size(), 2u);
        float sum = 0;
        // The lambda returns a value, so ASSERT_EQ, which returns nothing, can't be used. This
        // return keeps files[1] from being read when it isn't there.
        if (files.files.size() != 2) return sum;
        dbpf::Package package{std::span<const std::byte>(files.files[1].bytes)};
        for (const auto& e : package.entries)
            if (e.key == kFaceShapeKey)
                for (const auto& list : faceshape::readFaceShape(package.read(e)).lists)
                    for (const auto& p : list.pairs) sum += std::fabs(p.first[0]) + std::fabs(p.first[2]);
        return sum;
    };
    EXPECT_GT(offsets(true), 0.1f);
    // Exactly zero and not merely small: without its template the base face is left untouched.
    EXPECT_EQ(offsets(false), 0.0f);
}

TEST(NewCharacterFiles, TheSaveCreatesTheMadeSimsFileBesideTheNewborns) {
    MadeLot lot;
    auto request = lot.saveRequest();
    // Replaces the newborn lot's assets, which have no outfit catalog to find the face overlays
    // in.
    request.characterAssets = &lot.madeAssets;
    request.madeLooks = [&lot](std::int16_t id) {
        return id == lot.made ? std::make_shared<const content::MadeLook>(lot.look) : nullptr;
    };
    platform::SaveFileOps ops;
    const auto result = saveEnteredLot(*lot.simulation, lot.install.lot, lot.hood, *lot.folder, request, ops);
    ASSERT_EQ(result.error, "");
    const auto path = lot.hood / "Characters" / "N001_User00002.package";
    EXPECT_EQ(result.newFiles.size(), 2u);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(lot.simulation->characterFileOf(lot.made), path);
}

TEST(NewCharacterFiles, AMadeSimThatCantBeWrittenLeavesEveryoneOut) {
    struct Case {
        std::function<void(MadeLot&)> change;
        std::string reason;
        // The look is supplied unless a case says otherwise, as the first one does.
        bool withLook = true;
    };
    // Returns a reference to the stored record, so the cases change the simulation's own data and
    // not a copy.
    const auto entry = [](MadeLot& l) -> SavedNeighborhood::Neighbor& {
        return l.simulation->world.editableNeighborhood().neighbors[l.made];
    };
    for (const auto& c : {
             Case{{}, "a made Sim's look isn't known", false},
             Case{[&](MadeLot& l) { entry(l).personData[186] = 1; },
                  "a made Sim that isn't human can't be written yet"},
             Case{[&](MadeLot& l) { entry(l).personData.resize(186); },
                  "a made Sim that isn't human can't be written yet"},
             Case{[](MadeLot& l) {
                      // Two parts are unfinished, but the message names the first of them, "hair".
                      // Its braces are filled with the neighbor's id further down, when the id is
                      // known.
                      l.look.unfinishedParts = {"hair", "face"};
                  },
                  "a made Sim's look isn't fully made yet (neighbor {}, made in outfit 0x0000ABCD): hair"},
             Case{[](MadeLot& l) { l.simulation->world.newNameTexts.clear(); },
                  "a made Sim's names in every language aren't known"},
             Case{[](MadeLot& l) { l.look.partKeys = {kBrows}; },
                  "a made Sim's face overlays aren't its eyebrows and eyes"},
             Case{[](MadeLot& l) {
                      // The right two overlays in the wrong order are refused like a missing one.
                      l.look.partKeys = {kEyes, kBrows};
                  },
                  "a made Sim's face overlays aren't its eyebrows and eyes"},
             Case{[](MadeLot& l) {
                      // Freckles in third place are accepted in an earlier test; behind the
                      // glasses they are not.
                      l.look.partKeys = {kBrows, kEyes, kGlasses, kFreckles};
                  },
                  "a made Sim's face overlay isn't facial hair or glasses"},
             Case{[](MadeLot& l) {
                      // No catalog entry has instance 0x99, so nothing tells what kind of overlay
                      // this is.
                      l.look.partKeys = {kBrows, kEyes, {0x0C1FE246, 1, 0x99, 0}};
                  },
                  "a made Sim's face overlay isn't facial hair or glasses"},
             Case{[](MadeLot& l) {
                      // Entry 1 is the hat, by the order set in MadeLot. With the subtype of the
                      // freckles it gets past the check of its kind and fails on the family it
                      // lacks.
                      l.outfits.overlays[1].properties["subtype"] = "0"; // the hat
                      l.look.partKeys = {kBrows, kEyes, kHat};
                  },
                  "a made Sim's face overlay has no family"},
         }) {
        MadeLot lot;
        if (c.change) c.change(lot);
        const auto files = lot.files(c.withLook);
        // The reason is data and not a literal, hence fmt::runtime. Texts without braces come
        // through unchanged.
        EXPECT_EQ(files.leftOutReason, fmt::format(fmt::runtime(c.reason), lot.made));
        EXPECT_TRUE(files.files.empty());
        // The newborn could have been written by itself, yet it is left out along with the made
        // Sim.
        EXPECT_TRUE(files.withFile.empty());
    }
}

// Interrupted at each file operation (failing, or killed in a child): the folder holds the old set
// of files (no new file) or the new one.
TEST(NewCharacterFiles, AnInterruptedSaveKeepsTheOldOrTheNewSet) {
    const auto path = [](NewbornLot& lot) { return lot.hood / "Characters" / "N001_User00001.package"; };
    const auto run = [](NewbornLot& lot, platform::SaveFileOps& ops) {
        return saveEnteredLot(*lot.simulation, lot.install.lot, lot.hood, *lot.folder, lot.saveRequest(), ops).error;
    };
    // An undisturbed run on a lot of its own gives the two allowed outcomes and the number of file
    // operations. Its snapshots are compared with those of other lots, so a save has to give the
    // same files each time.
    NewbornLot probe;
    const auto before = test::snapshot(probe.save);
    test::FaultyOps counting;
    ASSERT_EQ(run(probe, counting), "");
    const auto after = test::snapshot(probe.save);
    ASSERT_TRUE(std::filesystem::exists(path(probe)));
    for (const auto mode : {test::FaultyOps::Mode::fail, test::FaultyOps::Mode::kill}) {
        // Stops at every operation of the undisturbed run once per mode, on a new lot, as an
        // interrupted one is of no further use.
        for (int at = 0; at < counting.calls; ++at) {
            NewbornLot lot;
            test::FaultyOps faulty;
            faulty.mode = mode;
            faulty.at = at;
            // The error text isn't looked at here; what counts is the state of the folder
            // afterwards.
            test::runInterrupted(faulty, [&](test::FaultyOps& ops) { run(lot, ops); });
            // Must come before the snapshot. The promise holds for the folder after recovery, not
            // for what the interruption left behind.
            content::recoverInterruptedSave(*lot.folder);
            const auto now = test::snapshot(lot.save);
            const bool created = std::filesystem::exists(path(lot));
            // The new character file decides which snapshot has to match in full. Its presence
            // beside old files, or its absence beside new ones, would be a mixed set.
            EXPECT_TRUE(created ? now == after : now == before) << "operation " << at;
        }
    }
}

} // namespace
} // namespace ts2::sim

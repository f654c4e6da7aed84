// The couple's child on lot 1: its neighbor record, family membership and ties in N001, its own
// character file (definition, interactions, look, face model and a child's portrait), its flat
// child parts, and its person record on the lot, idle in the person template's main tree. It is
// written last, over what the other writers left, so that it only adds to their records.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/dna_index.hpp"
#include "formats/family.hpp"
#include "formats/family_ties.hpp"
#include "formats/object_data.hpp"
#include "formats/object_module.hpp"
#include "formats/package.hpp"
#include "formats/package_append.hpp"
#include "formats/property_set.hpp"
#include "formats/sim_description.hpp"
#include "formats/xobj.hpp"
#include "formats/xobj_writer.hpp"
#include "sim/save/character_look.hpp"

#include "../../tests/sim/face_assets_fixture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace sample {

namespace {

constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kPers = 0x50455253;
constexpr std::uint32_t kPartSetType = 0xEBCF3E27;
constexpr std::uint32_t kPicture = 0x856DDBAC;
constexpr std::uint16_t kChild = 3;
constexpr std::uint16_t kHusband = 1;
constexpr std::uint16_t kWife = 2;
// Ties the child's records together: the neighbor record, the family's member list, the character
// file's definition and the lot's object type entry all carry this number, so it must differ from
// every other Sim's.
constexpr std::uint32_t kChildGuid = 0x8D1E0003;
constexpr std::int16_t kChildAge = 3; // the game's age code of a child
// The same age as a bit instead of a code: it is the instance of the portrait, the age of the look
// and the age of each child part. It has to change together with kChildAge and the look's age
// index.
constexpr std::uint32_t kChildAgeBit = 0x02;
constexpr const char* kChildFile = "N001_User00003.package";
// In the first room, by its east wall, clear of the chair.
constexpr float kChildX = 11.5f;
// With x this is the middle of tile (11, 10), inside the room's tiles 8 to 11. The chair stands at
// (9.5, 9.5) and the lamp at (11.5, 8.5), two tiles away.
constexpr float kChildY = 10.5f;

// The child's parts: hair, face and everyday body; its hair and face also stand as its skin
// (category 128).
constexpr std::uint32_t kChildHair = 0x6140;
constexpr std::uint32_t kChildFace = 0x6141;
constexpr std::uint32_t kChildBody = 0x6142;
// Flat hues of its own: a yellow body, a pale face, brown hair.
constexpr std::array<std::uint8_t, 4> kChildClothes{235, 220, 20, 255};
// Colours the portrait's head as well as the skin material, so the picture and the model agree.
constexpr std::array<std::uint8_t, 4> kChildSkin{250, 200, 170, 255};
constexpr std::array<std::uint8_t, 4> kChildHairColour{110, 60, 20, 255};

std::filesystem::path neighborhoodPackage(const SampleInstall& s) {
    return s.saveFolder / "Neighborhoods" / "N001" / "N001_Neighborhood.package";
}
std::filesystem::path lotPackage(const SampleInstall& s) {
    return s.saveFolder / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
}

ts2::dbpf::PackageImage::Resource resource(const ts2::dbpf::ResourceKey& key, std::vector<std::byte> bytes) {
    ts2::dbpf::PackageImage::Resource r;
    r.key = key;
    // The size is taken before the bytes are moved; after the move the vector could no longer tell
    // it.
    r.uncompressedSize = static_cast<std::uint32_t>(bytes.size());
    r.bytes = std::move(bytes);
    return r;
}

// The bytes of the one resource of the type and instance; throws when the package lacks it.
std::vector<std::byte> readResource(const std::filesystem::path& path, std::uint32_t type, std::uint32_t instance) {
    // The package is handed only a view of these bytes, so they stay in a named local until the
    // entry has been read.
    const auto bytes = fileBytesOf(path);
    ts2::dbpf::Package package{std::span<const std::byte>(bytes)};
    // The group is not compared, so the first entry with this type and instance is the one
    // returned.
    for (const auto& entry : package.entries)
        if (entry.key.type == type && entry.key.instance == instance) return package.read(entry);
    throw std::runtime_error(
        fmt::format("{} has no resource of type {:08X}, instance {}", path.filename().string(), type, instance));
}

void addToNeighborhood(const SampleInstall& s) {
    const auto path = neighborhoodPackage(s);
    std::vector<ts2::dbpf::PackageImage::Resource> resources;

    ts2::ngbh::NeighborRecord child;
    // Fills each field with a number that depends on its index: field 0 gets 33, field 1 gets 70,
    // and field 27 wraps round to 32. Results stay below 1000 and fit 16 bits. The age and family
    // must be set after this loop, or it would overwrite them.
    for (std::size_t i = 0; i < child.personData.size(); ++i)
        child.personData[i] = static_cast<std::int16_t>((i * 37 + kChild * 11) % 1000);
    child.personData[ts2::xobj::person::age] = kChildAge;
    child.personData[ts2::xobj::person::familyId] = kSampleFamily;
    child.guid = kChildGuid;
    child.idList = {static_cast<std::uint32_t>(kSampleFamily), 1};
    resources.push_back(resource({ts2::sdsc::kType, kLocal, kChild, 0}, ts2::ngbh::writeNeighbor(child)));

    // The stored family is read, extended and written back under its own key, which keeps the
    // members the earlier writer put there. The child is added without looking for it first, so
    // the package must be one that does not list it yet.
    auto family = ts2::fami::readFamily(readResource(path, ts2::fami::kType, kSampleFamily));
    family.members.push_back(kChildGuid);
    resources.push_back(resource({ts2::fami::kType, kLocal, static_cast<std::uint32_t>(kSampleFamily), 0},
                                 ts2::fami::writeFamily(family)));

    // A tie is stored on both sides: each parent's entry gains a Child tie, and the child's new
    // entry names its father and mother. A parent without an entry here gets none, since the loop
    // only extends existing ones.
    auto ties = ts2::famt::readFamilyTies(readResource(path, ts2::famt::kType, 1));
    for (auto& sim : ties.sims)
        if (sim.simId == kHusband || sim.simId == kWife) sim.ties.push_back({ts2::famt::TieType::Child, kChild});
    ties.sims.push_back({kChild,
                         1,
                         {{ts2::famt::TieType::Father, static_cast<std::int16_t>(kHusband)},
                          {ts2::famt::TieType::Mother, static_cast<std::int16_t>(kWife)}}});
    resources.push_back(resource({ts2::famt::kType, kLocal, 1, 0}, ts2::famt::writeFamilyTies(ties)));
    // The next free neighbor id must lie above the ids in use; the child takes 3, so it becomes 4.
    resources.push_back(resource({ts2::ngbh::kNextNeighborIdType, kLocal, 1, 0}, ts2::ngbh::writeNextNeighborId(4)));
    ts2::dbpf::appendToPackage(path, resources);
}

std::map<std::uint32_t, std::vector<ts2::dbpf::ResourceKey>> childLookLists() {
    std::map<std::uint32_t, std::vector<ts2::dbpf::ResourceKey>> lists;
    // The upper half of a list's key is the category and the lower half the kind of part, the same
    // 1, 2 or 8 given to putPart. So 0x00800002 is the face in category 128. The body is listed in
    // category 1 alone.
    for (const auto& [key, part] :
         {std::pair{0x00010001u, kChildHair}, std::pair{0x00010002u, kChildFace}, std::pair{0x00010008u, kChildBody},
          std::pair{0x00800001u, kChildHair}, std::pair{0x00800002u, kChildFace}})
        lists[key] = {{kPartSetType, kModelGroup, part, 0}};
    return lists;
}

// A child's portrait: a head in the child's skin on a clear ground.
std::vector<std::byte> childPortrait() {
    Picture p;
    p.width = p.height = 32;
    // All zeros, alpha included, so whatever the head does not cover stays transparent.
    p.rgba.assign(32u * 32u * 4u, 0);
    // The head is 12 pixels wide and 16 high. Pixels are stored row by row, four bytes each: the
    // one at (10, 10) starts at byte (10 * 32 + 10) * 4 = 1320.
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 22; ++x)
            std::copy(kChildSkin.begin(), kChildSkin.end(), p.rgba.begin() + std::ptrdiff_t(y * 32 + x) * 4);
    return pngBytes(p);
}

void writeCharacterFile(const SampleInstall& s) {
    // Begins with an empty image, so the character file holds only what is put here, while the
    // parts and neighborhood steps extend existing packages.
    ts2::dbpf::PackageImage image;
    ts2::ngbh::NeighborRecord description;
    // A different filler from the neighborhood's record: field 0 is 21 here and 33 there. No age
    // or family is set over it in this copy.
    for (std::size_t i = 0; i < description.personData.size(); ++i)
        description.personData[i] = static_cast<std::int16_t>((i * 13 + kChild * 7) % 500);
    description.guid = kChildGuid;
    image.put({ts2::sdsc::kType, kLocal, kChild, 0}, ts2::ngbh::writeNeighbor(description));
    image.put({kPicture, kLocal, kChildAgeBit, 0}, childPortrait());

    auto definition = sampleDefinition("SampleChild", kChildGuid, 2, 0); // a person
    definition.words[7] = kSimInteractionTable;
    definition.words[59] = 1;
    definition.words[20] = kCoupleSlotInstance;
    // A definition's words have 16 bits, so the template's id is split, low half first: 0x12345678
    // would give 0x5678, then 0x1234.
    definition.words[70] = static_cast<std::uint16_t>(kCharacterTemplateGuid & 0xFFFF);
    definition.words[71] = static_cast<std::uint16_t>(kCharacterTemplateGuid >> 16);
    image.put({kObjectDefinition, kLocal, 0x41A7, 0}, objectDefinitionBytes(definition));
    for (auto& table : simInteractionTable()) image.put(table.key, std::move(table.bytes));
    image.put({0xEBFEE342, 1, 0, 0}, {std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0}});

    ts2::sim::MadeAgeData look;
    look.age = kChildAgeBit;
    look.gender = 2;
    look.ageIndex = 1;
    look.skinColor = "sampletan";
    // The same text as the hairtone entry of the child's hair part; change both together.
    look.hairColor = "00000002-0000-0000-0000-000000000000";
    look.eyeColor = "32dee745-b6ce-419f-9e86-ae93802d2682";
    look.skeleton = ts2::test::facefixture::sharedKey(0xE519C933, "cuSkel_cres");
    look.lists = childLookLists();
    ts2::sim::putMadeLook(image, look);
    // The face part the look makes draws the file's own face model of a child's age index.
    putCharacterFaceModel(image, "age1_0", "samplechild_skin");
    writePackage(s.saveFolder / "Neighborhoods" / "N001" / "Characters" / kChildFile, image);
}

void writeChildParts(const SampleInstall& s) {
    // Loads the whole package, adds to it and writes it back, so the models already there survive.
    // The material names must match those the parts below and the character's face model ask for.
    ts2::dbpf::PackageImage models(fileBytesOf(s.install / "TSData" / "Res" / "Sims3D" / "SampleSims.package"));
    putFlatSimMaterial(models, "samplechild_hair", kChildHairColour);
    putFlatSimMaterial(models, "samplechild_skin", kChildSkin);
    putFlatSimMaterial(models, "samplechild_clothes", kChildClothes);
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleSims.package", models);

    const auto skinsPath = s.install / "TSData" / "Res" / "Catalog" / "Skins" / "Skins.package";
    ts2::dbpf::PackageImage skins(fileBytesOf(skinsPath));
    putPart(skins, {kChildHair,
                    "sample child hair",
                    kChildAgeBit,
                    3,
                    1,
                    0x81,
                    "sampleHair",
                    {{"samplechild_hair", "hair"}},
                    {textEntry("hairtone", "00000002-0000-0000-0000-000000000000")}});
    putPart(skins, {kChildFace,
                    "sample child face",
                    kChildAgeBit,
                    3,
                    2,
                    0x81,
                    "sampleHead",
                    {{"samplechild_skin", "face"}},
                    {textEntry("skintone", "SampleTan")},
                    "cmface_untagged_shpe"}); // a child's base face, which a newborn's face is shaped from
    putPart(skins, {kChildBody,
                    "sample child body",
                    kChildAgeBit,
                    3,
                    8,
                    0x81,
                    "sampleBody",
                    {{"samplechild_clothes", "body"}},
                    {textEntry("skintone", "SampleTan")}});
    writePackage(skinsPath, skins);
}

// The child's person record: idle in the person template's main tree, nothing queued.
ts2::xobj::ObjectRecord childRecord(std::uint32_t id, std::uint16_t type) {
    ts2::xobj::ObjectRecord record;
    record.version = ts2::xobj::kWrittenVersion;
    record.reals1 = {kChildX, kChildY, 0, 0};
    record.number1 = 1;
    record.number2 = -1;
    record.attributes.assign(8, 0);
    // The object's own id, equal to its resource instance and its entry in the object module. The
    // field is 16 bits signed, so ids must stay at or below 32767.
    record.objectData[0x0B] = static_cast<std::int16_t>(id);
    // The room number the lot's walls give the first room, where the child's position lies.
    record.objectData[ts2::xobj::od::room] = 1;
    record.objectData[ts2::xobj::od::slotKinds] = 1;
    record.objectData[ts2::xobj::od::surfaceFlags] = 1;
    record.objectPart.emplace();
    record.objectPart->relationVersion = 2;
    ts2::xobj::StackFrame frame;
    frame.treeId = kMainTree;
    frame.nodeIndex = 1;
    frame.params = {5, 0};
    // The frame names its owner by the lot's own type id, which addToLot has just handed out, and
    // not by the child's global number.
    frame.ownerTypeId = type;
    record.objectPart->frames = {frame};
    record.personPart.emplace();
    auto& person = *record.personPart;
    person.partVersion = 2;
    // The vector has to get its full length for the written version before single fields are set
    // by index.
    person.personData.assign(ts2::xobj::personDataCount(ts2::xobj::kWrittenVersion), 0);
    person.personData[ts2::xobj::person::selectableFlags] = 1;
    person.personData[ts2::xobj::person::age] = kChildAge;
    person.personData[ts2::xobj::person::familyId] = kSampleFamily;
    // Motives are floats kept as raw bits in integer words: 50.0 is stored as 0x42480000. A plain
    // conversion would store the integer 50, which reads back as nearly zero.
    for (std::size_t motive = 0; motive < 16; ++motive) person.numbersA[motive] = std::bit_cast<std::uint32_t>(50.0f);
    person.state.refA.number3 = -1;
    person.state.refA.word3 = -1;
    return record;
}

void addToLot(const SampleInstall& s) {
    const auto path = lotPackage(s);
    auto types = ts2::objt::readObjectTypes(readResource(path, ts2::objt::kResourceType, 1));
    // Takes the number after the highest in use: types 3 and 7 give 8, and an empty table gives 1.
    std::uint16_t type = 0;
    for (const auto& e : types.entries) type = std::max(type, e.typeId);
    ++type;
    ts2::objt::ObjectTypeTable::Entry entry;
    entry.definitionId = kChildGuid;
    entry.typeId = type;
    entry.name = "SampleChild";
    entry.kind = 2; // a Sim
    types.entries.push_back(entry);

    auto module = ts2::objm::readObjectModuleFull(readResource(path, ts2::objm::kResourceType, 1));
    if (!module) throw std::runtime_error("lot 1's object module does not read");
    // Object ids are chosen the same way, from the module's list, so the new record cannot land on
    // a listed object's instance.
    std::uint32_t id = 0;
    for (const auto& o : module->objects) id = std::max(id, o.objectId);
    ++id;
    module->objects.push_back({id, type});
    // Added along with the object so that both lists grow by one together.
    module->waitTable.push_back(0);

    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    resources.push_back(resource({ts2::objt::kResourceType, kLocal, 1, 0}, ts2::objt::writeObjectTypes(types)));
    resources.push_back(resource({ts2::objm::kResourceType, kLocal, 1, 0}, ts2::objm::writeObjectModule(*module)));
    resources.push_back(
        resource({kPers, kLocal, id, 0}, ts2::xobj::writeObjectRecord(childRecord(id, type), ts2::xobj::kPersonKind)));
    // The type table, the module and the person record go in together, because they refer to each
    // other by the new type and id.
    ts2::dbpf::appendToPackage(path, resources);
}

} // namespace

// The neighborhood, lot, model and skins packages must already exist, since their contents are
// read and extended. The steps share constants and no data: each works on different packages. If
// one throws, what the steps before it wrote stays on disk.
void writeLotChild(const SampleInstall& s) {
    addToNeighborhood(s);
    writeCharacterFile(s);
    writeChildParts(s);
    addToLot(s);
}

} // namespace sample

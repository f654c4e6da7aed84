// The neighborhood package brought up to date with a lot's World at save.

#include "sim/save/lot_save_neighborhood.hpp"

#include "content/unpacked_bytes.hpp"
#include "formats/dna_index.hpp"
#include "formats/family.hpp"
#include "formats/family_ties.hpp"
#include "formats/lot_description.hpp"
#include "formats/relationship.hpp"
#include "formats/sim_description.hpp"
#include "formats/wants_and_fears.hpp"
#include "sim/save/saved_neighborhood.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace ts2::sim {
namespace {

// Household id shared by the fixtures. It is both the key in the saved neighborhood's family maps
// and the instance of the family record put in the package, so the two have to agree.
constexpr std::uint32_t kHousehold = 7;

// Builds a saved neighborhood whose values can be traced back: Sim 1 has GUID 0x1001 and person
// data full of 1s, Sim 2 has 0x1002 and 2s. The member list is fixed at those two GUIDs whatever
// ids are passed, so a test with other ids must set the list itself.
std::shared_ptr<SavedNeighborhood> hoodWith(std::initializer_list<std::int16_t> ids) {
    auto hood = std::make_shared<SavedNeighborhood>();
    for (const auto id : ids) {
        hood->simDescriptions[id] = {};
        auto& neighbor = hood->neighbors[id];
        neighbor.guid = 0x1000u + static_cast<std::uint32_t>(id);
        neighbor.personData.assign(231, id);
    }
    // Lot 3 is also the World's lot number and the number passed to the save in Hood; a change
    // here must be made in all three places.
    hood->familyLot[kHousehold] = 3;
    hood->familyMembers[kHousehold] = {0x1001, 0x1002};
    return hood;
}

// Splits the GUID over two 16-bit words, low half first: 0x1002 becomes word 14 = 0x1002 and word
// 15 = 0. Word 9 is the object type, 2 for a person.
ObjectType personOf(std::uint32_t guid) {
    ObjectType type;
    type.words.assign(20, 0);
    type.words[9] = 2;
    type.words[14] = static_cast<std::uint16_t>(guid);
    type.words[15] = static_cast<std::uint16_t>(guid >> 16);
    return type;
}

// Sets the GUID alone and leaves the rest at the record's defaults, so ids or person data found
// there after a save came from the save.
std::vector<std::byte> description(std::int16_t id) {
    ngbh::NeighborRecord record;
    record.guid = 0x1000u + static_cast<std::uint32_t>(id);
    return ngbh::writeNeighbor(record);
}

// Home lot 3 matches the household's lot in hoodWith. The default funds of 100 differ from the
// live amount used below, which shows whether a save replaced them.
std::vector<std::byte> family(std::vector<std::uint32_t> members, std::uint32_t funds = 100) {
    fami::Family record;
    record.homeLot = 3;
    record.funds = funds;
    record.members = std::move(members);
    return fami::writeFamily(record);
}

// Compares type and instance but not the group, so with two groups under one type and instance the
// earlier resource is returned. The pointer leads into the image's own list, so fetch it again
// after the image changes.
const dbpf::PackageImage::Resource* find(const dbpf::PackageImage& image, std::uint32_t type, std::uint32_t instance) {
    for (const auto& resource : image.resources)
        if (resource.key.type == type && resource.key.instance == instance) return &resource;
    return nullptr;
}

// One save setup: the World, the neighborhood package to update and the lot package it draws from.
// The descriptions of Sims 1 and 2 are put first, and the mutation test counts on them being the
// first two resources.
struct Hood {
    World world;
    dbpf::PackageImage image;
    dbpf::PackageImage lot;
    // Parentheses matter here: braces around 256 and 0 would make a list of two elements instead
    // of 256 zeros.
    std::vector<std::int16_t> globals = std::vector<std::int16_t>(256, 0);
    explicit Hood(std::shared_ptr<SavedNeighborhood> saved = hoodWith({1, 2})) {
        world.lotNumber = 3;
        world.setSavedNeighborhood(std::move(saved));
        image.put({sdsc::kType, 0xFFFFFFFF, 1, 0}, description(1));
        image.put({sdsc::kType, 0xFFFFFFFF, 2, 0}, description(2));
    }
    // Passing false stands for a save in which some new Sims' files were not written, so neighbors
    // added on the lot must be left out.
    NeighborhoodSaveCounts fill(bool allNewSimsWritten = true) {
        return fillNeighborhoodPackage(image, lot, 3, world, globals, allNewSimsWritten);
    }
};

TEST(NeighborhoodSave, RelationshipsRewrittenAddedOrKept) {
    struct Case {
        std::optional<std::vector<std::int32_t>> stored; // the record under (1, 2), none when absent
        std::vector<std::int16_t> live;                  // the World's values
        int rewritten;                                   // relationships counted
        bool describes;                                  // Sim 1's description rewritten
    };
    // The four cases are a changed value, an equal one, a live relationship with no record, and
    // neither. The first and third count as one rewrite and also touch Sim 1's description; the
    // other two must change nothing.
    for (const Case& c : {Case{std::vector<std::int32_t>{5, 6}, {5, 7}, 1, true},
                          Case{std::vector<std::int32_t>{5, 6}, {5, 6}, 0, false}, Case{std::nullopt, {9}, 1, true},
                          Case{std::nullopt, {}, 0, false}}) {
        Hood hood;
        // Stored under group 0, not the 0xFFFFFFFF given to added records, so the key check below
        // can tell a record rewritten in place from one added anew.
        if (c.stored)
            hood.image.put({srel::kType, 0, relationshipInstance(1, 2), 0}, srel::writeRelationship(*c.stored));
        // Taken before the World is changed. Comparing the whole package afterwards shows that no
        // resource was touched, not just that the relationship record stayed equal.
        const auto storedBytes = hood.image.toBytes();
        hood.world.relationshipsOf(1, 2) = c.live;
        const auto counts = hood.fill();
        EXPECT_EQ(counts.relationships, c.rewritten);
        EXPECT_EQ(counts.simDescriptions, c.describes ? 1 : 0);
        const auto* record = find(hood.image, srel::kType, relationshipInstance(1, 2));
        if (c.rewritten == 0) {
            EXPECT_EQ(hood.image.toBytes(), storedBytes);
            continue;
        }
        ASSERT_NE(record, nullptr);
        // Live values are 16-bit and the record's are 32-bit, so they are widened before the
        // comparison.
        const std::vector<std::int32_t> live(c.live.begin(), c.live.end());
        EXPECT_EQ(srel::readExactRelationship(unpackedBytes(*record)), live);
        // A rewritten record keeps its key; an added one gets group 0xFFFFFFFF.
        EXPECT_EQ(record->key.group, c.stored ? 0u : 0xFFFFFFFFu);
        const auto sim1 = ngbh::readNeighbor(unpackedBytes(*find(hood.image, sdsc::kType, 1)));
        ASSERT_TRUE(sim1);
        // Writing the relationship from 1 to 2 also lists 2 among the ids in Sim 1's description,
        // which is why the two counts move together.
        EXPECT_EQ(sim1->idList, std::vector<std::uint32_t>{2});
        EXPECT_EQ(sim1->personData[5], 1); // the neighbor's person data
    }
}

// A Sim standing on the lot has newer person data than the saved neighbor. The save takes the live
// values, 40 here, but entries 0 and 208 keep the neighbor's 2. Sim 1 has no object on the lot and
// is not counted.
TEST(NeighborhoodSave, SimOnTheLotTakesItsLivePersonDataButTheKeptEntries) {
    Hood hood;
    // GUID 0x1002 ties this object to neighbor 2; no neighbor id is handed over.
    auto* sim = hood.world.newObject(0, personOf(0x1002), 0);
    // Fills 256 live entries although the saved neighbor holds 231; entry 230 is the last of those
    // and is checked below.
    for (std::size_t i = 0; i < 256; ++i) sim->personData()[i] = 40;
    const auto counts = hood.fill();
    EXPECT_EQ(counts.simDescriptions, 1);
    const auto record = ngbh::readNeighbor(unpackedBytes(*find(hood.image, sdsc::kType, 2)));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->personData[0], 2);   // kept from the neighbor
    EXPECT_EQ(record->personData[208], 2); // kept from the neighbor
    EXPECT_EQ(record->personData[1], 40);
    EXPECT_EQ(record->personData[230], 40);
}

TEST(NeighborhoodSave, FamilyFundsAndMembers) {
    struct Case {
        std::uint32_t version;
        bool trailingByte;
        std::size_t globals;
        bool written;
    };
    // A version 85 record is rewritten, while version 84 or one extra byte at the end leaves the
    // stored bytes alone. With 10 globals the member list is still updated but the funds are not,
    // since the entries they come from are absent.
    for (const Case& c : {Case{85, false, 256, true}, Case{84, false, 256, false}, Case{85, true, 256, false},
                          Case{85, false, 10, true}}) {
        Hood hood;
        // 0x1009 is not in the saved household's member list, so it has to disappear when the
        // record is rewritten.
        auto bytes = family({0x1001, 0x1002, 0x1009});
        // Patches the version in the finished bytes, where it sits at offset 4, so the rest of the
        // record stays exactly as the writer made it.
        std::memcpy(bytes.data() + 4, &c.version, 4);
        if (c.trailingByte) bytes.push_back(std::byte{0});
        hood.image.put({fami::kType, 0xFFFFFFFF, kHousehold, 0}, bytes);
        hood.globals.resize(c.globals);
        // Index 14 needs at least 15 entries; without this check the 10-entry case would write
        // past the end of the vector.
        if (c.globals >= 15) {
            hood.globals[14] = 2;
            hood.globals[13] = 345;
        }
        const auto counts = hood.fill();
        const auto* stored = find(hood.image, fami::kType, kHousehold);
        if (!c.written) {
            EXPECT_EQ(unpackedBytes(*stored), bytes);
            EXPECT_FALSE(counts.householdFunds);
            continue;
        }
        const auto record = fami::readFamily(unpackedBytes(*stored));
        EXPECT_EQ(record.members, (std::vector<std::uint32_t>{0x1001, 0x1002}));
        EXPECT_EQ(counts.familyMemberLists, 1);
        if (c.globals >= 15) {
            // The funds are split over two 16-bit globals: entry 14 counts ten thousands and entry
            // 13 the rest, so 2 x 10000 + 345 = 20345.
            EXPECT_EQ(record.funds, 20345u);
            EXPECT_EQ(record.lastSavedFunds, 20345u);
            EXPECT_EQ(counts.householdFunds, (std::pair<std::uint32_t, std::int32_t>{kHousehold, 20345}));
        } else {
            EXPECT_EQ(record.funds, 100u);
            EXPECT_FALSE(counts.householdFunds);
        }
    }
}

// A new neighbor is named in several records: its description, DNA, a relationship, the member
// list and a family tie. They have to be written together or left out together, or the package
// would refer to a Sim it does not hold.
TEST(NeighborhoodSave, NeighborsAddedOnTheLotAreLeftOutWithoutTheirFiles) {
    for (const bool written : {false, true}) {
        Hood hood;
        SavedNeighborhood::Neighbor baby;
        baby.guid = 0x1003;
        baby.personData.assign(231, 3);
        baby.dna = {{"6", "a"}, {"268435462", "b"}};
        // Neighbors 1 and 2 exist already, and the lookups below expect the new one to get id 3.
        const auto id = hood.world.addNeighbor(baby);
        ASSERT_TRUE(id);
        // Household members are listed by GUID, while family ties and relationships use the
        // neighbor id, so the new Sim is entered in both forms.
        hood.world.editableNeighborhood().familyMembers[kHousehold].push_back(0x1003);
        hood.world.editableNeighborhood().familyTies[1] = {{famt::TieType::Child, *id}};
        hood.world.relationshipsOf(1, *id) = {4};
        hood.image.put({fami::kType, 0xFFFFFFFF, kHousehold, 0}, family({0x1001, 0x1002}));
        famt::FamilyTies ties;
        // Sim 1 starts with an empty tie list, so a tie found after the save can have come from
        // nowhere but the World.
        ties.sims = {{1, 1, {}}};
        hood.image.put({famt::kType, 0xFFFFFFFF, 1, 0}, famt::writeFamilyTies(ties));
        // Ids 1 and 9 leave a gap, so the new id 3 has to be inserted between them to keep the
        // index sorted; appending it would fail the check below.
        hood.image.put({ngbh::kDnaIndexType, 0xFFFFFFFF, 1, 0}, ngbh::writeDnaIndex({1, 9}));
        // The stored next id is 3, the one the new neighbor takes, so a save that writes the
        // neighbor must move it on to 4.
        hood.image.put({ngbh::kNextNeighborIdType, 0xFFFFFFFF, 1, 0}, ngbh::writeNextNeighborId(3));
        const auto counts = hood.fill(written);
        const auto familyRecord = fami::readFamily(unpackedBytes(*find(hood.image, fami::kType, kHousehold)));
        const auto tieRecord = famt::readFamilyTies(unpackedBytes(*find(hood.image, famt::kType, 1)));
        EXPECT_EQ(counts.addedSimDescriptions, written ? 1 : 0);
        EXPECT_EQ(counts.addedDnaRecords, written ? 1 : 0);
        EXPECT_EQ(find(hood.image, srel::kType, relationshipInstance(1, *id)) != nullptr, written);
        EXPECT_EQ(familyRecord.members.size(), written ? 3u : 2u);
        EXPECT_EQ(tieRecord.sims[0].ties.size(), written ? 1u : 0u);
        EXPECT_EQ(counts.nextNeighborIdWritten, written);
        if (!written) continue;
        const auto added = ngbh::readNeighbor(unpackedBytes(*find(hood.image, sdsc::kType, 3)));
        ASSERT_TRUE(added);
        EXPECT_EQ(added->guid, 0x1003u);
        // The relationship set above runs from Sim 1 to the new Sim. It is not mirrored, so the
        // new Sim's own list stays empty.
        EXPECT_EQ(added->idList, std::vector<std::uint32_t>{});
        EXPECT_EQ(ngbh::readDnaIndex(unpackedBytes(*find(hood.image, ngbh::kDnaIndexType, 1))),
                  (std::vector<std::uint32_t>{1, 3, 9}));
        EXPECT_EQ(ngbh::readNextNeighborId(unpackedBytes(*find(hood.image, ngbh::kNextNeighborIdType, 1))),
                  std::uint16_t{4});
        EXPECT_EQ(find(hood.image, srel::kType, relationshipInstance(1, *id))->key.group, 0xFFFFFFFFu);
    }
}

// The lot's description takes the lot record's block and the room levels the lot changed; another
// lot's description and a lot without a lot record keep theirs.
TEST(NeighborhoodSave, LotDescriptionFollowsTheLotRecord) {
    // Without a lot record in the lot package the description is kept whole, even though the World
    // has changed room levels.
    for (const bool lotRecord : {true, false}) {
        Hood hood;
        lotdesc::ExactLotDescription description;
        description.body.name = "old name";
        description.body.width = 2;
        description.roomLevels = {{1, 50}};
        hood.image.put({kLotDescriptionType, 0xFFFFFFFF, 3, 0}, lotdesc::writeLotDescription(description));
        // The same description under lot 4 shows that the save picks its target by lot number and
        // does not rewrite each description it finds.
        hood.image.put({kLotDescriptionType, 0xFFFFFFFF, 4, 0}, lotdesc::writeLotDescription(description));
        if (lotRecord) {
            lotdesc::LotDescriptionBody body;
            body.name = "12 Sample Street";
            body.width = 30;
            body.depth = 20;
            // A zero-filled buffer with room to spare; the body is written at its start and the
            // rest stays zero.
            std::vector<std::byte> bytes(64);
            lotdesc::writeDescriptionBody(bytes, body, lotdesc::TextForm::shortLength);
            hood.lot.put({kLotRecordType, 0xFFFFFFFF, 1, 0}, bytes);
        }
        // Room 1 replaces its stored level of 50 with 30 and room 2 is added, so the merged list
        // is {1, 30}, {2, 80} in room order.
        hood.world.roomLightPercents = std::map<std::int16_t, std::int16_t>{{2, 80}, {1, 30}};
        const auto counts = hood.fill();
        EXPECT_EQ(counts.lotDescriptionWritten, lotRecord);
        const auto mine = lotdesc::readExactLotDescription(unpackedBytes(*find(hood.image, kLotDescriptionType, 3)));
        const auto other = lotdesc::readExactLotDescription(unpackedBytes(*find(hood.image, kLotDescriptionType, 4)));
        ASSERT_TRUE(mine && other);
        EXPECT_EQ(other->body.name, "old name");
        EXPECT_EQ(mine->body.name, lotRecord ? "12 Sample Street" : "old name");
        EXPECT_EQ(mine->body.width, lotRecord ? 30u : 2u);
        if (lotRecord)
            EXPECT_EQ(mine->roomLevels, (std::vector<std::pair<std::int16_t, std::uint16_t>>{{1, 30}, {2, 80}}));
    }
}

TEST(NeighborhoodSave, DnaPropertySetOrderAndUnknownGenes) {
    // Genes come in pairs whose second key is the first plus 268435456, as in 6 and 268435462. The
    // result follows a fixed gene order, not the input's, with each partner right behind its gene.
    // Gene 5 is given alone, yet its partner 268435461 appears as well.
    const auto set = dnaPropertySet({{"1", "a"}, {"268435457", "b"}, {"6", "c"}, {"268435462", "d"}, {"5", "e"}});
    ASSERT_TRUE(set);
    std::vector<std::string> names;
    for (const auto& entry : set->entries) {
        names.push_back(entry.key);
        EXPECT_EQ(entry.type, propertyset::kAnyString);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"6", "268435462", "1", "268435457", "5", "268435461"}));
    EXPECT_EQ(set->entries[1].text, "d");
    // One key that is not a known gene, or not a number at all, makes the whole set fail instead
    // of being skipped.
    EXPECT_FALSE(dnaPropertySet({{"4", "x"}}));
    EXPECT_FALSE(dnaPropertySet({{"six", "x"}}));
}

TEST(NeighborhoodSave, OwnerInventoriesSortedAndBounded) {
    World world;
    ngbh::ExactNeighborhood record;
    record.lotInventories = {{2, {}}, {9, {}}};
    dbpf::PackageImage::Resource resource({ngbh::kType, 0xFFFFFFFF, 1, 0}, ngbh::writeNeighborhood(record));
    Inventory tokens;
    tokens.firstTokens.push_back(InventoryToken{0x55, 1, 0, 0, 0, {1, 0}});
    // Of the three inventories this is the one written: owner 5 goes between the stored owners 2
    // and 9, so the lot list stays sorted. 40000 does not fit a signed 16-bit id, whose limit is
    // 32767, and the {4, 0} entry adds nothing to either list.
    world.inventories[{1, 5}] = tokens;
    world.inventories[{3, 40000}] = tokens;
    world.inventories[{4, 0}] = tokens;
    EXPECT_EQ(updateNeighborhoodInventories(resource, world, {}), 1);
    const auto read = ngbh::readExactNeighborhood(unpackedBytes(resource));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->lotInventories.size(), 3u);
    EXPECT_EQ(read->lotInventories[1].first, 5);
    EXPECT_EQ(read->lotInventories[1].second.firstTokens, tokens.firstTokens);
    EXPECT_TRUE(read->neighborInventories.empty());
}

// Makes a want of Sim 1. An id of 0 serves as an empty slot in the test below.
swaf::Want want(std::uint32_t id) {
    swaf::Want w;
    w.simId = 1;
    w.wantId = id;
    w.numbers = {0, 0, 0};
    return w;
}

// Sim 1 has no record, an older one, a version 6 one, or a version 6 one whose new key is taken.
// All four end in one rewritten record, and they differ in where the slot counts come from and
// which group the record lands in.
TEST(NeighborhoodSave, WantsAndFearsRecords) {
    enum class Stored { none, version3, version6Group0, version6Taken };
    for (const Stored stored : {Stored::none, Stored::version3, Stored::version6Group0, Stored::version6Taken}) {
        auto saved = hoodWith({1, 2});
        saved->wantSlots[1] = {5, 2, 3};
        saved->lifetimeWant[1] = want(0x77);
        Hood hood(saved);
        // Slot counts 6, 1 and 9 differ from the saved 5, 2 and 3, so the result shows which side
        // was used: a version 6 record keeps its own.
        swaf::ExactWantsAndFears six;
        six.wantSlots = 6;
        six.fearSlots = 1;
        six.thirdSlots = 9;
        std::vector<std::byte> storedBytes;
        if (stored == Stored::version3) {
            swaf::WantsAndFears three;
            three.version = 3;
            three.wantSlots = 7;
            three.fearSlots = 7;
            three.historyVersion = 2;
            // Longer than the record that replaces it: none of its bytes are carried over.
            three.history[4] = std::vector<swaf::Want>(10, want(0x99));
            storedBytes = swaf::writeOlderWantsAndFears(three);
            hood.image.put({swaf::kType, 0xFFFFFFFF, 1, 0}, storedBytes);
        } else if (stored != Stored::none) {
            storedBytes = swaf::writeWantsAndFears(six);
            hood.image.put({swaf::kType, 0, 1, 0}, storedBytes);
            // Another resource already holds the key with group 0xFFFFFFFF, so the record must
            // stay in group 0. It was put first, and find below returns the first match.
            if (stored == Stored::version6Taken) hood.image.put({swaf::kType, 0xFFFFFFFF, 1, 0}, {std::byte{1}});
        }
        // The result is dropped; the call matters for what it does to the World before the save.
        hood.world.wantClockOf(1);
        // Empty slots lie between and after the real wants. They are left out of the record, which
        // ends up with 0x11 and 0x12 next to each other.
        hood.world.wantsOf(1) = {want(0x11), want(0), want(0x12), want(0)};
        const auto counts = hood.fill();
        EXPECT_EQ(counts.wantsAndFears, 1);
        const auto* record = find(hood.image, swaf::kType, 1);
        ASSERT_NE(record, nullptr);
        const auto read = swaf::readExactWantsAndFears(unpackedBytes(*record));
        ASSERT_TRUE(read);
        ASSERT_EQ(read->wants.size(), 2u);
        EXPECT_EQ(read->wants[1].wantId, 0x12u);
        EXPECT_FALSE(read->history.empty());
        switch (stored) {
        case Stored::none:
            EXPECT_EQ(record->key.group, 0xFFFFFFFFu);
            // With no stored record the lifetime want 0x77 is not carried into the new one, while
            // replacing a version 3 record does bring it in.
            EXPECT_FALSE(read->current);
            EXPECT_EQ(read->wantSlots, 5u);
            EXPECT_EQ(read->thirdSlots, 0u);
            break;
        case Stored::version3:
            EXPECT_EQ(read->current, want(0x77));
            EXPECT_EQ(read->wantSlots, 5u);
            EXPECT_EQ(read->fearSlots, 2u);
            EXPECT_EQ(read->thirdSlots, 2u);
            break;
        case Stored::version6Group0:
        case Stored::version6Taken:
            // Replaced in place; the written key unless another resource has it already.
            EXPECT_EQ(record->key.group, stored == Stored::version6Group0 ? 0xFFFFFFFFu : 0u);
            EXPECT_EQ(read->wantSlots, 6u);
            EXPECT_EQ(read->thirdSlots, 9u);
            break;
        }
    }
}

} // namespace
} // namespace ts2::sim

namespace ts2::sim {
namespace {

// Records that don't read, lying counts and cut records: kept or refused with a runtime error,
// never a crash.
TEST(NeighborhoodSave, MutatedRecordsNeverCrash) {
    // Holds one readable record of each kind the save updates. Each round starts from a copy of
    // this image, so damage does not build up between rounds.
    Hood good;
    good.image.put({srel::kType, 0xFFFFFFFF, relationshipInstance(1, 2), 0},
                   srel::writeRelationship(std::vector<std::int32_t>{1, 2}));
    good.image.put({fami::kType, 0xFFFFFFFF, kHousehold, 0}, family({0x1001}));
    famt::FamilyTies ties;
    ties.sims = {{1, 1, {{famt::TieType::Spouse, 2}}}};
    good.image.put({famt::kType, 0xFFFFFFFF, 1, 0}, famt::writeFamilyTies(ties));
    good.image.put({swaf::kType, 0xFFFFFFFF, 1, 0}, swaf::writeWantsAndFears(swaf::ExactWantsAndFears{}));
    good.image.put({ngbh::kType, 0xFFFFFFFF, 1, 0}, ngbh::writeNeighborhood(ngbh::ExactNeighborhood{}));
    good.image.put({ngbh::kNextNeighborIdType, 0xFFFFFFFF, 1, 0}, ngbh::writeNextNeighborId(5));
    good.image.put({ngbh::kDnaIndexType, 0xFFFFFFFF, 1, 0}, ngbh::writeDnaIndex({1}));
    std::uint32_t state = 99;
    // A small generator with a fixed seed, so a failing round can be repeated. It scales the upper
    // 24 bits to 0 up to n - 1: a value of 0x800000 with n = 256 gives 128. The product is taken
    // in 64 bits because it can exceed 32.
    const auto roll = [&state](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint32_t>((std::uint64_t(state >> 8) * n) >> 24);
    };
    for (int round = 0; round < 400; ++round) {
        Hood hood;
        // Gives the save something to do for the relationship, wants and inventory records, so the
        // damaged bytes are actually read and not passed by.
        hood.world.relationshipsOf(1, 2) = {7};
        hood.world.wantClockOf(1);
        hood.world.inventories[{3, 2}] = Inventory{};
        hood.image = good.image;
        // Skips the two Sim descriptions at the front and cycles through the seven records behind
        // them, so 400 rounds damage each of them at least 57 times.
        auto& resource = hood.image.resources[2 + round % (hood.image.resources.size() - 2)];
        auto bytes = unpackedBytes(resource);
        for (int f = 0; f < 1 + round % 3; ++f)
            if (!bytes.empty())
                bytes[roll(static_cast<std::uint32_t>(bytes.size()))] = static_cast<std::byte>(roll(256));
        // Every fifth round also cuts the record to a length from 0 to its full size; the + 1
        // makes the full size possible.
        if (round % 5 == 0) bytes.resize(roll(static_cast<std::uint32_t>(bytes.size()) + 1));
        resource = dbpf::PackageImage::Resource(resource.key, std::move(bytes));
        // A runtime error is an accepted refusal. Any other exception type leaves the loop and
        // fails the test, so a length error from a lying count would be noticed.
        try {
            hood.fill();
            (void)hood.image.toBytes();
        } catch (const std::runtime_error&) {}
    }
    SUCCEED();
}

} // namespace
} // namespace ts2::sim

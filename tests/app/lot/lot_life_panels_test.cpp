// The live-mode panels' data of a Sim of the neighborhood: its memories with their subjects
// filled in, its relationships, and the holds on its wants and fears within its hold limit.

#include "lot_life_fixture.hpp"
#include "lot_life_services_fixture.hpp"

#include "../../sim/sim_test_support.hpp"
#include "diagnostics/log.hpp"
#include "formats/package_append.hpp"
#include "sim/autonomy/want_refill.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace app::test;

constexpr std::int16_t kNeighbor = 7;
constexpr std::int16_t kOtherNeighbor = 8;

// The services lot with its Sim made neighbor 7 of a saved neighborhood, with a hold limit.
struct PanelsLot : ServicesLot {
    // The extra callback goes on to the base lot, which can add resources before lot life reads
    // them. The neighborhood is filled completely before it is given to the world. Person data is
    // 256 words long so that the word numbers used in these tests are in range.
    explicit PanelsLot(std::int32_t holdLimit = 1, const std::function<void(const std::filesystem::path&)>& more = {})
        : ServicesLot(more) {
        auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
        auto& self = hood->neighbors[kNeighbor];
        self.guid = ts2::test::kSimGuid;
        self.personData.assign(256, 0);
        auto& other = hood->neighbors[kOtherNeighbor];
        other.guid = 0x0BADF00D;
        other.personData.assign(256, 0);
        other.personData[58] = 3;
        // The third number is the hold limit, which wantSlots returns at index 2 and toggleHold
        // obeys.
        hood->wantSlots[kNeighbor] = {4, 3, holdLimit};
        // The key has a direction: these are the values neighbor 7 has for neighbor 8. Element 3
        // stays 0 and element 9 has its lowest bit set, which the relationship test reads back as
        // value3Set and value9Bit.
        auto& values = hood->relationships[{kNeighbor, kOtherNeighbor}];
        values.assign(10, 0);
        values[0] = 40;
        values[1] = -20;
        values[2] = 5;
        values[9] = 1;
        world().setSavedNeighborhood(hood);
    }
    ts2::swaf::Want want(std::uint32_t id, bool held = false) {
        ts2::swaf::Want w;
        w.simId = static_cast<std::uint16_t>(kNeighbor);
        w.wantId = id;
        // Bit 0 of the flag is the hold, and heldBits reads the same bit back.
        w.flag = held ? 1 : 0;
        return w;
    }
    // Lists the hold bits in the order of the records, so a test can compare a whole list at once
    // and would also notice a hold on the wrong record.
    std::vector<std::uint8_t> heldBits(bool fear) {
        std::vector<std::uint8_t> bits;
        for (const auto& w : fear ? world().fearsOf(kNeighbor) : world().wantsOf(kNeighbor)) bits.push_back(w.flag & 1);
        return bits;
    }
};

TEST(LotLifePanels, MemoriesAreTheNewestFirstWithTheirSubjectFilledIn) {
    PanelsLot lot;
    ASSERT_EQ(lot.world().neighborIdOf(lot.object(lot.sim)), kNeighbor);
    ts2::Inventory inventory;
    // The subject's GUID has 32 bits and a property only 16, so it is split: the low half goes in
    // property 5 and the high half in property 6. For 0x12345678 that would be 0x5678 and 0x1234.
    const auto token = [](std::uint32_t guid, std::uint16_t flags, std::uint32_t subject) {
        ts2::InventoryToken t;
        t.guid = guid;
        t.flags = flags;
        t.properties.assign(12, 0);
        t.properties[5] = static_cast<std::int16_t>(subject & 0xFFFF);
        t.properties[6] = static_cast<std::int16_t>(subject >> 16);
        return t;
    };
    // Of the four tokens two count. The second lacks flag bit 1, and the third is of an object
    // that is no memory. New tokens are added at the end, so the last one has to come out first.
    inventory.secondTokens.push_back(token(kMemoryGuid, 0x3, kMugGuid));
    inventory.secondTokens.push_back(token(kMemoryGuid, 0x1, kMugGuid)); // no memory: passed over
    inventory.secondTokens.push_back(token(kMugGuid, 0x3, 0));           // no memory object
    inventory.secondTokens.push_back(token(kMemoryGuid, 0x3, 0));
    // The inventory is found by kind 3 and the neighbor id, not by the object id. The assertion at
    // the start makes sure the Sim really has that neighbor id.
    lot.world().inventories[{3, kNeighbor}] = inventory;

    const auto memories = lot.life->memoriesOf(lot.sim);
    ASSERT_EQ(memories.size(), 2u);
    // The newest token first: no subject leaves "$Subject" with nothing.
    EXPECT_EQ(memories[0].title, "Met ");
    EXPECT_EQ(memories[0].subjectGuid, 0u);
    EXPECT_EQ(memories[1].subjectGuid, kMugGuid);
    EXPECT_EQ(memories[1].tokenGuid, kMemoryGuid);
    const std::string mug = "Mug";
    EXPECT_EQ(memories[1].title, "Met " + mug);
    // The subject appears three times in the text, so each occurrence must be replaced and not
    // just the first.
    EXPECT_EQ(memories[1].text, mug + " and " + mug + ", who said \"" + mug + "\"");
    EXPECT_TRUE(memories[1].flag);

    // Missing objects and objects that are no Sims have none.
    EXPECT_TRUE(lot.life->memoriesOf(0x7000).empty());
    EXPECT_TRUE(lot.life->memoriesOf(lot.make(kMugGuid)).empty());
}

TEST(LotLifePanels, HoldsKeepTheNewestWithinTheLimitAndLimitZeroReleasesAtOnce) {
    struct Case {
        std::int32_t limit;
        std::vector<std::pair<std::size_t, bool>> toggles; // index, fear
        std::vector<std::uint8_t> wants, fears;
        std::string lastLog;
    };
    // Wants and fears share one queue of holds. With limit 2, holding want 0, fear 1 and want 2
    // makes three, so want 0, the oldest, is released and {0, 0, 1} and {0, 1} remain. Toggling
    // the same record twice simply releases it.
    const std::vector<Case> cases{
        {1, {{0, false}}, {1, 0, 0}, {0, 0}, "held a want"},
        {1, {{0, false}, {1, false}}, {0, 1, 0}, {0, 0}, "held a want"},
        {2, {{0, false}, {1, true}, {2, false}}, {0, 0, 1}, {0, 1}, "held a want"},
        {2, {{0, false}, {0, false}}, {0, 0, 0}, {0, 0}, "released a want"},
        {0, {{1, true}}, {0, 0, 0}, {0, 0}, "released a fear"},
        {1, {{5, false}}, {0, 0, 0}, {0, 0}, ""}, // outside the list: nothing
    };
    for (const Case& c : cases) {
        PanelsLot lot(c.limit);
        // A reference to the world's own list, so the assignment replaces what toggleHold will
        // work on.
        auto& wants = lot.world().wantsOf(kNeighbor);
        wants = {lot.want(11), lot.want(12), lot.want(13)};
        auto& fears = lot.world().fearsOf(kNeighbor);
        fears = {lot.want(21), lot.want(22)};
        EXPECT_EQ(lot.life->wantSlots(lot.sim)[2], static_cast<std::uint32_t>(c.limit));
        std::string log;
        for (const auto& [index, fear] : c.toggles) {
            // Plain copies, since capturing structured bindings in a lambda is allowed only from
            // C++20 on.
            const std::size_t at = index;
            const bool isFear = fear;
            // Each toggle overwrites the log, so the checks below see the messages of the last one
            // only.
            log = logOf([&] { lot.life->toggleHold(lot.sim, at, isFear); });
        }
        EXPECT_EQ(lot.heldBits(false), c.wants) << c.limit << " " << c.lastLog;
        EXPECT_EQ(lot.heldBits(true), c.fears) << c.limit << " " << c.lastLog;
        if (c.lastLog.empty()) {
            EXPECT_EQ(log.find("held"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(c.lastLog), std::string::npos) << log;
        }
        // With limit 0 the new hold is itself the oldest one over the limit, so it is taken and
        // released within the same call.
        if (c.limit == 0) EXPECT_NE(log.find("released the oldest hold"), std::string::npos) << log;
    }
}

TEST(LotLifePanels, AHoldQueueStartsFromTheRecordsAlreadyHeld) {
    PanelsLot lot(2);
    // The flags are set directly in the records and no toggle has run, so the queue has to be
    // built from them on first use. If it started empty, the third hold would seem to be within
    // the limit of 2 and nothing would be released.
    lot.world().wantsOf(kNeighbor) = {lot.want(11, true), lot.want(12)};
    lot.world().fearsOf(kNeighbor) = {lot.want(21, true)};
    // Two already held, one more: the oldest (the held want, wants first) goes.
    lot.life->toggleHold(lot.sim, 1, false);
    EXPECT_EQ(lot.heldBits(false), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(lot.heldBits(true), (std::vector<std::uint8_t>{1}));
}

TEST(LotLifePanels, RelationshipsListTheSavedPartnersWithTheirValues) {
    PanelsLot lot;
    EXPECT_TRUE(lot.life->relationshipsOf(lot.sim).empty()) << "person-data word 61 is 0";
    // Word 61 of the live object's person data must be set before relationships are listed. The
    // saved values alone are not enough, as the check before this shows.
    lot.object(lot.sim).personData()[61] = 1;
    const auto list = lot.life->relationshipsOf(lot.sim);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].neighbor, kOtherNeighbor);
    EXPECT_EQ(list[0].value0, 40);
    EXPECT_EQ(list[0].value1, -20);
    EXPECT_EQ(list[0].value2, 5);
    EXPECT_TRUE(list[0].value9Bit);
    EXPECT_FALSE(list[0].value3Set);
    // This 3 comes from the partner's saved person data. The partner has no object on the lot, so
    // onLot is false and there is no live data to read.
    EXPECT_EQ(list[0].person58, 3);
    EXPECT_FALSE(list[0].onLot);
    EXPECT_TRUE(lot.life->relationshipsOf(0x7000).empty());
}

// An uncompressed 32-bit TGA picture of one colour, rows from the top.
std::vector<std::byte> tgaBytes(std::uint16_t width, std::uint16_t height, std::uint8_t red) {
    // The 18 header bytes start as zeros and only the needed ones are set. Byte 2 is the type,
    // uncompressed true colour. Width and height are little-endian, so 1025 is stored as 0x01,
    // 0x04. In byte 17, 0x20 puts the first row at the top and the low four bits give 8 alpha
    // bits.
    std::vector<std::byte> out(18, std::byte{0});
    out[2] = std::byte{2};
    out[12] = std::byte(width & 0xFF);
    out[13] = std::byte(width >> 8);
    out[14] = std::byte(height & 0xFF);
    out[15] = std::byte(height >> 8);
    out[16] = std::byte{32};
    out[17] = std::byte{0x28};
    for (std::uint32_t i = 0; i < std::uint32_t(width) * height; ++i)
        for (const std::uint8_t b : {std::uint8_t{0}, std::uint8_t{0}, red, std::uint8_t{255}})
            out.push_back(std::byte{b});
    return out;
}

constexpr std::uint32_t kPictureType = 0x856DDBAC;

// Pictures of the Sim's group: adults' (age 3) of 2 x 1 pixels, teens' (age 16) too wide for a
// portrait but not for an image; none for children (age 2) and a broken one for elders (age 51).
void addPictures(const std::filesystem::path& objects) {
    using namespace ts2::test;
    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    resources.emplace_back(k(kPictureType, kGroup, 0x02), tgaBytes(2, 1, 200));
    resources.emplace_back(k(kPictureType, kGroup, 0x04), tgaBytes(1025, 1, 100));
    resources.emplace_back(k(kPictureType, kGroup, 0x10), std::vector<std::byte>(7, std::byte{1}));
    ts2::dbpf::appendToPackage(objects, resources);
}

TEST(LotLifePanels, DefinitionPortraitsAreDecodedOnceWithinTheirSizeLimit) {
    struct Case {
        std::int16_t age; // person-data word 58 of the saved neighbor
        bool found;
        std::int32_t width;
    };
    // The picture 1025 pixels wide exists but is over the portrait's limit, so age 16 finds
    // nothing here, while simImage below accepts the same resource. Age 4 has no picture in the
    // group either.
    const std::vector<Case> cases{{3, true, 2}, {16, false, 0}, {2, false, 0}, {51, false, 0}, {4, false, 0}};
    for (const Case& c : cases) {
        PanelsLot lot(1, addPictures);
        // The age is changed in a copy, which is then set as the neighborhood, so the world gets a
        // complete new record and not one altered behind its back.
        auto hood = std::make_shared<ts2::sim::SavedNeighborhood>(*lot.world().savedNeighborhood);
        hood->neighbors[kNeighbor].personData[ts2::xobj::person::age] = c.age;
        lot.world().setSavedNeighborhood(hood);
        const auto picture = lot.life->definitionPortrait(kNeighbor);
        ASSERT_EQ(picture.has_value(), c.found) << c.age;
        if (picture) {
            EXPECT_EQ(picture->width, c.width);
            // 200 is the red value of the adults' picture. Finding it in the first byte shows that
            // the channels were reordered.
            EXPECT_EQ(picture->rgba[0], 200);
        }
        // Asked once, cached for the lot's life: an empty answer too.
        ASSERT_TRUE(lot.life->definitionPortraits.contains(kNeighbor)) << c.age;
        // A marker of a size no picture here has. If the second call decoded again, it would
        // return the real picture or nothing, and not a width of 9.
        lot.life->definitionPortraits[kNeighbor] = ts2::tga::Pixels{9, 9, {}};
        EXPECT_EQ(lot.life->definitionPortrait(kNeighbor)->width, 9);
    }
    PanelsLot lot(1, addPictures);
    // A neighbor the neighborhood lacks, and one with too few person-data words, have none and
    // are not cached.
    EXPECT_FALSE(lot.life->definitionPortrait(99));
    auto hood = std::make_shared<ts2::sim::SavedNeighborhood>(*lot.world().savedNeighborhood);
    // Leaves words 0 to 57, so word 58, the age, is just past the end and must not be read.
    hood->neighbors[kOtherNeighbor].personData.resize(58);
    lot.world().setSavedNeighborhood(hood);
    EXPECT_FALSE(lot.life->definitionPortrait(kOtherNeighbor));
    // Failures like these are not remembered, unlike a missing or broken picture, so a later call
    // can still succeed once the neighborhood has the data.
    EXPECT_TRUE(lot.life->definitionPortraits.empty());
}

TEST(LotLifePanels, SimImagesComeFromTheObjectsGroupByAgeWithTheLargerLimit) {
    struct Case {
        std::int16_t age; // the object's person-data word 58
        bool found;
        std::int32_t width;
    };
    const std::vector<Case> cases{{3, true, 2}, {16, true, 1025}, {2, false, 0}, {51, false, 0}, {4, false, 0}};
    // One lot serves all the cases, so each new age has to show in the very next call. An image
    // kept from the case before would make the later ones fail.
    PanelsLot lot(1, addPictures);
    for (const Case& c : cases) {
        // The age is read from the live object here, whereas the portrait reads it from the saved
        // neighbor.
        lot.object(lot.sim).personData()[ts2::xobj::person::age] = c.age;
        const auto image = lot.life->simImage(lot.sim);
        ASSERT_EQ(image.has_value(), c.found) << c.age;
        if (image) EXPECT_EQ(image->width, c.width);
    }
    // Objects without person data read age 0; missing objects have none.
    EXPECT_FALSE(lot.life->simImage(lot.make(kMugGuid)));
    EXPECT_FALSE(lot.life->simImage(0x7000));
}

TEST(LotLifePanels, WantsArePendingWhileAChangeIsNotedOrTheSimsRefillRuns) {
    struct Case {
        bool noted;
        std::optional<std::pair<std::int16_t, int>> refill; // its Sim and stage
        bool pending;
    };
    // A noted change is enough by itself, even beside a refill at stage 3. Without one, the refill
    // must belong to this Sim and be at a stage below 3: 0 and 2 count as pending and 3 does not.
    const std::vector<Case> cases{
        {false, std::nullopt, false},
        {true, std::nullopt, true},
        {false, std::pair{kNeighbor, 0}, true},
        {false, std::pair{kNeighbor, 2}, true},
        {false, std::pair{kNeighbor, 3}, false},
        {false, std::pair{kOtherNeighbor, 1}, false},
        {true, std::pair{kNeighbor, 3}, true},
    };
    for (const Case& c : cases) {
        PanelsLot lot;
        auto& world = lot.world();
        if (c.noted) world.pendingRefills[kNeighbor] = 1;
        if (c.refill) {
            // The world has one running refill, which names the Sim it works for, so the question
            // has to compare that Sim and not just see whether a refill exists.
            world.runningRefill = std::make_shared<ts2::sim::RefillWork>();
            world.runningRefill->sim = c.refill->first;
            world.runningRefill->stage = c.refill->second;
        }
        EXPECT_EQ(lot.life->wantsPending(lot.sim), c.pending) << c.noted << " " << (c.refill ? c.refill->second : -1);
        // Only Sims of the neighborhood have wants.
        EXPECT_FALSE(lot.life->wantsPending(lot.make(kMugGuid)));
        EXPECT_FALSE(lot.life->wantsPending(0x7000));
    }
}

TEST(LotLifePanels, TheQueueRowListsTheRunningTheNextAndTheQueuedWithTheirIcons) {
    PanelsLot lot;
    auto& sim = lot.object(lot.sim);
    const std::int16_t counter = lot.make(kCounterGuid), mug = lot.make(kMugGuid);
    const std::int16_t lead = lot.make(kTableMasterGuid);
    // Element 0 of the group is the lead, so element 1 is the first other part of the table.
    const std::int16_t part = lot.life->groupOf(lead).at(1);
    // The graphic word is the default icon value. The counter's and the lead's differ, so a row
    // that took its picture from the wrong object would be noticed.
    lot.object(counter).objectData[ts2::xobj::od::graphic] = 42;
    lot.object(lead).objectData[ts2::xobj::od::graphic] = 43;
    const auto record = [](std::int32_t queueId, std::int16_t target) {
        ts2::sim::QueuedInteraction q;
        q.queueId = queueId;
        q.target = target;
        return q;
    };
    sim.running = ts2::sim::Owned<ts2::sim::QueuedInteraction>::make(record(1, counter));
    sim.running->stopping = 1;
    // For the running interaction the icon object and name are kept on the Sim itself, not in the
    // queue record, so they are set here and on the next line.
    sim.runningIconObject = counter;
    sim.runningName = "Run";
    auto next = record(2, mug);
    // This flag works in opposite ways in the two places: it makes the next interaction active,
    // but a running one inactive. It is also passed on as flagB.
    next.nested = 1;
    next.shownObject = part; // a part of the table: its lead's GUID and picture
    next.name = "Next";
    sim.pending = ts2::sim::Owned<ts2::sim::QueuedInteraction>::make(next);
    auto given = record(3, mug);
    // A GUID given in the record comes with its own picture index, so the row shows 0x1234 and 5
    // although the icon object does not exist.
    given.iconGuid = 0x1234;
    given.iconIndex = 5;
    given.iconObject = 0x7000; // a given GUID needs no object
    given.name = "Given";
    auto lost = record(4, mug);
    lost.iconObject = 0x7000; // no GUID and no object: left out
    auto none = record(5, mug);
    none.shownObjectMissing = 1; // no icon object at all
    // All ones here does not count as a given GUID. With the shown object missing too, there is
    // nothing to draw and the record is left out, with no fall back to the mug.
    none.iconGuid = 0xFFFFFFFF;
    auto person = record(6, mug);
    // A Sim as icon is shown through its neighbor id. The row then has GUID 0, value 0 and
    // neighbor 7.
    person.iconObject = lot.sim;
    person.name = "Sim";
    auto target = record(7, counter);
    // This index wins over the counter's graphic word, so the row shows 9 and not 42, while its
    // GUID is still the counter's.
    target.iconIndex = 9; // its own picture index stays
    target.name = "Target";
    // The rows keep this order after the running and the next one. Records 4 and 5 drop out, so
    // seven interactions give five rows.
    sim.queue = {given, lost, none, person, target};

    struct Row {
        std::int32_t queueId;
        bool active;
        std::uint8_t stopAsked, flagB;
        std::uint32_t guid, value;
        std::int16_t neighbor;
        std::string name;
    };
    const std::vector<Row> rows{
        {1, true, 1, 0, kCounterGuid, 42, 0, "Run"},    {2, true, 0, 1, kTableLeadGuid, 43, 0, "Next"},
        {3, false, 0, 0, 0x1234, 5, 0, "Given"},        {6, false, 0, 0, 0, 0, kNeighbor, "Sim"},
        {7, false, 0, 0, kCounterGuid, 9, 0, "Target"},
    };
    ASSERT_EQ(lot.object(lead).guid(), kTableLeadGuid);
    ASSERT_EQ(lot.object(part).guid(), kTablePartGuid);
    const auto entries = lot.life->queueEntries(lot.sim);
    // This must stop the test on a mismatch, since the loop indexes entries by the number of
    // expected rows.
    ASSERT_EQ(entries.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& e = entries[i];
        const auto& r = rows[i];
        EXPECT_EQ(e.queueId, r.queueId) << i;
        EXPECT_EQ(e.active, r.active) << i;
        EXPECT_EQ(e.stopAsked, r.stopAsked) << i;
        EXPECT_EQ(e.flagB, r.flagB) << i;
        EXPECT_EQ(e.iconGuid, r.guid) << i;
        EXPECT_EQ(e.iconValue, r.value) << i;
        EXPECT_EQ(e.iconNeighbor, r.neighbor) << i;
        EXPECT_EQ(e.name, r.name) << i;
    }
    // A running interaction with flag b set is not active, a next one without it neither.
    sim.running->nested = 1;
    sim.pending->nested = 0;
    const auto flipped = lot.life->queueEntries(lot.sim);
    ASSERT_GE(flipped.size(), 2u);
    EXPECT_FALSE(flipped[0].active);
    EXPECT_FALSE(flipped[1].active);
    EXPECT_TRUE(lot.life->queueEntries(0x7000).empty());
    EXPECT_TRUE(lot.life->queueEntries(mug).empty());
}

} // namespace

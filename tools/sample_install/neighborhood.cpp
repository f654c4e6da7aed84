// The save folder's one neighborhood, N001: its neighborhood package with the family of
// two Sims who live on lot 1, their records, the descriptions of lot 1 and of the empty lot 2,
// the terrain and the neighborhood's own objects, and the picture the main menu shows.

#include "sample_install.hpp"

#include "formats/dna_index.hpp"
#include "formats/family.hpp"
#include "formats/family_ties.hpp"
#include "formats/lot_description.hpp"
#include "formats/neighborhood.hpp"
#include "formats/object_data.hpp"
#include "formats/property_set.hpp"
#include "formats/record_writer.hpp"
#include "formats/relationship.hpp"
#include "formats/sim_description.hpp"
#include "formats/text_list.hpp"
#include "formats/wants_and_fears.hpp"
#include "platform/atomic_file.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>

namespace sample {

namespace {

using ts2::appendF32;
using ts2::appendU16;
using ts2::appendU32;
using ts2::appendU8;

void appendCounted(std::vector<std::byte>& out, std::string_view text) { ts2::appendCountedText(out, text); }

// Declared ahead because the two functions call each other: appendEntries writes values, and a
// value of kind 5 holds entries of its own.
void appendValue(std::vector<std::byte>& out, const ts2::datatables::Value& v, int depth);

// Writes a count and then each entry as its key followed by its value. The size is checked before
// it is narrowed to 32 bits. Key and value are passed the same depth as the list itself; the depth
// grows in appendValue, where a nested table starts, so a long list costs no depth.
void appendEntries(std::vector<std::byte>& out, const std::vector<ts2::datatables::Entry>& entries, int depth) {
    if (entries.size() > 100000) throw std::runtime_error("sample records: too many data table entries");
    appendU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        appendValue(out, e.key, depth);
        appendValue(out, e.value, depth);
    }
}

// Each value is its kind byte followed by a payload whose form depends on that kind. The kind byte
// goes out before the switch, so an unknown kind throws with that byte already appended;
// dataTablesBytes loses nothing by it, as its buffer is local and goes away with the exception.
void appendValue(std::vector<std::byte>& out, const ts2::datatables::Value& v, int depth) {
    appendU8(out, v.kind);
    switch (v.kind) {
    case 0: appendF32(out, v.number); break;
    case 1: ts2::appendI32(out, v.integer); break;
    case 2: appendU32(out, v.unsignedInteger); break;
    // A truth value takes four bytes like the numbers, written as 1 or 0.
    case 3: appendU32(out, v.truth ? 1 : 0); break;
    case 4:
        if (v.text.size() > 100000) throw std::runtime_error("sample records: a data table text is too long");
        appendCounted(out, v.text);
        break;
    case 5:
        // A table's own entries are at depth 0, a table inside them at depth 1, and so on to 31. A
        // kind 5 value found at depth 31 would start depth 32, so it throws here, which bounds the
        // recursion.
        if (depth + 1 >= 32) throw std::runtime_error("sample records: data tables nested too deeply");
        appendEntries(out, v.entries, depth + 1);
        break;
    default: throw std::runtime_error("sample records: a data table value of an unknown kind");
    }
}

// The part plants and decorations have in common. The angle and the object id are left to the
// caller because the two lists store them in opposite orders.
void appendPlace(std::vector<std::byte>& out, const ts2::nhoodobjects::PlacedItem& item) {
    // The newer item form, item version 8: the look counts, the object's id is kept.
    appendU8(out, 2);
    appendF32(out, item.x);
    appendF32(out, item.y);
    appendF32(out, item.z);
    for (auto w : item.look) appendU32(out, w);
    appendU8(out, 8);
}

// Shared by the road list and by the road at the start of each bridge, so a change to this layout
// moves the bytes of both.
void appendRoad(std::vector<std::byte>& out, const ts2::nhoodobjects::RoadPiece& road) {
    appendU8(out, 0);
    for (auto w : road.head) appendU32(out, w);
    for (auto f : road.place) appendF32(out, f);
    appendU8(out, 0);
    for (auto f : road.corners) appendF32(out, f);
    appendU32(out, road.roadType);
    // Ten closing zero bytes. The value is given to resize so that the padding is spelled out
    // beside the other fields.
    out.resize(out.size() + 10, std::byte{0});
}

// terrainBytes calls this twice, once before the heights and once before the cell bytes, so each
// grid carries its own width and height.
void appendGridHead(std::vector<std::byte>& out, std::uint32_t width, std::uint32_t height) {
    appendU32(out, 0x6B943B43); // "c2DArray"
    appendU32(out, 1);
    appendCounted(out, "c2DArray");
    appendU32(out, width);
    appendU32(out, height);
}

} // namespace

// Fields go out in a fixed order with no tags or offsets, so a reader finds each one by counting
// from the start. The leading 10 goes with a layout that has both the version 7 and the version 9
// additions; dropping either field would shift all that follows it.
std::vector<std::byte> neighborhoodIdBytes(const ts2::nhoodid::NeighborhoodId& id) {
    std::vector<std::byte> out;
    appendU32(out, 10);
    appendCounted(out, id.name);
    appendU32(out, id.id);
    appendU32(out, id.kind);
    appendCounted(out, id.secondText);
    appendU32(out, id.night);
    appendU32(out, id.addedInVersion7);
    appendU32(out, id.kindCode);
    appendU32(out, id.addedInVersion9);
    for (auto season : id.quadrantSeasons) {
        // Seasons are signed but stored in one byte, so the range is checked before the cast. -1
        // is written as 0xFF and 127 as 0x7F, while 128 would come back as -128 and is refused.
        if (season < -128 || season > 127)
            throw std::runtime_error("sample records: a season that does not fit a byte");
        appendU8(out, static_cast<std::uint8_t>(season));
    }
    return out;
}

// Writes the version, the table count and then each table as id, name and entries. The limits on
// tables and names match those that appendEntries and appendValue put on entries and texts, so
// each size is checked before it is written.
std::vector<std::byte> dataTablesBytes(const ts2::datatables::DataTables& tables) {
    if (tables.tables.size() > 100000) throw std::runtime_error("sample records: too many data tables");
    std::vector<std::byte> out;
    appendU32(out, tables.version);
    appendU32(out, static_cast<std::uint32_t>(tables.tables.size()));
    for (const auto& t : tables.tables) {
        if (t.name.size() > 100000) throw std::runtime_error("sample records: a data table name is too long");
        appendU32(out, t.id);
        appendCounted(out, t.name);
        // Each table starts again at depth 0, so the nesting limit counts within one table and not
        // across them.
        appendEntries(out, t.entries, 0);
    }
    return out;
}

// Writes the type, the head words and the type name, then two grids of the same size one after the
// other: a float for each point, then a byte for each point.
std::vector<std::byte> terrainBytes(const ts2::nhoodterrain::NeighborhoodTerrain& terrain) {
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits, and two empty grids would
    // then pass the check below.
    const std::uint64_t cells = std::uint64_t(terrain.width) * terrain.height;
    if (terrain.heights.size() != cells || terrain.cellBytes.size() != cells)
        throw std::runtime_error("sample records: terrain grids that do not match their size");
    std::vector<std::byte> out;
    appendU32(out, ts2::nhoodterrain::kType);
    for (auto w : terrain.head) appendU32(out, w);
    appendCounted(out, terrain.typeName);
    appendGridHead(out, terrain.width, terrain.height);
    for (float h : terrain.heights) appendF32(out, h);
    appendGridHead(out, terrain.width, terrain.height);
    ts2::appendBytes(out, terrain.cellBytes);
    return out;
}

// After the head word come four lists in a fixed order: plants, roads, bridges, decorations. Each
// opens with its own 16-bit version and a 32-bit count, even when it is empty, because the next
// list is found by reading through the one before.
std::vector<std::byte> neighborhoodObjectsBytes(const ts2::nhoodobjects::NeighborhoodObjects& objects) {
    std::vector<std::byte> out;
    appendU32(out, objects.head);
    appendU16(out, 8); // plant version
    appendU32(out, static_cast<std::uint32_t>(objects.plants.size()));
    for (const auto& p : objects.plants) {
        appendPlace(out, p);
        // Plants store the angle before the object id; decorations below store the id first. Both
        // are four bytes wide, so swapping them would leave the length right and the contents
        // wrong.
        appendF32(out, p.angle);
        appendU32(out, p.objectId);
    }
    appendU16(out, 1); // road version
    appendU32(out, static_cast<std::uint32_t>(objects.roads.size()));
    for (const auto& r : objects.roads) appendRoad(out, r);
    appendU16(out, 3); // bridge version
    appendU32(out, static_cast<std::uint32_t>(objects.bridges.size()));
    for (const auto& b : objects.bridges) {
        // A bridge begins with a whole road piece, its ten closing zero bytes included, and its
        // own fields follow.
        appendRoad(out, b.road);
        appendU8(out, 0);
        out.resize(out.size() + 8, std::byte{0});
        // The model number is 16 bits wide and is followed by 16 zero bits, so the rotation starts
        // four bytes further on.
        appendU16(out, b.model);
        appendU16(out, 0);
        for (auto f : b.rotation) appendF32(out, f);
        out.resize(out.size() + 12, std::byte{0});
    }
    appendU16(out, 8); // decoration version
    appendU32(out, static_cast<std::uint32_t>(objects.decorations.size()));
    for (const auto& d : objects.decorations) {
        appendPlace(out, d);
        appendU32(out, d.objectId);
        appendF32(out, d.angle);
    }
    return out;
}

namespace {

// Each record that writeNeighborhood puts into the package goes under this group, so type and
// instance alone tell them apart.
constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kCatalogText = 0x43545353;
constexpr std::uint32_t kDna = 0xEBFEE33F;

constexpr std::uint32_t kNeighborhoodNumber = 1;
constexpr std::uint32_t kLotNumber = 1;
constexpr std::uint32_t kSecondLotNumber = 2;
constexpr std::uint32_t kFamilyNumber = kSampleFamily;
// These ids serve several times over: as the instance of each Sim's records, as the two halves of
// a relationship key, and as the seed of the values in neighbor(). writeNeighborhood also stores 3
// as the next neighbor id, one above the larger of them, so a third Sim means changing that number
// too.
constexpr std::uint16_t kHusband = 1;
constexpr std::uint16_t kWife = 2;

// One Sim's identity and genes. The id links records inside the neighborhood, while the guid is
// what the family lists as a member. The four texts go unchanged into the property set that dnaOf
// builds.
struct SampleSim {
    std::uint16_t id;
    std::uint32_t guid;
    // The two rows name each other here. Wants, relationship keys and the spouse tie are each
    // built from one Sim's side, so a partner named in one row alone would give a one-sided
    // marriage.
    std::uint16_t partner;
    const char* hair;
    const char* skin;
    const char* eyes;
    const char* faceRegions;
};

constexpr SampleSim kSims[] = {
    {kHusband, 0x8D1E0001, kWife, "00000002-0000-0000-0000-000000000000", "SampleTan",
     "32dee745-b6ce-419f-9e86-ae93802d2682", "nose,brow,"},
    {kWife, 0x8D1E0002, kHusband, "00000003-0000-0000-0000-000000000000", "SampleOlive",
     "51c4a750-c9f4-4cfe-801c-898efc360cb7", "mouth,eyes,jaw,"},
};

// The words the portraits and the relationship panel go by: an adult's age code, the family's id.
void makeHouseholdAdult(std::span<std::int16_t> personData) {
    personData[ts2::xobj::person::age] = kSampleAdultAge;
    // The person data are 16-bit words, hence the cast: the family number has to fit one.
    personData[ts2::xobj::person::familyId] = static_cast<std::int16_t>(kFamilyNumber);
}

// Fills word i with (37 * i + 11 * id) mod 1000, so the two Sims differ at each index and a value
// read from the wrong place shows. Index 2 gives 85 for the husband and 96 for the wife.
ts2::ngbh::NeighborRecord neighbor(const SampleSim& sim) {
    ts2::ngbh::NeighborRecord n;
    // A spread of values the behaviour code reads by index: moods, skills and so on.
    for (std::size_t i = 0; i < n.personData.size(); ++i)
        n.personData[i] = static_cast<std::int16_t>((i * 37 + sim.id * 11) % 1000);
    n.guid = sim.guid;
    n.idList = {kFamilyNumber, kLotNumber};
    // Has to follow the fill above, which writes over the whole array; the other way round, the
    // age and family words would be lost.
    makeHouseholdAdult(n.personData);
    return n;
}

// Builds a want with the numbers most callers keep. Those that go into the history with times of
// their own replace the numbers afterwards.
ts2::swaf::Want want(std::uint16_t simId, std::uint32_t wantId, std::int32_t arg) {
    ts2::swaf::Want w;
    w.simId = simId;
    w.wantId = wantId;
    // A zero argument counts as no argument and gets type 0. A Sim id, which is never zero here,
    // gets type 1.
    w.argType = arg ? 1 : 0;
    w.arg = arg;
    w.numbers = {0, 0, 1};
    return w;
}

ts2::swaf::ExactWantsAndFears wantsOf(const SampleSim& sim) {
    ts2::swaf::ExactWantsAndFears r;
    r.current = want(sim.id, 0x4C1A0001, 0);
    // Four slots for three wants, the locked one below included, and three slots for one fear, so
    // both panels are written with room left.
    r.wantSlots = 4;
    r.wants = {want(sim.id, 0x4C1A0002, 0), want(sim.id, 0x4C1A0003, sim.partner)};
    r.fearSlots = 3;
    r.fears = {want(sim.id, 0x4C1A0100, 0)};
    // A want the player locked in its slot: the refill keeps it.
    auto held = want(sim.id, 0x113, 0);
    held.flag = 1;
    r.wants.push_back(held);
    // The husband may hold two wants at once: the count after the fears is one below it.
    r.thirdSlots = sim.id == kHusband ? 1 : 0;
    // The history: the Sim's start two hours ago on its want clock, and a friend made one hour
    // ago, which opens the grown tree's wants below "Make a Friend".
    constexpr std::uint32_t kHour = 3600;
    // The clock stands at 7800 seconds. The start want carries 600, which is 7200 seconds or two
    // hours earlier; the new friend carries 4200, one hour earlier. Moving this number alone
    // changes the age of both events.
    r.historyWord = 2 * kHour + 600;
    auto start = want(sim.id, 0xAD9ACD9A, 0);
    start.numbers = {600, 0, 0};
    auto friendMade = want(sim.id, 0x110, sim.partner);
    friendMade.numbers = {kHour + 600, 300, 10};
    // The history is keyed by signed 32-bit numbers. 0xAD9ACD9A is above the signed maximum, and a
    // braced list refuses the narrowing, so the cast has to be written out.
    r.history = {
        {static_cast<std::int32_t>(0xAD9ACD9A), {start}}, {0x110, {friendMade}}, {1, {want(sim.id, 0x4C1A0004, 0)}}};
    return r;
}

// Fills an inventory at each level: the neighborhood, lot 1, the family and the two Sims. Lot 1's
// has its version set but no tokens, so an empty inventory is written too.
ts2::ngbh::ExactNeighborhood neighborhoodRecord() {
    ts2::ngbh::ExactNeighborhood n;
    n.text = "N001";
    n.shortValues = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    n.inventory.listsVersion = 190;
    n.inventory.firstTokens = {{0x5A3C0003, 1, 4, 0, 0, {2, 0}}};
    ts2::Inventory lot;
    lot.listsVersion = 190;
    ts2::Inventory family;
    family.listsVersion = 190;
    family.firstTokens = {{0x5A3C0001, 1, 2, 0, 0, {1, 0}}};
    family.secondTokens = {{0x5A3C0002, 3, 2, 0, 0, {}}};
    ts2::Inventory personal;
    personal.listsVersion = 190;
    personal.secondTokens = {{0x5A3C0004, 2, 7, 0, 0, {5}}};
    // Copied before anything is added, so the snack bar goes to the husband alone, while the token
    // already in the personal inventory is in both.
    ts2::Inventory husband = personal; // and a snack bar kept in an object archive
    husband.firstTokens = {{kAutonomySnackGuid, 1, 0, 0, 0, {2, 0}}};
    // The token carries the archive link, which is also the instance writeNeighborhood stores the
    // object archive under. The two must stay equal for the token to lead to its archive.
    husband.secondTokens.push_back({kAutonomySnackGuid, 1, 0, kAutonomyArchiveLink, 0, {}});
    n.lotInventories = {{kLotNumber, lot}};
    n.familyInventories = {{kFamilyNumber, family}};
    // Both keep the memory of buying the counter, the latest of their singular tokens.
    husband.secondTokens.push_back(sampleMemoryToken());
    personal.secondTokens.push_back(sampleMemoryToken());
    // The braces copy both inventories, so the memory tokens have to be pushed before this line;
    // later additions to the locals would not reach the record.
    n.neighborInventories = {{kHusband, husband}, {kWife, personal}};
    return n;
}

// Lot 1 at cells (30, 30), two cells (20 tiles) a side, turned a quarter; its elevation lifts its
// own ground to the street's.
ts2::lotdesc::ExactLotDescription lotDescription() {
    ts2::lotdesc::ExactLotDescription d;
    d.body.width = 2;
    d.body.depth = 2;
    d.body.lotType = 0; // residential
    d.body.name = "12 Sample Street";
    d.body.description = "A small starter house with one room.";
    // Positions are in cells of ten units, so a lot two cells wide at 30 covers 300 to 320 in the
    // units that trees, roads and the saved view use.
    d.x = 30;
    d.y = 30;
    // The field is a 32-bit word that holds a float's bits, so the difference is bit-cast; a plain
    // conversion would store a whole number in its place.
    d.elevation = std::bit_cast<std::uint32_t>(kSampleStreetHeight - kSampleLotGround);
    d.lotNumber = kLotNumber;
    d.orientation = 1;
    d.thirdText = "lttx-grass";
    d.roomLevels = {{1, 100}};
    return d;
}

// Lot 2 across the street, for sale: nobody lives there. It is turned three quarters.
ts2::lotdesc::ExactLotDescription secondLotDescription() {
    // Starts from lot 1, so the size, row, elevation, ground texture and room levels follow any
    // change made there.
    ts2::lotdesc::ExactLotDescription d = lotDescription();
    d.body.name = "14 Sample Street";
    d.body.description = "The same small house, empty and for sale.";
    // Lot 1 takes columns 30 and 31 and the street 32 and 33, which makes 34 the first free column
    // on the other side.
    d.x = 34;
    d.lotNumber = kSecondLotNumber;
    d.orientation = 3;
    return d;
}

// The neighborhood's ground: 64 cells a side, flat at 300 where the lots and the street are,
// rising to hills in the west and falling into the sea (level 290) east of the fountain.
ts2::nhoodterrain::NeighborhoodTerrain terrain() {
    ts2::nhoodterrain::NeighborhoodTerrain t;
    t.head = {4, 64, 64, std::bit_cast<std::uint32_t>(290.0f)};
    t.typeName = "Temperate";
    // One more than the 64 cells given in the head, because heights belong to the corners of the
    // cells and a row of 64 cells has 65 corners.
    t.width = 65;
    t.height = 65;
    // Runs along x first and then y, the order in which terrainBytes writes the grids. Heights and
    // cell bytes are pushed together, so both end with 65 * 65 = 4225 values and pass its size
    // check.
    for (std::uint32_t y = 0; y < t.height; ++y)
        for (std::uint32_t x = 0; x < t.width; ++x) {
            float h = kSampleStreetHeight;
            if (x < 12) h += 2.0f * static_cast<float>(12 - x);
            // Four units down for each column past 42: from the flat 300, column 44 lies at 292
            // and column 45 at 288, so the shore of a sea at 290 falls between them.
            if (x > 42) h -= 4.0f * static_cast<float>(x - 42);
            // The northern-row rise stops at column 42 so that it does not lift the slope into the
            // sea. In the west it adds to the hills: the corner at (0, 0) gets 24 and 12 over the
            // flat 300, which is 336.
            if (y < 8 && x <= 42) h += 1.5f * static_cast<float>(8 - y);
            t.heights.push_back(h);
            // Marks the points whose x + y divides by three, which gives diagonal stripes, so a
            // grid read with x and y shifted against each other looks different.
            t.cellBytes.push_back(std::byte((x + y) % 3 == 0 ? 1 : 0));
        }
    return t;
}

// The look words are unsigned, so a factor of one is stored as the bits of 1.0f and not as the
// integer 1.
std::uint32_t one() { return std::bit_cast<std::uint32_t>(1.0f); }

ts2::nhoodobjects::NeighborhoodObjects neighborhoodObjects() {
    ts2::nhoodobjects::NeighborhoodObjects o;
    o.head = 1;
    for (int i = 0; i < 4; ++i) {
        ts2::nhoodobjects::PlacedItem tree;
        // Four trees in a row at x 280, 310, 340 and 370, each turned a quarter further than the
        // last. All stand on the flat part of the terrain, which is why one height of 300 fits
        // them.
        tree.x = 280.0f + 30.0f * i;
        tree.y = 380.0f;
        tree.z = 300.0f;
        tree.look = {one(), one(), one(), one()};
        tree.angle = 90.0f * i;
        // The same number as the guid of the tree's entry in the catalog that
        // writeNeighborhoodView installs; the fountain's id below matches its entry likewise.
        tree.objectId = 0x3A0E0001;
        o.plants.push_back(tree);
    }
    // The street between lots 1 and 2, two cells wide and four long.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 2; ++column) {
            ts2::nhoodobjects::RoadPiece road;
            road.head = {1, 0, 0};
            // The centre of a ten by ten piece. Columns at 325 and 335 fill x from 320 to 340,
            // just between the two lots, and the four rows fill y from 290 to 330.
            const float x = 325.0f + 10.0f * static_cast<float>(column), y = 295.0f + 10.0f * static_cast<float>(row);
            road.place = {x, y, 0, 0};
            // Corners run round the square from its low corner, and the texture coordinates below
            // follow the same order, so index c means the same corner in both.
            const float corners[4][2] = {{x - 5, y - 5}, {x + 5, y - 5}, {x + 5, y + 5}, {x - 5, y + 5}};
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int c = 0; c < 4; ++c) {
                // Five floats a corner: x, y, z, u, v. Corner 3 starts at index 15 and ends at 19.
                road.corners[c * 5] = corners[c][0];
                road.corners[c * 5 + 1] = corners[c][1];
                // Slightly over the flat ground at 300, so that road and terrain do not share one
                // plane.
                road.corners[c * 5 + 2] = 300.05f;
                road.corners[c * 5 + 3] = uv[c][0];
                road.corners[c * 5 + 4] = uv[c][1];
            }
            road.roadType = 0x00000001;
            o.roads.push_back(road);
        }
    ts2::nhoodobjects::PlacedItem fountain;
    fountain.x = 380;
    fountain.y = 330;
    fountain.z = 300;
    fountain.look = {one(), one(), one(), one()};
    fountain.angle = 180;
    fountain.objectId = 0x3A0E0100;
    o.decorations.push_back(fountain);
    // A bridge over the shore in the east.
    ts2::nhoodobjects::BridgePiece bridge;
    // A bridge's position goes into the head words of its road as float bits. At x 450 the ground
    // is 288, below the sea at 290, and the bridge stands over both at 296.
    bridge.road.head = {std::bit_cast<std::uint32_t>(450.0f), std::bit_cast<std::uint32_t>(360.0f),
                        std::bit_cast<std::uint32_t>(296.0f)};
    bridge.model = 1;
    o.bridges.push_back(bridge);
    return o;
}

// Kind 1 makes appendValue write the integer member; kind and member must be set together, since
// the other members are ignored for that kind.
ts2::datatables::Value number(std::int32_t v) {
    ts2::datatables::Value value;
    value.kind = 1;
    value.integer = v;
    return value;
}

ts2::datatables::Value text(std::string t) {
    ts2::datatables::Value value;
    value.kind = 4;
    value.text = std::move(t);
    return value;
}

// One table that uses whole numbers, texts and a table within a table, whose key is a number while
// the outer keys are texts.
ts2::datatables::DataTables dataTables() {
    ts2::datatables::DataTables d;
    d.version = 1;
    ts2::datatables::Table visits;
    visits.id = 1;
    visits.name = "visits";
    visits.entries = {{text("last lot"), number(kLotNumber)}, {text("visits"), number(3)}};
    ts2::datatables::Value nested;
    nested.kind = 5;
    nested.entries = {{number(kHusband), text("welcomed")}};
    visits.entries.push_back({text("neighbors"), nested});
    d.tables.push_back(std::move(visits));
    return d;
}

std::vector<std::byte> dnaOf(const SampleSim& sim) {
    ts2::propertyset::PropertySet set;
    // Gene n's alleles under the keys n and 0x10000000 + n: hair, skin passed on, eyes, face
    // regions and skin shown.
    const std::pair<std::uint32_t, std::pair<const char*, const char*>> genes[] = {{1, {sim.hair, sim.hair}},
                                                                                   {2, {sim.skin, sim.skin}},
                                                                                   {3, {sim.eyes, sim.eyes}},
                                                                                   {5, {sim.faceRegions, ""}},
                                                                                   {6, {sim.skin, sim.skin}}};
    // Keys are written in decimal, so gene 1 goes under "1" and "268435457", the latter being
    // 0x10000000 + 1.
    for (const auto& [gene, alleles] : genes) {
        set.entries.push_back(textEntry(std::to_string(gene), alleles.first));
        set.entries.push_back(textEntry(std::to_string(0x10000000u + gene), alleles.second));
    }
    return ts2::propertyset::writeBinary(set);
}

std::filesystem::path neighborhoodFolder(const SampleInstall& s) { return s.saveFolder / "Neighborhoods" / "N001"; }

} // namespace

// Builds the package in memory and writes it once at the end. writeNeighborhoodView later appends
// the saved view and the waiting family to the file at the same path, so this has to run before
// it: the image here starts empty and holds none of those records.
void writeNeighborhood(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;

    ts2::str::TextList names;
    names.name = "N001";
    names.format = ts2::str::kFormatLanguages;
    names.entries = {{1, "Sample Valley", ""}, {1, "A quiet valley with one house and the couple who live in it.", ""}};
    image.put({kCatalogText, kLocal, 1, 0}, ts2::str::writeTextList(names));

    ts2::nhoodid::NeighborhoodId id;
    id.name = "N001";
    id.id = kNeighborhoodNumber;
    id.kind = 1; // primary
    image.put({ts2::nhoodid::kType, kLocal, 1, 0}, neighborhoodIdBytes(id));
    image.put({ts2::ngbh::kType, kLocal, 1, 0}, ts2::ngbh::writeNeighborhood(neighborhoodRecord()));
    // Stored under the link number that the husband's snack token carries, not under instance 1
    // like most records here.
    image.put({0x4F6FD33D, kLocal, kAutonomyArchiveLink, 0}, autonomyArchiveBytes());

    ts2::fami::Family family;
    family.homeLot = kLotNumber;
    family.currentLot = kLotNumber;
    family.funds = kSampleHouseholdFunds;
    family.lastSavedFunds = kSampleHouseholdFunds;
    // A family lists its members by the GUIDs of their character definitions.
    family.members = {kSims[0].guid, kSims[1].guid};
    image.put({ts2::fami::kType, kLocal, kFamilyNumber, 0}, ts2::fami::writeFamily(family));

    // The ties and the list of DNA instances grow in the loop below and are written after it, as
    // each of them is one record covering both Sims.
    ts2::famt::FamilyTies ties;
    std::vector<std::uint32_t> dnaInstances;
    for (const auto& sim : kSims) {
        image.put({ts2::sdsc::kType, kLocal, sim.id, 0}, ts2::ngbh::writeNeighbor(neighbor(sim)));
        image.put({ts2::swaf::kType, kLocal, sim.id, 0}, ts2::swaf::writeWantsAndFears(wantsOf(sim)));
        const std::vector<std::int32_t> values = {72, 55, 0x0003, 0, 0, 0, 0, 0, 9, 0, 0, 0};
        // The key packs the Sim whose feeling it is into the upper half and the other into the
        // lower: 0x00010002 for husband to wife, 0x00020001 for wife to husband. Each direction is
        // a record of its own.
        image.put({ts2::srel::kType, kLocal, (std::uint32_t(sim.id) << 16) | sim.partner, 0},
                  ts2::srel::writeRelationship(values));
        image.put({kDna, kLocal, sim.id, 0}, dnaOf(sim));
        // Kept beside the DNA record it points to, so that the index lists just the instances that
        // were put.
        dnaInstances.push_back(sim.id);
        ties.sims.push_back({static_cast<std::int16_t>(sim.id),
                             1,
                             {{ts2::famt::TieType::Spouse, static_cast<std::int16_t>(sim.partner)}}});
    }
    image.put({ts2::famt::kType, kLocal, 1, 0}, ts2::famt::writeFamilyTies(ties));
    image.put({ts2::ngbh::kDnaIndexType, kLocal, 1, 0}, ts2::ngbh::writeDnaIndex(dnaInstances));
    image.put({ts2::ngbh::kNextNeighborIdType, kLocal, 1, 0}, ts2::ngbh::writeNextNeighborId(3));
    image.put({ts2::datatables::kType, kLocal, 1, 0}, dataTablesBytes(dataTables()));
    image.put({ts2::lotdesc::kType, kLocal, kLotNumber, 0}, ts2::lotdesc::writeLotDescription(lotDescription()));
    image.put({ts2::lotdesc::kType, kLocal, kSecondLotNumber, 0},
              ts2::lotdesc::writeLotDescription(secondLotDescription()));
    // The terrain and the neighborhood's objects go under instance 0, unlike the other single
    // records around them.
    image.put({ts2::nhoodterrain::kType, kLocal, 0, 0}, terrainBytes(terrain()));
    image.put({ts2::nhoodobjects::kType, kLocal, 0, 0}, neighborhoodObjectsBytes(neighborhoodObjects()));

    const auto folder = neighborhoodFolder(s);
    writePackage(folder / "N001_Neighborhood.package", image);
    ts2::platform::writeFileAtomically(folder / "N001_Neighborhood.png", pngBytes(neighborhoodPicture()));
    std::filesystem::create_directories(folder / "Characters");
}

} // namespace sample

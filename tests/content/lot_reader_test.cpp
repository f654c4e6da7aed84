// Reading lot packages built from the record writers: what each part becomes, the
// problems of broken optional parts, the errors of required ones, and the objects put
// together from their tables and records.

#include "content/lot_reader.hpp"
#include "content_test_support.hpp"
#include "formats/cobject.hpp"
#include "formats/lot_info.hpp"
#include "formats/object_data.hpp"
#include "formats/word_groups.hpp"
#include "formats/xobj_fixture.hpp"
#include "formats/xobj_writer.hpp"
#include "lot_fixture.hpp"
#include "lot_package.hpp"
#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace ts2::content {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in LotProblem's own
// namespace, outside the unnamed one. Without it a failed comparison of problems wouldn't show the
// id and text in this form.
void PrintTo(const LotProblem& p, std::ostream* out) { *out << "{" << p.id << ", \"" << p.text << "\"}"; }

namespace {

using test::LotPackage;
using test::TempFolder;

// In the tests below a type entry of kind 0 asks for a kXobj record, one with flag bit 0 set for
// kXmto, and one of kind 2 for kPers.
constexpr std::uint32_t kXobj = 0x584F424A, kXmto = 0x584D544F, kPers = 0x50455253;

// A record header with a class name no reader takes.
std::vector<std::byte> broken() {
    test::ByteBuilder b;
    // The name's length byte is right, so a reader that expects such a header gets as far as the
    // name and fails there. An object record reader runs out of data instead.
    b.zeros(64).u32(0).u32(0).u8(4).raw("junk");
    return b.bytes;
}

// The flags apply to each entry. An empty list still makes a valid table with no entries.
std::vector<std::byte> objectTypes(std::vector<std::pair<std::uint16_t, std::uint16_t>> typeAndKind,
                                   std::uint32_t flags = 0) {
    objt::ObjectTypeTable t;
    for (const auto& [type, kind] : typeAndKind) {
        objt::ObjectTypeTable::Entry e;
        e.typeId = type;
        e.kind = kind;
        e.flags = flags;
        e.name = "type";
        t.entries.push_back(e);
    }
    return objt::writeObjectTypes(t);
}

// Each object is given as its id followed by its type id, so {211, 1} puts object 211 under type
// 1.
std::vector<std::byte> objectModule(std::vector<objm::ObjectModuleFull::Object> objects) {
    objm::ObjectModuleFull m;
    m.objects = std::move(objects);
    return objm::writeObjectModule(m);
}

// A version-216 record whose object data names the given id.
std::vector<std::byte> objectRecord(int kind, std::uint16_t id, std::int16_t marker = 0) {
    test::RecordFixture fixture;
    fixture.kind = kind;
    auto record = xobj::readObjectRecord(fixture.bytes(), 216, kind);
    // Field 0x0B has to repeat the object's id; a test passes another id here to provoke the
    // problem report.
    record.objectData[0x0B] = static_cast<std::int16_t>(id);
    // The marker tells apart two records of the same object, since it comes back unchanged after
    // reading.
    record.objectData[xobj::od::graphic] = marker;
    return xobj::writeObjectRecord(record, kind);
}

std::vector<std::byte> sceneObject(int kind, const std::string& name) {
    cobject::Record r;
    r.kind = kind;
    r.object.name = name;
    return cobject::writeRecord(r);
}

// The stored count is in groups of four words, so 12 words give 3. Pass a multiple of four, or the
// words left over are written without being counted.
std::vector<std::byte> wordGroups(std::vector<std::uint32_t> words) {
    test::ByteBuilder b;
    b.zeros(64).u32(lotrecords::kFourWordGroups).u32(1).u32(static_cast<std::uint32_t>(words.size() / 4));
    for (auto w : words) b.u32(w);
    return b.bytes;
}

// A lot of 8 × 8 tiles with build state and no object tables or records; it reads without
// problems, so tests add the one thing they are about.
LotPackage buildStateOnly() {
    auto lot = test::emptyLot(8);
    lot.wallLayerAsRead = {};
    LotPackage p;
    p.putBuildState(lot);
    return p;
}

TEST(LotReader, BuildStateWithoutObjects) {
    TempFolder folder;
    auto p = buildStateOnly();
    // Three groups of four. The second has 0 as its second word and the third ends in 5, and
    // neither gives a wall, which leaves {3, 4, 2} from the first.
    const std::vector<std::uint32_t> curved = {9, 3, 4, 2, 9, 0, 4, 2, 9, 3, 4, 5};
    p.put(lotrecords::kWordGroupsType, 1, wordGroups(curved));
    p.put(0x2DB5C0F4, 2, {});
    p.put(simi::kType, 1, simi::writeLotInfo(simi::ExactLotInfo{.randomSeed = 77}));
    // The one counted flat grid, and the fixed form under any other instance.
    p.put(lotrecords::kTileGridType, 23790,
          test::ByteBuilder()
              .zeros(64)
              .u32(lotrecords::kTileGridType)
              .u32(1)
              .u8(8)
              .raw("c2DArray")
              .u32(1)
              .u32(1)
              .u8(2)
              .u8(5)
              .u8(6)
              .bytes);
    p.put(lotrecords::kTileGridType, 15222,
          test::ByteBuilder()
              .zeros(64)
              .u32(lotrecords::kTileGridType)
              .u32(1)
              .u8(8)
              .raw("c2DArray")
              .u32(1)
              .u32(1)
              .u8(2)
              .u8(5)
              .bytes);
    const Lot lot = readLot(p.write(folder));
    // The message is evaluated only when the expectation fails, and then the list has a first
    // element.
    EXPECT_TRUE(lot.problems.empty()) << lot.problems.front().text;
    EXPECT_EQ(lot.worldBounds, (WorldBounds{0, 0, 0, 7, 7, 0}));
    EXPECT_TRUE(lot.wallGraph);
    EXPECT_EQ(lot.roomWallGraphs.size(), 2u);
    EXPECT_TRUE(lot.stageWallGraph);
    EXPECT_EQ(lot.wallGraphs.size(), 12u);
    EXPECT_EQ(lot.levelGrids.size(), 5u);
    EXPECT_EQ(lot.curvedPoolWalls, (std::vector<CurvedPoolWall>{{3, 4, 2}}));
    EXPECT_TRUE(lot.neighborRemapUnreadable);
    EXPECT_EQ(lot.randomSeed, 77u);
    EXPECT_EQ(lot.simulatorGlobals.size(), 60u);
    EXPECT_TRUE(lot.objects.empty());
    // Both grids are 1 × 1. Under 23790 the byte 2 counts the data bytes 5 and 6, and the cells
    // come back with 0xFF after them. Under 15222 the same 2 is already cell data, so two bytes
    // for one cell give bytesPerCell 2.
    EXPECT_EQ(lot.tileGrids.at(23790).cells, (std::vector<std::byte>{std::byte{5}, std::byte{6}, std::byte{0xFF}}));
    EXPECT_EQ(lot.tileGrids.at(15222).bytesPerCell, 2u); // no count byte in this form
}

// Absence and damage are kept apart: a part that isn't there leaves its member empty without a
// report, while a part that can't be read is reported, as the next test shows.
TEST(LotReader, MissingOptionalPartsAreNoProblems) {
    TempFolder folder;
    LotPackage p;
    p.put(kWorldBoundsType, 1, test::worldBoundsRecord({0, 0, 0, 7, 7, 0}));
    p.put(lotrecords::kWallGraphType, 5, lotrecords::writeWallGraph(test::emptyWallGraph(8)));
    const Lot lot = readLot(p.write(folder));
    EXPECT_TRUE(lot.problems.empty());
    EXPECT_TRUE(lot.wallGraph);
    EXPECT_EQ(lot.wallGraphs.size(), 1u); // no graph 24 to make the missing layers from
    EXPECT_TRUE(lot.levelGrids.empty());
    EXPECT_FALSE(lot.texturePaints);
    EXPECT_FALSE(lot.randomSeed);
    EXPECT_EQ(lot.storedLevelIndex(), -1);
}

// Covers the parts whose failure must not end the read. Each row adds a single unreadable record
// to a good package and expects a single problem, so a failure may not set off further reports.
TEST(LotReader, EachBrokenOptionalPartIsOneProblem) {
    struct Case {
        std::uint32_t type, instance;
        std::string prefix;
        // Rows that leave this out use broken(); the others bring bytes of their own that are too
        // short for their reader.
        std::vector<std::byte> bytes = broken();
    } cases[] = {
        {kWorldBoundsType, 1, "world bounds: "},
        {lotrecords::kWallGraphType, 24, "wall graph: "},
        {lotrecords::kWallGraphType, 26, "wall graph: "},
        {lotrecords::kWallGraphType, 28, "stage wall graph: "},
        {lotrecords::kWallLayerType, 4, "wall layer: "},
        {lotrecords::kWallLayerType, 18, "arch wall layer: "},
        {lotrecords::kWallLayerType, 29, "stage wall layer: "},
        {lotrecords::kStringMapType, 13, "pattern map: "},
        {lotrecords::kStringMapType, 30, "stage pattern map: "},
        {lotrecords::kLevelGridType, 9, "grid: "},
        {lotrecords::kLevelGridType, 12, "grid: "},
        {lotrecords::kTileGridType, 23790, "flat grid: "},
        {lotrecords::kLotTexturePaintsType, 1, "terrain textures: "},
        {lotrecords::kFencePostLayerType, 1, "fence posts: "},
        {simi::kType, 1, "simulator state: "},
        {lotrecords::kRoofsType, 1, "roofs: "},
        {lotrecords::kNeighborRemapType, 2, "neighbor remap: ", test::ByteBuilder().u32(2).bytes},
        {0xCC364C2A, 0x10002, "relationship: "},
        {0x3053CF74, 1, "data tables: ", test::ByteBuilder().u32(1).bytes},
        {cobject::kObjectClassId, 5, "scene object: "},
        {objm::kResourceType, 2, "object groups: "},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        auto p = buildStateOnly();
        // The broken resource comes first, so the good one of the same key is read after it.
        p.resources.insert(p.resources.begin(), {{c.type, 0, c.instance, 0}, c.bytes});
        const Lot lot = readLot(p.write(folder));
        // Asserted rather than expected because problems[0] is read next.
        ASSERT_EQ(lot.problems.size(), 1u) << c.prefix;
        EXPECT_EQ(lot.problems[0].id, c.instance);
        // rfind with position 0 tests whether the text starts with the prefix. The length check
        // after it makes sure the reader's own error follows.
        EXPECT_EQ(lot.problems[0].text.rfind(c.prefix, 0), 0u) << lot.problems[0].text;
        EXPECT_GT(lot.problems[0].text.size(), c.prefix.size());
    }
}

// Graph 22 is absent and graph 26 is present but unreadable. The first gets an empty graph. The
// second must stay out of wallGraphs, since putLotBuildData would otherwise write an empty graph
// over the stored one instead of refusing the save.
TEST(LotReader, BrokenLayerGraphGetsNoEmptyStandIn) {
    TempFolder folder;
    auto lot = test::emptyLot(8);
    lot.wallGraphs.erase(22);
    lot.wallGraphs.erase(26);
    LotPackage p;
    p.putBuildState(lot).put(lotrecords::kWallGraphType, 26, broken());
    const Lot read = readLot(p.write(folder));
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0], (LotProblem{26, "wall graph: cWallGraph: unexpected class name"}));
    EXPECT_FALSE(read.wallGraphs.count(26));
    ASSERT_TRUE(read.wallGraphs.count(22));
    EXPECT_TRUE(read.wallGraphs.at(22).nodes.empty());
}

// These failures end the read with an exception instead of a problem entry. The object tables are
// required only once something of the objects is there: buildStateOnly() reads with neither table,
// but a type table alone or a single object record is enough to demand both.
TEST(LotReader, RequiredPartsEndTheRead) {
    struct Case {
        const char* name;
        std::vector<test::RawResource> extra;
        std::string error;
    } cases[] = {
        {"broken lot wall graph",
         {{{lotrecords::kWallGraphType, 0, 5, 0}, broken()}},
         "cWallGraph: unexpected class name"},
        {"broken room wall graph",
         {{{lotrecords::kWallGraphType, 0, 6, 0}, broken()}},
         "cWallGraph: unexpected class name"},
        {"broken object types", {{{objt::kResourceType, 0, 1, 0}, broken()}}, ""},
        {"object types without a map",
         {{{objt::kResourceType, 0, 1, 0}, objectTypes({})}},
         "lot: missing object type table or object map"},
        {"records without tables",
         {{{kXobj, 0, 211, 0}, objectRecord(0, 211)}},
         "lot: missing object type table or object map"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        auto p = buildStateOnly();
        // Added at the end, so the good wall graph 5 has been put in first; the broken one after
        // it still ends the read.
        p.resources.insert(p.resources.end(), c.extra.begin(), c.extra.end());
        const auto path = p.write(folder);
        const std::string error = test::errorOf([&] { readLot(path); });
        // An empty error in a row means that any error will do and its wording isn't fixed.
        if (c.error.empty()) EXPECT_NE(error, "no error") << c.name;
        else EXPECT_EQ(error, c.error) << c.name;
    }
    TempFolder folder;
    EXPECT_NE(test::errorOf([&] { readLot(folder / "missing.package"); }), "no error");
}

// Walks each way from the object map to a record. Objects 211 and 212 load; 213 to 216 each fail
// at a different step and end up as problems, while the rest of the lot still reads.
TEST(LotReader, ObjectsFromTablesAndRecords) {
    TempFolder folder;
    auto p = buildStateOnly();
    // Type 1 has kind 0 and type 2 has kind 2. Type 9, which object 213 uses below, is left out.
    p.put(objt::kResourceType, 1, objectTypes({{1, 0}, {2, 2}}));
    p.put(objm::kResourceType, 1, objectModule({{211, 1}, {212, 1}, {213, 9}, {214, 2}, {215, 1}, {216, 1}, {216, 1}}));
    p.put(kXobj, 211, objectRecord(0, 211, 1)).put(kXobj, 211, objectRecord(0, 211, 2)); // the later one counts
    p.put(kXobj, 212, objectRecord(0, 999));                                             // wrong id in its data
    p.put(kXobj, 213, objectRecord(0, 213));                                             // its type is missing
    p.put(kXobj, 214, objectRecord(0, 214));                                             // a person needs "PERS"
    p.put(kXobj, 215, broken());
    p.put(kXobj, 300, objectRecord(0, 300)); // not in the map
    p.put(cobject::kObjectClassId, 211, sceneObject(2, "a person's record"));
    p.put(cobject::kObjectClassId, 212, sceneObject(0, "chair"));
    const Lot lot = readLot(p.write(folder));

    ASSERT_EQ(lot.objects.size(), 2u);
    EXPECT_EQ(lot.objects[0].id, 211u);
    EXPECT_EQ(lot.objects[0].recordType, kXobj);
    // Marker 2 belongs to the second record put for 211.
    EXPECT_EQ(lot.objects[0].record.objectData[xobj::od::graphic], 2);
    // The wrong id in its data is reported but doesn't keep 212 from loading, and it goes by the
    // id of the map.
    EXPECT_EQ(lot.objects[1].id, 212u);
    ASSERT_TRUE(lot.objects[1].typeEntry);
    EXPECT_EQ(lot.objects[1].typeEntry->typeId, 1);

    // The order is by id. Object 215 appears twice because its only record fails to read and is
    // then missing when the object is put together. Object 216 is listed twice in the map but
    // reported once. The unmapped 300 causes no problem and only adds to the skipped count.
    const std::vector<LotProblem> expected = {
        {212, "object data field 0x0B is not the object's id"},   {213, "object map points at a missing type"},
        {214, "no record of the type the object table asks for"}, {215, "BinaryReader: unexpected end of data"},
        {215, "no record of the type the object table asks for"}, {216, "listed object has no saved record"},
    };
    EXPECT_EQ(lot.problems, expected);
    // 213 (one record), 214 (the wrong type), 300 (not mapped), and the person record of 211.
    EXPECT_EQ(lot.skippedRecords, 4u);
    // The scene record has kind 2 while the type of 211 has kind 0, so its name isn't taken.
    EXPECT_FALSE(lot.objectNames.count(211));
    EXPECT_TRUE(lot.objectPositions.count(211)); // the position stays
    EXPECT_EQ(lot.objectNames.at(212), "chair");
}

// The type entry decides which record type is used, not which records happen to exist.
TEST(LotReader, RecordTypeFollowsTheTypeEntry) {
    TempFolder folder;
    auto p = buildStateOnly();
    p.put(objt::kResourceType, 1, objectTypes({{1, 0}}, 1)); // flag bit 0: "XMTO"
    p.put(objm::kResourceType, 1, objectModule({{211, 1}}));
    p.put(kXobj, 211, objectRecord(0, 211));
    const Lot only = readLot(p.write(folder));
    EXPECT_TRUE(only.objects.empty());
    // The kXobj record is there, but flag bit 0 asks for kXmto. It counts as skipped and the
    // object is reported as having no record.
    EXPECT_EQ(only.skippedRecords, 1u);
    EXPECT_EQ(only.problems, (std::vector<LotProblem>{{211, "no record of the type the object table asks for"}}));

    // The kXobj record stays in the package, so the second read has both and must pick this one.
    p.put(kXmto, 211, objectRecord(1, 211));
    const Lot both = readLot(p.write(folder, "other.package"));
    ASSERT_EQ(both.objects.size(), 1u);
    EXPECT_EQ(both.objects[0].recordType, kXmto);

    LotPackage persons = buildStateOnly();
    persons.put(objt::kResourceType, 1, objectTypes({{1, 2}}));
    persons.put(objm::kResourceType, 1, objectModule({{211, 1}}));
    persons.put(kPers, 211, objectRecord(2, 211));
    // Kind 2 matches the type's kind here, so the name is kept, unlike for object 211 in the test
    // before.
    persons.put(cobject::kObjectClassId, 211, sceneObject(2, "sim"));
    const Lot sims = readLot(persons.write(folder, "sims.package"));
    ASSERT_EQ(sims.objects.size(), 1u);
    EXPECT_EQ(sims.objects[0].recordType, kPers);
    EXPECT_EQ(sims.objectNames.at(211), "sim");
}

// readLotGround reports a broken lot wall graph as a problem and goes on to the next one, where
// readLot would end the read. Parts outside the ground, such as the world bounds and the layer
// graphs, stay empty although the package has them.
TEST(LotReader, GroundReadTakesOnlyTheGroundParts) {
    TempFolder folder;
    auto p = buildStateOnly();
    p.resources.insert(p.resources.begin(), {{lotrecords::kWallGraphType, 0, 5, 0}, broken()});
    p.put(lotrecords::kWordGroupsType, 1, wordGroups({0, 1, 1, 0}));
    const auto path = p.write(folder);
    const Lot ground = readLotGround(path);
    ASSERT_EQ(ground.problems.size(), 1u);
    EXPECT_EQ(ground.problems[0], (LotProblem{5, "ground: cWallGraph: unexpected class name"}));
    EXPECT_TRUE(ground.wallGraph); // the good graph after the broken one
    EXPECT_TRUE(ground.wallGraphs.empty());
    EXPECT_EQ(ground.levelGrids.size(), 1u); // only grid 0 of 0, 1 and 21 is there
    EXPECT_EQ(ground.curvedPoolWalls.size(), 1u);
    EXPECT_FALSE(ground.worldBounds);
}

TEST(LotReaderRecords, WorldBoundsAndCurvedPoolWalls) {
    const auto bytes = test::worldBoundsRecord({1, 2, -1, 60, 61, 4});
    EXPECT_EQ(readWorldBounds(bytes), (WorldBounds{1, 2, -1, 60, 61, 4}));
    auto wrongName = bytes;
    // The name begins after 64 + 4 + 4 + 1 = 73 bytes, so this replaces its first letter and
    // leaves the length right.
    wrongName[73] = std::byte{'x'};
    EXPECT_EQ(test::errorOf([&] { readWorldBounds(wrongName); }), "cWorldDB: unexpected class name");
    // 40 bytes end inside the leading zeros. The 90 bytes tried next end inside the third number,
    // which starts at 81 + 8 = 89.
    EXPECT_EQ(test::errorOf([&] { readWorldBounds(std::span(bytes).first(40)); }),
              "BinaryReader: unexpected end of data");
    EXPECT_EQ(test::errorOf([&] { readWorldBounds(std::span(bytes).first(90)); }),
              "BinaryReader: unexpected end of data");

    // 255 is still accepted as the second word and 256 isn't. The last group has fitting second
    // and third words but ends in 3, so it gives no wall.
    EXPECT_EQ(curvedPoolWallsOf(wordGroups({9, 255, 1, 6, 9, 256, 1, 0, 9, 1, 1, 3})),
              (std::vector<CurvedPoolWall>{{255, 1, 6}}));
    // An unreadable record gives an empty list here, while readWorldBounds throws.
    EXPECT_TRUE(curvedPoolWallsOf(broken()).empty());
}

// Zeroes the index of a written package while its record data stays in the file. The read must not
// throw, although the lot wall graph can't be found any more, and the log has to tell this apart
// from a lot that really is empty.
TEST(LotReader, AZeroedIndexLoadsEmptyWithAWarning) {
    TempFolder folder;
    LotPackage p;
    p.put(kWorldBoundsType, 1, test::worldBoundsRecord({0, 0, 0, 7, 7, 0}));
    p.put(lotrecords::kWallGraphType, 5, lotrecords::writeWallGraph(test::emptyWallGraph(8)));
    const auto path = p.write(folder, "N001_Lot7.package");
    // The index's bytes zeroed where they lie (its offset and size are header words 10 and 11).
    auto bytes = test::readFile(path);
    std::uint32_t offset = 0, size = 0;
    std::memcpy(&offset, bytes.data() + 40, 4);
    std::memcpy(&size, bytes.data() + 44, 4);
    // Widened to 64 bits so that the sum of two 32-bit values can't wrap and pass the check; the
    // fill below relies on the range lying inside the file.
    ASSERT_LE(std::uint64_t{offset} + size, bytes.size());
    std::fill(bytes.begin() + offset, bytes.begin() + offset + size, std::byte{0});
    test::writeFile(path, bytes);
    const Lot lot = readLot(path);
    EXPECT_FALSE(lot.wallGraph);
    // The count of 2 matches the two records put above, and the file name given to write() appears
    // in the message, so changing either means changing this text.
    EXPECT_NE(test::recentLog().find("warning: lot N001_Lot7.package: its package's index holds 2 zeroed entries: "
                                     "the lot loads empty"),
              std::string::npos);
}

} // namespace
} // namespace ts2::content

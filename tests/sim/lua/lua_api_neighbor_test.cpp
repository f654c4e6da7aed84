// Neighbors, relationships, cached neighbors and the Sims on the lot for scripts.

#include "../sim_test_support.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/vm/vm_types.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

using ts2::sim::LuaRuntime;
using ts2::sim::lua_detail::ScriptCall;

// Runs scripts against a World built from a saved neighborhood and checks neighbors, families,
// weather, persons, lots and neighborhood lists. The fixture supplies three neighbors, family 2
// and one Sim with a queued interaction; the two Neighborhood tests build their own worlds. Script
// writes go into the World, which answers ahead of the saved neighborhood and leaves it unchanged.
// Since the World outlives each run, later checks in a test see the writes of earlier ones.
struct Fixture {
    LuaRuntime rt;
    ts2::sim::World world;
    std::int16_t sim = 0;
    ts2::sim::CodeSource* code = nullptr;
    Fixture() {
        auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
        // The top bit is set on purpose, so the GUID turns negative wherever it is read as a
        // signed number.
        hood->neighbors[4].guid = 0x80000001;
        hood->neighbors[4].personData.assign(240, 0);
        hood->neighbors[4].personData[7] = 77;
        hood->neighbors[4].personData[235] = 5;
        hood->neighbors[8].guid = 0x22;
        hood->relationships[{4, 8}] = {10, 20};
        hood->neighbors[9].guid = 0x33;
        hood->familyLot[2] = 11;
        hood->familySecondLot[2] = 12;
        hood->familyFunds[2] = 500;
        // Members are listed by GUID. Besides neighbors 8, 4 and 9 there is an empty slot and a
        // GUID that no neighbor has, so the raw count and the resolved list differ.
        hood->familyMembers[2] = {0x22, 0, 0x99, static_cast<std::int32_t>(0x80000001), 0x33};
        world.savedNeighborhood = hood;
        ts2::sim::ObjectType person;
        person.words.assign(16, 0);
        person.words[9] = 2;
        // The GUID is split over two words, low half in 14 and high half in 15, giving 0x12345678.
        person.words[14] = 0x5678;
        person.words[15] = 0x1234;
        sim = world.newObject(1, person, 0)->id;
        // Neighbor 9 is in the family but detached, which keeps it out of getMembers.
        world.detachedNeighbors.insert(9);
        ts2::sim::QueuedInteraction q;
        q.target = 12;
        q.number = 3;
        world.object(sim)->queue.push_back(q);
    }
    ScriptCall run(const std::string& text) {
        ScriptCall c;
        c.world = &world;
        // Null unless a test sets code first. The pointer is borrowed, so the source must live as
        // long as the runs that use it.
        c.codeSource = code;
        // The same rooms are open to every object, which is enough to test membership.
        c.accessibleRooms = [](std::int16_t) { return std::set<std::int16_t>{2, 5}; };
        rt.runText(text, text, c);
        return c;
    }
    bool check(const std::string& expr) {
        const auto c = run("SetScriptReturnValue(" + expr + ")");
        EXPECT_EQ(c.errorText, "") << expr;
        EXPECT_EQ(c.errorCode, 0) << expr;
        return c.returnValue;
    }
};

TEST(LuaApiNeighbor, NeighborsAndRelationships) {
    Fixture fx;
    // A negative data index reads 0, while index 11 in the rows below stops with an error.
    EXPECT_TRUE(fx.check("GetNeighborPersonData(4, 7) == 77 and GetNeighborData(4, -3) == 0"));
    // Only the direction 4 to 8 is saved, so asking from 8 to 4 finds no relationship and answers
    // false.
    EXPECT_TRUE(fx.check("GetNeighborRelationship(4, 8, 1) == 20 and GetNeighborRelationship(8, 4, 5) == false"));
    // Order matters: passing true creates the missing relationship, so the second call, without
    // it, now reads 0 instead of false.
    EXPECT_TRUE(fx.check("GetNeighborRelationship(8, 4, 5, true) == 0 and GetNeighborRelationship(8, 4, 5) == 0"));
    EXPECT_TRUE(fx.check("GetNeighborRelationship(8, 4, -1, true) == nil"));
    // The saved relationship has two values; writing index 2 lengthens the world's copy to three.
    EXPECT_TRUE(fx.check(
        "(function() SetNeighborRelationship(4, 8, 2, -40) return GetNeighborRelationship(4, 8, 2) == -40 end)()"));
    // The saved neighborhood still has its two values, so the write went to the world's copy
    // alone.
    EXPECT_EQ(fx.world.savedNeighborhood->relationships.at({4, 8}).size(), 2u);
    EXPECT_EQ(fx.world.neighborRelationships.at({4, 8}), (std::vector<std::int16_t>{10, 20, -40}));
    // The write lands in the world's cache, and CachedNeighbor below reads 9 from there although
    // the saved word is still 77.
    fx.run("SetNeighborPersonData(4, 7, 9)");
    EXPECT_EQ(fx.world.neighborPersonDataCache.at(4)[7], 9);
    EXPECT_TRUE(
        fx.check("CachedNeighbor.new(4):getPersonData(7) == 9 and CachedNeighbor.new(4):getPersonData(231) == 0"));
    // 0x80000001 read as signed: 2147483649 - 2^32 = -2147483647.
    EXPECT_TRUE(fx.check("CachedNeighbor.new(4):getGUID() == -2147483647"));
    // Unknown neighbors stop with 55. Index 999 lies beyond the 240 words of neighbor 4, and queue
    // index 1 lies beyond the single queued interaction.
    const std::pair<std::string, std::uint16_t> rows[] = {
        {"GetNeighborPersonData(5, 1)", 55},
        {"GetNeighborPersonData(4, 999)", 33},
        {"GetNeighborData(4, 11)", 20},
        {"GetNeighborRelationship(4, 10, 0)", 55},
        {"CachedNeighbor.new(10)", 55},
        {"CachedPerson.new(99)", 28},
        {"CachedPerson.new(" + std::to_string(fx.sim) + "):getQueuedInteractionId(1)", 155},
    };
    for (const auto& [text, code] : rows) EXPECT_EQ(fx.run(text).errorCode, code) << text;
    ScriptCall none;
    EXPECT_FALSE(fx.rt.runText("nohood", "GetNeighborRelationship(4, 8, 0)", none));
    // Without a world the run ends as unsupported with a reason, not with one of the error codes
    // above.
    EXPECT_EQ(none.unsupportedName, "GetNeighborRelationship without a neighborhood");
}

TEST(LuaApiNeighbor, CachedFamily) {
    Fixture fx;
    // getNumMembers counts all five slots, while getMembers returns only GUIDs that lead to an
    // attached neighbor, in slot order: 0x22 is 8 and 0x80000001 is 4. A lot that was never set
    // reads 0.
    EXPECT_TRUE(fx.check("(function() local f = CachedFamily.new(2) return f:getId() == 2 and f:getLotId() == 11 and "
                         "f:getCurrentLotId() == 12 and f:getVacationLotId() == 0 and f:getNumMembers() == 5 and "
                         "table.concat(f:getMembers(), ',') == '8,4' and f:getLastSavedFunds() == 500 end)()"));
    EXPECT_EQ(fx.run("CachedFamily.new(-1)").errorCode, 154);
    EXPECT_EQ(fx.run("CachedFamily.new(3)").errorCode, 154);
    // Reported as unsupported even when called without a family, so the name is recorded before
    // any argument matters.
    EXPECT_EQ(fx.run("CachedFamily.getName()").unsupportedName, "CachedFamily:getName");
}

TEST(LuaApiNeighbor, OutfitProperties) {
    Fixture fx;
    ts2::test::MemoryCodeSource code;
    code.ages[0x7F002000] = {{"haircolor", "00000003-0000-0000-0000-000000000000"}, {"skincolor", "pink"}};
    // Ties the group to the GUID of neighbor 4, which is how the outfit properties above are found
    // for it.
    code.define(0x7F002000, 0x80000001, {});
    fx.code = &code;
    auto run = [&](const std::string& text) { return fx.run(text); };
    const auto c =
        run("local n = CachedNeighbor.new(4) SetScriptReturnValue(n:getOutfitProperty(0, 0) == 4 and "
            "n:getOutfitProperty(0, 1) == 1 and n:getOutfitProperty(0, 2) == 1 and n:getOutfitProperty(0, 8) == 0)");
    EXPECT_TRUE(c.returnValue) << c.errorText;
    // Property 5 cannot be answered from the code source, so without the world's callback it is
    // reported with its number.
    EXPECT_EQ(run("CachedNeighbor.new(4):getOutfitProperty(0, 5)").unsupportedName,
              "CachedNeighbor:getOutfitProperty 5");
    // The made-up answer encodes its arguments, so 25 shows that outfit 2 and property 5 arrived
    // in the right places.
    fx.world.outfitProperty = [](const auto&, std::int16_t, std::int32_t outfit, std::uint16_t p) {
        return std::optional<std::int16_t>(static_cast<std::int16_t>(outfit * 10 + p));
    };
    EXPECT_TRUE(run("SetScriptReturnValue(CachedNeighbor.new(4):getOutfitProperty(2, 5) == 25)").returnValue);
}

TEST(LuaApiNeighbor, WeatherAndFunds) {
    Fixture fx;
    // Setters and getters share the world's weather record. -1 survives because the fields are
    // signed, and untouched fields read 0 or false.
    EXPECT_TRUE(fx.check("(function() local w = WeatherInfo.new() w:setSeason(2) w:setPondFrozenState(-1) "
                         "return w:getSeason() == 2 and w:getPondFrozenState() == -1 and w:getTemperature() == 0 and "
                         "w:isCameraIndoors() == false end)()"));
    EXPECT_EQ(fx.world.weatherRecord[0], 2);
    EXPECT_EQ(fx.world.weatherRecord[10], -1);
    ScriptCall none;
    // Without a world the weather reads 0 and the script still succeeds.
    EXPECT_TRUE(fx.rt.runText("noWorld", "SetScriptReturnValue(WeatherInfo.new():getSeason() == 0)", none));
    EXPECT_TRUE(none.returnValue);
    // Funds held by the world win over the 500 in the saved neighborhood.
    fx.world.familyFunds[2] = 75;
    EXPECT_TRUE(fx.check("CachedFamily.new(2):getLastSavedFunds() == 75"));
}

TEST(LuaApiNeighbor, CachedPerson) {
    Fixture fx;
    // Each use of this text builds a new CachedPerson, so what one of them reads must come from
    // the World.
    const std::string p = "CachedPerson.new(" + std::to_string(fx.sim) + ")";
    EXPECT_TRUE(fx.check(p + ":getGUID() == 305419896 and " + p + ":getNumQueuedInteractions() == 1"));
    EXPECT_TRUE(fx.check(p + ":getQueuedInteractionId(0) == 3 and " + p + ":getQueuedInteractionObjectId(0) == 12"));
    // 65541 is 65536 + 5. Cut to 16 bits it would pass as room 5, so the room number must be
    // checked at full width.
    EXPECT_TRUE(fx.check(p + ":isAccessibleRoom(5) and not " + p + ":isAccessibleRoom(3) and not " + p +
                         ":isAccessibleRoom(65541)"));
    // 255 can be written and read back, while 256 is past the end and reads 0 without an error.
    EXPECT_TRUE(
        fx.check("(function() local q = " + p +
                 " q:setPersonData(255, 4) return q:getPersonData(255) == 4 and q:getPersonData(256) == 0 end)()"));
    // Friends needed for the next career level, less what the Sim's inventory already counts.
    ts2::test::MemoryCodeSource code;
    code.define(0x7F001000, 0x00020001, {});
    // The table belongs to the group defined for GUID 0x00020001 just above.
    code.constantTables[{0x7F001000, 0x1003}] = {0, 1, 3, 5};
    auto* data = fx.world.object(fx.sim)->personData();
    // Words 89 and 90 hold 1 and 2, the low and high halves of that GUID. Word 31 holds 4, the
    // number of the inventory filled below.
    data[89] = 1;
    data[90] = 2;
    data[57] = 1;
    data[31] = 4;
    auto& tokens = fx.world.inventory(3, 4)->secondTokens;
    tokens.resize(3);
    tokens[0].guid = 0x74BF3B69;
    tokens[1].guid = 0x53FEA775;
    tokens[1].properties = {1, 1, 2};
    tokens[2].guid = 0x74BF3B69;
    // This token has the same GUID as the first and differs only in its flags.
    tokens[2].flags = 1;
    ScriptCall c;
    c.world = &fx.world;
    c.codeSource = &code;
    const std::string text = "SetScriptReturnValue(" + p + ":getFriendsRequiredForPromtion() == 2)";
    EXPECT_TRUE(fx.rt.runText(text, text, c)) << c.errorText;
    EXPECT_TRUE(c.returnValue);
}

TEST(LuaApiNeighbor, NamesCollectiblesAndQueuedAdvertising) {
    Fixture fx;
    ts2::test::MemoryCodeSource code;
    auto words = ts2::test::objectWords();
    // Word 41 holds the key of the catalog text, so both definitions look up entry 7 in their own
    // group.
    words[41] = 7;
    code.define(0x7F002000, 0x80000001, words);
    code.define(0x7F002100, 0x22, words);
    code.catalogTexts[{0x7F002000, 7}] = {"Ann", "", ""};
    // The full name joins the first and third texts with a space. With an empty third text, as for
    // Ann, no space is added.
    code.catalogTexts[{0x7F002100, 7}] = {"Bob", "", "Lee"};
    // An object whose interaction 3 advertises motive 3 to the Sim's age group.
    auto tableWords = ts2::test::objectWords();
    // Word 7 names the interaction table, matching the key {0x7F003000, 5} under which it is
    // stored.
    tableWords[7] = 5;
    auto* fridge = fx.world.newObject(0x7F003000, ts2::sim::ObjectType{"fridge", tableWords}, 0);
    auto* sim = fx.world.object(fx.sim);
    // Redirects the interaction queued by the fixture, whose number 3 stays as it was.
    sim->queue[0].target = fridge->id;
    auto table = std::make_shared<ts2::ttab::InteractionTable>();
    table->interactions.resize(1);
    // The queued number is matched with this index and not with the position in the list, which is
    // 0.
    table->interactions[0].index = 3;
    auto& ads = table->interactions[0].advertisements;
    // One row for each age group up to the Sim's own, with 16 motives each, so back() is the row
    // for this Sim.
    ads.resize(std::size_t(sim->adAgeGroup()) + 1, std::vector<ts2::ttab::Advertisement>(16));
    ads.back()[3].second = 40;
    code.tables[{0x7F003000, 5}] = table;
    fx.code = &code;
    auto run = [&](const std::string& text) { return fx.run(text); };
    const std::string p = "CachedPerson.new(" + std::to_string(fx.sim) + ")";
    // Motives 0 and 10 have no advertisement and 16 is past the end of the row; all three answer
    // false. The unlock calls must all return true, and their effect is checked in the bits below.
    const auto c =
        run("SetScriptReturnValue(CachedNeighbor.new(4):getFullName() == 'Ann' and "
            "CachedNeighbor.new(8):getFullName() == 'Bob Lee' and CachedNeighbor.new(9):getFullName() == '' and " +
            p + ":isQueuedObjAdvertisingForX(3) and not " + p + ":isQueuedObjAdvertisingForX(0) and not " + p +
            ":isQueuedObjAdvertisingForX(10) and not " + p + ":isQueuedObjAdvertisingForX(16) and " + p +
            ":unlockVacationCollectible(32) and " + p + ":unlockVacationCollectible(33) and " + p +
            ":unlockVacationCollectible(0))");
    EXPECT_TRUE(c.returnValue) << c.errorText;
    // Collectibles count from 1, with 32 to a word: number 32 is bit 31 of the first word.
    EXPECT_EQ(sim->collectibles[0], 0x80000000u);
    // Number 33 is bit 0 of the second word, and number 0 wraps round to bit 31 of the same word,
    // so together they give 0x80000001.
    EXPECT_EQ(sim->collectibles[1], 0x80000001u);
    fx.code = nullptr;
    EXPECT_TRUE(fx.check("CachedNeighbor.new(8):getFullName() == ''")); // no code source: no names
    // Word 186 makes the Sim a pet, for which the question is reported as unsupported instead of
    // answered.
    sim->personData()[186] = 1;
    EXPECT_EQ(run(p + ":isQueuedObjAdvertisingForX(3)").unsupportedName,
              "CachedPerson:isQueuedObjAdvertisingForX for a pet");
}

TEST(LuaApiNeighborhood, LotsAndApartments) {
    ts2::sim::LuaRuntime rt;
    ts2::sim::World world;
    auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
    // Pairs of lot number and lot type. Type 8 serves here as a base lot and type 9 as an
    // apartment; the others are neither.
    hood->describedLots = {{10, 8}, {11, 9}, {12, 9}, {13, 3}, {14, 10}};
    hood->lotValuesA = {{10, 55}};
    // Lot 11 is based on lot 10, while lot 12 has no base on purpose.
    hood->lotValuesB = {{11, 10}};
    // The columns of an entry are linked lot, family, control room and roommate, each read by its
    // own call.
    hood->lotEntries[10] = {{100, 200, 300, 400}, {101, 201, 301, 401}, {102, 202, 302, 402}};
    // A chain of apartments, each based on the next, ending at a base lot.
    for (std::int32_t lot = 20; lot < 37; ++lot) {
        // Lots 20 to 36 form the chain and 37 ends it. Lot 22 is 15 steps from the base and lot 20
        // is 17 steps, which puts them on either side of the search limit.
        hood->describedLots[lot] = 9;
        hood->lotValuesB[lot] = lot + 1;
    }
    hood->describedLots[37] = 8;
    hood->lotEntries[37] = {{900, 0, 0, 0}};
    hood->neighbors[8].guid = 0x22;
    hood->neighbors[8].personData.assign(100, 0);
    hood->neighbors[8].personData[61] = 7;
    world.savedNeighborhood = hood;
    world.lotNumber = 13;
    auto words = ts2::test::objectWords();
    words[75] = 204;
    auto* door = world.newObject(1, ts2::sim::ObjectType{"door", words}, 0);
    door->objectData[ts2::sim::od::objectKind] = 26;
    door->attributes.assign(17, 0);
    // The same family number, 7, is in word 61 of neighbor 8, and this match makes the door that
    // neighbor's.
    door->attributes[13] = 7;
    auto* resident = world.newObject(1, ts2::sim::ObjectType{"sim", ts2::test::personWords()}, 0);
    resident->personData()[32] = 8;
    auto* roommate = world.newObject(1, ts2::sim::ObjectType{"sim", ts2::test::personWords()}, 0);
    // Bit 0x800 of word 84 marks a roommate; the other Sim lacks it.
    roommate->personData()[84] = 0x800;
    auto run = [&](const std::string& text) {
        ScriptCall c;
        c.world = &world;
        rt.runText(text, text, c);
        return c;
    };
    // Only the error text is checked here. A run stopped by a code still shows up, as returnValue
    // is then not set to true.
    auto check = [&](const std::string& expr) {
        const auto c = run("local n = Neighborhood.new() SetScriptReturnValue(" + expr + ")");
        EXPECT_EQ(c.errorText, "") << expr;
        return c.returnValue;
    };
    const std::string d = std::to_string(door->id), r = std::to_string(resident->id), m = std::to_string(roommate->id);
    // Missing values read as 0: lot 11 has no owner and lot 12 no base. The current lot 13, of
    // type 3, has witch lot type 0.
    EXPECT_TRUE(check("n:getLotOwner(10) == 55 and n:getLotOwner(11) == 0 and n:getAptBaseLot(11) == 10 and "
                      "n:getAptBaseLot(12) == 0 and n:getWitchLotType() == 0"));
    // These lists count from 0, unlike usual Lua tables. Lot 11 has no entries of its own and
    // answers with those of its base, lot 10.
    EXPECT_TRUE(check("n:getApartmentLinkedLots(11)[0] == 100 and n:getApartmentLinkedLots(11)[2] == 102 and "
                      "n:getApartmentLinkedLots(11)[3] == nil and n:getApartmentLinkedFamilies(10)[1] == 201 and "
                      "n:getApartmentLinkedControlRooms(11)[2] == 302 and n:getRoommateId(10)[0] == 400"));
    // Lot 12 has no base and 13 is no apartment, so both give empty tables. Lot 22 still reaches
    // lot 37, but from lot 20 the search gives up and finds nothing.
    EXPECT_TRUE(check("next(n:getApartmentLinkedLots(12)) == nil and next(n:getApartmentLinkedLots(13)) == nil and "
                      "n:getApartmentLinkedLots(22)[0] == 900 and next(n:getApartmentLinkedLots(20)) == nil"));
    // Apartment questions answer no off an apartment lot.
    EXPECT_TRUE(check("not n:isApartmentDoor(" + d + ") and not n:isApartmentResident(" + r + ") and n:isRoommate(" +
                      m + ") and not n:isRoommate(" + r + ") and not n:isNeighborsApartment(8, " + d +
                      ") and n:getNIDsApartment(8) == 0"));
    // Turns the current lot into an apartment lot. The same questions as above are asked again, so
    // the changed answers come from this byte alone.
    world.lotByte = 8;
    EXPECT_TRUE(check("n:isApartmentDoor(" + d + ") and not n:isApartmentDoor(" + r + ") and n:isApartmentResident(" +
                      r + ") and not n:isApartmentResident(" + m + ") and n:isNeighborsApartment(8, " + d +
                      ") and not n:isNeighborsApartment(9, " + d + ") and n:getNIDsApartment(8) == " + d));
    // A door of a family numbered from 32000 opens only for the neighbor it names.
    door->attributes[13] = 32001;
    // The family numbers match again, yet the door stays closed until its attribute 15 names
    // neighbor 8.
    hood->neighbors[8].personData[61] = 32001;
    EXPECT_TRUE(check("not n:isNeighborsApartment(8, " + d + ")"));
    door->attributes[15] = 8;
    EXPECT_TRUE(check("n:isNeighborsApartment(8, " + d + ")"));
    const std::pair<std::string, std::uint16_t> failures[] = {
        {"n:getApartmentLinkedLots(99)", 155}, {"n:getLotOwner(99)", 155}, {"n:getAptBaseLot(99)", 155}};
    for (const auto& [text, code] : failures)
        EXPECT_EQ(run("local n = Neighborhood.new() " + text).errorCode, code) << text;
    // A stop's text reaches Lua as the error value; the call keeps only the code.
    const auto stopText = [&](const std::string& call, const std::string& text) {
        // pcall catches the stop, so the script ends normally and can compare the message.
        return check("(function() local ok, e = pcall(function() return n:" + call + " end) return e == '" + text +
                     "' end)()");
    };
    EXPECT_TRUE(stopText("getApartmentLinkedLots(99)", "Lot with id 99 does not exist!"));
    // One attribute fewer than the 17 set up above, and the question stops with 6 instead of
    // answering. This comes after the checks that need the whole door.
    door->attributes.resize(16);
    EXPECT_EQ(run("Neighborhood.new():isNeighborsApartment(8, " + d + ")").errorCode, 6);
    // The door's id is still in d, but a removed object can no longer be found by it.
    world.markRemoved(*door);
    EXPECT_TRUE(stopText("isNeighborsApartment(8, " + d + ")", "Could not find object: " + d));
    // Lot 14 has type 10, which is reported as unsupported, whereas type 3 gave 0.
    world.lotNumber = 14;
    EXPECT_EQ(run("Neighborhood.new():getWitchLotType()").unsupportedName,
              "Neighborhood:getWitchLotType on a lot of type 10");
    // With no current lot the lookup uses lot id 0, which does not exist.
    world.lotNumber.reset();
    EXPECT_TRUE(stopText("getWitchLotType()", "Lot with id 0 does not exist!"));
}

TEST(LuaApiNeighborhood, NeighborhoodsOfAKind) {
    ts2::sim::LuaRuntime rt;
    ts2::sim::World world;
    auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
    auto ids = std::make_shared<std::map<std::int32_t, ts2::nhoodid::NeighborhoodId>>();
    // Each row gives id, name, kind, second text and kind code. Record 4 differs from the others
    // in its name, which is what the counts below must respect.
    const std::tuple<std::int32_t, const char*, std::uint32_t, const char*, std::uint32_t> hoods[] = {
        {1, "N001", 1, "a", 0},
        {2, "N001", 2, "b", 1},
        {3, "N001", 2, "c", 2},
        {4, "N002", 2, "d", 1},
        {5, "N001", 3, "", 2}};
    for (const auto& [id, name, kind, second, code] : hoods) {
        auto& record = (*ids)[id];
        record.name = name;
        record.kind = kind;
        record.secondText = second;
        record.kindCode = code;
    }
    hood->neighborhoodIds = ids;
    // The current neighborhood is record 2, so its name N001 decides which records belong
    // together.
    hood->ownNeighborhoodId = 2;
    world.savedNeighborhood = hood;
    // 'university' finds records 2 and 3 but not 4, whose name is N002. The extra argument 1 is
    // compared with the kind code and leaves only record 2. Passing nil counts the same as
    // 'unknown'.
    const std::pair<std::string, int> rows[] = {{"'unknown'", 3}, {"'university'", 2}, {"'university', 1", 1},
                                                {"nil", 3},       {"'downtown'", 0},   {"'primary', 0", 1}};
    for (const auto& [args, count] : rows) {
        ScriptCall c;
        c.world = &world;
        const std::string text = "SetScriptReturnValue(NeighborhoodManager.new():getNumNeighborhoodsOfType(" + args +
                                 ") == " + std::to_string(count) + ")";
        rt.runText(text, text, c);
        EXPECT_TRUE(c.returnValue) << args << c.errorText;
    }
    // Without a world or a current neighborhood: none, and no list of ids.
    ScriptCall none;
    const std::string text =
        "local m = NeighborhoodManager.new() SetScriptReturnValue(m:getNumNeighborhoodsOfType('unknown') == 0 "
        "and next(m:getNeighborhoodIds()) == nil)";
    EXPECT_TRUE(rt.runText(text, text, none)) << none.errorText;
    EXPECT_TRUE(none.returnValue);
}

} // namespace

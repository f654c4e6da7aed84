// Neighbors, relationships, cached neighbors and the Sims on the lot for scripts.

#include "sim/lua_call.hpp"
#include "sim_test_support.hpp"
#include "sim/lua_runtime.hpp"
#include "sim/vm_types.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ts2::sim::LuaRuntime;
using ts2::sim::lua_detail::ScriptCall;

struct Fixture {
    LuaRuntime rt;
    ts2::sim::World world;
    std::int16_t sim = 0;
    Fixture() {
        auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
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
        hood->familyMembers[2] = {0x22, 0, 0x99, static_cast<std::int32_t>(0x80000001), 0x33};
        world.savedNeighborhood = hood;
        ts2::sim::ObjectType person;
        person.words.assign(16, 0);
        person.words[9] = 2;
        person.words[14] = 0x5678;
        person.words[15] = 0x1234;
        sim = world.newObject(1, person, 0)->id;
        world.detachedNeighbors.insert(9);
        ts2::sim::QueuedInteraction q;
        q.target = 12;
        q.number = 3;
        world.object(sim)->queue.push_back(q);
    }
    ScriptCall run(const std::string& text) {
        ScriptCall c;
        c.world = &world;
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
    EXPECT_TRUE(fx.check("GetNeighborPersonData(4, 7) == 77 and GetNeighborData(4, -3) == 0"));
    EXPECT_TRUE(fx.check("GetNeighborRelationship(4, 8, 1) == 20 and GetNeighborRelationship(8, 4, 5) == false"));
    EXPECT_TRUE(fx.check("GetNeighborRelationship(8, 4, 5, true) == 0 and GetNeighborRelationship(8, 4, 5) == 0"));
    EXPECT_TRUE(fx.check("GetNeighborRelationship(8, 4, -1, true) == nil"));
    EXPECT_TRUE(fx.check("(function() SetNeighborRelationship(4, 8, 2, -40) return GetNeighborRelationship(4, 8, 2) == -40 end)()"));
    EXPECT_EQ(fx.world.savedNeighborhood->relationships.at({4, 8}).size(), 2u);
    EXPECT_EQ(fx.world.neighborRelationships.at({4, 8}), (std::vector<std::int16_t>{10, 20, -40}));
    fx.run("SetNeighborPersonData(4, 7, 9)");
    EXPECT_EQ(fx.world.neighborPersonDataCache.at(4)[7], 9);
    EXPECT_TRUE(fx.check("CachedNeighbor.new(4):getPersonData(7) == 9 and CachedNeighbor.new(4):getPersonData(231) == 0"));
    EXPECT_TRUE(fx.check("CachedNeighbor.new(4):getGUID() == -2147483647"));
    const std::pair<std::string, std::uint16_t> rows[] = {
        {"GetNeighborPersonData(5, 1)", 55}, {"GetNeighborPersonData(4, 999)", 33}, {"GetNeighborData(4, 11)", 20},
        {"GetNeighborRelationship(4, 10, 0)", 55}, {"CachedNeighbor.new(10)", 55}, {"CachedPerson.new(99)", 28},
        {"CachedPerson.new(" + std::to_string(fx.sim) + "):getQueuedInteractionId(1)", 155},
    };
    for (const auto& [text, code] : rows) EXPECT_EQ(fx.run(text).errorCode, code) << text;
    ScriptCall none;
    EXPECT_FALSE(fx.rt.runText("nohood", "GetNeighborRelationship(4, 8, 0)", none));
    EXPECT_EQ(none.unsupportedName, "GetNeighborRelationship without a neighborhood");
}

TEST(LuaApiNeighbor, CachedFamily) {
    Fixture fx;
    EXPECT_TRUE(fx.check("(function() local f = CachedFamily.new(2) return f:getId() == 2 and f:getLotId() == 11 and "
                         "f:getCurrentLotId() == 12 and f:getVacationLotId() == 0 and f:getNumMembers() == 5 and "
                         "table.concat(f:getMembers(), ',') == '8,4' and f:getLastSavedFunds() == 500 end)()"));
    EXPECT_EQ(fx.run("CachedFamily.new(-1)").errorCode, 154);
    EXPECT_EQ(fx.run("CachedFamily.new(3)").errorCode, 154);
    EXPECT_EQ(fx.run("CachedFamily.getName()").unsupportedName, "CachedFamily:getName");
}

TEST(LuaApiNeighbor, OutfitProperties) {
    Fixture fx;
    ts2::test::MemoryCodeSource code;
    code.ages[0x7F002000] = {{"haircolor", "00000003-0000-0000-0000-000000000000"}, {"skincolor", "pink"}};
    code.define(0x7F002000, 0x80000001, {});
    auto run = [&](const std::string& text) {
        ScriptCall c;
        c.world = &fx.world;
        c.codeSource = &code;
        fx.rt.runText(text, text, c);
        return c;
    };
    const auto c = run("local n = CachedNeighbor.new(4) SetScriptReturnValue(n:getOutfitProperty(0, 0) == 4 and "
                       "n:getOutfitProperty(0, 1) == 1 and n:getOutfitProperty(0, 2) == 1 and n:getOutfitProperty(0, 8) == 0)");
    EXPECT_TRUE(c.returnValue) << c.errorText;
    EXPECT_EQ(run("CachedNeighbor.new(4):getOutfitProperty(0, 5)").unsupportedName, "CachedNeighbor:getOutfitProperty 5");
    fx.world.outfitProperty = [](const auto&, std::int16_t, std::int32_t outfit, std::uint16_t p) {
        return std::optional<std::int16_t>(static_cast<std::int16_t>(outfit * 10 + p));
    };
    EXPECT_TRUE(run("SetScriptReturnValue(CachedNeighbor.new(4):getOutfitProperty(2, 5) == 25)").returnValue);
}

TEST(LuaApiNeighbor, WeatherAndFunds) {
    Fixture fx;
    EXPECT_TRUE(fx.check("(function() local w = WeatherInfo.new() w:setSeason(2) w:setPondFrozenState(-1) "
                         "return w:getSeason() == 2 and w:getPondFrozenState() == -1 and w:getTemperature() == 0 and "
                         "w:isCameraIndoors() == false end)()"));
    EXPECT_EQ(fx.world.weatherRecord[0], 2);
    EXPECT_EQ(fx.world.weatherRecord[10], -1);
    ScriptCall none;
    EXPECT_TRUE(fx.rt.runText("noWorld", "SetScriptReturnValue(WeatherInfo.new():getSeason() == 0)", none));
    EXPECT_TRUE(none.returnValue);
    fx.world.familyFunds[2] = 75;
    EXPECT_TRUE(fx.check("CachedFamily.new(2):getLastSavedFunds() == 75"));
}

TEST(LuaApiNeighbor, CachedPerson) {
    Fixture fx;
    const std::string p = "CachedPerson.new(" + std::to_string(fx.sim) + ")";
    EXPECT_TRUE(fx.check(p + ":getGUID() == 305419896 and " + p + ":getNumQueuedInteractions() == 1"));
    EXPECT_TRUE(fx.check(p + ":getQueuedInteractionId(0) == 3 and " + p + ":getQueuedInteractionObjectId(0) == 12"));
    EXPECT_TRUE(fx.check(p + ":isAccessibleRoom(5) and not " + p + ":isAccessibleRoom(3) and not " + p + ":isAccessibleRoom(65541)"));
    EXPECT_TRUE(fx.check("(function() local q = " + p + " q:setPersonData(255, 4) return q:getPersonData(255) == 4 and q:getPersonData(256) == 0 end)()"));
    // Friends needed for the next career level, less what the Sim's inventory already counts.
    ts2::test::MemoryCodeSource code;
    code.define(0x7F001000, 0x00020001, {});
    code.constantTables[{0x7F001000, 0x1003}] = {0, 1, 3, 5};
    auto* data = fx.world.object(fx.sim)->personData();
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
    words[41] = 7;
    code.define(0x7F002000, 0x80000001, words);
    code.define(0x7F002100, 0x22, words);
    code.catalogTexts[{0x7F002000, 7}] = {"Ann", "", ""};
    code.catalogTexts[{0x7F002100, 7}] = {"Bob", "", "Lee"};
    // An object whose interaction 3 advertises motive 3 to the Sim's age group.
    auto tableWords = ts2::test::objectWords();
    tableWords[7] = 5;
    auto* fridge = fx.world.newObject(0x7F003000, ts2::sim::ObjectType{"fridge", tableWords}, 0);
    auto* sim = fx.world.object(fx.sim);
    sim->queue[0].target = fridge->id;
    auto table = std::make_shared<ts2::ttab::InteractionTable>();
    table->interactions.resize(1);
    table->interactions[0].index = 3;
    auto& ads = table->interactions[0].advertisements;
    ads.resize(std::size_t(sim->adAgeGroup()) + 1, std::vector<ts2::ttab::Advertisement>(16));
    ads.back()[3].second = 40;
    code.tables[{0x7F003000, 5}] = table;
    auto run = [&](const std::string& text) {
        ScriptCall c;
        c.world = &fx.world;
        c.codeSource = &code;
        fx.rt.runText(text, text, c);
        return c;
    };
    const std::string p = "CachedPerson.new(" + std::to_string(fx.sim) + ")";
    const auto c = run("SetScriptReturnValue(CachedNeighbor.new(4):getFullName() == 'Ann' and "
                       "CachedNeighbor.new(8):getFullName() == 'Bob Lee' and CachedNeighbor.new(9):getFullName() == '' and " +
                       p + ":isQueuedObjAdvertisingForX(3) and not " + p + ":isQueuedObjAdvertisingForX(0) and not " + p +
                       ":isQueuedObjAdvertisingForX(10) and not " + p + ":isQueuedObjAdvertisingForX(16) and " + p +
                       ":unlockVacationCollectible(32) and " + p + ":unlockVacationCollectible(33) and " + p +
                       ":unlockVacationCollectible(0))");
    EXPECT_TRUE(c.returnValue) << c.errorText;
    EXPECT_EQ(sim->collectibles[0], 0x80000000u);
    EXPECT_EQ(sim->collectibles[1], 0x80000001u);
    EXPECT_TRUE(fx.check("CachedNeighbor.new(8):getFullName() == ''")); // no code source: no names
    sim->personData()[186] = 1;
    EXPECT_EQ(run(p + ":isQueuedObjAdvertisingForX(3)").unsupportedName, "CachedPerson:isQueuedObjAdvertisingForX for a pet");
}

} // namespace

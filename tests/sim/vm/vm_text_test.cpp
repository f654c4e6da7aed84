// Text tokens, action strings, funds transfers and blend times.

#include "../vm_fixture.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::test {
namespace {

// Calls the token filler directly, without running a tree: the frame supplies eight zeroed locals
// and four parameters, and the two text lists supply the day names and point words that the tokens
// look up.
struct TextFixture : VmFixture {
    sim::Frame frame;
    sim::vm_detail::Execution exec{vm, sim->thread, sim};

    TextFixture() {
        frame.locals.assign(8, 0);
        frame.params.assign(4, 0);
        code.texts[{0x7F96C284, 153}] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        code.texts[{0x7FA7DC7C, 204}] = {"point", "points", "lots of points"};
    }
    // Overwrites the leading locals and leaves the others as they were, so values carry over
    // between calls on one fixture. At most eight may be passed, since the index is not checked.
    std::string fill(std::string text, std::vector<std::int16_t> locals = {}) {
        for (std::size_t i = 0; i < locals.size(); ++i) frame.locals[i] = locals[i];
        return exec.fillTextTokens(std::move(text), frame, nullptr);
    }
};

// Token names match in any letter case, and a token that cannot be filled stays as typed, such as
// hour 24 or a local index past the frame. Money and Cash also read the local after the named one:
// for Cash, 5 and 2 give 5 + 2 * 10,000 = 20,005. DayFlags 65 is bits 0 and 6, which print as
// Monday and Sunday although the text list starts with Sunday.
TEST(TextTokens, FilledKeptAndCut) {
    struct Case {
        std::string text;
        std::vector<std::int16_t> locals;
        std::string expected;
    } cases[] = {
        {"pay $money:0 now", {1500, 0}, "pay 1,500 now"},
        {"pay $Money:0", {1500, 3}, "pay 4,500"},
        {"$Cash:0", {5, 2}, "20,005"},
        {"at $TimeLocal:0", {0}, "at 12:00 am"},
        {"at $TimeLocal:0", {12}, "at 12:00 pm"},
        {"at $TimeLocal:0", {13}, "at 1:00 pm"},
        {"at $TimeLocal:0", {24}, "at $TimeLocal:0"},
        {"in $NeighborhoodLocal:1", {}, "in $NeighborhoodLocal:1"},
        {"$FamilyAssets and $Family", {}, "$FamilyAssets and $Family"},
        {"$NameLocal", {}, "$NameLocal"},
        {"$LOCAL:2!", {0, 0, -1234}, "-1,234!"},
        {"$DayFlags:0", {65}, "Monday, Sunday"},
        {"$WordPoints:0", {0}, "points"},
        {"$WordPoints:0", {7}, "lots of points"},
        {"\x01 $Family", {}, "$Family \x01"},
        {"$Local:99999999", {}, "$Local:99999999"},
    };
    for (const Case& c : cases) {
        TextFixture f;
        EXPECT_EQ(f.fill(c.text, c.locals), c.expected) << c.text;
    }
    TextFixture f;
    std::string many;
    for (int i = 0; i < 300; ++i) many += "$Local:0 ";
    const std::string out = f.fill(many, {7});
    // Filling stops after 256 tokens. The 44 left over still read "$Local:0", which has no 7 in
    // it, so counting sevens counts the replacements.
    EXPECT_EQ(std::count(out.begin(), out.end(), '7'), 256);
    // A replacement past 4096 bytes leaves exactly 4096.
    f.code.texts[{sim::kGlobalGroup, 5}] = {std::string(5000, 'x')};
    // Local 0 names text list 5 and local 1 names the string, counted from 1, so 1 picks the
    // 5,000-byte entry.
    EXPECT_EQ(f.fill("$GlobalString:0:1", {5, 1}).size(), 4096u);
}

// Follows a name from neighbor id to guid to the catalog texts of that Sim's group, where entry 0
// is the first name and entry 2 the last.
TEST(TextTokens, NamesFromTheNeighborhood) {
    TextFixture f;
    auto hood = std::make_shared<sim::SavedNeighborhood>();
    hood->neighbors[3].guid = kSimGuid;
    f.world.setSavedNeighborhood(hood);
    f.code.catalogTexts[{kSimGroup, 0}] = {"Bella", "", "Goth"};
    f.code.defs[kSimGuid]->type.words[41] = 0;
    // The 3 is a neighbor id here, not the id of an object in the world.
    f.frame.stackObject = 3;
    f.sim->thread.stackObject = 3;
    sim::vm_detail::NotificationSubject subject;
    // Passing a subject makes the filler also report whose name it used.
    EXPECT_EQ(f.exec.fillTextTokens("$FullName!", f.frame, &subject), "Bella Goth!");
    EXPECT_EQ(subject.neighbor, 3);
    // A name stored in the world wins over the catalog's first name, while the last name still
    // comes from the catalog.
    f.world.neighborNames[3] = "Cassandra";
    EXPECT_EQ(f.fill("$Neighbor $LastName"), "Cassandra Goth");
    // An empty first name must not leave a space in front.
    EXPECT_EQ(sim::vm_detail::fullName({"", "Goth"}), "Goth");
    EXPECT_EQ(sim::vm_detail::formatThousands(-1234567), "-1,234,567");
}

TEST(ActionStrings, TextsIconsAndOffers) {
    VmFixture f;
    f.code.texts[{f.code.semiGlobalGroup(kSimGroup), 302}] = {"", "Eat $Local:0"};
    f.code.texts[{sim::kGlobalGroup, 302}] = {"Global one"};
    // Packs the flags into bytes 2 and 3 and the string number into bytes 14 and 15, low byte
    // first.
    auto actionString = [&](std::uint16_t flags, std::uint16_t n) {
        return op(50, bhav::kReturnTrue, bhav::kReturnFalse,
                  {0, 0, std::uint8_t(flags), std::uint8_t(flags >> 8), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(n),
                   std::uint8_t(n >> 8)});
    };
    f.code.semiGlobals[kSimGroup] = 0x7F000099;
    f.code.texts[{0x7F000099, 302}] = {"", "Eat $Local:0"};
    // String numbers count from 1, so 0 is an error rather than the first entry.
    auto r = f.run({actionString(0, 0)});
    EXPECT_EQ(r.message, "missing action string in table");
    EXPECT_EQ(r.detail, "0");
    // Inside a pie-menu listing the check tree offers the text; flags 0x0300 give state 1.
    auto table = std::make_shared<ttab::InteractionTable>();
    table->interactions.push_back(tableEntry(0, 0x1001, 0x1002, 0x40));
    f.code.tables[{kObjGroup, 0x80}] = table;
    // The type carries the same 0x80 under which the table is filed; this is how the object's
    // interactions are found.
    f.obj->type.words[7] = 0x80;
    // The tree gets one local, which starts at 0, so string 2, "Eat $Local:0", is offered as "Eat
    // 0".
    f.code.put(kObjGroup, 0x1002, tree("check", {actionString(0x0300, 2)}, 0, 1));
    // The check tree belongs to the object's group, so its text is looked up through the object's
    // semi-globals, not the Sim's.
    f.code.semiGlobals[kObjGroup] = 0x7F000099;
    const auto menu = sim::offeredActions(f.vm, f.code, *f.sim, *f.obj, {});
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].name, "Eat 0");
    EXPECT_EQ(menu[0].state, 1u);
    // Flag 0x4 takes the text from the global group instead of the semi-global one.
    f.code.put(kObjGroup, 0x1002, tree("check", {actionString(0x4, 1)}));
    EXPECT_EQ(sim::offeredActions(f.vm, f.code, *f.sim, *f.obj, {})[0].name, "Global one");
}

// Flags 0 takes, 2 gives and 1 only tests. Taking 500 from 499 fails and changes nothing, while
// 500 from 500 is allowed and leaves 0. Giving at 327,679,999 still answers true, but the total
// stays at that ceiling.
TEST(TransferFunds, TakesGivesAndTests) {
    struct Case {
        std::int64_t funds;
        std::int16_t amount;
        std::uint8_t flags;
        int kind;
        std::int64_t after;
    } cases[] = {{499, 500, 0, 1, 499}, {500, 500, 0, 0, 0},   {499, 500, 2, 0, 999},
                 {499, 500, 1, 1, 499}, {500, 500, 1, 0, 500}, {327679999, 1, 2, 0, 327679999}};
    for (const Case& c : cases) {
        VmFixture f;
        sim::setFamilyFunds(f.vm.globals, c.funds);
        const auto r = f.run({op(25, bhav::kReturnTrue, bhav::kReturnFalse,
                                 {0, 0, std::uint8_t(c.amount), std::uint8_t(c.amount >> 8), c.flags, 0, 0})});
        EXPECT_EQ(kindOf(r), c.kind) << c.funds << " " << int(c.flags);
        EXPECT_EQ(sim::familyFunds(f.vm.globals), c.after) << c.funds << " " << int(c.flags);
    }
    VmFixture f;
    // Byte 6 holds the transaction type, and 11 ends the run with an error instead of a false
    // answer.
    EXPECT_EQ(f.run({op(25, 1, 1, {0, 0, 1, 0, 0, 0, 11})}).message, "bad transaction type");
}

TEST(BlendTimes, ShortAnimationsShareTheirLength) {
    auto a = sim::animationBlendTimes(300, true, true);
    // Two blends of 233.33 would need 466.67, more than the length of 300, so each gets 149.985.
    // Together they make 299.97, just under the length.
    EXPECT_NEAR(a[0], 149.985f, 1e-3f);
    EXPECT_NEAR(a[1], 149.985f, 1e-3f);
    // So short an animation gets no blend, even at the end that asked for one.
    a = sim::animationBlendTimes(0.5f, true, false);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(a[1], 0.0f);
    a = sim::animationBlendTimes(1000, false, true);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_FLOAT_EQ(a[1], 233.33333f);
    const std::array<std::uint8_t, 16> bytes{5, 0, 0x5, 16, 9, 0, 2, 0, 1, 0, 0, 0, 7};
    const auto o = sim::vm_detail::AnimateSimOperands::decode(bytes);
    EXPECT_EQ(o.animation, 5);
    EXPECT_TRUE(o.mark && o.animationIsParam && o.markFromTemp);
    EXPECT_EQ(o.speed, 16);
    EXPECT_EQ(o.priority, 3);
    // The four bytes still include the 16, yet the speed comes out as 32: a cut-off operand block
    // yields a default, not a partial read.
    EXPECT_EQ(sim::vm_detail::AnimateSimOperands::decode(std::span<const std::uint8_t>(bytes.data(), 4)).speed, 32);
}

} // namespace
} // namespace ts2::test

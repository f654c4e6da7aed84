// Autonomy through the lot simulation: three Sims pick from six advertising objects for
// 2,000 ticks, twice; the choices are the same both times and the same as recorded here.

#include "sim/lot_simulation.hpp"

#include "../sim_test_support.hpp"
#include "sim/object_defaults.hpp"
#include "sim/walk/snap.hpp"

#include "../../content/lot_package.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ts2::sim {
namespace {

// Writes a small game install and one lot into a temporary folder, then runs the lot and lists
// each interaction that autonomy starts. The fixture's constructor builds both packages. A run
// opens them, hooks the start of interactions, places the objects and then the Sims, and ticks.
// The test does this twice on the same files and compares the lists with each other, then the
// first with recorded values. Those values contain object ids, so the order of creation has to
// stay as it is.
constexpr std::uint32_t kGroup = 0x7F000200;
constexpr std::uint32_t kSimGuid = 0x0B0C0D01;
constexpr std::uint16_t T = bhav::kReturnTrue;

// One row drives three resources: a definition, its interaction table and the action tree. They
// share one group, so table and action have to differ between rows, and so does guid, by which a
// run looks the definition up.
struct Advertiser {
    std::uint32_t guid;
    std::uint16_t table;
    int motive;
    std::uint32_t attenuation;
    std::uint16_t action;
};
constexpr Advertiser kAdvertisers[] = {
    {0x0B0C0D10, 0x90, 0, 2, 0x1010}, // food, low attenuation
    {0x0B0C0D11, 0x91, 5, 3, 0x1011}, // comfort, moderate
    {0x0B0C0D12, 0x92, 8, 4, 0x1012}, // hygiene, high
};

// The guid is split over two words, low half first: 0x0B0C0D10 puts 0x0D10 in word 14 and 0x0B0C
// in word 15. Word 7 holds the number of the interaction table and stays 0 for the Sim, which has
// none.
std::vector<std::uint16_t> words(std::uint32_t guid, bool person, std::uint16_t table) {
    std::vector<std::uint16_t> w(80, 0);
    if (person) w[9] = 2;
    w[7] = table;
    w[14] = static_cast<std::uint16_t>(guid);
    w[15] = static_cast<std::uint16_t>(guid >> 16);
    return w;
}

// A table of one interaction in the newest layout, advertising one motive to adults.
std::vector<std::byte> advertisingTable(const Advertiser& a) {
    // The fields are written in layout order with nothing to name them, so a value added, dropped
    // or given another width shifts all that follow.
    test::ByteBuilder b;
    test::fileName(b, "table");
    b.u16(1).u16(84).u8(0);
    b.u16(a.action).u16(0);
    for (std::uint32_t w : {0x41u, 0u, a.attenuation, 0u, 0u, 0xFFFFFFFFu}) b.u32(w);
    b.u16(0);
    for (std::uint32_t w : {3u, 0x3F000000u, 0u, 0u}) b.u32(w);
    b.u32(1).u32(16); // one age group (adults), sixteen motives
    // Each motive takes three 16-bit values, and the sixteen rounds must match the count written
    // just before. For motive 5 this gives five zero triples, then 0, 30000, 0, then ten more zero
    // triples.
    for (int m = 0; m < 16; ++m) b.u16(0).u16(m == a.motive ? 30000 : 0).u16(0);
    b.u32(0);
    return b.bytes;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    // An ofstream does not create missing folders, so the parent path has to exist before the file
    // is opened.
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary: it is closed at the end of this statement, so the package is on
    // disk before the caller opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Members are initialised in the order they are declared, and install is built from folder.path(),
// so folder has to stay first.
struct AutonomyInstall {
    test::TempFolder folder;
    std::filesystem::path install = folder.path() / "Game";
    std::filesystem::path lot;

    AutonomyInstall() {
        dbpf::PackageImage image;
        auto put = [&](std::uint32_t type, std::uint32_t group, std::uint32_t instance, std::vector<std::byte> bytes) {
            image.put({type, group, instance, 0}, bytes);
        };
        put(test::kObjdType, kGroup, 0x81, test::definitionBytes("sim", words(kSimGuid, true, 0)));
        // The second pair names tree 0x1002, the loop stored below. It lowers motives 0, 5 and 8
        // by 3, 2 and 1, searches at node 3, runs the find at node 4 or skips it, then waits with
        // a count of 10. The recorded choices therefore come at ticks 0, 10, 20 and 30.
        put(test::kObjfType, kGroup, 0x81, test::functionTableBytes({{0, 0}, {0, 0x1002}}));
        // The Sim's life: needs fall, autonomy finds something, the Sim does it, waits.
        put(test::kBhavType, kGroup, 0x1002,
            test::behaviorBytes(
                test::tree("sim main",
                           {test::expr(14, 0, 4, 7, 3, 1, 1), test::expr(14, 5, 4, 7, 2, 2, 2),
                            test::expr(14, 8, 4, 7, 1, 3, 3), test::op(3, 4, 5, {0, 0, 0, 0}), test::op(30, 5, 5),
                            test::expr(9, 0, 5, 7, 10, 6, 6), test::op(0, 0, 0, {0, 0})},
                           4)));
        for (const Advertiser& a : kAdvertisers) {
            const auto instance = static_cast<std::uint32_t>(a.table);
            put(test::kObjdType, kGroup, instance, test::definitionBytes("advertiser", words(a.guid, false, a.table)));
            put(test::kTtabType, kGroup, instance, advertisingTable(a));
            // One use adds 40 to the advertised motive. Motive 0 falls by 3 a loop, so a use makes
            // up for about thirteen loops and the Sim's other needs get their turn.
            put(test::kBhavType, kGroup, a.action,
                test::behaviorBytes(test::tree("use", {test::expr(14, std::uint16_t(a.motive), 3, 7, 40, T, T)})));
        }
        std::vector<std::pair<std::string, std::string>> curves(16, {"", ""});
        // The curve climbs 80 between -100 and 0 but just 20 between 0 and 100, so the same gain
        // is worth more to a Sim whose motive is low.
        for (int m : {0, 5, 8}) curves[static_cast<std::size_t>(m)].first = "(-100;-100)(0;-20)(100;0)";
        put(test::kStrType, kGlobalGroup, 651, test::textListBytes(curves));
        writeBytes(install / "TSData" / "Res" / "Objects" / "objects.package", image.toBytes());
        test::LotPackage lotPackage;
        lot = folder.path() / "Save" / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
        writeBytes(lot, test::buildPackage(lotPackage.resources));
    }
};

struct Choice {
    std::uint64_t tick;
    std::int16_t sim;
    std::int16_t object;
    std::int16_t interaction;
    friend bool operator==(const Choice&, const Choice&) = default;
};

std::vector<Choice> runLot(const AutonomyInstall& install) {
    std::vector<Choice> choices;
    auto s = std::make_unique<LotSimulation>(install.install, install.lot, nullptr, std::uint32_t{7}, std::int16_t{5},
                                             nullptr);
    // Every interaction autonomy starts goes through the interaction-started hook.
    auto logged = s->vm.interactionStartedHook;
    // The hook holds choices and s by reference. s is declared after choices and so is destroyed
    // before it, which keeps the vector alive as long as the hook.
    s->vm.interactionStartedHook = [&, logged](const SimObject& sim, const QueuedInteraction& qi) {
        // Source 2 marks an entry that autonomy started; one made from the pie menu carries 1 and
        // is left out.
        if (qi.source == 2) choices.push_back({s->tickCount, sim.id, qi.target, static_cast<std::int16_t>(qi.number)});
        if (logged) logged(sim, qi);
    };
    auto add = [&](std::uint32_t guid, int x, int y) -> SimObject& {
        const auto* d = s->codeSource.definition(guid);
        EXPECT_NE(d, nullptr);
        SimObject& o = *s->world.newObject(d->group, d->type, 0);
        SnapTarget t;
        // The half tile puts the object in the middle of its tile: x = 4 becomes 4.5 tiles in
        // fixed point.
        t.x = x * kFixedOne + kFixedOne / 2;
        t.y = y * kFixedOne + kFixedOne / 2;
        s->world.moveObject(o, t);
        // Word 58 is the age. At 30 the Sim is an adult, the one age group that the tables
        // advertise to.
        if (o.isPerson()) o.personData()[58] = 30;
        initFromDefinition(o, *d, s->codeSource);
        return o;
    };
    // Two rows of three, at (2..4, 3) and (8..10, 8). They are created before the Sims, so the
    // recorded choices show them as ids 1 to 6 and the Sims as 7 to 9.
    for (int i = 0; i < 2; ++i)
        for (std::size_t k = 0; k < std::size(kAdvertisers); ++k)
            add(kAdvertisers[k].guid, 2 + 6 * i + static_cast<int>(k), 3 + 5 * i);
    for (int i = 0; i < 3; ++i) add(kSimGuid, 4 + 3 * i, 6);
    for (int t = 0; t < 2000; ++t) s->tick();
    return choices;
}

TEST(AutonomyOnTheLot, SameChoicesEveryRun) {
    AutonomyInstall install;
    const auto first = runLot(install);
    const auto second = runLot(install);
    // Two empty lists are equal, so without this a lot where nobody acts would pass the comparison
    // that follows.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    // Folds the choices together in the manner of FNV-1a, xor then multiply, but over whole values
    // instead of bytes; overflow wraps. Ids pass through 16 bits first, so -1 would enter as 65535
    // and not as 64 set bits.
    std::uint64_t hash = 1469598103934665603ull;
    for (const Choice& c : first)
        for (std::uint64_t v : {c.tick, std::uint64_t(std::uint16_t(c.sim)), std::uint64_t(std::uint16_t(c.object)),
                                std::uint64_t(std::uint16_t(c.interaction))})
            hash = (hash ^ v) * 1099511628211ull;
    // The first twelve choices are kept as text because a changed hash alone does not show where
    // the runs part.
    std::string head;
    for (std::size_t i = 0; i < std::min<std::size_t>(first.size(), 12); ++i)
        head += fmt::format("({},{},{},{})", first[i].tick, first[i].sim, first[i].object, first[i].interaction);
    // Recorded from this build; a change here changes what Sims do.
    EXPECT_EQ(first.size(), 206u);
    EXPECT_EQ(head, "(0,7,1,0)(0,8,3,0)(0,9,6,0)(10,7,3,0)(10,8,6,0)(10,9,5,0)(20,7,3,0)(20,8,5,0)(20,9,4,0)(30,7,1,0)"
                    "(30,8,4,0)(30,9,1,0)");
    EXPECT_EQ(hash, 18112439699039679594ull);
}

} // namespace
} // namespace ts2::sim

// Autonomy on a lot: makes the install's autonomy Sim and its advertisers on the lot (when
// the lot has no Sim of its own), prints the first Sim's pie menu on each object with the
// action strings its check trees add, then ticks the lot and prints what autonomy chose.

#include "formats/object_data.hpp"
#include "platform/command_line.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/walk/snap.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace {

// These GUIDs and tree numbers have to match what the install's packages define. A missing
// advertiser or table is passed over, but a missing Sim ends the run when the lot has none of its
// own.
constexpr std::uint32_t kSampleSim = 0x5A3C0100;
constexpr std::uint32_t kSampleAdvertisers[] = {0x5A3C0101, 0x5A3C0102, 0x5A3C0103};
constexpr std::uint32_t kSampleTable = 0x5A3C0110;
constexpr std::uint32_t kSampleGroup = 0x7F0A0001;
constexpr std::uint16_t kFindTree = 0x1201;  // autonomy picks and starts something
constexpr std::uint16_t kTokenTree = 0x1202; // the husband's archived snack bar made again

// Takes whole tile coordinates and aims at the middle of the tile: x = 3 becomes 3.5 tiles in
// fixed point.
void place(ts2::sim::World& world, ts2::sim::SimObject& o, int x, int y) {
    ts2::sim::SnapTarget t;
    t.x = x * ts2::sim::kFixedOne + ts2::sim::kFixedOne / 2;
    t.y = y * ts2::sim::kFixedOne + ts2::sim::kFixedOne / 2;
    world.moveObject(o, t);
}

} // namespace

int main(int argc, char** argv) {
    ts2::platform::CommandLine command("orvane-autonomy", "orvane-autonomy [OPTIONS] INSTALL LOT [TICKS]",
                                       "Autonomy on a lot: the first Sim's pie menus and what autonomy chooses.");
    std::string install, lotPath;
    long ticks = 300;
    command.requireFolder(command.app().add_option("INSTALL", install, "The game's install folder")->required(),
                          "install");
    command.app().add_option("LOT", lotPath, "The lot package")->required();
    command.app().add_option("TICKS", ticks, "How many ticks to run (default 300)");
    // A value here means the command line already settled the outcome, and it becomes the exit
    // code.
    if (const auto end = command.parse(argc, argv)) return *end;
    try {
        using namespace ts2::sim;
        LotSimulation s(install, lotPath, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
        SimObject* sim = nullptr;
        // Takes the first person in the order of the object table that isn't marked removed. The
        // search runs before the sample objects are made, so it sees only what the lot brought
        // along.
        for (const auto& [id, o] : s.world.objects)
            if (!sim && o->isPerson() && !o->removed) sim = o.get();
        int x = 3;
        // This happens with or without a Sim on the lot. x moves on only for an advertiser that
        // was made, so the row at y = 2 has no gaps: with all three they stand at x 3, 4 and 5,
        // and the table goes to 8.
        for (const std::uint32_t guid : kSampleAdvertisers)
            if (SimObject* o = s.vm.createObjectAt(guid)) place(s.world, *o, x++, 2);
        if (SimObject* table = s.vm.createMultiTileObject(kSampleTable)) place(s.world, *table, 8, 2);
        // Has to be noted before the next block fills in sim, because afterwards the pointer no
        // longer tells whether the lot had a Sim.
        const bool ownSim = sim == nullptr;
        if (!sim) {
            sim = s.vm.createObjectAt(kSampleSim);
            if (!sim) throw std::runtime_error("the install has no Sim for autonomy");
            sim->personData()[ts2::xobj::person::age] = 30;
            place(s.world, *sim, 5, 5);
        }
        std::printf("Sim %d %s\n", sim->id, sim->type.name.c_str());
        if (!ownSim) {
            // Free will on, and the Sim weighed as a visitor: the sample tuning's bar for family
            // members is higher than anything its objects advertise.
            s.vm.globals[30] = 1;
            sim->personData()[ts2::xobj::person::personType] = 1;
            for (const int motive : {0, 5, 8}) sim->motives[static_cast<std::size_t>(motive)] = -90.0f;
        }
        for (const auto& [id, o] : s.world.objects) {
            if (o->removed || o.get() == sim) continue;
            // The slot line is printed only for an object whose definition is found and has a slot
            // of either sort. The pie menu below is asked for in any case.
            if (const auto* d = s.codeSource.definition(o->guid());
                d && (d->kindZeroSlotCount || !d->kindThreeSlots.empty()))
                std::printf("object %d %s: %llu container slots, %zu routing slots\n", id, o->type.name.c_str(),
                            static_cast<unsigned long long>(d->kindZeroSlotCount), d->kindThreeSlots.size());
            for (const PieMenuEntry& e : offeredActions(s.vm, s.codeSource, *sim, *o, {})) {
                std::string line =
                    fmt::format("pie menu on {} {}: \"{}\" (interaction {})", id, o->type.name, e.name, e.interaction);
                // A GUID of 0 means that the entry has no icon.
                if (e.icon.guid != 0) line += fmt::format(" icon 0x{:08X} {}", e.icon.guid, e.icon.index);
                std::printf("%s\n", line.c_str());
            }
        }
        if (s.world.savedNeighborhood) {
            // The highest id before the run separates old objects from new ones: if it is 40, the
            // loop below lists only objects from 41 on, which the tree made.
            const std::int16_t before = s.world.maxId;
            const RunResult r = s.vm.runTreeWithTemps(*sim, kSampleGroup, kTokenTree, 0, {}, false);
            std::printf("inventory token made again: %s", r.kind == RunKind::returnedTrue ? "yes" : "no");
            for (const auto& [id, o] : s.world.objects)
                if (id > before && !o->removed)
                    std::printf(", object %d %s facing %d", id, o->type.name.c_str(),
                                o->objectData[ts2::xobj::od::direction]);
            std::printf("\n");
        }
        auto logged = s.vm.interactionStartedHook;
        // The new hook wraps the one already set and calls it at the end, so existing listeners
        // still hear about every interaction. It captures locals by reference, so it may run only
        // while this block is alive. Only interactions of the chosen Sim with source 2 are printed
        // as autonomy's choice.
        s.vm.interactionStartedHook = [&](const SimObject& who, const QueuedInteraction& qi) {
            if (qi.source == 2 && who.id == sim->id) {
                // The target may not be found by its id, and a question mark then stands for its
                // name.
                const SimObject* target = s.world.object(qi.target);
                std::printf("tick %llu autonomy: \"%s\" on %d %s\n", static_cast<unsigned long long>(s.tickCount),
                            qi.name.c_str(), qi.target, target ? target->type.name.c_str() : "?");
            }
            if (logged) logged(who, qi);
        };
        // A Sim of the lot asks autonomy every ten ticks; the install's own Sim asks by itself.
        for (long i = 0; i < ticks; ++i) {
            s.tick();
            // True after the 10th, 20th and 30th tick and so on, which makes 30 requests in the
            // default 300 ticks. The request follows the tick, so what it queues can start in the
            // next one at the earliest.
            if (!ownSim && i % 10 == 9) {
                const RunResult r = s.vm.runTreeWithTemps(*sim, kSampleGroup, kFindTree, 0, {}, false);
                // True and false are both ordinary answers of the tree. Other outcomes are
                // reported, and the loop goes on ticking.
                if (r.kind != RunKind::returnedTrue && r.kind != RunKind::returnedFalse)
                    std::printf("tick %llu autonomy run: %s %s\n", static_cast<unsigned long long>(s.tickCount),
                                r.message.c_str(), r.detail.c_str());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-autonomy: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Builds a lot's simulation from an install and a lot package and ticks it: lists the objects
// and the refusals of the load, the Sims' interaction starts (logged as they happen) and the
// state digest every thousand ticks.

#include "sim/lot_simulation.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: orvane-lot-sim <install folder> <lot.package> [ticks] [seed]\n");
        return 2;
    }
    const std::filesystem::path install = argv[1];
    const std::filesystem::path lot = argv[2];
    const long ticks = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1000;
    const std::optional<std::uint32_t> seed =
        argc > 4 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)))
                 : std::optional<std::uint32_t>(1);
    try {
        ts2::sim::LotSimulation simulation(install, lot, nullptr, seed, std::int16_t{0}, nullptr);
        for (const auto& [id, object] : simulation.world.objects) {
            std::string line = fmt::format("object {} 0x{:08X} {}", id, object->guid(), object->type.name);
            if (object->x != ts2::sim::kNoPlace)
                line += fmt::format(" at ({:.2f}, {:.2f}, {})", object->x / 65536.0, object->y / 65536.0, object->level);
            if (object->isPerson()) line += " (Sim)";
            if (object->removed) line += " (held back)";
            std::printf("%s\n", line.c_str());
        }
        for (const auto& refusal : simulation.loaded.refusals)
            std::printf("refused %d: %s\n", refusal.id, refusal.reason.c_str());
        for (long i = 1; i <= ticks; ++i) {
            simulation.tick();
            if (i % 1000 == 0 || i == ticks)
                std::printf("tick %ld digest %016llx\n", i, static_cast<unsigned long long>(simulation.digest()));
        }
        for (const auto& [id, object] : simulation.world.objects) {
            if (!object->isPerson() || object->removed) continue;
            std::printf("Sim %d: %s, %zu queued, mood %.1f, frames %zu\n", id,
                        object->running ? ("running \"" + object->running->name + "\"").c_str() : "idle",
                        object->queue.size(), object->motives[3], object->thread.frames.size());
            // Its want and fear slots: want id and subject, "-" for an empty slot.
            const auto neighbor = simulation.world.neighborIdOf(*object);
            for (const auto* slots : {&simulation.world.wantsOf(neighbor), &simulation.world.fearsOf(neighbor)}) {
                std::string text;
                for (const auto& want : *slots)
                    text += want.wantId == 0 ? std::string(" -") : fmt::format(" 0x{:X}/{}", want.wantId, want.arg);
                std::printf("  %s:%s\n", slots == &simulation.world.wantsOf(neighbor) ? "wants" : "fears", text.c_str());
            }
        }
        for (const auto& [text, stat] : simulation.errorStats)
            std::printf("failure x%llu: %s\n", static_cast<unsigned long long>(stat.count), text.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-lot-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}

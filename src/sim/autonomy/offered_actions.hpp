#pragma once
// What a Sim is offered on a clicked object: the pie-menu entries of the
// object's interaction table that the Sim may use and whose check trees agree
// (or the action strings those trees add), and how a chosen entry becomes a
// queued interaction or runs at once.

#include "sim/vm/vm.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::sim {

class CodeSource;
class World;
struct SimObject;

struct PieMenuEntry {
    std::string name;
    std::uint16_t interaction = 0;
    std::array<std::uint16_t, 4> params{};
    std::uint32_t state = 0;
    std::int16_t sortKey = 0;
    InteractionIcon icon;
    std::uint16_t tree = 0;
    std::uint8_t nested = 0;
    std::uint16_t extra = 0;
};

struct OfferOptions {
    bool debug = false;
    bool stopAtFirst = false;
};

struct InteractionTableRef {
    std::shared_ptr<const ttab::InteractionTable> table;
    std::uint32_t group = 0;
    std::uint16_t id = 0;
};

InteractionTableRef interactionTableOf(CodeSource& code, const SimObject& object);
std::string entryName(CodeSource& code, std::uint32_t tableGroup, std::uint16_t tableId, const ttab::Interaction& entry,
                      std::uint32_t objectGroup);
std::string interactionName(CodeSource& code, const SimObject& object, std::uint16_t number);
// The one age and species flag bit that stands for this Sim.
std::uint32_t interactionAgeFlag(const SimObject& sim);
bool interactionAllowed(const ttab::Interaction& entry, const SimObject& actor, const SimObject& target,
                        bool skipFlag17, bool targetWord25Check, bool debug);
bool runningInteractionAdmits(CodeSource& code, World& world, const SimObject& actor);
std::vector<PieMenuEntry> offeredActions(Vm& vm, CodeSource& code, SimObject& actor, SimObject& target,
                                         OfferOptions options);
std::optional<QueuedInteraction> interactionEntryFor(CodeSource& code, World& world, const SimObject& target,
                                                     const PieMenuEntry& chosen);
bool runsAtOnce(CodeSource& code, const SimObject& target, const PieMenuEntry& chosen);
RunResult queueChosenAction(Vm& vm, CodeSource& code, World& world, SimObject& actor, SimObject& target,
                            const PieMenuEntry& chosen);

} // namespace ts2::sim

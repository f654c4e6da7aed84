/*
 * Decides which interactions an actor may choose on a target and carries out the chosen one.
 * offeredActions finds the target's table, filters its entries by queue space, flags and check
 * tree, and builds the menu. queueChosenAction builds that list again, accepts the choice if it is
 * still there, turns it into a queue entry and runs its action tree. Check trees report through
 * words in the actor's object data and through the offers and icon passed to them, so those are
 * reset for each entry.
 */
#include "sim/autonomy/offered_actions.hpp"

#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <bit>

namespace ts2::sim {

namespace {

// Contains each bit that interactionAgeFlag can return, so the mask in ageTest removes none of
// them.
constexpr std::uint32_t kAgeMask = 0x3F013E51;

float floatOf(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Any one of the three words is enough to turn down all interactions with the object.
bool targetRefuses(const SimObject& target) {
    return (target.objectData[od::flags] & 0x200) != 0 || target.objectData[od::seatTaken] > 0 ||
           (target.objectData[od::moreDefinitionFlags] & 0x4) != 0;
}

std::int16_t personWordOf(const SimObject& o, std::size_t n) { return o.personWord(n); }

} // namespace

InteractionTableRef interactionTableOf(CodeSource& code, const SimObject& object) {
    const auto& w = object.type.words;
    // The table id is word 7, so a shorter definition has no table.
    if (w.size() < 8) return {};
    std::uint32_t id = w[7];
    // 0xFFFF sends the lookup to the master definition. Without a definition or a master the
    // result is empty.
    if (id == 0xFFFF) {
        const CodeSource::Definition* d = code.definition(object.guid());
        const CodeSource::Definition* m = d ? code.masterDefinition(*d) : nullptr;
        if (!m) return {};
        id = m->type.words.size() >= 8 ? m->type.words[7] : 0;
    }
    // Zero and ids above 0x7FFF count as having no table.
    if (id < 1 || id > 0x7FFF) return {};
    InteractionTableRef ref;
    ref.id = static_cast<std::uint16_t>(id);
    // The object's own group is tried first, then its semi-global group. The group is recorded
    // because entryName needs it to find the texts. The table can still be null when both fail, so
    // callers test it.
    ref.group = object.groupId;
    ref.table = code.interactionTable(ref.group, ref.id);
    if (!ref.table) {
        ref.group = code.semiGlobalGroup(object.groupId);
        ref.table = code.interactionTable(ref.group, ref.id);
    }
    return ref;
}

std::string entryName(CodeSource& code, std::uint32_t tableGroup, std::uint16_t tableId, const ttab::Interaction& entry,
                      std::uint32_t objectGroup) {
    // Falls back in steps: the table's text, then the action tree's name, then a question mark
    // with the tree number.
    if (auto t = code.interactionText(tableGroup, tableId, entry.index); t && !t->empty()) return *t;
    const std::uint16_t a = entry.actionTree;
    // The tree number selects the group: below 0x1000 global, up to 0x1FFF the object's own, above
    // that semi-global. Tree 0x1005 is looked up in the object's group and, if it has no name,
    // shows as ?4101.
    const std::uint32_t g = a < 0x1000 ? kGlobalGroup : a < 0x2000 ? objectGroup : code.semiGlobalGroup(objectGroup);
    if (auto tree = code.tree(g, a); tree && !tree->name.empty()) return tree->name;
    return "?" + std::to_string(a);
}

std::string interactionName(CodeSource& code, const SimObject& object, std::uint16_t number) {
    InteractionTableRef ref = interactionTableOf(code, object);
    const ttab::Interaction* e = ref.table ? ref.table->find(number) : nullptr;
    if (!e) return "?" + std::to_string(number);
    return entryName(code, ref.group, ref.id, *e, object.groupId);
}

std::uint32_t interactionAgeFlag(const SimObject& sim) {
    const std::int16_t age = personWordOf(sim, person::age);
    const std::int16_t species = personWordOf(sim, person::species);
    // Turns the age into a table column, with the species as the row. Species 0 at age 13 falls in
    // column 2 and gives 0x10.
    const int column = age <= 1 ? 0 : age == 2 ? 1 : age <= 15 ? 2 : age <= 18 ? 3 : age <= 50 ? 4 : 5;
    static constexpr std::uint32_t kTable[4][6] = {
        {0x10000, 0x200, 0x10, 0x800, 0x40, 0x400},
        {0x1000000, 0x1000000, 0x1000000, 0x1000000, 0x1000, 0x4000000},
        {0x1000000, 0x1000000, 0x1000000, 0x1000000, 0x10000000, 0x20000000},
        {0x2000000, 0x2000000, 0x2000000, 0x2000000, 0x2000, 0x8000000},
    };
    // Protects the table from a bad row. The zero it returns shares no bit with an entry's flags,
    // so ageTest then fails for each entry.
    if (species < 0 || species > 3) return 0;
    // A Sim of 18 or less with the youngAdult word set gets the flag of the 19 to 50 column
    // instead of its own.
    if (species == 0 && age <= 18 && personWordOf(sim, person::youngAdult) != 0) return 0x40;
    return kTable[species][column];
}

namespace {
bool ageTest(const ttab::Interaction& e, const SimObject& actor) {
    return (interactionAgeFlag(actor) & e.flags & kAgeMask) != 0;
}
} // namespace

bool interactionAllowed(const ttab::Interaction& e, const SimObject& actor, const SimObject& target, bool skipFlag17,
                        bool targetWord25Check, bool debug) {
    if (!ageTest(e, actor)) return false;
    // An actor whose person type is not zero needs entries that carry bit 0x1.
    if (personWordOf(actor, person::personType) != 0 && !(e.flags & 0x1)) return false;
    if (targetRefuses(target)) return false;
    if (targetWord25Check && target.objectData[od::inUse] > 0) return false;
    if (skipFlag17 && (e.flags & 0x20000)) return false;
    // The mark has to match the mode, so debug mode admits the marked entries alone and normal
    // mode hides them.
    return ((e.flags & 0x80) != 0) == debug;
}

bool runningInteractionAdmits(CodeSource& code, World& world, const SimObject& actor) {
    if (!actor.running) return false;
    // The flag is read from the target's table at the moment of asking. If nothing is running, or
    // the target, table or number cannot be found, the answer is no.
    const SimObject* o = world.object(actor.running->target);
    if (!o) return false;
    InteractionTableRef ref = interactionTableOf(code, *o);
    const ttab::Interaction* e = ref.table ? ref.table->find(actor.running->number) : nullptr;
    return e && (e->flags & 0x4000);
}

std::vector<PieMenuEntry> offeredActions(Vm& vm, CodeSource& code, SimObject& actor, SimObject& target,
                                         OfferOptions options) {
    std::vector<PieMenuEntry> out;
    InteractionTableRef ref = interactionTableOf(code, target);
    // Returns before the temps are saved and before the debug entry is added, so a refusing target
    // gives an empty list even in debug mode.
    if (!ref.table || targetRefuses(target)) return out;
    // Check trees run on the actor and may change its temps, so these are put back after the loop.
    // Leaving the function in between would skip that.
    const auto savedTemps = actor.thread.temps;
    const std::int16_t stackObject = vm.world ? vm.world->interactionPartId(target) : target.id;
    for (const ttab::Interaction& e : ref.table->interactions) {
        if (e.index > 0x7FFF) continue;
        const bool nested = (e.flags & 0x8000) != 0;
        int count = 0;
        bool lowPriority = false;
        // Counts the queued entries of the same kind as this one, and notes whether any main entry
        // has a priority under 50.
        for (const QueuedInteraction& q : actor.queue) {
            if ((q.nested != 0) == nested) ++count;
            if (!q.nested && q.priority < 50) lowPriority = true;
        }
        if (nested) {
            // Nested entries need a running interaction that admits them and fewer than five
            // already queued. Main entries stop at seven, unless a low-priority one is waiting:
            // seven at priority 50 block an eighth, but one of them at 20 lets it through.
            if (!vm.world || !runningInteractionAdmits(code, *vm.world, actor) || count >= 5) continue;
        } else if (count >= 7 && !lowPriority) {
            continue;
        }
        // Cleared for each entry, because the check tree's answers are read from these words below
        // and would otherwise carry over from the entry before.
        actor.objectData[od::checkAddedActions] = actor.objectData[od::checkRefused] = actor.objectData[od::testValue] =
            actor.objectData[od::sortKey] = 0;
        if (!ageTest(e, actor)) continue;
        if (actor.personWord(person::personType) != 0 && !(e.flags & 0x1)) continue;
        if (vm.globals[35] != 0 && (e.flags & 0x20000)) continue;
        if (((e.flags & 0x80) != 0) != options.debug) continue;
        std::vector<OfferedAction> offers;
        InteractionIcon icon;
        // The entry's own icon is the starting value; the check tree receives a pointer to it and
        // can replace it.
        if (e.flags & 0x400000) {
            icon.guid = e.iconA;
            icon.index = e.iconB;
        }
        // An entry with no check tree counts as passed.
        bool passed = true;
        if (e.testTree != 0) {
            static constexpr std::array<std::int16_t, 4> kZeros{};
            RunResult r = vm.runCheckTree(actor, target.groupId, e.testTree, stackObject, kZeros, e, &offers, &icon);
            passed = r.kind == RunKind::returnedTrue;
        }
        // Actions the tree added are listed whatever it returned; the result matters for the plain
        // entry below.
        for (const OfferedAction& a : offers) {
            PieMenuEntry p;
            p.name = a.name;
            p.interaction = static_cast<std::uint16_t>(e.index);
            // The stack object takes the first parameter slot and the action's first three
            // parameters follow it.
            p.params = {a.stackObject, a.params[0], a.params[1], a.params[2]};
            p.state = a.state;
            p.icon = a.icon;
            p.nested = nested ? 1 : 0;
            out.push_back(std::move(p));
        }
        // The entry stands for itself when the tree passed, added no offers and left the
        // added-actions word at zero.
        if (offers.empty() && passed && actor.objectData[od::checkAddedActions] == 0) {
            PieMenuEntry p;
            p.name = entryName(code, ref.group, ref.id, e, target.groupId);
            p.interaction = static_cast<std::uint16_t>(e.index);
            p.sortKey = actor.objectData[od::sortKey];
            p.icon = icon;
            p.nested = nested ? 1 : 0;
            p.extra = static_cast<std::uint16_t>(actor.objectData[od::testValue]);
            out.push_back(std::move(p));
        }
        // For callers that need to know whether there is any action at all, without running the
        // remaining check trees.
        if (options.stopAtFirst && !out.empty()) break;
    }
    actor.thread.temps = savedTemps;
    // This entry has no table row and brings its tree number along, which interactionEntryFor
    // accepts. With stopAtFirst it is added just when nothing else was found.
    if (options.debug && (!options.stopAtFirst || out.empty())) {
        PieMenuEntry p;
        p.name = "Force Error";
        p.interaction = 0xFFFE;
        p.tree = 730;
        out.push_back(std::move(p));
    }
    // Higher sort keys come first, and the stable sort keeps table order among equal keys.
    std::stable_sort(out.begin(), out.end(),
                     [](const PieMenuEntry& a, const PieMenuEntry& b) { return a.sortKey > b.sortKey; });
    return out;
}

std::optional<QueuedInteraction> interactionEntryFor(CodeSource& code, World& world, const SimObject& target,
                                                     const PieMenuEntry& chosen) {
    InteractionTableRef ref = interactionTableOf(code, target);
    const ttab::Interaction* e = ref.table ? ref.table->find(chosen.interaction) : nullptr;
    // A choice without a table row is valid if it names a tree itself.
    if (!e && chosen.tree == 0) return std::nullopt;
    // The table comes from the target, but the queue entry is addressed to its interaction part,
    // or to the target itself when that part cannot be found.
    const SimObject* owner = world.object(world.interactionPartId(target));
    if (!owner) owner = &target;
    QueuedInteraction qi;
    qi.target = owner->id;
    qi.codeGroup = owner->groupId;
    qi.number = chosen.interaction;
    qi.actionTree = static_cast<std::int16_t>(e ? e->actionTree : chosen.tree);
    qi.priority = 50;
    for (std::size_t i = 0; i < 4; ++i) qi.params[i] = static_cast<std::int16_t>(chosen.params[i]);
    qi.source = 1;
    qi.pushedBy = -1;
    if (e) {
        qi.tableFlags = e->flags;
        qi.attenuationCode = e->attenuationCode;
        // The table holds the float's raw bits, so they are reinterpreted and not converted:
        // 0x3F800000 becomes 1.0.
        qi.attenuationValue = floatOf(e->attenuationValue);
        qi.nested = (e->flags & 0x8000) ? 1 : 0;
    }
    qi.iconGuid = chosen.icon.guid;
    qi.iconIndex = chosen.icon.index;
    qi.iconObject = static_cast<std::int16_t>(chosen.icon.objectId);
    qi.name = chosen.name;
    return qi;
}

bool runsAtOnce(CodeSource& code, const SimObject& target, const PieMenuEntry& chosen) {
    InteractionTableRef ref = interactionTableOf(code, target);
    const ttab::Interaction* e = ref.table ? ref.table->find(chosen.interaction) : nullptr;
    // A missing table or number answers false, the same as a missing flag.
    return e && (e->flags & 0x4);
}

RunResult queueChosenAction(Vm& vm, CodeSource& code, World& world, SimObject& actor, SimObject& target,
                            const PieMenuEntry& chosen) {
    RunResult refused;
    refused.kind = RunKind::returnedFalse;
    OfferOptions options;
    options.debug = target.groupMark != 0 && world.testingCheats != 0;
    // The offers are worked out afresh, as things may have changed since the menu was built. The
    // choice must match in number and in all parameters, and have state 0.
    const auto offers = offeredActions(vm, code, actor, target, options);
    const bool offered = std::any_of(offers.begin(), offers.end(), [&](const PieMenuEntry& p) {
        return p.interaction == chosen.interaction && p.params == chosen.params && p.state == 0;
    });
    if (!offered) return refused;
    auto qi = interactionEntryFor(code, world, target, chosen);
    if (!qi || !world.object(qi->target)) return refused;
    std::int16_t* pd = actor.personData();
    // The tree runs with the choice's priority and a cleared interaction flag in these words. Both
    // are put back afterwards, so the interaction already running keeps its own values.
    const std::int16_t saved33 = pd[person::priority];
    const std::int16_t saved166 = pd[person::interactionFlag];
    pd[person::priority] = qi->priority;
    pd[person::interactionFlag] = 0;
    std::optional<QueuedInteraction> running;
    if (actor.running) {
        // A copy is kept because the tree may end or replace the running interaction, while its
        // two marks are cleared for the length of the run.
        running = *actor.running;
        actor.running->word166 = 0;
        actor.running->autonomous = 0;
    }
    RunResult r = vm.runTreeWithTemps(actor, qi->codeGroup, static_cast<std::uint16_t>(qi->actionTree), qi->target,
                                      qi->params, true);
    // The pointer is fetched again and not carried across the tree run.
    pd = actor.personData();
    pd[person::priority] = saved33;
    pd[person::interactionFlag] = saved166;
    // The marks go back if the same interaction is still running, judged by target, code group,
    // number and tree. Otherwise they would land on a different one.
    if (running && actor.running && actor.running->target == running->target &&
        actor.running->codeGroup == running->codeGroup && actor.running->number == running->number &&
        actor.running->actionTree == running->actionTree) {
        actor.running->word166 = running->word166;
        actor.running->autonomous = running->autonomous;
    }
    return r;
}

} // namespace ts2::sim

// The interaction queue as behaviour code works it: Push Interaction, Idle For
// Input, Gosub Found Action and Run Functional Tree, with the tests an
// interaction passes before it is queued or started, and the dropping of
// linked and lower-priority interactions.

#include "diagnostics/log.hpp"
#include "sim/autonomy/find_best_interaction.hpp"
#include "sim/autonomy/interaction_queue.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/sim_clock.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ts2::sim::vm_detail {

namespace {

// Joins two operand bytes, low byte first, without a sign; callers that need a signed number cast
// the result. The byte after the given position must exist too.
std::uint16_t word(const bhav::Instruction& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}

// Callers pass 0xC for a passed test and 0x4 for a refused one. The words a check tree may have
// set on the sim then add 0x10 and 0x2000, so a pass with added actions becomes 0x1C.
std::int32_t testFlagsOf(const SimObject& sim, std::int32_t base) {
    return base | (sim.objectData[od::checkAddedActions] != 0 ? 0x10 : 0) |
           (sim.objectData[od::checkRefused] != 0 ? 0x2000 : 0);
}

// Check trees report through these words on the sim, so they are cleared before each test;
// otherwise an earlier interaction's refusal or value would be taken for this one's.
void clearTestWords(SimObject& sim) {
    sim.objectData[od::checkAddedActions] = 0;
    sim.objectData[od::checkRefused] = 0;
    sim.objectData[od::testValue] = 0;
    sim.objectData[od::sortKey] = 0;
}

// For a sleeping tree the caller's phrase is used in place of the result's message, and the place
// where the tree stood is added in both cases.
std::string failureText(const RunResult& r, std::string_view waited) {
    std::string text = r.kind == RunKind::sleeping ? std::string(waited) : r.message + " " + r.detail;
    return text + " in " + hexText(r.group, 8) + " " + hexText(r.tree, 4) + " at " + std::to_string(r.node);
}

// Function numbers of Run Functional Tree to function-table entries; -1 none.
constexpr std::array<int, 28> kFunctionEntries{18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 14, 28, 16, 17,
                                               29, 31, 32, 36, 37, 38, 39, 40, 41, 42, -1, 44, 46, 53};

} // namespace

// Runs the action tree of function entry 4 on the target, passing it the sim's id. Having no
// definition, table or tree is normal and simply ends the call.
void Execution::queueSkipped(SimObject& sim, SimObject& target) {
    if (!code) return;
    const CodeSource::Definition* d = code->definition(target.guid());
    const CodeSource::FunctionTable* table = d ? code->objectFunctions(*d) : nullptr;
    if (!table || table->size() < 5) return;
    const std::uint16_t tree = (*table)[4].actionTree;
    if (tree == 0 || !code->tree(codeGroupOf(tree, target.groupId), tree)) return;
    RunResult r = runTreeOnObject(target, target.groupId, tree, sim.id, {});
    // The tree's answer does not matter. Unsupported or missing code is thrown onwards, while
    // other failures, sleeping included, are noted on the target so that the caller can carry on.
    switch (r.kind) {
    case RunKind::returnedTrue:
    case RunKind::returnedFalse: return;
    case RunKind::unsupported:
    case RunKind::missingCode: throw Stop{static_cast<std::int32_t>(r.kind), "queue skipped: " + r.message, r.detail};
    default: target.failureFromOther = failureText(r, "a queue skipped tree waited");
    }
}

// The world finds the entries linked to the dropped one and calls back with the sim and entry
// concerned. The target is looked up by id at that moment, and its tree is left out if the object
// is gone.
void Execution::dropLinked(QueuedInteraction& qi, const SimObject* owner) {
    World& w = world();
    w.unlinkInteractions(qi, owner, [this](SimObject& s, const QueuedInteraction& e) {
        World& ww = world();
        if (SimObject* t = ww.object(e.target)) queueSkipped(s, *t);
    });
}

// Finds the first entry of the same kind, main or nested, with a lower priority, then removes it
// and all later entries of that kind whatever their priority. With main priorities 50, 20, 50 and
// a new 50, only the first 50 stays.
void Execution::dropLowerPriority(SimObject& sim, bool nested, std::int16_t priority) {
    auto& q = sim.queue;
    auto first = std::find_if(q.begin(), q.end(), [&](const QueuedInteraction& e) {
        return (e.nested != 0) == nested && e.priority < priority;
    });
    if (first == q.end()) return;
    std::vector<QueuedInteraction> removed;
    // Entries of the other kind are moved down in place and keep their order. The first entry
    // visited is always a removed one, so the write position trails the read position and nothing
    // is moved onto itself.
    auto keep = first;
    for (auto it = first; it != q.end(); ++it) {
        if ((it->nested != 0) == nested) removed.push_back(std::move(*it));
        else *keep++ = std::move(*it);
    }
    q.erase(keep, q.end());
    // The queue and its words are settled before any tree runs. The removed entries live in their
    // own vector, so trees that alter the queue cannot disturb the loop below.
    refreshWordsOf(sim, nested);
    for (QueuedInteraction& e : removed) {
        dropLinked(e, &sim);
        World& w = world();
        if (SimObject* t = w.object(e.target)) queueSkipped(sim, *t);
    }
}

// Runs the entry's test tree with the params of the push and records the outcome in qi. An entry
// without a test tree passes. Unlike interactionTest, it neither asks interactionAllowed nor
// restores the temps.
bool Execution::testPushedInteraction(SimObject& sim, QueuedInteraction& qi, const ttab::Interaction& entry,
                                      SimObject& object) {
    clearTestWords(sim);
    qi.testValue = 0;
    if (entry.testTree == 0) {
        qi.testFlags = (sim.objectData[od::checkAddedActions] != 0 ? 0x1C : 0xC) |
                       (sim.objectData[od::checkRefused] != 0 ? 0x2000 : 0);
        return true;
    }
    // The check may write to its output entry, so it gets a copy and the table's entry stays as it
    // was.
    ttab::Interaction out = entry;
    RunResult r =
        runInteractionCheck(sim, object.groupId, entry.testTree, object.id, qi.params, entry, out, nullptr, nullptr);
    if (r.kind == RunKind::returnedTrue || r.kind == RunKind::returnedFalse) {
        qi.testFlags = testFlagsOf(sim, r.kind == RunKind::returnedTrue ? 0xC : 0x4);
        qi.testValue = sim.objectData[od::testValue];
        return r.kind == RunKind::returnedTrue;
    }
    // A test has to answer at once; a tree that goes to sleep here is an error, not a refusal.
    if (r.kind == RunKind::sleeping) stop(3, "interaction test tree waited", hexText(entry.testTree, 4));
    throw Stop{static_cast<std::int32_t>(r.kind), "interaction test tree: " + r.message, r.detail};
}

// The second test, made when an entry leaves the queue, since conditions may have changed after
// the push. If the code, table or entry cannot be found, the interaction passes and its test
// fields keep their values.
bool Execution::interactionTest(SimObject& sim, SimObject& target, QueuedInteraction& qi) {
    if (!code) return true;
    InteractionTableRef ref = interactionTableOf(*code, target);
    const ttab::Interaction* entry = ref.table ? ref.table->find(qi.number) : nullptr;
    if (!entry) return true;
    clearTestWords(sim);
    qi.testValue = 0;
    World& w = world();
    // The debug allowance needs all three: an interaction that did not come from autonomy's
    // search, a marked target and the testing cheats switched on.
    const bool debug = qi.source != 2 && target.groupMark != 0 && w.testingCheats != 0;
    // The cheap rule check comes first, so a disallowed interaction never starts its test tree.
    if (!interactionAllowed(*entry, sim, target, globals()[35] != 0, qi.source == 2, debug)) {
        qi.testFlags = testFlagsOf(sim, 0x4);
        return false;
    }
    if (entry->testTree == 0) {
        qi.testFlags = (sim.objectData[od::checkAddedActions] != 0 ? 0x1C : 0xC) |
                       (sim.objectData[od::checkRefused] != 0 ? 0x2000 : 0);
        return true;
    }
    // The check tree works on the sim's own temps, which belong to whatever the sim is doing. They
    // are put back before the result is looked at, so a refusal leaves them unchanged as well.
    const auto temps = sim.thread.temps;
    // The first param tells the test tree whether autonomy chose the interaction: 1 for source 2,
    // else 0. findBestInteraction passes the same 1 during its search.
    const std::array<std::int16_t, 4> params{static_cast<std::int16_t>(qi.source == 2 ? 1 : 0), 0, 0, 0};
    ttab::Interaction out = *entry;
    RunResult r =
        runInteractionCheck(sim, target.groupId, entry->testTree, target.id, params, *entry, out, nullptr, nullptr);
    sim.thread.temps = temps;
    if (r.kind == RunKind::returnedTrue || r.kind == RunKind::returnedFalse) {
        qi.testFlags = testFlagsOf(sim, r.kind == RunKind::returnedTrue ? 0xC : 0x4);
        qi.testValue = sim.objectData[od::testValue];
        return r.kind == RunKind::returnedTrue;
    }
    if (r.kind == RunKind::sleeping) stop(3, "interaction test tree waited", hexText(entry->testTree, 4));
    throw Stop{static_cast<std::int32_t>(r.kind), "interaction test tree: " + r.message, r.detail};
}

// Runs an interaction's action tree immediately, without queueing it. For that time the sim's
// priority, interaction flag and running entry take on the values of qi, so the tree sees itself
// as that interaction.
void Execution::runAtOnce(SimObject& sim, SimObject&, const QueuedInteraction& qi) {
    SimObject& m = me();
    World& w = world();
    const bool isMe = &sim == &m;
    // When the receiver is 'me', the tree runs on the current thread, so that thread's temps must
    // be kept, not those of the sim's own thread.
    auto& temps = isMe ? thread->temps : sim.thread.temps;
    std::int16_t* pd = sim.personData();
    struct Kept {
        std::array<std::int16_t, 8> temps;
        std::int16_t w33, w166;
        std::optional<std::int32_t> queueId;
        std::uint8_t word166 = 0, autonomous = 0;
    } kept{temps, pd[person::priority], pd[person::interactionFlag], std::nullopt};
    if (sim.running) {
        kept.queueId = sim.running->queueId;
        kept.word166 = sim.running->word166;
        kept.autonomous = sim.running->autonomous;
    }
    struct PutBack {
        SimObject& sim;
        World& w;
        std::array<std::int16_t, 8>& temps;
        const Kept& kept;
        // A destructor does the restoring so that it also happens when the tree or the switch
        // below throws.
        ~PutBack() {
            std::int16_t* p = sim.personData();
            p[33] = kept.w33;
            p[166] = kept.w166;
            temps = kept.temps;
            // The running interaction may have ended or been replaced meanwhile; the old values go
            // back only to the entry with the same queue id.
            if (sim.running && kept.queueId && sim.running->queueId == *kept.queueId) {
                sim.running->word166 = kept.word166;
                sim.running->autonomous = kept.autonomous;
            }
            w.runAtOnceMark = 0;
        }
    } putBack{sim, w, temps, kept};
    // While this mark is set, pushInteraction turns down further at-once interactions, so one
    // cannot start inside another.
    w.runAtOnceMark = 1;
    pd[person::priority] = qi.priority;
    pd[person::interactionFlag] = qi.word166 ? 1 : 0;
    if (sim.running) {
        sim.running->word166 = qi.word166;
        sim.running->autonomous = qi.autonomous;
    }
    const auto tree = static_cast<std::uint16_t>(qi.actionTree);
    RunResult r = isMe ? runNestedHere(qi.codeGroup, tree, qi.target, qi.params)
                       : runNestedOnObject(sim, qi.codeGroup, tree, qi.target, qi.params);
    switch (r.kind) {
    case RunKind::returnedTrue:
    case RunKind::returnedFalse: return;
    case RunKind::unsupported:
    case RunKind::missingCode:
        throw Stop{static_cast<std::int32_t>(r.kind), "interaction run at once: " + r.message, r.detail};
    default: sim.failureFromOther = failureText(r, "an interaction run at once waited");
    }
}

// Resolves the target and table entry, settles the priority, fills a queue entry, tests it, and
// then queues it or runs it at once. Broken operands stop the thread; an ordinary refusal returns
// false and leaves the reason in interactionResult on 'me', which starts at 0.
bool Execution::pushInteraction(const bhav::Instruction& in, Frame& frame) {
    const auto& b = in.operands;
    SimObject& m = me();
    m.objectData[od::interactionResult] = 0;
    SimObject& receiver = stackObject();
    if (!receiver.isPerson()) stop(2, "object referred to must be a person", std::to_string(receiver.id));
    std::int16_t targetId;
    // The target comes from one of three places, in this order: the object found by autonomy, a
    // local, or a param. Byte 1 is the index for the last two.
    if (b[14] & 0x2) {
        if (!m.isPerson()) stop(2, "person data on an object that is not a person", std::to_string(m.id));
        targetId = m.personData()[person::foundObject];
    } else if (b[3] & 0x2) {
        if (b[1] >= frame.locals.size()) stop(2, "local out of range", std::to_string(b[1]));
        targetId = frame.locals[b[1]];
    } else {
        if (b[1] >= frame.params.size()) stop(2, "param index out of range", std::to_string(b[1]));
        targetId = frame.params[b[1]];
    }
    World& w = world();
    SimObject* found = w.object(targetId);
    if (!found) stop(2, "could not find object reference", std::to_string(targetId));
    // The world may name another object as the one carrying the interactions. From here on that
    // object supplies the table, the code group and the target id; if it does not exist, the
    // original is used.
    SimObject* object = w.object(w.interactionPartId(*found));
    if (!object) object = found;
    std::int32_t number;
    // An explicit operand wins over the found interaction, and the plain byte comes last, which
    // limits it to 0 to 255.
    if (b[3] & 0x10) number = static_cast<std::int16_t>(read(b[5], word(in, 6), frame));
    else if (b[14] & 0x2) number = m.objectData[od::foundInteraction];
    else number = b[0];
    InteractionTableRef ref = code ? interactionTableOf(*code, *object) : InteractionTableRef{};
    if (!ref.table) stop(2, "tree table not found", hexText(object->groupId, 8));
    const ttab::Interaction* entry = number < 0 ? nullptr : ref.table->find(number);
    if (!entry) stop(2, "reference to tree table entry that does not exist", std::to_string(number));
    std::int16_t priority = 0;
    // Choice 0 inherits the priority of 'me', and a person whose own priority is 0 may not push
    // this way: result 1. An object that is not a person pushes with priority 0.
    switch (b[2]) {
    case 0:
        if (m.isPerson()) {
            priority = m.personData()[person::priority];
            if (priority == 0) {
                m.objectData[od::interactionResult] = 1;
                return false;
            }
        }
        break;
    case 1: priority = 100; break;
    case 2: priority = 20; break;
    case 3: priority = 50; break;
    default: stop(2, "unknown interaction priority", std::to_string(b[2]));
    }
    QueuedInteraction qi;
    qi.target = object->id;
    qi.codeGroup = object->groupId;
    qi.number = static_cast<std::uint16_t>(number);
    qi.actionTree = static_cast<std::int16_t>(entry->actionTree);
    qi.priority = priority;
    // At most four params are handed on; shorter frames leave the remaining ones at their
    // defaults.
    if (b[14] & 0x1)
        for (std::size_t i = 0; i < 4 && i < frame.params.size(); ++i) qi.params[i] = frame.params[i];
    // Source 2 together with pushedBy -1 marks an interaction found by autonomy; interactionTest
    // later relies on the source.
    qi.source = (b[14] & 0x2) ? 2 : 0;
    qi.pushedBy = (b[14] & 0x2) ? -1 : m.id;
    qi.word166 = (b[3] & 0x8) ? 1 : 0;
    qi.atFront = (b[3] & 0x4) ? 1 : 0;
    qi.pushOption = (b[14] & 0x10) ? 1 : 0;
    if (b[3] & 0x1) {
        if (b[4] >= frame.locals.size()) stop(2, "local index out of range", std::to_string(b[4]));
        qi.shownObject = frame.locals[b[4]];
        qi.shownObjectMissing = w.object(qi.shownObject) ? 0 : 1;
    }
    qi.tableFlags = entry->flags;
    qi.attenuationCode = entry->attenuationCode;
    // The table holds the float as raw bits, so they are reinterpreted, not converted: 0x3F800000
    // becomes 1.0.
    qi.attenuationValue = std::bit_cast<float>(entry->attenuationValue);
    // Main and nested entries share one vector and are told apart only by this field, which is why
    // searches and counts compare it.
    qi.nested = (entry->flags & 0x8000) ? 1 : 0;
    if (b[14] & 0x4)
        qi.iconGuid = std::uint32_t(static_cast<std::uint16_t>(thread->temps[4])) +
                      65536u * static_cast<std::uint16_t>(thread->temps[5]);
    qi.iconIndex = (b[14] & 0x8) ? static_cast<std::uint16_t>(thread->temps[6]) : b[15];
    // Autonomy is inherited: whatever an autonomous interaction pushes counts as autonomous too.
    qi.autonomous = ((b[14] & 0x2) || (m.isPerson() && m.running && m.running->autonomous)) ? 1 : 0;
    qi.name = interactionName(*code, *object, qi.number);

    // The test comes before the space checks, so a refused interaction reports 2 even when the
    // queue is full.
    if (!testPushedInteraction(receiver, qi, *entry, *object)) {
        m.objectData[od::interactionResult] = 2;
        return false;
    }
    const bool atOnce = (entry->flags & 0x4) != 0;
    if (!atOnce) {
        // The limits are 7 main and 5 nested entries, counted separately. An entry for the front
        // skips them and is held back only by the overall limit of 64 below.
        if (!qi.atFront) {
            const auto count = std::count_if(receiver.queue.begin(), receiver.queue.end(),
                                             [&](const QueuedInteraction& e) { return e.nested == qi.nested; });
            if (!qi.nested && count >= 7) {
                m.objectData[od::interactionResult] = 3;
                return false;
            }
            if (qi.nested && count >= 5) {
                m.objectData[od::interactionResult] = 4;
                return false;
            }
        }
        if (receiver.queue.size() >= 64) {
            m.objectData[od::interactionResult] = 3;
            return false;
        }
    }
    // The queue stores a copy of qi, so links must be set and the link id written out before the
    // insertion further down.
    if (b[3] & 0x40) w.linkAfter(globals(), qi, static_cast<std::int16_t>(read(b[8], word(in, 9), frame)));
    if (b[3] & 0x80) write(b[11], word(in, 12), frame, static_cast<std::uint16_t>(linkIdOf(globals(), qi)));
    // A nested interaction also needs the receiver's running one to admit it. This applies to
    // at-once interactions as well, and shares result 6 with them.
    if (qi.nested && !runningInteractionAdmits(*code, w, receiver)) {
        m.objectData[od::interactionResult] = 6;
        return false;
    }
    if (!atOnce) {
        // An entry for the front displaces nothing. One for the back first clears out
        // lower-priority entries of its kind, which may run queue skipped trees.
        if (qi.atFront) {
            receiver.queue.insert(receiver.queue.begin(), qi);
        } else {
            dropLowerPriority(receiver, qi.nested != 0, priority);
            receiver.queue.push_back(qi);
        }
        receiver.lastQueueId += 1;
        // The position is worked out after the insertion, because inserting invalidates earlier
        // iterators. The id is set on the stored copy, as qi itself is not the queued entry.
        auto placed = qi.atFront ? receiver.queue.begin() : receiver.queue.end() - 1;
        placed->queueId = receiver.lastQueueId;
        refreshWordsOf(receiver, qi.nested != 0);
        return true;
    }
    // The test is repeated right before running, since linking and the operand accesses came in
    // between. If another at-once interaction is under way, the second test is skipped and the
    // push ends with result 6.
    if (w.runAtOnceMark == 0 && testPushedInteraction(receiver, qi, *entry, *object)) {
        runAtOnce(receiver, *object, qi);
        return true;
    }
    m.objectData[od::interactionResult] = 6;
    return false;
}

// Takes the first main or nested entry out of the queue and tests it again. The entry is gone from
// the queue whatever the outcome; an empty result means there was none, its target no longer
// exists, or the test refused it.
std::optional<QueuedInteraction> Execution::takeNextInteraction(bool nested) {
    SimObject& m = me();
    auto it = std::find_if(m.queue.begin(), m.queue.end(),
                           [&](const QueuedInteraction& e) { return (e.nested != 0) == nested; });
    if (it == m.queue.end()) return std::nullopt;
    QueuedInteraction entry = std::move(*it);
    m.queue.erase(it);
    m.refreshMainWords();
    // Taking a main interaction ends all nested ones straight away, whereas a nested one clears
    // them only when it fails.
    if (!nested) m.clearNested();
    World& w = world();
    SimObject* target = w.object(entry.target);
    if (!target) {
        if (nested) m.clearNested();
        return std::nullopt;
    }
    if (interactionTest(m, *target, entry)) return entry;
    if (nested) m.clearNested();
    dropLinked(entry, &m);
    // Dropping the links may have run trees, so the target is looked up afresh instead of reusing
    // the earlier pointer.
    if (SimObject* t = w.object(entry.target)) queueSkipped(m, *t);
    return std::nullopt;
}

// Decides whether an idling person starts a queued interaction or keeps counting down. Code 2
// carries an interaction to start, code 1 comes with a step of the count or a failed start, and
// other exits leave the code at its default.
IdleResult Execution::idleForInput(const bhav::Instruction& in, Frame& frame) {
    SimObject& m = me();
    if (!m.isPerson()) stop(3, "Idle for Input on an object that is not a person");
    IdleResult out;
    // In this mode only nested entries are considered; the idle count and the 0x40 flag are not
    // touched.
    if (in.operands[4] & 0x1) {
        const bool hasNested =
            std::any_of(m.queue.begin(), m.queue.end(), [](const QueuedInteraction& e) { return e.nested != 0; });
        if (hasNested) {
            if (auto qi = takeNextInteraction(true)) {
                out.code = 2;
                out.interaction = std::move(*qi);
                out.nested = true;
            }
        }
        return out;
    }
    const auto p = static_cast<std::int16_t>(word(in, 0));
    if (p < 0 || static_cast<std::size_t>(p) >= frame.params.size())
        stop(2, "stack number out of range", std::to_string(p));
    std::int16_t* pd = m.personData();
    auto firstMain =
        std::find_if(m.queue.begin(), m.queue.end(), [](const QueuedInteraction& e) { return e.nested == 0; });
    const bool hasMain = firstMain != m.queue.end();
    bool offer;
    // An interrupt delay blocks everything, even a stopping interaction. Otherwise stopping opens
    // the way, or the first main entry must have a strictly higher priority: 50 does not interrupt
    // 50, but 100 does.
    if (pd[person::interruptDelay] != 0) offer = false;
    else if ((m.pending && m.pending->stopping) || (m.running && m.running->stopping)) offer = true;
    else offer = hasMain && pd[person::priority] < firstMain->priority;
    if (offer) {
        m.objectData[od::flags] = static_cast<std::int16_t>(m.objectData[od::flags] | 0x40);
        // With bytes 2 and 3 both zero the tree only wants to know about the interruption, so the
        // flag is set and the queue left alone.
        if ((in.operands[2] == 0 && in.operands[3] == 0) || !hasMain) return out;
        // A marked frame lets only a front entry through, and only while semiAttributes[34] is 0.
        // firstMain must not be used after this line, because taking an entry changes the queue.
        if (frame.idleMark && !(firstMain->atFront && m.semiAttributes[34] == 0)) return out;
        if (auto qi = takeNextInteraction(false)) {
            // Clears the remaining idle time on the top frame, so a later idle that reads this
            // param finds the count already finished.
            thread->frames.back().params[static_cast<std::size_t>(p)] = 0;
            out.code = 2;
            out.interaction = std::move(*qi);
            return out;
        }
        out.code = 1;
        return out;
    }
    auto& param = frame.params[static_cast<std::size_t>(p)];
    // With a param of 3, three calls count down with code 1, and the fourth lands here and clears
    // the flag.
    if (param == 0) {
        m.objectData[od::flags] = static_cast<std::int16_t>(m.objectData[od::flags] & ~0x40);
        return out;
    }
    --param;
    out.code = 1;
    return out;
}

// Builds a call to the action tree of the interaction found by autonomy, together with an entry
// describing it. Nothing is queued or tested here. No object, code or table gives an empty result,
// while a missing number, entry or tree stops.
std::optional<TreeCall> Execution::gosubFoundAction(const bhav::Instruction& in) {
    SimObject& m = me();
    if (!m.isPerson()) stop(3, "Gosub Found Action on an object that is not a person");
    const std::int16_t so = stackObjectId();
    if (so == 0) stop(2, "Gosub Found Action without a stack object");
    const std::uint16_t mode = word(in, 0);
    // Only mode 0 is carried out. Modes 1 to 3 stop with kind 3 and larger values with kind 2.
    if (mode != 0) stop(mode <= 3 ? 3 : 2, "Gosub Found Action mode", std::to_string(mode));
    World& w = world();
    SimObject* object = w.object(so);
    if (!object || !code) return std::nullopt;
    InteractionTableRef ref = interactionTableOf(*code, *object);
    if (!ref.table) return std::nullopt;
    const std::int16_t number = m.objectData[od::foundInteraction];
    if (number < 0) stop(2, "Gosub Found Action without a found action");
    const ttab::Interaction* entry = ref.table->find(number);
    if (!entry) stop(2, "reference to tree table entry that does not exist", std::to_string(number));
    TreeCall call;
    call.treeId = entry->actionTree;
    call.group = codeGroupOf(call.treeId, object->groupId);
    call.tree = code->tree(call.group, call.treeId);
    if (!call.tree) stop(6, "BHAV not found", hexText(call.group, 8) + " " + hexText(call.treeId, 4));
    call.ownerGroup = object->groupId;
    call.params.assign(m.foundAction.params.begin(), m.foundAction.params.end());
    call.object = so;
    call.ownerObject = so;
    // This entry travels with the call and never enters the queue. It has the marks of an
    // autonomous choice, as pushInteraction sets them, with a fixed priority of 20.
    QueuedInteraction qi;
    qi.target = object->id;
    qi.codeGroup = object->groupId;
    qi.number = static_cast<std::uint16_t>(number);
    qi.actionTree = static_cast<std::int16_t>(entry->actionTree);
    qi.priority = 20;
    qi.source = 2;
    qi.word166 = 1;
    qi.autonomous = 1;
    qi.pushedBy = -1;
    qi.tableFlags = entry->flags;
    qi.attenuationCode = entry->attenuationCode;
    qi.attenuationValue = std::bit_cast<float>(entry->attenuationValue);
    qi.nested = (entry->flags & 0x8000) ? 1 : 0;
    qi.iconObject = static_cast<std::int16_t>(m.foundAction.iconObject);
    qi.iconGuid = m.foundAction.iconGuid;
    qi.iconIndex = m.foundAction.iconIndex;
    // A name supplied with the found action, such as one added by a check tree, takes precedence
    // over the table's name.
    qi.name = !m.foundAction.name.empty() ? m.foundAction.name : interactionName(*code, *object, qi.number);
    call.interaction = std::move(qi);
    return call;
}

// Turns a function number into a table entry and that into a tree of the stack object: function 10
// uses entry 14. A function the object lacks gives an empty result, but a tree that is named and
// cannot be loaded stops.
std::optional<TreeCall> Execution::runFunctionalTree(const bhav::Instruction& in, Frame& frame) {
    SimObject& so = stackObject();
    const std::uint16_t fn = word(in, 0);
    // The range test must come first, as it guards the lookup after it; number 24 is in range but
    // has no entry.
    if (fn > 27 || kFunctionEntries[fn] < 0 || !code) return std::nullopt;
    const CodeSource::Definition* d = code->definition(so.guid());
    const CodeSource::FunctionTable* table = d ? code->objectFunctions(*d) : nullptr;
    const auto index = static_cast<std::size_t>(kFunctionEntries[fn]);
    if (!table || index >= table->size()) return std::nullopt;
    const std::uint8_t bits = in.operands[2];
    const std::uint16_t treeId = (bits & 0x4) ? (*table)[index].firstTree : (*table)[index].actionTree;
    if (treeId == 0) return std::nullopt;
    TreeCall call;
    call.treeId = treeId;
    call.group = codeGroupOf(treeId, so.groupId);
    call.tree = code->tree(call.group, treeId);
    if (!call.tree) stop(6, "BHAV not found", hexText(call.group, 8) + " " + hexText(treeId, 4));
    call.ownerGroup = so.groupId;
    call.object = so.id;
    // The called tree gets either the caller's params or the current temps as its params.
    if (bits & 0x2) call.params = frame.params;
    else call.params.assign(thread->temps.begin(), thread->temps.end());
    // Shows the called object as the icon of the interaction. A pending interaction is preferred,
    // and the running one changes only when none is pending.
    if ((bits & 0x1) && mePtr && mePtr->isPerson()) {
        SimObject& m = *mePtr;
        if (m.pending) {
            m.pending->iconObject = so.id;
            m.pending->iconGuid = 0;
            m.pending->iconIndex = 0;
        } else if (m.running) {
            m.runningIconObject = so.id;
            m.runningIcon = {0, 0};
        }
    }
    return call;
}

// Find Best Interaction: autonomy's search for 'me'; the found object becomes the stack object.
bool Execution::findBestInteraction(const bhav::Instruction& in) {
    SimObject& m = me();
    if (!m.isPerson()) stop(3, "Find Best Interaction on an object that is not a person");
    World& w = world();
    // Check trees run on both threads' temps; the search must leave them as it found them.
    struct KeepTemps {
        // Members are initialised in the order they are declared, so the references have to stand
        // before the copies made from them. If 'me' runs on its own thread, both name the same
        // array and restoring twice does no harm.
        std::array<std::int16_t, 8>& running;
        std::array<std::int16_t, 8>& own;
        std::array<std::int16_t, 8> runningCopy = running;
        std::array<std::int16_t, 8> ownCopy = own;
        ~KeepTemps() {
            running = runningCopy;
            own = ownCopy;
        }
    } keep{thread->temps, m.thread.temps};
    // Read on first use and kept by the machine for later searches.
    if (!machine->autonomyTuning) machine->autonomyTuning = readAutonomyTuning(code ? code->autonomyTuning() : nullptr);
    if (!code) return false;
    // Counts the steps of all check trees in this one search; the lambda below updates it by
    // reference.
    std::uint64_t steps = 0;
    AutonomyRequest req;
    req.world = &w;
    req.code = code;
    req.me = &m;
    req.operands = in.operands;
    req.temps = keep.runningCopy;
    req.tuning = *machine->autonomyTuning;
    req.seed = &machine->randomState;
    req.global30 = machine->globals[30] != 0;
    req.checkTree = [&](SimObject& object, const ttab::Interaction& entry, ttab::Interaction& output,
                        InteractionIcon& icon, std::vector<AutonomyOffer>& offers) {
        // The limit is looked at before a tree starts, so a tree that crosses it still counts, and
        // the interactions after it are treated as refused.
        if (steps >= 2000000) {
            log::warnOnce("autonomy: check trees past the limit of 2000000 steps leave the remaining interactions "
                          "unchecked",
                          "src/sim/vm_interactions", 288);
            return false;
        }
        clearTestWords(m);
        static constexpr std::array<std::int16_t, 4> kParams{1, 0, 0, 0};
        std::vector<OfferedAction> added;
        const RunResult r = machine->runInteractionCheck(m, object.groupId, entry.testTree, object.id, kParams, entry,
                                                         output, &icon, &added);
        steps += r.steps;
        for (OfferedAction& a : added) {
            AutonomyOffer o;
            o.name = std::move(a.name);
            // An added action's stack object becomes the first param, followed by the three values
            // kept by addOfferedAction: temp 0, then temps 4 and 5 or zeros.
            o.params = {static_cast<std::int16_t>(a.stackObject), static_cast<std::int16_t>(a.params[0]),
                        static_cast<std::int16_t>(a.params[1]), static_cast<std::int16_t>(a.params[2])};
            o.iconObject = a.icon.objectId;
            o.iconGuid = a.icon.guid;
            o.iconIndex = a.icon.index;
            // An added action without an entry of its own falls back to the one being checked.
            o.interaction = a.interaction ? *a.interaction : entry;
            offers.push_back(std::move(o));
        }
        // A tree can refuse in two ways, by returning false or by setting checkRefused. Actions it
        // added are handed over in either case.
        return r.kind == RunKind::returnedTrue && m.objectData[od::checkRefused] == 0;
    };
    req.touchesAdvertisement = [&](SimObject& object, const ttab::Interaction& entry) {
        return entry.testTree != 0 && machine->checkTreeEffects.touchesAdvertisement(object.groupId, entry.testTree, 0);
    };
    req.allowed = [&](SimObject& object, const ttab::Interaction& entry) {
        // The same rule check as in interactionTest, fixed to autonomous and without the debug
        // allowance.
        return interactionAllowed(entry, m, object, machine->globals[35] != 0, true, false);
    };
    const auto found = searchInteractions(req);
    if (!found) return false;
    stackObjectId() = found->object;
    return true;
}

namespace {

// Find Best Object's score word per function number; -1 scores 50, -2 finds nothing.
constexpr std::array<int, 28> kScoreWords{31, 32, 33, 36, -2, -2, 37, 38, 26, -2, 61, 39, 64, 65,
                                          15, -1, -2, -2, -2, -2, -2, -2, -2, -1, -2, -1, -2, -1};

// Positions are fixed point with 16 fraction bits: 98304 becomes 1.5 tiles.
double tilesOf(std::int32_t fixed) { return static_cast<double>(fixed) * (1.0 / 65536.0); }

} // namespace

// The flag bits are alternatives: the first one that fits passes the object and skips the array
// test. If none fits, the object still passes unless arrayFlag asks for its room to be listed in
// an array.
bool roomFilterPasses(Execution& exec, const SimObject& object, const SimObject& reference, std::uint8_t flags,
                      bool arrayFlag) {
    World& w = exec.world();
    const std::int16_t room = object.objectData[od::room];
    const RoomMap::Room* known = w.rooms.room(room);
    const bool inside = known && known->layerRegion[0] > 0;
    if ((flags & 0x1) && !inside) return true;
    if ((flags & 0x2) && inside) return true;
    if ((flags & 0x4) && room == reference.objectData[od::room]) return true;
    if ((flags & 0x20) && room != reference.objectData[od::room]) return true;
    if ((flags & 0x40) && room == exec.tempValue(0)) return true;
    if (!arrayFlag) return true;
    // Temp 0 names the object holding the array and temp 1 the array's number. A missing holder or
    // array lets nothing through.
    const std::int16_t array = exec.tempValue(1);
    const SimObject* holder = w.object(exec.tempValue(0));
    if (array < 0 || !holder || static_cast<std::size_t>(array) >= holder->objectArrays.size()) return false;
    const auto& values = holder->objectArrays[static_cast<std::size_t>(array)];
    return std::find(values.begin(), values.end(), room) != values.end();
}

// Scores each object that offers the function and returns the id with the highest score after
// distance is taken into account. On a tie the earlier object stays, because the comparison is
// strict.
std::optional<std::int16_t> bestObject(Execution& exec, std::uint16_t function, const SimObject& reference,
                                       std::uint8_t flags, bool arrayFlag) {
    // The size test guards both lookups behind it, so it has to stay first.
    if (function >= kScoreWords.size() || kScoreWords[function] == -2 || kFunctionEntries[function] < 0)
        return std::nullopt;
    World& w = exec.world();
    SimObject& m = exec.me();
    const auto entryIndex = static_cast<std::size_t>(kFunctionEntries[function]);
    float best = std::numeric_limits<float>::lowest();
    std::optional<std::int16_t> found;
    std::vector<std::int16_t> ids;
    w.objectIds(0, ids);
    for (const std::int16_t id : ids) {
        // The ids were collected beforehand and check trees run inside the loop, so each object is
        // looked up anew and may be gone.
        SimObject* object = w.object(id);
        if (!object || !exec.code) continue;
        const CodeSource::Definition* d = exec.code->definition(object->guid());
        const CodeSource::FunctionTable* table = d ? exec.code->objectFunctions(*d) : nullptr;
        if (!table || entryIndex >= table->size()) continue;
        const objf::FunctionEntry fe = (*table)[entryIndex];
        if (fe.firstTree == 0 && fe.actionTree == 0) continue;
        const auto& data = object->objectData;
        if (data[od::hiddenFlags] & 0x5) continue;
        // Objects marked as unsearched are left out, except for entry 31 when the high byte of the
        // word is 2, as in 0x0201.
        if (data[od::unsearched] != 0 &&
            !(entryIndex == 31 && (static_cast<std::uint16_t>(data[od::unsearched]) >> 8) == 2))
            continue;
        // Flag 0x80 admits objects that are already in use.
        if (!(flags & 0x80) && data[od::inUse] > 0) continue;
        if (data[od::seatTaken] > 0 || (data[od::moreDefinitionFlags] & 0x4)) continue;
        const int scoreWord = kScoreWords[function];
        // The score is placed on 'me' so that the check tree can change it; the code below reads
        // it from there again. A zero, before or after the tree, rules the object out.
        m.objectData[od::searchScore] = scoreWord < 0 ? std::int16_t{50} : data[static_cast<std::size_t>(scoreWord)];
        if (m.objectData[od::searchScore] == 0) continue;
        if (fe.firstTree != 0) {
            const auto& temps = exec.thread->temps;
            const RunResult r = exec.runNestedHere(object->groupId, fe.firstTree, object->id, temps);
            // Any ending other than true or false, sleeping included, stops the whole search
            // instead of skipping one object.
            if (r.kind != RunKind::returnedTrue && r.kind != RunKind::returnedFalse)
                stop(static_cast<std::int32_t>(r.kind),
                     "function check tree " + hexText(fe.firstTree, 4) + " of object " + std::to_string(object->id) +
                         ": " + r.message,
                     r.detail);
            if (r.kind == RunKind::returnedFalse || m.objectData[od::searchScore] == 0) continue;
        }
        if (!roomFilterPasses(exec, *object, reference, flags, arrayFlag)) continue;
        const double dx = tilesOf(reference.x) - tilesOf(object->x);
        const double dy = tilesOf(reference.y) - tilesOf(object->y);
        // One level of height counts as ten tiles.
        const double dz = static_cast<double>(object->level - reference.level) * 10.0;
        const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The score halves at 5 tiles: 50 at that distance is worth 25 and loses to 30 right
        // beside the reference. An object one level up at the same spot keeps a third of its
        // score.
        const float value =
            static_cast<float>(m.objectData[od::searchScore]) / (static_cast<float>(dist) / 5.0f + 1.0f);
        if (value > best) {
            best = value;
            found = object->id;
        }
    }
    return found;
}

// Find Best Object: the nearest object best scored for a standard object function.
bool Execution::findBestObject(const bhav::Instruction& in, Frame& frame) {
    SimObject* reference = &me();
    const std::uint8_t flags = in.operands[2];
    // Distances and room comparisons are taken from 'me' unless this flag names another object
    // through an operand.
    if (flags & 0x8) {
        World& w = world();
        const auto id = static_cast<std::int16_t>(read(in.operands[3], word(in, 4), frame));
        reference = w.object(id);
        if (!reference) stop(2, "could not find object reference", std::to_string(id));
    }
    const bool arrayFlag = (in.operands[6] & 0x1) != 0;
    // Checked up front, because the room filter would otherwise turn every object down without a
    // word about the bad id.
    if (arrayFlag && !world().object(tempValue(0)))
        stop(2, "could not find object reference", std::to_string(tempValue(0)));
    world();
    me();
    const auto found = bestObject(*this, word(in, 0), *reference, flags, arrayFlag);
    if (!found) return false;
    stackObjectId() = *found;
    return true;
}

// The action-string primitive: a pie-menu text or icon while a check tree runs, else the
// running or nested interaction's shown text or icon.
bool Execution::actionString(const bhav::Instruction& in, Frame& frame) {
    SimObject& m = me();
    const std::uint16_t flags = word(in, 2);
    if (in.operands[9] == 0) {
        // Strings are numbered from 1, so n - 1 is looked up below, and 0 ends in the stop for a
        // missing string.
        const std::uint16_t n = (flags & 0x10) ? static_cast<std::uint16_t>(tempValue(0)) : word(in, 14);
        std::vector<std::uint32_t> groups;
        const std::uint32_t own = frame.ownerGroup;
        // Flags can confine the search to the global or semi-global group. Without them the
        // object's own group comes first, then semi-global, then global, and the first text that
        // is not empty wins.
        if (flags & 0x4) groups = {kGlobalGroup};
        else if (flags & 0x8) groups = {code ? code->semiGlobalGroup(own) : own};
        else groups = {own, code ? code->semiGlobalGroup(own) : own, kGlobalGroup};
        std::optional<std::string> text;
        if (n != 0 && code)
            for (const std::uint32_t g : groups) {
                auto t = code->text(g, 302, static_cast<std::size_t>(n - 1));
                if (t && !t->empty()) {
                    text = std::move(t);
                    break;
                }
            }
        if (!text) stop(2, "missing action string in table", std::to_string(n));
        NotificationSubject subject;
        const std::string filled = fillTextTokens(std::move(*text), frame, &subject);
        // An offer list exists while a check tree runs; the text then becomes a new action and the
        // sim's current interaction keeps its name.
        if (offerList) {
            addOfferedAction(filled, flags, frame);
        } else if (m.isPerson()) {
            if ((flags & 0x1000) && m.pending) m.pending->name = filled;
            else if (m.running) m.runningName = filled;
        }
        return true;
    }
    const std::uint32_t index = (flags & 0x80) ? static_cast<std::uint16_t>(tempValue(1)) : in.operands[10];
    if (flags & 0x20) {
        // The GUID is pieced together from two operand words, low word first, or from temps 2 and
        // 3 when the flag asks for it.
        std::uint32_t guid = std::uint32_t(word(in, 5)) | std::uint32_t(word(in, 7)) << 16;
        if (flags & 0x40)
            guid = static_cast<std::uint16_t>(tempValue(2)) + 65536u * static_cast<std::uint16_t>(tempValue(3));
        if (guid == 0) stop(2, "you sent me a crappy GUID, please fix it", "0");
        setInteractionIcon(m, flags, 0, guid, index);
        return true;
    }
    World& w = world();
    const auto id = static_cast<std::int16_t>(read(in.operands[11], word(in, 12), frame));
    if (!w.object(id)) stop(2, "could not find object reference", std::to_string(id));
    setInteractionIcon(m, flags, id, 0, index);
    return true;
}

// Packs the text and the current temps into an action. Temps 4 and 5 count only when their flags
// are set and are zero otherwise, and state 1 wins if both state flags are present.
void Execution::addOfferedAction(const std::string& text, std::uint16_t flags, const Frame& frame) {
    if (!offerList) return;
    OfferedAction a;
    a.name = text;
    a.stackObject = static_cast<std::uint16_t>(frame.stackObject);
    a.params = {static_cast<std::uint16_t>(tempValue(0)),
                static_cast<std::uint16_t>((flags & 0x400) ? tempValue(4) : 0),
                static_cast<std::uint16_t>((flags & 0x800) ? tempValue(5) : 0)};
    a.state = (flags & 0x100) ? 1u : (flags & 0x200) ? 2u : 0u;
    // The icon is copied as it stands now, so a check tree has to set it before adding the text,
    // and it carries over to later actions until it is replaced.
    if (offerIcon) a.icon = *offerIcon;
    if (interaction) a.interaction = *interaction;
    offerList->push_back(std::move(a));
}

void Execution::setInteractionIcon(SimObject& m, std::uint16_t flags, std::int16_t object, std::uint32_t guid,
                                   std::uint32_t index) {
    // During a check the icon goes to the offer and nothing on the sim changes. Only here does
    // index 0 become 1.
    if (offerIcon) {
        *offerIcon = {static_cast<std::uint16_t>(object), guid, index == 0 ? 1u : index};
        return;
    }
    if (!m.isPerson()) return;
    if ((flags & 0x2000) && m.pending) {
        m.pending->iconObject = object;
        m.pending->iconGuid = guid;
        m.pending->iconIndex = index;
    } else if (m.running) {
        m.runningIconObject = object;
        m.runningIcon = {guid, index};
    }
}

// Works out an amount and takes it from the family funds, or adds it when flag 0x2 turns the sign.
// A false answer means the funds do not cover it.
bool Execution::transferFunds(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t type = in.operands[6];
    if (type > 10) stop(2, "bad transaction type", std::to_string(type));
    const std::uint8_t flags = in.operands[4];
    std::int64_t amount = 0;
    if (flags & 0x8) {
        // Two temps form a larger number in steps of 10000: 3 and 2500 make 32500.
        amount = std::int64_t(tempValue(2)) * 10000 + tempValue(3);
    } else {
        const std::uint8_t where = in.operands[0];
        // Codes 0, 1 and 2 stand for fixed operand owners; with any other code, byte 1 gives the
        // owner directly.
        const std::uint8_t owner = where == 0 ? 7 : where == 1 ? 9 : where == 2 ? 25 : in.operands[1];
        const auto value = static_cast<std::int16_t>(read(owner, word(in, 2), frame));
        std::int64_t multiplier = (flags & 0x4) ? tempValue(2) : static_cast<std::int16_t>(word(in, 7));
        // An unset multiplier counts as one, not as a price of zero.
        if (multiplier == 0) multiplier = 1;
        amount = std::int64_t(value) * multiplier;
    }
    const std::int64_t change = (flags & 0x2) ? -amount : amount;
    const std::int64_t funds = familyFunds(machine->globals);
    // Only spending is checked, and spending the exact balance is allowed. The check stands before
    // the test-only flag, so a test run gives the same answer as a real one without moving money.
    if (change >= 0 && funds < change) return false;
    if (flags & 0x1) return true;
    setFamilyFunds(machine->globals, funds - change);
    return true;
}

AnimateSimOperands AnimateSimOperands::decode(std::span<const std::uint8_t> b) {
    AnimateSimOperands o;
    // Too few bytes give the default operands, which keeps the reads up to byte 13 in bounds.
    if (b.size() < 14) return o;
    o.animation = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    o.animationIsParam = (b[2] & 0x4) != 0;
    o.mark = (b[2] & 0x1) != 0;
    o.markFromTemp = (b[8] & 0x1) != 0;
    o.speedFromTemp = (b[2] & 0x2) != 0;
    // The speed byte is signed: 0xFE means -2.
    o.speed = static_cast<std::int8_t>(b[3]);
    o.eventTree = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    o.byte7 = b[7];
    o.animationList = b[6];
    // Values above 3 are lowered to 3.
    o.priority = std::min<std::uint8_t>(b[12], 3);
    o.byte13 = b[13];
    o.relatedOwner = b[9];
    o.relatedIndex = static_cast<std::uint16_t>(b[10] | b[11] << 8);
    return o;
}

} // namespace ts2::sim::vm_detail

namespace ts2::sim {

// Gives the blend-in and blend-out times for an animation, shrinking both by the same factor when
// they do not fit into its length.
std::array<float, 2> animationBlendTimes(float length, bool blendIn, bool blendOut) {
    constexpr float kBlend = 233.33333f;
    float in = blendIn ? kBlend : 0.0f;
    float out = blendOut ? kBlend : 0.0f;
    // With the length at zero or more, the branch below is entered only if a blend was requested,
    // so its division never has a zero divisor.
    length = std::max(0.0f, length);
    if (in + out > length + 0.000001f) {
        // The factor 0.9999 keeps the sum just below the length: two blends in a length of 233.33
        // come out at about 116.65 each.
        const float s = length / (in + out) * 0.9999f;
        in *= s;
        out *= s;
    }
    // Blends of 1 or less are dropped altogether; a length of 1.5 with both blends gives about
    // 0.75 each, hence none.
    if (in <= 1.0f) in = 0;
    if (out <= 1.0f) out = 0;
    return {in, out};
}

} // namespace ts2::sim

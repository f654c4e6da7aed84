/*
 * Rebuilds the running state of a saved lot inside a World: rooms, objects, their script stacks,
 * the Sims' interactions, data tables and relationships. loadSavedObjects drives it in passes. The
 * first makes each object and restores what its own record holds, in the order data, stack, person
 * state, interactions, since the interactions correct frames that the stack step made. Later
 * passes fill in links between objects, which need their targets to exist already. Objects or
 * parts that can't be restored are noted in the refusals and the load goes on.
 */
#include "sim/save/saved_lot.hpp"

#include "sim/route/lot_axes.hpp"
#include "sim/save/saved_neighborhood.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <set>

namespace ts2::sim {

namespace {

constexpr std::uint32_t kHeldBackGuids[] = {0x3C08965F, 0x7FD96B54};
constexpr std::uint16_t kSleepOpcode = 0;
constexpr std::uint16_t kIdleForInputOpcode = 0x11;
constexpr std::size_t kIdleModeByte = 4; // bit 0: Idle for Input starts nested interactions

// The save holds motives as raw float bits. NaN and infinities become 0, and anything else is held
// to -100 to 100, so a saved 150 loads as 100.
float clampedMotive(std::uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    return std::isfinite(value) ? std::clamp(value, -100.0f, 100.0f) : 0.0f;
}

std::size_t containerSlots(const CodeSource::Definition& definition) {
    return static_cast<std::size_t>(definition.kindZeroSlotCount);
}

// Goes from the type id in a stack frame through the lot's type table to a definition. Null means
// that either step found nothing, and restoreStack then gives up the whole stack.
const CodeSource::Definition* ownerDefinition(const content::Lot& lot, CodeSource& code, std::uint16_t ownerType) {
    const auto* entry = lot.objectTypes.find(ownerType);
    return entry ? code.definition(entry->definitionId) : nullptr;
}

} // namespace

// Copies the record into a freshly made object and returns texts for what did not fit, which the
// caller lists as refusals without dropping the object. It also sets the thread's temps and group,
// but the frames are left to restoreStack.
std::vector<std::string> restoreSavedData(SimObject& object, const xobj::ObjectRecord& record, CodeSource& code,
                                          const CodeSource::Definition& definition) {
    std::vector<std::string> texts;
    object.attributes = record.attributes;
    // The object's own semi-attribute storage keeps its size: a shorter saved list leaves the
    // remaining entries as they were, and a longer one is cut and reported.
    const std::size_t semi = std::min<std::size_t>(record.semiAttributes.size(), object.semiAttributes.size());
    std::copy_n(record.semiAttributes.begin(), semi, object.semiAttributes.begin());
    if (record.semiAttributes.size() > object.semiAttributes.size())
        texts.emplace_back("more saved semi-attributes than the engine keeps");
    std::copy(record.objectData.begin(), record.objectData.end(), object.objectData.begin());
    // Derived from the data just copied, so it has to follow that copy; any nonzero value counts
    // as 1.
    object.runsAlone = object.objectData[od::runsAlone] != 0 ? 1 : 0;
    object.thread.temps = record.temps;
    object.savedWords8 = record.words8;
    object.thread.group = definition.group;

    if (!record.objectPart) {
        object.slotContents.resize(containerSlots(definition), 0);
    } else {
        const auto& part = *record.objectPart;
        object.objectArrays = part.arrays;
        // Word 59 of the type is a lower bound only: missing arrays are added empty, while extra
        // saved arrays are kept.
        if (object.objectArrays.size() < definition.type.word(59)) object.objectArrays.resize(definition.type.word(59));
        object.materialNames = part.texts;
        object.reference = ReferenceBlock{
            part.head.number1, static_cast<std::int16_t>(part.head.word1), static_cast<std::int16_t>(part.head.word2),
            part.head.number2, static_cast<std::int16_t>(part.head.word3), part.head.words};
        object.objectArrayCursors = part.array;
        // Keeps exactly one cursor per array, after the arrays reached their final number. Missing
        // cursors start at 0 and surplus ones are cut.
        object.objectArrayCursors.resize(object.objectArrays.size(), 0);
        // A negative marker means the record lists the slot contents itself; otherwise the slots
        // start out empty in the number the definition gives.
        if (part.slots.marker < 0) {
            object.slotContents = part.slots.values;
        } else {
            object.slotContents.assign(containerSlots(definition), 0);
        }
        for (const auto& effect : part.effects)
            object.effects.push_back(EffectEntry{effect.effectName, effect.slotName, effect.number,
                                                 static_cast<std::uint8_t>(effect.flag1), effect.flag2});
    }
    // A person can have more slots on its template than in its own definition, so the larger count
    // wins: 1 of its own and 4 on the template give 4. The list is only ever lengthened here, so
    // saved contents past that count survive.
    std::size_t slots = containerSlots(definition);
    if (definition.type.isPerson()) {
        const std::uint32_t templateGuid =
            std::uint32_t(definition.type.word(70)) | std::uint32_t(definition.type.word(71)) << 16;
        if (templateGuid != 0)
            if (const auto* model = code.definition(templateGuid)) slots = std::max(slots, containerSlots(*model));
    }
    if (object.slotContents.size() < slots) object.slotContents.resize(slots, 0);

    if (record.personPart) {
        const auto& person = *record.personPart;
        for (std::size_t i = 0; i < 16; ++i) {
            object.motives[i] = clampedMotive(person.numbersA[i]);
            object.motiveShadow[i] = clampedMotive(person.numbersB[i]);
        }
        auto* data = object.personData();
        // At most 256 values are copied; if the record has fewer, the rest of the person data
        // stays as it was.
        std::copy_n(person.personData.begin(), std::min<std::size_t>(person.personData.size(), 256), data);
    }
    return texts;
}

// Rebuilds the thread's frames, first frame at the front and the running one at the back. No value
// means success or nothing to restore; a text names the first frame that could not be resolved.
// Frames are gathered in a local list, so a failure leaves the thread's own frames untouched
// instead of half filled.
std::optional<std::string> restoreStack(const content::Lot& lot, const content::LotObject& saved, SimObject& object,
                                        CodeSource& code) {
    const auto& record = saved.record;
    if (!record.objectPart || record.objectPart->frames.empty()) return std::nullopt;
    const auto& savedFrames = record.objectPart->frames;
    std::vector<Frame> frames;
    frames.reserve(savedFrames.size());
    for (std::size_t i = 0; i < savedFrames.size(); ++i) {
        const auto& s = savedFrames[i];
        const auto* owner = ownerDefinition(lot, code, s.ownerTypeId);
        if (!owner) return std::string("stack frame's code owner has no definition");
        // The tree id decides whose code it is: below 0x1000 global, 0x1000 to 0x1FFF the owner's
        // own group, from 0x2000 the semi-global group belonging to the owner. Tree 0x1005 is thus
        // looked up in owner->group.
        std::uint32_t group = kGlobalGroup;
        if (s.treeId >= 0x2000) {
            group = code.semiGlobalGroup(owner->group);
        } else if (s.treeId >= 0x1000) {
            group = owner->group;
        }
        auto tree = code.tree(group, s.treeId);
        if (!tree) return fmt::format("stack frame's tree not found: 0x{:08X} {}", group, s.treeId);
        // The node is used as an index into the instructions below, both by the next frame and by
        // the sleep check, so it must be inside the tree.
        if (s.nodeIndex >= tree->instructions.size())
            return std::string("stack frame's node is past the end of its tree");
        Frame frame;
        frame.treeGroup = group;
        frame.ownerGroup = owner->group;
        frame.treeId = s.treeId;
        frame.node = s.nodeIndex;
        frame.params = s.params;
        // Never fewer than four parameters, and never fewer than the tree declares or the save
        // holds. Two saved parameters for a tree with one argument become four, the last two 0.
        frame.params.resize(std::max<std::size_t>({4, tree->argumentCount, s.params.size()}), 0);
        frame.locals = s.locals;
        frame.locals.resize(std::max<std::size_t>(tree->localCount, s.locals.size()), 0);
        frame.stackObject = static_cast<std::int16_t>(s.word1);
        const auto me = static_cast<std::int16_t>(s.word5);
        // A saved 0 stands for the object that owns the thread.
        frame.me = me == 0 ? object.id : me;
        // The record keeps no owner object: a called tree runs the code of its caller's, as a
        // push hands it on, and the thread's first frame that of the object itself.
        frame.ownerObject = frames.empty() ? frame.me : frames.back().ownerObject;
        // The mark that a frame was started from inside its caller is kept on the saved caller, so
        // the previous entry is checked. At this point frames.back() is that caller, since every
        // earlier entry has been pushed.
        if (i > 0 && savedFrames[i - 1].number == 1) {
            Frame& below = frames.back();
            const auto& instruction = below.tree->instructions[below.node];
            if (instruction.opcode == kIdleForInputOpcode) {
                // The interaction that Idle for Input started there: the marks and the return
                // handling it gave the frame, and the use count it holds on the object it was
                // started on (kept in that object's saved data, so not taken again here).
                frame.pushedByIdle = 1;
                frame.interactionFrame = 1;
                frame.ownerObject = frame.stackObject;
                // The mode bit selects which interaction the frame belongs to. With it set the
                // frame runs the pending one; otherwise it runs the running one and the frame
                // below is marked as well. restoreInteractions relies on runsPending to make the
                // same choice.
                if (instruction.operands[kIdleModeByte] & 1) {
                    frame.runsPending = 1;
                    frame.falseCountsAsTrue = 1;
                } else {
                    frame.runsRunning = 1;
                    frame.callerDoesNotAdvance = 1;
                    below.hasPushedAbove = 1;
                    below.idleMark = 1;
                }
            }
        }
        // Moved in last because the parameter and local counts above still read through the
        // pointer; the next round reads this frame's instructions through it.
        frame.tree = std::move(tree);
        frames.push_back(std::move(frame));
    }
    // The wait table is indexed by object id minus 1. For id 0 this would wrap to a huge index,
    // which the id check in the condition below shuts out.
    const auto waitIndex = static_cast<std::size_t>(object.id) - 1;
    const auto& top = frames.back();
    // The save stores the remaining sleep ticks minus 1 and -1 for "not sleeping", so 0 is a thread
    // with one tick left: taking only positive entries would wake it a tick early on every reload.
    if (object.id >= 1 && waitIndex < lot.objectModule.waitTable.size() && lot.objectModule.waitTable[waitIndex] >= 0 &&
        top.tree->instructions[top.node].opcode == kSleepOpcode) {
        object.thread.resumeResult = 1;
        object.thread.resumePending = 1;
        // Adds back the 1 that the save took off: a stored 0 gives one tick, a stored 4 gives
        // five. Entries are used only when the top frame really stands on a Sleep instruction.
        object.thread.sleepTicks = lot.objectModule.waitTable[waitIndex] + 1;
    }
    object.thread.frames = std::move(frames);
    object.thread.stackObject = static_cast<std::int16_t>(savedFrames.front().word1);
    return std::nullopt;
}

// Restores the parts of a Sim that do not depend on other objects: held ids, the person mode and
// running motive changes.
void restorePersonState(const xobj::PersonState& state, SimObject& sim) {
    for (const auto& mark : state.marks) {
        const auto id = static_cast<std::int16_t>(mark.word);
        if (id >= 0) sim.heldIds.push_back(HeldId{id, static_cast<std::uint32_t>(mark.value), mark.flag ? 1u : 0u});
    }
    // With no running interaction, two fields of its empty block carry idle state instead, so they
    // are read only in this branch.
    if (state.refA.isEmpty()) {
        sim.personMode = 1;
        sim.personModeValue = static_cast<std::int16_t>(state.refA.word4);
        sim.idleReferenceId = state.refA.words5[3];
    } else {
        sim.personMode = 2;
    }
    for (const auto& change : state.triples) {
        // The limit counts accepted changes, so entries skipped as unusable take up no room.
        if (sim.motiveChanges.size() >= kMaxMotiveChanges) break;
        const float rate = std::bit_cast<float>(change.number1);
        const float limit = std::bit_cast<float>(change.number2);
        // The unsigned cast lets one comparison reject both ends: a saved -1 turns into 65535 and
        // fails the check against 15.
        const auto motive = static_cast<std::uint16_t>(change.value);
        if (motive > 15 || !std::isfinite(rate) || !std::isfinite(limit)) continue;
        sim.motiveChanges.push_back(MotiveChange{static_cast<std::uint8_t>(motive), rate, limit});
    }
}

// The saved interaction block: number2 the interaction number, word1 the Sim, word2 the target,
// word3 the icon object, word4 the pusher, number3 the interaction index, words4 the parameters,
// number4 the priority, word5 the action tree, number5 the attenuation, number6 the flags,
// words5[2] the list word, words5[3] and words5[4] the reference words, text the name,
// number7 and number8 the icon values. The save writes the same layout back.
std::optional<QueuedInteraction> savedInteraction(const xobj::ObjectRef& block, World& world) {
    if (block.isEmpty()) return std::nullopt;
    QueuedInteraction q;
    q.target = block.word2;
    // The target may come later in the lot's object list and not exist yet. Its GUID is then
    // filled in by loadSavedObjects once the objects have been made.
    if (const SimObject* target = world.object(q.target)) {
        q.targetGuid = target->guid();
        q.codeGroup = target->groupId;
    }
    // A negative index can't be held in the unsigned number, so it is stored as 0 with a mark that
    // tells it from a real 0. The icon object below is treated the same way.
    if (block.number3 < 0) {
        q.number = 0;
        q.negativeNumber = 1;
    } else {
        q.number = static_cast<std::uint16_t>(block.number3);
    }
    q.actionTree = static_cast<std::int16_t>(block.word5);
    // The saved 32 bits are read as signed first and then held to the 16-bit range: 40000 becomes
    // 32767, and 0xFFFFFFFF becomes -1 rather than the maximum.
    q.priority =
        static_cast<std::int16_t>(std::clamp<std::int64_t>(static_cast<std::int32_t>(block.number4), -32768, 32767));
    if (block.word3 < 0) {
        q.iconObject = 0;
        q.iconWasNegative = 1;
    } else {
        q.iconObject = block.word3;
    }
    // Taken after the negative case was turned into 0, so restoreInteractions falls back to the
    // target for such an interaction.
    q.secondId = q.iconObject;
    q.iconGuid = block.number7;
    q.iconIndex = block.number8;
    if (block.words5[2] != 0) q.waitsForIdle = 1;
    q.linkId = block.words5[3];
    q.loadedLinkId = block.words5[3];
    q.nextLinkId = block.words5[4];
    if (block.number6 & (1u << 10)) q.autonomous = 1;
    q.params = block.words4;
    q.name = block.text;
    const auto pusher = static_cast<std::int16_t>(block.word4);
    // No pusher is 0 in the save but -1 in a queued interaction.
    q.pushedBy = pusher == 0 ? -1 : pusher;
    const float attenuation = std::bit_cast<float>(block.number5);
    // A NaN or infinite attenuation is passed over and the default of the new interaction stays.
    if (std::isfinite(attenuation)) q.attenuationValue = attenuation;
    return q;
}

// An empty block gives null and uses up no queue id; otherwise the Sim's counter is raised first
// and its new value becomes the id.
Owned<QueuedInteraction> restoreQueuedInteraction(const xobj::ObjectRef& block, SimObject& sim, World& world) {
    auto q = savedInteraction(block, world);
    if (!q) return nullptr;
    q->queueId = ++sim.lastQueueId;
    return Owned<QueuedInteraction>::make(std::move(*q));
}

// Restores the running, pending and queued interactions, then ties the stack's frames to them.
// Queue ids are given out in that order. It has to run after restoreStack, whose frames it
// changes, and the frame loop needs the running and pending interactions with their ids already
// set.
void restoreInteractions(const xobj::PersonState& state, SimObject& sim, World& world) {
    sim.running = restoreQueuedInteraction(state.refA, sim, world);
    if (state.refC) sim.pending = restoreQueuedInteraction(*state.refC, sim, world);
    for (const auto& block : state.refsA) {
        if (auto q = savedInteraction(block, world)) {
            q->queueId = ++sim.lastQueueId;
            sim.queue.push_back(std::move(*q));
        }
    }
    for (const auto& block : state.refsB) {
        if (auto q = savedInteraction(block, world)) {
            q->queueId = ++sim.lastQueueId;
            // Entries of the second list wait for idle whatever their own block says; those of the
            // first list do so only if their list word is nonzero.
            q->waitsForIdle = 1;
            sim.queue.push_back(std::move(*q));
        }
    }
    // A frame that Idle for Input pushed runs the pending or the running interaction and holds the
    // interaction's target; the frames it called run that object's code too.
    std::int16_t owner = 0;
    // Walks from the first frame up, carrying the current owner along. If the first frame is owned
    // by 12 and the second was pushed by Idle for Input for target 40, a third one called from it
    // gets 40 too, replacing the owner restoreStack had worked out.
    for (auto& frame : sim.thread.frames) {
        if (!frame.pushedByIdle) {
            if (&frame != &sim.thread.frames.front()) frame.ownerObject = owner;
            owner = frame.ownerObject;
            continue;
        }
        const auto& from = frame.runsPending ? sim.pending : sim.running;
        // If the matching interaction is absent, the id is 0 and the frame keeps its stack object
        // as owner.
        frame.queueId = from ? from->queueId : 0;
        if (from) frame.ownerObject = from->target;
        owner = frame.ownerObject;
    }
    // The icon object, where there is one, takes precedence over the target of the interaction.
    const auto targetOf = [](const QueuedInteraction& q) { return q.secondId != 0 ? q.secondId : q.target; };
    // A pending interaction wins over the running one here, whereas the name and icon below come
    // from the running one alone.
    if (sim.pending) {
        sim.interactionTarget = targetOf(*sim.pending);
    } else if (sim.running) {
        sim.interactionTarget = targetOf(*sim.running);
    }
    if (sim.running) {
        const auto& r = *sim.running;
        sim.runningName = r.name;
        // A negative saved icon stays without an object; only a plain 0 falls back to the target.
        if (r.iconWasNegative) {
            sim.runningIconObject = 0;
        } else {
            sim.runningIconObject = r.iconObject != 0 ? r.iconObject : targetOf(r);
        }
        sim.runningIcon = {r.iconGuid, r.iconIndex};
    }
}

// Returns a lookup by level, cell and quarter, or an empty function if the lot has no grid 20 with
// 16-byte cells, so callers must test it before the call. Each cell holds four 32-bit values, one
// per quarter.
std::function<std::optional<std::int32_t>(int, int, int, int)> platformRegions(const content::Lot& lot) {
    const auto it = lot.levelGrids.find(20);
    if (it == lot.levelGrids.end() || it->second.bytesPerCell != 16) return {};
    // The lookup owns a copy of the grid, shared between copies of the function, and so stays
    // usable after the lot is gone.
    auto grid = std::make_shared<const lotrecords::LevelGrid>(it->second);
    const int ground = lot.groundLevelIndex();
    return [grid, ground](int level, int i, int j, int quarter) -> std::optional<std::int32_t> {
        if (quarter < 0 || quarter > 3) return std::nullopt;
        // Levels count from the ground while grid indexes count from the lowest level: with ground
        // index 1, level -1 is index 0. The sum is made in 64 bits so that extreme levels can't
        // overflow.
        const std::int64_t index = std::int64_t{level} + ground;
        if (index < 0 || index > 0x7FFFFFFF) return std::nullopt;
        const auto cell = gridCell(*grid, static_cast<int>(index), i, j);
        if (cell.size() != 16) return std::nullopt;
        return static_cast<std::int32_t>(
            gridU32(*grid, static_cast<int>(index), i, j, static_cast<std::size_t>(quarter)));
    };
}

LoadedObjects loadSavedObjects(const content::Lot& lot, CodeSource& code, World& world,
                               const TypeEntryDiffers& typeEntryDiffers) {
    LoadedObjects loaded;

    // Rooms: from the game's saved room grid when the lot has one, else from its walls; each
    // room then learns the rooms of the two wall layers it mostly lies in.
    const int levelOffset = lot.wallGraph ? lot.wallGraph->lowestLevel : 0;
    RoomMap rooms;
    if (const auto grid = lot.levelGrids.find(9); grid != lot.levelGrids.end())
        rooms = RoomMap::fromSavedRooms(grid->second, levelOffset);
    else if (lot.wallGraph) rooms = buildRoomMap(*lot.wallGraph);
    // Slot 0 takes its regions from wall layer 7 and slot 1 from layer 6; a layer the lot lacks is
    // passed over. This must happen before the map is moved into the world.
    for (const auto& [index, layer] : {std::pair{0u, 7u}, std::pair{1u, 6u}})
        if (const auto graph = lot.wallGraphs.find(layer); graph != lot.wallGraphs.end())
            markLayerRegions(rooms, index, buildRoomMap(graph->second));
    world.takeRooms(std::move(rooms));

    if (lot.worldBounds) {
        const auto& b = *lot.worldBounds;
        world.lotBounds = std::array<std::int32_t, 6>{b.minX, b.minY, b.maxX, b.maxY, b.minLevel, b.maxLevel};
    }

    std::vector<std::int16_t> restoredSims;
    // Remembers which ids this load made, so that the relationship pass leaves alone objects that
    // were in the world before.
    std::set<std::int16_t> madeIds;
    for (const auto& saved : lot.objects) {
        const CodeSource::Definition* definition = nullptr;
        const bool typed = saved.typeEntry.has_value();
        if (typed) definition = code.definition(saved.typeEntry->definitionId);
        if (!definition) {
            loaded.refusals.push_back({static_cast<std::int32_t>(saved.id),
                                       typed ? fmt::format("no definition for 0x{:08X} {}",
                                                           saved.typeEntry->definitionId, saved.typeEntry->name)
                                             : std::string("no definition for an untyped object")});
            continue;
        }
        if (saved.id < 1 || saved.id > 32767) {
            loaded.refusals.push_back({static_cast<std::int32_t>(saved.id), "object id out of range"});
            continue;
        }
        const auto id = static_cast<std::int16_t>(saved.id);
        // A second entry of the same id is refused like any other bad object rather than ending
        // the whole load.
        if (world.objects.contains(id)) {
            loaded.refusals.push_back({id, fmt::format("World: object id {} is not free", id)});
            continue;
        }
        SimObject& object = *world.newObjectWithId(id, definition->group, definition->type);
        madeIds.insert(id);
        for (auto& text : restoreSavedData(object, saved.record, code, *definition))
            loaded.refusals.push_back({id, std::move(text)});

        // The record's placement values: x and y in tiles, the level, the facing's bits and
        // the facing field.
        const float x = saved.record.reals1[0];
        const float y = saved.record.reals1[1];
        // The bound keeps the 16.16 fixed-point result within 32 bits: 32767 * 65536 is still
        // below 2^31. A position of 3.5 tiles is stored as 229376.
        const auto usable = [](float v) { return std::isfinite(v) && std::fabs(v) < 32767.0f; };
        if (usable(x) && usable(y)) {
            object.x = static_cast<std::int32_t>(double(x) * 65536.0);
            object.y = static_cast<std::int32_t>(double(y) * 65536.0);
        } else {
            loaded.refusals.push_back({id, "position out of range"});
        }
        object.level = static_cast<std::int32_t>(saved.record.number1);
        // With a negative index neither facing value is taken over.
        if (saved.record.number2 >= 0) {
            object.facingIndex = saved.record.number2;
            object.facing = saved.record.real1;
        }
        // Only positions from 0 up to but not including 256 fit the tile's bytes; fractions are
        // cut, so 12.7 is tile 12. NaN fails the comparisons and leaves the tile unset here.
        if (x >= 0 && x < 256 && y >= 0 && y < 256)
            object.tile = TilePlace{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                    static_cast<std::uint8_t>(object.level & 0xFF)};

        // A failed stack costs a Sim its person state and interactions as well, as those are tied
        // to the frames, and keeps it out of the later Sim pass. The object itself stays in the
        // world and still counts as made.
        if (auto failure = restoreStack(lot, saved, object, code)) {
            loaded.refusals.push_back({id, std::move(*failure)});
        } else if (saved.record.personPart) {
            const auto& person = *saved.record.personPart;
            restorePersonState(person.state, object);
            restoreInteractions(person.state, object, world);
            object.personTailFloat = std::bit_cast<float>(person.state.number5);
            object.personTailWord = static_cast<std::int32_t>(person.state.number6);
            restoredSims.push_back(id);
        }
        restoreOverlays(lot, saved.id, object, code, world.clockMs);
        restoreSimAnimation(lot, saved.id, object);
        restoreMainAnimation(lot, saved.id, object, world);

        // The comparison is optional; without it nothing is retyped. A changed type gets word 58
        // attributes but at least 8: values that still fit are kept, new ones are 0.
        if (typed && typeEntryDiffers && typeEntryDiffers(*definition, *saved.typeEntry)) {
            object.attributes.resize(std::max<std::size_t>(definition->type.word(58), 8), 0);
            loaded.retyped.push_back(id);
        }
        ++loaded.made;
        if (!object.thread.frames.empty()) ++loaded.withStacks;
    }

    std::vector<std::int32_t> order;
    for (const auto id : lot.objectModule.objectIds) order.push_back(static_cast<std::int32_t>(id));
    world.moveToBack(order);

    for (const auto& [group, ids] : lot.objectGroups.groups) world.objectGroups[static_cast<std::int32_t>(group)] = ids;

    // A second pass over the Sims, because a container or an interaction's target may have been
    // made after the Sim that refers to it.
    for (const auto id : restoredSims) {
        SimObject* sim = world.object(id);
        if (!sim) continue;
        const std::int16_t containerId = sim->objectData[od::container];
        if (containerId > 0) {
            if (const SimObject* container = world.object(containerId)) {
                // The bone hash of the slot comes with routing; until then the link names the
                // container alone.
                sim->containerLink = ContainerLink{containerId, 0};
                sim->containerLinkTime = world.clockMs;
                (void)container;
            }
        }
        const auto fill = [&](QueuedInteraction& q) {
            if (q.targetGuid != 0) return;
            if (const SimObject* target = world.object(q.target)) q.targetGuid = target->guid();
        };
        if (sim->running) fill(*sim->running);
        if (sim->pending) fill(*sim->pending);
        for (auto& q : sim->queue) fill(q);
    }

    // Tables whose id is too large for an object id, or whose object was not made, are only
    // counted.
    for (const auto& [id, tables] : lot.dataTables) {
        SimObject* object = id <= 32767 ? world.object(static_cast<std::int16_t>(id)) : nullptr;
        if (object) {
            object->dataTables = dataTablesFrom(tables);
        } else {
            ++loaded.tablesWithoutObject;
        }
    }

    // Relations are restored once the objects exist, so that ids pointing at nothing can be left
    // out.
    for (const auto& saved : lot.objects) {
        if (!saved.record.objectPart || saved.id < 1 || saved.id > 32767) continue;
        const auto id = static_cast<std::int16_t>(saved.id);
        SimObject* object = world.object(id);
        if (!object || !madeIds.contains(id)) continue;
        std::vector<std::int32_t> relations;
        for (const auto value : saved.record.objectPart->relations)
            relations.push_back(static_cast<std::int32_t>(value));
        std::vector<std::uint32_t> kept;
        // The order of the kept ids is the one hashOrderedIds gives, not that of the record. Ids
        // out of range, without an object or already kept are dropped.
        for (const auto other : hashOrderedIds(relations)) {
            if (other <= 0 || other > 32767 || !world.object(static_cast<std::int16_t>(other))) continue;
            if (std::find(kept.begin(), kept.end(), static_cast<std::uint32_t>(other)) != kept.end()) continue;
            kept.push_back(static_cast<std::uint32_t>(other));
        }
        for (const auto other : kept) {
            auto& values = world.relationshipValues(id, static_cast<std::int16_t>(other));
            // The key is an ordered pair, so what 5 feels for 9 is stored apart from what 9 feels
            // for 5. Without a saved entry the values stay as the world supplies them.
            const auto savedValues =
                lot.relationships.find({static_cast<std::uint16_t>(id), static_cast<std::uint16_t>(other)});
            if (savedValues != lot.relationships.end()) {
                values.resize(savedValues->second.values.size());
                for (std::size_t k = 0; k < values.size(); ++k)
                    values[k] = static_cast<std::int16_t>(savedValues->second.values[k]);
            }
        }
        object->relationIds = std::move(kept);
    }

    // The length serves as the highest id to look at, since entry 0 belongs to object 1. The cap
    // at 32767 keeps the cast to a 16-bit id from going negative.
    const std::size_t waitLength = std::min<std::size_t>(lot.objectModule.waitTable.size(), 32767);
    for (std::size_t i = 1; i <= waitLength; ++i) {
        SimObject* object = world.object(static_cast<std::int16_t>(i));
        if (!object) continue;
        const auto guid = object->guid();
        if (std::find(std::begin(kHeldBackGuids), std::end(kHeldBackGuids), guid) != std::end(kHeldBackGuids)) {
            world.holdBackAtLoad(*object);
            ++loaded.heldBack;
        }
    }
    return loaded;
}

} // namespace ts2::sim

// Making, removing, testing and waking objects: Create Object with its placements, the
// machine's creation runs and Sim reset, Remove Object, Test Object Type, Object Arrays and
// Wake Stack Object.

#include "sim/idle_spot.hpp"
#include "sim/object_defaults.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ts2::sim {

namespace {

using vm_detail::operandWord;

// Creates, removes, tests and wakes objects for behaviour code and for the machine's own callers.
// Creating one goes from a GUID to its definition, then to a new world object, then through a
// creation run that fills it from the definition and runs its first tree, and last to its place on
// the lot. Creation runs share the machine's nesting count but have their own step count, and a
// run that fails is recorded on the new object instead of ending the caller. Multi-tile objects
// take a parallel path that prepares all parts before running their trees.
std::uint32_t operandLong(const bhav::Instruction& in, std::size_t at) {
    return std::uint32_t(operandWord(in, at)) | std::uint32_t(operandWord(in, at + 2)) << 16;
}

bool onLot(const SimObject& o) { return o.x != kNoPlace && o.y != kNoPlace; }

// Capped because the count is stored in a signed 16-bit object data word.
std::int16_t kindFourSlots(const CodeSource::Definition& d) {
    return static_cast<std::int16_t>(std::min<std::size_t>(d.kindFourSlots.size(), 32767));
}

// removeObject refuses objects with these GUIDs and returns false before it has changed anything.
constexpr std::array<std::uint32_t, 7> kProtected{0xCC7B08F8, 0x6C7B0905, 0xCC203477, 0x865A6812,
                                                  0x81E6BEF9, 0xD20C0AEE, 0x39CCF441};
constexpr std::uint32_t kMarkerGuid = 1988;

// Counts one nested run for a creation and takes it off again at the end.
struct CreationNesting {
    std::int32_t& runs;
    explicit CreationNesting(std::int32_t& r) : runs(r) {
        // Checked before the count is raised: a constructor that does not finish gets no
        // destructor call, so raising first would leave the count one too high.
        if (runs >= Vm::kMaxNestedRuns) vm_detail::stop(5, "too many nested runs", "creating an object");
        ++runs;
    }
    ~CreationNesting() { --runs; }
};

// Runs one creation step with its own step count.
template <class F>
RunResult withOwnSteps(Vm& vm, F&& run) {
    // Creation starts at step 0 and the caller's count is put back afterwards, so a caller at step
    // 500 continues from 500 however long the creation took.
    const std::uint64_t saved = vm.stepCounter;
    vm.stepCounter = 0;
    RunResult r = run();
    vm.stepCounter = saved;
    return r;
}

} // namespace

namespace vm_detail {

// A person may have been copied from a template whose GUID sits in words 70 and 71. The larger of
// the two slot counts is used, so the person has at least as many slots as its template.
std::uint64_t slotCountFor(CodeSource& code, const CodeSource::Definition& d) {
    std::uint64_t count = d.kindZeroSlotCount;
    if (d.type.isPerson()) {
        const std::uint32_t guid = std::uint32_t(d.type.word(71)) << 16 | d.type.word(70);
        if (guid != 0)
            if (const auto* other = code.definition(guid)) count = std::max(count, other->kindZeroSlotCount);
    }
    return count;
}

// Counts the texts of list 256 up to the first gap, so texts after a gap are not counted. The
// limit fits a signed 16-bit word, and an object whose group is its own semi-global group gets 0.
std::uint16_t semiGlobalTextCount(CodeSource& code, const CodeSource::Definition& d) {
    const std::uint32_t g = code.semiGlobalGroup(d.group);
    if (g == d.group) return 0;
    std::uint16_t n = 0;
    while (n < 32767 && code.text(g, 256, n)) ++n;
    return n;
}

// The first result says whether anything stands on the tile, the second whether something with
// this GUID does. Removed objects and those without a tile are passed over.
std::pair<bool, bool> objectsOnTile(const World& world, std::uint8_t x, std::uint8_t y, std::uint8_t level,
                                    std::uint32_t guid) {
    std::pair<bool, bool> found{false, false};
    for (const auto& [id, o] : world.objects) {
        if (o->removed || !o->tile) continue;
        if (o->tile->x != x || o->tile->y != y || o->tile->level != level) continue;
        found.first = true;
        if (o->guid() == guid) found.second = true;
    }
    return found;
}

void stampCreationGlobals(SimObject& o, std::span<const std::int16_t> g) {
    // Global 8 is the highest one read below, so at least nine are needed; with fewer the object
    // stays unstamped.
    if (g.size() <= 8) return;
    o.objectData[od::createdYear] = g[8];
    o.objectData[od::createdMonth] = g[7];
    o.objectData[od::createdDay] = g[1];
    o.objectData[od::createdHour] = g[0];
    o.objectData[od::createdMinute] = g[5];
}

void takeDefinitionPrice(SimObject& o) {
    // Word 18 exists only in definitions of 19 words or more; shorter ones give a price of 0.
    o.objectData[od::price] = o.type.words.size() >= 19 ? static_cast<std::int16_t>(o.type.words[18]) : std::int16_t{0};
}

// Notes why a creation run ended badly. Returning true or false and going to sleep are normal
// endings, and the first failure is kept, so a later one does not hide the cause.
void recordFailure(SimObject& o, const RunResult& r) {
    if (r.kind == RunKind::returnedTrue || r.kind == RunKind::returnedFalse || r.kind == RunKind::sleeping) return;
    if (o.failureFromOther) return;
    o.failureFromOther = r.detail.empty() ? r.message : r.message + " " + r.detail;
    o.failureUnsupported = r.kind == RunKind::unsupported ? 1 : 0;
}

// Makes one object per part but runs no code on them, which is left to createPartsRun. The result
// is empty when the definition has no parts, so callers check before using the first.
std::vector<SimObject*> newMultiTileParts(World& world, CodeSource& code, const CodeSource::Definition& d,
                                          std::span<const std::int16_t> globals) {
    std::vector<SimObject*> parts;
    for (const CodeSource::Definition* part : code.multiTileParts(d)) {
        SimObject* o = world.newObject(part->group, part->type, slotCountFor(code, *part));
        o->objectData[od::routingSlotCount] = kindFourSlots(*part);
        o->objectData[od::semiGlobalTextCount] = static_cast<std::int16_t>(semiGlobalTextCount(code, *part));
        stampCreationGlobals(*o, globals);
        o->objectData[od::room] = -1;
        parts.push_back(o);
    }
    if (!parts.empty()) {
        // All parts, the lead included, refer to the first part's id. The lead alone gets a price,
        // taken from d and not from its own definition.
        for (SimObject* o : parts) o->objectData[od::lead] = parts.front()->id;
        parts.front()->objectData[od::price] =
            d.type.words.size() >= 19 ? static_cast<std::int16_t>(d.type.words[18]) : 0;
    }
    return parts;
}

void Execution::stampCreationGlobals(SimObject& object) { vm_detail::stampCreationGlobals(object, machine->globals); }

// Finds the neighbouring tile in a direction relative to where m faces, with the new object turned
// back toward m. For facing 2 and offset 0, k is 2, so the tile is one step along x and the new
// facing is (0 + 2 - 4) & 7 = 6. Odd directions have no step and give m's own tile.
std::optional<Placement> Execution::tileBeside(SimObject& m, std::int16_t offset) {
    if (!onLot(m)) return std::nullopt;
    static constexpr int dx[8] = {0, 0, 1, 0, 0, 0, -1, 0};
    static constexpr int dy[8] = {-1, 0, 0, 0, 1, 0, 0, 0};
    const int facing = m.objectData[od::direction];
    const int k = (offset + facing) & 7;
    // Positions have 65536 units per tile. Flooring sends a slightly negative position to tile -1,
    // which the range check rejects, where truncation would give tile 0.
    const int tx = static_cast<int>(std::floor(m.x / 65536.0)) + dx[k];
    const int ty = static_cast<int>(std::floor(m.y / 65536.0)) + dy[k];
    if (tx < 0 || tx > 255 || ty < 0 || ty > 255) return std::nullopt;
    World& w = world();
    // Room maps count levels from 0 and objects from 1. An xSize of 0 means there is no map, and
    // the test is skipped.
    if (w.rooms.xSize != 0 && w.rooms.roomAtPoint(m.level - 1, tx + 0.5f, ty + 0.5f) == -1) return std::nullopt;
    Placement p;
    // Half a tile is added to reach the centre: tile 3 gives 3 * 65536 + 32768 = 229376.
    p.x = tx * 65536 + 32768;
    p.y = ty * 65536 + 32768;
    p.level = m.level;
    p.tileX = static_cast<std::uint8_t>(tx);
    p.tileY = static_cast<std::uint8_t>(ty);
    p.tileLevel = static_cast<std::uint8_t>(m.level);
    p.tileSet = true;
    p.facing = static_cast<std::uint16_t>((offset + facing - 4) & 7);
    p.hasFacing = true;
    return p;
}

// Hands a value to the tree at the bottom of the new object's thread: temp 0 with flag 0x10,
// otherwise the creator's id. It goes into parameter 0 if the tree takes arguments. Since this
// follows the creation run, an object whose thread is empty by then receives nothing.
void Execution::passValue(SimObject& object, std::uint8_t flags) {
    if (!(flags & 0x12) || object.thread.frames.empty()) return;
    const std::int16_t value = (flags & 0x10) ? tempValue(0) : me().id;
    Frame& first = object.thread.frames.front();
    if (first.tree && first.tree->argumentCount >= 1 && !first.params.empty()) first.params[0] = value;
    if (flags & 0x02) first.stackObject = stackObjectId();
}

// Settles the definition, the place and the occupancy tests before the object is made, so those
// failures leave nothing to undo. False means it could not be created or placed; operands that
// make no sense end in stop.
bool Execution::createObject(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t placement = in.operands[4];
    const std::uint8_t flags = in.operands[5];
    if (flags & 0x04) {
        if (!world().savedNeighborhood) stop(3, "Create Object from a neighbor needs the neighborhood");
    } else if (flags & 0x40) {
        stop(3, "Create Object from an inventory token");
    }
    // Both flags would fill the same parameter 0.
    if ((flags & 0x02) && (flags & 0x10)) stop(2, "more than one passing value specified");
    std::uint32_t guid = operandLong(in, 0);
    if (flags & 0x04) {
        const auto* record = world().savedNeighborRecord(stackObjectId());
        if (!record) return false;
        // The saved neighbor's GUID comes first, then the one in temps 0 and 1, and the GUID in
        // the operands is used when neither flag is set.
        guid = record->guid;
    } else if (flags & 0x80) {
        guid = static_cast<std::uint16_t>(tempValue(0)) | std::uint32_t(static_cast<std::uint16_t>(tempValue(1))) << 16;
    }
    const CodeSource::Definition* d = code ? code->definition(guid) : nullptr;
    if (!d) return false;
    if (d->type.words.size() >= 10) {
        if (d->type.words[9] == 16) stop(2, "trying to create instance of template object", hexText(guid, 8));
        // Type 17 fails quietly with false, while type 16 above stops the tree.
        if (d->type.words[9] == 17) return false;
    }

    std::optional<Placement> place;
    SimObject* reference = nullptr;
    std::int16_t slot = 0;
    // Takes over an object's position. The tile is either the one stored with the object, which
    // may be unset, or worked out by dropping the low 16 bits, so x = 229376 gives tile 3.
    auto fromObject = [](const SimObject& o, bool storedTile) {
        Placement p;
        p.x = o.x;
        p.y = o.y;
        p.level = o.level;
        if (storedTile) {
            if (o.tile) {
                p.tileX = o.tile->x;
                p.tileY = o.tile->y;
                p.tileLevel = o.tile->level;
                p.tileSet = true;
            }
        } else {
            p.tileX = static_cast<std::uint8_t>(o.x >> 16);
            p.tileY = static_cast<std::uint8_t>(o.y >> 16);
            p.tileLevel = static_cast<std::uint8_t>(o.level);
            p.tileSet = true;
        }
        return p;
    };
    switch (placement) {
    case 1:
    case 2:
    case 4:
    case 10: {
        // Placements 1 and 2 use slot 0 of the running object. Placement 4 uses the stack object
        // and 10 the object in temp 0, with the slot from operand 9.
        if (placement <= 2) {
            reference = &me();
        } else {
            const std::int16_t id = placement == 4 ? stackObjectId() : tempValue(0);
            reference = world().object(id);
            if (!reference) return false;
            slot = in.operands[9];
        }
        if (!onLot(*reference)) return false;
        place = fromObject(*reference, false);
        break;
    }
    case 3: {
        SimObject* so = worldPtr ? worldPtr->object(stackObjectId()) : nullptr;
        if (!so || !onLot(*so)) return false;
        const int dir = so->objectData[od::direction] & 7;
        // Direction counts eighths of a turn. Direction 0 gives 90 degrees and the step (0, -1);
        // direction 1 gives 45 degrees, which rounds to the diagonal step (1, -1).
        const double a = (2 - dir) * 3.14159265358979 * 0.25;
        const int tx = static_cast<int>(std::floor(so->x / 65536.0)) + static_cast<int>(std::lround(std::cos(a)));
        const int ty = static_cast<int>(std::floor(so->y / 65536.0)) + static_cast<int>(std::lround(-std::sin(a)));
        if (tx < 0 || tx > 255 || ty < 0 || ty > 255) return false;
        World& w = world();
        if (w.rooms.xSize != 0 && w.rooms.roomAtPoint(so->level - 1, tx + 0.5f, ty + 0.5f) != so->objectData[od::room])
            return false;
        // Needed besides the test above, because a stack object whose own room is -1 would match a
        // tile outside the rooms.
        if (w.rooms.xSize != 0 && w.rooms.roomAtPoint(so->level - 1, tx + 0.5f, ty + 0.5f) == -1) return false;
        Placement p;
        p.x = tx * 65536 + 32768;
        p.y = ty * 65536 + 32768;
        p.level = so->level;
        p.tileX = static_cast<std::uint8_t>(tx);
        p.tileY = static_cast<std::uint8_t>(ty);
        p.tileLevel = static_cast<std::uint8_t>(so->level);
        p.tileSet = true;
        place = p;
        break;
    }
    case 5: {
        SimObject& m = me();
        if (!onLot(m)) stop(3, "Create Object underneath an object off the lot");
        place = fromObject(m, false);
        break;
    }
    // Leaves place empty, so no occupancy test is made and the object's room is set to -1 below.
    case 6: break;
    case 7:
    case 8: {
        std::int16_t id = 0;
        if (placement == 7) {
            if (!frame.tree || frame.tree->argumentCount < 1) stop(2, "param out of range", "0");
            if (frame.params.empty()) stop(2, "param index out of range", "0");
            id = frame.params[0];
        } else {
            // Read as signed, so operand values from 128 up become negative and are refused.
            const auto n = static_cast<std::int8_t>(in.operands[6]);
            if (n < 0 || static_cast<std::size_t>(n) >= frame.locals.size())
                stop(2, "local index out of range", std::to_string(n));
            id = frame.locals[static_cast<std::size_t>(n)];
        }
        // Id 0 means no object and is not looked up.
        SimObject* o = id != 0 && worldPtr ? worldPtr->objectIncludingRemoved(id) : nullptr;
        if (!o || o->removed || !onLot(*o)) return false;
        place = fromObject(*o, true);
        break;
    }
    case 9: {
        const std::uint8_t n = in.operands[10];
        if (n >= frame.locals.size()) stop(2, "local index out of range", std::to_string(n));
        place = tileBeside(me(), frame.locals[n]);
        if (!place) return false;
        break;
    }
    default: stop(3, "Create Object placement not implemented", hexText(placement, 2));
    }

    if (place && (flags & 0x09)) {
        World& w = world();
        const std::uint8_t tx = place->tileSet ? place->tileX : static_cast<std::uint8_t>(place->x >> 16);
        const std::uint8_t ty = place->tileSet ? place->tileY : static_cast<std::uint8_t>(place->y >> 16);
        const std::uint8_t tl = place->tileSet ? place->tileLevel : static_cast<std::uint8_t>(place->level);
        // Flag 0x08 refuses a tile with anything on it, flag 0x01 refuses one that already holds
        // an object of this type.
        const auto [any, same] = objectsOnTile(w, tx, ty, tl, d->type.guid());
        if ((flags & 0x08) && any) return false;
        if ((flags & 0x01) && same) return false;
    }
    if (in.operands[10] & 0x2) {
        if (!world().object(tempValue(5)))
            stop(2, "copy-materials source in temp 5 does not exist", std::to_string(tempValue(5)));
    }
    // Definitions with a nonzero word 10 and 0xFFFF in word 11 go to createMultiTile, which makes
    // one object per part.
    if (d->type.words.size() > 11 && d->type.words[10] != 0 && d->type.words[11] == 0xFFFF)
        return createMultiTile(*d, placement, flags);

    World& w = world();
    SimObject* o = w.newObject(d->group, d->type, slotCountFor(*code, *d));
    o->objectData[od::routingSlotCount] = kindFourSlots(*d);
    o->objectData[od::semiGlobalTextCount] = static_cast<std::int16_t>(semiGlobalTextCount(*code, *d));
    stampCreationGlobals(*o);
    if (placement == 6) o->objectData[od::room] = -1;
    if (reference) {
        const bool free = slot >= 0 && static_cast<std::size_t>(slot) < reference->slotContents.size() &&
                          reference->slotContents[static_cast<std::size_t>(slot)] == 0;
        if (!free) {
            // With the slot taken or out of range the creation run still takes place before the
            // object is removed, so whatever its first tree does to the world happens even though
            // the result is false.
            machine->createObjectRun(*o, d->type);
            w.removeObject(*o);
            return false;
        }
    }
    // Runs before the object is put into its slot or on its tile, so the first tree can't count on
    // its final position.
    machine->createObjectRun(*o, d->type);
    if (reference) {
        moveIntoSlot(*o, *reference, slot);
    } else if (place) {
        SnapTarget t;
        t.x = place->x;
        t.y = place->y;
        t.level = place->level;
        t.direction = static_cast<std::int16_t>(place->facing);
        t.hasDirection = place->hasFacing;
        t.sameRoom = true;
        t.wallCheck = true;
        placeObject(*o, t);
    }
    // Set after the creation run, so the definition's price replaces one written by the object's
    // first tree.
    takeDefinitionPrice(*o);
    passValue(*o, flags);
    // Changed last, because passValue above hands the old stack object on to the new object.
    stackObjectId() = o->id;
    return true;
}

// Handles placement 6 alone. The check for parts comes before anything is made, since the lines
// below use the first part.
bool Execution::createMultiTile(const CodeSource::Definition& d, std::uint8_t placement, std::uint8_t flags) {
    if (placement != 6) stop(3, "Create Object of a multi-tile object placed on the lot", hexText(placement, 2));
    if (code->multiTileParts(d).empty())
        stop(3, "Create Object of a multi-tile object without a lead part", hexText(d.type.guid(), 8));
    const auto parts = newMultiTileParts(world(), *code, d, machine->globals);
    machine->createPartsRun(parts);
    passValue(*parts.front(), flags);
    stackObjectId() = parts.front()->id;
    return true;
}

// Removes the running object for operand 0 or the stack object for 1; owner 2 stands for id 0. The
// result is true unless the object is missing or protected, or the tree has to end because its own
// object is gone.
bool Execution::removeObject(const bhav::Instruction& in, Frame&) {
    const auto whom = static_cast<std::int16_t>(operandWord(in, 0));
    if (whom < 0 || whom > 2) stop(2, "illegal owner field in data reference", std::to_string(whom));
    const std::int16_t id = whom == 0 ? me().id : whom == 1 ? stackObjectId() : std::int16_t{0};
    World& w = world();
    SimObject* o = w.objectIncludingRemoved(id);
    if (!o) return false;
    if (std::find(kProtected.begin(), kProtected.end(), o->guid()) != kProtected.end()) return false;
    // Both facts are noted before the removal, since afterwards mePtr->removed no longer shows
    // whether this call caused it.
    const bool wasMe = o == mePtr;
    const bool meRemovedBefore = mePtr && mePtr->removed;
    // Single-tile objects are detached and taken off the lot here first; multi-tile ones go
    // straight to the world's removal.
    if (!o->isMultiTile()) {
        detachForMove(*o, true);
        takeOffLot(*o);
    }
    w.removeObject(*o);
    // This bit lets the tree go on after its own object has been removed; without it the tree
    // stops.
    const bool allowed = (in.operands[2] & 0x1) != 0;
    if (wasMe) {
        if (allowed) return true;
        stop(8, "");
    }
    // Removing another object can take the running one with it. That follows the same rule, unless
    // the running object had already been removed before.
    if (meRemovedBefore || !mePtr || !mePtr->removed) return true;
    if (allowed) return true;
    stop(8, "");
}

// Compares an object's type with a GUID, first directly and then through the master definition, so
// a part also matches the GUID of its master. With flag 0x4 no object is looked at: it tests
// whether the definition exists and leaves the GUID in temps 0 and 1, low word first.
bool Execution::testObjectType(const bhav::Instruction& in, Frame& frame) {
    const std::uint32_t guid = operandLong(in, 0);
    if (guid == 0x4C7CAB2B) stop(3, "Test Object Type with the special 'own type' GUID");
    const std::uint8_t flags = in.operands[7];
    if (flags & 0x4) {
        if (!code || !code->definition(guid)) return false;
        thread->temps[0] = static_cast<std::int16_t>(guid & 0xFFFF);
        thread->temps[1] = static_cast<std::int16_t>(guid >> 16);
        return true;
    }
    if (flags & 0x2) stop(3, "Test Object Type with a neighbor id needs the neighborhood");
    World& w = world();
    const auto id = static_cast<std::int16_t>(read(in.operands[6], operandWord(in, 4), frame));
    SimObject* o = w.object(id);
    if (!o) return false;
    if (flags & 0x1) {
        // For flag 0x1 the GUID in words 70 and 71 is compared, where registerCharacterDefinition
        // keeps the template of a new character.
        const std::uint32_t personGuid = std::uint32_t(o->type.word(71)) << 16 | o->type.word(70);
        if (personGuid == guid && code && code->definition(guid)) return true;
    } else if (definitionGuid(o->type.words) == guid) {
        return true;
    }
    if (!code) return false;
    const CodeSource::Definition* own = code->definition(o->guid());
    const CodeSource::Definition* master = own ? code->masterDefinition(*own) : nullptr;
    return master && master->type.guid() == guid;
}

bool Execution::objectArrayCheck(const bhav::Instruction& in, Frame& frame) {
    const auto id = static_cast<std::int16_t>(read(in.operands[9], operandWord(in, 10), frame));
    World& w = world();
    SimObject* o = w.object(id);
    if (!o) stop(2, "could not find object reference", std::to_string(id));
    if (o->objectArrays.empty()) stop(2, "bad object array", "0");
    if (in.operands[5] & 0x10) (void)read(in.operands[6], operandWord(in, 7), frame);
    return false;
}

// Ends the wait of the stack object's top frame by setting its parameter 0 to 0. That happens only
// if the frame stands at opcode 0 or 17; otherwise nothing changes. The result is true either way.
bool Execution::wakeStackObject(const bhav::Instruction&, Frame&) {
    SimObject& so = stackObject();
    ThreadState& t = so.thread;
    if (t.frames.empty()) return true;
    Frame& top = t.frames.back();
    if (!top.tree || top.node >= top.tree->instructions.size()) return true;
    const bhav::Instruction& waiting = top.tree->instructions[top.node];
    if (waiting.opcode == 0 || waiting.opcode == 17) {
        if (!top.params.empty()) top.params[0] = 0;
        // The remaining ticks are cleared only when the first operand word of opcode 0 is 0,
        // matching the parameter 0 reset above.
        if (waiting.opcode == 0 && operandWord(waiting, 0) == 0) t.sleepTicks = 0;
    }
    return true;
}

} // namespace vm_detail

// A point beside a wall side is moved 0.45 tiles away from it, so the marker stands clear.
std::array<float, 2> keepOffWallSides(const WallSideMap& map, float x, float y, std::int32_t level) {
    // Written as a negated test so that NaN fails it too and comes back unchanged. It also keeps
    // the tile numbers passed to the wall lookup within 0 to 255.
    if (!(x >= 0 && x < 256 && y >= 0 && y < 256)) return {x, y};
    const std::uint8_t f = wallSideFlags(map, level - 1, static_cast<int>(x), static_cast<int>(y));
    const float m = 0.45f;
    const float e = 0.001f;
    const float root2 = 1.4142135f;
    // For y = 3.1 the distance to the side is 0.1, so 0.45 - 0.1 + 0.001 is added and y becomes
    // 3.451. The extra 0.001 puts the point just past the limit.
    if ((f & 0x01) && y - std::floor(y) < m) y += m - (y - std::floor(y)) + e;
    if ((f & 0x02) && x - std::floor(x) < m) x += m - (x - std::floor(x)) + e;
    if ((f & 0x04) && std::ceil(y) - y < m) y -= m - (std::ceil(y) - y) + e;
    if ((f & 0x08) && std::ceil(x) - x < m) x -= m - (std::ceil(x) - x) + e;
    if (f & 0x10) {
        const float d = ((y - std::floor(y)) - (std::ceil(x) - x)) / root2;
        if (d >= 0 && d < m) {
            const float k = (m - d + e) / root2;
            x += k;
            y -= k;
        } else if (d > -m && d < 0) {
            const float k = (d + m + e) / root2;
            x -= k;
            y += k;
        }
    }
    if (f & 0x20) {
        const float d = ((y - std::floor(y)) - (x - std::floor(x))) / root2;
        if (d >= 0 && d < m) {
            const float k = (m - d + e) / root2;
            x += k;
            y += k;
        } else if (d > -m && d < 0) {
            const float k = (d + m + e) / root2;
            x -= k;
            y -= k;
        }
    }
    return {x, y};
}

// Makes a single object and runs its creation without placing it, which is left to the caller.
// Returns null when the definition or the world is missing.
SimObject* Vm::createObjectAt(std::uint32_t guid) {
    const CodeSource::Definition* d = code ? code->definition(guid) : nullptr;
    if (!d || !world) return nullptr;
    SimObject* o = world->newObject(d->group, d->type, vm_detail::slotCountFor(*code, *d));
    o->objectData[od::routingSlotCount] = kindFourSlots(*d);
    o->objectData[od::semiGlobalTextCount] = static_cast<std::int16_t>(vm_detail::semiGlobalTextCount(*code, *d));
    vm_detail::stampCreationGlobals(*o, globals);
    createObjectRun(*o, d->type);
    vm_detail::takeDefinitionPrice(*o);
    return o;
}

// Makes the parts and runs their creation together, then returns the lead, through which the
// others can be found. They are not placed on the lot here.
SimObject* Vm::createMultiTileObject(std::uint32_t guid) {
    const CodeSource::Definition* d = code ? code->definition(guid) : nullptr;
    if (!d || !world) return nullptr;
    const auto parts = vm_detail::newMultiTileParts(*world, *code, *d, globals);
    if (parts.empty()) return nullptr;
    createPartsRun(parts);
    return parts.front();
}

// Makes the marker object at a point given in tiles. It needs a selected Sim and a point within 0
// to 256, or it returns null before anything is created.
SimObject* Vm::createObjectAtPoint(World& w, const SimObject* selectedSim, float x, float y, std::int32_t level) {
    if (!selectedSim || !(x >= 0 && x < 256) || !(y >= 0 && y < 256)) return nullptr;
    const auto p = keepOffWallSides(w.wallSides, x, y, level);
    SimObject* marker = createObjectAt(kMarkerGuid);
    if (!marker) return nullptr;
    SnapTarget t;
    // Tiles become fixed-point units here, so 3.5 gives 229376.
    t.x = static_cast<std::int32_t>(p[0] * 65536.0f);
    t.y = static_cast<std::int32_t>(p[1] * 65536.0f);
    t.level = level;
    w.moveObject(*marker, t);
    return marker;
}

// Prepares a new object in a fixed order: saved person data, definition data, first tree,
// definition flags, person type, and last whatever the thread still has to run. Without a
// definition it ends after the person data. Failures of the runs are recorded on the object and
// not passed on.
void Vm::createObjectRun(SimObject& o, const ObjectType& t) {
    CreationNesting nesting(nestedRuns);
    const std::uint32_t guid = definitionGuid(t.words);
    if (t.isPerson() && world && world->savedNeighborhood) {
        for (const auto& [id, record] : world->savedNeighborhood->neighbors) {
            // The first neighbor with this GUID decides, and the break below ends the search even
            // if its id is 0.
            if (record.guid != guid) continue;
            if (id != 0) {
                if (const auto* data = world->readNeighborPersonData(id)) {
                    std::int16_t* pd = o.personData();
                    // Copies at most 256 words; shorter saved data leaves the remaining words as
                    // they were.
                    std::copy_n(data->begin(), std::min<std::size_t>(data->size(), 256), pd);
                }
                // Set after the copy, which could otherwise overwrite it with an older value.
                o.personData()[person::neighborId] = id;
            }
            break;
        }
    }
    const CodeSource::Definition* d = code ? code->definition(guid) : nullptr;
    if (!d) return;
    initFromDefinition(o, *d, *code);
    // Parts of a multi-tile object skip this step, as createPartsRun runs their trees once all of
    // them are ready.
    if (!isMultiTile(t)) {
        const auto* table = code->objectFunctions(*d);
        // Entry 0 of the function table names the tree run at creation, and tree id 0 means there
        // is none.
        if (table && !table->empty() && (*table)[0].actionTree != 0) {
            const std::uint16_t treeId = (*table)[0].actionTree;
            const RunResult r = withOwnSteps(*this, [&] { return runTree(&o, d->group, treeId, {}); });
            vm_detail::recordFailure(o, r);
        }
        takeDefinitionFlags(o, *d);
    }
    // A person whose type is still 0 gets type 1 unless its GUID is among the members of the lot's
    // household. With no household or no saved neighborhood it counts as a non-member.
    if (o.isPerson() && world && o.personWord(person::personType) == 0) {
        bool member = false;
        if (const auto family = world->householdFamily(); family && world->savedNeighborhood) {
            const auto& members = world->savedNeighborhood->familyMembers;
            if (const auto it = members.find(static_cast<std::int32_t>(*family)); it != members.end())
                member = std::find(it->second.begin(), it->second.end(), static_cast<std::int32_t>(o.guid())) !=
                         it->second.end();
        }
        if (!member) o.personData()[person::personType] = 1;
    }
    // Runs what the earlier steps left on the object's thread, again with a step count of its own.
    if (!o.thread.frames.empty()) {
        const RunResult r = withOwnSteps(*this, [&] { return runObjectThread(o); });
        vm_detail::recordFailure(o, r);
    }
}

void Vm::createPartsRun(std::span<SimObject* const> parts) {
    if (parts.empty()) return;
    CreationNesting nesting(nestedRuns);
    std::vector<const CodeSource::Definition*> defs;
    // All parts are filled from their definitions before the first tree runs, so a tree that looks
    // at another part finds it filled in.
    for (SimObject* p : parts) {
        const CodeSource::Definition* d = code ? code->definition(p->guid()) : nullptr;
        if (d) initFromDefinition(*p, *d, *code);
        // A missing definition is stored as null to keep this list in step with parts.
        defs.push_back(d);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const CodeSource::Definition* d = defs[i];
        if (!d) continue;
        const auto* table = code->objectFunctions(*d);
        if (table && !table->empty() && (*table)[0].actionTree != 0) {
            const std::uint16_t f = (*table)[0].actionTree;
            // The tree's number selects its group: below 0x1000 is global, 0x1000 to 0x1FFF
            // belongs to the part's own group, and 0x2000 up is semi-global.
            const std::uint32_t group = f < 0x1000    ? kGlobalGroup
                                        : f >= 0x2000 ? code->semiGlobalGroup(d->group)
                                                      : d->group;
            // A tree that does not exist is passed over without recording a failure.
            if (code->tree(group, f)) {
                const RunResult r = withOwnSteps(*this, [&] { return runTree(parts[i], d->group, f, {}); });
                vm_detail::recordFailure(*parts[i], r);
            }
        }
        takeDefinitionFlags(*parts[i], *d);
    }
    SimObject& lead = *parts.front();
    // Only the lead's thread is run here; frames on the other parts' threads are left alone.
    if (!lead.thread.frames.empty()) {
        const RunResult r = withOwnSteps(*this, [&] { return runObjectThread(lead); });
        vm_detail::recordFailure(lead, r);
    }
}

// Makes all other persons forget the object with this id, and resets those whose forgetObject
// reports true. It stops when such a person's code is running or no reset handler is set.
void Vm::resetSim(std::int16_t id) {
    if (!world) return;
    // The ids are gathered first because a reset may change the object map; each person is then
    // looked up again and skipped if gone.
    std::vector<std::int16_t> ids;
    for (const auto& [pid, o] : world->objects)
        if (pid != id && o->isPerson()) ids.push_back(pid);
    for (const std::int16_t pid : ids) {
        SimObject* person = world->objectIncludingRemoved(pid);
        if (!person || !person->forgetObject(id)) continue;
        for (const RunningThread& r : runningThreads)
            if (r.thread == &person->thread || r.me == person)
                vm_detail::stop(3, "a Sim reset while its own code runs", std::to_string(pid));
        if (!simResetHandler) vm_detail::stop(3, "a Sim reset needs the lot simulation", std::to_string(pid));
        simResetHandler(*person);
    }
}

} // namespace ts2::sim

// Operand access: an owner number and a 16-bit index turned into a value, or a
// value stored through them, with every refusal the game's code may meet.

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <cmath>

namespace ts2::sim::vm_detail {

namespace {

// Owner numbers select a storage place and the index selects a position in it, with read and write
// as two parallel switches over the same owners. Both go through small helpers that check the
// position and hand back a reference, so one lookup serves loading and storing. Values live in the
// running thread's temps, the frame's params and locals, the acting object, the stack object, the
// tested interaction, the world or the code tables. Some owners add a step, taking the real
// position from a temp or a param. A failed check ends in stop, which the callers rely on not to
// return.
std::string ownerHex(std::uint8_t owner) { return hexText(owner, 2); }

// The index is 64-bit signed so that an unsigned operand up to 65535 and a negative number taken
// from a temp both arrive with their own value. The result is a reference into the container,
// which lets write assign through the same call that read loads from.
template <class Container>
auto& checked(Container& c, std::int64_t index, const char* name) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= c.size())
        stop(2, std::string(name) + " index out of range", std::to_string(index));
    return c[static_cast<std::size_t>(index)];
}

// Used where an index with the top bit set must count as negative: 0xFFFF becomes -1, which the
// range checks then refuse and report as -1 rather than 65535.
std::int16_t asSigned(std::uint16_t v) { return static_cast<std::int16_t>(v); }

} // namespace

// The number wraps instead of being refused, so 9 gives temp 1. Owner 8 in read and write, by
// contrast, stops on an index past the end.
std::int16_t Execution::tempValue(std::size_t n) const { return thread->temps[n & 7]; }

std::int16_t& Execution::stackObjectTemp(std::size_t n) {
    SimObject& so = operandStackObject();
    SimObject& m = me();
    // When the stack object is the acting object itself, its temps are taken from the running
    // thread and not from the thread stored in the object. Any other object is read or changed
    // through its own stored thread.
    auto& temps = &so == &m ? thread->temps : so.thread.temps;
    return checked(temps, static_cast<std::int64_t>(n), "temp");
}

// The person test comes first, so a non-person is reported as such whatever the index. The two
// checks are the only bounds applied here before personData() is indexed.
std::int16_t& Execution::personWord(SimObject& object, std::int32_t n) {
    if (!object.isPerson()) stop(2, "person data on an object that is not a person", std::to_string(object.id));
    if (n < 0 || n > 255) stop(2, "person data index out of range", std::to_string(n));
    return object.personData()[n];
}

// The slot may come from a temp (owners 48 and 49) and so may be negative, hence the signed test
// before the cast.
std::int16_t Execution::objectSlot(SimObject& object, std::int32_t slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= object.slotContents.size())
        stop(2, "slot number out of range", std::to_string(slot));
    return object.slotContents[static_cast<std::size_t>(slot)];
}

// Splits one flat table number into three ranges of bound entries each: the owner's group, its
// semi-global group, then the global group, which takes the rest. With bound 128, table 5 is id
// 0x1005 in the owner's group, 130 is 0x2002 in the semi-global group and 300 is 0x12C in the
// global group. Callers pass 128 or 1024 depending on how their operand is packed.
const std::vector<std::int16_t>& Execution::constantTable(std::int32_t table, std::int32_t bound,
                                                          std::uint32_t ownerGroup) {
    std::uint32_t group;
    std::uint16_t id;
    if (table < bound) {
        group = ownerGroup;
        id = static_cast<std::uint16_t>(0x1000 + table);
    } else if (table < 2 * bound) {
        // Without code the group only serves the message, since the lookup below then yields null
        // and stops.
        group = code ? code->semiGlobalGroup(ownerGroup) : ownerGroup;
        id = static_cast<std::uint16_t>(0x2000 + (table - bound));
    } else {
        group = kGlobalGroup;
        id = static_cast<std::uint16_t>(0x100 + (table - 2 * bound));
    }
    const std::vector<std::int16_t>* t = code ? code->constants(group, id) : nullptr;
    if (!t) stop(6, "constant table not found", hexText(group, 8) + " " + hexText(id, 4));
    return *t;
}

// The room number is always temp 0; the operand index only chooses the field.
std::uint16_t Execution::roomField(std::int32_t field) {
    const std::int16_t r = thread->temps[0];
    // Handled before the room lookup, so counting also works for a room number the map does not
    // know; the answer is then simply the number of matching objects, possibly 0. Removed objects
    // are still in the list and have to be skipped.
    if (field == 5) {
        World& w = world();
        std::uint16_t n = 0;
        for (const auto& [id, o] : w.objects)
            if (!o->removed && o->objectData[od::objectKind] == 22 && o->objectData[od::room] == r) ++n;
        return n;
    }
    // Room -1 answers 0 for these fields and never reaches the lookup. Field 6 is left out, so for
    // -1 it goes on to the lookup like any other room number.
    if (r == -1 && (field == 1 || field == 2 || field == 3 || field == 4 || field == 7)) return 0;
    World& w = world();
    const RoomMap::Room* room = w.rooms.room(r);
    // The room is tested before the field range, so with both wrong the room is what gets
    // reported.
    if (!room) stop(3, "room not known", std::to_string(r));
    if (field < 1 || field > 7) stop(3, "room field not implemented", std::to_string(field));
    switch (field) {
    case 1:
    case 7: {
        // Field 1 looks at layer 0 and field 7 at layer 1. Region 0 gives 1, any other region
        // gives 0, and -1 is refused because there is no region to judge by.
        const std::int32_t v = room->layerRegion[field == 1 ? 0 : 1];
        if (v == -1) stop(3, "room has no region in that layer", std::to_string(r));
        return v == 0 ? 1 : 0;
    }
    case 2: return static_cast<std::uint16_t>(room->level + 1);
    // Counts whole tiles: 7 quarters give 1.
    case 3: return static_cast<std::uint16_t>(room->quarterCount / 4);
    case 4: {
        // The first quarter of the room, in x, y, quarter order, tells whether it is open to the sky.
        const RoomMap& m = w.rooms;
        const OutsideGrid& g = w.outsideGrid;
        // Both grids start at the base level, so the level is made relative to it; a level outside
        // the map answers 0.
        const std::int32_t li = room->level - m.baseLevel;
        if (li < 0 || li >= m.levelCount) return 0;
        // The scan stays within the smaller of the two grids in each direction, because the same x
        // and y index both.
        for (std::int32_t x = 0; x < g.xSize && x < m.xSize; ++x)
            for (std::int32_t y = 0; y < g.ySize && y < m.ySize; ++y)
                for (int q = 0; q < 4; ++q) {
                    const std::size_t at = ((std::size_t(li) * m.xSize + x) * m.ySize + y) * 4 + q;
                    if (at >= m.quarters.size() || m.quarters[at] != r) continue;
                    // The outside grid is laid out row by row with x running fastest, while the
                    // quarters above have y before x. The two index formulas therefore differ and
                    // cannot be swapped.
                    const std::size_t cell = (std::size_t(li) * g.ySize + y) * g.xSize + x;
                    if (cell >= g.openBits.size()) return 0;
                    // Quarter 0 is the highest of the four bits: a cell value of 8 is open for
                    // quarter 0 only, a value of 1 for quarter 3 only. The first matching quarter
                    // decides, and the loops end here.
                    return (g.openBits[cell] >> (3 - q)) & 1;
                }
        return 0;
    }
    default:
        // Only field 6 gets here, as the range check above has turned away everything outside 1 to
        // 7.
        if (!w.wallOutline) stop(3, "room field 6 needs the lot's walls", std::to_string(r));
        return roomFieldFromWalls(*w.wallOutline, w.rooms, r, w.greenhouseKinds) ? 1 : 0;
    }
}

// The returned reference points into a vector that a later call may enlarge, so use it before
// asking for another entry. Reading goes through here too and can therefore add entries to the
// interaction's copy.
ttab::Advertisement& Execution::advertisementEntry(std::int32_t motive) {
    SimObject& m = me();
    if (!interaction) stop(2, "no interaction tested for its advertisement");
    if (!m.isPerson() || m.personWord(person::species) != 0)
        stop(2, "advertisement for something that is not a human Sim", std::to_string(m.id));
    if (motive < 0 || motive > 15) stop(2, "advertisement motive out of range", std::to_string(motive));
    // The tested copy grows to hold the entry, so that every in-range motive reads or stores
    // whatever the table held when it was loaded.
    const auto group = static_cast<std::size_t>(m.adAgeGroup());
    auto& lists = interaction->advertisements;
    // Lists only ever grow. For age group 2 and motive 5 there will be at least three lists, and
    // at least six entries in the third; added entries start out value-initialised.
    if (lists.size() < group + 1) lists.resize(group + 1);
    auto& list = lists[group];
    if (list.size() < static_cast<std::size_t>(motive) + 1) list.resize(static_cast<std::size_t>(motive) + 1);
    return list[static_cast<std::size_t>(motive)];
}

namespace {

// Limited by the real length of the neighbor's data, not by the fixed 0 to 255 that personWord
// uses for live objects.
std::int16_t& neighborPersonField(std::vector<std::int16_t>& pd, std::int16_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= pd.size())
        stop(2, "person data field is out of range", std::to_string(index));
    return pd[static_cast<std::size_t>(index)];
}

} // namespace

SimObject& Execution::objectOf(bool stackSide) { return stackSide ? operandStackObject() : me(); }

// The owner decides what is reached: 41 and 42 the array's cursor, 43 and 44 the element under the
// cursor, 45 and 46 the element numbered by temp 0. The caller has already picked the object, so
// the odd and even number of a pair act alike here.
std::int16_t& Execution::arrayElement(SimObject& o, std::uint8_t owner, std::int32_t array) {
    if (array < 0 || static_cast<std::size_t>(array) >= o.objectArrays.size())
        stop(2, "bad object array", std::to_string(array));
    auto& a = o.objectArrays[static_cast<std::size_t>(array)];
    // Cursors are created on first use, one for each array, starting at 0. This must come before
    // the indexing below, which has no check of its own.
    if (o.objectArrayCursors.size() < o.objectArrays.size()) o.objectArrayCursors.resize(o.objectArrays.size(), 0);
    auto& cursor = o.objectArrayCursors[static_cast<std::size_t>(array)];
    // The cursor itself is not range-checked, so a script may store any value in it. The check
    // comes when the cursor is used to reach an element.
    if (owner == 41 || owner == 42) return cursor;
    if (owner == 43 || owner == 44) {
        if (cursor < 0 || static_cast<std::size_t>(cursor) >= a.size())
            stop(2, "array iterator does not exist", std::to_string(cursor));
        return a[static_cast<std::size_t>(cursor)];
    }
    const std::int16_t e = thread->temps[0];
    if (e < 0 || static_cast<std::size_t>(e) >= a.size()) stop(2, "array element does not exist", std::to_string(e));
    return a[static_cast<std::size_t>(e)];
}

namespace {

void checkMotive(const SimObject& o, std::int32_t motive) {
    if (!o.isPerson()) stop(2, "motives on an object that is not a person", std::to_string(o.id));
    if (motive < 0 || motive > 15) stop(2, "motive number out of range", std::to_string(motive));
}

std::uint16_t motiveRead(const SimObject& o, std::int32_t motive) {
    checkMotive(o, motive);
    // The fraction is dropped toward zero: -3.7 becomes -3 and is returned as 0xFFFD. The step
    // through a signed integer is needed because converting a negative float straight to an
    // unsigned type is undefined.
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(std::trunc(o.motives[motive])));
}

void motiveWrite(SimObject& o, std::int32_t motive, std::uint16_t value) {
    checkMotive(o, motive);
    // The word is taken as signed before clamping, so 0xFFF6 stores -10; left unsigned it would be
    // 65526 and end up as 100. Values beyond the range are cut to it without a refusal, so 500
    // stores 100.
    o.motives[motive] = std::clamp(static_cast<float>(static_cast<std::int16_t>(value)), -100.0f, 100.0f);
}

} // namespace

// Accepts 0 to 22. The comparison is unsigned, so negative words are refused as well, and the
// message shows them as signed.
void checkPersonalityType(std::uint16_t value) {
    if (value > 22)
        stop(2, "advertisement personality type out of range", std::to_string(static_cast<std::int16_t>(value)));
}

// Signed storage is returned as its bit pattern, so a stored -1 reads as 0xFFFF and the caller
// must convert it back where the sign matters.
std::uint16_t Execution::read(std::uint8_t owner, std::uint16_t index, Frame& frame) {
    const auto i = static_cast<std::int64_t>(index);
    switch (owner) {
    case 0: return checked(me().attributes, i, "attribute");
    case 1: return checked(operandStackObject().attributes, i, "attribute");
    case 2: return checked(me().semiAttributes, i, "semi-attribute");
    case 3: return checked(me().objectData, i, "object data");
    case 4: return checked(operandStackObject().objectData, i, "object data");
    case 5: return checked(operandStackObject().semiAttributes, i, "semi-attribute");
    case 6: return checked(machine->globals, i, "global");
    // The index is itself the value, which is why write refuses this owner.
    case 7: return index;
    case 8: return checked(thread->temps, i, "temp");
    case 9: return checked(frame.params, i, "param");
    case 10: return stackObjectId();
    // Two lookups with a check on each: if temp 2 holds 5, index 2 reads temp 5, and if it holds
    // -1 the second check stops.
    case 11: {
        const std::int16_t n = checked(thread->temps, i, "temp");
        return checked(thread->temps, n, "temp[temp]");
    }
    case 12: return advertisementEntry(index).second;
    case 28: {
        // Checked on reading as well as on writing, because the type may have come from the loaded
        // table without passing through write.
        const std::uint16_t type = advertisementEntry(index).personalityType;
        checkPersonalityType(type);
        return type;
    }
    case 29: return advertisementEntry(index).first;
    case 13: return stackObjectTemp(index);
    case 14: return motiveRead(me(), index);
    case 15: return motiveRead(operandStackObject(), index);
    case 16: return objectSlot(operandStackObject(), index);
    case 17: {
        const std::int16_t n = checked(thread->temps, i, "temp");
        return motiveRead(operandStackObject(), n);
    }
    case 18: return personWord(me(), index);
    case 19: return personWord(operandStackObject(), index);
    case 20: return objectSlot(me(), index);
    case 21: return checked(operandStackObject().type.words, i, "object definition field");
    case 22: {
        const std::int16_t n = checked(frame.params, i, "param");
        return checked(operandStackObject().attributes, n, "attribute");
    }
    case 23: return roomField(index);
    case 24: {
        World& w = world();
        if (!w.savedNeighborhood) stop(3, "neighbor fields need the neighborhood", std::to_string(index));
        // Fields from 11 up read as 0, but only once the neighborhood is known to be present.
        // Lower fields that yield no value are refused instead.
        if (index >= 11) return 0;
        auto v = w.neighborData(stackObjectId(), index);
        if (!v) stop(3, "neighbor field not implemented", std::to_string(index));
        return static_cast<std::uint16_t>(*v);
    }
    case 25: return checked(frame.locals, i, "local");
    // Bits 0 to 6 are the entry, bits 7 to 12 the low part of the table, bits 13 and 14 the scope,
    // and bit 15 adds 64 to the table. For example 0xA083 gives entry 3, table 1 + 64 = 65 and
    // scope 1; constantTable then receives 193 and looks for id 0x2041 in the semi-global group.
    case 26: {
        const std::int32_t entry = index & 0x7F;
        const std::int32_t table = ((index >> 7) & 0x3F) | ((index >> 15) << 6);
        const std::int32_t scope = (index >> 13) & 3;
        if (scope == 3) stop(2, "invalid constant", hexText(index, 4));
        const auto& t = constantTable(table + 128 * scope, 128, frame.ownerGroup);
        return checked(t, entry, "constant");
    }
    case 30: {
        const std::int16_t n = checked(thread->temps, i, "temp");
        return personWord(me(), n);
    }
    case 31: {
        const std::int16_t n = checked(thread->temps, i, "temp");
        return personWord(operandStackObject(), n);
    }
    case 32: {
        World& w = world();
        if (!w.savedNeighborhood) stop(3, "neighbor person data needs the neighborhood", std::to_string(index));
        // The stack object id is used as a neighbor number here, so no live object is looked up.
        std::vector<std::int16_t>* pd = w.neighborPersonData(stackObjectId());
        if (!pd) stop(2, "missing neighbor for data access", std::to_string(stackObjectId()));
        return neighborPersonField(*pd, asSigned(index));
    }
    case 35: {
        SimObject& so = operandStackObject();
        const CodeSource::Definition* d = code ? code->definition(so.guid()) : nullptr;
        const CodeSource::FunctionTable* t = d ? code->objectFunctions(*d) : nullptr;
        // Every missing link, from absent code to an index past the table's end, answers 0 rather
        // than stopping. The answer is 1 only for an existing entry with a non-zero action tree.
        return t && index < t->size() && (*t)[index].actionTree != 0 ? 1 : 0;
    }
    case 38: {
        World& w = world();
        if (!w.savedNeighborhood) stop(3, "neighbor fields need the neighborhood", std::to_string(index));
        const std::int16_t n = stackObjectId();
        const auto* record = w.savedNeighborRecord(n);
        if (!record) stop(2, "missing neighbor for data access", std::to_string(n));
        // The definition is found through the guid in the saved record, so the neighbor need not
        // be present as an object.
        const CodeSource::Definition* d = code ? code->definition(record->guid) : nullptr;
        if (!d || index >= d->type.words.size())
            stop(2, "index into object definition out of range",
                 std::to_string(index) + " of neighbor " + std::to_string(n) + " " + hexText(record->guid, 8));
        return d->type.words[index];
    }
    case 39: {
        const std::int16_t n = asSigned(index);
        if (n < 0 || n > 9) stop(2, "temporary token field out of range", std::to_string(n));
        SimObject& m = me();
        // Fields 0 to 7 are stored in savedWords8. Fields 8 and 9 count as valid numbers but stop
        // with code 3, while anything else has already stopped with code 2.
        if (n >= 8) stop(3, "temporary token fields 8 and 9 (the token's address) not implemented", std::to_string(n));
        return m.savedWords8[n];
    }
    case 41:
    case 43:
    case 45: return arrayElement(me(), owner, asSigned(index));
    case 42:
    case 44:
    case 46: return arrayElement(operandStackObject(), owner, asSigned(index));
    case 47: {
        // The low three bits name the temp holding the entry and the rest is the table. Index
        // 0x2013 takes the entry from temp 3 and table 1026, which with bound 1024 is id 0x2002 in
        // the semi-global group.
        const std::int16_t entry = thread->temps[index & 7];
        const auto& t = constantTable(index >> 3, 1024, frame.ownerGroup);
        return checked(t, entry, "constant");
    }
    case 48: {
        const std::int16_t n = checked(thread->temps, i, "temp");
        return objectSlot(me(), n);
    }
    case 49: {
        const std::int16_t n = checked(thread->temps, i, "temp");
        return objectSlot(operandStackObject(), n);
    }
    case 50: {
        const std::int16_t n = checked(frame.params, i, "param");
        return checked(operandStackObject().semiAttributes, n, "semi-attribute");
    }
    case 51: {
        SimObject& so = operandStackObject();
        // A pointer, because the word list may be switched to the master's below. An object whose
        // word 10 is zero or absent is answered from its own definition words.
        const std::vector<std::uint16_t>* words = &so.type.words;
        if (words->size() > 10 && (*words)[10] != 0) {
            const CodeSource::Definition* d = code ? code->definition(so.guid()) : nullptr;
            const CodeSource::Definition* m = d ? code->masterDefinition(*d) : nullptr;
            if (!m) stop(2, "multi-tile object without a master", hexText(so.guid(), 8));
            words = &m->type.words;
        }
        return checked(*words, i, "object definition field");
    }
    default: stop(3, "data owner not implemented", ownerHex(owner));
    }
}

// Signed storage receives v, while advertisement fields, definition words and motiveWrite take the
// unsigned value. Range checks run before the assignment, so a refused position stores nothing.
void Execution::write(std::uint8_t owner, std::uint16_t index, Frame& frame, std::uint16_t value) {
    const auto i = static_cast<std::int64_t>(index);
    const auto v = static_cast<std::int16_t>(value);
    switch (owner) {
    case 0: checked(me().attributes, i, "attribute") = v; return;
    case 1: checked(operandStackObject().attributes, i, "attribute") = v; return;
    case 2: checked(me().semiAttributes, i, "semi-attribute") = v; return;
    case 3: checked(me().objectData, i, "object data") = v; return;
    case 4: checked(operandStackObject().objectData, i, "object data") = v; return;
    case 5: checked(operandStackObject().semiAttributes, i, "semi-attribute") = v; return;
    case 6: checked(machine->globals, i, "global") = v; return;
    case 7:
    case 26:
    // There is no return after this stop; were it to come back, control would run on into the temp
    // store of owner 8.
    case 47: stop(2, "write to a read-only operand", ownerHex(owner));
    case 8: checked(thread->temps, i, "temp") = v; return;
    case 9: checked(frame.params, i, "param") = v; return;
    case 10: stackObjectId() = v; return;
    case 11: {
        const std::int16_t n = checked(thread->temps, i, "temp");
        checked(thread->temps, n, "temp[temp]") = v;
        return;
    }
    case 12: advertisementEntry(index).second = value; return;
    case 28: {
        ttab::Advertisement& entry = advertisementEntry(index);
        // Tested before the assignment, so a refused type leaves the old one in place, although
        // the entry itself may just have been created.
        checkPersonalityType(value);
        entry.personalityType = value;
        return;
    }
    case 29: advertisementEntry(index).first = value; return;
    case 13: stackObjectTemp(index) = v; return;
    case 14: motiveWrite(me(), index, value); return;
    case 15: motiveWrite(operandStackObject(), index, value); return;
    case 16:
    case 20: stop(3, "writing slots not implemented", ownerHex(owner));
    case 17: {
        const std::int16_t n = checked(thread->temps, i, "temp");
        motiveWrite(operandStackObject(), n, value);
        return;
    }
    case 18: personWord(me(), index) = v; return;
    case 19: personWord(operandStackObject(), index) = v; return;
    case 21: {
        SimObject& so = operandStackObject();
        checked(so.type.words, i, "object definition field") = value;
        // Counted only after the store has succeeded. Among the owners here, this is the only one
        // whose store raises the world's change count.
        ++world().changeCount;
        return;
    }
    case 22: {
        const std::int16_t n = checked(frame.params, i, "param");
        checked(operandStackObject().attributes, n, "attribute") = v;
        return;
    }
    case 23: stop(3, "writing room fields not implemented", ownerHex(owner));
    case 24: stop(3, "writing neighbor fields not implemented", ownerHex(owner));
    case 25: checked(frame.locals, i, "local") = v; return;
    case 30: {
        const std::int16_t n = checked(thread->temps, i, "temp");
        personWord(me(), n) = v;
        return;
    }
    case 31: {
        const std::int16_t n = checked(thread->temps, i, "temp");
        personWord(operandStackObject(), n) = v;
        return;
    }
    case 32: {
        World& w = world();
        if (!w.savedNeighborhood) stop(3, "neighbor person data needs the neighborhood", std::to_string(index));
        std::vector<std::int16_t>* pd = w.neighborPersonData(stackObjectId());
        if (!pd) stop(2, "missing neighbor for data access", std::to_string(stackObjectId()));
        // Stores into the neighbor's own data through the pointer the world returned, with the
        // same signed index rule as in read.
        neighborPersonField(*pd, asSigned(index)) = v;
        return;
    }
    case 38: stop(3, "writing a neighbor's object definition not implemented", ownerHex(owner));
    case 39: {
        const std::int16_t n = asSigned(index);
        if (n < 0 || n > 9) stop(2, "temporary token field out of range", std::to_string(n));
        SimObject& m = me();
        if (n >= 8) stop(3, "temporary token fields 8 and 9 (the token's address) not implemented", std::to_string(n));
        m.savedWords8[n] = v;
        return;
    }
    case 41:
    case 43:
    // Owner 41 moves the cursor, 43 stores under it and 45 stores at the element named by temp 0,
    // so a script sets the cursor or temp 0 first.
    case 45: arrayElement(me(), owner, asSigned(index)) = v; return;
    case 42:
    case 44:
    case 46: arrayElement(operandStackObject(), owner, asSigned(index)) = v; return;
    case 50: {
        // The param gives the position and is checked before the stack object's semi-attributes
        // are touched; a negative param is refused by the second check.
        const std::int16_t n = checked(frame.params, i, "param");
        checked(operandStackObject().semiAttributes, n, "semi-attribute") = v;
        return;
    }
    case 51: stop(3, "writing a master definition not implemented", ownerHex(owner));
    default: stop(3, "data owner not implemented", ownerHex(owner));
    }
}

} // namespace ts2::sim::vm_detail

// Primitives whose effects reach other objects or the player's screen and speakers rather
// than the simulation: messages between objects, light levels, materials and sound events.

#include "sim/code_source.hpp"
#include "sim/vm_execution.hpp"
#include "sim/world.hpp"

#include <array>
#include <cstdlib>

namespace ts2::sim::vm_detail {

namespace {

// Each primitive decodes its operand bytes, resolves the objects and names they refer to, then
// changes an object, records the change or calls a handler. Messages run synchronously:
// sendMessage picks the receivers and deliverMessage runs each one's handler tree before the next
// is reached. Material changes go through materialText for names and setMaterialOverride for the
// stored list. Bad references stop the run through stop(), while a sound event that cannot be
// played is passed over and still returns true.
constexpr std::size_t kMessageHandlerEntry = 36;
constexpr std::uint16_t kMaterialNames = 136;
constexpr std::uint16_t kMeshGroupNames = 135;
constexpr std::uint16_t kLightNames = 142;
constexpr std::uint16_t kSoundEventNames = 16690;

// Operand words are stored low byte first: bytes 0x2C 0x01 give 0x012C, which is 300. The byte at
// + 1 must also lie inside the operands.
std::uint16_t word16(const bhav::Instruction& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}

std::string handlerFailure(const RunResult& r) {
    // A sleeping result is given its own text here. A message handler has to finish within the
    // send, so waiting counts as a failure.
    std::string text = r.kind == RunKind::sleeping ? std::string("a message handler waited") : r.message + " " + r.detail;
    return text + " in " + hexText(r.group, 8) + " " + hexText(r.tree, 4) + " at " + std::to_string(r.node);
}

} // namespace

std::string materialText(CodeSource& code, std::uint32_t group, bool global, bool semiGlobal, std::uint16_t list,
                         std::int32_t number) {
    // Tested before the cast to size_t, which would turn -1 into a huge index.
    if (number < 0) return {};
    std::uint32_t g = group;
    // The global flag wins when both flags are set.
    if (global) {
        g = kGlobalGroup;
    } else if (semiGlobal) {
        g = code.semiGlobalGroup(group);
        // Getting the same group back means there is no semi-global group, so the answer is an
        // empty name rather than an entry of the object's own list.
        if (g == group) return {};
    }
    return code.text(g, list, static_cast<std::size_t>(number)).value_or(std::string());
}

void setMaterialOverride(SimObject& object, const std::string& meshGroup, const std::string& material) {
    auto& list = object.materialOverrides;
    // Only the newest entry is compared, so setting the same override twice in a row does not
    // raise the change count. Setting an older entry again moves it to the back and does count.
    if (!list.empty() && list.back().subset == meshGroup && list.back().material == material) return;
    // An empty mesh group name covers the whole object, so it replaces every earlier override. A
    // named one replaces only its own entry: after "door" red and "roof" blue, "door" green leaves
    // "roof" blue, then "door" green.
    if (meshGroup.empty()) list.clear();
    else std::erase_if(list, [&](const MaterialOverride& o) { return o.subset == meshGroup; });
    list.push_back(MaterialOverride{{}, meshGroup, material});
    object.materialChanges += 1;
}

void Execution::deliverMessage(SimObject& receiver, std::span<const std::int16_t> params) {
    const CodeSource::Definition* d = code->definition(receiver.guid());
    if (!d) return;
    const CodeSource::FunctionTable* table = code->objectFunctions(*d);
    // Entry 36 exists only when the table has at least 37 entries. A receiver with a shorter table
    // or a zero tree id ignores the message without an error.
    if (!table || table->size() <= kMessageHandlerEntry || (*table)[kMessageHandlerEntry].actionTree == 0) return;
    const RunResult r = runNestedHere(d->group, (*table)[kMessageHandlerEntry].actionTree, receiver.id, params);
    // The handler's true or false is dropped. Unsupported or missing code stops the sender too,
    // while any other outcome is only noted on the sender, which carries on to its next receiver.
    switch (r.kind) {
    case RunKind::returnedTrue:
    case RunKind::returnedFalse: return;
    case RunKind::unsupported:
    case RunKind::missingCode: throw Stop{static_cast<std::int32_t>(r.kind), r.message, r.detail};
    default: me().failureFromOther = handlerFailure(r);
    }
}

// Flag 0x02 sends to one object by id, which must exist. Otherwise `which` filters by kind of
// object and `where` by place, and the result is true when at least one object matched and was
// still there, whether or not it has a handler.
bool Execution::sendMessage(const bhav::Instruction& in, Frame& frame) {
    const std::array<std::int16_t, 6> params{
        static_cast<std::int16_t>(read(in.operands[15], word16(in, 1), frame)),
        frame.stackObject,
        static_cast<std::int16_t>(in.operands[8]),
        static_cast<std::int16_t>(read(in.operands[9], word16(in, 10), frame)),
        static_cast<std::int16_t>(read(in.operands[12], word16(in, 13), frame)),
        tempValue(0),
    };
    const std::uint8_t where = in.operands[0], which = in.operands[3], flags = in.operands[4];
    if (flags & 0x02) {
        const auto id = static_cast<std::int16_t>(read(in.operands[5], word16(in, 6), frame));
        World& w = world();
        SimObject* receiver = w.object(id);
        if (!receiver) stop(2, "message receiver does not exist", std::to_string(id));
        deliverMessage(*receiver, params);
        return true;
    }
    if (where == 3 || where == 4) stop(3, "Message tile filter not implemented", hexText(where, 2));
    const std::int16_t room = (flags & 0x01) ? static_cast<std::int16_t>(read(in.operands[5], word16(in, 6), frame))
                                             : me().objectData[29];
    World& w = world();
    const std::int32_t level = me().level;
    // `which` 7 takes everything, 6 only non-persons, 0 persons whose word 32 is 0, 2 and 4
    // persons whose word 32 is 2, and other values any person. `where` 0 then demands the same
    // room and 1 the same level.
    const auto passes = [&](const SimObject& o) {
        switch (which) {
        case 7: break;
        case 6:
            if (o.isPerson()) return false;
            break;
        case 0:
            if (!o.isPerson() || o.personWord(32) != 0) return false;
            break;
        case 2:
        case 4:
            if (!o.isPerson() || o.personWord(32) != 2) return false;
            break;
        default:
            if (!o.isPerson()) return false;
        }
        if (where == 0) return o.objectData[29] == room;
        if (where == 1) return o.level == level;
        return true;
    };
    // Handlers are free to create or remove objects, so the ids are gathered before any handler
    // runs and each is looked up again before its delivery. Calling handlers while iterating over
    // w.objects could invalidate the iterator.
    std::vector<std::int16_t> ids;
    for (const auto& [id, o] : w.objects)
        if (id >= 1 && !o->removed && passes(*o)) ids.push_back(id);
    bool delivered = false;
    for (const std::int16_t id : ids) {
        SimObject* o = w.object(id);
        if (!o) continue;
        delivered = true;
        deliverMessage(*o, params);
    }
    return delivered;
}

bool Execution::changeLight(const bhav::Instruction& in, Frame& frame) {
    const auto id = static_cast<std::int16_t>(read(in.operands[2], word16(in, 3), frame));
    World& w = world();
    SimObject* object = w.object(id);
    if (!object) stop(2, "object not found for Change Light", std::to_string(id));
    std::uint16_t level = (in.operands[1] & 0x02) ? static_cast<std::uint16_t>(tempValue(0)) : in.operands[7];
    // Out-of-range levels become the middle value instead of being clamped to 100. A negative temp
    // 0 lands here too, since -1 reads as 65535.
    if (level > 100) level = 50;
    if (in.operands[8] != 0xFF) {
        SimObject* holder = w.object(frame.stackObject);
        if (!holder)
            stop(2, "Change Light needs a stack object to name its light", std::to_string(frame.stackObject));
        const auto name = code->text(holder->groupId, kLightNames, in.operands[8]);
        if (!name || name->empty()) stop(2, "Missing Light Name", std::to_string(in.operands[8]));
    }
    // The percentage is stored as a fraction: 80 becomes 0.8.
    object->lightLevel = static_cast<float>(level * 0.01);
    return true;
}

bool Execution::changeMaterial(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t flags = in.operands[2], mode = in.operands[13];
    if (mode > 1) stop(3, "Change Material mode " + hexText(mode, 2) + " not implemented");
    World& w = world();
    SimObject* target = w.object(static_cast<std::int16_t>(read(in.operands[5], word16(in, 6), frame)));
    if (!target) stop(2, "could not find object reference", "Change Material");
    const std::uint16_t m = (flags & 0x10) ? static_cast<std::uint16_t>(tempValue(0)) : word16(in, 0);
    // Reads the object named by operands 8 to 10. It may be null: the design lookup tolerates
    // that, but sourceGroup stops the run.
    const auto source = [&]() -> SimObject* {
        return w.object(static_cast<std::int16_t>(read(in.operands[8], word16(in, 9), frame)));
    };
    const auto sourceGroup = [&] {
        SimObject* s = source();
        if (!s) stop(2, "could not find object reference", "Change Material source");
        return s->groupId;
    };
    std::string material;
    // The object's own design names come first, unless the global or semi-global list was asked
    // for. Number m maps to entry m + 1, so 0 needs at least two names. Widening m before the
    // addition keeps 65535 from wrapping to 0.
    if (!(flags & 0x06)) {
        const SimObject* design = (flags & 0x08) ? source() : target;
        if (design && design->designNames && design->designNames->size() > std::size_t(m) + 1)
            material = (*design->designNames)[std::size_t(m) + 1];
    }
    if (material.empty()) {
        const std::uint32_t group = (flags & 0x08) ? sourceGroup() : frame.ownerGroup;
        material = materialText(*code, group, flags & 0x02, flags & 0x04, kMaterialNames, m);
    }
    if (material.empty()) stop(2, "Missing Material / Mesh Group Name", std::to_string(m));
    // The operand word is unsigned, so only temp 1 can make k negative. The mesh group name then
    // stays empty and the material applies to the whole object.
    const std::int32_t k = (flags & 0x20) ? tempValue(1) : static_cast<std::int32_t>(word16(in, 3));
    std::string meshGroup;
    if (k >= 0) {
        const std::uint32_t group = (flags & 0x01) ? sourceGroup() : frame.ownerGroup;
        meshGroup = materialText(*code, group, flags & 0x40, flags & 0x80, kMeshGroupNames, k);
    }
    if (mode == 1) w.tvLinks.link(*target, material);
    else w.tvLinks.unlink(*target);
    setMaterialOverride(*target, meshGroup, material);
    return true;
}

bool Execution::playSoundEvent(const bhav::Instruction& in, Frame& frame) {
    const auto v = static_cast<std::int16_t>(word16(in, 0));
    // The size of the number picks the group and its sign where the entry comes from: 20005 is
    // entry 5 of the semi-global group, 10012 entry 12 of the global group, 37 entry 37 of the
    // tree's own group. A negative value keeps the group choice but reads the entry through
    // operands 6 to 8. Widening first lets abs handle -32768.
    const std::int32_t a = std::abs(std::int32_t(v));
    const std::uint32_t group = a >= 20000   ? code->semiGlobalGroup(frame.ownerGroup)
                                : a >= 10000 ? kGlobalGroup
                                             : frame.ownerGroup;
    std::int32_t number = a >= 20000 ? a - 20000 : a >= 10000 ? a - 10000 : a;
    if (v < 0) number = static_cast<std::int16_t>(read(in.operands[6], word16(in, 7), frame));
    World& w = world();
    if (!w.soundEventHandler || number < 0) return true;
    const auto name = code->text(group, kSoundEventNames, static_cast<std::size_t>(number));
    if (!name || name->empty()) return true;
    const std::uint8_t flags = in.operands[4];
    std::int16_t id = (flags & 0x02) && flags != 0xFF ? stackObjectId() : me().id;
    if (id == 0) id = me().id;
    if (const SimObject* o = w.object(id)) {
        // Bit 0x2 of data word 34 mutes an object, and a person who is off the lot makes no sound.
        if ((o->objectData[34] & 0x2) || (o->isPerson() && o->x == kNoPlace)) return true;
    }
    w.soundEventHandler(SoundEvent{*name, id, static_cast<std::uint8_t>((flags & 0x40) ? 1 : 0)});
    return true;
}

} // namespace ts2::sim::vm_detail

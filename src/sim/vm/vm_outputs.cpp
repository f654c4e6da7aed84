// Primitives whose effects reach other objects or the player's screen and speakers rather
// than the simulation: messages between objects, light levels, materials and sound events.

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include "diagnostics/log.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace ts2::sim::vm_detail {

namespace {

// Index into an object's function table. deliverMessage runs the action tree stored there, so a
// table with 36 entries or fewer has no message handler.
constexpr std::size_t kMessageHandlerEntry = 36;
// Numbers of the text lists that names are read from. CodeSource::text takes one of these with a
// group and an index inside the list, so the same index can give different names in different
// groups.
constexpr std::uint16_t kMaterialNames = 136;
constexpr std::uint16_t kMeshGroupNames = 135;
constexpr std::uint16_t kLightNames = 142;
constexpr std::uint16_t kSoundEventNames = 16690;
constexpr std::uint16_t kEffectNames = 143;
constexpr std::uint16_t kBoneNames = 144;
constexpr std::uint16_t kPictureTexts = 149;
// Definition whose group supplies bone names for a person whose own group has no entry 0 in the
// bone list.
constexpr std::uint32_t kPersonSlotGuid = 0x7FD96B54;

// Bit 17 of a slot's flag word: the slot sits at a bone of the object's model.
bool usesBone(const slot::Entry& entry) { return (entry.int7 & (1u << 17)) != 0; }

// Modes that need an effect name and look up a slot.
bool namedMode(std::uint8_t mode) { return mode <= 3 || mode == 6 || mode == 7 || mode == 15; }

// Operand words are stored low byte first: bytes 0x34, 0x12 read as 0x1234. Both at and at + 1
// must lie inside the operand array.
std::uint16_t word16(const bhav::Instruction& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}

// Text for a nested run that ended some other way than a plain return. A sleeping run gets a fixed
// phrase; the others use their own message and detail, and both end with the group, tree and node
// where the run stood.
std::string handlerFailure(const RunResult& r) {
    std::string text =
        r.kind == RunKind::sleeping ? std::string("a message handler waited") : r.message + " " + r.detail;
    return text + " in " + hexText(r.group, 8) + " " + hexText(r.tree, 4) + " at " + std::to_string(r.node);
}

} // namespace

// Looks up one name in the asking group, the global group or the semi-global group; global wins if
// both flags are set. A negative number or an absent text gives an empty string, which callers
// treat as "no name" and handle themselves.
std::string materialText(CodeSource& code, std::uint32_t group, bool global, bool semiGlobal, std::uint16_t list,
                         std::int32_t number) {
    if (number < 0) return {};
    std::uint32_t g = group;
    if (global) {
        g = kGlobalGroup;
    } else if (semiGlobal) {
        g = code.semiGlobalGroup(group);
        // When the semi-global group is the asking group itself, the answer is empty instead of a
        // name from the private list.
        if (g == group) return {};
    }
    return code.text(g, list, static_cast<std::size_t>(number)).value_or(std::string());
}

// Keeps at most one override per mesh group, newest last. An empty mesh group stands for the whole
// object, so it clears the list before adding its own entry.
void setMaterialOverride(SimObject& object, const std::string& meshGroup, const std::string& material) {
    auto& list = object.materialOverrides;
    // Only the last entry is compared. With a=red, b=blue in the list, setting b=blue changes
    // nothing, while setting a=red again moves it to the end and counts as a change.
    if (!list.empty() && list.back().subset == meshGroup && list.back().material == material) return;
    if (meshGroup.empty()) list.clear();
    else std::erase_if(list, [&](const MaterialOverride& o) { return o.subset == meshGroup; });
    list.push_back(MaterialOverride{{}, meshGroup, material});
    // Skipped by the early return above, so repeating the newest override does not look like a
    // change.
    object.materialChanges += 1;
}

// Runs the receiver's handler to its end inside the current run. A receiver without a definition,
// a table or a handler tree drops the message silently, and the handler's true or false result is
// ignored.
void Execution::deliverMessage(SimObject& receiver, std::span<const std::int16_t> params) {
    const CodeSource::Definition* d = code->definition(receiver.guid());
    if (!d) return;
    const CodeSource::FunctionTable* table = code->objectFunctions(*d);
    // The size test has to come before the index, and tree number 0 marks an empty entry.
    if (!table || table->size() <= kMessageHandlerEntry || (*table)[kMessageHandlerEntry].actionTree == 0) return;
    const RunResult r = runNestedHere(d->group, (*table)[kMessageHandlerEntry].actionTree, receiver.id, params);
    switch (r.kind) {
    case RunKind::returnedTrue:
    case RunKind::returnedFalse: return;
    case RunKind::unsupported:
    // Unsupported or missing code in the handler ends the sender's run too, with the same kind and
    // text.
    case RunKind::missingCode: throw Stop{static_cast<std::int32_t>(r.kind), r.message, r.detail};
    // Other outcomes, a waiting handler among them, are noted on the sending object and the sender
    // carries on. A later failure overwrites the text of an earlier one.
    default: me().failureFromOther = handlerFailure(r);
    }
}

// Sends to one named object, or to every object that passes a kind filter and a place filter. The
// named form returns true even if the receiver has no handler; the filtered form returns true only
// if some matching object was still there to be told.
bool Execution::sendMessage(const bhav::Instruction& in, Frame& frame) {
    // All six words are read once, before any handler runs, so every receiver gets the same values
    // even if an earlier handler changes the data they came from.
    const std::array<std::int16_t, 6> params{
        static_cast<std::int16_t>(read(in.operands[15], word16(in, 1), frame)),
        frame.stackObject,
        static_cast<std::int16_t>(in.operands[8]),
        static_cast<std::int16_t>(read(in.operands[9], word16(in, 10), frame)),
        static_cast<std::int16_t>(read(in.operands[12], word16(in, 13), frame)),
        tempValue(0),
    };
    const std::uint8_t where = in.operands[0], which = in.operands[3], flags = in.operands[4];
    // Flag 0x02 makes operands 5 to 7 name the receiver. Without it the same three bytes can name
    // a room, as flag 0x01 selects below.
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
                                             : me().objectData[od::room];
    World& w = world();
    const std::int32_t level = me().level;
    // The first switch filters by kind: 7 takes everything, 6 only non-persons, 0 persons of type
    // 0, 2 and 4 persons of type 2, and other values any person. Then place 0 asks for the same
    // room and place 1 for the sender's level; other places set no limit.
    const auto passes = [&](const SimObject& o) {
        switch (which) {
        case 7: break;
        case 6:
            if (o.isPerson()) return false;
            break;
        case 0:
            if (!o.isPerson() || o.personWord(person::personType) != 0) return false;
            break;
        case 2:
        case 4:
            if (!o.isPerson() || o.personWord(person::personType) != 2) return false;
            break;
        default:
            if (!o.isPerson()) return false;
        }
        if (where == 0) return o.objectData[od::room] == room;
        if (where == 1) return o.level == level;
        return true;
    };
    // Ids are gathered before anything is delivered, because a handler may create or remove
    // objects and so upset a loop over the world's own map. The sender is not left out if it
    // passes the filter.
    std::vector<std::int16_t> ids;
    for (const auto& [id, o] : w.objects)
        if (id >= 1 && !o->removed && passes(*o)) ids.push_back(id);
    bool delivered = false;
    for (const std::int16_t id : ids) {
        // Looked up again by id, since an earlier handler in this loop may have removed the
        // object.
        SimObject* o = w.object(id);
        if (!o) continue;
        delivered = true;
        deliverMessage(*o, params);
    }
    return delivered;
}

// Sets the brightness of the object named by operands 2 to 4. A light name, if given, is looked up
// in the stack object's group and must exist, or the run stops before the level is stored.
bool Execution::changeLight(const bhav::Instruction& in, Frame& frame) {
    const auto id = static_cast<std::int16_t>(read(in.operands[2], word16(in, 3), frame));
    World& w = world();
    SimObject* object = w.object(id);
    if (!object) stop(2, "object not found for Change Light", std::to_string(id));
    std::uint16_t level = (in.operands[1] & 0x02) ? static_cast<std::uint16_t>(tempValue(0)) : in.operands[7];
    // Levels are percentages, and anything above 100 falls back to 50. A temp value of -1 becomes
    // 65535 as an unsigned word and so also gives 50, stored as 0.5.
    if (level > 100) level = 50;
    // 0xFF means that no light is named, so no stack object is needed.
    if (in.operands[8] != 0xFF) {
        SimObject* holder = w.object(frame.stackObject);
        if (!holder) stop(2, "Change Light needs a stack object to name its light", std::to_string(frame.stackObject));
        const auto name = code->text(holder->groupId, kLightNames, in.operands[8]);
        if (!name || name->empty()) stop(2, "Missing Light Name", std::to_string(in.operands[8]));
    }
    object->lightLevel = static_cast<float>(level * 0.01);
    return true;
}

// Resolves the material name, then the mesh group name, and only then touches the target. A stop
// in any of the lookups therefore leaves its TV link and overrides as they were.
bool Execution::changeMaterial(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t flags = in.operands[2], mode = in.operands[13];
    if (mode > 1) stop(3, "Change Material mode " + hexText(mode, 2) + " not implemented");
    World& w = world();
    SimObject* target = w.object(static_cast<std::int16_t>(read(in.operands[5], word16(in, 6), frame)));
    if (!target) stop(2, "could not find object reference", "Change Material");
    const std::uint16_t m = (flags & 0x10) ? static_cast<std::uint16_t>(tempValue(0)) : word16(in, 0);
    // Read only when a flag asks for it, so a bad source operand does no harm to an instruction
    // that takes its names from elsewhere.
    const auto source = [&]() -> SimObject* {
        return w.object(static_cast<std::int16_t>(read(in.operands[8], word16(in, 9), frame)));
    };
    const auto sourceGroup = [&] {
        SimObject* s = source();
        if (!s) stop(2, "could not find object reference", "Change Material source");
        return s->groupId;
    };
    std::string material;
    // With neither the global nor the semi-global flag, the object's design names are tried first.
    // They are read one place on: m = 0 takes entry 1, so the list needs at least two entries. A
    // short list or an empty name falls through to the text list below.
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
    // Only the temp form can be negative, because the operand word is widened without a sign.
    const std::int32_t k = (flags & 0x20) ? tempValue(1) : static_cast<std::int32_t>(word16(in, 3));
    std::string meshGroup;
    // The mesh group stays empty for a negative number or an absent text, and setMaterialOverride
    // then replaces all earlier overrides with this one.
    if (k >= 0) {
        const std::uint32_t group = (flags & 0x01) ? sourceGroup() : frame.ownerGroup;
        meshGroup = materialText(*code, group, flags & 0x40, flags & 0x80, kMeshGroupNames, k);
    }
    if (mode == 1) w.tvLinks.link(*target, material);
    else w.tvLinks.unlink(*target);
    setMaterialOverride(*target, meshGroup, material);
    return true;
}

// Plays a named sound event from the caller or the stack object. It returns true on every path: a
// missing handler, name or place means silence, not a failed run.
bool Execution::playSoundEvent(const bhav::Instruction& in, Frame& frame) {
    const auto v = static_cast<std::int16_t>(word16(in, 0));
    // Widened before abs, because -32768 has no positive counterpart in 16 bits.
    const std::int32_t a = std::abs(std::int32_t(v));
    // The size of the number picks the group and the remainder is the index: 42 is entry 42 of the
    // owner's list, 10005 is global entry 5, and 20003 is semi-global entry 3.
    const std::uint32_t group = a >= 20000   ? code->semiGlobalGroup(frame.ownerGroup)
                                : a >= 10000 ? kGlobalGroup
                                             : frame.ownerGroup;
    std::int32_t number = a >= 20000 ? a - 20000 : a >= 10000 ? a - 10000 : a;
    // A negative number still picks the group by its size, but the index comes from operands 6 to
    // 8. So -10000 means the global list at an index worked out at run time.
    if (v < 0) number = static_cast<std::int16_t>(read(in.operands[6], word16(in, 7), frame));
    World& w = world();
    if (!w.soundEventHandler || number < 0) return true;
    const auto name = code->text(group, kSoundEventNames, static_cast<std::size_t>(number));
    if (!name || name->empty()) return true;
    const std::uint8_t flags = in.operands[4];
    // A flag byte of 0xFF does not select the stack object, although its bit 0x02 is set. An id of
    // 0 also falls back to the caller.
    std::int16_t id = (flags & 0x02) && flags != 0xFF ? stackObjectId() : me().id;
    if (id == 0) id = me().id;
    if (const SimObject* o = w.object(id)) {
        // Look flag 0x2 silences an object, and so does being a person with no place on the lot.
        if ((o->objectData[od::lookFlags] & 0x2) || (o->isPerson() && o->x == kNoPlace)) return true;
    }
    w.soundEventHandler(SoundEvent{*name, id, static_cast<std::uint8_t>((flags & 0x40) ? 1 : 0)});
    return true;
}

// The picture name is built from the guid in eight lower-case hex digits, such as
// BalloonEffectThumbnail_0x7fd96b54. That is 33 characters and a terminator, which fits the
// buffer.
void setObjectPicture(EffectCommand& command, std::uint32_t guid, std::uint16_t neighbor, std::int32_t number) {
    char name[48];
    std::snprintf(name, sizeof name, "BalloonEffectThumbnail_0x%08x", guid);
    command.pictureName = name;
    command.pictureGuid = guid;
    command.pictureNeighbor = neighbor;
    command.pictureNumber = number;
}

// Resolves the object, effect name and slot, fills one EffectCommand and sends it once or twice
// depending on the mode. These lookups come before the test for a handler, so a bad name or slot
// stops the run even when nothing is listening.
bool Execution::effect(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t mode = in.operands[0], slotList = in.operands[9], slotNumber = in.operands[6];
    const std::uint16_t flags = word16(in, 10);
    const auto id = static_cast<std::int16_t>(read(in.operands[1], word16(in, 2), frame));
    World& w = world();
    SimObject* object = w.object(id);
    if (!object) stop(2, "effect's object does not exist", std::to_string(id));

    // The operand word is signed here, so 0xFFFF reads as -1, meaning no effect name. Any other
    // negative number finds no name and stops the run.
    const std::int32_t n = (flags & 0x0008) ? tempValue(0) : static_cast<std::int16_t>(word16(in, 4));
    std::string name;
    if (n != -1 && !(mode >= 10 && mode <= 13)) {
        const std::uint32_t group = (flags & 0x0001)   ? kGlobalGroup
                                    : (flags & 0x0002) ? code->semiGlobalGroup(frame.ownerGroup)
                                                       : frame.ownerGroup;
        if (group != 0 && n >= 0) name = code->text(group, kEffectNames, std::size_t(n)).value_or(std::string());
        if (name.empty()) stop(2, "effect name is missing", std::to_string(n));
    }
    // If type word 10 is nonzero and the lead object exists, the command goes to the lead. The
    // slot below is still taken from the object the operand named.
    std::int16_t commandObject = object->id;
    if (object->type.words.size() >= 11 && object->type.word(10) != 0 && w.object(object->objectData[od::lead]))
        commandObject = object->objectData[od::lead];

    // The slot name stays empty unless the slot sits at a bone with a valid index. List numbers
    // above 2 mean that no slot was asked for.
    std::string slotName;
    if (namedMode(mode) && slotList <= 2) {
        const CodeSource::Definition* d = code->definition(object->guid());
        if (!d) stop(2, "effect's slot does not exist", std::to_string(slotNumber));
        const auto& slots = slotList == 0 ? d->kindFourSlots : slotList == 1 ? d->kindThreeSlots : d->kindZeroSlots;
        if (slotNumber >= slots.size()) stop(2, "effect's slot does not exist", std::to_string(slotNumber));
        const slot::Entry& entry = slots[slotNumber];
        if (usesBone(entry) && entry.int8 >= 0) {
            std::uint32_t group = d->group;
            // Person definitions may lack bone names of their own; entry 0 is probed to find out,
            // and the shared person definition's group is used instead.
            if (d->type.isPerson() && !code->text(group, kBoneNames, 0))
                if (const CodeSource::Definition* person = code->definition(kPersonSlotGuid)) group = person->group;
            slotName = code->text(group, kBoneNames, std::size_t(entry.int8)).value_or(std::string());
        }
    }
    // Modes outside namedMode may go on without an effect name, so -1 is refused only here.
    if (n == -1 && namedMode(mode)) stop(2, "effect name is missing", "-1");
    if (!w.effectHandler || mode > 15) return true;

    EffectCommand c;
    c.objectId = commandObject;
    c.effect = name;
    c.slot = slotName;
    c.instance = (flags & 0x0040) ? tempValue(1) : 0;
    // Only modes 0 and 1 carry a picture. The source flags are tested in a fixed order and the
    // first one set wins: 0x1000, 0x0004, 0x0020, 0x0010, 0x2000.
    if (mode <= 1) {
        const auto pictureOperand = [&] {
            return static_cast<std::int16_t>(read(in.operands[12], word16(in, 13), frame));
        };
        if (flags & 0x1000) {
            c.pictureTemp = tempValue(6);
        } else if (flags & 0x0004) {
            std::optional<ObjectType> type;
            if (flags & 0x0100) {
                // The temporary token of Manage Inventory is not kept yet: no token, no picture.
            } else if (flags & 0x0400) {
                // Temp 5 is the high half and temp 4 the low half. The 16-bit casts stop a
                // negative temp 4 from spreading its sign into the high half: -1 adds 0xFFFF, not
                // 0xFFFFFFFF.
                const std::uint32_t guid =
                    std::uint32_t(std::uint16_t(tempValue(5))) << 16 | std::uint16_t(tempValue(4));
                if (const CodeSource::Definition* d = code->definition(guid)) type = d->type;
            } else {
                const std::int16_t pid = pictureOperand();
                const SimObject* pictured = w.object(pid);
                if (!pictured) stop(2, "effect picture's object does not exist", std::to_string(pid));
                type = pictured->type;
                // A type with word 10 nonzero is replaced by its master definition's type; without
                // a master there is no picture.
                if (type->words.size() >= 11 && type->word(10) != 0) {
                    const CodeSource::Definition* d = code->definition(type->guid());
                    const CodeSource::Definition* master = d ? code->masterDefinition(*d) : nullptr;
                    if (master) type = master->type;
                    else type.reset();
                }
            }
            if (type) {
                const std::uint16_t kind = type->word(9);
                const std::uint16_t neighbor = type->words.size() >= 10 && (kind == 2 || kind == 17)
                                                   ? static_cast<std::uint16_t>(w.neighborIdOfGuid(type->guid()))
                                                   : std::uint16_t(0);
                // Type words 73 and 72 form one 32-bit number, high half first, unless flag 0x0800
                // takes it from temp 6.
                const std::int32_t number =
                    (flags & 0x0800) ? tempValue(6)
                                     : static_cast<std::int32_t>(std::uint32_t(type->word(73)) << 16 | type->word(72));
                setObjectPicture(c, type->guid(), neighbor, number);
                c.pictureFlag = (flags & 0x0200) ? 1 : 0;
            }
        } else if (flags & 0x0020) {
            c.pictureValue = pictureOperand();
            // The owner's list is tried first, then the semi-global and the global one; the first
            // text that isn't empty wins. Group 0 means there is no such group.
            for (const std::uint32_t g : {frame.ownerGroup, code->semiGlobalGroup(frame.ownerGroup), kGlobalGroup}) {
                if (g == 0) continue;
                c.pictureName = code->text(g, kPictureTexts, in.operands[15]).value_or(std::string());
                if (!c.pictureName.empty()) break;
            }
        } else if (flags & 0x0010) {
            const std::int16_t k = pictureOperand();
            if (const auto* record = w.savedNeighborRecord(k))
                setObjectPicture(c, record->guid, static_cast<std::uint16_t>(k), 0);
        } else if (flags & 0x2000) {
            const std::int16_t pid = pictureOperand();
            const SimObject* sim = w.object(pid);
            if (!sim || !sim->isPerson()) stop(2, "effect picture's object is not a Sim", std::to_string(pid));
            const std::int16_t neighbor = w.neighborIdOfGuid(sim->guid());
            const auto& list = tempValue(4) != 0 ? w.fearsOf(neighbor) : w.wantsOf(neighbor);
            // Made unsigned so that a negative index turns into a large one and fails the range
            // test: -1 becomes 65535.
            const auto at = static_cast<std::uint16_t>(tempValue(5));
            if (at >= list.size()) stop(2, "effect picture's want does not exist", std::to_string(at));
            if (list[at].wantId != 0) c.pictureWant = list[at];
        }
    }
    // Sends the command as it stands at the time of the call, so a case can change a field and
    // send again.
    const auto send = [&] { w.effectHandler(c); };
    switch (mode) {
    case 0:
    case 1:
    case 15:
        c.kind = 0;
        c.now = mode == 1;
        c.keepOnStopAll = mode == 15;
        if (flags & 0x0080) {
            c.delayed = 1;
            c.delayValue = tempValue(2);
            c.delayTicks = tempValue(3);
        }
        send();
        break;
    case 2:
    case 3:
        c.kind = 2;
        c.now = mode == 3;
        c.instance = 0;
        send();
        break;
    // Two commands go out, the first with the category untouched and the second with category 5.
    case 4:
        c.kind = 3;
        send();
        c.category = 5;
        send();
        break;
    case 5:
        c.kind = 3;
        c.category = 7;
        c.now = 1;
        send();
        break;
    case 6:
        c.kind = 1;
        send();
        break;
    case 8:
        c.kind = 3;
        c.now = 1;
        c.forget = 1;
        send();
        break;
    case 9:
    case 14:
        c.kind = 3;
        c.category = 0;
        c.now = mode == 9;
        send();
        break;
    case 10:
    case 11:
    case 12:
    case 13:
        log::warnOnce("Effect Stop/Start: setting an effect's state isn't done yet", "src/sim/vm_objects", 416);
        break;
    default: break;
    }
    return true;
}

} // namespace ts2::sim::vm_detail

/*
 * Builds the object records a save writes out of stored records and live objects. A stored record
 * is read and brought to version 216, then copied and overwritten with the live values; what the
 * merge does not touch keeps its stored value. The behaviour stack is rebuilt against the stored
 * frames, so that happens before they are replaced, and the person part then takes its frame links
 * from the new stack.
 */
#include "sim/save/lot_save_records.hpp"

#include "content/unpacked_bytes.hpp"
#include "formats/behavior.hpp"
#include "formats/xobj_writer.hpp"
#include "sim/save/lot_save_interactions.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace ts2::sim::lot_save_detail {
namespace {

// The live values with trailing zeros past the count dropped, then filled with zeros up to it.
std::vector<std::int16_t> fitted(const std::vector<std::int16_t>& values, std::size_t count) {
    // Only zeros are dropped, so a nonzero value past the count survives and the result can be
    // longer than count: with count 1, {5, 0, 0} becomes {5} but {5, 7, 0} becomes {5, 7}. With
    // count 3, {5} becomes {5, 0, 0}.
    std::vector<std::int16_t> out = values;
    while (out.size() > count && out.back() == 0) out.pop_back();
    if (out.size() < count) out.resize(count, 0);
    return out;
}

} // namespace

xobj::ObjectRecord readSavedRecord(const dbpf::PackageImage::Resource& resource, std::uint32_t objectVersion,
                                   int kind) {
    auto record = xobj::readObjectRecord(unpackedBytes(resource), objectVersion, kind);
    if (objectVersion == 216) return record;
    auto upgraded = xobj::upgradeRecord(std::move(record));
    if (!upgraded) throw std::runtime_error("XOBJ: no upgrade from this version");
    return std::move(*upgraded);
}

std::optional<std::vector<xobj::StackFrame>> savedStackFrames(const xobj::ObjectRecord& record, const SimObject& object,
                                                              const TypeOwners& owners) {
    static const std::vector<xobj::StackFrame> none;
    const auto& stored = record.objectPart ? record.objectPart->frames : none;
    const auto& live = object.thread.frames;
    std::vector<xobj::StackFrame> out;
    out.reserve(live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        const Frame& frame = live[i];
        const auto owner = owners.groupToType.find(frame.ownerGroup);
        // One frame without a type id gives up the whole stack; mergeObjectState then leaves the
        // stored frames in place.
        if (owner == owners.groupToType.end()) return std::nullopt;
        // The stored frame at the same depth supplies the fields not set below; frames deeper than
        // the stored stack start blank.
        xobj::StackFrame saved = i < stored.size() ? stored[i] : xobj::StackFrame{};
        bool ownerMapsBack = false;
        if (i < stored.size()) {
            // The stored type id is kept while it still leads to the frame's group, even where
            // groupToType would name another type for that group.
            const auto back = owners.typeToGroup.find(static_cast<std::int16_t>(stored[i].ownerTypeId));
            ownerMapsBack = back != owners.typeToGroup.end() && back->second == frame.ownerGroup;
        }
        const bool isStored = ownerMapsBack && stored[i].treeId == frame.treeId;
        if (!ownerMapsBack) saved.ownerTypeId = static_cast<std::uint16_t>(owner->second);
        saved.treeId = frame.treeId;
        saved.nodeIndex = frame.node;
        std::size_t paramCount = frame.tree ? frame.tree->argumentCount : frame.params.size();
        std::size_t localCount = frame.tree ? frame.tree->localCount : frame.locals.size();
        // With the same code owner and tree, the stored array lengths win over the tree's declared
        // counts.
        if (isStored) {
            paramCount = stored[i].params.size();
            localCount = stored[i].locals.size();
        }
        saved.params = fitted(frame.params, paramCount);
        saved.locals = fitted(frame.locals, localCount);
        if (!isStored) saved.word4 = static_cast<std::uint16_t>(object.id);
        saved.word1 = static_cast<std::uint16_t>(frame.stackObject);
        saved.word5 = static_cast<std::uint16_t>(frame.me);
        // The flag marks a frame whose idle wait pushed the frame above it.
        saved.number = i + 1 < live.size() && live[i + 1].pushedByIdle ? 1 : 0;
        out.push_back(std::move(saved));
    }
    return out;
}

std::int16_t ReferenceIds::nextId() {
    // From the initial 0 the first id is 1, and the wrap skips 0. Ids past 0x7FFF come back
    // negative: 0x8000 is returned as -32768.
    lastId = lastId == 0xFFFF ? 1 : static_cast<std::uint16_t>(lastId + 1);
    return static_cast<std::int16_t>(lastId);
}

std::uint32_t ReferenceIds::nextNumber() {
    greatestNumber = greatestNumber >= 2147483647u ? 1 : greatestNumber + 1;
    return greatestNumber;
}

xobj::ObjectRef blankInteraction(std::int16_t referenceId) {
    xobj::ObjectRef blank;
    blank.word3 = -1;
    blank.number3 = -1;
    blank.number6 = 0x10;
    blank.words5[3] = referenceId;
    blank.words5[4] = referenceId;
    return blank;
}

xobj::ObjectRecord mergeObjectState(const xobj::ObjectRecord& base, const SimObject& object, const TypeOwners& owners,
                                    ReferenceIds* ids) {
    xobj::ObjectRecord record = base;
    record.attributes = object.attributes;
    for (std::size_t i = 0; i < record.semiAttributes.size(); ++i)
        record.semiAttributes[i] = i < object.semiAttributes.size() ? object.semiAttributes[i] : 0;
    // Copies as many words as the record holds, so the live array must be at least that long.
    std::copy_n(object.objectData.begin(), record.objectData.size(), record.objectData.begin());
    record.temps = object.thread.temps;
    // Live positions are 16.16 fixed point: 98304 is written as 1.5.
    record.reals1[0] = static_cast<float>(double(object.x) / 65536.0);
    record.reals1[1] = static_cast<float>(double(object.y) / 65536.0);
    record.number1 = static_cast<std::uint32_t>(object.level);
    if (object.facingIndex >= 0) {
        record.number2 = object.facingIndex;
        record.real1 = object.facing;
        // The elevation the saved lot's scene stands the object at: with a height source of 0 or
        // more it is absolute, so the reopened lot draws the object where the live one did.
        record.reals1[2] = object.facing;
    }
    record.words8 = object.savedWords8;

    bool framesReplaced = false;
    if (record.objectPart) {
        auto& part = *record.objectPart;
        part.arrays = object.objectArrays;
        part.array = object.objectArrayCursors;
        part.texts = object.materialNames;
        const auto& ref = object.reference;
        part.head.number1 = ref.first;
        part.head.word1 = static_cast<std::uint16_t>(ref.second);
        part.head.word2 = static_cast<std::uint16_t>(ref.third);
        part.head.number2 = ref.fourth;
        part.head.word3 = static_cast<std::uint16_t>(ref.fifth);
        part.head.words = ref.words;
        part.relationVersion = 3;
        part.relations = owners.relationshipPartners ? owners.relationshipPartners(object) : object.relationIds;
        // A marker of 0 or more leaves the stored slot values as they are.
        if (part.slots.marker < 0) part.slots.values = object.slotContents;
        if (owners.runningEffects) {
            // A record that already had an effects block keeps one even when nothing runs now; a
            // record without one gains it only when there is an effect to store.
            const bool had = part.effectsPresent != 0;
            part.effects = owners.runningEffects(object.id);
            if (!part.effects.empty() || had) {
                part.effectsPresent = 1;
                part.effectVersion = 2;
            }
        }
        // The stored frames are still in the record here, and savedStackFrames reads them, so this
        // has to come before the assignment.
        if (auto frames = savedStackFrames(record, object, owners)) {
            part.frames = std::move(*frames);
            framesReplaced = true;
        }
    }
    if (record.personPart) {
        auto& person = *record.personPart;
        // Without a shared ReferenceIds, numbering starts over from zero for this one Sim.
        ReferenceIds zeros;
        if (!person.stateUnread) saveInteractions(person.state, object, ids ? *ids : zeros, owners.autonomy);
        person.state.number5 = std::bit_cast<std::uint32_t>(object.personTailFloat);
        person.state.number6 = static_cast<std::uint32_t>(object.personTailWord);
        // The frame links name saved frames by their 1-based number; they follow a replaced stack.
        if (framesReplaced && !person.stateUnread) {
            // framesReplaced is set only inside the objectPart branch, so objectPart holds a value
            // here. With three frames, a held number of 3 reads frames[2], while 0 and 4 are
            // skipped.
            const auto& frames = record.objectPart->frames;
            person.state.marks.clear();
            for (const HeldId& held : object.heldIds) {
                if (held.first == 0 || held.first > frames.size()) continue;
                person.state.marks.push_back(
                    {frames[held.first - 1].word5, static_cast<std::int16_t>(held.first), false});
            }
        }
        for (std::size_t i = 0; i < 16; ++i) {
            person.numbersA[i] = std::bit_cast<std::uint32_t>(object.motives[i]);
            person.numbersB[i] = std::bit_cast<std::uint32_t>(object.motiveShadow[i]);
        }
        for (std::size_t j = 0; j < person.personData.size(); ++j) person.personData[j] = object.personWord(j);
    }
    return record;
}

} // namespace ts2::sim::lot_save_detail

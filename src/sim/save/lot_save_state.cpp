/*
 * Condenses an object type's code into four 32-bit values, so a later load can tell whether that
 * code changed. typeSignature walks the trees behind the type's first two functions,
 * storeSignature and storedSignature convert the values to an entry's 16-bit words and back, and
 * definitionChanged compares both sides. refreshedTypeTable only applies signatures the owners
 * already hold.
 */
#include "sim/save/lot_save_state.hpp"

#include "formats/behavior.hpp"

#include <bitset>
#include <memory>

namespace ts2::sim::lot_save_detail {

std::uint32_t treeSignature(CodeSource& code, std::uint32_t group, std::uint16_t treeId) {
    if (treeId == 0) return 0;
    const std::uint32_t semiGlobal = code.semiGlobalGroup(group);
    // The groups are fixed by where the walk began, so ids called from inside a global tree are
    // resolved the same way.
    auto groupOf = [&](std::uint16_t id) {
        if (id < 4096) return kGlobalCodeGroup;
        if (id < 8192) return group;
        return semiGlobal;
    };
    // Each reachable tree counts once, however often it is called.
    auto visited = std::make_unique<std::bitset<32768>>();
    std::vector<std::uint16_t> stack{treeId};
    std::uint32_t sum = 0;
    std::uint32_t rootVersion = 0;
    while (!stack.empty()) {
        const std::uint16_t id = stack.back();
        stack.pop_back();
        // The high bit goes first, since the bitset has 32768 bits and test throws beyond them.
        // The visited test catches an id pushed twice before its first visit.
        if ((id & 0x8000) != 0 || visited->test(id)) continue;
        visited->set(id);
        const auto tree = code.tree(groupOf(id), id);
        if (!tree) continue;
        if (id == treeId) rootVersion = tree->treeVersion;
        sum += tree->treeVersion;
        for (const auto& instruction : tree->instructions) {
            // Read as signed, opcodes from 0x8000 up turn negative and fail the test below, like
            // those up to 255.
            const auto opcode = static_cast<std::int16_t>(instruction.opcode);
            if (opcode > 255 && !visited->test(static_cast<std::uint16_t>(opcode)))
                stack.push_back(static_cast<std::uint16_t>(opcode));
        }
    }
    // A root of version 3 that calls one tree of version 2, even twice, gives 5 + 0x30000 =
    // 0x00030005.
    return sum + ((rootVersion & 0xFFFFu) << 16);
}

TypeSignature typeSignature(CodeSource& code, const CodeSource::Definition& definition) {
    TypeSignature signature;
    // Without functions the first two values stay 0, as for tree id 0.
    if (const auto* functions = code.objectFunctions(definition)) {
        if (!functions->empty())
            signature.values[0] = treeSignature(code, definition.group, (*functions)[0].actionTree);
        if (functions->size() >= 2)
            signature.values[1] = treeSignature(code, definition.group, (*functions)[1].actionTree);
    }
    signature.values[2] = definition.type.word(58);
    signature.values[3] = definition.type.word(59);
    return signature;
}

void storeSignature(objt::ObjectTypeTable::Entry& entry, const TypeSignature& signature) {
    for (std::size_t i = 0; i < 4; ++i) {
        entry.values[2 * i] = static_cast<std::uint16_t>(signature.values[i]);
        entry.values[2 * i + 1] = static_cast<std::uint16_t>(signature.values[i] >> 16);
    }
}

TypeSignature storedSignature(const objt::ObjectTypeTable::Entry& entry) {
    TypeSignature signature;
    for (std::size_t i = 0; i < 4; ++i)
        signature.values[i] = std::uint32_t(entry.values[2 * i]) | std::uint32_t(entry.values[2 * i + 1]) << 16;
    return signature;
}

bool definitionChanged(CodeSource& code, const CodeSource::Definition& definition,
                       const objt::ObjectTypeTable::Entry& entry) {
    return typeSignature(code, definition) != storedSignature(entry);
}

RecordKind expectedRecordKind(const objt::ObjectTypeTable::Entry& entry) {
    // The kind outranks the flag, so a person's entry with bit 0 set is still pers.
    if (entry.kind == 2) return RecordKind::pers;
    if ((entry.flags & 1u) != 0) return RecordKind::xmto;
    return RecordKind::xobj;
}

std::uint32_t recordType(RecordKind kind) {
    switch (kind) {
    case RecordKind::pers: return 0x50455253;
    case RecordKind::xmto: return 0x584D544F;
    case RecordKind::xobj: break;
    }
    return 0x584F424A;
}

objt::ObjectTypeTable refreshedTypeTable(const objt::ObjectTypeTable& table, const TypeOwners& owners,
                                         const std::unordered_set<std::uint32_t>& leftOutTypes) {
    objt::ObjectTypeTable out = table;
    for (auto& entry : out.entries) {
        // A fresh signature here would hide the code change from definitionChanged, though the
        // type's objects were left out of this save.
        if (leftOutTypes.contains(entry.definitionId)) continue;
        const auto it = owners.codeSignatures.find(entry.definitionId);
        if (it != owners.codeSignatures.end()) storeSignature(entry, it->second);
    }
    return out;
}

} // namespace ts2::sim::lot_save_detail

// Manage Inventory: counted and singular tokens of the lot's, families', neighbors' and the
// game-wide inventories, the temporary token of 'me', and objects made again from tokens.

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim::vm_detail {

namespace {

// Tokens with this flag bit are passed over by singularMatch, and so by searches, matching counts
// and removal by GUID. Access by position and the plain list size of operation 10 still include
// them.
constexpr std::uint16_t kMarkedForDeletion = 4;
// The singular operations that append a token answer false once the list has this many. The last
// token then sits at index 32766 and is reported as position 32767, the highest number put
// accepts.
constexpr std::size_t kFullList = 32767;

// The number operand N (bytes 10..12) and the value operand V (bytes 13..15); what is
// written to them must fit 16 bits.
struct TokenOperands {
    Execution& exec;
    const bhav::Instruction& in;
    Frame& frame;

    // The operand is read again on every call and nothing is cached, so a caller that needs one
    // stable value keeps it in a local.
    std::int16_t n() { return static_cast<std::int16_t>(exec.read(in.operands[10], operandWord(in, 11), frame)); }
    std::int16_t v() { return static_cast<std::int16_t>(exec.read(in.operands[13], operandWord(in, 14), frame)); }
    // The range is checked before the cast, so 32768 stops the thread instead of wrapping to
    // -32768. Negative numbers pass and are stored in two's complement, -1 as 0xFFFF.
    void put(std::uint8_t owner, std::uint16_t index, std::int64_t value) {
        if (value < -32768 || value > 32767) stop(2, "data value out of range", std::to_string(value));
        exec.write(owner, index, frame, static_cast<std::uint16_t>(value));
    }
    void setN(std::int64_t value) { put(in.operands[10], operandWord(in, 11), value); }
    // The offset is added to the index in operand V while the owner byte stays the same. An offset
    // of 1 therefore writes to the next index, which counted operation 9 uses for the high half of
    // a GUID.
    void setV(std::int64_t value, std::uint16_t offset = 0) {
        put(in.operands[13], static_cast<std::uint16_t>(operandWord(in, 14) + offset), value);
    }
};

// A counted token keeps its count in property 0 and its key in property 1. Both helpers read a
// missing property as zero, so a token without properties counts as zero of key 0.
std::int16_t countOf(const InventoryToken& t) { return t.properties.empty() ? std::int16_t{0} : t.properties[0]; }
std::int16_t keyOf(const InventoryToken& t) { return t.properties.size() < 2 ? std::int16_t{0} : t.properties[1]; }

// GUID and key together identify a counted token, and the first match wins. addCount searches here
// before it appends, so it adds no second entry for the same pair.
std::optional<std::size_t> findCounted(const std::vector<InventoryToken>& list, std::uint32_t guid, std::uint8_t key) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].guid == guid && keyOf(list[i]) == key) return i;
    return std::nullopt;
}

// Positions here are zero-based while operand N is one-based, so callers pass N - 1 and an N of 0
// becomes -1, which gives null. The pointer points into the vector and must not be used after the
// list grows or shrinks.
InventoryToken* tokenAtPosition(std::vector<InventoryToken>& list, std::int32_t position) {
    if (position < 0 || static_cast<std::size_t>(position) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(position)];
}

// The mask picks the flag bits that are compared. With value 9 and mask 8, a token with flags 8
// matches because bit 0 is ignored, while one with flags 1 does not. A mask of 0 accepts any
// flags, but a deletion mark or a nonzero skipMark still rules the token out.
bool singularMatch(const InventoryToken& t, std::uint16_t value, std::uint16_t mask) {
    return !(t.flags & kMarkedForDeletion) && (t.flags & mask) == (value & mask) && t.skipMark == 0;
}

} // namespace

// Adds to the existing entry of the same GUID and key, or appends a new one. The flags are used
// just for a new entry, so an existing one keeps its own. An amount below 1 answers false and
// leaves the list alone.
bool addCount(std::vector<InventoryToken>& list, std::uint32_t guid, std::uint8_t key, std::uint16_t flags,
              std::int16_t amount) {
    if (amount < 1) return false;
    if (const auto at = findCounted(list, guid, key)) {
        InventoryToken& t = list[*at];
        // A token without properties matches key 0, so the count slot may have to be made before
        // it is indexed.
        if (t.properties.empty()) t.properties.resize(1, 0);
        // The sum is formed in 32 bits and then capped, so 32760 plus 10 gives 32767 rather than a
        // negative count.
        t.properties[0] =
            static_cast<std::int16_t>(std::min<std::int32_t>(std::int32_t(t.properties[0]) + amount, 32767));
        return true;
    }
    InventoryToken t;
    t.guid = guid;
    t.flags = flags;
    t.properties = {amount, static_cast<std::int16_t>(key)};
    list.push_back(std::move(t));
    return true;
}

// Taking less than the count lowers it, and taking the count or more erases the entry. From a
// count of 5, an amount of 3 leaves 2, while 5 or 9 removes the token. The answer is true even
// when fewer were held than asked for.
bool removeCount(std::vector<InventoryToken>& list, std::uint32_t guid, std::uint8_t key, std::int16_t amount) {
    if (amount <= 0) return false;
    const auto at = findCounted(list, guid, key);
    if (!at) return false;
    InventoryToken& t = list[*at];
    // The amount is at least 1 here, so a larger count proves that property 0 exists and can be
    // indexed.
    if (amount < countOf(t)) t.properties[0] = static_cast<std::int16_t>(countOf(t) - amount);
    else list.erase(list.begin() + static_cast<std::ptrdiff_t>(*at));
    return true;
}

// Returns a zero-based index but takes the one-based position of the last find as its start, so
// that token is not found again. With start 3, a forward search begins at index 3, the fourth
// token, and a backward one at index 1, the second. Without a GUID, tokens of any GUID can match.
std::optional<std::size_t> findSingularToken(const std::vector<InventoryToken>& list, std::optional<std::uint32_t> guid,
                                             std::int32_t start, std::uint16_t value, std::uint16_t mask,
                                             bool backwards) {
    auto matches = [&](const InventoryToken& t) { return singularMatch(t, value, mask) && (!guid || t.guid == *guid); };
    const auto size = static_cast<std::int64_t>(list.size());
    if (!backwards) {
        for (std::int64_t i = std::max<std::int32_t>(start, 0); i < size; ++i)
            if (matches(list[static_cast<std::size_t>(i)])) return static_cast<std::size_t>(i);
        return std::nullopt;
    }
    // Start 1 gives -1, so nothing lies before the first token and the search fails. A start of 0,
    // below 0 or past the end begins at the last token. The index is signed so that the loop can
    // run below zero and end.
    const std::int64_t from = (start >= 1 && start <= size) ? start - 2 : size - 1;
    for (std::int64_t i = from; i >= 0; --i)
        if (matches(list[static_cast<std::size_t>(i)])) return static_cast<std::size_t>(i);
    return std::nullopt;
}

// Besides the token, the eight words record where it came from: kind, owner, counted or not,
// zero-based position, both GUID halves, flags and property count. Singular operation 9 uses the
// first four to find the way back and operation 11 takes its flags from the seventh, so their
// order must not change.
void Execution::takeTemporaryToken(const InventoryToken& token, std::int32_t kind, std::int32_t owner, bool counted,
                                   std::int32_t position) {
    SimObject& m = me();
    m.temporaryToken = token;
    m.savedWords8 = {static_cast<std::int16_t>(kind),
                     static_cast<std::int16_t>(owner),
                     static_cast<std::int16_t>(counted ? 1 : 0),
                     static_cast<std::int16_t>(position),
                     static_cast<std::int16_t>(token.guid & 0xFFFF),
                     static_cast<std::int16_t>(token.guid >> 16),
                     static_cast<std::int16_t>(token.flags),
                     static_cast<std::int16_t>(std::min<std::size_t>(token.properties.size(), 32767))};
}

// Finds the inventory and the GUID, then hands over to the counted or the singular operations,
// where the same operation number can mean different things. In byte 0 the low three bits are the
// kind and the next bit selects counted tokens, so 0x0A means counted tokens of kind 2.
bool Execution::manageInventory(const bhav::Instruction& in, Frame& frame) {
    SimObject& m = me();
    const std::uint8_t operation = in.operands[4];
    bool counted = (in.operands[0] & 0x8) != 0;
    std::int32_t kind = in.operands[0] & 0x7;
    std::int32_t owner = 0;
    // Writing the temporary token back goes to the inventory noted by takeTemporaryToken, so the
    // kind bits and owner operand of the instruction are not used here.
    if (operation == 9 && !counted) {
        kind = m.savedWords8[0];
        owner = m.savedWords8[1];
        counted = m.savedWords8[2] != 0;
    } else {
        owner = static_cast<std::int16_t>(read(in.operands[1], operandWord(in, 2), frame));
    }
    const std::string where = std::to_string(kind) + " " + std::to_string(owner);
    // The three-bit field can hold 5 to 7 and a saved word can hold any 16-bit number, so the kind
    // is checked before the lookup.
    if (kind < 0 || kind > 4) stop(2, "inventory not found", where);
    World& w = world();
    Inventory* inventory = w.inventory(kind, owner);
    if (!inventory) stop(2, "inventory not found", where);
    // The low word comes first, so the words 0x5678 and 0x1234 give 0x12345678. Singular
    // operations 14 and 15 read bytes 6 to 8 as an operand instead and ignore this number.
    std::uint32_t guid = operandWord(in, 5) | std::uint32_t(operandWord(in, 7)) << 16;
    // In these operations a GUID of zero stands for the definition of the stack object. The others
    // get by without one, so a missing stack object must not stop them here.
    const bool needsGuid =
        counted ? (operation == 0 || operation == 2 || operation == 4 || operation == 6 || operation == 7)
                : (operation == 0 || operation == 2 || operation == 3);
    if (guid == 0 && needsGuid) {
        const SimObject* so = w.object(stackObjectId());
        if (!so) stop(2, "stack object not found for inventory", std::to_string(stackObjectId()));
        guid = definitionGuid(so->type.words);
    }
    if (counted) return countedTokenOperation(*inventory, operation, guid, in, frame, kind, owner);
    return singularTokenOperation(*inventory, operation, guid, in, frame, kind, owner);
}

// Works on firstTokens. A token that is not found answers false.
bool Execution::countedTokenOperation(Inventory& inventory, std::uint8_t operation, std::uint32_t guid,
                                      const bhav::Instruction& in, Frame& frame, std::int32_t kind,
                                      std::int32_t owner) {
    auto& list = inventory.firstTokens;
    const std::uint8_t key = in.operands[9];
    // These are bits 4 to 6 of byte 0, so 0x5A gives flags 5.
    const auto flags = static_cast<std::uint16_t>((in.operands[0] >> 4) & 0x7);
    TokenOperands ops{*this, in, frame};
    auto tokenAt = [&](std::int32_t position) { return tokenAtPosition(list, position); };
    switch (operation) {
    case 0: return addCount(list, guid, key, flags, ops.v());
    case 1:
    case 3: {
        const InventoryToken* t = tokenAt(ops.n() - 1);
        if (!t) return false;
        const std::uint32_t g = t->guid;
        const auto k = static_cast<std::uint8_t>(keyOf(*t));
        const std::int16_t v = ops.v();
        // The token at the position just supplies the GUID and key. Once it exists the answer is
        // true, even if the amount in V is below 1 and nothing changes.
        if (operation == 1) addCount(list, g, k, flags, v);
        else removeCount(list, g, k, v);
        return true;
    }
    case 2: return removeCount(list, guid, key, ops.v());
    case 4: {
        const auto at = findCounted(list, guid, key);
        if (!at) return false;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*at));
        return true;
    }
    case 5: {
        const std::int32_t position = ops.n() - 1;
        // An N below 1 stops the thread here, unlike in the other operations by position, while an
        // N past the end merely answers false.
        if (position < 0) stop(2, "inventory index out of range", std::to_string(position));
        if (static_cast<std::size_t>(position) >= list.size()) return false;
        list.erase(list.begin() + position);
        return true;
    }
    case 6: {
        const auto at = findCounted(list, guid, key);
        if (!at) return false;
        ops.setV(countOf(list[*at]));
        ops.setN(static_cast<std::int64_t>(*at) + 1);
        return true;
    }
    case 7: {
        const auto at = findCounted(list, guid, key);
        if (!at) return false;
        takeTemporaryToken(list[*at], kind, owner, true, static_cast<std::int32_t>(*at));
        return true;
    }
    case 8: {
        const std::int32_t position = ops.n() - 1;
        const InventoryToken* t = tokenAt(position);
        if (!t) return false;
        takeTemporaryToken(*t, kind, owner, true, position);
        return true;
    }
    case 9: {
        // N is the one-based position of the last find and so also the zero-based index of the
        // next token. Starting from 0 and repeating the operation with N untouched walks through
        // the tokens with this key.
        for (std::size_t i = static_cast<std::size_t>(std::max<std::int16_t>(ops.n(), 0)); i < list.size(); ++i) {
            if (keyOf(list[i]) != key) continue;
            ops.setN(static_cast<std::int64_t>(i) + 1);
            // The cast to signed keeps each half within what put accepts: 0x9ABC is 39612 and
            // would stop, but as a signed word it is -25924 with the same bits.
            ops.setV(static_cast<std::int16_t>(list[i].guid & 0xFFFF));
            ops.setV(static_cast<std::int16_t>(list[i].guid >> 16), 1);
            return true;
        }
        return false;
    }
    case 10: ops.setV(static_cast<std::int64_t>(list.size())); return true;
    default: stop(3, "Manage Inventory operation not implemented", "counted " + hexText(operation, 2));
    }
}

// Works on secondTokens, where each token is an entry of its own and the same GUID may occur many
// times.
bool Execution::singularTokenOperation(Inventory& inventory, std::uint8_t operation, std::uint32_t guid,
                                       const bhav::Instruction& in, Frame& frame, std::int32_t kind,
                                       std::int32_t owner) {
    auto& list = inventory.secondTokens;
    // Byte 0 gives bits 0 and 1, and byte 9 gives bits 3 and 4. With 0x90 and 0x21 the value is 1
    // + 8 = 9, the mask is 8 and the search runs backwards. Bit 2, the deletion mark, cannot be
    // set through the value.
    const auto value = static_cast<std::uint16_t>(((in.operands[0] >> 4) & 0x3) + 8 * (in.operands[9] & 0x3));
    const auto mask = static_cast<std::uint16_t>((in.operands[9] >> 2) & 0x1F);
    const bool backwards = (in.operands[0] & 0x80) != 0;
    const bool full = list.size() >= kFullList;
    TokenOperands ops{*this, in, frame};
    auto tokenAt = [&](std::int32_t position) { return tokenAtPosition(list, position); };
    SimObject& m = me();
    switch (operation) {
    case 0: {
        if (full) return false;
        InventoryToken t;
        t.guid = guid;
        t.flags = value;
        list.push_back(std::move(t));
        return true;
    }
    case 1: {
        const std::int32_t position = ops.n() - 1;
        if (!tokenAt(position)) return false;
        list.erase(list.begin() + position);
        return true;
    }
    case 2: {
        const auto before = list.size();
        // Removes every matching token of the GUID at once, and answers false if there was none.
        std::erase_if(list, [&](const InventoryToken& t) { return t.guid == guid && singularMatch(t, value, mask); });
        return list.size() != before;
    }
    case 3:
    case 12: {
        // Operation 3 looks for one GUID and operation 12 for any. N is both the start and the
        // result, so repeating the operation goes on to the next match.
        const auto at = findSingularToken(list, operation == 3 ? std::optional<std::uint32_t>(guid) : std::nullopt,
                                          ops.n(), value, mask, backwards);
        if (!at) return false;
        ops.setN(static_cast<std::int64_t>(*at) + 1);
        return true;
    }
    case 4: {
        InventoryToken* t = tokenAt(ops.n() - 1);
        // The cap keeps the number of a property within the signed 16-bit N that later addresses
        // it.
        if (!t || t->properties.size() >= 32767) return false;
        t->properties.push_back(ops.v());
        return true;
    }
    case 5: {
        InventoryToken* t = tokenAt(ops.n() - 1);
        if (!t || t->properties.empty()) return false;
        // The value is copied first because pop_back destroys the element.
        const std::int16_t last = t->properties.back();
        t->properties.pop_back();
        ops.setV(last);
        return true;
    }
    case 6: {
        const std::int32_t position = ops.n() - 1;
        const InventoryToken* t = tokenAt(position);
        if (!t) return false;
        takeTemporaryToken(*t, kind, owner, false, position);
        return true;
    }
    case 7:
    case 8: {
        const std::int16_t n = ops.n();
        // These two operations work on the temporary token of 'me', with N as a one-based property
        // number. A change made by operation 8 reaches a list when operation 9 or 11 stores the
        // token.
        if (!m.temporaryToken || n < 1 || static_cast<std::size_t>(n) > m.temporaryToken->properties.size())
            return false;
        if (operation == 7) ops.setV(m.temporaryToken->properties[static_cast<std::size_t>(n - 1)]);
        else m.temporaryToken->properties[static_cast<std::size_t>(n - 1)] = ops.v();
        return true;
    }
    case 9: {
        if (m.savedWords8[2] != 0) return countedTokenOperation(inventory, 9, guid, in, frame, kind, owner);
        InventoryToken* t = tokenAt(m.savedWords8[3]);
        if (!t || !m.temporaryToken) return false;
        const std::uint32_t link = m.temporaryToken->objectLink;
        // The list may have changed since the token was taken, so the object links must agree
        // before the entry is overwritten. Two zero links count as equal. If one of them is zero
        // the thread stops, and two different nonzero links answer false.
        if (t->objectLink == link) {
            *t = *m.temporaryToken;
            return true;
        }
        if (link == 0) stop(2, "object token has no object link");
        if (t->objectLink == 0) stop(2, "inventory token has no object link");
        return false;
    }
    case 10: ops.setV(static_cast<std::int64_t>(list.size())); return true;
    case 11: {
        if (full || !m.temporaryToken) return false;
        // A linked token stands for one particular object, so it is not copied into a list by this
        // operation.
        if (m.temporaryToken->objectLink != 0) stop(2, "object token has an object link");
        InventoryToken t = *m.temporaryToken;
        // The flags come from the saved word and not from the temporary token, so a change to that
        // word carries over to the new entry.
        t.flags = static_cast<std::uint16_t>(m.savedWords8[6]);
        list.push_back(std::move(t));
        return true;
    }
    case 13:
        ops.setV(std::count_if(list.begin(), list.end(),
                               [&](const InventoryToken& t) { return singularMatch(t, value, mask); }));
        return true;
    case 14:
    case 15: {
        // Three operands are in play: this one is the token's one-based position, N the property
        // number and V the value.
        const auto number = static_cast<std::int16_t>(read(in.operands[6], operandWord(in, 7), frame));
        InventoryToken* t = tokenAt(number - 1);
        if (!t) return false;
        const std::int16_t n = ops.n();
        if (operation == 14) {
            if (n >= 1) {
                // Missing properties are filled with zeros, so setting number 4 on a token that
                // has one property adds three and then writes the fourth. An N below 1 writes
                // nothing and still answers true.
                if (t->properties.size() < static_cast<std::size_t>(n))
                    t->properties.resize(static_cast<std::size_t>(n), 0);
                t->properties[static_cast<std::size_t>(n - 1)] = ops.v();
            }
        } else {
            const bool present = n >= 1 && static_cast<std::size_t>(n) <= t->properties.size();
            // A property that does not exist reads as 0 and is not a failure.
            ops.setV(present ? t->properties[static_cast<std::size_t>(n - 1)] : 0);
        }
        return true;
    }
    case 16:
    case 19: {
        World& w = world();
        const SimObject* so = w.object(stackObjectId());
        if (!so || full) return false;
        InventoryToken t;
        t.guid = definitionGuid(so->type.words);
        t.flags = value;
        // The counter is raised before use, so a counter at 0 gives link 1 and 0 keeps its meaning
        // of no link.
        t.objectLink = ++w.guidCounter;
        list.push_back(std::move(t));
        return true;
    }
    case 17: {
        const std::int32_t position = ops.n() - 1;
        const InventoryToken* found = tokenAt(position);
        if (!found) return false;
        const InventoryToken token = *found; // the making may change the list
        std::int16_t made = 0;
        // A linked token brings back its archived object, which is told the token's kind, owner
        // and zero-based position. An unlinked one yields a new object of its GUID. The token is
        // not removed from the list here.
        if (token.objectLink != 0) {
            const std::array<std::int16_t, 4> params{1, static_cast<std::int16_t>(kind),
                                                     static_cast<std::int16_t>(owner),
                                                     static_cast<std::int16_t>(position)};
            made = restoreArchived(token.objectLink, params);
        } else {
            made = createFromToken(token.guid);
        }
        // The object is looked up again because an id alone does not prove that it still exists.
        // The stack object is changed just on success.
        if (made == 0 || !world().object(made)) return false;
        stackObjectId() = made;
        return true;
    }
    default: stop(3, "Manage Inventory operation not implemented", hexText(operation, 2));
    }
}

} // namespace ts2::sim::vm_detail

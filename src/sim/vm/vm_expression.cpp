// The Expression primitive (compare, compute, assign 16-bit operands) and the
// Array primitive (the object arrays of 'me' or of the stack object).

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim::vm_detail {

namespace {

// Array sizes and positions travel as signed 16-bit words, and 32767 is the largest of them that
// still reads back as non-negative.
constexpr std::size_t kArrayCapacity = 32767;

// Operand words are stored unsigned and computed signed: 0xFFFF reads as -1. Going back, u16 keeps
// only the low 16 bits, so 40000 is stored as 0x9C40 and reads as -25536.
std::int16_t s16(std::uint16_t v) { return static_cast<std::int16_t>(v); }
std::uint16_t u16(std::int32_t v) { return static_cast<std::uint16_t>(v); }

bool assignable32(std::uint8_t owner) {
    switch (owner) {
    case 0:
    case 1:
    case 5:
    case 8:
    case 9:
    case 13:
    case 18:
    case 19:
    case 21:
    case 25:
    case 32: return true;
    default: return false;
    }
}

} // namespace

// Flags are numbered from 1: flag 1 gives 0x0001 and flag 16 gives 0x8000. Zero or a negative
// number gives an empty mask, so a test answers false and set or clear leaves the word as it was.
std::uint16_t flagMask(std::int16_t flag) {
    if (flag <= 0) return 0;
    if (flag > 16) stop(2, "flag number out of range", std::to_string(flag));
    return static_cast<std::uint16_t>(1u << (flag - 1));
}

// Hands the divisor back so the check can wrap the read itself, before the left operand is fetched
// or anything is written.
std::int16_t checkDivisor(std::int16_t value) {
    if (value == 0) stop(2, "division by zero");
    return value;
}

void checkArrayNotFull(const std::vector<std::int16_t>& array) {
    if (array.size() >= kArrayCapacity) stop(2, "array is full", std::to_string(array.size()));
}

void Execution::assign32(const ExpressionOperands& o, Frame& frame) {
    if (!assignable32(o.leftOwner) || !assignable32(o.rightOwner))
        stop(3, "Assign 32bit Value with this data owner", hexText(o.leftOwner, 2) + " " + hexText(o.rightOwner, 2));
    // The second half of each value is the next index, wrapping at 16 bits.
    const auto i1 = static_cast<std::uint16_t>(o.leftIndex + 1);
    const auto j1 = static_cast<std::uint16_t>(o.rightIndex + 1);
    // These results are dropped on purpose: a read that stops does so here, before the first
    // write, so the left side is not left half assigned.
    read(o.leftOwner, o.leftIndex, frame);
    read(o.leftOwner, i1, frame);
    read(o.rightOwner, o.rightIndex, frame);
    read(o.rightOwner, j1, frame);
    write(o.leftOwner, o.leftIndex, frame, read(o.rightOwner, o.rightIndex, frame));
    write(o.leftOwner, i1, frame, read(o.rightOwner, j1, frame));
}

// Comparisons and the flag test answer with their result; the plain assigning operators answer
// true, and 11 and 17 do both. The left value usually goes into a local first because C++ leaves
// the order of two calls within one expression open.
bool Execution::evaluateExpression(const ExpressionOperands& o, Frame& frame) {
    auto L = [&] { return s16(read(o.leftOwner, o.leftIndex, frame)); };
    auto R = [&] { return s16(read(o.rightOwner, o.rightIndex, frame)); };
    // Results wrap to 16 bits instead of saturating: 32767 + 1 is stored as -32768.
    auto setL = [&](std::int32_t v) { write(o.leftOwner, o.leftIndex, frame, u16(v)); };
    switch (o.operation) {
    case 0: {
        const auto l = L();
        return l > R();
    }
    case 1: {
        const auto l = L();
        return l < R();
    }
    case 2: {
        const auto l = L();
        return l == R();
    }
    case 3: {
        const std::int32_t l = L();
        setL(l + R());
        return true;
    }
    case 4: {
        const std::int32_t l = L();
        setL(l - R());
        return true;
    }
    case 5: setL(R()); return true;
    case 6: {
        const std::int32_t l = L();
        // The product is formed in 32 bits and then cut: 300 * 300 = 90000 is stored as 24464.
        setL(l * R());
        return true;
    }
    case 7: {
        const std::int32_t r = checkDivisor(R());
        // Division is done in 32 bits and rounds towards zero, so -7 / 2 gives -3, and -32768 / -1
        // is well defined before it wraps back to -32768.
        setL(std::int32_t(L()) / r);
        return true;
    }
    case 8: {
        const auto l = L();
        return (u16(l) & flagMask(R())) != 0;
    }
    case 9: {
        const auto l = L();
        setL(u16(l) | flagMask(R()));
        return true;
    }
    case 10: {
        const auto l = L();
        setL(u16(l) & u16(~flagMask(R())));
        return true;
    }
    case 11: {
        // Count up and test in one step: left 4 against right 5 stores 5 and answers false. The
        // right side is read after the write, so it sees the new value if both operands name the
        // same word.
        const std::int16_t n = s16(u16(L() + 1));
        setL(n);
        return n < R();
    }
    case 12: {
        const std::int32_t r = checkDivisor(R());
        setL(std::int32_t(L()) % r);
        return true;
    }
    case 13: {
        const auto l = L();
        setL(u16(l) & u16(R()));
        return true;
    }
    case 14: {
        const auto l = L();
        return l >= R();
    }
    case 15: {
        const auto l = L();
        return l <= R();
    }
    case 16: {
        const auto l = L();
        return l != R();
    }
    case 17: {
        // The counterpart that counts down: left 1 against right 0 stores 0 and answers false.
        const std::int16_t n = s16(u16(L() - 1));
        setL(n);
        return n > R();
    }
    case 18: {
        const auto l = L();
        setL(u16(l) | u16(R()));
        return true;
    }
    case 19: {
        const auto l = L();
        setL(u16(l) ^ u16(R()));
        return true;
    }
    case 20: {
        const std::int32_t r = R();
        setL(r < 0 ? -r : r);
        return true;
    }
    case 21: assign32(o, frame); return true;
    default: stop(3, "expression operator not implemented", hexText(o.operation, 2));
    }
}

// Looks the name up by the object's graphic number. A negative number, or a missing or empty text,
// keeps the old name, and changeCount rises only when the name really differs.
void Execution::refreshModelName(SimObject& o) {
    const std::int16_t graphic = o.objectData[od::graphic];
    if (graphic < 0 || !code) return;
    auto name = code->text(o.groupId, 0x85, static_cast<std::size_t>(graphic));
    if (name && !name->empty() && *name != o.modelText) {
        o.modelText = *name;
        if (worldPtr) ++worldPtr->changeCount;
    }
}

bool Execution::expression(const bhav::Instruction& in, Frame& frame) {
    const ExpressionOperands o = in.expressionOperands();
    SimObject* watched = nullptr;
    std::int16_t before = 0;
    // The object is picked before evaluation, so the value before and the value after come from
    // the same one.
    if ((o.leftOwner == 3 || o.leftOwner == 4) && o.leftIndex == 0) {
        watched = o.leftOwner == 3 ? &me() : &operandStackObject();
        before = watched->objectData[od::graphic];
    }
    const bool answer = evaluateExpression(o, frame);
    // Comparing values instead of operators means a comparison, or writing the same graphic again,
    // costs no lookup.
    if (watched && watched->objectData[od::graphic] != before) refreshModelName(*watched);
    return answer;
}

// Byte 1 selects the operation, byte 2 the object and bytes 3 and 4 the array. Bytes 5 to 7 name
// the value operand and bytes 8 to 10 the iterator operand, each an owner followed by a
// low-byte-first index.
bool Execution::arrays(const bhav::Instruction& in, Frame& frame) {
    const auto& b = in.operands;
    SimObject& m = me();
    SimObject* target = &m;
    if (b[2] != 0) {
        World& w = world();
        target = w.object(stackObjectId());
        if (!target) stop(2, "stack number out of range", std::to_string(stackObjectId()));
    }
    const std::int16_t number = static_cast<std::int16_t>(b[3] | b[4] << 8);
    if (number < 0 || static_cast<std::size_t>(number) >= target->objectArrays.size())
        stop(2, "bad object array", std::to_string(number));
    const std::uint8_t valueOwner = b[5];
    const auto valueIndex = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    const std::uint8_t iterOwner = b[8];
    const auto iterIndex = static_cast<std::uint16_t>(b[9] | b[10] << 8);
    auto array = [&]() -> std::vector<std::int16_t>& { return target->objectArrays[static_cast<std::size_t>(number)]; };
    auto value = [&] { return s16(read(valueOwner, valueIndex, frame)); };
    // Valid positions run from 0 to size - 1, so an empty array has none, and operation 6 cannot
    // insert past the last element; operation 5 appends.
    auto iterator = [&]() -> std::size_t {
        const std::int16_t it = s16(read(iterOwner, iterIndex, frame));
        if (it < 0 || static_cast<std::size_t>(it) >= array().size())
            stop(2, "array iterator does not exist", std::to_string(it));
        return static_cast<std::size_t>(it);
    };
    switch (b[1]) {
    case 0: array().clear(); return true;
    case 1: write(valueOwner, valueIndex, frame, u16(static_cast<std::int32_t>(array().size()))); return true;
    case 2: {
        const std::int16_t v = value();
        if (v < 0) stop(3, "array resize to a negative size", std::to_string(v));
        // Growing adds zeros at the end; shrinking drops the tail.
        array().resize(static_cast<std::size_t>(v), 0);
        return true;
    }
    case 3: {
        const std::int16_t v = value();
        std::fill(array().begin(), array().end(), v);
        return true;
    }
    case 4: {
        checkArrayNotFull(array());
        const std::int16_t v = value();
        array().insert(array().begin(), v);
        return true;
    }
    case 5: {
        checkArrayNotFull(array());
        const std::int16_t v = value();
        array().push_back(v);
        return true;
    }
    case 6: {
        checkArrayNotFull(array());
        const std::int16_t v = value();
        const std::size_t at = iterator();
        // The new value goes in front of the element at the iterator: 9 at position 1 of 1, 2, 3
        // gives 1, 9, 2, 3.
        array().insert(array().begin() + static_cast<std::ptrdiff_t>(at), v);
        return true;
    }
    case 7:
    case 8:
        // Erasing from an empty vector is undefined, so both removals share this check.
        if (array().empty()) stop(2, "array iterator does not exist", "empty array");
        if (b[1] == 7) array().erase(array().begin());
        else array().pop_back();
        return true;
    case 9: {
        const std::size_t at = iterator();
        array().erase(array().begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    }
    case 10: {
        const std::int16_t v = value();
        const std::int16_t start = s16(read(iterOwner, iterIndex, frame));
        auto& a = array();
        // A start outside the array is a failed search here, not a stop, so a loop may run its
        // iterator off the end.
        if (start < 0 || static_cast<std::size_t>(start) >= a.size()) return false;
        // The start position itself is searched. In 4, 7, 4, looking for 4 from 1 sets the
        // iterator to 2; a caller wanting the next match must add one first. Without a match the
        // iterator stays untouched.
        for (std::size_t i = static_cast<std::size_t>(start); i < a.size(); ++i) {
            if (a[i] == v) {
                write(iterOwner, iterIndex, frame, u16(static_cast<std::int32_t>(i)));
                return true;
            }
        }
        return false;
    }
    case 11: {
        // For the swap the value operand is a second position, so it needs the same range check as
        // the iterator.
        const std::int16_t p = value();
        if (p < 0 || static_cast<std::size_t>(p) >= array().size())
            stop(2, "array iterator does not exist", std::to_string(p));
        const std::size_t at = iterator();
        std::swap(array()[at], array()[static_cast<std::size_t>(p)]);
        return true;
    }
    case 12: std::stable_sort(array().begin(), array().end(), std::greater<>()); return true;
    case 13: std::stable_sort(array().begin(), array().end()); return true;
    default: stop(2, "unknown array operation", std::to_string(b[1]));
    }
}

} // namespace ts2::sim::vm_detail

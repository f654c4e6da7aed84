// Timers, random numbers and the small control primitives: Sleep, Refresh,
// Breakpoint and Wait For Stack Object.

#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim::vm_detail {

namespace {
// Carries out single primitives for a running behaviour thread. Settings come from the
// instruction's operand bytes, and values pass in and out through temps, frame parameters and
// machine globals. Bad input goes to stop, which does not return. Only the wait on globals spans
// several calls: it keeps its step in the frame's waitState and gives an empty optional until it
// is done.
std::uint16_t word(const bhav::Instruction& in, std::size_t at) {
    // Low byte first: bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}
} // namespace

bool Execution::timer(const bhav::Instruction& in, Frame& frame) {
    SimObject& object = stackObject();
    const std::uint8_t flags = in.operands[5];
    // An interval from the operands is unsigned, 0 to 65535; one from temp 1 is a signed 16-bit
    // value.
    const std::int32_t interval = (flags & 0x08) ? thread->temps[1] : static_cast<std::int32_t>(word(in, 0));
    const std::uint16_t tree = word(in, 3);
    const std::uint8_t repeat = (flags & 0x02) ? 1 : 0;
    const std::uint8_t action = in.operands[15];
    const auto id = static_cast<std::uint16_t>(thread->temps[0]);
    auto found =
        std::find_if(object.timers.begin(), object.timers.end(), [&](const ObjectTimer& t) { return t.id == id; });
    // Action 1 changes the timer whose id is in temp 0, any other nonzero action erases it, and 0
    // falls through to create one. An id the stack object does not have is passed over and still
    // returns true.
    if (action == 1) {
        if (found != object.timers.end()) {
            found->tree = tree;
            found->interval = interval;
            found->repeat = repeat;
            if (flags & 0x04) found->remaining = interval;
        }
        return true;
    }
    if (action != 0) {
        if (found != object.timers.end()) object.timers.erase(found);
        return true;
    }
    // Checked before an id is taken, so a full object leaves global 36 as it was.
    if (object.timers.size() >= kMaxTimers) stop(2, "too many timers on one object", std::to_string(object.id));
    ObjectTimer t;
    t.remaining = interval;
    t.interval = interval;
    t.tree = tree;
    t.repeat = repeat;
    t.setter = me().id;
    if (flags & 0x01) {
        std::copy_n(frame.params.begin(), std::min<std::size_t>(8, frame.params.size()), t.parameters.begin());
    } else {
        // The owner-and-word triples start at bytes 6, 9 and 12, so the last ends at byte 14, just
        // before the action byte. Parameters 3 to 7 stay zero.
        for (std::size_t i = 0; i < 3; ++i)
            t.parameters[i] = static_cast<std::int16_t>(read(in.operands[6 + 3 * i], word(in, 7 + 3 * i), frame));
    }
    // Global 36 holds the next timer id. A zero is read as 1, so id 0 is not given out: from 0,
    // the new timer gets 1 and the global becomes 2. Temp 0 then carries the id that a later
    // change or erase looks up.
    auto& g36 = machine->globals[36];
    const std::int16_t n = g36 == 0 ? 1 : g36;
    t.id = static_cast<std::uint16_t>(n);
    g36 = static_cast<std::int16_t>(n + 1);
    object.timers.push_back(t);
    thread->temps[0] = n;
    return true;
}

bool Execution::randomNumber(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t owner = in.operands[2];
    const std::uint16_t index = word(in, 0);
    const auto range = static_cast<std::int16_t>(read(in.operands[6], word(in, 4), frame));
    // A zero range takes no draw, so the random sequence does not advance.
    if (range == 0) {
        if (owner != 14 && owner != 15 && owner != 17) write(owner, index, frame, 0);
        return true;
    }
    const std::uint64_t r = machine->draw();
    const auto wide = static_cast<std::uint32_t>(static_cast<std::int32_t>(range));
    // Scales by multiply and shift instead of a remainder: range 100 with a draw of 0x80000000
    // gives 50.
    write(owner, index, frame, static_cast<std::uint16_t>((r * wide) >> 32));
    return true;
}

std::int16_t Execution::sleepTicks(const bhav::Instruction& in, Frame& frame) {
    // The operand is the index of a parameter, not the tick count itself: operand 1 with
    // parameters 0, 30, 0, 0 sleeps 30.
    const auto n = static_cast<std::int16_t>(word(in, 0));
    if (n < 0 || static_cast<std::size_t>(n) >= frame.params.size())
        stop(2, "param index out of range", std::to_string(n));
    return frame.params[static_cast<std::size_t>(n)];
}

bool Execution::refresh(const bhav::Instruction& in, Frame&) {
    const auto whom = static_cast<std::int16_t>(word(in, 0));
    const auto what = static_cast<std::int16_t>(word(in, 2));
    if (whom == 1) {
        World& w = world();
        if (!w.object(stackObjectId()))
            stop(2, "no stack object present when required", std::to_string(stackObjectId()));
    } else if (whom != 0) {
        stop(2, "bad parameter to the refresh primitive", std::to_string(whom));
    }
    // The unsigned cast lets one comparison reject negatives too: -1 becomes 65535.
    if (static_cast<std::uint16_t>(what) > 2) stop(2, "bad parameter to the refresh primitive", std::to_string(what));
    return true;
}

bool Execution::breakpoint(const bhav::Instruction& in, Frame& frame) {
    const std::uint16_t ownerWord = word(in, 2);
    // Tested before the skip bit below, so this owner value stops the run whatever operand 4
    // holds.
    if (ownerWord == 0xFFFF) stop(2, "Hit Break Point Primitive.");
    if (in.operands[4] & 1) return true;
    if (ownerWord > 255) stop(2, "illegal owner field in data reference", hexText(ownerWord, 4));
    if (read(static_cast<std::uint8_t>(ownerWord), word(in, 0), frame) == 0) return true;
    stop(2, "Tree break encountered.");
}

std::optional<bool> Execution::setGlobalsAndWait(const bhav::Instruction& in, Frame& frame) {
    auto& state = frame.waitState;
    auto& g = machine->globals;
    if (state == 0) {
        // A nonzero global 52 ends the primitive at once, with both globals and the wait state
        // untouched.
        if (g[52] != 0) return true;
        g[52] = (in.operands[8] & 0x20) ? thread->temps[0] : static_cast<std::int16_t>(word(in, 4));
        g[11] = 1;
        state = 1;
        return std::nullopt;
    }
    if (state == 1) {
        World& w = world();
        SimObject* so = w.object(stackObjectId());
        if (!so) {
            state = 0;
            stop(2, "stack object does not exist", std::to_string(stackObjectId()));
        }
        // With neither coordinate at -kFixedOne, one more wait follows and state 2 then finishes.
        // Otherwise the primitive finishes in this call.
        if (so->x != -kFixedOne && so->y != -kFixedOne) {
            state = 2;
            return std::nullopt;
        }
        state = 0;
        return true;
    }
    state = 0;
    return true;
}

} // namespace ts2::sim::vm_detail

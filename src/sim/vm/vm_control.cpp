// Run Tree by Name: a tree named in the caller's name list, looked up by name
// in the target's private, semi-global and global code, called as a
// subroutine or run nested on 'me' or on the stack object.

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

namespace ts2::sim::vm_detail {

// Turns an instruction into a call: it picks a target group, reads a tree name from the caller's
// list, finds that name in the target's code and gathers the parameters. Nothing runs here; the
// caller gets a filled TreeCall, or none when the number, name or tree is missing. The list
// follows the calling frame's group while the search follows the target's, so the two may differ.
std::optional<TreeCall> Execution::runTreeByName(const bhav::Instruction& in, Frame& frame) {
    const auto& b = in.operands;
    const std::uint8_t flags = b[2];
    const std::uint8_t mode = b[5];
    if (mode > 3) stop(3, "Run Tree by Name mode " + hexText(mode, 2) + " not implemented");
    // Flag 0x40 reaches the names past 255: byte 5 gives 261, read at index 260. A zero byte means
    // no name even with the flag set.
    const std::uint32_t nameNumber = b[4] + ((flags & 0x40) ? 256u : 0u);
    if (b[4] == 0 || !code) return std::nullopt;
    std::uint32_t targetGroup;
    std::optional<std::int16_t> callObject;
    if (mode == 3) {
        // Each temp is made unsigned before widening; otherwise a negative low half would fill the
        // high half with ones.
        const std::uint32_t guid = std::uint32_t(static_cast<std::uint16_t>(thread->temps[0])) |
                                   std::uint32_t(static_cast<std::uint16_t>(thread->temps[1])) << 16;
        const CodeSource::Definition* d = code->definition(guid);
        if (!d) stop(2, "you sent me a crappy GUID, please fix it", hexText(guid, 8));
        targetGroup = d->group;
        callObject = worldPtr && worldPtr->object(stackObjectId()) ? stackObjectId() : me().id;
    } else {
        targetGroup = stackObject().groupId;
    }
    const std::uint32_t listGroup = (flags & 0x01)   ? kGlobalGroup
                                    : (flags & 0x02) ? code->semiGlobalGroup(frame.ownerGroup)
                                                     : frame.ownerGroup;
    const auto name = code->text(listGroup, 303, nameNumber - 1);
    if (!name || name->empty()) return std::nullopt;
    std::optional<std::uint16_t> id;
    // Kept in step with the search, since the tree id found is valid only in the group where it
    // was found.
    std::uint32_t group = targetGroup;
    id = code->treeIdByName(targetGroup, *name);
    if (!id && !(flags & 0x08)) {
        group = code->semiGlobalGroup(targetGroup);
        id = code->treeIdByName(group, *name);
    }
    if (!id && !(flags & 0x04)) {
        group = kGlobalGroup;
        id = code->treeIdByName(group, *name);
    }
    if (!id) return std::nullopt;
    TreeCall call;
    call.group = group;
    call.treeId = *id;
    call.tree = code->tree(group, *id);
    if (!call.tree) return std::nullopt;
    if (flags & 0x20) {
        call.params = frame.params;
    } else if (flags & 0x10) {
        // Three operands of three bytes each, an owner and a little-endian word; the second sits
        // in bytes 9 to 11. The fourth parameter stays 0.
        call.params.assign(4, 0);
        for (std::size_t i = 0; i < 3; ++i)
            call.params[i] = static_cast<std::int16_t>(
                read(b[6 + 3 * i], static_cast<std::uint16_t>(b[7 + 3 * i] | b[8 + 3 * i] << 8), frame));
    } else {
        const ThreadState* source = thread;
        if (mode == 1) {
            SimObject& so = stackObject();
            if (&so != mePtr) source = &so.thread;
        }
        call.params.assign(source->temps.begin(), source->temps.end());
    }
    call.ownerGroup = targetGroup;
    if (mode <= 1) {
        call.runNested = true;
        call.onGivenObject = mode == 1;
        call.object = stackObjectId();
    } else if (mode == 3) {
        call.object = callObject;
    }
    return call;
}

} // namespace ts2::sim::vm_detail

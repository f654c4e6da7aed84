// The Lua Script primitive: runs one of the game's scripts, by name or from a text list, with
// the running thread's values and callbacks into the machine, and turns its outcome into the
// primitive's answer or a stop.

#include "sim/lua/lua_runtime.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <cstdio>

namespace ts2::sim::vm_detail {

namespace {

// The low byte comes first, so the bytes 0x34 and 0x12 give 0x1234. The position must leave room
// for a second byte.
std::uint16_t word16(const bhav::Instruction& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}

std::string treeFailure(const RunResult& r) {
    std::string text =
        r.kind == RunKind::sleeping ? std::string("a tree run on it waited") : r.message + " " + r.detail;
    return text + " in " + hexText(r.group, 8) + " " + hexText(r.tree, 4) + " at " + std::to_string(r.node);
}

// Runs a callback of the script; a stop inside it is kept for after the script and the
// callback answers its failure value.
template <class F, class R>
R guarded(std::optional<Stop>& recorded, R failure, F&& body) {
    try {
        return body();
    } catch (const Stop& s) {
        // A later stop replaces an earlier one, so luaScript throws the last one recorded.
        recorded = s;
    } catch (const std::exception& e) {
        recorded = Stop{2, "exception", e.what()};
    }
    return failure;
}

} // namespace

// Looks for the tree by name in the definition's own group, then its semi-global group, then the
// global one, and the first hit wins. A GUID of zero means the definition of 'me'. An unknown
// definition or tree answers 0, just like a tree that returned false.
std::int32_t Execution::runTreeForScript(const std::string& name, std::int16_t stackObject,
                                         std::span<const std::int16_t> params, std::uint32_t guid) {
    SimObject& m = me();
    if (guid == 0) guid = m.guid();
    const CodeSource::Definition* d = code->definition(guid);
    if (!d) return 0;
    std::optional<std::uint16_t> id;
    for (const std::uint32_t g : {d->group, code->semiGlobalGroup(d->group), kGlobalGroup}) {
        id = code->treeIdByName(g, name);
        if (id) break;
    }
    if (!id) return 0;
    const RunResult r = runNestedHere(d->group, *id, stackObject, params);
    switch (r.kind) {
    case RunKind::returnedTrue: return 1;
    case RunKind::returnedFalse: return 0;
    case RunKind::unsupported:
    case RunKind::missingCode:
        // Thrown through the script callback, where guarded records it and answers -1, so the
        // primitive stops once the script has ended.
        throw Stop{static_cast<std::int32_t>(r.kind), "RunTree " + name + ": " + r.message, r.detail};
    // Other failures, such as a tree that waited, do not stop this thread: the text is kept on the
    // object and the script sees 0.
    default: m.failureFromOther = treeFailure(r); return 0;
    }
}

bool Execution::luaScript(const bhav::Instruction& in, Frame& frame) {
    World& w = world();
    if (!w.luaRuntime) stop(3, "Lua scripts are not loaded");
    LuaRuntime& runtime = *w.luaRuntime;
    const std::uint8_t flags = in.operands[4];
    // Flag 0x02 is tested first and wins when 0x04 is set as well. With neither, the text list
    // comes from the global group.
    const std::uint32_t group = (flags & 0x02)   ? frame.ownerGroup
                                : (flags & 0x04) ? code->semiGlobalGroup(frame.ownerGroup)
                                                 : kGlobalGroup;
    const std::uint16_t list = word16(in, 0), n = word16(in, 2);
    std::optional<std::string> name;
    // The number is one-based, so 1 reads text 0. Zero has no text and leads to the stop below.
    if (n != 0) name = code->text(group, list, n - 1u);
    if (!name || name->empty()) stop(2, "Lua script name not found", std::to_string(n));

    lua_detail::ScriptCall call;
    if (flags & 0x08) {
        call.params[0] = static_cast<std::int16_t>(read(in.operands[6], word16(in, 7), frame));
        call.params[1] = static_cast<std::int16_t>(read(in.operands[9], word16(in, 10), frame));
        call.params[2] = static_cast<std::int16_t>(read(in.operands[12], word16(in, 13), frame));
        call.hasParams = true;
    }
    call.thread = thread;
    // The script gets pointers into the running frame, so the call must not outlive this method.
    call.locals = &frame.locals;
    call.treeParams = &frame.params;
    call.stackObjectId = frame.stackObject;
    call.runningObjectId = mePtr ? mePtr->id : std::int16_t(0);
    call.runningOnObjectId = frame.ownerObject;
    call.world = &w;
    call.codeSource = code;
    call.codeGroup = frame.ownerGroup;
    call.globals = machine->globals.data();
    call.globalsCount = machine->globals.size();

    // The callbacks below hold this by reference, so it has to stay alive until the script has
    // run.
    std::optional<Stop> recorded;
    call.runTree = [&](const std::string& tree, std::int16_t stackObject, const std::vector<std::int16_t>& params,
                       std::uint32_t guid) {
        // The failure value -1 differs from the 0 and 1 that a finished tree gives.
        return guarded(recorded, -1, [&] { return runTreeForScript(tree, stackObject, params, guid); });
    };
    call.accessibleRooms = [&](std::int16_t id) {
        return guarded(recorded, std::set<std::int16_t>{}, [&] {
            SimObject* o = world().object(id);
            // An unknown object id gives an empty set and does not stop the thread.
            return o ? accessibleRooms(*o) : std::set<std::int16_t>{};
        });
    };

    bool ok = false;
    // With flag 0x01 the script is run by its name. Otherwise the description of the same text
    // entry is the script itself.
    if (flags & 0x01) {
        ok = runtime.runScript(*name, call);
    } else {
        const std::string text = code->textDescription(group, list, n - 1u).value_or(std::string());
        char suffix[16];
        // The group in the name keeps scripts of the same name from different groups apart: group
        // 0xABCD adds _0x0000abcd, which with its terminator takes 12 of the 16 bytes.
        std::snprintf(suffix, sizeof suffix, "_0x%08x", group);
        ok = runtime.runText(*name + suffix, text, call);
    }
    // This comes before the verdict, so a stop inside a callback counts even if the script went on
    // and returned normally.
    if (recorded) throw *recorded;
    const lua_detail::RunVerdict verdict = lua_detail::judgeRun(call, ok);
    switch (verdict.kind) {
    case lua_detail::RunVerdict::Returned: return verdict.value;
    // An object error is recorded with the runtime and makes the primitive answer false, while the
    // remaining kinds of verdict stop the thread.
    case lua_detail::RunVerdict::ObjectError: runtime.recordScriptError(*name, verdict.code); return false;
    default: stop(3, verdict.message, *name);
    }
}

} // namespace ts2::sim::vm_detail

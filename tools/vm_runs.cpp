// Runs the behaviour code of an install's object package on a small World: for
// each object definition its init tree and the first turn of its main tree,
// and the pie menu an adult Sim is offered on it.

#include "content/resource_index.hpp"
#include "platform/command_line.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/vm/index_code_source.hpp"
#include "sim/vm/vm.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

// Exercises object code outside a full lot and reports how each run ended. main builds a resource
// index, a code source on it, a World, and a Vm that joins the two. It then makes one person from
// the template and goes through the other definitions, making an object of each, running init
// directly, starting main on the object's own thread and asking for the menu. main removes no
// object, so later ones run in a World that may still hold the earlier ones.
constexpr std::uint32_t kPersonTemplate = 0x7FD96B54;

// Joins the result's name and step count, then adds the message with its detail, and the stack in
// brackets, where these aren't empty.
std::string describe(const ts2::sim::RunResult& r) {
    std::string text =
        fmt::format("{} after {} steps", ts2::sim::runResultName(static_cast<std::int32_t>(r.kind)), r.steps);
    if (!r.message.empty()) text += fmt::format(": {} {}", r.message, r.detail);
    if (!r.stack.empty()) text += fmt::format(" [{}]", r.stack);
    return text;
}

// The tree of a function-table entry (0 init, 1 main), or 0.
std::uint16_t functionTree(ts2::sim::CodeSource& code, const ts2::sim::CodeSource::Definition& d, std::size_t entry) {
    const auto* table = code.objectFunctions(d);
    return table && entry < table->size() ? (*table)[entry].actionTree : 0;
}

// Starts the object's own thread with its main tree, as the lot does when it makes an object.
void startMain(ts2::sim::CodeSource& code, ts2::sim::Vm& vm, ts2::sim::SimObject& o, std::uint16_t id) {
    ts2::sim::Frame frame;
    frame.treeGroup = vm.codeGroupOf(id, o.groupId);
    frame.tree = code.tree(frame.treeGroup, id);
    // Without a tree no frame is pushed, and the object's thread stays as it was.
    if (!frame.tree) return;
    frame.ownerGroup = o.groupId;
    frame.treeId = id;
    // There are at least four zeroed parameters: a tree with 2 arguments gets 4, one with 6 gets
    // 6.
    frame.params.assign(std::max<std::size_t>(frame.tree->argumentCount, 4), 0);
    frame.locals.assign(frame.tree->localCount, 0);
    frame.ownerObject = frame.stackObject = o.id;
    o.thread.group = o.groupId;
    o.thread.frames.push_back(std::move(frame));
}

} // namespace

int main(int argc, char** argv) {
    ts2::platform::CommandLine command("orvane-vm-runs", "orvane-vm-runs OBJECTS",
                                       "Runs the objects' behaviour code: init, main and an adult Sim's pie menu.");
    std::string objects;
    command.app().add_option("OBJECTS", objects, "The objects package")->required();
    if (const auto end = command.parse(argc, argv)) return *end;
    try {
        ts2::content::ResourceIndex index;
        index.addPackage(std::filesystem::path(objects));
        ts2::sim::IndexCodeSource code(index);
        ts2::sim::World world;
        // The Vm is given pointers to code and world, which are declared before it and so outlive
        // it.
        ts2::sim::Vm vm(&code, {}, &world);

        const auto* personDefinition = code.definition(kPersonTemplate);
        ts2::sim::SimObject* sim = nullptr;
        if (personDefinition) {
            sim = world.newObject(personDefinition->group, personDefinition->type, 0);
            // Set before main runs, so that the tree and the later menus see an adult.
            sim->personData()[ts2::sim::person::age] = 30; // an adult
            startMain(code, vm, *sim, functionTree(code, *personDefinition, 1));
            fmt::print("{}: main {}\n", personDefinition->type.name, describe(vm.runObjectThread(*sim)));
        } else {
            fmt::print("no person template 0x{:08X}\n", kPersonTemplate);
        }

        for (std::uint32_t guid : code.definitions()) {
            const auto* d = code.definition(guid);
            // Persons are skipped here; the one made above is the only person this loop's menus
            // are offered to.
            if (!d || d->type.isPerson()) continue;
            ts2::sim::SimObject* o = world.newObject(d->group, d->type, 0);
            const std::uint16_t init = functionTree(code, *d, 0);
            const auto initRun = vm.runTreeOn(*o, o->groupId, init, o->id, {});
            fmt::print("{} (0x{:08X}): init {}\n", d->type.name, guid, describe(initRun));
            // Init has run by now, so main starts on an object that its init tree has already set
            // up.
            startMain(code, vm, *o, functionTree(code, *d, 1));
            fmt::print("  main {}\n", describe(vm.runObjectThread(*o)));
            // Without the person template there's nobody to offer a menu to, but init and main are
            // still reported.
            if (!sim) continue;
            const auto menu = ts2::sim::offeredActions(vm, code, *sim, *o, {});
            std::string names;
            for (const auto& entry : menu) names += (names.empty() ? "" : ", ") + entry.name;
            fmt::print("  pie menu of an adult Sim: {}\n", names.empty() ? "(nothing)" : names);
        }
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "orvane-vm-runs: {}\n", e.what());
        return 1;
    }
}

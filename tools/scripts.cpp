// orvane-scripts INSTALL LOT: builds the lot's simulation, whose World loads the install's
// object scripts into its Lua runtime, and runs every script once over that World,
// printing the modules, the load problems and what each script did.

#include "content/object_scripts.hpp"
#include "platform/command_line.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

// Prints a plain report of one pass over the object scripts. main reads the script package itself
// to get the names to list and call, while the runtime held by the simulation's World is what
// executes them. For each name a new ScriptCall goes through runScript and judgeRun, and
// verdictText turns the verdict into words, so code 5 reads as object error 0x05, returned false.
// The exit code becomes 1 when an exception is caught, not when a script reports an error.
std::string verdictText(const ts2::sim::lua_detail::RunVerdict& v) {
    using ts2::sim::lua_detail::RunVerdict;
    switch (v.kind) {
    case RunVerdict::Returned: return fmt::format("returned {}", v.value);
    case RunVerdict::ObjectError: return fmt::format("object error 0x{:02X}, returned false", v.code);
    default: return v.message;
    }
}

} // namespace

int main(int argc, char** argv) {
    ts2::platform::CommandLine command("orvane-scripts", "orvane-scripts INSTALL LOT",
                                       "Loads the install's object scripts over a lot's World and runs each once.");
    std::string installText, lotText;
    command.requireFolder(command.app().add_option("INSTALL", installText, "The game's install folder")->required(),
                          "install");
    command.app().add_option("LOT", lotText, "The lot package")->required();
    if (const auto end = command.parse(argc, argv)) return *end;
    try {
        const std::filesystem::path install = installText, lot = lotText;
        const auto package = ts2::content::objectScriptPackage(install);
        if (!package) throw std::runtime_error("no object script package under " + install.string());
        const auto scripts = ts2::content::readObjectScripts(*package);
        fmt::print("object scripts: {} ({} modules, {} scripts)\n", package->filename().string(),
                   scripts.modules.size(), scripts.scripts.size());
        // Entries that couldn't be read are listed, and the run goes on with the rest.
        for (const auto& e : scripts.errors) fmt::print("unreadable: {}\n", e);

        ts2::sim::LotSimulation simulation(install, lot, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
        const auto runtime = simulation.world.luaRuntime;
        // The loops below dereference the runtime, so a simulation without one has to stop here
        // with a message.
        if (!runtime) throw std::runtime_error("the lot's simulation has no Lua runtime");
        fmt::print("lot: {} ({} objects)\n", lot.filename().string(), simulation.world.objects.size());
        for (const auto& m : scripts.modules) fmt::print("module {}\n", m.name);
        for (const auto& p : runtime->loadProblems()) fmt::print("problem: {}\n", p);
        for (const auto& s : scripts.scripts) {
            // A new call record per script keeps one script's result out of the next verdict. The
            // World behind the pointer is shared, though, so what a script changes there is still
            // in place for the scripts after it.
            ts2::sim::lua_detail::ScriptCall call;
            call.world = &simulation.world;
            call.codeSource = &simulation.codeSource;
            const bool ok = runtime->runScript(s.name, call);
            const auto verdict = ts2::sim::lua_detail::judgeRun(call, ok);
            // Object errors alone are handed back to the runtime; the other verdicts are just
            // printed.
            if (verdict.kind == ts2::sim::lua_detail::RunVerdict::ObjectError)
                runtime->recordScriptError(s.name, verdict.code);
            fmt::print("script {}: {}\n", s.name, verdictText(verdict));
        }
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "orvane-scripts: {}\n", e.what());
        return 1;
    }
}

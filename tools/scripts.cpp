// orvane-scripts INSTALL LOT: loads the install's object scripts into a Lua runtime over
// a lot's World and runs every script once, printing the modules, the load problems and
// what each script did.

#include "content/install_products.hpp"
#include "content/object_scripts.hpp"
#include "sim/lua_call.hpp"
#include "sim/lua_runtime.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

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
    if (argc != 3) {
        std::fprintf(stderr, "Usage: orvane-scripts <install folder> <lot package>\n");
        return 2;
    }
    try {
        const std::filesystem::path install = argv[1], lot = argv[2];
        if (!std::filesystem::is_regular_file(lot)) throw std::runtime_error("no lot package at " + lot.string());
        const auto package = ts2::content::objectScriptPackage(install);
        if (!package) throw std::runtime_error("no object script package under " + install.string());
        const auto scripts = ts2::content::readObjectScripts(*package);
        fmt::print("object scripts: {} ({} modules, {} scripts)\n", package->filename().string(),
                   scripts.modules.size(), scripts.scripts.size());
        for (const auto& e : scripts.errors) fmt::print("unreadable: {}\n", e);

        ts2::sim::World world;
        ts2::sim::LuaRuntime runtime;
        runtime.installedPacks = ts2::content::productFlags(ts2::content::installProducts(install));
        runtime.loadModules(scripts.modules, scripts.scripts, nullptr);
        fmt::print("lot: {}\n", lot.filename().string());
        for (const auto& m : scripts.modules) fmt::print("module {}\n", m.name);
        for (const auto& p : runtime.loadProblems()) fmt::print("problem: {}\n", p);
        for (const auto& s : scripts.scripts) {
            ts2::sim::lua_detail::ScriptCall call;
            call.world = &world;
            const bool ok = runtime.runScript(s.name, call);
            const auto verdict = ts2::sim::lua_detail::judgeRun(call, ok);
            if (verdict.kind == ts2::sim::lua_detail::RunVerdict::ObjectError) runtime.recordScriptError(s.name, verdict.code);
            fmt::print("script {}: {}\n", s.name, verdictText(verdict));
        }
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "orvane-scripts: {}\n", e.what());
        return 1;
    }
}

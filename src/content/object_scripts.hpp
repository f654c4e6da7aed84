#pragma once
// The game's compiled Lua object scripts, read from the install's "objectscripts.package".

#include "formats/luascript.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ts2::content {

inline constexpr std::uint32_t kScriptModuleType = 0x9012468A;
inline constexpr std::uint32_t kScriptType = 0x9012468B;

struct ObjectScripts {
    std::vector<luascript::ScriptResource> modules;
    std::vector<luascript::ScriptResource> scripts;
    std::vector<std::string> errors; // "script <instance>: <reason>" per resource left out
};

// The largest non-empty "objectscripts.package" anywhere under the install folder; of equal
// sizes the first in name-key order of the path. Empty when there is none or the folder can't be
// walked. Throws the file system's error (std::filesystem::filesystem_error) when a found entry
// can't be examined.
std::optional<std::filesystem::path> objectScriptPackage(const std::filesystem::path& install);

// Every module and script of the package; a resource that can't be read or isn't a compiled Lua
// chunk becomes a line of `errors`. Throws when the package can't be opened.
ObjectScripts readObjectScripts(const std::filesystem::path& package);

} // namespace ts2::content

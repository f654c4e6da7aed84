// Registry files and Steam library files of a player's prefixes: any bytes are refused line by
// line, never crash.
#include "platform/wine_registry.hpp"
#include "platform/known_folders.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Feeds one input to each reader of a player's prefix: as both registry texts, as a path to
// resolve and as the library list. Results are dropped, so a run fails only by a crash or an
// escaping exception. Empty input is fine too, as substr from 0 is valid on an empty view.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto registry = ts2::platform::WineRegistry::fromTexts("/nonexistent-prefix", text, text);
    using ts2::platform::RegistryRoot;
    (void)registry.value32(RegistryRoot::localMachine,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Sims2.exe", "Path");
    (void)registry.value32(RegistryRoot::currentUser, "Software\\Electronic Arts\\The Sims 2 Ultimate Collection 25",
                           "DisplayName");
    (void)registry.hostPath(text.substr(0, 300));
    (void)ts2::platform::libraryFoldersOf(text);
    ts2::platform::HomeEnvironment env;
    env.home = "/home/u";
    (void)ts2::platform::documentsFolderFrom(env, text);
    return 0;
}

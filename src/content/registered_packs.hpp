#pragma once
// Where the game's installer recorded the base game and each pack, and under which names the
// game keeps its own save folders. Read from the registry of the player's Wine or Proton prefix.

#include "platform/wine_registry.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::paths {

struct RegisteredPack {
    std::filesystem::path folder;
    std::int32_t number = 0; // 0 the base game, n the n-th "EPsInstalled" entry
};

// The App Paths key of the game's program, the key that tells which prefix holds the game.
inline constexpr std::string_view kGameAppPathsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Sims2.exe";

using RegistryStringReader = std::function<std::optional<std::string>(std::string_view key, std::string_view name)>;
using RegistryNumberReader = std::function<std::optional<std::uint32_t>(std::string_view key, std::string_view name)>;
using RegistryPathConversion = std::function<std::filesystem::path(std::string_view text)>;

// The registry list from three readers: the base game first, then the installed packs in the
// order of "EPsInstalled". Missing keys and values only shorten the list.
std::vector<RegisteredPack> packsFromRegistry(const RegistryStringReader& strings, const RegistryNumberReader& numbers,
                                              const RegistryPathConversion& toPath);
// The list from one registry, its Windows paths turned into paths of its prefix.
std::vector<RegisteredPack> registryPacks(const platform::WineRegistry& registry);
// The list from the registry of the prefix that holds the game. Reads the registry each call.
std::vector<RegisteredPack> installedPacks();

// The registry of the prefix that holds the game (see platform::registryHolding).
platform::WineRegistry gameRegistry();

// A string value (of at most 260 bytes with its terminating zero) in the 32-bit view.
std::optional<std::string> readRegistryString(const platform::WineRegistry& registry, platform::RegistryRoot root,
                                              std::string_view key, std::string_view name);
std::optional<std::string> readRegistryString(platform::RegistryRoot root, std::string_view key, std::string_view name);
// A 32-bit number value of the machine's keys in the 32-bit view.
std::optional<std::uint32_t> readRegistryNumber(const platform::WineRegistry& registry, std::string_view key,
                                                std::string_view name);

// A registry text as a path; empty when it is empty or not UTF-8.
std::filesystem::path pathFromAnsi(std::string_view text);

// "The Sims 2", "The Sims 2 Legacy", then the game's own display name and that of the Ultimate
// Collection when the registry has them.
std::vector<std::string> gameRegistryNames();
std::vector<std::string> gameRegistryNames(const platform::WineRegistry& registry);

// True when both are non-empty and name the same folder (links resolved as far as they exist,
// elements compared by name key).
bool sameFolder(const std::filesystem::path& pack, const std::filesystem::path& folder);
// The weakly canonical form when it can be made and is not empty, else the lexically normal form.
std::filesystem::path comparableForm(const std::filesystem::path& path);
// True when the file is the base game's object package: .../<P>/TSData/Res/Objects/objects.package
// with P named Base or The Sims 2, or registered as the base game.
bool looksLikeInstall(const std::filesystem::path& file, const std::vector<RegisteredPack>& packs);

// The folder of the user's own fonts (the XDG data home's "fonts"); empty when unknown.
std::filesystem::path fontsFolder();

} // namespace ts2::paths

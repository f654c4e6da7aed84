#pragma once
// The Windows registry as this platform has it: players run the game in Wine or Proton prefixes,
// whose registry is kept in the text files system.reg (the machine's keys) and user.reg (the
// user's keys). Only what the game's installer records is read from it; it is never written.
//
// A registry file is read line by line; a line that doesn't parse is refused on its own, and
// nothing a file names is followed beyond the prefix's own drives.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ts2::platform {

enum class RegistryRoot { localMachine, currentUser };

struct RegistryValue {
    enum class Type { string, number, other };
    Type type = Type::other;
    std::string text;            // a string's UTF-8 text, cut at its first zero
    std::size_t storedUnits = 0; // a string's stored length in characters, terminating zero included
    std::uint32_t number = 0;    // a 32-bit number's value
};

class WineRegistry {
public:
    WineRegistry() = default;
    // Reads prefix/system.reg and prefix/user.reg; a file that is missing, unreadable, too
    // large or not a registry file gives no keys.
    static WineRegistry load(const std::filesystem::path& prefix);
    // The same from the files' texts.
    static WineRegistry fromTexts(const std::filesystem::path& prefix, std::string_view systemReg,
                                  std::string_view userReg);

    bool empty() const { return machine_.empty() && user_.empty(); }
    const std::filesystem::path& prefix() const { return prefix_; }
    // A 64-bit prefix keeps the 32-bit view of the machine's software under Wow6432Node.
    bool is64Bit() const { return win64_; }

    // A value as a 32-bit program sees it; key and value names without regard to ASCII case;
    // "" names a key's default value.
    std::optional<RegistryValue> value32(RegistryRoot root, std::string_view key, std::string_view name) const;
    bool hasKey32(RegistryRoot root, std::string_view key) const;

    // A Windows path ("C:\\Games\\TS2") as a path through the prefix's drive links
    // (dosdevices); each element is matched by name key when it isn't there as written.
    // Empty when it isn't a drive path, names a drive the prefix lacks or holds "..".
    std::filesystem::path hostPath(std::string_view windowsPath) const;

private:
    using Values = std::unordered_map<std::string, RegistryValue>;
    using Keys = std::unordered_map<std::string, Values>;
    static bool parse(std::string_view text, Keys& keys, bool* win64);
    std::string keyIn32BitView(RegistryRoot root, std::string_view key) const;

    std::filesystem::path prefix_;
    bool win64_ = false;
    Keys machine_;
    Keys user_;
};

// Where a user's programs and settings live, as the environment tells.
struct HomeEnvironment {
    std::filesystem::path home;          // HOME
    std::filesystem::path winePrefix;    // WINEPREFIX, empty when unset
    std::filesystem::path xdgDataHome;   // XDG_DATA_HOME, else home/.local/share
    std::filesystem::path xdgConfigHome; // XDG_CONFIG_HOME, else home/.config
};
// From the process's environment; relative XDG values are ignored as the XDG rules say.
HomeEnvironment currentEnvironment();

// The Steam folders of the user (the native and the Flatpak install), then every library that
// their steamapps/libraryfolders.vdf names; each folder once, existing folders only.
std::vector<std::filesystem::path> steamLibraries(const HomeEnvironment& env);
// The library paths in the text of a libraryfolders.vdf, in either of its forms; only absolute
// UTF-8 paths without "..", one per line.
std::vector<std::filesystem::path> libraryFoldersOf(std::string_view vdfText);

// The prefixes to ask, in order: WINEPREFIX alone when it is set; else ~/.wine, then the Proton
// prefixes (steamapps/compatdata/<app>/pfx, real folders only) of the Steam libraries.
std::vector<std::filesystem::path> winePrefixCandidates(const HomeEnvironment& env);

// The registry of the first candidate prefix whose machine keys hold the key (in the 32-bit
// view); when none does, that of the first candidate that exists; else an empty registry.
WineRegistry registryHolding(const HomeEnvironment& env, std::string_view machineKey);

} // namespace ts2::platform

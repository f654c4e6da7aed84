/*
 * Finds the game's installed folders through the Wine registry and tells whether an object package
 * lies in the base game's folder layout. packsFromRegistry does the parsing through three
 * functions passed to it, and registryPacks supplies ones that read a real registry. The overloads
 * without a registry argument call gameRegistry() each time, so a caller with several reads can
 * fetch it once and pass it on. Missing or unusable values come back as nullopt or an empty path,
 * and the pack concerned is left out.
 */
#include "content/registered_packs.hpp"

#include "content/path_prefix.hpp"
#include "platform/name_key.hpp"

#include <system_error>

namespace ts2::paths {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using platform::RegistryValue;
using platform::WineRegistry;

namespace {

constexpr std::string_view kAppPathsPrefix = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr std::string_view kUltimateCollectionKey = "Software\\Electronic Arts\\The Sims 2 Ultimate Collection 25";
constexpr std::size_t kMaxStringBytes = 260;
constexpr int kMaxPackEntries = 32;

} // namespace

// The base folder gets number 0 and is optional: without its path the listed packs are still read.
// Without the "Game Registry" or "EPsInstalled" value the result holds the base folder at most.
std::vector<RegisteredPack> packsFromRegistry(const RegistryStringReader& strings, const RegistryNumberReader& numbers,
                                              const RegistryPathConversion& toPath) {
    std::vector<RegisteredPack> packs;
    const std::string key = std::string(kGameAppPathsKey);
    if (const auto path = strings(key, "Path")) {
        fs::path folder = toPath(*path);
        if (!folder.empty()) packs.push_back({std::move(folder), 0});
    }
    const auto gameKey = strings(key, "Game Registry");
    if (!gameKey) return packs;
    const auto entries = strings(*gameKey, "EPsInstalled");
    if (!entries) return packs;

    const std::string_view list = *entries;
    std::size_t pos = 0;
    // A pack's number is its place in the list, and skipped entries still use one up: in
    // "A.exe,,C.exe" the packs get numbers 1 and 3. The limit of 32 counts those skipped places
    // too. After the last entry pos is one past the size, which ends the loop, even for an empty
    // list.
    for (int i = 0; i < kMaxPackEntries && pos <= list.size(); ++i) {
        std::size_t end = list.find(',', pos);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view entry = list.substr(pos, end - pos);
        pos = end + 1;
        // A separator in the entry would make the joined key name something deeper than a direct
        // child of the App Paths key.
        if (entry.empty() || entry.find_first_of("\\/") != std::string_view::npos) continue;
        const std::string packKey = std::string(kAppPathsPrefix) + std::string(entry);
        const auto installed = numbers(packKey, "Installed");
        const auto path = strings(packKey, "Path");
        // A pack counts only with a non-zero "Installed" number and a path; one of the two isn't
        // enough.
        if (!installed || *installed == 0 || !path) continue;
        fs::path folder = toPath(*path);
        if (!folder.empty()) packs.push_back({std::move(folder), i + 1});
    }
    return packs;
}

std::optional<std::string> readRegistryString(const WineRegistry& registry, RegistryRoot root, std::string_view key,
                                              std::string_view name) {
    const auto v = registry.value32(root, key, name);
    // A string of exactly 260 stored units is still accepted; a longer one is treated as absent,
    // not cut short.
    if (!v || v->type != RegistryValue::Type::string || v->storedUnits > kMaxStringBytes) return std::nullopt;
    return v->text;
}

std::optional<std::string> readRegistryString(RegistryRoot root, std::string_view key, std::string_view name) {
    return readRegistryString(gameRegistry(), root, key, name);
}

std::optional<std::uint32_t> readRegistryNumber(const WineRegistry& registry, std::string_view key,
                                                std::string_view name) {
    const auto v = registry.value32(RegistryRoot::localMachine, key, name);
    if (!v || v->type != RegistryValue::Type::number) return std::nullopt;
    return v->number;
}

WineRegistry gameRegistry() { return platform::registryHolding(platform::currentEnvironment(), kGameAppPathsKey); }

std::vector<RegisteredPack> registryPacks(const WineRegistry& registry) {
    return packsFromRegistry(
        [&](std::string_view key, std::string_view name) {
            return readRegistryString(registry, RegistryRoot::localMachine, key, name);
        },
        [&](std::string_view key, std::string_view name) { return readRegistryNumber(registry, key, name); },
        [&](std::string_view text) { return registry.hostPath(text); });
}

std::vector<RegisteredPack> installedPacks() { return registryPacks(gameRegistry()); }

// Text that isn't valid UTF-8 gives an empty path, the same result as empty text, so callers need
// just one test.
fs::path pathFromAnsi(std::string_view text) {
    if (text.empty() || !isUtf8(text)) return {};
    return fs::path(text);
}

// The two fixed names come first, so the list is never empty. A display name from the registry is
// appended even if it repeats one of them.
std::vector<std::string> gameRegistryNames(const WineRegistry& registry) {
    std::vector<std::string> names{"The Sims 2", "The Sims 2 Legacy"};
    if (const auto gameKey =
            readRegistryString(registry, RegistryRoot::localMachine, kGameAppPathsKey, "Game Registry"))
        if (const auto name = readRegistryString(registry, RegistryRoot::localMachine, *gameKey, "DisplayName"))
            names.push_back(*name);
    if (const auto name =
            readRegistryString(registry, RegistryRoot::currentUser, kUltimateCollectionKey, "DisplayName"))
        names.push_back(*name);
    return names;
}

std::vector<std::string> gameRegistryNames() { return gameRegistryNames(gameRegistry()); }

// Resolving links lets two routes to one folder compare equal, and the folder need not exist. If
// resolving fails, the path is only tidied as text; the error code keeps that failure from
// throwing.
fs::path comparableForm(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    if (!ec && !canonical.empty()) return canonical;
    return path.lexically_normal();
}

bool sameFolder(const fs::path& pack, const fs::path& folder) {
    if (pack.empty() || folder.empty()) return false;
    const fs::path a = comparableForm(pack);
    const fs::path b = comparableForm(folder);
    // Each path must be a prefix of the other, so a folder inside the pack doesn't match.
    return content::hasPathPrefix(a, b) && content::hasPathPrefix(b, a);
}

// Expects the path product/data folder/res/objects/objects.package and checks it from the file
// upwards. A product folder named "base" or "the sims 2" is accepted by name alone; a different
// name must be the folder of pack number 0, so expansion folders don't qualify.
bool looksLikeInstall(const fs::path& file, const std::vector<RegisteredPack>& packs) {
    const fs::path objects = file.parent_path();
    const fs::path res = objects.parent_path();
    const fs::path data = res.parent_path();
    if (nameKey(file.filename()) != "objects.package" || nameKey(objects.filename()) != "objects" ||
        nameKey(res.filename()) != "res" || nameKey(data.filename()) != nameKeyOf(kDataFolderName))
        return false;
    const fs::path product = data.parent_path();
    const std::string key = nameKey(product.filename());
    if (key == "base" || key == "the sims 2") return true;
    for (const auto& pack : packs)
        if (pack.number == 0 && sameFolder(pack.folder, product)) return true;
    return false;
}

fs::path fontsFolder() {
    const fs::path data = platform::currentEnvironment().xdgDataHome;
    // Without the empty test the result would be a relative "fonts", resolved against the working
    // directory.
    return data.empty() ? fs::path() : data / "fonts";
}

} // namespace ts2::paths

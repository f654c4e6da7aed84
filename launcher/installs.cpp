// Finding the installs of The Sims 2: the one the game's registry names, then Steam's.
#include "launcher/launcher.hpp"

#include "content/install_products.hpp"
#include "content/registered_packs.hpp"
#include "platform/child_named.hpp"
#include "platform/known_folders.hpp"
#include "platform/name_key.hpp"
#include "platform/wine_registry.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace launcher {
namespace {

using ts2::platform::RegistryRoot;
using ts2::platform::WineRegistry;

// Gathers the installs from two sources, the game's registry and Steam's libraries, into one list
// of Install values with their folders, names, save folders and download checks. The registry
// route works out the folder from the registered packs, the Steam route from each library's app
// manifest. Both find the saves through the Documents folder of a Wine prefix. A source that lacks
// something it needs adds no entry instead of reporting an error.
constexpr std::uintmax_t kMaxTextFile = 1048576;
// Names both the prefix folder under compatdata and the appmanifest file, so the two lookups
// concern the same app.
constexpr std::string_view kSteamApp = "3314070";
constexpr std::string_view kCollectionKey = "Software\\Electronic Arts\\The Sims 2 Ultimate Collection 25";

// The error code form doesn't throw, so a path that can't be examined counts as no folder.
bool isFolder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// Declared early because storeInstalls, outside the unnamed namespace, calls it before its
// definition.
std::vector<Install> storeInstallsIn(const std::vector<fs::path>& libraries);

} // namespace

bool usable(const InstallCheck& c) { return c.baseGameFound && !c.stillDownloading && !c.tooManyEntries; }

std::string_view editionName(std::int32_t edition) {
    switch (edition) {
    case 0: return "The Sims 2 Ultimate Collection";
    case 1: return "The Sims 2 Legacy Collection";
    default: return "The Sims 2";
    }
}

// An install with its own name keeps it; an empty name falls back to the edition's.
std::string installName(const Install& install) {
    return install.name.empty() ? std::string(editionName(install.edition)) : install.name;
}

// The order comes from releaseOrder, not from the argument, so a code given twice is named once
// and a code missing there is left out. Three packs give "The Sims 2 with A, B and C", two give
// "with A and B", none just "The Sims 2".
std::string productsName(const std::vector<std::string>& productCodes) {
    std::vector<std::string_view> packs;
    for (const std::string_view code : ts2::content::releaseOrder)
        if (std::find(productCodes.begin(), productCodes.end(), code) != productCodes.end())
            for (const auto& row : ts2::content::productTable)
                if (row.code == code) packs.push_back(row.name);
    std::string name = "The Sims 2";
    for (std::size_t i = 0; i < packs.size(); ++i)
        name += std::string(i == 0 ? " with " : i + 1 == packs.size() ? " and " : ", ") + std::string(packs[i]);
    return name;
}

std::optional<std::string> readTextFile(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // A file of exactly 1048576 bytes is still read; one byte more is refused before any memory is
    // taken for it.
    if (ec || size > kMaxTextFile) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    // Fails if the file has shrunk since its size was read, so a text cut short isn't returned. An
    // empty file gives an empty string, not nullopt.
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return text;
}

// Shortens the first path to the part that all the others share. "/g/Base" and "/g/EP1" give "/g";
// a single path gives itself. The result keeps the first path's spelling.
fs::path commonFolder(const std::vector<fs::path>& paths) {
    if (paths.empty()) return {};
    fs::path common = paths.front().lexically_normal();
    for (const auto& p : paths) {
        const fs::path n = p.lexically_normal();
        fs::path kept;
        auto a = common.begin();
        auto b = n.begin();
        for (; a != common.end() && b != n.end(); ++a, ++b) {
            if (a->empty() && b->empty()) continue; // the trailing empty element of "dir/"
            // Names that differ in bytes still match if their keys are equal. An empty key can't
            // show a match, so such names must be identical.
            if (*a != *b && (ts2::paths::nameKey(*a) != ts2::paths::nameKey(*b) || ts2::paths::nameKey(*a).empty()))
                break;
            kept /= *a;
        }
        common = kept;
    }
    // Sharing only the root says nothing about an install, so it counts as no common folder.
    if (common.empty() || common == common.root_path()) return {};
    return common;
}

// Tries the login name, then "steamuser", and moves on when that user has no documents folder.
// Returns an empty path if nothing fits.
fs::path prefixDocuments(const fs::path& prefix) {
    const fs::path users = ts2::platform::childNamed(prefix / "drive_c", "users");
    if (users.empty()) return {};
    // Wine names the user's folder after the login; Proton always uses "steamuser".
    std::vector<std::string> names;
    if (const char* u = std::getenv("USER"); u && *u) names.emplace_back(u);
    names.emplace_back("steamuser");
    for (const auto& name : names) {
        const fs::path user = ts2::platform::childNamed(users, ts2::paths::nameKeyOf(name));
        if (user.empty()) continue;
        const fs::path docs = ts2::platform::childNamed(user, "documents");
        if (!docs.empty()) return docs;
    }
    // Else the prefix's one user besides "Public".
    fs::path only;
    int count = 0;
    std::error_code ec;
    // Stops at the second user folder, because with two there is no telling whose documents are
    // meant.
    for (fs::directory_iterator it(users, ec), end; !ec && it != end && count < 2; it.increment(ec)) {
        if (ts2::paths::nameKey(it->path().filename()) == "public" || !it->is_directory(ec)) continue;
        only = it->path();
        ++count;
    }
    if (count == 1) return ts2::platform::childNamed(only, "documents");
    return {};
}

// Needs both App Paths values and registered packs that share an existing folder. The value of
// "Path" is only checked for being there; the folder comes from the packs.
std::optional<Install> registryInstall() {
    const WineRegistry registry = ts2::paths::gameRegistry();
    if (registry.empty()) return std::nullopt;
    const std::string appPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Sims2.exe";
    const auto path = ts2::paths::readRegistryString(registry, RegistryRoot::localMachine, appPaths, "Path");
    const auto gameKey =
        ts2::paths::readRegistryString(registry, RegistryRoot::localMachine, appPaths, "Game Registry");
    if (!path || !gameKey) return std::nullopt;
    std::vector<fs::path> folders;
    for (const auto& pack : ts2::paths::registryPacks(registry)) folders.push_back(pack.folder);
    const fs::path folder = commonFolder(folders);
    if (folder.empty() || !isFolder(folder)) return std::nullopt;
    // This name picks the save folder under "EA Games"; it isn't the name shown for the install.
    std::string name = "The Sims 2";
    if (auto display = ts2::paths::readRegistryString(registry, RegistryRoot::localMachine, *gameKey, "DisplayName"))
        name = ts2::paths::pathFromAnsi(*display).string();
    Install install;
    install.folder = folder;
    // The collection's own name only where its marker is: the key the collection's installer
    // leaves for the player. Otherwise the install is named from what is in it.
    if (ts2::paths::readRegistryString(registry, RegistryRoot::currentUser, kCollectionKey, "DisplayName")) {
        // The name stays empty here, so installName shows the edition's name.
        install.edition = 0;
    } else {
        std::vector<std::string> codes;
        try {
            for (const auto& product : ts2::content::installProducts(folder)) codes.push_back(product.code);
        } catch (const std::exception&) {
            // A folder that can't be walked keeps the base game's name; its check says why.
        }
        install.name = productsName(codes);
    }
    // The served game keeps its saves in the prefix's own Documents folder.
    const fs::path docs = prefixDocuments(registry.prefix());
    // Added whether or not the folder exists yet, unlike the Steam save folders, which must exist.
    if (!docs.empty() && !name.empty()) install.saveFolders.push_back(docs / "EA Games" / name);
    install.check = ts2::paths::findStagedDownloads(folder);
    return install;
}

std::vector<Install> storeInstalls() {
    return storeInstallsIn(ts2::platform::steamLibraries(ts2::platform::currentEnvironment()));
}

namespace {

std::vector<Install> storeInstallsIn(const std::vector<fs::path>& libraries) {
    std::vector<Install> out;
    if (libraries.empty()) return out;
    // The game's saves live in its Proton prefix, in whichever library Steam made it.
    std::vector<fs::path> saveFolders;
    // The first library that has the prefix settles the save folders; the loop ends there even if
    // it yields none.
    for (const auto& lib : libraries) {
        const fs::path pfx = lib / "steamapps" / "compatdata" / std::string(kSteamApp) / "pfx";
        if (!isFolder(pfx)) continue;
        const fs::path docs = prefixDocuments(pfx);
        if (docs.empty()) break;
        const WineRegistry registry = WineRegistry::load(pfx);
        std::vector<std::string> names;
        const auto display =
            ts2::paths::readRegistryString(registry, RegistryRoot::currentUser, kCollectionKey, "DisplayName");
        // Without a display name this is an empty string, which the loop below skips.
        names.push_back(display ? ts2::paths::pathFromAnsi(*display).string() : std::string());
        names.emplace_back("The Sims 2 Legacy");
        for (const auto& name : names) {
            if (name.empty()) continue;
            const fs::path folder = docs / "EA Games" / name;
            if (!isFolder(folder)) continue;
            bool known = false;
            // The display name may itself be "The Sims 2 Legacy", and the folder must not be
            // listed twice.
            for (const auto& f : saveFolders) known = known || samePathText(f, folder);
            if (!known) saveFolders.push_back(folder);
        }
        break;
    }
    std::vector<fs::path> candidates;
    for (const auto& lib : libraries) {
        const auto text = readTextFile(lib / "steamapps" / ("appmanifest_" + std::string(kSteamApp) + ".acf"));
        if (!text) continue;
        const auto dir = appManifestInstallDir(*text);
        if (!dir) continue;
        const auto rel = pathFromUtf8(*dir);
        if (!rel) continue;
        const fs::path candidate = ((lib / "steamapps").lexically_normal() / "common" / *rel);
        if (!isFolder(candidate)) continue;
        bool seen = false;
        for (const auto& c : candidates) {
            std::error_code ec;
            // Compares the folders on disk, not their text, so one library reached by two paths,
            // say through a symbolic link, gives one install. If the comparison fails, they count
            // as different.
            seen = seen || (fs::equivalent(c, candidate, ec) && !ec);
        }
        if (seen) continue;
        candidates.push_back(candidate);
        Install install;
        install.edition = 1;
        std::error_code ec;
        const fs::path canonical = fs::canonical(candidate, ec);
        // Links are resolved where possible; otherwise the path is kept as it was found.
        install.folder = ec ? candidate : canonical;
        // Every Steam install gets its own copy of the same list, as they share one prefix.
        install.saveFolders = saveFolders;
        install.check = ts2::paths::findStagedDownloads(candidate);
        out.push_back(std::move(install));
    }
    return out;
}

} // namespace

// The registry's install, if found, is always first, and the Steam ones follow in library order.
std::vector<Install> findInstalls() {
    std::vector<Install> out;
    if (auto r = registryInstall()) out.push_back(std::move(*r));
    for (auto& i : storeInstalls()) out.push_back(std::move(i));
    return out;
}

} // namespace launcher

// The launcher's own save folders: "The Sims 2 Orv - <number or name>" in Documents/EA Games.
#include "launcher/launcher.hpp"

#include "content/save_folder.hpp"
#include "platform/known_folders.hpp"
#include "platform/name_key.hpp"

#include <algorithm>
#include <stdexcept>

namespace launcher {
namespace {

// Counts every directory entry looked at, matching or not, so a huge folder can't hold up a
// listing.
constexpr std::size_t kMaxListed = 10000;
// In bytes, not characters, and for the player's part of the name only, without the prefix.
constexpr std::size_t kMaxNameBytes = 64;

std::string prefixKey() { return ts2::paths::nameKeyOf(saveFolderPrefix); }

// Looks at the path itself without following links, so a dangling link still counts as something
// there. A missing path is no error and clears ec; any other failure returns false with ec left
// set.
bool anythingAt(const fs::path& p, std::error_code& ec) {
    const auto st = fs::symlink_status(p, ec);
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

// The name must not be empty, because back() is read unchecked; makeSaveFolder deals with empty
// names first.
bool nameAllowed(std::string_view name) {
    if (name.size() > kMaxNameBytes || name.back() == '.') return false;
    // Unsigned, so the bytes of non-ASCII UTF-8 letters, 0x80 and up, don't turn negative and get
    // refused as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return true;
}

// Makes one folder level: the folder when made, an error text, or nothing when something
// appeared there first.
std::optional<NewSaveFolder> makeOne(const fs::path& candidate) {
    std::error_code ec;
    // create_directory returns false without an error when a directory is already there, which is
    // how the last return is reached.
    if (fs::create_directory(candidate, ec)) return NewSaveFolder{candidate, {}};
    if (ec) return NewSaveFolder{{}, "The save folder can't be made: " + ec.message()};
    return std::nullopt;
}

} // namespace

fs::path documentsFolder() { return ts2::platform::documentsFolder(ts2::platform::currentEnvironment()); }

fs::path eaGamesFolder() {
    const fs::path docs = documentsFolder();
    return docs.empty() ? fs::path() : docs / "EA Games";
}

// A folder that is missing or can't be opened gives an empty list. Sorting is by text, so "10"
// comes before "2".
std::vector<fs::path> saveFoldersOf(const fs::path& eaGames) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(eaGames, ec);
    const std::string key = prefixKey();
    for (std::size_t n = 0; !ec && it != fs::directory_iterator() && n < kMaxListed; ++n) {
        std::error_code e2;
        // The link's own type is read, so a link to a directory isn't listed.
        const auto type = it->symlink_status(e2).type();
        const fs::path p = it->path();
        if (!e2 && type == fs::file_type::directory) {
            const std::string k = ts2::paths::nameKey(p.filename());
            if (k.compare(0, key.size(), key) == 0 && k.size() >= key.size() &&
                !ts2::paths::hasWorkSuffix(p.filename()))
                out.push_back(p);
        }
        // The error_code form ends the loop on a failed read, where ++ would throw.
        it.increment(ec);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Throws when the name isn't UTF-8; makeSaveFolderNamed turns that into an error text.
fs::path saveFolderPath(const fs::path& parent, std::string_view name) {
    const std::string full = std::string(saveFolderPrefix) + std::string(name);
    auto element = pathFromUtf8(full);
    if (!element) throw std::runtime_error("launcher: the name is not UTF-8");
    return parent / *element;
}

bool saveFolderNameTaken(const fs::path& parent, const fs::path& candidate) {
    const std::string key = ts2::paths::nameKey(candidate.filename());
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    for (std::size_t n = 0; !ec && it != fs::directory_iterator() && n < kMaxListed; ++n) {
        if (ts2::paths::nameKey(it->path().filename()) == key) return true;
        it.increment(ec);
    }
    return false;
}

NewSaveFolder makeSaveFolder(const fs::path& eaGames, std::string_view name) {
    if (eaGames.empty()) return {{}, "There is no Documents folder to put it in."};
    std::error_code ec;
    fs::create_directories(eaGames, ec);
    if (ec) return {{}, "The EA Games folder can't be made: " + ec.message()};
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Spaces were trimmed above, so a name of spaces alone also gets a number.
    if (name.empty()) {
        // Takes the lowest free number: with 1 and 3 present, it makes 2. If something appears at
        // the candidate after the check, makeOne returns nothing and the next number is tried,
        // while a real error ends the search.
        for (int number = 1; number <= 9999; ++number) {
            const fs::path candidate = saveFolderPath(eaGames, std::to_string(number));
            std::error_code e2;
            if (anythingAt(candidate, e2)) continue;
            if (auto made = makeOne(candidate)) return *made;
        }
        return {{}, "There are already too many numbered save folders."};
    }
    if (!nameAllowed(name))
        return {{}, "A folder name can't use < > : \" / \\ | ? *, can't end with a dot, and has to be short."};
    const fs::path candidate = saveFolderPath(eaGames, name);
    if (ts2::paths::hasWorkSuffix(candidate.filename()))
        return {{}, "That name ends like the folders Orvane makes for itself while it works."};
    std::error_code e2;
    // The first test finds anything at this exact spelling; the second lists the parent to find a
    // different spelling with the same name key.
    if (anythingAt(candidate, e2) || saveFolderNameTaken(eaGames, candidate))
        return {{}, "A save folder with that name already exists."};
    if (auto made = makeOne(candidate)) return *made;
    // Reached when a directory of that name appeared after the checks above.
    return {{}, "A save folder with that name already exists."};
}

NewSaveFolder makeSaveFolderNamed(const fs::path& eaGames, std::string_view name) {
    try {
        return makeSaveFolder(eaGames, name);
    } catch (...) {
        return {{}, "That name can't be used for a folder."};
    }
}

} // namespace launcher

/*
 * Builds the table of TV stations from ini files and the movie files on disk. The products give an
 * ordered list of resource folders; the ini files become station records, and the movie folders
 * become groups keyed by lower-case folder name. Joining the two gives each station its files.
 * Order matters throughout: for a repeated station name or a repeated movie file name in a group,
 * the first one found is kept.
 */
#include "content/broadcasts.hpp"
#include "platform/lowercase.hpp"

#include "diagnostics/log.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

// Line feeds aren't among the blanks because the parser has already split at them; the carriage
// return is, so files with Windows line ends read the same.
std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\v\f";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The error code form keeps a missing or unreadable path from throwing; it counts as no folder.
bool isFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// The folder's entries sorted by name; none when it can't be listed.
std::vector<fs::directory_entry> sortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // A folder that can't be opened sets ec, and the loop then never runs. An error while stepping
    // ends the listing with the entries gathered so far.
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(*it);
    // Directory order is unspecified, and first-found rules depend on it, so sorting makes the
    // result repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    return entries;
}

std::string lowerExtension(const fs::path& path) { return ts2::lowercase(toUtf8(path.extension())); }

std::string lowerFileName(const fs::path& path) { return ts2::lowercase(toUtf8(path.filename())); }

// Files each movie under the name of the folder that directly holds it, so equally named folders
// in different packs or branches share one group. Both maps belong to the caller and must outlive
// the walk.
struct MovieWalk {
    MovieGroups& groups;
    std::map<std::string, std::set<std::string>>& namesInGroup;

    void walk(const fs::path& folder, int depth) {
        for (const fs::directory_entry& entry : sortedEntries(folder)) {
            std::error_code ec;
            if (entry.is_directory(ec)) {
                // The top folder has depth 0, so files are found up to seven folders below it. The
                // bound also ends a walk through links that lead back up.
                if (depth < kMovieFolderDepth) walk(entry.path(), depth + 1);
                continue;
            }
            if (!entry.is_regular_file(ec) || lowerExtension(entry.path()) != ".movie") continue;
            const std::string key = ts2::lowercase(toUtf8(folder.filename()));
            std::vector<fs::path>& group = groups[key];
            if (group.size() >= kMovieGroupLimit) continue;
            // The set remembers lower-case file names across all the folders walked, so a later
            // file of the same name is dropped even if it lies in another pack.
            if (namesInGroup[key].insert(lowerFileName(entry.path())).second) group.push_back(entry.path());
        }
    }
};

} // namespace

const BroadcastStation* Broadcasts::find(std::string_view name) const {
    const auto it = stations.find(ts2::lowercase(name));
    return it == stations.end() ? nullptr : &it->second;
}

Broadcasts readBroadcasts(const std::vector<InstallProduct>& products, const fs::path& saveFolder) {
    const std::vector<fs::path> resFolders = packResFolders(products);
    std::vector<StationRecord> records;
    const fs::path saved =
        saveFolder.empty() ? fs::path() : platform::descendantNamed(saveFolder, "Config/Broadcast.ini");
    // The saved file replaces the installed one rather than adding to it, even when it turns out
    // to hold no stations.
    if (isRegularFile(saved)) {
        readBroadcastFile(records, saved);
    } else if (const auto installed = findProductFile(products, "Res/UserData/Config/Broadcast.ini")) {
        readBroadcastFile(records, *installed);
    }
    for (const fs::path& res : resFolders) {
        const fs::path iniFolder = platform::descendantNamed(res, "Movies/Games/INI");
        if (!isFolder(iniFolder)) continue;
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : sortedEntries(iniFolder)) {
            std::error_code ec;
            if (entry.is_regular_file(ec) && lowerExtension(entry.path()) == ".ini") files.push_back(entry.path());
        }
        // This order compares UTF-16 units instead of the platform's own path encoding. It decides
        // which of two files in this folder defines a repeated station.
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return a.u16string() < b.u16string(); });
        for (const fs::path& file : files) readBroadcastFile(records, file);
    }
    Broadcasts broadcasts;
    // The records from Broadcast.ini come first, so they win over the station files, and an
    // earlier resource folder wins over a later one.
    broadcasts.stations = buildBroadcasts(records, collectMovies(resFolders));
    log::write(log::Level::info, fmt::format("broadcasts: {} stations", broadcasts.stations.size()));
    return broadcasts;
}

void readBroadcastFile(std::vector<StationRecord>& records, const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string text(kBroadcastFileLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early; gcount gives the real length, and
    // without this cut the text would keep a tail of zero bytes.
    text.resize(static_cast<std::size_t>(in.gcount()));
    for (StationRecord& record : parseBroadcastIni(text)) records.push_back(std::move(record));
}

// Works in two passes, since a section may stand before or after the list that names it. The lines
// are first gathered into names and sections; then each listed name with a section becomes a
// record. For example, "1=Sports" under [Broadcasts] makes a station of the keys under [Sports].
std::vector<StationRecord> parseBroadcastIni(std::string_view text) {
    text = text.substr(0, kBroadcastFileLimit);
    std::vector<std::string> names;
    std::map<std::string, IniSection, std::less<>> sections;
    std::string current;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without "]" takes the rest of the line as its name.
            current = ts2::lowercase(
                trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string key = ts2::lowercase(trim(line.substr(0, equals)));
        const std::string_view value = trim(line.substr(equals + 1));
        if (current == "broadcasts") {
            // Just the value counts here; the key before "=" is ignored.
            if (!value.empty() && names.size() < kBroadcastNameLimit) names.push_back(ts2::lowercase(value));
            continue;
        }
        auto section = sections.find(current);
        if (section == sections.end()) {
            // Past the limit new sections are dropped, but those already known still take keys.
            if (sections.size() >= kBroadcastSectionLimit) continue;
            section = sections.emplace(current, IniSection{}).first;
        }
        // Sections of the same name merge, and the last value of a repeated key wins.
        section->second.insert_or_assign(key, std::string(value));
    }
    std::vector<StationRecord> records;
    std::set<std::string> handled;
    for (const std::string& name : names) {
        if (!handled.insert(name).second) continue;
        const auto section = sections.find(name);
        // A section is stored with its first key, so a listed name whose section is absent or has
        // no keys gives no record.
        if (section == sections.end()) continue;
        StationRecord record;
        record.name = name;
        record.folder = iniValue(section->second, "folder");
        record.file = iniValue(section->second, "file");
        record.commercialFolder = iniValue(section->second, "commercialfolder");
        // Exactly "1" means yes; a missing key reads as empty and so means no.
        record.isGames = iniValue(section->second, "isgames") == "1";
        record.dontRestart = iniValue(section->second, "dontrestart") == "1";
        records.push_back(std::move(record));
    }
    return records;
}

std::string iniValue(const IniSection& section, std::string_view key) {
    const auto it = section.find(key);
    return it == section.end() ? std::string() : it->second;
}

std::vector<fs::path> packResFolders(const std::vector<InstallProduct>& products) {
    std::vector<const InstallProduct*> ordered;
    for (const InstallProduct& product : products) ordered.push_back(&product);
    // A stable sort keeps products of equal order as the caller listed them.
    std::stable_sort(ordered.begin(), ordered.end(), [](const InstallProduct* a, const InstallProduct* b) {
        return productOrder(*a) < productOrder(*b);
    });
    const std::string dataKey = paths::nameKeyOf(paths::kDataFolderName);
    std::vector<fs::path> folders;
    for (const InstallProduct* product : ordered) {
        std::vector<fs::path> dataFiles = product->objectPackages;
        dataFiles.insert(dataFiles.end(), product->catalogBundles.begin(), product->catalogBundles.end());
        for (const fs::path& file : dataFiles) {
            fs::path folder = file.parent_path();
            // Climbs from the package to the nearest folder with the data folder's name. The
            // has_relative_path test ends the climb at the root, whose parent is itself.
            while (paths::nameKey(folder.filename()) != dataKey && folder.has_relative_path())
                folder = folder.parent_path();
            if (paths::nameKey(folder.filename()) != dataKey) folder = folder.root_path();
            const fs::path res = platform::childNamed(folder, "res");
            // Several packages usually lead to the same folder, so one already listed is skipped.
            if (!isFolder(res) || std::find(folders.begin(), folders.end(), res) != folders.end()) continue;
            folders.push_back(res);
        }
    }
    return folders;
}

MovieGroups collectMovies(const std::vector<fs::path>& resFolders) {
    MovieGroups groups;
    std::map<std::string, std::set<std::string>> names;
    MovieWalk walk{groups, names};
    for (const fs::path& res : resFolders) {
        const fs::path movies = platform::childNamed(res, "movies");
        if (isFolder(movies)) walk.walk(movies, 0);
    }
    // Sorting waits until all packs are merged. Names within a group differ even in lower case, so
    // the order has no ties.
    for (auto& [key, group] : groups) std::sort(group.begin(), group.end(), lessByFileName);
    return groups;
}

// Drops trailing separators of either kind before taking the last part; empty text or bare
// separators give an empty key.
std::string folderKey(std::string_view folder) {
    const std::size_t last = folder.find_last_not_of("/\\");
    if (last == std::string_view::npos) return {};
    folder = folder.substr(0, last + 1);
    const std::size_t slash = folder.find_last_of("/\\");
    return ts2::lowercase(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

// Just the last part of the folder text is matched, so "A/Sports" and "B\Sports" give the same
// movies.
std::vector<fs::path> moviesOfFolder(const MovieGroups& groups, std::string_view folder) {
    const auto it = groups.find(folderKey(folder));
    return it == groups.end() ? std::vector<fs::path>() : it->second;
}

bool lessByFileName(const fs::path& a, const fs::path& b) { return lowerFileName(a) < lowerFileName(b); }

std::map<std::string, BroadcastStation> buildBroadcasts(const std::vector<StationRecord>& records,
                                                        const MovieGroups& groups) {
    std::map<std::string, BroadcastStation> stations;
    for (const StationRecord& record : records) {
        // The first record of a name stands, and later ones are ignored whole, not merged.
        if (stations.contains(record.name)) continue;
        BroadcastStation station{record.name,    record.folder,      record.file, record.commercialFolder,
                                 record.isGames, record.dontRestart, {},          {}};
        // A games station gets the one movie whose file name matches, in any case, or none at all,
        // and no commercials. Other stations get their whole folder.
        if (record.isGames) {
            const std::string wanted = ts2::lowercase(record.file);
            for (const fs::path& movie : moviesOfFolder(groups, record.folder)) {
                if (lowerFileName(movie) == wanted) {
                    station.movies.push_back(movie);
                    break;
                }
            }
        } else {
            station.movies = moviesOfFolder(groups, record.folder);
            if (!record.commercialFolder.empty()) station.commercials = moviesOfFolder(groups, record.commercialFolder);
        }
        stations.emplace(record.name, std::move(station));
    }
    return stations;
}

} // namespace ts2::content

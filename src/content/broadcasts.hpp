#pragma once
// The TV stations: "Broadcast.ini" and the packs' station files say which stations exist and
// from which folders they play; the packs' Movies folders hold the ".movie" files. Read once into
// a table from station name to its settings and files.

#include "content/install_products.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

inline constexpr std::size_t kBroadcastFileLimit = 1048576;
inline constexpr std::size_t kBroadcastNameLimit = 4096;
inline constexpr std::size_t kBroadcastSectionLimit = 4096;
inline constexpr std::size_t kMovieGroupLimit = 4096;
inline constexpr int kMovieFolderDepth = 7;

// One station as a settings file describes it.
struct StationRecord {
    std::string name; // lower case
    std::string folder;
    std::string file;
    std::string commercialFolder;
    bool isGames = false;
    bool dontRestart = false;
};

struct BroadcastStation {
    std::string name;
    std::string folder;
    std::string file;
    std::string commercialFolder;
    bool isGames = false;
    bool dontRestart = false;
    std::vector<std::filesystem::path> movies;
    std::vector<std::filesystem::path> commercials;
};

struct Broadcasts {
    std::map<std::string, BroadcastStation> stations; // by lower-case name

    // The station of the name in any case, or null.
    const BroadcastStation* find(std::string_view name) const;
};

// A section of an ini text: lower-case key -> value as written.
using IniSection = std::map<std::string, std::string, std::less<>>;
// Lower-case folder name -> the movie files found in folders of that name.
using MovieGroups = std::map<std::string, std::vector<std::filesystem::path>>;

// Reads the save folder's Config/Broadcast.ini (else the install's newest one), then the packs'
// Movies/Games/INI station files, and the packs' movies. saveFolder may be empty.
Broadcasts readBroadcasts(const std::vector<InstallProduct>& products, const std::filesystem::path& saveFolder);
// Appends the stations of the file's first 1 MB; a file that can't be opened adds nothing.
void readBroadcastFile(std::vector<StationRecord>& records, const std::filesystem::path& path);
std::vector<StationRecord> parseBroadcastIni(std::string_view text);
std::string iniValue(const IniSection& section, std::string_view key);
// Each product's "Res" folder (found beside the TSData folder above its packages), oldest
// product first, each once.
std::vector<std::filesystem::path> packResFolders(const std::vector<InstallProduct>& products);
MovieGroups collectMovies(const std::vector<std::filesystem::path>& resFolders);
// The lower-cased last component of a folder text ("Movies\\Sports\\" -> "sports").
std::string folderKey(std::string_view folder);
std::vector<std::filesystem::path> moviesOfFolder(const MovieGroups& groups, std::string_view folder);
// Byte-wise order of the lower-cased UTF-8 file names.
bool lessByFileName(const std::filesystem::path& a, const std::filesystem::path& b);
std::map<std::string, BroadcastStation> buildBroadcasts(const std::vector<StationRecord>& records,
                                                        const MovieGroups& groups);

} // namespace ts2::content

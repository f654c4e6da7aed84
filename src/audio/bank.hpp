#pragma once
// The index of the installed game's sounds: every sound resource, song and track of the
// products' sound packages by a 64-bit key, the songs of each music group, the music
// categories, song titles, the event and alias tables and the tuning. Filled once by `load`
// (on the sound loader thread), read-only afterwards.
#include "audio/tuning.hpp"
#include "formats/package.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace ts2::content {
struct InstallProduct;
}

namespace ts2::audio {

// The key of a sound, event or music-group name: CRC-32 of the lower-cased name in the upper
// word, its CRC-24 | 0xFF000000 in the lower.
std::uint64_t soundKey(std::string_view name);

inline constexpr std::uint32_t kSoundType = 0x2026960B;
inline constexpr std::uint32_t kSampleListType = 0x7B1ACFCD;
inline constexpr std::uint32_t kTrackSettingsType = 0x0B9EB87E;
inline constexpr std::uint32_t kSettingsSetType = 0xEBFEE33F;
inline constexpr std::uint32_t kTextListType = 0x53545223;
inline constexpr std::uint32_t kMusicCategoriesInstance = 0xFFD3706D;
inline constexpr std::uint32_t kMusicCategoriesInstanceHigh = 0x38888A91;
inline constexpr std::uint32_t kSongGroupStart = 0xFF000000;
inline constexpr std::uint64_t kSongKeyBase = 0x4D555349FE000000ull;

inline constexpr std::size_t kMaxSoundPackages = 4096;
inline constexpr std::size_t kMaxPackedListEntries = 1024;
inline constexpr std::uintmax_t kMaxSmallFileBytes = 0x100000;
inline constexpr std::size_t kMaxSampleListKeys = 4096;
inline constexpr std::size_t kMaxSampleKeys = 0x400000;

struct ResourceLocation {
    std::uint32_t package = 0;
    dbpf::IndexEntry entry;
};

struct MusicCategory {
    std::string name;
    std::vector<std::string> members;
};

class Bank {
public:
    void load(const std::filesystem::path& install);

    static std::vector<std::filesystem::path> soundPackages(const std::filesystem::path& install);
    static std::optional<std::filesystem::path> dataFolder(const content::InstallProduct& product);
    // "res/sound/<lower-cased name>" to the package's path; first file wins a key.
    static std::map<std::string, std::filesystem::path> soundFolderPackages(const std::filesystem::path& dataFolder);
    static std::vector<std::string> packedListPackages(const std::filesystem::path& dataFolder);
    static std::string smallFileText(const std::filesystem::path& file);
    static std::vector<std::string> readPackedList(std::string_view text);
    static std::optional<std::string> packedListEntry(std::string_view line);
    static std::vector<std::uint64_t> readSampleList(std::span<const std::byte> bytes);

    std::vector<std::byte> resourceBytes(std::uint64_t key) const;
    std::vector<std::byte> readResource(const ResourceLocation& location) const;
    TextMap settingsSet(std::uint64_t key) const;
    const Track* findTrack(std::uint64_t key) const;
    std::span<const std::uint64_t> trackSamples(const Track& track) const;
    std::span<const std::uint64_t> groupSongs(std::string_view name) const;
    std::uint32_t songId(std::uint64_t songKey) const;
    std::optional<std::string> findTitle(std::uint32_t songId, std::uint8_t language) const;
    std::string songTitle(std::uint32_t songId, std::uint8_t language) const;
    std::uint32_t eventFlags(std::string_view eventName) const;
    std::size_t trackCount() const { return tracks.size(); }

    // Registering, used by load; open for tests of the single steps.
    void addPackage(dbpf::Package package, std::unordered_map<std::uint64_t, ResourceLocation>& sampleLists,
                    std::unordered_map<std::uint64_t, ResourceLocation>& trackSettings);
    void addMusicTracks(const dbpf::Package& package, std::uint32_t number);
    void loadMusicCategories(dbpf::Package& package);
    void buildTracks(const std::unordered_map<std::uint64_t, ResourceLocation>& sampleLists,
                     const std::unordered_map<std::uint64_t, ResourceLocation>& trackSettings);
    void readSettings();
    void readAliases(const TextMap& map);
    void addMusicTitles(std::span<const std::byte> textListBytes);
    void loadMusicTitles(const std::filesystem::path& install);

    std::uint32_t songCount = 0;
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> songsSeen;
    // Mutable: a read reopens a closed package file (only the decoder thread reads after loading).
    mutable std::vector<dbpf::Package> packages;
    std::unordered_map<std::uint64_t, ResourceLocation> resources;
    std::unordered_map<std::uint64_t, ResourceLocation> settingsSets;
    std::unordered_map<std::uint64_t, Track> tracks;
    std::unordered_map<std::uint32_t, std::uint64_t> trackIds;
    std::vector<std::uint64_t> sampleKeys;
    std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> groups;
    std::unordered_map<std::uint64_t, std::uint32_t> songIds;
    std::unordered_map<std::uint32_t, std::map<std::uint8_t, std::string>> titles;
    std::vector<MusicCategory> musicCategories;
    std::unordered_map<std::uint64_t, std::uint32_t> events;
    std::map<std::uint32_t, std::string> aliases;
    Tuning tuning;
};

} // namespace ts2::audio

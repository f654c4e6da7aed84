/*
 * Finds the sound packages of an installed game and builds tables from their indexes, through
 * which sounds, songs, tracks, titles and settings are fetched by key. load drives it: packages
 * are opened newest product first, addPackage copies the wanted index entries into maps as
 * ResourceLocations, and the later steps read resources through those. Where two resources share a
 * key, the order of packages decides which one is kept. A ResourceLocation holds an index into
 * packages, so the order of that vector must not change.
 */
#include "audio/bank.hpp"

#include "audio/event_names.hpp"
#include "content/install_products.hpp"
#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"
#include "platform/child_named.hpp"
#include "platform/lowercase.hpp"
#include "platform/name_key.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

namespace ts2::audio {

namespace fs = std::filesystem;

// Lower-casing makes lookups ignore case. The OR fixes the top byte of the lower word at 0xFF, the
// range addMusicTracks expects of song groups, so groupSongs can use that word alone.
std::uint64_t soundKey(std::string_view name) {
    const std::string lower = lowercase(name);
    return (static_cast<std::uint64_t>(dbpf::crc32(lower)) << 32) | (dbpf::crc24(lower) | 0xFF000000u);
}

namespace {

// Same layout as soundKey, so a hashed name finds a resource whose instance words hold the two
// CRCs. Type and group are left out, so different types need different maps.
std::uint64_t keyOf(const dbpf::ResourceKey& k) {
    return (static_cast<std::uint64_t>(k.instanceHigh) << 32) | k.instance;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The install's products with their data folders, newest product first.
std::vector<std::pair<content::InstallProduct, std::optional<fs::path>>> productsNewestFirst(const fs::path& install) {
    auto products = content::orderedProducts(content::installProducts(install));
    std::reverse(products.begin(), products.end());
    std::vector<std::pair<content::InstallProduct, std::optional<fs::path>>> out;
    for (auto& p : products) {
        auto folder = Bank::dataFolder(p);
        out.emplace_back(std::move(p), std::move(folder));
    }
    return out;
}

// Packages named in the packed lists come first, product by product; the other packages of the
// sound folders follow. Since addPackage keeps what came first, a listed package of an old product
// overrides an unlisted one of a newer product.
std::vector<fs::path>
soundPackagesOf(const std::vector<std::pair<content::InstallProduct, std::optional<fs::path>>>& products) {
    std::vector<fs::path> result;
    std::set<fs::path> inResult;
    std::vector<std::map<std::string, fs::path>> folders;
    for (const auto& [product, dataFolder] : products) {
        if (!dataFolder) {
            folders.emplace_back();
            continue;
        }
        folders.push_back(Bank::soundFolderPackages(*dataFolder));
        for (const auto& entry : Bank::packedListPackages(*dataFolder)) {
            // A listed name counts only if the same product's sound folder holds that file.
            const auto it = folders.back().find(entry);
            if (it != folders.back().end() && inResult.insert(it->second).second) result.push_back(it->second);
        }
    }
    for (const auto& folder : folders)
        for (const auto& [key, path] : folder)
            if (inResult.insert(path).second) result.push_back(path);
    if (result.size() > kMaxSoundPackages) result.resize(kMaxSoundPackages);
    return result;
}

} // namespace

std::optional<fs::path> Bank::dataFolder(const content::InstallProduct& product) {
    const std::string wanted = paths::nameKeyOf(paths::kDataFolderName);
    for (const auto& file : product.objectPackages) {
        for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
            if (paths::nameKey(folder.filename()) == wanted) return folder;
            // The parent of a root path is the root itself, so without this stop the climb would
            // not end. A relative path ends with an empty parent instead.
            if (folder == folder.root_path() || folder.parent_path() == folder) break;
        }
    }
    return std::nullopt;
}

std::map<std::string, fs::path> Bank::soundFolderPackages(const fs::path& dataFolder) {
    std::map<std::string, fs::path> out;
    const fs::path sound = platform::descendantNamed(dataFolder, "Res/Sound");
    std::error_code ec;
    if (sound.empty() || !fs::is_directory(sound, ec)) return out;
    for (const auto& entry : fs::directory_iterator(sound)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        const std::string name = toUtf8(entry.path().filename());
        if (lowercase(toUtf8(entry.path().extension())) != ".package") continue;
        // Keys have the form packedListEntry produces, so the two compare directly: Voice.PACKAGE
        // is stored under res/sound/voice.package.
        out.emplace("res/sound/" + lowercase(name), entry.path());
    }
    return out;
}

std::vector<std::string> Bank::packedListPackages(const fs::path& dataFolder) {
    std::vector<std::string> out;
    const fs::path sys = platform::descendantNamed(dataFolder, "Sys");
    std::error_code ec;
    if (sys.empty() || !fs::is_directory(sys, ec)) return out;
    const std::string_view prefix = content::audioFilePrefixes[1];
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(sys)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        const std::string name = lowercase(toUtf8(entry.path().filename()));
        if (name.starts_with(prefix) && name.ends_with(".ini")) files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the order of the entries, and so the
    // precedence of packages, repeatable.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto entries = readPackedList(smallFileText(file));
        out.insert(out.end(), entries.begin(), entries.end());
    }
    return out;
}

// A missing, unreadable or oversized file gives an empty string, which readPackedList turns into
// no entries. A file of exactly kMaxSmallFileBytes is still read.
std::string Bank::smallFileText(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxSmallFileBytes) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::vector<std::string> Bank::readPackedList(std::string_view text) {
    std::vector<std::string> out;
    bool inSection = false;
    while (!text.empty() && out.size() < kMaxPackedListEntries) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack a newline: end is then npos, the line is the whole remainder, and
        // text becomes empty, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            inSection = lowercase(line) == "[packeddbsegments]";
            continue;
        }
        if (!inSection) continue;
        if (auto entry = packedListEntry(line)) out.push_back(std::move(*entry));
    }
    return out;
}

// Keeps what follows the first ';' after the first '='. For example,
// 0=1;%DataDirectory%Res\Sound\Misc.package is lower-cased, loses the 15 characters of the macro
// and becomes res/sound/misc.package.
std::optional<std::string> Bank::packedListEntry(std::string_view line) {
    constexpr std::string_view kMacro = "%datadirectory%";
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq + 1 >= line.size()) return std::nullopt;
    const std::string_view rest = line.substr(eq + 1);
    const std::size_t semi = rest.find(';');
    if (semi == std::string_view::npos) return std::nullopt;
    std::string value = lowercase(trimmed(rest.substr(semi + 1)));
    if (value.empty() || !value.starts_with(kMacro)) return std::nullopt;
    if (value.find("%language%") != std::string::npos) return std::nullopt;
    value.erase(0, kMacro.size());
    std::replace(value.begin(), value.end(), '\\', '/');
    // Backslashes are already turned, so one test covers both kinds of leading separator. A bare
    // macro and a path with two dots in a row are refused too.
    if (value.empty() || value.front() == '/' || value.find("..") != std::string::npos) return std::nullopt;
    return value;
}

// The layout is a 4-byte field that is not looked at, a 4-byte count, then 8 bytes per key with
// the low word first.
std::vector<std::uint64_t> Bank::readSampleList(std::span<const std::byte> bytes) {
    if (bytes.size() < 8) return {};
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 4, 4);
    // Dividing the available bytes avoids the overflow count * 8 could cause. In 24 bytes, (24 -
    // 8) / 8 = 2 keys fit, so a count of 3 rejects the whole list; a count above
    // kMaxSampleListKeys that fits is only cut.
    if (count > (bytes.size() - 8) / 8) return {};
    const std::size_t n = std::min<std::size_t>(count, kMaxSampleListKeys);
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t instance = 0;
        std::uint32_t high = 0;
        std::memcpy(&instance, bytes.data() + 8 + 8 * i, 4);
        std::memcpy(&high, bytes.data() + 12 + 8 * i, 4);
        keys[i] = (static_cast<std::uint64_t>(high) << 32) | instance;
    }
    return keys;
}

std::vector<fs::path> Bank::soundPackages(const fs::path& install) {
    return soundPackagesOf(productsNewestFirst(install));
}

void Bank::addMusicTracks(const dbpf::Package& package, std::uint32_t number) {
    for (const auto& e : package.entries) {
        if (e.key.type != kSoundType || e.key.group < kSongGroupStart) continue;
        // songsSeen spans all packages, so a song repeated in a later package uses up no number
        // and does not appear twice in its group.
        if (!songsSeen.emplace(e.key.group, e.key.instance, e.key.instanceHigh).second) continue;
        // The low 25 bits of the base are zero, so the OR works like an addition: the third song,
        // with songCount at 2, gets 0x4D555349FE000002.
        const std::uint64_t songKey = kSongKeyBase | songCount;
        ++songCount;
        resources[songKey] = ResourceLocation{number, e};
        songIds[songKey] = e.key.instance;
        groups[e.key.group].push_back(songKey);
    }
}

// Searches the package's entries, so it has to run before addPackage clears them. For a category
// name seen before, the earlier definition is kept.
void Bank::loadMusicCategories(dbpf::Package& package) {
    const auto it = std::find_if(package.entries.begin(), package.entries.end(), [](const dbpf::IndexEntry& e) {
        return e.key.type == kSettingsSetType && e.key.instance == kMusicCategoriesInstance &&
               e.key.instanceHigh == kMusicCategoriesInstanceHigh;
    });
    if (it == package.entries.end()) return;
    try {
        const auto entries = propertyset::readEntries(package.read(*it));
        for (const auto& entry : entries) {
            const std::string& name = entry.first;
            const std::string& value = entry.second;
            if (std::any_of(musicCategories.begin(), musicCategories.end(),
                            [&](const MusicCategory& c) { return c.name == name; }))
                continue;
            MusicCategory category{name, {}};
            std::string_view rest = value;
            // Splits at commas and drops empty pieces: "a,,b" gives a and b. Pieces are not
            // trimmed, and an empty value makes a category without members.
            while (true) {
                const std::size_t comma = rest.find(',');
                const std::string_view piece = rest.substr(0, comma);
                if (!piece.empty()) category.members.emplace_back(piece);
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
            musicCategories.push_back(std::move(category));
        }
    } catch (const std::exception& e) {
        log::warnOnce(std::string("music categories: ") + e.what(), __FILE__, __LINE__);
    }
}

void Bank::addPackage(dbpf::Package package, std::unordered_map<std::uint64_t, ResourceLocation>& sampleLists,
                      std::unordered_map<std::uint64_t, ResourceLocation>& trackSettings) {
    if (package.appleDouble) return;
    // This is the index push_back will give the package at the end, so nothing may be added to
    // packages in between.
    const auto number = static_cast<std::uint32_t>(packages.size());
    const auto& entries = package.entries;
    // Going backwards with emplace lets the last entry of a key win inside a package, while
    // earlier packages win overall: if package 0 has a key at entries 3 and 9 and package 1 has it
    // too, entry 9 of package 0 stays.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->key.type == kSoundType) resources.emplace(keyOf(it->key), ResourceLocation{number, *it});
    addMusicTracks(package, number);
    loadMusicCategories(package);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::uint64_t key = keyOf(it->key);
        if (it->key.type == kSampleListType) sampleLists.emplace(key, ResourceLocation{number, *it});
        else if (it->key.type == kTrackSettingsType) trackSettings.emplace(key, ResourceLocation{number, *it});
        else if (it->key.type == kSettingsSetType) settingsSets.emplace(key, ResourceLocation{number, *it});
    }
    package.entries.clear();
    package.entries.shrink_to_fit();
    // The index could be dropped because each entry needed later was copied into a
    // ResourceLocation.
    packages.push_back(std::move(package));
}

void Bank::buildTracks(const std::unordered_map<std::uint64_t, ResourceLocation>& sampleLists,
                       const std::unordered_map<std::uint64_t, ResourceLocation>& trackSettings) {
    // Hash map order is not fixed, so keys are sorted by package, then key, to make the layout of
    // sampleKeys repeatable. A key in both maps takes the package of its sample list.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> order;
    order.reserve(sampleLists.size() + trackSettings.size());
    for (const auto& [key, loc] : sampleLists) order.emplace_back(loc.package, key);
    for (const auto& [key, loc] : trackSettings)
        if (!sampleLists.contains(key)) order.emplace_back(loc.package, key);
    std::sort(order.begin(), order.end());
    for (const auto& [package, key] : order) {
        Track track;
        if (const auto it = trackSettings.find(key); it != trackSettings.end()) {
            const auto bytes = readResource(it->second);
            try {
                track = readTrackSettings(propertyset::textMap(bytes));
            } catch (const std::exception&) {
                track = Track{};
            }
        }
        if (const auto it = sampleLists.find(key); it != sampleLists.end()) {
            const auto keys = readSampleList(readResource(it->second));
            // A list that would exceed the shared limit is left out whole; its track is still
            // registered, and a later, shorter list may fit.
            if (sampleKeys.size() + keys.size() <= kMaxSampleKeys) {
                // Positions are stored rather than pointers, since sampleKeys may reallocate as it
                // grows. With 100 keys present, a list of 3 gets first 100 and count 3.
                track.firstSample = static_cast<std::uint32_t>(sampleKeys.size());
                track.sampleCount = static_cast<std::uint32_t>(keys.size());
                sampleKeys.insert(sampleKeys.end(), keys.begin(), keys.end());
            }
        }
        tracks[key] = track;
        // If two tracks share a lower word, emplace keeps the one that sorts first.
        trackIds.emplace(static_cast<std::uint32_t>(key), key);
    }
}

// Keys are the CRC-32 of the lower-cased name alone, not a full soundKey. The new table replaces
// the old one instead of merging with it.
void Bank::readAliases(const TextMap& map) {
    std::map<std::uint32_t, std::string> table;
    for (const auto& [name, value] : map) table.emplace(dbpf::crc32(lowercase(name)), value);
    aliases = std::move(table);
}

// Reads through settingsSets and packages, so it has to run after the packages are added. The four
// tuning sets are written into one shared object.
void Bank::readSettings() {
    for (const auto& [name, value] : settingsSet(soundKey("events"))) events[soundKey(name)] = parseEventFlags(value);
    readAliases(settingsSet(soundKey("aliases")));
    readPerformanceTuning(settingsSet(kPerformanceTuningKey), tuning);
    readListenerTuning(settingsSet(kListenerTuningKey), tuning);
    readDippingTuning(settingsSet(kDippingTuningKey), tuning);
    readMusicTuning(settingsSet(kMusicTuningKey), tuning);
}

// Entries of different languages belong together by position: the third of language 1 and the
// third of language 2 are one title. Keys are hashes of the language 1 text, so a list without
// that language adds nothing.
void Bank::addMusicTitles(std::span<const std::byte> textListBytes) {
    const auto list = str::readTextList(textListBytes);
    std::map<std::uint8_t, std::vector<const str::Entry*>> byLanguage;
    for (const auto& e : list.entries) byLanguage[e.language].push_back(&e);
    const auto english = byLanguage.find(1);
    if (english == byLanguage.end()) return;
    for (std::size_t i = 0; i < english->second.size(); ++i) {
        const std::string& text = english->second[i]->text;
        if (text.empty()) continue;
        // Each title is filed under the hash of its text as written and of its lower-cased form.
        // If both are equal, the second round finds the key taken and skips it.
        for (const std::uint32_t key : {dbpf::crc24(text) | 0xFF000000u, dbpf::crc24(lowercase(text)) | 0xFF000000u}) {
            if (titles.contains(key)) continue;
            auto& perLanguage = titles[key];
            for (const auto& [language, entries] : byLanguage)
                if (i < entries.size() && !entries[i]->text.empty()) perLanguage[language] = entries[i]->text;
        }
    }
}

void Bank::loadMusicTitles(const fs::path& install) {
    for (const auto& [product, dataFolder] : productsNewestFirst(install)) {
        if (!dataFolder) continue;
        const fs::path file = platform::descendantNamed(*dataFolder, "Res/Text/MusicTitles.package");
        std::error_code ec;
        if (file.empty() || !fs::is_regular_file(file, ec)) continue;
        try {
            dbpf::Package package(file);
            for (const auto& e : package.entries)
                if (e.key.type == kTextListType) addMusicTitles(package.read(e));
        } catch (const std::exception& e) {
            log::warnOnce("music titles " + toUtf8(file) + ": " + e.what(), __FILE__, __LINE__);
        }
    }
}

// buildTracks needs the maps of all packages, and files are closed last because the steps before
// still read them. Nothing is cleared at the start, so this expects a fresh Bank.
void Bank::load(const fs::path& install) {
    const auto products = productsNewestFirst(install);
    const auto paths = soundPackagesOf(products);
    std::unordered_map<std::uint64_t, ResourceLocation> sampleLists;
    std::unordered_map<std::uint64_t, ResourceLocation> trackSettings;
    for (const auto& path : paths) {
        try {
            addPackage(dbpf::Package(path), sampleLists, trackSettings);
        } catch (const std::exception& e) {
            log::warnOnce("sound package " + toUtf8(path.filename()) + ": " + e.what(), __FILE__, __LINE__);
        }
    }
    buildTracks(sampleLists, trackSettings);
    readSettings();
    loadMusicTitles(install);
    for (auto& p : packages) p.closeFile();
}

std::vector<std::byte> Bank::readResource(const ResourceLocation& location) const {
    try {
        // The throw is caught just below, so a bad index is logged and gives no bytes, like a
        // failed read.
        if (location.package >= packages.size()) throw std::runtime_error("no such package");
        return packages[location.package].read(location.entry);
    } catch (const std::exception& e) {
        log::warnOnce(std::string("sound resource: ") + e.what(), __FILE__, __LINE__);
        return {};
    }
}

std::vector<std::byte> Bank::resourceBytes(std::uint64_t key) const {
    const auto it = resources.find(key);
    if (it == resources.end()) return {};
    return readResource(it->second);
}

// An absent, unreadable or unparsable set gives an empty map.
TextMap Bank::settingsSet(std::uint64_t key) const {
    const auto it = settingsSets.find(key);
    if (it == settingsSets.end()) return {};
    const auto bytes = readResource(it->second);
    if (bytes.empty()) return {};
    try {
        return propertyset::textMap(bytes);
    } catch (const std::exception&) {
        return {};
    }
}

// Takes a full key or, when the upper word is 0, a 32-bit id: 0xFF123456 is tried as a full key
// first and then mapped through trackIds.
const Track* Bank::findTrack(std::uint64_t key) const {
    if (const auto it = tracks.find(key); it != tracks.end()) return &it->second;
    if (key >> 32 != 0) return nullptr;
    const auto id = trackIds.find(static_cast<std::uint32_t>(key));
    if (id == trackIds.end()) return nullptr;
    const auto it = tracks.find(id->second);
    return it == tracks.end() ? nullptr : &it->second;
}

std::span<const std::uint64_t> Bank::trackSamples(const Track& track) const {
    // Widening before the addition keeps the sum from wrapping at 32 bits. With 12 keys, a range
    // of 5 from 10 would end at 15 and gives an empty span.
    if (static_cast<std::size_t>(track.firstSample) + track.sampleCount > sampleKeys.size()) return {};
    return std::span<const std::uint64_t>(sampleKeys).subspan(track.firstSample, track.sampleCount);
}

std::span<const std::uint64_t> Bank::groupSongs(std::string_view name) const {
    // The cast keeps the lower word, because groups are 32-bit: 0x12345678FFABCDEF looks up
    // 0xFFABCDEF.
    const auto it = groups.find(static_cast<std::uint32_t>(soundKey(name)));
    if (it == groups.end()) return {};
    return it->second;
}

std::uint32_t Bank::songId(std::uint64_t songKey) const {
    const auto it = songIds.find(songKey);
    return it == songIds.end() ? 0 : it->second;
}

// Falls back from the requested language to language 1, then to no title.
std::optional<std::string> Bank::findTitle(std::uint32_t id, std::uint8_t language) const {
    const auto it = titles.find(id);
    if (it == titles.end()) return std::nullopt;
    if (const auto t = it->second.find(language); t != it->second.end()) return t->second;
    if (const auto t = it->second.find(1); t != it->second.end()) return t->second;
    return std::nullopt;
}

std::string Bank::songTitle(std::uint32_t id, std::uint8_t language) const {
    return findTitle(id, language).value_or(std::string());
}

// An unknown event gives 0, the same as an event whose flags are 0.
std::uint32_t Bank::eventFlags(std::string_view eventName) const {
    const auto it = events.find(soundKey(eventName));
    return it == events.end() ? 0 : it->second;
}

} // namespace ts2::audio

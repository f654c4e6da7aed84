// The launcher's settings file: where it lives, its text, and when it is written.
#include "launcher/launcher.hpp"

#include "platform/known_folders.hpp"
#include "platform/name_key.hpp"
#include "platform/utf8_path.hpp"

#include <SDL3/SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace launcher {
namespace {

// parseSettings refuses the whole file unless its first line is exactly this.
constexpr std::string_view kFirstLine = "Orvane launcher settings 1";
// Applied on both reading and writing, so no path is written that would be too long to read back.
constexpr std::size_t kMaxPathBytes = 4096;

// The elements of a path's text: "/" is the only separator and runs of it count as one.
std::vector<std::string_view> elements(const std::string& text) {
    // The views point into text, which must outlive them. A leading "/" becomes an element of its
    // own, which keeps absolute and relative paths apart: "//a//b/" gives "/", "a", "b", while
    // "a/b" gives "a", "b". "." and ".." stay as ordinary elements.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    if (!text.empty() && text[0] == '/') out.emplace_back("/");
    while (i < text.size()) {
        while (i < text.size() && text[i] == '/') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != '/') ++i;
        if (i > start) out.emplace_back(std::string_view(text).substr(start, i - start));
    }
    return out;
}

bool isAbsolutePathText(std::string_view v) { return !v.empty() && v[0] == '/'; }

} // namespace

std::optional<fs::path> pathFromUtf8(std::string_view text) {
    if (!ts2::paths::isUtf8(text)) return std::nullopt;
    return fs::path(std::string(text));
}

bool samePathText(const fs::path& a, const fs::path& b) { return elements(a.native()) == elements(b.native()); }

// Compares the same elements as samePathText, so two spellings it calls the same share one map
// entry.
bool PathLess::operator()(const fs::path& a, const fs::path& b) const {
    return elements(a.native()) < elements(b.native());
}

// Keeps the first spelling of a path and silently ignores new ones once the list is full.
void addUniquePath(std::vector<fs::path>& list, const fs::path& path) {
    if (list.size() >= maxAddedPaths) return;
    for (const auto& p : list)
        if (samePathText(p, path)) return;
    list.push_back(path);
}

// Empty when neither place can be had; saveIfChanged then writes nothing.
fs::path settingsPath() {
    const fs::path local = ts2::platform::localAppDataFolder(ts2::platform::currentEnvironment());
    if (!local.empty() && local.is_absolute()) return local / "Orvane" / "launcher-settings.txt";
    // SDL hands over ownership of this string. pathFromUtf8 copies it, so it can be freed before
    // the path is used.
    if (char* pref = SDL_GetPrefPath(nullptr, "Orvane")) {
        auto folder = pathFromUtf8(pref);
        SDL_free(pref);
        if (folder) return *folder / "launcher-settings.txt";
    }
    return {};
}

// Only an oversized or empty text or a wrong first line refuses the whole file. Later lines that
// are malformed, unknown or hold an unusable path are skipped, and the other settings survive.
// When a single-valued key repeats, the last usable value wins.
std::optional<Settings> parseSettings(std::string_view text) {
    if (text.size() > maxSettingsBytes) return std::nullopt;
    if (text.size() > 2 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.empty()) return std::nullopt;
    Settings s;
    std::size_t pos = 0;
    bool first = true;
    // The loop ends at the breaks, once a line reaches the end of the text. After a final newline
    // pos equals the size, and one last empty line is read and ignored.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Accepts files saved with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            if (line != kFirstLine) return std::nullopt;
            first = false;
            if (end == text.size()) break;
            continue;
        }
        // Splits at the first "=", so a path may contain more of them: "install=/a=b" gives the
        // key "install" and the value "/a=b".
        const std::size_t eq = line.find('=');
        if (!line.empty() && eq != std::string_view::npos) {
            const std::string_view key = line.substr(0, eq);
            const std::string_view value = line.substr(eq + 1);
            if (key == "backup-reminder") s.backupReminderSeen = value == "seen";
            else if (key == "renderer") {
                // An unknown renderer is dropped, leaving whatever was set before, empty by
                // default.
                if (value == "sdlgpu" || value == "gl2") s.renderer = std::string(value);
            } else if (key == "smooth-follow") s.smoothFollow = value == "on";
            else if (key == "smooth-lot-skirts") s.smoothLotSkirts = value == "on";
            else if (key == "soft-skin-light") s.softSkinLight = value == "on";
            else if (key == "smooth-sims") s.smoothSims = value == "on";
            else if (key == "no-game-tips") s.noGameTips = value == "on";
            else if (!value.empty() && value.size() <= kMaxPathBytes && isAbsolutePathText(value)) {
                // Unknown keys also get this far, but match none of the names below and have no
                // effect.
                if (auto p = pathFromUtf8(value)) {
                    if (key == "install") s.install = *p;
                    else if (key == "save-folder") s.saveFolder = *p;
                    else if (key == "added-install") addUniquePath(s.addedInstalls, *p);
                    else if (key == "added-save-folder") addUniquePath(s.addedSaveFolders, *p);
                }
            }
        }
        if (end == text.size()) break;
    }
    return s;
}

// A value that can't be stored is left out whole, never shortened, since a cut path would name
// another folder.
void appendSetting(std::string& text, std::string_view key, const fs::path& value) {
    const std::string& v = value.native();
    // A line break in a folder's name would end the line early and could add lines of its own.
    if (v.empty() || !ts2::paths::isUtf8(v) || v.size() > kMaxPathBytes || v.find_first_of("\r\n") != std::string::npos)
        return;
    // The 2 is for "=" and the line break: "install" with "/g" needs 7 + 2 + 2 = 11 bytes. Staying
    // within the limit matters because parseSettings refuses a larger file outright.
    if (text.size() + key.size() + v.size() + 2 > maxSettingsBytes) return;
    text.append(key).append("=").append(v).append("\n");
}

std::string Settings::toText() const {
    std::string t(kFirstLine);
    t += '\n';
    // The single choices and switches come before the lists, so when the text fills up it is added
    // paths that are dropped. Switches that are off aren't written, as off is what parsing starts
    // from.
    appendSetting(t, "install", install);
    appendSetting(t, "save-folder", saveFolder);
    if (backupReminderSeen) t += "backup-reminder=seen\n";
    if (renderer == "sdlgpu" || renderer == "gl2") t += "renderer=" + renderer + "\n";
    if (smoothFollow) t += "smooth-follow=on\n";
    if (smoothLotSkirts) t += "smooth-lot-skirts=on\n";
    if (softSkinLight) t += "soft-skin-light=on\n";
    if (smoothSims) t += "smooth-sims=on\n";
    if (noGameTips) t += "no-game-tips=on\n";
    for (std::size_t i = 0; i < addedInstalls.size() && i < maxAddedPaths; ++i)
        appendSetting(t, "added-install", addedInstalls[i]);
    for (std::size_t i = 0; i < addedSaveFolders.size() && i < maxAddedPaths; ++i)
        appendSetting(t, "added-save-folder", addedSaveFolders[i]);
    return t;
}

// A missing file means a first start and gives defaults without a message. Anything else that
// can't be read or parsed gives defaults with one.
LoadedSettings loadSettings(const fs::path& path) {
    LoadedSettings out;
    std::error_code ec;
    const auto st = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        out.message = std::string(settingsUnreadable);
        return out;
    }
    if (!fs::exists(st)) return out;
    std::string text;
    // A link, a folder or another special file leaves the text empty, which parseSettings refuses,
    // so the player gets the message.
    if (fs::is_regular_file(st)) {
        const auto size = fs::file_size(path, ec);
        // The size is checked before the buffer is made, so an enormous file is never loaded.
        if (!ec && size <= maxSettingsBytes) {
            std::ifstream in(path, std::ios::binary);
            text.resize(static_cast<std::size_t>(size));
            if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) text.clear();
        }
    }
    if (auto s = parseSettings(text)) out.settings = std::move(*s);
    else out.message = std::string(settingsUnreadable);
    return out;
}

// Writes a neighbouring ".new" file and renames it over the real one, so a failure part way leaves
// the old settings intact. Exceptions become false as well.
bool saveSettings(const fs::path& path, const Settings& settings) {
    try {
        std::error_code ec;
        // The error isn't checked here: without the folder, the open below fails and reports it.
        fs::create_directories(path.parent_path(), ec);
        fs::path temp = path;
        temp += ".new";
        const std::string text = settings.toText();
        // O_TRUNC empties a leftover ".new" file, O_NOFOLLOW refuses to write through a link of
        // that name, and O_CLOEXEC keeps the descriptor out of programs started later.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return false;
        std::size_t done = 0;
        while (done < text.size()) {
            // write may take only part of the text, so the loop goes on from the bytes already
            // done.
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) {
                ::close(fd);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        // The contents must reach the disk before the rename; otherwise a crash could leave the
        // real name on an incomplete file.
        if (::fsync(fd) != 0) {
            ::close(fd);
            return false;
        }
        ::close(fd);
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
            fs::remove(temp, ec);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Paths compare by element, so "/a//b" equals "/a/b" and causes no rewrite. The lists must match
// in order too. A new field in Settings has to be added here, or changing it alone won't trigger a
// save.
bool sameSettings(const Settings& a, const Settings& b) {
    auto sameList = [](const std::vector<fs::path>& x, const std::vector<fs::path>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!samePathText(x[i], y[i])) return false;
        return true;
    };
    return samePathText(a.install, b.install) && samePathText(a.saveFolder, b.saveFolder) &&
           sameList(a.addedInstalls, b.addedInstalls) && sameList(a.addedSaveFolders, b.addedSaveFolders) &&
           a.backupReminderSeen == b.backupReminderSeen && a.renderer == b.renderer &&
           a.smoothFollow == b.smoothFollow && a.smoothLotSkirts == b.smoothLotSkirts &&
           a.softSkinLight == b.softSkinLight && a.smoothSims == b.smoothSims && a.noGameTips == b.noGameTips;
}

void Launcher::saveIfChanged() {
    Settings current = currentSettings();
    if (sameSettings(current, lastSaved)) return;
    // With no settings path nothing is written and nothing is reported. A status text already
    // showing is kept rather than replaced by this one.
    if (!settingsPath.empty() && !saveSettings(settingsPath, current) && status.empty())
        status = "The launcher couldn't save your choices, so it won't remember them next time.";
    // Updated even after a failed save, so the same settings aren't tried again until a choice
    // changes.
    lastSaved = std::move(current);
}

} // namespace launcher

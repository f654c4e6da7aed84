/*
 * Reads the registry text files of Wine prefixes and maps Windows paths to paths of this system.
 * currentEnvironment gives the starting folders, winePrefixCandidates lists prefixes from them,
 * those in Steam libraries included, and registryHolding returns the first one whose machine
 * registry has a wanted key. WineRegistry::parse goes line by line and uses readEscaped, utf8Of
 * and parseData for the pieces; lines it can't read are dropped without a report. Key and value
 * names are lowercased when stored and again when looked up, and the two must stay alike.
 */
#include "platform/wine_registry.hpp"

#include "platform/key_values.hpp"

#include "platform/child_named.hpp"
#include "platform/name_key.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace ts2::platform {

namespace fs = std::filesystem;

namespace {

// Real registry files are a few MB; anything far larger is not one.
constexpr std::uintmax_t kMaxRegistryFileSize = 256u * 1024 * 1024;
constexpr std::uintmax_t kMaxLibraryFileSize = 1024 * 1024;
// This cap and the two below bound the work on damaged or huge input; what lies beyond them is
// left out without an error.
constexpr std::size_t kMaxValues = 4'000'000;
constexpr std::size_t kMaxLibraries = 256;
constexpr std::size_t kMaxPrefixesPerLibrary = 4096;

// An empty result alone says little: ok tells an empty file from one that is missing, unreadable
// or larger than cap.
std::string readSmallFile(const fs::path& path, std::uintmax_t cap, bool& ok) {
    ok = false;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > cap) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // If the file shrank after its size was taken, the unread rest of the text would stay as NUL
    // bytes.
    text.resize(static_cast<std::size_t>(in.gcount()));
    ok = true;
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One raw UTF-8 character at text[i] as a code point; false when it isn't well formed.
bool takeUtf8(std::string_view text, std::size_t& i, char32_t& cp) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The length comes from the first byte alone; whether the bytes really form a character is
    // left to isUtf8. On failure i stays where it was.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len > text.size() || !paths::isUtf8(text.substr(i, len))) return false;
    // The first byte gives its low bits and each further byte six more: C3 A9 gives 3, then 3 * 64
    // + 0x29 = 0xE9.
    cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    i += len;
    return true;
}

void pushUnits(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Beyond 0xFFFF a character takes two units: 0x1F600 leaves 0xF600, whose upper ten bits
        // give 0xD83D and lower ten 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Reads an escaped text from text[i] up to the unescaped closing character; i ends after it.
// The registry stores UTF-16, so escapes give UTF-16 units.
std::optional<std::u16string> readEscaped(std::string_view text, std::size_t& i, char close) {
    std::u16string out;
    while (i < text.size()) {
        const char c = text[i];
        if (c == close) {
            ++i;
            return out;
        }
        if (c != '\\') {
            char32_t cp = 0;
            if (!takeUtf8(text, i, cp)) return std::nullopt;
            pushUnits(out, cp);
            continue;
        }
        // A backslash as the last character escapes nothing, so the whole text is refused, as it
        // is when the closing character never comes.
        if (++i >= text.size()) return std::nullopt;
        const char e = text[i++];
        switch (e) {
        case 'a': out.push_back(7); break;
        case 'b': out.push_back(8); break;
        case 'e': out.push_back(27); break;
        case 'f': out.push_back(12); break;
        case 'n': out.push_back(10); break;
        case 'r': out.push_back(13); break;
        case 't': out.push_back(9); break;
        case 'v': out.push_back(11); break;
        case 'x': {
            unsigned v = 0;
            int n = 0;
            // Takes as many hex digits as follow, up to four, so \x41 is "A" but \x41b is the
            // single unit 0x41B. With no digit at all the "x" stands for itself.
            while (n < 4 && i < text.size() && hexDigit(text[i]) >= 0)
                v = v * 16 + static_cast<unsigned>(hexDigit(text[i++])), ++n;
            out.push_back(n ? static_cast<char16_t>(v) : u'x');
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                unsigned v = static_cast<unsigned>(e - '0');
                // Up to three octal digits: \101 goes 1, 8, 65 and gives "A". The largest, \777,
                // is 511 and fits a unit.
                for (int n = 1; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n)
                    v = v * 8 + static_cast<unsigned>(text[i++] - '0');
                out.push_back(static_cast<char16_t>(v));
            } else if (static_cast<unsigned char>(e) < 0x80) {
                // Covers the escaped backslash, quote and closing bracket: they arrive here as
                // plain characters and so don't end the text.
                out.push_back(static_cast<char16_t>(e));
            } else {
                // The escaped character is longer than one byte, so i goes back to its first byte
                // for takeUtf8 to read it whole.
                --i;
                char32_t cp = 0;
                if (!takeUtf8(text, i, cp)) return std::nullopt;
                pushUnits(out, cp);
            }
        }
    }
    return std::nullopt;
}

// UTF-8 of UTF-16 units; nothing for a lone surrogate.
std::optional<std::string> utf8Of(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            // Undoes the split of pushUnits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The ++i uses up the second unit, which the line above has checked.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Reads what follows the equals sign. No result means a malformed line, which parse skips; a value
// of a kind that isn't read further still gives a result, so that the name counts as present.
std::optional<RegistryValue> parseData(std::string_view data) {
    RegistryValue v;
    std::size_t i = 0;
    bool isString = false;
    if (data.starts_with("\"")) {
        i = 1;
        isString = true;
    } else if (data.starts_with("str(")) {
        const std::size_t close = data.find("):\"");
        if (close == std::string_view::npos) return std::nullopt;
        isString = true;
        i = close + 3;
        // Type 1 is the plain string, written out in this longer form; its text is read below like
        // a quoted one.
        if (data.substr(4, close - 4) != "1") {
            v.type = RegistryValue::Type::other; // expandable or multi-string: not a plain string
            return v;
        }
    }
    if (isString) {
        const auto units = readEscaped(data, i, '"');
        if (!units || data.find_first_not_of(" \t\r", i) != std::string_view::npos) return std::nullopt;
        const std::u16string_view all(*units);
        // The text ends at the first NUL, as a C string does. Without one, find gives npos and min
        // picks the full size.
        const auto text = utf8Of(all.substr(0, std::min(all.size(), all.find(u'\0'))));
        if (!text) return std::nullopt;
        v.type = RegistryValue::Type::string;
        v.text = *text;
        // Counts all the units, those after a NUL included, and one for the terminator: "ab" gives
        // 3, while "a\0b" gives the text "a" and 4.
        v.storedUnits = units->size() + 1;
        return v;
    }
    if (data.starts_with("dword:")) {
        const std::string_view digits = data.substr(6, 8);
        // Exactly eight digits are wanted, with only blanks after them: "dword:0000001f" is 31.
        // Eight hex digits always fit 32 bits, so n can't overflow.
        if (digits.size() != 8 || data.find_first_not_of(" \t\r", 14) != std::string_view::npos) return std::nullopt;
        std::uint32_t n = 0;
        for (char c : digits) {
            if (hexDigit(c) < 0) return std::nullopt;
            n = n * 16 + static_cast<std::uint32_t>(hexDigit(c));
        }
        v.type = RegistryValue::Type::number;
        v.number = n;
        return v;
    }
    if (data.starts_with("hex")) return v; // binary or other typed data: present, not usable
    return std::nullopt;
}

} // namespace

bool WineRegistry::parse(std::string_view text, Keys& keys, bool* win64) {
    // The only reason to return false, and nothing has been stored by then. Later damage costs
    // single lines, not the file.
    if (!text.starts_with("WINE REGISTRY Version 2")) return false;
    Values* current = nullptr;
    std::size_t values = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line[0] == '#') {
            if (win64 && line == "#arch=win64") *win64 = true;
            continue;
        }
        if (line[0] == '[') {
            // Cleared before the header is read, so that the values under an unreadable header are
            // skipped instead of landing in the key before it.
            current = nullptr;
            std::size_t i = 1;
            const auto units = readEscaped(line, i, ']');
            if (!units || units->empty() || units->find(u'\0') != std::u16string::npos) continue;
            const auto name = utf8Of(*units);
            if (!name) continue;
            // The key is made even if no value follows, which lets hasKey32 find empty keys. A key
            // that appears twice shares one map, and the later value of a name wins.
            current = &keys[paths::lowerAscii(*name)];
            continue;
        }
        if (!current || values >= kMaxValues) continue;
        std::string name;
        std::size_t i = 0;
        // "@" marks the key's default value, which is stored under the empty name.
        if (line.starts_with("@=")) {
            i = 2;
        } else if (line[0] == '"') {
            i = 1;
            const auto units = readEscaped(line, i, '"');
            if (!units || i >= line.size() || line[i] != '=') continue;
            const auto n = utf8Of(*units);
            if (!n) continue;
            name = paths::lowerAscii(*n);
            ++i;
        } else {
            continue; // comments, continuation lines of binary data, anything unknown
        }
        auto value = parseData(line.substr(i));
        if (!value) continue;
        (*current)[name] = std::move(*value);
        ++values;
    }
    return true;
}

WineRegistry WineRegistry::fromTexts(const fs::path& prefix, std::string_view systemReg, std::string_view userReg) {
    WineRegistry r;
    r.prefix_ = prefix;
    // Each half stands alone: a text without the proper header leaves that half empty and the
    // other one usable. load relies on this and passes an empty text for a file it couldn't read.
    if (!parse(systemReg, r.machine_, &r.win64_)) r.machine_.clear();
    if (!parse(userReg, r.user_, nullptr)) r.user_.clear();
    return r;
}

WineRegistry WineRegistry::load(const fs::path& prefix) {
    bool okSystem = false, okUser = false;
    const std::string system = readSmallFile(prefix / "system.reg", kMaxRegistryFileSize, okSystem);
    const std::string user = readSmallFile(prefix / "user.reg", kMaxRegistryFileSize, okUser);
    return fromTexts(prefix, okSystem ? std::string_view(system) : std::string_view(),
                     okUser ? std::string_view(user) : std::string_view());
}

std::string WineRegistry::keyIn32BitView(RegistryRoot root, std::string_view key) const {
    std::string k = paths::lowerAscii(key);
    while (!k.empty() && k.back() == '\\') k.pop_back();
    // The user's software is shared between the views; the machine's is split on 64-bit systems.
    if (root == RegistryRoot::localMachine && win64_ && k.starts_with("software\\") &&
        !k.starts_with("software\\wow6432node\\") && k != "software\\wow6432node")
        k.insert(9, "wow6432node\\");
    // On a 64-bit prefix "Software\Foo" of the machine becomes "software\wow6432node\foo", put in
    // at 9, the length of "software\". A key already below that node stays as it is, so converting
    // twice does no harm.
    return k;
}

bool WineRegistry::hasKey32(RegistryRoot root, std::string_view key) const {
    const Keys& keys = root == RegistryRoot::localMachine ? machine_ : user_;
    return keys.contains(keyIn32BitView(root, key));
}

std::optional<RegistryValue> WineRegistry::value32(RegistryRoot root, std::string_view key,
                                                   std::string_view name) const {
    const Keys& keys = root == RegistryRoot::localMachine ? machine_ : user_;
    // The key goes through the same conversion as in hasKey32, so both answer for the same key.
    const auto k = keys.find(keyIn32BitView(root, key));
    if (k == keys.end()) return std::nullopt;
    const auto v = k->second.find(paths::lowerAscii(name));
    if (v == k->second.end()) return std::nullopt;
    return v->second;
}

fs::path WineRegistry::hostPath(std::string_view windowsPath) const {
    if (prefix_.empty() || windowsPath.size() < 2 || windowsPath[1] != ':') return {};
    char letter = windowsPath[0];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'z') return {};
    const std::string_view rest = windowsPath.substr(2);
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') return {}; // drive-relative
    if (!paths::isUtf8(rest) || rest.find('\0') != std::string_view::npos) return {};

    const fs::path devices = prefix_ / "dosdevices";
    const fs::path drive = devices / std::string{letter, ':'};
    std::error_code ec;
    fs::path at;
    if (fs::is_symlink(fs::symlink_status(drive, ec))) {
        const fs::path target = fs::read_symlink(drive, ec);
        if (ec || target.empty()) return {};
        // A relative link target counts from the folder that holds the link: "../drive_c" in
        // dosdevices gives drive_c in the prefix.
        at = (target.is_absolute() ? target : devices / target).lexically_normal();
    } else if (fs::is_directory(fs::status(drive, ec))) {
        at = drive;
    } else {
        return {};
    }
    // Starts behind the separator that follows the colon. For "C:" alone the loop doesn't run and
    // the drive's own folder is returned.
    std::size_t pos = 1;
    while (pos < rest.size()) {
        std::size_t end = rest.find_first_of("\\/", pos);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view part = rest.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        // Going up could lead out of the drive's folder, so such a path is refused altogether.
        if (part == "..") return {};
        const fs::path exact = at / std::string(part);
        // The exact spelling goes first, because two names here may differ only in case. Only then
        // is the folder searched by name key.
        if (fs::exists(fs::symlink_status(exact, ec))) {
            at = exact;
            continue;
        }
        const fs::path found = childNamed(at, paths::nameKeyOf(part));
        // A part that isn't found keeps its given spelling, so a path that doesn't exist yet still
        // gets a result; callers must check that it exists.
        at = found.empty() ? exact : found;
    }
    return at;
}

HomeEnvironment currentEnvironment() {
    HomeEnvironment env;
    auto get = [](const char* name) -> fs::path {
        const char* v = std::getenv(name);
        // A variable that is set but empty counts as unset.
        return v && *v ? fs::path(v) : fs::path();
    };
    env.home = get("HOME");
    env.winePrefix = get("WINEPREFIX");
    env.xdgDataHome = get("XDG_DATA_HOME");
    // An unset or relative value gives way to the default below the home folder; without a home
    // the path stays empty, and steamLibraries skips it.
    if (!env.xdgDataHome.is_absolute()) env.xdgDataHome = env.home.empty() ? fs::path() : env.home / ".local" / "share";
    env.xdgConfigHome = get("XDG_CONFIG_HOME");
    if (!env.xdgConfigHome.is_absolute()) env.xdgConfigHome = env.home.empty() ? fs::path() : env.home / ".config";
    return env;
}

namespace {

// A library path as Linux has it: absolute UTF-8 without control bytes or "..".
std::optional<fs::path> libraryPath(const std::string& text) {
    if (text.empty() || text.size() > 4096 || !paths::isUtf8(text) || text[0] != '/') return std::nullopt;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    const fs::path p(text);
    for (const auto& part : p)
        if (part == "..") return std::nullopt;
    return p.lexically_normal();
}

bool sameExisting(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Compares the files themselves and not the spelling, so a link and its target are the same.
    // If either can't be looked up, the answer is false.
    return fs::equivalent(a, b, ec) && !ec;
}

void addFolderOnce(std::vector<fs::path>& list, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    // The first spelling of a folder stays in the list, so the order of the calls decides which
    // path later steps use.
    for (const auto& f : list)
        if (sameExisting(f, folder)) return;
    list.push_back(folder);
}

} // namespace

std::vector<fs::path> libraryFoldersOf(std::string_view text) {
    std::vector<fs::path> out;
    for (const auto& folder : libraryFolders(text)) {
        if (out.size() >= kMaxLibraries) break;
        // Entries that libraryPath refuses are passed over and don't count towards the limit.
        if (auto p = libraryPath(folder)) out.push_back(*p);
    }
    return out;
}

std::vector<fs::path> steamLibraries(const HomeEnvironment& env) {
    std::vector<fs::path> steamFolders;
    if (!env.home.empty()) addFolderOnce(steamFolders, env.home / ".steam" / "steam");
    if (!env.xdgDataHome.empty()) addFolderOnce(steamFolders, env.xdgDataHome / "Steam");
    if (!env.home.empty())
        addFolderOnce(steamFolders,
                      env.home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam");
    std::vector<fs::path> libraries;
    for (const auto& steam : steamFolders) {
        // The Steam folder is itself a library and goes in before its list is read, so it stays
        // even when that file is missing.
        addFolderOnce(libraries, steam);
        bool ok = false;
        const std::string text = readSmallFile(steam / "steamapps" / "libraryfolders.vdf", kMaxLibraryFileSize, ok);
        if (!ok) continue;
        for (const auto& lib : libraryFoldersOf(text)) addFolderOnce(libraries, lib);
    }
    return libraries;
}

std::vector<fs::path> winePrefixCandidates(const HomeEnvironment& env) {
    // A prefix set by the user is the only candidate, and it isn't checked here; registryHolding
    // passes over one that is no folder.
    if (!env.winePrefix.empty()) return {env.winePrefix};
    std::vector<fs::path> out;
    std::error_code ec;
    if (!env.home.empty() && fs::is_directory(env.home / ".wine", ec)) out.push_back(env.home / ".wine");
    for (const auto& lib : steamLibraries(env)) {
        const fs::path compat = lib / "steamapps" / "compatdata";
        std::vector<std::pair<std::string, fs::path>> found;
        fs::directory_iterator it(compat, ec);
        for (std::size_t n = 0; !ec && it != fs::directory_iterator() && n < kMaxPrefixesPerLibrary;
             it.increment(ec), ++n) {
            const std::string name = it->path().filename().string();
            // Only folders named by digits alone count as prefixes here; other entries are skipped
            // but still use up the limit.
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code e2;
            if (!fs::is_directory(fs::symlink_status(it->path(), e2))) continue;
            const fs::path pfx = it->path() / "pfx";
            if (!fs::is_directory(fs::symlink_status(pfx, e2))) continue;
            found.emplace_back(name, pfx);
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            // Shorter names first, then by text: the order of the numbers without converting them,
            // for names without leading zeros. "220" comes before "1030", which plain text order
            // would turn round.
            return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
        });
        for (auto& f : found) out.push_back(std::move(f.second));
    }
    return out;
}

WineRegistry registryHolding(const HomeEnvironment& env, std::string_view machineKey) {
    // A Proton user may have dozens of prefixes of several MB each: a quick look for the key's
    // last name in the text spares parsing those that can't hold it.
    const std::string wanted = paths::lowerAscii(machineKey.substr(machineKey.find_last_of('\\') + 1)) + "]";
    // Only the file's side is lowercased here, as wanted already is. For the key
    // "Software\Vendor\Game" the text searched for is "game]".
    auto mayHold = [&](std::string_view text) {
        return std::search(text.begin(), text.end(), wanted.begin(), wanted.end(), [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
               }) != text.end();
    };
    fs::path firstExisting;
    for (const auto& prefix : winePrefixCandidates(env)) {
        std::error_code ec;
        if (!fs::is_directory(prefix, ec)) continue;
        // Noted before any registry file is read, so the fallback may be a prefix whose files
        // can't be read.
        if (firstExisting.empty()) firstExisting = prefix;
        bool ok = false;
        const std::string system = readSmallFile(prefix / "system.reg", kMaxRegistryFileSize, ok);
        if (!ok || !mayHold(system)) continue;
        bool okUser = false;
        const std::string user = readSmallFile(prefix / "user.reg", kMaxRegistryFileSize, okUser);
        WineRegistry r = WineRegistry::fromTexts(prefix, system, okUser ? std::string_view(user) : std::string_view());
        // The quick look can hit another key with the same last name, so the parsed registry
        // decides.
        if (r.hasKey32(RegistryRoot::localMachine, machineKey)) return r;
    }
    // With no match the caller still gets the first existing prefix and must check for the key
    // itself. Without a prefix the result is empty, and its hostPath gives empty paths.
    return firstExisting.empty() ? WineRegistry() : WineRegistry::load(firstExisting);
}

} // namespace ts2::platform

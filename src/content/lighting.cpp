/*
 * Runs the lighting settings scripts of the installed products and collects their states,
 * variables and light overrides, and fetches light map pictures from the lighting packages. One
 * reader takes the scripts in product order, so a later product's settings land on top of an
 * earlier one's. Each line passes through macro recording, then the condition stack, and only then
 * runs as a statement. Includes and macro calls feed further lines back into the same path with a
 * greater depth. The parsing helpers at the end turn malformed numbers into 0 instead of failing.
 */
#include "content/lighting.hpp"
#include "platform/lowercase.hpp"

#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTooLong = "lighting: the settings files are too long, the rest is left out";
constexpr std::string_view kMacroTooLong = "lighting: a macro line expanding past 64 KB is left out";

// The cast matters: std::isspace is undefined for negative values, which a plain char above 127
// may have.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The C library's float reading; none when it reads nothing.
std::optional<float> readFloat(std::string_view text) {
    // strtof needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    if (end == copy.c_str()) return std::nullopt;
    return value;
}

Lighting::Vector scaled(Lighting::Vector v, float f) { return {v.x * f, v.y * f, v.z * f}; }

// An unsigned 32-bit number in C notation (decimal, 0x hexadecimal, leading-0 octal).
std::optional<std::uint32_t> readInstance(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(copy.c_str(), &end, 0);
    if (end == copy.c_str() || errno == ERANGE || value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The path following links: nothing there gives false, another failure throws.
bool isRegularFileOrAbsent(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Tested before `ec`, because a missing file may set the error code too and must not throw.
    if (status.type() == fs::file_type::not_found) return false;
    if (ec) throw fs::filesystem_error("status", path, ec);
    return fs::is_regular_file(status);
}

// Steps into a fixed sub-path of an install folder by name key; the plain join when no such
// entry exists, so that its absence is still seen as such.
fs::path installPath(const fs::path& folder, std::string_view relative) {
    fs::path found = platform::descendantNamed(folder, relative);
    return found.empty() ? folder / fs::path(relative) : found;
}

// Sorts pointers, so the result is valid only as long as `products` is. The stable sort keeps
// products of equal order in the order they were given.
std::vector<const InstallProduct*> byProductOrder(const std::vector<InstallProduct>& products) {
    std::vector<const InstallProduct*> ordered;
    for (const InstallProduct& product : products) ordered.push_back(&product);
    std::stable_sort(ordered.begin(), ordered.end(), [](const InstallProduct* a, const InstallProduct* b) {
        return productOrder(*a) < productOrder(*b);
    });
    return ordered;
}

} // namespace

// Tries the exact spelling first and scans all the states only when that fails. If several names
// differ only in case, the scan returns the first it meets. foundName gets the stored spelling and
// is left alone when there is no match.
const Lighting::State* Lighting::stateOf(std::string_view name, std::string* foundName) const {
    auto it = states.find(std::string(name));
    if (it == states.end()) {
        // The game's own names differ in letter case from the names callers spell.
        const std::string lower = ts2::lowercase(name);
        it = std::find_if(states.begin(), states.end(),
                          [&](const auto& entry) { return ts2::lowercase(entry.first) == lower; });
    }
    if (it == states.end()) return nullptr;
    if (foundName) *foundName = it->first;
    return &it->second;
}

const Lighting::AttribOverride* Lighting::attribOverride(std::string_view lightName) const {
    // runStatement stores the overrides under lower-case names, so one lookup is enough.
    const auto it = overrides.find(ts2::lowercase(lightName));
    return it == overrides.end() ? nullptr : &it->second;
}

Lighting loadLighting(const std::vector<InstallProduct>& products) {
    // Shared by all the files, so variables and macros from one product's file are still there for
    // the next.
    LightingReader reader;
    std::set<fs::path> visited;
    for (const InstallProduct* product : byProductOrder(products)) {
        for (const fs::path& package : product->objectPackages) {
            const fs::path file = installPath(tsDataFolder(package), "Res/Lights/Lighting.txt");
            // Several object packages can lie under one data folder, whose settings must run only
            // once. The path is recorded before the file is looked for, so a missing file is also
            // tried just once.
            if (!visited.insert(file).second) continue;
            if (!isRegularFileOrAbsent(file)) continue;
            reader.readSettingsFile(file);
        }
    }
    return std::move(reader.lighting);
}

// Picks the picture from the product with the highest order, whatever the order of the list. With
// orders 2, 5 and 3, the picture of 2 is replaced by that of 5, and 3 is not opened. Empty when no
// package holds a picture that decodes.
std::optional<tga::Pixels> readLightingPackage(const std::vector<InstallProduct>& products, std::uint32_t instance) {
    std::optional<tga::Pixels> result;
    int best = -1;
    for (const InstallProduct& product : products) {
        const int order = productOrder(product);
        for (const fs::path& objects : product.objectPackages) {
            // Also skips the remaining packages of a product that has already given a picture,
            // since its order then equals `best`.
            if (order <= best) continue;
            const fs::path file = installPath(tsDataFolder(objects), "Res/Lighting/lighting.package");
            if (!isRegularFileOrAbsent(file)) continue;
            dbpf::Package package(file);
            for (const dbpf::IndexEntry& entry : package.entries) {
                if (entry.key.type != kLightMapType || entry.key.instance != instance) continue;
                auto picture = tga::decodeImage(package.read(entry), 16384);
                // An entry that does not decode leaves `best` alone, so a product of lower order
                // can still supply the picture.
                if (!picture) continue;
                result = std::move(picture);
                // The entry loop goes on, so the last decodable match within one package wins.
                best = order;
            }
        }
    }
    return result;
}

// The fallback stands in only for a variable that was never set; one set to unreadable text gives
// 0.
float settingFloat(const Lighting& lighting, std::string_view name, float fallback) {
    const auto it = lighting.variables.find(std::string(name));
    return it == lighting.variables.end() ? fallback : parseLightingFloat(it->second);
}

void LightingReader::readSettingsFile(const fs::path& path) {
    if (reading_.contains(path)) return;
    readFileGuarded(path, 0);
}

// `reading_` holds the files now being read, from the first down through its includes. A file may
// therefore be included twice in a row, but never from within itself.
void LightingReader::readFileGuarded(const fs::path& path, int depth) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    reading_.insert(path);
    try {
        readLightingLines(in, path, depth);
    } catch (...) {
        // A nested include can throw from its file check; without this the path would stay marked
        // as being read.
        reading_.erase(path);
        throw;
    }
    reading_.erase(path);
}

void LightingReader::readLightingLines(std::istream& in, const fs::path& file, int depth) {
    std::string line;
    for (;;) {
        // Asked before each line and not once per file, so reading can stop in the middle of a
        // file.
        if (overLimits()) {
            log::warnOnce(kTooLong, __FILE__, __LINE__);
            return;
        }
        if (!std::getline(in, line)) return;
        readLightingLine(line, file, depth);
    }
}

// Conditions nest, so a line runs only when every open one is active. With none open the answer is
// false and lines run.
bool LightingReader::anyInactive() const {
    return std::any_of(conditions_.begin(), conditions_.end(), [](const Condition& c) { return !c.active; });
}

bool LightingReader::testCondition(std::string_view token) const {
    // Parentheses come off before the lookup, so `($x)` tests the variable x. A variable that is
    // not set counts as false.
    return isLightingTrue(resolveLightingValue(lighting, stripParens(token)));
}

// Takes lines from files and from expanded macros alike. The order of the stages matters:
// recording comes before conditions, and conditions before statements.
void LightingReader::readLightingLine(std::string_view line, const fs::path& file, int depth) {
    ++lines_;
    chars_ += line.size();
    // Cuts at the first #, even inside quotes.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string> tokens = splitLightingTokens(line);
    if (tokens.empty()) return;
    const std::string& first = tokens[0];

    // While a macro is recorded, its lines are stored unread, including any if, else or define.
    // They are evaluated at each create, with the variables as they stand then. The first enddef
    // closes the recording.
    if (recording_) {
        if (first == "enddef") {
            macros_.insert_or_assign(std::move(recording_->name), std::move(recording_->macro));
            recording_.reset();
        } else if (recording_->macro.lines.size() < kMacroBodyLimit) {
            recording_->macro.lines.emplace_back(line);
        }
        return;
    }

    if (first == "if" && tokens.size() >= 2) {
        if (anyInactive()) {
            // Its test is not evaluated. A later else may make this entry active, but the inactive
            // one beneath it still holds the lines back.
            conditions_.push_back({false, false});
        } else {
            const bool result = testCondition(tokens[1]);
            conditions_.push_back({result, result});
        }
        return;
    }
    if ((first == "elseif" || first == "else") && !conditions_.empty()) {
        Condition& top = conditions_.back();
        // `taken` remembers that some branch has run, so at most one does. For if 0, elseif 1,
        // else: the entry starts inactive and not taken, becomes active and taken, then goes
        // inactive at the else.
        if (top.taken) top.active = false;
        else if (first == "else") top.active = true;
        else top.active = tokens.size() >= 2 && testCondition(tokens[1]);
        top.taken = top.taken || top.active;
        return;
    }
    if (first == "endif") {
        if (!conditions_.empty()) conditions_.pop_back();
        return;
    }
    // Comes after the condition words, because a skipped block must still see its own endif. A
    // define in a skipped block starts no recording, so its body lines pass through here and are
    // skipped too.
    if (anyInactive()) return;
    runStatement(tokens, file, depth);
}

// Runs one statement whose word is t[0]. Unknown words and statements with too few tokens have no
// effect. Those in the last branch change the state opened by the latest lightingState and do
// nothing after end.
void LightingReader::runStatement(const std::vector<std::string>& t, const fs::path& file, int depth) {
    const std::string& first = t[0];
    const std::size_t n = t.size();
    const auto value = [&](std::size_t i) { return resolveLightingValue(lighting, t[i]); };
    const auto number = [&](std::size_t i) { return parseLightingFloat(value(i)); };
    // Unlike the two above, this reads the token as written, without a variable lookup.
    const auto vector = [&](std::size_t i) { return parseLightingVector(t[i]); };

    if (first == "define") {
        if (n >= 3) recording_ = Recording{t[1], Macro{std::string(stripParens(t[2])), {}}};
    } else if (first == "undefine") {
        if (n >= 2) macros_.erase(t[1]);
    } else if (first == "create") {
        if (n >= 3) expandMacro(t[1], stripParens(t[2]), file, depth);
    } else if (first == "lightAttribOverride") {
        // The entry is made on first use and then kept, so several lines for one light add up.
        if (n >= 4) setAttribute(lighting.overrides[ts2::lowercase(t[1])], t[2], value(3));
    } else if (first == "lightingState") {
        if (n < 2) return;
        // Naming an existing state reopens it with its values kept; a base is copied only when the
        // state is new. The colon must be a token of its own, as in `lightingState b : a`.
        auto [it, created] = lighting.states.try_emplace(t[1]);
        if (created && n >= 4 && t[2] == ":") {
            const auto base = lighting.states.find(t[3]);
            // A copy, so later changes to the base do not reach this state. A base not yet defined
            // leaves the new state at its defaults.
            if (base != lighting.states.end() && base != it) it->second = base->second;
        }
        current_ = &it->second;
    } else if (first == "end") {
        current_ = nullptr;
    } else if (first == "set" || first == "setf" || first == "seti" || first == "setb") {
        // The value is resolved now, not at use: after `set a 1`, `set b $a` and `set a 2`, b is
        // still 1. All four words store plain text, and the reader of a variable decides its type.
        if (n >= 3) lighting.variables.insert_or_assign(t[1], value(2));
    } else if (first == "include" || first == "sinclude") {
        // The path is relative to the file being read. For an include in a macro body that is the
        // file with the create line, not the one that defined the macro.
        if (n >= 2) includeLightingFile(installPath(file.parent_path(), t[1]), depth + 1);
    } else if (current_ != nullptr) {
        Lighting::State& s = *current_;
        if (first == "light") {
            if (n >= 5) s.lights[t[1]] = Lighting::Light{vector(2), vector(3), number(4)};
        } else if (first == "skylight") {
            if (n >= 2) s.skylight = scaled(vector(1), n >= 3 ? number(2) : 1.0f);
        } else if (first == "portalSaturation") {
            if (n >= 2) s.portalSaturation = number(1);
        } else if (first == "projectiveShadowStrength") {
            if (n >= 2) s.projectiveShadowStrength = number(1);
        } else if (first == "transitionTimes") {
            if (n >= 3) s.transitionTimes = std::pair{number(1), number(2)};
        } else if (first == "environment") {
            if (n >= 3) s.environment = scaled(vector(1), number(2));
        } else if (first == "lightMap") {
            if (n < 2) return;
            const auto instance = readInstance(value(1));
            // A number that is 0 or unreadable removes the light map, including one copied from a
            // base state.
            if (instance && *instance != 0) s.lightMap = *instance;
            else s.lightMap.reset();
            // Options come in pairs of name and value from t[2] on; a last name without a value is
            // ignored. An option left out keeps what the state already had.
            for (std::size_t i = 2; i + 1 < n; i += 2) {
                if (t[i] == "-strength") s.lightMapStrength = number(i + 1);
                else if (t[i] == "-tint") s.lightMapTint = vector(i + 1);
            }
        } else if (first == "modifiers") {
            if (n < 4) return;
            // The defaults apply only to a new entry. At least two numbers are required, so a new
            // entry given 2 and 3 becomes {2, 3, 1, 1}, while an existing one keeps its last two.
            auto [it, created] = s.modifiers.try_emplace(t[1], std::array<float, 4>{0, 0, 1, 1});
            for (std::size_t k = 0; k < 4 && k + 2 < n; ++k) it->second[k] = number(k + 2);
        } else if (first == "unlitRoomColor") {
            if (n < 2) return;
            // Built afresh, so a line without -threshold does not keep an earlier line's
            // threshold.
            Lighting::UnlitRoomColor c{vector(1), 0};
            for (std::size_t i = 2; i + 1 < n; i += 2)
                if (t[i] == "-threshold") c.threshold = number(i + 1);
            s.unlitRoomColor = c;
        } else if (first == "diffParam") {
            if (n < 3) return;
            const std::string v = value(2);
            // Looks at the resolved text, so a variable may hold either form: a value in
            // parentheses stores three numbers, any other stores one.
            if (v.starts_with('(')) {
                const Lighting::Vector p = parseLightingVector(v);
                s.diffParams[t[1]] = {p.x, p.y, p.z};
            } else {
                s.diffParams[t[1]] = {parseLightingFloat(v)};
            }
        }
    }
}

// Depth counts includes and macro calls together, as both pass on depth + 1. A file that is
// missing, already being read or too deep is passed over without an error.
void LightingReader::includeLightingFile(const fs::path& path, int depth) {
    if (depth > kLightingDepthLimit) return;
    if (!isRegularFileOrAbsent(path) || reading_.contains(path)) return;
    readFileGuarded(path, depth);
}

// Puts the argument into each body line and runs it as if it stood in the file. With parameter n
// and argument 7, `lamp&{n}a &n` becomes `lamp7a 7`. The plain form also matches at the start of a
// longer word, so the braces are needed when letters follow. A macro that creates itself ends at
// the depth limit.
void LightingReader::expandMacro(std::string_view name, std::string_view argument, const fs::path& file, int depth) {
    const auto found = macros_.find(std::string(name));
    if (found == macros_.end() || depth > kLightingDepthLimit) return;
    // A copy: the body's own lines may redefine or remove the macro while it runs.
    const Macro macro = found->second;
    const std::string braced = "&{" + macro.parameter + "}";
    const std::string plain = "&" + macro.parameter;
    for (const std::string& body : macro.lines) {
        std::string line = body;
        if (line.size() > kMacroLineLimit || !replaceAllWithin(line, braced, argument, kMacroLineLimit) ||
            !replaceAllWithin(line, plain, argument, kMacroLineLimit)) {
            log::warnOnce(kMacroTooLong, __FILE__, __LINE__);
            // readLightingLine never counts a dropped line, so it is charged here at the full line
            // limit.
            chars_ += kMacroLineLimit;
            continue;
        }
        // Checked for each body line, since one create can set off many nested ones.
        if (overLimits()) {
            log::warnOnce(kTooLong, __FILE__, __LINE__);
            return;
        }
        readLightingLine(line, file, depth + 1);
    }
}

// Splits a line into words, quoted texts and groups in parentheses. `light "big lamp" (1, 0.5, 0)
// 2` gives four tokens: the quotes come off, while the parentheses stay for later steps to
// recognise. A group ends at the first closing parenthesis, and an unclosed group or quote runs to
// the end of the line.
std::vector<std::string> splitLightingTokens(std::string_view line) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '(') {
            const std::size_t close = line.find(')', i);
            const std::size_t end = close == std::string_view::npos ? line.size() : close + 1;
            tokens.emplace_back(line.substr(i, end - i));
            i = end;
        } else if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            tokens.emplace_back(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            // A word also ends at an opening parenthesis, so `if($x)` splits in two. The first
            // character is neither blank nor a parenthesis here, so the loop always advances.
            const std::size_t start = i;
            while (i < line.size() && !isBlank(line[i]) && line[i] != '(') ++i;
            tokens.emplace_back(line.substr(start, i - start));
        }
    }
    return tokens;
}

// Replaces only a token that starts with $, and only once: the stored text is not looked up again.
// An unset variable gives an empty text, which then reads as 0.
std::string resolveLightingValue(const Lighting& lighting, std::string_view text) {
    if (!text.starts_with('$')) return std::string(text);
    const auto it = lighting.variables.find(std::string(text.substr(1)));
    return it == lighting.variables.end() ? std::string() : it->second;
}

float parseLightingFloat(std::string_view text) {
    const auto value = readFloat(text);
    // strtof also accepts inf and nan and overflows to infinity; all of these become 0 so that
    // they cannot spread into the lighting values.
    return value && std::isfinite(*value) ? *value : 0.0f;
}

// Parentheses and commas count as blanks, and up to three parts are read. `(1, 0.5)` gives 1, 0.5,
// 0. An unreadable part still takes its place as 0, and parts after the third are ignored.
Lighting::Vector parseLightingVector(std::string_view text) {
    std::string spaced(text);
    for (char& c : spaced)
        if (c == '(' || c == ')' || c == ',') c = ' ';
    std::array<float, 3> parts{0, 0, 0};
    std::size_t i = 0;
    for (float& part : parts) {
        while (i < spaced.size() && isBlank(spaced[i])) ++i;
        const std::size_t start = i;
        while (i < spaced.size() && !isBlank(spaced[i])) ++i;
        if (i == start) break;
        part = parseLightingFloat(std::string_view(spaced).substr(start, i - start));
    }
    return {parts[0], parts[1], parts[2]};
}

// True for the word in any letter case or for a text that begins with a finite number other than
// 0: `2` is true, `0.0` and `yes` are false.
bool isLightingTrue(std::string_view text) {
    if (ts2::lowercase(text) == "true") return true;
    const auto value = readFloat(text);
    return value && std::isfinite(*value) && *value != 0.0f;
}

// Takes off one pair only, so `((a))` becomes `(a)`. The result points into the caller's text.
std::string_view stripParens(std::string_view text) {
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') return text.substr(1, text.size() - 2);
    return text;
}

// Builds the result in one pass and never searches the inserted text, so a replacement that
// contains the needle cannot loop. On false the text is unchanged.
bool replaceAllWithin(std::string& text, std::string_view needle, std::string_view replacement, std::size_t limit) {
    if (needle.empty()) return text.size() <= limit;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, from)) {
        out.append(text, from, at - from).append(replacement);
        from = at + needle.size();
        // Counts the output so far plus the unread rest. For `x&p&p`, needle `&p`, replacement
        // `1234` and limit 8, the first match gives 5 + 2 and passes; the second gives 9 and
        // fails.
        if (out.size() + (text.size() - from) > limit) return false;
    }
    // The needle is not empty, so any match would have moved `from` past 0.
    if (from == 0) return text.size() <= limit;
    out.append(text, from, std::string::npos);
    text = std::move(out);
    return true;
}

// Climbs from the file's folder to the nearest one that carries the data folder's name key. When
// none does, the result is the root of the path, which is empty for a relative path.
fs::path tsDataFolder(const fs::path& file) {
    const std::string key = paths::nameKeyOf(paths::kDataFolderName);
    fs::path folder = file.parent_path();
    while (true) {
        if (paths::nameKey(folder.filename()) == key) return folder;
        // The parent of a root is the root itself, so without this test the climb would not end.
        if (!folder.has_relative_path()) return file.root_path();
        folder = folder.parent_path();
    }
}

// Changes the one field the key names and leaves the others, so override lines for a light build
// on each other. Keys must match in letter case, and an unknown key is ignored. The caller has
// already resolved variables in the value.
void setAttribute(Lighting::AttribOverride& o, std::string_view key, std::string_view value) {
    // Uses the three-part reader and drops the third part, so a lone number gives that number and
    // 0.
    const auto pair = [&] {
        const Lighting::Vector v = parseLightingVector(value);
        return std::array<float, 2>{v.x, v.y};
    };
    if (key == "intensity") o.intensity = parseLightingFloat(value);
    else if (key == "falloffRate") o.falloffRate = parseLightingFloat(value);
    else if (key == "relSpecIntensity") o.relSpecIntensity = parseLightingFloat(value);
    else if (key == "range") o.range = parseLightingFloat(value);
    else if (key == "coneAngle") o.coneAngle = parseLightingFloat(value);
    else if (key == "conePenumbra") o.conePenumbra = parseLightingFloat(value);
    else if (key == "color") o.color = parseLightingVector(value);
    else if (key == "diffusionSourceMin") o.diffusionSourceMin = pair();
    else if (key == "diffusionSourceMax") o.diffusionSourceMax = pair();
    else if (key == "diffusionSourceIntensity") o.diffusionSourceIntensity = parseLightingFloat(value);
    else if (key == "diffusionSourceFalloff") o.diffusionSourceFalloff = parseLightingFloat(value);
    else if (key == "diffusionSourceDirectionalFalloff")
        o.diffusionSourceDirectionalFalloff = parseLightingFloat(value);
    else if (key == "diffusionSourceWallIntensityScale")
        o.diffusionSourceWallIntensityScale = parseLightingFloat(value);
    else if (key == "diffusionSourceFloorIntensityScale")
        o.diffusionSourceFloorIntensityScale = parseLightingFloat(value);
    else if (key == "diffusionSourceInterFloorFalloff") o.diffusionSourceInterFloorFalloff = parseLightingFloat(value);
    else if (key == "diffusionSourceColor") o.diffusionSourceColor = parseLightingVector(value);
    else if (key == "diffusionSourceIsDirectional") o.diffusionSourceIsDirectional = isLightingTrue(value);
}

} // namespace ts2::content

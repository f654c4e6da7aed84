/*
 * Reads and saves option lists kept as XML text in the save folder's Config folder, and combines
 * them with the install's graphics rules. Reading scans a size-checked file into a map. Saving
 * goes through rewriteOptionsFile, which edits the whole text in memory and then swaps in a
 * temporary file, so text outside the edited elements stays as it was. The later half parses
 * option descriptions and rule lines, where a stored level picks the properties that apply.
 */
#include "content/user_props.hpp"

#include "content/install_products.hpp"
#include "diagnostics/log.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRootClose = "</cGZPropertySetString>";

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters and digits alone, plus dots on request, keep quotes, angle brackets and ampersands out
// of the XML, so setElement can insert text without escaping it.
bool isPlainText(std::string_view text, bool allowDot) {
    if (text.empty() || text.size() > kOptionTextLimit) return false;
    for (char c : text)
        if (!isAlnum(c) && !(allowDot && c == '.')) return false;
    return true;
}

// A value may also be a negative number: the frame limits Half, Third and Unlimited are stored as
// -2, -3 and -1, and refusing them would refuse the whole edit they come in.
bool isPlainValue(std::string_view text, bool allowDot) {
    // The sign comes off when something follows it: -3 is checked as 3, while a lone - stays and
    // is refused.
    if (text.size() > 1 && text.front() == '-') text.remove_prefix(1);
    return isPlainText(text, allowDot);
}

// Reads exactly size bytes; none when the read comes up short.
std::optional<std::string> readWhole(const fs::path& path, std::uintmax_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    return text;
}

fs::path configFolder(const fs::path& saveFolder) { return saveFolder / "Config"; }

// Changes the key's element in place, or inserts a new one before the root's closing tag. Key and
// value are checked first, and a refusal leaves the text as it was.
bool setElement(std::string& text, std::string_view key, std::string_view value, bool allowDot,
                std::string_view elementName, std::string_view typeCode) {
    if (!isPlainText(key, false) || !isPlainValue(value, allowDot)) return false;
    if (const auto range = findOptionElement(text, key)) {
        // The range covers just the content, so an existing element keeps its own name and type
        // code whatever was passed in.
        text.replace(range->first, range->second - range->first, value);
        return true;
    }
    if (text.size() < kRootClose.size()) return false;
    const std::size_t close = text.rfind(kRootClose);
    if (close == std::string::npos) return false;
    // One CRLF anywhere makes the new line end in CRLF too, to match the file.
    const std::string_view eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string line;
    line.reserve(64 + key.size() + value.size());
    line.append("  <").append(elementName);
    line.append(" key=\"").append(key).append("\"");
    line.append(" type=\"").append(typeCode).append("\">");
    line.append(value);
    line.append("</").append(elementName).append(">");
    line.append(eol);
    text.insert(close, line);
    return true;
}

// All changes share one edit of one text: when one is refused, the earlier ones in the same call
// are dropped with it and the file stays as it was.
bool saveChanges(const fs::path& saveFolder, std::string_view fileName, const OptionChanges& changes) {
    return rewriteOptionsFile(saveFolder, fileName, [&changes](std::string& text) {
        for (const auto& [key, change] : changes)
            if (!setOptionElement(text, key, change.value, change.isBoolean)) return false;
        return true;
    });
}

} // namespace

OptionValues readOptionsFile(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return {};
    if (size > kOptionsFileLimit) {
        log::warnOnce("user options: " + toUtf8(path.filename()) + " is larger than 1 MB and is left out", __FILE__,
                      __LINE__);
        return {};
    }
    const auto text = readWhole(path, size);
    if (!text) return {};
    return parseOptionsText(*text);
}

OptionValues loadUserProps(const fs::path& saveFolder) {
    return readOptionsFile(configFolder(saveFolder) / kUserPropsName);
}

OptionValues loadOrvProps(const fs::path& saveFolder) {
    return readOptionsFile(configFolder(saveFolder) / kOrvanePropsName);
}

// Matches the two words exactly as valueText writes them; True, 1 or an empty text count as no
// answer, like a missing key.
std::optional<bool> boolOption(const OptionValues& values, std::string_view key) {
    const auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    if (it->second == "true") return true;
    if (it->second == "false") return false;
    return std::nullopt;
}

// A forward scan instead of a full XML parse; a key met again replaces its earlier value. For an
// AnyUint32 element at offset 0 with just the attribute key="a" and the content 3, the key lies at
// 16, the tag ends at 18 and the content starts at 19.
OptionValues parseOptionsText(std::string_view text) {
    constexpr std::string_view kKeyIntro = " key=\"";
    OptionValues values;
    std::size_t pos = 0;
    while (text.size() - pos >= 4) {
        const std::size_t open = text.find("<Any", pos);
        if (open == std::string_view::npos) break;
        const std::size_t gt = text.find('>', open);
        if (gt == std::string_view::npos) break;
        const std::string_view tag = text.substr(open, gt - open);
        // Moving on here, ahead of the checks, makes each skipped tag still advance the scan.
        pos = gt + 1;
        if (tag.size() <= 5 || tag.back() == '/') continue;
        const std::size_t intro = tag.find(kKeyIntro);
        if (intro == std::string_view::npos) continue;
        const std::size_t keyStart = intro + kKeyIntro.size();
        const std::size_t keyEnd = tag.find('"', keyStart);
        const std::size_t lt = text.find('<', gt + 1);
        // The next tag has to be a closing one; an element that holds child elements is passed
        // over and the scan goes on inside it.
        if (keyEnd == std::string_view::npos || lt == std::string_view::npos || text.substr(lt, 2) != "</") continue;
        const std::string_view key = tag.substr(keyStart, keyEnd - keyStart);
        const std::string_view content = text.substr(gt + 1, lt - gt - 1);
        if (!key.empty() && key.size() <= kOptionTextLimit && content.size() <= kOptionTextLimit)
            values.insert_or_assign(std::string(key), std::string(content));
        pos = lt;
        if (values.size() >= kOptionKeyLimit) break;
    }
    return values;
}

// Gives the content's start and one past its end, as offsets that setElement can replace directly.
// Empty content gives two equal offsets, which still counts as found.
std::optional<std::pair<std::size_t, std::size_t>> findOptionElement(std::string_view text, std::string_view key) {
    std::string needle;
    needle.reserve(key.size() + 7);
    // The leading blank and both quotes make the match whole: key a is not found in ab or in an
    // attribute whose name merely ends in key.
    needle.append(" key=\"").append(key).append("\"");
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
        const std::size_t lt = text.rfind('<', at);
        const std::size_t gt = text.find('>', at);
        if (lt == std::string_view::npos || gt == std::string_view::npos) continue;
        if (text.substr(lt, 4) != "<Any" || text[gt - 1] == '/') continue;
        const std::size_t close = text.find("</", gt);
        if (close == std::string_view::npos) return std::nullopt;
        return std::pair{gt + 1, close};
    }
    return std::nullopt;
}

bool setOptionElement(std::string& text, std::string_view key, std::string_view value, bool isBoolean) {
    return isBoolean ? setElement(text, key, value, false, "AnyBoolean", "0xcba908e1")
                     : setElement(text, key, value, false, "AnyUint32", "0xeb61e4f7");
}

bool setStringElement(std::string& text, std::string_view key, std::string_view value) {
    // Dots are allowed here, so 1.5 passes, while setOptionElement refuses it.
    return setElement(text, key, value, true, "AnyString", "0x0b8bea18");
}

// Loads the text, lets edit change it, and replaces the file by renaming a finished temporary one
// over it. A false result, from edit or from the file system, leaves the existing file unchanged.
bool rewriteOptionsFile(const fs::path& saveFolder, std::string_view fileName,
                        const std::function<bool(std::string&)>& edit) {
    const fs::path folder = configFolder(saveFolder);
    const fs::path target = folder / fileName;
    std::string text;
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    // Only a file that is truly absent starts from the empty document. Any other failure to
    // look at it (a link loop, a path through a file, no permission) must not replace the
    // player's options with an empty list.
    const bool missing = ec ? ec == std::errc::no_such_file_or_directory : !fs::exists(status);
    if (missing) {
        fs::create_directories(folder, ec);
        text = kEmptyOptionsDocument;
    } else {
        // An error from the status call is still in ec, and skipping file_size keeps it there for
        // the next test.
        const std::uintmax_t size = ec ? 0 : fs::file_size(target, ec);
        if (ec || size > kOptionsFileLimit) {
            log::warnOnce("user options: userProps.xml can't be read, so the options are not saved", __FILE__,
                          __LINE__);
            return false;
        }
        auto read = readWhole(target, size);
        if (!read) return false;
        text = std::move(*read);
    }
    if (!edit(text)) {
        log::warnOnce("user options: userProps.xml has no settings list, so the options are not saved", __FILE__,
                      __LINE__);
        return false;
    }
    // The temporary file lies in the same folder, so the rename stays within one file system.
    fs::path temp = target;
    temp += ".orvane-new";
    {
        // The enclosing block closes the stream before the rename, and trunc discards what a
        // leftover temporary file held.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) return false;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        log::warnOnce("user options: userProps.xml can't be replaced, so the options are not saved", __FILE__,
                      __LINE__);
        return false;
    }
    return true;
}

bool saveUserProps(const fs::path& saveFolder, const OptionChanges& changes) {
    return saveChanges(saveFolder, kUserPropsName, changes);
}

bool saveOrvProps(const fs::path& saveFolder, const OptionChanges& changes) {
    return saveChanges(saveFolder, kOrvanePropsName, changes);
}

bool saveUserString(const fs::path& saveFolder, std::string_view key, std::string_view value) {
    return rewriteOptionsFile(saveFolder, kUserPropsName,
                              [&](std::string& text) { return setStringElement(text, key, value); });
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// A decimal number, plain or with an exponent, optionally negative; no '+' in front, no blanks,
// no hexadecimal, infinity or not-a-number spellings.
bool isDecimalNumber(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    // Digits on both sides of the point are counted together, so .5 and 5. pass but a lone point
    // doesn't.
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == t.size();
}

} // namespace

// A radioOption named Shadows is stored as optionShadows, the same form graphicsRuleValue looks
// up.
std::string Option::propertyKey() const { return kind == OptionKind::radioOption ? "option" + key : key; }

std::string Option::valueText(std::size_t position) const {
    if (position == 0 || position > values.size()) return {};
    const std::string& value = values[position - 1];
    // Boolean radios list numbers but are stored as words: 0 becomes false, every other value
    // true.
    if (kind == OptionKind::radio && isBoolean) return value == "0" ? "false" : "true";
    return value;
}

// The reverse of valueText: the position, counted from 1, of the first value that matches the
// stored text. Boolean radios compare words, the rest compare numbers, so a stored 02 finds the
// value 2.
std::optional<std::size_t> Option::indexOf(std::string_view stored) const {
    if (kind == OptionKind::radio && isBoolean) {
        for (std::size_t i = 1; i <= values.size(); ++i)
            if (valueText(i) == stored) return i;
        return std::nullopt;
    }
    const auto wanted = parseInteger(stored);
    if (!wanted) return std::nullopt;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (parseInteger(values[i]) == wanted) return i + 1;
    return std::nullopt;
}

// Splits the line at its colons and accepts it only when every field is valid: radio:int:speed:1:2
// gives the key speed with the values 1 and 2. Kind and type ignore letter case.
std::optional<Option> readOptionsSchema(std::string_view text) {
    constexpr std::size_t kMaxFields = 19;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Stops one field past the maximum, enough for the count test below to refuse a longer line
    // without splitting all of it.
    while (fields.size() < kMaxFields + 1) {
        const std::size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (fields.size() < 4 || fields.size() > kMaxFields) return std::nullopt;
    Option option;
    if (equalsNoCase(fields[0], "radio")) option.kind = OptionKind::radio;
    else if (equalsNoCase(fields[0], "radiooption")) option.kind = OptionKind::radioOption;
    else if (equalsNoCase(fields[0], "slider")) option.kind = OptionKind::slider;
    else return std::nullopt;
    if (equalsNoCase(fields[1], "bool")) option.isBoolean = true;
    else if (!equalsNoCase(fields[1], "int")) return std::nullopt;
    if (!isPlainText(fields[2], false)) return std::nullopt;
    option.key = fields[2];
    for (std::size_t i = 3; i < fields.size(); ++i) {
        if (!isPlainText(fields[i], false) || !parseInteger(fields[i])) return std::nullopt;
        option.values.emplace_back(fields[i]);
    }
    return option;
}

// Takes whole signed 64-bit decimals only: blanks, a plus sign, trailing characters and overflow
// all give none.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    const std::size_t digitsStart = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digitsStart) return std::nullopt;
    for (std::size_t i = digitsStart; i < text.size(); ++i)
        if (!isDigit(text[i])) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string graphicsRulesText(const fs::path& install) {
    try {
        const auto path = findProductFile(installProducts(install), "Res/Config/Graphics Rules.sgr");
        if (!path) return {};
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(*path, ec);
        if (ec || size > kOptionsFileLimit) return {};
        auto text = readWhole(*path, size);
        return text ? std::move(*text) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

// The words are views into the line, so its text must outlive them. Words past the limit are
// dropped.
std::vector<std::string_view> splitRuleWords(std::string_view line) {
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // The carriage return counts as blank so that CRLF files don't leave it on the last word.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (i < line.size() && words.size() < kRuleWordLimit) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Collects the properties the wanted option sets for the level. With the lines seti hi 3, option
// Shadows, setting $hi, boolProp soft true and end, asking for Shadows at level 3 gives soft =
// true; at level 2 the setting doesn't match and the result is empty.
OptionValues readGraphicsRules(std::string_view rules, std::string_view option, std::int32_t level) {
    OptionValues result;
    std::map<std::string, std::string, std::less<>> variables;
    bool inside = false;
    bool matched = false;
    std::size_t start = 0;
    while (start <= rules.size()) {
        const std::size_t newline = rules.find('\n', start);
        const std::string_view line =
            rules.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        start = newline == std::string_view::npos ? rules.size() + 1 : newline + 1;
        // Outside the wanted option only variables and option boundaries matter: most lines are
        // passed over by their first word alone.
        if (!inside) {
            std::size_t b = 0;
            while (b < line.size() && (line[b] == ' ' || line[b] == '\t' || line[b] == '\r')) ++b;
            const std::string_view rest = line.substr(b);
            if (!rest.starts_with("seti") && !rest.starts_with("option") && !rest.starts_with("end")) continue;
        }
        const auto words = splitRuleWords(line);
        if (words.empty()) continue;
        const std::string_view first = words[0];
        if (first == "seti" && words.size() >= 3) {
            variables.insert_or_assign(std::string(words[1]), std::string(words[2]));
            continue;
        }
        if (first == "option" && words.size() >= 2) {
            inside = words[1] == option;
            matched = false;
            continue;
        }
        if (first == "end") {
            // The first end inside the wanted option finishes the search; later blocks of that
            // name aren't read.
            if (inside) return result;
            continue;
        }
        if (!inside) continue;
        if (first == "setting" && words.size() >= 2) {
            std::string_view value = words[1];
            if (value.starts_with('$')) {
                const auto it = variables.find(value.substr(1));
                // An unknown variable becomes an empty text, which parseInteger refuses, so its
                // setting matches no level.
                value = it == variables.end() ? std::string_view() : std::string_view(it->second);
            }
            // An empty optional never equals a number. Settings that match the same level add to
            // one result, later values replacing earlier ones.
            matched = parseInteger(value) == std::int64_t{level};
            continue;
        }
        if (matched && words.size() >= 3 && first.ends_with("Prop"))
            result.insert_or_assign(std::string(words[1]), std::string(words[2]));
    }
    return result;
}

// Goes from the user's stored level to the rules: optionShadows = 2 selects setting 2 of option
// Shadows, and the property is looked up there.
std::optional<std::string> graphicsRuleValue(const OptionValues& user, std::string_view rules, std::string_view option,
                                             std::string_view property) {
    const auto stored = user.find("option" + std::string(option));
    if (stored == user.end()) return std::nullopt;
    const auto level = parseInteger(stored->second);
    // Checked before the cast to 32 bits, where 4294967297 would otherwise turn into 1 and select
    // a wrong level.
    if (!level || *level < std::numeric_limits<std::int32_t>::min() ||
        *level > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    const OptionValues props = readGraphicsRules(rules, option, static_cast<std::int32_t>(*level));
    const auto it = props.find(std::string(property));
    if (it == props.end()) return std::nullopt;
    return it->second;
}

std::optional<float> floatOption(const OptionValues& values, std::string_view key) {
    const auto it = values.find(std::string(key));
    // The shape test comes first because from_chars also accepts spellings such as inf and nan.
    if (it == values.end() || !isDecimalNumber(it->second)) return std::nullopt;
    const std::string& text = it->second;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // 64 itself passes; 1e2 has a valid shape but is refused here as 100.
    if (!std::isfinite(value) || std::fabs(value) > 64.0) return std::nullopt;
    return static_cast<float>(value);
}

// The slope falls back to 1, while an eave that is absent or refused stays without a value.
PagodaTuning pagodaTuning(const OptionValues& globalProps) {
    PagodaTuning tuning;
    tuning.pagodaSlopeControlY = floatOption(globalProps, "pagodaSlopeControlY").value_or(1.0f);
    tuning.pagodaEaveX = floatOption(globalProps, "pagodaEaveX");
    tuning.pagodaEaveY = floatOption(globalProps, "pagodaEaveY");
    tuning.diagonalPagodaEaveX = floatOption(globalProps, "diagonalPagodaEaveX");
    tuning.diagonalPagodaEaveY = floatOption(globalProps, "diagonalPagodaEaveY");
    return tuning;
}

} // namespace ts2::content

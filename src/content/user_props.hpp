#pragma once
// The player's option files ("userProps.xml", "orvaneProps.xml" in the save folder's Config
// folder, and the install's globalProps.xml). They are never rebuilt from a model: saving edits
// the text of each option's element in place, or inserts a new element before the closing root
// tag, so that unknown elements, comments, order and line endings all survive.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::content {

// The options of one file: key -> the element's raw content (entities not decoded, blanks kept).
using OptionValues = std::map<std::string, std::string>;

struct OptionChange {
    std::string value;
    bool isBoolean = false; // chooses AnyBoolean over AnyUint32 for a key the file lacks
};
using OptionChanges = std::map<std::string, OptionChange>;

inline constexpr std::size_t kOptionsFileLimit = 1048576;
inline constexpr std::size_t kOptionTextLimit = 1024;
inline constexpr std::size_t kOptionKeyLimit = 4096;
inline constexpr std::string_view kUserPropsName = "userProps.xml";
inline constexpr std::string_view kOrvanePropsName = "orvaneProps.xml";
// What a file that doesn't exist yet starts as (89 bytes).
inline constexpr std::string_view kEmptyOptionsDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<cGZPropertySetString>\r\n</cGZPropertySetString>\r\n";

// Empty values when the file is missing, unreadable or larger than 1 MB (that one warns).
OptionValues readOptionsFile(const std::filesystem::path& path);
OptionValues loadUserProps(const std::filesystem::path& saveFolder);
OptionValues loadOrvProps(const std::filesystem::path& saveFolder);
// "true" / "false" exactly; anything else or a missing key gives none.
std::optional<bool> boolOption(const OptionValues& values, std::string_view key);

OptionValues parseOptionsText(std::string_view text);
// The range [first, second) of the key's element content within the text.
std::optional<std::pair<std::size_t, std::size_t>> findOptionElement(std::string_view text, std::string_view key);
// Both true when the text now holds the value; false leaves the text unchanged.
bool setOptionElement(std::string& text, std::string_view key, std::string_view value, bool isBoolean);
bool setStringElement(std::string& text, std::string_view key, std::string_view value);

// Loads Config/<fileName> of the save folder (or the empty document when the file doesn't
// exist), lets the edit change the text and replaces the file through "<fileName>.orvane-new".
// True when the file was replaced.
bool rewriteOptionsFile(const std::filesystem::path& saveFolder, std::string_view fileName,
                        const std::function<bool(std::string&)>& edit);
bool saveUserProps(const std::filesystem::path& saveFolder, const OptionChanges& changes);
bool saveOrvProps(const std::filesystem::path& saveFolder, const OptionChanges& changes);
bool saveUserString(const std::filesystem::path& saveFolder, std::string_view key, std::string_view value);

// --- Options schema: the short texts ("radio:bool:showTips:0:1") by which the options panels
// describe their rows.

enum class OptionKind { radio, radioOption, slider };

struct Option {
    OptionKind kind = OptionKind::radio;
    std::string key;                 // 1..1024 ASCII letters and digits, case kept
    bool isBoolean = false;          // "bool" rather than "int"
    std::vector<std::string> values; // 1..16 non-negative decimal numbers, as written

    // The key the choice is stored under: "option" + key for radioOption rows.
    std::string propertyKey() const;
    // The text stored for the value at the position counted from 1; empty outside the list.
    std::string valueText(std::size_t position) const;
    // The position (from 1) of the value the stored text stands for.
    std::optional<std::size_t> indexOf(std::string_view stored) const;
};

// None for any text that breaks a rule of the schema.
std::optional<Option> readOptionsSchema(std::string_view text);
// An optional '-' and one or more decimal digits, nothing else, within the signed 64-bit range.
std::optional<std::int64_t> parseInteger(std::string_view text);

// --- Graphics rules ("Res/Config/Graphics Rules.sgr"): variables, option blocks, and per-level
// property values.

inline constexpr std::size_t kRuleWordLimit = 8;

// The whole text of the newest product's rules file; empty when there is none, when it is larger
// than 1 MB or when it can't be read.
std::string graphicsRulesText(const std::filesystem::path& install);
// The words of a line before its first '#', split at space, tab and carriage return; at most 8.
std::vector<std::string_view> splitRuleWords(std::string_view line);
// The properties of the option's first block at the level: property name -> value text.
OptionValues readGraphicsRules(std::string_view rules, std::string_view option, std::int32_t level);
// The property's value at the level the player chose for the option ("option" + name in the
// user's options).
std::optional<std::string> graphicsRuleValue(const OptionValues& user, std::string_view rules, std::string_view option,
                                             std::string_view property);

// --- Global properties.

// A plain or exponent decimal number, optionally negative, of magnitude at most 64.
std::optional<float> floatOption(const OptionValues& values, std::string_view key);

struct PagodaTuning {
    float pagodaSlopeControlY = 1.0f;
    std::optional<float> pagodaEaveX;
    std::optional<float> pagodaEaveY;
    std::optional<float> diagonalPagodaEaveX;
    std::optional<float> diagonalPagodaEaveY;
};
PagodaTuning pagodaTuning(const OptionValues& globalProps);

} // namespace ts2::content

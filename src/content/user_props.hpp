#pragma once
// The player's option files ("userProps.xml", "orvaneProps.xml" in the save folder's Config
// folder, and the install's globalProps.xml). They are never rebuilt from a model: saving edits
// the text of each option's element in place, or inserts a new element before the closing root
// tag, so that unknown elements, comments, order and line endings all survive.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

} // namespace ts2::content

#include "content/user_props.hpp"

#include "diagnostics/log.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRootClose = "</cGZPropertySetString>";

bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isPlainText(std::string_view text, bool allowDot) {
    if (text.empty() || text.size() > kOptionTextLimit) return false;
    for (char c : text)
        if (!isAlnum(c) && !(allowDot && c == '.')) return false;
    return true;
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

bool setElement(std::string& text, std::string_view key, std::string_view value, bool allowDot,
                std::string_view elementName, std::string_view typeCode) {
    if (!isPlainText(key, false) || !isPlainText(value, allowDot)) return false;
    if (const auto range = findOptionElement(text, key)) {
        text.replace(range->first, range->second - range->first, value);
        return true;
    }
    if (text.size() < kRootClose.size()) return false;
    const std::size_t close = text.rfind(kRootClose);
    if (close == std::string::npos) return false;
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
        log::warnOnce("user options: " + toUtf8(path.filename()) + " is larger than 1 MB and is left out",
                      __FILE__, __LINE__);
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

std::optional<bool> boolOption(const OptionValues& values, std::string_view key) {
    const auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    if (it->second == "true") return true;
    if (it->second == "false") return false;
    return std::nullopt;
}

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
        pos = gt + 1;
        if (tag.size() <= 5 || tag.back() == '/') continue;
        const std::size_t intro = tag.find(kKeyIntro);
        if (intro == std::string_view::npos) continue;
        const std::size_t keyStart = intro + kKeyIntro.size();
        const std::size_t keyEnd = tag.find('"', keyStart);
        const std::size_t lt = text.find('<', gt + 1);
        if (keyEnd == std::string_view::npos || lt == std::string_view::npos || text.substr(lt, 2) != "</")
            continue;
        const std::string_view key = tag.substr(keyStart, keyEnd - keyStart);
        const std::string_view content = text.substr(gt + 1, lt - gt - 1);
        if (!key.empty() && key.size() <= kOptionTextLimit && content.size() <= kOptionTextLimit)
            values.insert_or_assign(std::string(key), std::string(content));
        pos = lt;
        if (values.size() >= kOptionKeyLimit) break;
    }
    return values;
}

std::optional<std::pair<std::size_t, std::size_t>> findOptionElement(std::string_view text, std::string_view key) {
    std::string needle;
    needle.reserve(key.size() + 7);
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
    return setElement(text, key, value, true, "AnyString", "0x0b8bea18");
}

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
    fs::path temp = target;
    temp += ".orvane-new";
    {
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

} // namespace ts2::content

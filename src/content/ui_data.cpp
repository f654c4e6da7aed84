#include "content/ui_data.hpp"

#include "content/install_products.hpp"
#include "diagnostics/log.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/utf8_path.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

// The folder's child of that name in whatever letter case the copy has; the name itself when no
// entry matches, so that the caller's status test sees the real path and its errors.
fs::path childOf(const fs::path& folder, std::string_view name) {
    fs::path found = platform::childNamed(folder, paths::nameKeyOf(name));
    return found.empty() ? folder / name : found;
}

// The nearest folder named "res" (any case) at or above the package's folder; empty when none.
fs::path resourceFolderOf(const fs::path& package) {
    for (fs::path folder = package.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (paths::nameKey(folder.filename()) == "res") return folder;
        if (folder == folder.parent_path()) break;
    }
    return {};
}

// The package files of one text folder, sorted; none when it isn't a folder.
std::vector<fs::path> textPackagesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    if (!fs::is_directory(folder)) return found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        if (paths::nameKey(entry.path().extension()) != ".package") continue;
        found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Counts what became of the install's user-interface packages.
struct UiPackageTally {
    int found = 0;
    int loaded = 0;
    std::string firstFailure;
};

// Adds one package, or logs why it is left out; true when it went in.
bool addOrLeaveOut(ResourceIndex& index, const fs::path& path, bool isTextPackage, std::string& failure) {
    try {
        std::optional<std::uint32_t> localGroup;
        if (isTextPackage) localGroup = dbpf::instanceOfName(utf8FromPath(path.filename().stem()));
        return index.addPackage(path, localGroup);
    } catch (const std::exception& e) {
        // A copied install may hold names that aren't UTF-8; the log shows them readably.
        failure = fmt::format("{}: {}", validUtf8(toUtf8(path)), e.what());
        log::write(log::Level::warning,
                   fmt::format("user interface: a package that can't be read is left out: {}", failure));
        return false;
    }
}

// The Windows-1252 characters of the bytes 0x80 to 0x9F; the five bytes the code page leaves
// unassigned stand for the control characters of the same number.
constexpr std::array<char16_t, 32> kWindows1252High{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// UTF-8 by structure alone: lead bytes and the count of following bytes, nothing more.
bool isStructurallyUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        if (lead < 0x80) length = 1;
        else if ((lead & 0xE0) == 0xC0) length = 2;
        else if ((lead & 0xF0) == 0xE0) length = 3;
        else if ((lead & 0xF8) == 0xF0) length = 4;
        else return false;
        if (length > text.size() - i) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

void appendUtf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::uint8_t languageUsed(const str::TextList& list, std::uint8_t language) {
    for (const str::Entry& entry : list.entries)
        if (entry.language == language) return language;
    return kFallbackLanguage;
}

} // namespace

std::string validUtf8(std::string_view text) {
    if (text.empty() || isStructurallyUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        appendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t(byte));
    }
    return out;
}

UiData::UiData(const fs::path& install) {
    std::vector<fs::path> resourceFolders;
    UiPackageTally ui;
    for (const InstallProduct& product : installProducts(install)) {
        for (const fs::path& objects : product.objectPackages) {
            const fs::path res = resourceFolderOf(objects);
            if (res.empty()) continue;
            if (std::find(resourceFolders.begin(), resourceFolders.end(), res) != resourceFolders.end()) continue;
            resourceFolders.push_back(res);

            const fs::path uiPackage = childOf(childOf(res, "UI"), "ui.package");
            if (fs::exists(uiPackage)) {
                ++ui.found;
                std::string failure;
                if (addOrLeaveOut(index, uiPackage, false, failure)) ++ui.loaded;
                else if (ui.firstFailure.empty()) ui.firstFailure = failure;
            }
            for (const fs::path& textFolder : {childOf(childOf(res, "StuffPack"), "Text"), childOf(res, "Text")}) {
                for (const fs::path& package : textPackagesIn(textFolder)) {
                    std::string failure;
                    addOrLeaveOut(index, package, true, failure);
                }
            }
        }
    }
    // Without a single interface package the game has no screens to show; a damaged text
    // package or one damaged copy among several only costs what it held.
    if (ui.found > 0 && ui.loaded == 0 && !ui.firstFailure.empty())
        throw std::runtime_error(
            fmt::format("user interface: no user-interface package can be read: {}", ui.firstFailure));
    index.attachDownloads();
}

std::optional<tga::Pixels> UiData::image(std::uint32_t group, std::uint32_t instance) {
    const ResourceIndex::Entry* entry = index.find({kUiPictureType, group, instance, 0});
    if (!entry) return std::nullopt;
    return tga::decodeImage(index.read(*entry), kMaxUiPictureSide);
}

std::optional<std::vector<uiscript::Element>> UiData::uiScript(std::uint32_t group, std::uint32_t instance) {
    const ResourceIndex::Entry* entry = index.find({kUiScriptType, group, instance, 0});
    if (!entry) return std::nullopt;
    return uiscript::parse(index.read(*entry));
}

const str::TextList* UiData::textList(std::uint32_t group, std::uint32_t instance) {
    const ResourceIndex::Entry* entry = index.find({kTextListType, group, instance, 0});
    if (!entry) return nullptr;
    const std::uint64_t key = (std::uint64_t(group) << 32) | instance;
    if (const auto it = textLists.find(key); it != textLists.end()) return &it->second;
    str::TextList list = str::readTextList(index.read(*entry));
    return &textLists.emplace(key, std::move(list)).first->second;
}

std::string UiData::text(std::uint32_t group, std::uint32_t instanceAndNumber, std::uint8_t language) {
    const std::uint32_t number = instanceAndNumber & 0xFFFF;
    if (number == 0) return {};
    const str::TextList* list = textList(group, instanceAndNumber >> 16);
    if (!list) return {};
    const std::uint8_t used = languageUsed(*list, language);
    std::uint32_t seen = 0;
    for (const str::Entry& entry : list->entries)
        if (entry.language == used && ++seen == number) return validUtf8(entry.text);
    return {};
}

std::vector<std::string> UiData::texts(std::uint32_t group, std::uint32_t instance, std::uint8_t language) {
    std::vector<std::string> out;
    const str::TextList* list = textList(group, instance);
    if (!list) return out;
    const std::uint8_t used = languageUsed(*list, language);
    for (const str::Entry& entry : list->entries)
        if (entry.language == used) out.push_back(validUtf8(entry.text));
    return out;
}

std::vector<std::vector<std::string>> UiData::textsByLanguage(std::uint32_t group, std::uint32_t instance) {
    std::vector<std::vector<std::string>> out;
    const str::TextList* list = textList(group, instance);
    if (!list) return out;
    for (const str::Entry& entry : list->entries) {
        if (entry.language == 0) continue;
        if (out.size() < entry.language) out.resize(entry.language);
        out[entry.language - 1].push_back(entry.text);
    }
    return out;
}

} // namespace ts2::content

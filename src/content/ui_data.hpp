#pragma once
// The game's own user-interface material: its interface scripts, the pictures they name and the
// text lists that captions, messages and tips come from. One index over every product's
// user-interface package and text packages, the save folder's Downloads on top, and a cache of
// the text lists read so far. Used from the main thread only.

#include "content/resource_index.hpp"
#include "formats/text_list.hpp"
#include "formats/tga.hpp"
#include "formats/ui_script.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ts2::content {

inline constexpr std::uint32_t kUiPictureType = 0x856DDBAC;
inline constexpr std::uint32_t kUiScriptType = 0;
inline constexpr std::uint32_t kTextListType = 0x53545223; // "STR#"
// The language whose texts stand in for a language a list doesn't have.
inline constexpr std::uint8_t kFallbackLanguage = 1;
// The largest width or height of an interface picture.
inline constexpr std::uint32_t kMaxUiPictureSide = 16384;

class UiData {
public:
    // Indexes the install's user-interface and text packages, later products over earlier ones,
    // and attaches the Downloads set. A package that can't be read is logged and left out; throws
    // when the install has user-interface packages and none of them can be read, and passes on
    // file-system errors and those of the install's product scan.
    explicit UiData(const std::filesystem::path& install);

    // The picture, decoded; empty when it is missing or can't be decoded.
    std::optional<tga::Pixels> image(std::uint32_t group, std::uint32_t instance);
    // The script's elements; empty when it is missing. A script that doesn't parse throws.
    std::optional<std::vector<uiscript::Element>> uiScript(std::uint32_t group, std::uint32_t instance);

    // One text: the upper 16 bits of instanceAndNumber are the list's instance, the lower 16 the
    // text's number counted from 1 among the texts of the language (or of the fallback language
    // when the list has none of it). Empty when the list or the text is missing.
    std::string text(std::uint32_t group, std::uint32_t instanceAndNumber, std::uint8_t language);
    // Every text of the language (or of the fallback language) in list order.
    std::vector<std::string> texts(std::uint32_t group, std::uint32_t instance, std::uint8_t language);
    // The texts as stored, grouped by language: inner list c - 1 holds language c; language 0 is
    // left out.
    std::vector<std::vector<std::string>> textsByLanguage(std::uint32_t group, std::uint32_t instance);

    // The three text calls pass on the text list reader's errors; a list that failed is read
    // again next time.

    ResourceIndex index;
    // Every text list read so far, keyed by group << 32 | instance.
    std::unordered_map<std::uint64_t, str::TextList> textLists;

private:
    // The list, read on first use; null when the index doesn't have it.
    const str::TextList* textList(std::uint32_t group, std::uint32_t instance);
};

// The text itself when it is UTF-8 by structure, else the text read as Windows-1252, as UTF-8.
std::string validUtf8(std::string_view text);

} // namespace ts2::content

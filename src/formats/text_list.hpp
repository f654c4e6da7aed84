#pragma once
// Text lists (STR#): a named list of texts, each with a language code and, in
// newer formats, a description. Four stored formats are read; the writer
// always writes the newest, 0xFFFD.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::str {

inline constexpr std::uint16_t kFormatCounted = 0;    // length-prefixed texts
inline constexpr std::uint16_t kFormatTexts = 0xFFFF; // zero-terminated texts
inline constexpr std::uint16_t kFormatDescribed = 0xFFFE;
inline constexpr std::uint16_t kFormatLanguages = 0xFFFD; // the newest

struct Entry {
    std::uint8_t language = 1;
    std::string text; // bytes as stored (the game stores UTF-8)
    std::string description;
};

struct TextList {
    std::string name;
    std::uint16_t format = kFormatCounted;
    bool formatKnown = true;
    std::vector<Entry> entries;
};

// Throws std::runtime_error ("STR#: ..." or the byte reader's texts) on bad data.
TextList readTextList(std::span<const std::byte> bytes);

// The entries of one language in file order; valid while the list lives.
std::vector<const Entry*> entriesOfLanguage(const TextList& list, std::uint8_t language);

// The resource's bytes in format 0xFFFD; throws when the game could not read them back.
std::vector<std::byte> writeTextList(const TextList& list);
void writeText(std::vector<std::byte>& out, std::string_view text);

[[noreturn]] void fail(std::string_view detail);

} // namespace ts2::str

#pragma once
// User-interface scripts: plain text of LEGACY window tags with attributes,
// nested through CHILDREN blocks, parsed into a tree of elements.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::uiscript {

// Deepest CHILDREN nesting a script may have.
inline constexpr std::size_t kMaxNesting = 64;

struct Element {
    std::vector<std::pair<std::string, std::string>> attributes; // script order; names may repeat
    std::vector<Element> children;

    // Accessors look at the first attribute of a name and never fail.
    std::optional<std::string_view> attribute(std::string_view name) const;
    std::string text(std::string_view name) const;
    bool flag(std::string_view name) const;
    std::optional<std::uint32_t> number(std::string_view name) const;
    std::vector<std::int64_t> numbers(std::string_view name) const;
};

// The top-level elements; throws std::runtime_error ("ui script: ...").
std::vector<Element> parse(std::span<const std::byte> script);

// Base 10 or 16 ("0x" forces 16), optional "-", blanks around allowed.
std::optional<std::int64_t> parseInteger(std::string_view text, int base);

} // namespace ts2::uiscript

#pragma once
// Want trees: the XML documents of nested wantNode elements that describe the
// wants and fears a Sim can roll. Read by a small scanner for the subset of XML
// these documents use; it takes values raw and never fails on odd input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::want_trees {

struct Ad {
    std::int32_t weight = 0;
    bool superZero = false;
    std::vector<std::string> bools; // at most 32
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t index = 0;
};

// Ad slots in the order of their keys.
inline constexpr std::array<std::string_view, 7> kAdKeys{"age",          "aspiration",      "mood",      "personality",
                                                         "relationship", "aspirationScore", "personData"};

struct Tree {
    std::int32_t wantId = 0;
    std::int32_t id = 0;
    bool visible = false;
    bool regeneration = false;
    std::int32_t lifetime = 0;
    std::int32_t objectField = 0;
    std::int32_t integerField = 0;
    bool inheritSubject = false;
    std::int32_t minScore = 0;
    std::int32_t maxScore = 0;
    std::optional<std::int32_t> scoreOverride;
    std::array<Ad, 7> ads{};
    std::int32_t parent = -1;            // index of the enclosing node, -1 for the root
    std::vector<std::uint32_t> children; // indexes of the nodes directly inside
};

struct TreeFile {
    std::int32_t id = 0;
    std::string folder;
    std::vector<Tree> trees; // every node in document order
};

TreeFile readTrees(std::span<const std::byte> bytes);

// The raw value of a tag's attribute; empty when absent or unterminated.
std::optional<std::string_view> attributeValue(std::string_view tag, std::string_view name);
// Decimal or 0x-hexadecimal with an optional '-'; magnitude at most 0xFFFFFFFF.
std::optional<std::int64_t> parseNumber(std::string_view text);
void setField(Tree& node, std::string_view key, std::string_view value);
std::string_view trim(std::string_view text);

} // namespace ts2::want_trees

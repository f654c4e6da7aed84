#pragma once
// An inventory as the game stores and the simulation keeps it: two lists of tokens, each token naming an
// object definition by its GUID with flags, a category, the link to an archived object
// and free 16-bit properties.

#include <cstdint>
#include <vector>

namespace ts2 {

struct InventoryToken {
    std::uint32_t guid = 0;
    std::uint16_t flags = 0; // 1 visible, 2 memory, 4 marked for deletion, 8 shopping
    std::uint16_t category = 0;
    std::uint32_t objectLink = 0; // number of the object archive of the token's object; 0 none
    std::uint16_t skipMark = 0;
    std::vector<std::int16_t> properties;
    friend bool operator==(const InventoryToken&, const InventoryToken&) = default;
};

struct Inventory {
    std::uint32_t listsVersion = 0;
    std::vector<InventoryToken> firstTokens;  // counted tokens
    std::vector<InventoryToken> secondTokens; // singular tokens
    friend bool operator==(const Inventory&, const Inventory&) = default;
};

} // namespace ts2

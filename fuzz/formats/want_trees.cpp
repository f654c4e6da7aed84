/*
 * Reads arbitrary bytes as want trees and traps if the links between them or their sizes break the
 * rules below.
 */
#include "formats/want_trees.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = ts2::want_trees::readTrees({reinterpret_cast<const std::byte*>(data), size});
    // Parents and children must describe the same tree.
    for (std::size_t i = 0; i < file.trees.size(); ++i) {
        const auto& t = file.trees[i];
        // A parent must come earlier in the list, which rules out cycles; tree 0 can therefore
        // only have a negative parent.
        if (t.parent >= static_cast<std::int32_t>(i)) __builtin_trap();
        for (auto c : t.children)
            if (c >= file.trees.size() || file.trees[c].parent != static_cast<std::int32_t>(i)) __builtin_trap();
        for (const auto& ad : t.ads)
            if (ad.bools.size() > 32) __builtin_trap();
    }
    if (file.trees.size() > 4096) __builtin_trap();
    return 0;
}

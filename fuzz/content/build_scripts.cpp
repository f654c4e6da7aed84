/*
 * Feeds the input as one text to the build script readers, which all fill a single catalog, then
 * traps if the catalog breaks a rule: lists stay within their limits, deck entries are numbered in
 * order, and no fence arch, fence or brush repeats.
 */
#include "content/build_scripts.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    namespace tc = ts2::content;
    tc::BuildCatalog c;
    // Twice, as two products would: ids met again must stay unique.
    for (int round = 0; round < 2; ++round) {
        tc::readPatternScript(c, text, false);
        tc::readPatternScript(c, text, true);
        tc::readWallsScript(c, text);
        tc::readRoofPatternsScript(c, text);
        tc::readFenceArchesScript(c, text);
        tc::readFencesScript(c, text);
        tc::readDeckFoundationsScript(c, text);
        tc::readFireplacesScript(c, text);
        tc::readModularStairsScript(c, text);
        tc::readDeckCatalogScript(c, text);
        tc::readUserToolProxiesScript(c, text);
        tc::readSculptBrushesScript(c, text);
    }
    for (const auto& [id, wall] : c.wallStyles)
        if (wall.catalogEntries.size() > tc::kMaxWallCatalogEntries) __builtin_trap();
    if (c.deckCatalogEntries.size() > tc::kMaxDeckCatalogEntries) __builtin_trap();
    // Numbering must run on through both rounds: if the first leaves 3 entries, the next one added
    // must have position 3.
    for (std::size_t i = 0; i < c.deckCatalogEntries.size(); ++i)
        if (c.deckCatalogEntries[i].position != i) __builtin_trap();
    // An arch has to be unique in the list and also present in fenceArchIds, so the two must be
    // filled together.
    std::set<std::uint32_t> arches;
    for (const auto& a : c.fenceArches)
        if (!arches.insert(a.id).second || !c.fenceArchIds.contains(a.id)) __builtin_trap();
    std::set<std::uint32_t> fences;
    for (const auto& f : c.fences)
        if (!fences.insert(f.id).second) __builtin_trap();
    std::set<std::string> brushes;
    for (const auto& b : c.sculptBrushes)
        if (!brushes.insert(b.name).second) __builtin_trap();
    return 0;
}

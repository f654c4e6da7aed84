#pragma once
// Catalog bins: the bins of the install's bin packages and of the Downloads folder, and the bin
// index entries that put a catalog part or overlay into a bin with a sort position and an icon;
// for the Change Appearance choices, the parts of one bin type in display order and the ones that
// suit a Sim.

#include "formats/resource_key.hpp"
#include "scene/outfit_catalog.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {
class ResourceIndex;
}

namespace ts2::scene {

inline constexpr std::uint32_t kBinType = 0x6C4F359D;
inline constexpr std::uint32_t kBinIndexEntryType = 0x0C560F39;

struct CatalogBin {
    dbpf::ResourceKey key;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::int32_t sortIndex = 0;
};

struct BinIndexEntry {
    dbpf::ResourceKey object;
    dbpf::ResourceKey bin;
    std::int32_t sortIndex = 0;
    std::optional<dbpf::ResourceKey> icon;
};

struct CatalogBins {
    std::vector<CatalogBin> bins;
    // One list per bin package, in package order, and one for the Downloads folder.
    std::vector<std::vector<BinIndexEntry>> binIndexLists;
};

struct BinnedPart {
    const CatalogPart* part = nullptr;
    std::optional<dbpf::ResourceKey> icon;
};

struct PartChoiceFilter {
    std::uint32_t age = 0, gender = 0, species = 0, kinds = 0, category = 0;
    std::optional<std::string> hairTone;
    bool allowFlagged = false;
};

struct OverlayChoiceFilter {
    std::uint32_t age = 0, gender = 0, species = 0;
    std::optional<std::string> hairTone;
};

// The bits of a bin's "type" text (exact); 0 for a text the game does not know.
std::uint32_t binTypeBits(std::string_view text);
CatalogBins loadCatalogBins(const std::vector<std::filesystem::path>& packages);
void readBinPackage(content::ResourceIndex& index, CatalogBins& bins);
std::optional<BinIndexEntry> readBinIndexEntry(const std::map<std::string, std::string>& properties,
                                               const std::vector<dbpf::ResourceKey>& references);
std::int32_t signedValue(const std::map<std::string, std::string>& properties, const std::string& key);
// The eight default bins, then the packages' own bins not repeating a group and instance, by sort
// index.
std::vector<CatalogBin> binList(const CatalogBins& bins);
std::vector<BinnedPart> binnedParts(const CatalogBins& bins, const OutfitCatalog& catalog, std::uint32_t binType);
std::vector<const CatalogPart*> binnedPartPointers(const CatalogBins& bins, const OutfitCatalog& catalog,
                                                   std::uint32_t binType);
std::vector<const CatalogPart*> partChoices(const std::vector<const CatalogPart*>& parts,
                                            const PartChoiceFilter& filter);
std::vector<const CatalogPart*> overlayChoices(const std::vector<const CatalogPart*>& parts,
                                               const OverlayChoiceFilter& filter);

inline std::vector<BinnedPart> catalogBinEntries(const CatalogBins& bins, const OutfitCatalog& catalog,
                                                 std::uint32_t binType) {
    return binnedParts(bins, catalog, binType);
}
inline std::vector<const CatalogPart*> fittingParts(const std::vector<const CatalogPart*>& parts,
                                                    const PartChoiceFilter& filter) {
    return partChoices(parts, filter);
}
inline std::vector<const CatalogPart*> fittingOverlays(const std::vector<const CatalogPart*>& parts,
                                                       const OverlayChoiceFilter& filter) {
    return overlayChoices(parts, filter);
}

} // namespace ts2::scene

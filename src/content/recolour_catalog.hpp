#pragma once
// The recolours the installed game offers for each (model, subset) pair of its objects, read
// from the material catalogs ("Catalog/Materials" of each product) and grouped into families.

#include "content/install_products.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ts2::content {

inline constexpr std::uint32_t kMaterialOverrideType = 0x4C697E5A;

class RecolourCatalog {
public:
    struct Entry {
        std::string modelName;
        std::string subsetName;
        std::string name;   // the material's name
        std::string family; // lower-cased
        std::uint32_t instance = 0;
        std::uint32_t materialStateFlags = 0;
        bool defaultMaterial = false;
        std::uint32_t objectGUID = 0;
    };
    struct Choice {
        std::string modelName;
        std::string subsetName;
        std::string name;
        std::string family;
        friend bool operator==(const Choice&, const Choice&) = default;
    };
    // The choices for one part, one per family.
    struct PartChoices {
        std::string subset; // lower-cased
        std::vector<Choice> choices;
        std::size_t defaultChoice = 0;
    };
    struct ModelPart {
        std::string subsetName;
        std::string modelName;
        std::uint32_t objectGUID = 0;
    };

    RecolourCatalog() = default;
    // Reads every product's material catalogs; a catalog package that can't be read is left out
    // with a warning. Throws when the products' object packages can't be listed.
    explicit RecolourCatalog(const std::vector<InstallProduct>& products);

    // The first entry of the model whose subset and name match ignoring case; null when none.
    const Entry* find(std::string_view modelName, std::string_view subsetName, std::string_view name) const;
    // The model's entries of the family (compared lower-cased), in catalog order.
    std::vector<const Entry*> materialsOf(std::string_view modelName, std::string_view family) const;
    std::vector<const Entry*> modelEntries(std::string_view modelName) const;
    // The entries of the object GUID; every entry for GUID 0.
    std::vector<const Entry*> entriesOfObject(std::uint32_t guid) const;
    // At most one record per part, in part order; parts that no entry fits get none.
    std::vector<PartChoices> recoloursFor(const std::vector<ModelPart>& parts) const;

    // The name lower-cased without a trailing "_cres" (a name of only "_cres" keeps it).
    static std::string modelKey(std::string_view modelName);

    std::vector<Entry> entries;
    std::unordered_map<std::string, std::vector<std::size_t>> byModel;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> byGuid;

private:
    void add(Entry entry);
};

} // namespace ts2::content

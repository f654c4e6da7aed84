#pragma once
// The skin, hair and eye colour families the installed game ships ("Catalog/Skins" of each
// product), each with the "genetic" value that decides what children inherit.

#include "content/install_products.hpp"
#include "content/object_scripts.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

inline constexpr std::uint32_t kSkinToneType = 0x4C158081;
inline constexpr std::uint32_t kHairToneType = 0x8C1580B5;
inline constexpr std::uint32_t kEyeColourType = 0x2C1FD8A1;

struct GeneticsCatalog {
    struct Entry {
        std::string family; // lower-cased
        float genetic = 0.0f;
    };

    GeneticsCatalog() = default;
    // Reads every product's skin catalogs; the first entry read for a family wins. A catalog
    // package is read up to its first entry that can't be read; the rest of it is left out with a
    // warning. Throws when the products' object packages can't be listed.
    explicit GeneticsCatalog(const std::vector<InstallProduct>& products);

    // The list's first entry whose family is the lower-cased name; null when none.
    static const Entry* find(const std::vector<Entry>& list, std::string_view name);

    std::vector<Entry> skinColors;
    std::vector<Entry> hairColors;
    std::vector<Entry> eyeColors;
};

} // namespace ts2::content

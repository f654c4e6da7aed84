#pragma once
// Fake installs for the catalog tests: products whose Res folders hold object packages and
// catalog folders of property-set packages.

#include "content/content_test_support.hpp"
#include "content/install_products.hpp"
#include "formats/property_set.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ts2::test {

using Properties = std::vector<std::pair<std::string, std::string>>;

// An XML property set of string values.
inline std::string propertyXml(const Properties& properties) {
    propertyset::PropertySet set;
    for (const auto& [key, text] : properties) {
        propertyset::Entry e;
        e.type = propertyset::kAnyString;
        e.key = key;
        e.text = text;
        set.entries.push_back(std::move(e));
    }
    const auto bytes = propertyset::writeXml(set);
    return textOf(bytes);
}

// Binary property set bytes that end inside their first entry: every reader fails on them.
inline std::string brokenPropertySet() { return std::string("\xE0\x50\xE7\xCB\x01\x00\x05\x00\x00\x00", 10); }

// A product numbered `number` whose Res folder lies at root/<folder>/TSData/Res, with an empty
// objects.package in Res/Objects.
inline content::InstallProduct fakeProduct(const std::filesystem::path& root, const std::string& folder,
                                           std::int32_t number) {
    content::InstallProduct product;
    product.code = "?";
    product.name = folder;
    product.number = number;
    const auto objects = root / folder / "TSData" / "Res" / "Objects" / "objects.package";
    writePackage(objects, {});
    product.objectPackages.push_back(objects);
    return product;
}

inline std::filesystem::path resOf(const content::InstallProduct& product) {
    return product.objectPackages.front().parent_path().parent_path();
}

} // namespace ts2::test

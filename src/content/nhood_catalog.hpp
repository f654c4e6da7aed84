#pragma once
// The neighborhood object catalogs ("Catalog/CANHObjects" of each product): for every GUID that
// a neighborhood's plants, decorations and effects name, the model to draw and its sort text.

#include "content/install_products.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

inline constexpr std::uint32_t kNeighborhoodObjectType = 0x6D619378;

struct NeighborhoodObject {
    std::string modelName; // "modelname", as written
    std::string sort;      // "sort", as written
};

using NeighborhoodObjects = std::map<std::uint32_t, NeighborhoodObject>;

// Products by number (later ones win for a GUID), each catalog folder once. Broken entries and
// packages are left out with a warning.
NeighborhoodObjects readNeighborhoodObjects(std::vector<InstallProduct> products);

// A GUID text as the catalogs write it: decimal digits after optional white space and sign (a
// minus negates modulo 2^32), up to the first other character. Throws std::runtime_error
// "invalid stoul argument" without digits and "stoul argument out of range" past 32 bits.
std::uint32_t guidOfText(std::string_view text);

} // namespace ts2::content

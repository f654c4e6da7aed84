#pragma once
// The build catalog the wall editor reads is the one read from the install's catalog
// scripts; this header adds the fence entries the fence catalog starts from.

#include "content/build_scripts.hpp"

#include <cstdint>
#include <string>

namespace ts2::content {

// One fence or half wall of the build catalog scripts, as the fence catalog takes it.
struct CatalogFence {
    std::uint32_t guid = 0;
    std::string name;
    std::string description;
    int price = 0;
    bool shown = false;
};

} // namespace ts2::content

#pragma once
// An object's design (recolour) choices: the recolour options it wears, or that are to be put on it.

#include "content/recolour_catalog.hpp"

#include <vector>

namespace app {

using DesignChoices = std::vector<ts2::content::RecolourCatalog::Choice>;

} // namespace app

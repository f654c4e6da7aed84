#pragma once
// The recolours the player gave the model parts of a saved lot's objects, applied again when
// the lot's simulation is built.

#include "content/lot.hpp"
#include "content/recolour_catalog.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ts2::sim {

class CodeSource;
class World;
struct SimObject;

void applySavedRecolours(const content::Lot& lot, CodeSource& code, World& world,
                         const content::RecolourCatalog& recolours);
// False when the catalog does not know the triple.
bool applyRecolour(CodeSource& code, SimObject& object, const content::RecolourCatalog& recolours,
                   const std::string& model, const std::string& subset, const std::string& material);
// The index of the object's material string that a recolour of that model part replaces.
std::optional<std::size_t> materialSlotOf(std::span<const std::string> strings, std::string_view model,
                                          std::string_view subset, std::string_view material);

} // namespace ts2::sim

#pragma once
// The viewer's line of what a lot needs and the install lacks.

#include "sim/save/saved_lot.hpp"

#include <set>
#include <string>
#include <vector>

namespace app {

// One line: the count and the first names of the objects refused for having no definition
// ("no definition for 0x39CCF441 Mailbox"), of the missing wall coverings and of the missing
// models (each model once); empty when the install lacks nothing of these.
std::string missingContentLine(const std::vector<ts2::sim::ObjectRefusal>& refusals,
                               const std::set<std::string>& coverings, const std::vector<std::string>& models);

} // namespace app

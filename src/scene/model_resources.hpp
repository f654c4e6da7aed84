#pragma once
// What of a model the install lacks: the resources a model is read through, its resource node,
// shapes, mesh nodes, meshes and materials, looked up as the scene builder does, each one that is
// missing or can't be read named in a line.

#include "scene/assets.hpp"

#include <string>
#include <vector>

namespace ts2::scene {

// One line per missing or unreadable resource of the model ("no resource node chair_cres",
// "no shape 0x1C0532FA:0x00000000:0x12345678 (linked from chair_cres)", "no mesh node ...", "no mesh ...",
// "no material chair_seat_txmt"); empty when the install holds all of it.
std::vector<std::string> missingModelResources(Assets& assets, const std::string& model);

} // namespace ts2::scene

#pragma once
// The face of a baby born on the lot as it is shown: the game's base baby face reshaped from its two
// parents' face shapes when the face mesh is built, through a mesh edit that lot life keeps with the
// newborn's look. The face regions and face pairs it blends by are loaded the first time an edit
// runs and shared by every newborn of the same owner.

#include "formats/faceshape.hpp"
#include "scene/newborn_face_shape.hpp"
#include "scene/outfit_catalog.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene {

class Assets;

// The region masks and face pairs of the newborns of one owner. Filled without a lock, the first
// time one of its edits runs: the edits sharing one record must not run at the same time.
struct NewbornFaceData {
    std::optional<std::map<std::string, std::vector<MaskPoint>>> regionMasks; // engaged once loaded
    std::vector<FacePair> pairs;
};

// The newborn's face edit. The assets are kept by reference and must outlive the edit; a null
// record gives the edit one of its own. Nothing is read until the edit runs.
MeshEdit newbornFaceEdit(Assets& assets, std::shared_ptr<NewbornFaceData> data, std::string name,
                         std::optional<faceshape::FaceShape> first, std::optional<faceshape::FaceShape> second,
                         RegionParents regionParents);

// The mask points of the game's face regions of an age (flags), by region name: the first
// readable region set of each name in the skins' order.
std::map<std::string, std::vector<MaskPoint>> faceRegionMasks(Assets& assets, std::uint32_t ageFlags);
// The pairs of the first face record of the skins that holds any.
std::vector<FacePair> facePairs(Assets& assets);

} // namespace ts2::scene

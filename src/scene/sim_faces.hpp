#pragma once
// The faces of Sims made or born on the lot, as their new character files take them: the faces
// found and computed the game's way (newborn_face_shape), a parent's face shape, the face blends
// (face_blend) and the fitting of mesh overlays (facial hair, glasses) to a face (overlay_fitting).

#include "content/face_ages.hpp"
#include "content/face_parts.hpp"
#include "formats/faceshape.hpp"
#include "formats/resource_key.hpp"
#include "scene/baby_bodies.hpp"
#include "scene/face_blend.hpp"
#include "scene/newborn_face_shape.hpp"
#include "scene/outfit_catalog.hpp"
#include "scene/overlay_fitting.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::scene {

class Assets;

// The face shape of a parent's character file (resource {0xCCCEF852, 0xFFFFFFFF, 1, 0}); a file
// or resource that can't be read is logged and gives nothing.
std::optional<faceshape::FaceShape> parentFaceShape(const std::filesystem::path& characterFile);

using FaceOverlay = content::FaceOverlay;
using content::ageFlagOfIndex;

} // namespace ts2::scene

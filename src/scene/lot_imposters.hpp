#pragma once
// The ready-made imposter every lot package carries (textured wall, slice, roof and ground
// meshes and the lot's larger objects), read from the package and put into a painted terrain at
// the lot's place in the neighborhood, tagged with the lot's id; and the merge of one lot drawn
// anew into the shown neighborhood's terrain.

#include "formats/lot_description.hpp"
#include "scene/imposter_cache.hpp"
#include "scene/imposter_parts.hpp"
#include "scene/painted_terrain.hpp"
#include "scene/transform.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ts2::dbpf {
class Package;
}
namespace ts2::content {
struct Lot;
}

namespace ts2::scene {

// A lot's imposter as its package stores it: the mesh's name up to and including its first "!"
// (texture resources are named prefix + texture name + "_txtr"), and its groups in the order of
// the imposter shape's parts.
struct ImposterMeshes {
    std::string prefix;
    std::vector<ImposterGroup> groups;
};

// One of the larger objects the imposter lists: its model (lower case, without "_cres"), its
// design modes (value, name) and its placement in the neighborhood.
struct ImposterObject {
    std::string name;
    std::vector<std::pair<std::string, std::string>> designModes;
    Transform placement;
};

inline constexpr std::size_t kMostImposterObjects = 4096;

// Empty without an imposter mesh or shape; one broken entry costs only that entry (a line in the
// warnings). A material read a second time for a part is not guarded.
std::optional<ImposterMeshes> imposterMeshes(dbpf::Package& package, std::vector<std::string>& warnings);
std::vector<ImposterObject> imposterObjects(dbpf::Package& package, std::vector<std::string>& warnings);

// Puts the lot's imposter into `target` at the lot's place: false when the package has none
// (nothing added), true otherwise even when no group could be added. `highest` is raised to every
// placed vertex above it; `pictures` replaces the package's textures; `objects` receives the lot's
// imposter objects. Opening the package is not guarded.
bool addLotImposter(PaintedTerrain& target, const std::filesystem::path& lotPackage, const lotdesc::LotDescription& lot,
                    float heightOffset, std::vector<std::string>& warnings, float* highest,
                    const ImposterPictures* pictures, std::vector<ImposterObject>* objects);

// Lays a ground group onto the lot's own ground heights (and 0.1 below its water where the water
// stands higher), on a grid of whole tiles; left as it is when the group or the lot doesn't fit.
void fitImposterTerrain(ImposterGroup& group, const content::Lot& lot);

// The quarter turns the lot is placed in: (orientation - rotation) mod 4.
int lotQuarterTurns(const lotdesc::LotDescription& lot);
// The lot's corner in world units for its quarter turns: (x, y) plus the corner offset, times 10.
std::array<float, 2> lotOrigin(const lotdesc::LotDescription& lot);

// The imposter tint kept on a mesh: red, green and blue in values[0], values[1] and value, as
// 0..255; and read back.
void setImposterTint(ImposterPlacement& mesh, const std::array<float, 3>& tint);
std::array<float, 3> imposterTint(const ImposterPlacement& mesh);

} // namespace ts2::scene

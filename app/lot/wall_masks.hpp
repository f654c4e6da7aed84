#pragma once
// Doors and windows cut their walls: the wall mask textures that objects standing in walls put on
// the wall sides they cover, and the door and window points the wall drawing opens the walls at,
// kept up to date while objects move, are bought or sold, without building the lot scene again.

#include "scene/lot_scene.hpp"
#include "scene/wall_masks.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::content {
struct Lot;
}
namespace ts2::scene {
struct Scene;
}
namespace ts2::sim {
class World;
}

namespace app {

// What the masks of the entered lot were made from on the last refresh.
struct WallMaskState {
    // The wall masks of the install's models, made on the first refresh of a lot.
    std::shared_ptr<const ts2::scene::WallMasksByModel> textures;
    // The walls whose sides carry an object's masks, by object id.
    struct Masked {
        std::size_t instance = 0;
        std::string model; // lower-cased
        std::vector<std::int32_t> walls;
        friend bool operator==(const Masked&, const Masked&) = default;
    };
    std::map<std::int32_t, Masked> masked;
    // The door and window points the walls were last drawn with.
    std::optional<std::vector<ts2::scene::lotscene::WallObjectPoint>> points;
};

// The door and window points of the world's objects: every object placed on the lot and not
// removed, other than the held one, whose definition type is 8 or 9, one point per wall side of
// its placement flags.
std::vector<ts2::scene::lotscene::WallObjectPoint>
doorAndWindowPoints(const ts2::content::Lot& lot, const ts2::sim::World& world, std::int16_t heldObject);

// Brings the scene's wall masks and the door and window points in line with where the objects
// stand now. `objectState` tells of a scene instance whether its object is shown (true), kept
// hidden for undo (false) or unknown (none); the held object (0 for none) masks nothing. The
// state's textures must be set. Works on a copy of the scene's walls and installs it only when a
// mask or a point changed; true then, and the walls want drawing again.
bool refreshWallMasks(WallMaskState& state, ts2::scene::Scene& scene, const ts2::content::Lot& lot,
                      const ts2::sim::World& world,
                      const std::function<std::optional<bool>(std::size_t instance)>& objectState,
                      std::int16_t heldObject);

} // namespace app

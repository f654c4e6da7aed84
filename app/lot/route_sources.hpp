#pragma once
// Route data read from the game's 3D resources: each model's footprint value, ground bounds and
// named bones, and the bounds of fence posts. The lot's own models are read once on the
// lot-loading job into a shared table; anything asked for later is read on demand and cached by
// the route sources that the lot simulation holds.

#include "sim/route/route_model.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ts2::content {
struct Lot;
}
namespace ts2::scene {
class Assets;
}
namespace ts2::sim {
class LotSimulation;
}

namespace app {

struct RouteModelTable {
    std::map<std::string, ts2::sim::RouteModel> models;                     // by the lot record's model name
    std::map<std::uint32_t, std::optional<ts2::sim::RouteRect>> postBounds; // by fence GUID; empty stored too
};

std::string lowercase(std::string text);

// The x/y extent of a model's full-detail geometry; none without any vertex.
std::optional<ts2::sim::RouteRect> modelRouteBounds(ts2::scene::Assets& assets, const std::string& name);
// The bounds of a blocking fence's post model; none for a fence that may be walked over or is unknown.
std::optional<ts2::sim::RouteRect> fencePostRouteBounds(ts2::scene::Assets& assets, std::uint32_t guid);
// A model's footprint value, bounds, bones and node tree; what a damaged resource prevents stays empty.
ts2::sim::RouteModel buildRouteModel(ts2::scene::Assets& assets, const std::string& name);

// The route models of every model the lot's object records name and the post bounds of its fences.
// A damaged model or fence counts as missing (one warning each).
std::shared_ptr<RouteModelTable> makeRouteModelTable(ts2::scene::Assets& assets, const ts2::content::Lot& lot);
// The same for a lot still to be read from its package.
std::shared_ptr<RouteModelTable> makeRouteModelTable(ts2::scene::Assets& assets,
                                                     const std::filesystem::path& lotPackage);

// Sources over the table (null: an empty one) and the assets, which must outlive them.
ts2::sim::RouteSources routeSources(ts2::scene::Assets& assets, std::shared_ptr<const RouteModelTable> table);

// Lot life's step once a lot's simulation is built: the sources over the lot's route model
// table go into the simulation, and they keep the assets alive. A lot whose models can't be
// listed gets sources that read every model on demand (one warning).
void installRouteSources(ts2::sim::LotSimulation& simulation, std::shared_ptr<ts2::scene::Assets> assets,
                         const std::filesystem::path& lotPackage);

} // namespace app

#pragma once
// What the job "lot" builds: the lot's scene with its first view, uploaded, with its light, its
// skirt's source and its camera, and what the skirt around the lot is built from.

#include "app/camera/orbit.hpp"
#include "app/game/parts.hpp"
#include "app/lot/lot_light.hpp"
#include "content/cameras.hpp"
#include "render/renderer.hpp"
#include "scene/lot_skirt.hpp"
#include "scene/scene.hpp"
#include "scene/transform.hpp"
#include "sim/save/lot_save.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::content {
struct Lot;
}

namespace app {

struct NeighborhoodBuilt;
struct RouteModelTable;

// What a lot's skirt is built from, kept to build it again when a water switch changes.
struct SkirtSource {
    std::shared_ptr<ts2::scene::Assets> assets;
    const NeighborhoodBuilt* neighborhood = nullptr; // whose terrain the skirt continues; not owned
    ts2::scene::LotFootprint footprint;
    std::string name; // the neighborhood scene's name
    std::map<std::string, std::string> roadMaterials;
    std::shared_ptr<const ts2::scene::Heights> heights;
    std::int32_t groundLevel = 0;
    std::string lotPaintName;                                // only with smooth skirts
    std::vector<ts2::scene::LotGroundLook::Paint> lotPaints; // only with smooth skirts
    bool seaPoolStyle = false;
    bool smoothSkirts = false;
    std::uint32_t baseSkirtSize = 0;
};

// The result of the job "lot": the lot's scene with its first view, uploaded, and what the
// game takes over from it when it shows the lot.
struct LotBuilt {
    ts2::scene::Scene scene;
    StoreyView storeys;
    Orbit orbit;
    std::unique_ptr<ts2::render::IRenderer::PreparedBase> prepared;
    std::shared_ptr<const RouteModelTable> routeModels;
    std::shared_ptr<const ts2::content::Lot> lot;
    std::shared_ptr<const LotLightBase> lotLight;
    std::string environment;
    ts2::scene::Transform placement;
    std::optional<ts2::content::CameraSettings> cameraSettings;
    std::optional<ts2::sim::LotCameraView> startView;
    std::uint64_t groundInstances = 0;
    std::uint64_t firstLotInstance = 0;
    std::uint32_t lotNumber = 0;
    std::vector<std::string> imageNames;
    std::uint64_t firstLotImage = 0;
    std::shared_ptr<const SkirtSource> skirtSource;
    std::uint32_t skirtSize = 0;
};

// The lot's images by name: name j of the list stands for image `first` + j; empty names and
// images past the scene's are left out, and the first of a name keeps it.
std::map<std::string, std::uint64_t> lotImageIndex(const std::vector<std::string>& names, std::uint64_t first,
                                                   std::size_t images);

} // namespace app

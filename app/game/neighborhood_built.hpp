#pragma once
// What the job "neighborhood" builds: the neighborhood's scene with its first view, uploaded, and
// what the game takes over from it when it shows the neighborhood.

#include "app/camera/orbit.hpp"
#include "app/game/neighborhood_lighting.hpp"
#include "app/game/neighborhood_ui.hpp"
#include "content/cameras.hpp"
#include "render/renderer.hpp"
#include "scene/camera_drift.hpp"
#include "scene/effect_models.hpp"
#include "scene/neighborhood_plumbobs.hpp"
#include "scene/neighborhood_stats.hpp"
#include "scene/scene.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::content {
class Effects;
}

namespace app {

// The result of the job "neighborhood".
struct NeighborhoodBuilt {
    ts2::scene::Scene scene;
    ts2::scene::NeighborhoodSceneStats stats;
    Orbit orbit;
    std::optional<ts2::content::CameraSettings> cameraManNH;
    bool seaPoolStyle = false;
    bool pondsPoolStyle = false;
    std::unique_ptr<ts2::render::IRenderer::PreparedBase> prepared;
    std::unique_ptr<ts2::content::Effects> effects;
    // The neighborhood's fixed effects: name, turn about the vertical axis, position.
    struct EffectPlace {
        std::string name;
        float angle = 0;
        std::array<float, 3> position{};
    };
    std::vector<EffectPlace> effectPlaces;
    ts2::scene::EffectModels effectModels; // the scene instances that show effect models
    // The neighborhood camera's drift from the effects' "nhoodcam"; none when it has no usable one.
    std::optional<ts2::scene::CameraDrift> drift;
    std::optional<std::int16_t> identity;
    double seconds = 0;                                    // how long the build took
    std::vector<ts2::scene::LotFootprint> footprints;      // the lots' places on the terrain
    std::vector<ts2::scene::NeighborhoodLotRect> lotRects; // what the pointer picks
    ts2::scene::NeighborhoodPlumbobs plumbobs;             // over the lots
    NeighborhoodLighting lighting;                         // the neighborhood's day and night
    NeighborhoodUi::Data panels;                           // what the panels show, taken when they open
};

} // namespace app

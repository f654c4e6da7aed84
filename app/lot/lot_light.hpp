#pragma once
// The lot's light as the game, its tools and the lot viewer ask for it: the light base of a built
// lot (what doesn't change with the time of day), one light gathered for a lighting environment,
// worked out (room and level light, sun shadows, light maps, bounce light) and put into a scene;
// and the daylight that keeps a shown lot's light current, working new lights out aside and
// fading to them.

#include "content/covering_colors.hpp"
#include "content/lighting.hpp"
#include "content/lot.hpp"
#include "formats/lot_description.hpp"
#include "scene/ground_normals.hpp"
#include "scene/image.hpp"
#include "scene/lit_ground.hpp"
#include "scene/lot_light_objects.hpp"
#include "scene/lot_lighting.hpp"
#include "scene/lot_shadow.hpp"
#include "scene/object_lighting.hpp"
#include "scene/scene.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::render {
class IRenderer;
}
namespace ts2::scene {
class Assets;
}
namespace ts2::sim {
struct RoomMap;
}

namespace app {

class LotLife;

// The covering colours of the build-mode thumbnails, shared by lights that several threads work
// out: the colours' caches are filled under a lock.
struct SharedCoverings {
    explicit SharedCoverings(std::filesystem::path path) : colors(std::move(path)) {}
    std::optional<ts2::content::CoveringColors::Colour> colourOf(bool wall, const std::string& name);

    ts2::content::CoveringColors colors;
    std::mutex mutex;
};

// What a lot's light needs that does not depend on the time of day; shared read-only.
struct LotLightBase {
    ts2::content::Lot lot;
    ts2::content::Lot lotWithoutBasements;
    std::filesystem::path lotPackage;
    std::shared_ptr<const ts2::sim::RoomMap> rooms;
    std::function<std::int16_t(int level, float x, float y)> roomAt; // 0 outside
    std::set<std::uint32_t> lightPassingWallTypes;
    ts2::lotdesc::LotDescription description;
    std::shared_ptr<SharedCoverings> coverings;
    ts2::scene::lotshadow::Inputs shadowInputs;
    std::vector<std::uint8_t> openGround; // per tile, y outer: no floor on the ground level
    std::optional<std::array<float, 3>> terrainColour;
    std::vector<std::array<float, 3>> tileColours; // per tile, row by row
    std::int32_t tileColoursWidth = 0;
    std::map<std::string, std::array<float, 3>> floorColours;
    std::map<std::string, std::array<float, 3>> wallColours;
    ts2::scene::NormalGrid groundNormals;
    ts2::scene::Scene scene; // the light-map block, its pictures and the lot's walls
};

// One light gathered for an environment and worked out; shares its base.
struct LotLight {
    std::shared_ptr<const LotLightBase> base;
    std::string environment;
    ts2::scene::lotlighting::Settings settings;
    ts2::scene::lotlightobjects::Found found;
    ts2::scene::ObjectLighting objectLighting;
    std::vector<ts2::scene::Image> environmentCube;
    std::array<float, 3> tint{1, 1, 1};
    float sunTransitionZone = 1.0f;
    float lightRangeCutoff = 0.275f;
    ts2::scene::lotlighting::Result result;
    std::shared_ptr<const ts2::scene::lotshadow::Grid> shadowGrid;
    ts2::scene::lotshadow::Grid aroundGrid;
    ts2::scene::Scene scene;
    std::shared_ptr<const ts2::scene::LitGround> litGround;
    bool workedOut = false;
};

// What putting a light into a shown scene changed.
struct PutLight {
    std::vector<std::int32_t> pictures; // in the order of the light-map block
    std::vector<std::uint64_t> instances;
    bool environmentCubeSet = false;
};

// The environment of the lot's saved hour, spelled as the lighting does; empty without one.
std::string lotLightingEnvironment(const ts2::content::Lighting& lighting, const ts2::content::Lot& lot);

// Lights the lot's scene; the base, or an empty pointer when the lot was not lit.
std::shared_ptr<const LotLightBase> lightLot(ts2::scene::Assets& assets, ts2::scene::Scene& scene,
                                             const ts2::content::Lot& lot, const std::filesystem::path& lotPackage,
                                             const std::string& environment, bool marginLightMap);
std::shared_ptr<LotLight> gatherLotLight(ts2::scene::Assets& assets, std::shared_ptr<const LotLightBase> base,
                                         const std::string& environment,
                                         const std::function<float(std::uint32_t)>& lampLevel,
                                         const std::function<std::int16_t(std::int16_t)>& roomLightPercent);
// Works the light out in a copy of its base's scene.
void workOutInOwnScene(LotLight& light);
// A base made again for an edited lot, taking over what can't have changed; none when the scene
// has no light maps.
std::shared_ptr<const LotLightBase> remakeLightBase(ts2::scene::Assets& assets, const LotLightBase& previous,
                                                    const ts2::scene::Scene& scene, const ts2::content::Lot& lot);
// Adds the objects' bounce light to the scene's lit ground, when it has one.
void objectsBounceLight(ts2::scene::Scene& scene, const ts2::scene::Transform& placement);
// The sun shadows of walls and roofs, then the light through windows and doors.
void setLotLightOptions(std::array<std::uint8_t, 2> flags);

const std::array<float, 3>& lotLightTint(const LotLight& light);
const std::string& lotLightEnvironment(const LotLight& light);
// The tint of an environment: its lighting state's colour, white without a state.
std::array<float, 3> environmentTint(const ts2::content::Lighting& lighting, const std::string& environment);

std::vector<std::int32_t> lightMapPictureIndexes(const ts2::scene::LotLightMaps& block);
ts2::scene::ObjectLighting placedObjectLighting(const LotLight& light, const ts2::scene::Transform& placement);
ts2::scene::ShadowSun placedSunRecord(const LotLight& light, const ts2::scene::Transform& placement);
// Brings a worked-out light into a shown scene in which the lot stands under `placement`; the
// old pictures it replaced go into `replaced` when one is given.
PutLight putLotLight(ts2::scene::Scene& scene, const LotLight& light, const ts2::scene::Transform& placement,
                     std::map<std::int32_t, ts2::scene::Image>* replaced);

ts2::scene::Image mixLightMap(const ts2::scene::Image& from, const ts2::scene::Image& to, float t);
ts2::scene::ObjectLighting mixLighting(const ts2::scene::ObjectLighting& from, const ts2::scene::ObjectLighting& to,
                                       float t);

// Keeps a shown lot's light current: follows the day period, the lamps the last light asked
// about and the rooms' light percents, works new lights out on a background task and fades the
// renderer to them; keeps the objects' bounce light filled beside the game.
class LotDaylight {
public:
    LotDaylight(std::shared_ptr<const LotLightBase> base, std::string environment, std::array<float, 3> tint,
                ts2::scene::Transform placement);
    ~LotDaylight();
    LotDaylight(const LotDaylight&) = delete;
    LotDaylight& operator=(const LotDaylight&) = delete;

    // One frame of `seconds`. The instances it relit are handed to the renderer already; the
    // returned list stays empty.
    std::vector<std::uint64_t> update(double seconds, std::span<const std::int16_t> globals, ts2::scene::Assets& assets,
                                      ts2::scene::Scene& scene, ts2::render::IRenderer& renderer, LotLife& life);
    // Finishes the light being worked out, the bounce light and the fade at once.
    std::vector<std::uint64_t> showNow(ts2::scene::Scene& scene, ts2::render::IRenderer& renderer, LotLife& life);
    // A new base for the edited lot, and a new light.
    void retakeLot(ts2::scene::Assets& assets, const ts2::scene::Scene& scene, const ts2::content::Lot& lot);

    const std::string& environment() const { return environment_; }
    const std::array<float, 3>& tint() const { return toTint_; }
    double blend() const { return blend_; }
    double blendTime() const { return blendTime_; }
    bool working() const { return relightTask_.valid(); }
    // The next update lights the lot again, with the lot light's switches as they are then.
    void lightAgain() { relightWanted_ = true; }

private:
    void relight(const std::shared_ptr<LotLight>& light, ts2::scene::Scene& scene, ts2::render::IRenderer& renderer,
                 LotLife& life);
    void startObjectBounce(const ts2::scene::Scene& scene);
    void pollObjectBounce(ts2::scene::Scene& scene);
    // Takes the light being worked out (waiting for it when `wait`) and puts it in; false while
    // it is still being worked out.
    bool collect(ts2::scene::Scene& scene, ts2::render::IRenderer& renderer, LotLife& life, bool wait);

    std::shared_ptr<const LotLightBase> base_;
    std::string environment_;
    ts2::scene::Transform placement_;
    std::int32_t dayPeriod_ = -1;
    std::vector<std::pair<std::uint32_t, float>> levels_;
    bool levelsValid_ = false;
    bool relightWanted_ = false;
    std::uint64_t roomLightChanges_ = 0;
    std::future<std::shared_ptr<LotLight>> relightTask_;
    ts2::scene::ObjectLighting from_, to_;
    std::array<float, 3> fromTint_, toTint_;
    double blend_ = 1;
    double blendTime_ = 0;
    double nextBlendTime_ = 0;
    std::optional<double> blendTimeOverride_;
    std::map<std::int32_t, ts2::scene::Image> fromLightMaps_;
    std::future<std::shared_ptr<const ts2::scene::LitGround::Grid>> bounceTask_;
    bool bounceWanted_ = false;
    std::shared_ptr<const LotLight> shown_; // the latest light put
};

} // namespace app

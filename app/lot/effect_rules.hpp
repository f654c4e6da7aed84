#pragma once
// The small rules of the game's effects: the conditions the effect players get for the time of
// day, the names of money headlines and how far effects advance in one frame.

#include "formats/tga.hpp"
#include "formats/xobj.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::scene {
struct Scene;
struct Image;
struct Transform;
struct EmitterPlace;
class EffectPlayer;
class ObjectEffects;
} // namespace ts2::scene
namespace ts2::render {
struct Camera;
}
namespace ts2::ui {
class Fonts;
}

namespace app {

class Orbit;

// Conditions are this plus a time-of-day value.
inline constexpr std::uint32_t kEffectConditionBase = 0x2800;

// The neighborhood's conditions: 1 by day, 0 by night.
std::uint32_t hoodEffectConditions(bool day);
// The lot's conditions from its daylight's environment: morning 2, day 1, evening 3, night 0;
// day without daylight.
std::uint32_t lotEffectConditions(const std::optional<std::string>& environment);

// The effects running at an object as its saved record lists them: name, slot, value and the two
// flag bytes; effects played once are not kept.
std::vector<ts2::xobj::Effect> runningEffectsOf(const ts2::scene::ObjectEffects& effects, std::int32_t objectId);

// "+1,234" or "-1,234": the sign, then the grouped magnitude; 0 is "+0".
std::string moneyHeadlineText(std::int64_t amount);
// The material that shows a money headline.
std::string moneyHeadlineMaterial(std::int64_t amount);

// The time step of the lot's effects: the simulation time passed since the last step, never
// backwards and at most one second, so effects stand still while the game is paused.
float effectTimeStep(double now, double last);

// The square side of every headline picture that effects show.
inline constexpr std::uint32_t kHeadlineSide = 128;

// A picture as a new material of the scene under the name: its texture and an unlit, blended
// material after the scene's last; the new material's index. -1 for a picture that is not valid.
std::int32_t addPictureMaterial(ts2::scene::Scene& scene, const std::string& name, const ts2::tga::Pixels& picture);
// The same with a scene picture.
std::int32_t addImageMaterial(ts2::scene::Scene& scene, const std::string& name, ts2::scene::Image image);

// A headline whose picture waits for its Sim's portrait: the Sim, the picture laid over the
// portrait (none: the portrait alone) and the headline's text.
struct PendingHeadline {
    std::int16_t sim = 0; // its neighbor id
    std::optional<ts2::tga::Pixels> picture;
    std::string text;
};

// The Sim's portrait with the headline's picture laid in its corner of a 128 x 128 square; without
// a picture the portrait alone. Empty without a portrait.
ts2::tga::Pixels headlinePortrait(const std::optional<ts2::tga::Pixels>& portrait,
                                  const std::optional<ts2::tga::Pixels>& picture);

// The base brought to 128 x 128 with the badge laid in its corner (none: the base alone); empty
// without a valid base.
ts2::tga::Pixels headlineSquare(const ts2::tga::Pixels& base, const ts2::tga::Pixels& badge);

// A money headline's text rendered with the font style "HeadlineEffectTextureText" onto a white
// 256 x 256 picture carrying the text's coverage.
ts2::tga::Pixels moneyHeadlinePicture(const ts2::ui::Fonts& fonts, std::int64_t amount);

// The materials of one scene that effects show, by name: each name gets a material once (-1 while
// it has none), made from a pending headline's picture or from the install's texture of that name.
class EffectMaterials {
public:
    struct Sources {
        // The Sim's portrait in its headline frame; none while it is not drawn.
        std::function<std::optional<ts2::tga::Pixels>(std::int16_t neighbor)> portrait;
        // The install's texture of a name; none when there is no such texture.
        std::function<std::optional<ts2::scene::Image>(const std::string& name)> texture;
    };
    // The material index of the name, made now when the name is new; `added` is set when a material
    // was made. Headlines are resolved only with `sources.portrait`.
    std::int32_t lookUp(const std::string& name, ts2::scene::Scene& scene, const Sources& sources, bool& added);
    // Whether the name has an entry (a material or -1).
    bool knows(const std::string& name) const { return indices.count(name) != 0; }
    std::int32_t indexOf(const std::string& name) const;
    void clear() {
        indices.clear();
        pending.clear();
    }
    std::map<std::string, std::int32_t> indices;
    std::map<std::string, PendingHeadline> pending;
};

// A placement as effects take it: its rotation with each column made a unit vector (0 when it has
// no length), scale 1 and its translation.
ts2::scene::EmitterPlace emitterPlaceOf(const ts2::scene::Transform& placement);
// An effect player's camera: the eye, the unit view direction and the up vector of a camera.
void cameraToEffects(ts2::scene::EffectPlayer& player, const ts2::render::Camera& camera);
// The zoom level effects follow: the orbit's zoom index, 1 without camera settings.
float zoomLevelOf(const Orbit& orbit);
// The seed of a player: the low 32 bits of the last frame's clock with the lowest bit set.
std::uint32_t effectSeed(std::uint64_t clock);

} // namespace app

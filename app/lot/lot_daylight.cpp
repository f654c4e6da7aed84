// The daylight of a shown lot: new lights gathered from the live simulation when the day period,
// a lamp or a room's light changes, worked out on a background task, put into the shown scene
// and faded to; the objects' bounce light filled beside the game.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_light.hpp"

#include "content/environment_time.hpp"
#include "diagnostics/log.hpp"
#include "render/renderer.hpp"
#include "scene/assets.hpp"
#include "scene/object_bounce.hpp"
#include "sim/lot_simulation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace app {

namespace log = ts2::log;
namespace scene = ts2::scene;

namespace {

// Seconds a fade takes when retakeLot has left no other time for it.
constexpr double kDefaultBlendTime = 2.8;

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Asks without blocking whether a task has finished. The valid() test must come first, as waiting
// on a future without a task is undefined; such a future counts as not ready.
template <class T>
bool ready(const std::future<T>& f) {
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The light level of a live object: 0 past 32767, for id 0 and for an id without an object.
float lightLevelOf(const ts2::sim::World& world, std::uint32_t id) {
    // The bound keeps the cast below from wrapping: 32768 would become object id -32768.
    if (id == 0 || id > 32767) return 0;
    const auto* object = world.object(std::int16_t(id));
    return object ? object->lightLevel : 0.0f;
}

// A room's light percent: the world's own table once a script set one, else the saved
// neighborhood's table of the lot; 100 for room 0 and rooms without an entry.
std::int16_t roomLightPercentOf(const ts2::sim::World& world, std::int16_t room) {
    if (room == 0) return 100;
    // The world's table replaces the saved one as a whole: a room missing from it gets 100, even
    // if the saved table has another value for that room.
    if (world.roomLightPercents) {
        const auto it = world.roomLightPercents->find(room);
        return it == world.roomLightPercents->end() ? std::int16_t(100) : it->second;
    }
    if (world.savedNeighborhood && world.lotNumber) {
        const auto& sets = world.savedNeighborhood->lotSets;
        if (const auto lot = sets.find(*world.lotNumber); lot != sets.end())
            if (const auto it = lot->second.find(room); it != lot->second.end()) return std::int16_t(it->second);
    }
    return 100;
}

} // namespace

// Mixes two pictures byte by byte in whole 256ths, with t held to 0..1 and NaN taken as 0. For t =
// 0.5 the weight a is 128, so 100 and 200 give (12800 + 25600 + 128) >> 8 = 150. The result starts
// as a copy of the target, which therefore gives the size and the bytes past the shorter picture.
scene::Image mixLightMap(const scene::Image& from, const scene::Image& to, float t) {
    scene::Image out = to;
    const auto a = std::uint32_t(std::floor(std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f) * 256.0f + 0.5f));
    const std::size_t n = std::min(from.pixels.size(), to.pixels.size());
    for (std::size_t i = 0; i < n; ++i)
        out.pixels[i] = std::uint8_t(((256 - a) * from.pixels[i] + a * to.pixels[i] + 128) >> 8);
    return out;
}

// Ambient and tint are interpolated, but lights can't be paired up between the two states, so the
// result carries both lists with their colors scaled. At t = 0.25 the old lights shine at 0.75 and
// the new ones at 0.25 of their color.
scene::ObjectLighting mixLighting(const scene::ObjectLighting& from, const scene::ObjectLighting& to, float t) {
    scene::ObjectLighting out;
    for (std::size_t c = 0; c < 3; ++c) {
        out.ambient[c] = from.ambient[c] + (to.ambient[c] - from.ambient[c]) * t;
        out.tint[c] = from.tint[c] + (to.tint[c] - from.tint[c]) * t;
    }
    const auto add = [](std::vector<scene::ObjectLight>& list, const std::vector<scene::ObjectLight>& lights,
                        float factor) {
        for (auto light : lights) {
            for (float& c : light.color) c *= factor;
            list.push_back(light);
        }
    };
    add(out.lights, from.lights, 1 - t);
    add(out.lights, to.lights, t);
    add(out.simLights, from.simLights, 1 - t);
    add(out.simLights, to.simLights, t);
    return out;
}

LotDaylight::LotDaylight(std::shared_ptr<const LotLightBase> base, std::string environment, std::array<float, 3> tint,
                         scene::Transform placement)
    : base_(std::move(base)), environment_(std::move(environment)), placement_(placement), fromTint_(tint),
      toTint_(tint) {}

LotDaylight::~LotDaylight() {
    // Both tasks must end before the members go. Assigning an empty future to the bounce task also
    // waits, since letting go of a std::async state blocks until its thread is done.
    if (relightTask_.valid()) relightTask_.wait();
    bounceTask_ = {};
}

// Takes in a finished relighting and tells whether the slot is free for another one. With `wait`
// it blocks for the result, without it a running task gives false at once. A task's exception
// comes out of get() and is logged here; the slot is free even then, because get() empties the
// future.
bool LotDaylight::collect(scene::Scene& scene, ts2::render::IRenderer& renderer, LotLife& life, bool wait) {
    if (!relightTask_.valid()) return true;
    if (!wait && !ready(relightTask_)) return false;
    try {
        if (auto light = relightTask_.get()) relight(light, scene, renderer, life);
    } catch (const std::exception& e) {
        log::write(log::Level::error, fmt::format("lot light: lighting the lot again failed: {}", e.what()));
    }
    return true;
}

std::vector<std::uint64_t> LotDaylight::update(double seconds, std::span<const std::int16_t> globals,
                                               scene::Assets& assets, scene::Scene& scene,
                                               ts2::render::IRenderer& renderer, LotLife& life) {
    if (!base_) return {};
    // Polling comes first, so that a finished fill frees its slot before a fill that was put off
    // is started.
    pollObjectBounce(scene);
    if (bounceWanted_) startObjectBounce(scene);

    if (blend_ < 1) {
        // The fade advances by its share of the blend time: 0.7 s of a 2.8 s fade adds 0.25. A
        // blend time of 0 ends it in this step and avoids the division.
        blend_ = blendTime_ > 0 ? std::min(blend_ + seconds / blendTime_, 1.0) : 1.0;
        const auto t = float(blend_);
        // The last step takes the target itself and not a mix, which would still carry the old
        // lights at zero strength.
        if (blend_ < 1) scene.lighting = mixLighting(from_, to_, t);
        else scene.lighting = to_;
        renderer.setSceneLighting(scene.lighting);
        renderer.setLightBlend(t);
        std::array<float, 3> tint{};
        for (std::size_t c = 0; c < 3; ++c) tint[c] = fromTint_[c] + (toTint_[c] - fromTint_[c]) * t;
        renderer.setLightTint(tint);
        if (blend_ >= 1) fromLightMaps_.clear();
    }

    // While a relighting runs, the world isn't compared at all. The remembered period, levels and
    // change count stay as they were, so a change made meanwhile is noticed once the task has been
    // collected.
    if (!collect(scene, renderer, life, false)) return {};

    const ts2::sim::World& world = life.simulation().world;
    // Only the lamps that the last gathering asked about are compared; before the first gathering
    // there are none, and levelsValid_ forces one.
    bool changed = !levelsValid_;
    for (const auto& [id, level] : levels_)
        if (!(lightLevelOf(world, id) == level)) changed = true;

    // A steady frame allocates nothing: the environment is named again only for a new period.
    std::string named;
    if (globals.size() > 4 && globals[4] != dayPeriod_) {
        dayPeriod_ = globals[4];
        ts2::content::EnvironmentContext context;
        context.skipNoPortals = true;
        named = ts2::content::environmentName(assets.lighting, dayPeriod_, context);
    }
    const std::uint64_t count = world.roomLightChanges;
    const bool sameCount = count == roomLightChanges_;
    roomLightChanges_ = count;
    // A new period alone is no reason to light again: if it names the environment already in use,
    // nothing is gathered.
    if ((named.empty() || named == environment_) && !changed && sameCount && !relightWanted_) return {};
    const std::string name = named.empty() ? environment_ : named;

    relightWanted_ = false;
    levels_.clear();
    levelsValid_ = true;
    std::shared_ptr<LotLight> light;
    try {
        // Gathering reads the live world and the assets, so it happens on the calling thread. The
        // lamp callback also records each level it hands out, which is what later updates compare
        // against.
        light = gatherLotLight(
            assets, base_, name,
            [this, &world](std::uint32_t id) {
                const float level = lightLevelOf(world, id);
                levels_.emplace_back(id, level);
                return level;
            },
            [&world](std::int16_t room) { return roomLightPercentOf(world, room); });
    } catch (const std::exception& e) {
        log::write(log::Level::error,
                   fmt::format("lot light: reading the lot's lights for {} failed: {}", name, e.what()));
        light.reset();
    }
    if (!light) {
        // The name is taken over even after a failure, so that going back to the former
        // environment counts as a change. The request and the levels were already reset, so a
        // failed gathering isn't repeated until something changes.
        environment_ = name;
        return {};
    }
    environment_ = light->environment;
    // The override serves one relighting only and is then dropped.
    nextBlendTime_ = blendTimeOverride_.value_or(kDefaultBlendTime);
    blendTimeOverride_.reset();
    // The task works on the gathered light alone, which its captured pointer keeps alive; the
    // shown scene is touched later, in relight, on the thread that collects.
    relightTask_ = std::async(std::launch::async, [light] {
        workOutInOwnScene(*light);
        return light;
    });
    return {};
}

// Puts a worked-out light into the scene and starts the fade to it at 0; the following update
// takes the first step. The pictures it displaces become the start of the fade.
void LotDaylight::relight(const std::shared_ptr<LotLight>& light, scene::Scene& scene, ts2::render::IRenderer& renderer,
                          LotLife& life) {
    std::map<std::int32_t, scene::Image> replaced;
    const PutLight put = putLotLight(scene, *light, placement_, &replaced);
    renderer.setLotLight(scene, put.pictures, true);
    const bool fading = blend_ < 1;
    if (fading) {
        std::map<std::int32_t, scene::Image> shown;
        // A fade was still under way, so the new one must start from the mix on screen. Each old
        // picture is mixed with the one it was fading to: the displaced picture if this light
        // replaced it, else the one still in the scene.
        for (const auto& [k, from] : fromLightMaps_) {
            const auto it = replaced.find(k);
            const scene::Image* current = it != replaced.end() ? &it->second
                                          : k >= 0 && std::size_t(k) < scene.textures.size()
                                              ? &scene.textures[std::size_t(k)]
                                              : nullptr;
            // Pictures of different sizes can't be mixed byte by byte; such a one is left out of
            // the mixes.
            if (!current || current->width != from.width || current->height != from.height ||
                current->pixels.size() != from.pixels.size())
                continue;
            shown.emplace(k, mixLightMap(from, *current, float(blend_)));
        }
        renderer.setNextLotLight(shown);
        // The mixes take the place of the displaced pictures and add those that this light left
        // alone, so that their fade goes on too.
        for (auto& [k, picture] : shown) replaced[k] = std::move(picture);
    }
    fromLightMaps_ = std::move(replaced);
    renderer.setLightBlend(0);
    if (put.environmentCubeSet) renderer.setLightMapImages(scene.lightMapImages);
    for (const auto i : put.instances) renderer.updateInstanceLook(scene, i);
    life.relightObjects(scene);
    startObjectBounce(scene);
    from_ = fading ? to_ : scene.lighting ? *scene.lighting : scene::ObjectLighting{};
    to_ = placedObjectLighting(*light, placement_);
    blendTime_ = nextBlendTime_;
    fromTint_ = toTint_;
    toTint_ = lotLightTint(*light);
    blend_ = 0;
    shown_ = light;
}

// Brings the light to its final state without a fade. The relighting is collected first because it
// can start a bounce fill, which is then waited for in turn.
std::vector<std::uint64_t> LotDaylight::showNow(scene::Scene& scene, ts2::render::IRenderer& renderer, LotLife& life) {
    collect(scene, renderer, life, true);
    if (bounceTask_.valid()) {
        bounceTask_.wait();
        pollObjectBounce(scene);
    }
    if (blend_ < 1) {
        blend_ = 1;
        scene.lighting = to_;
        renderer.setSceneLighting(scene.lighting);
        renderer.setLightBlend(1);
        renderer.setLightTint(toTint_);
    }
    return {};
}

void LotDaylight::retakeLot(scene::Assets& assets, const scene::Scene& scene, const ts2::content::Lot& lot) {
    if (!base_) return;
    // Without a remade base the old one stays in use; the request below is made either way.
    if (auto remade = remakeLightBase(assets, *base_, scene, lot)) base_ = std::move(remade);
    relightWanted_ = true;
    const auto state = assets.lighting.states.find(environment_);
    // The next fade takes the first transition time of the current environment's state; without
    // one it is 0, and the new light is shown in full at the next update.
    blendTimeOverride_ = state != assets.lighting.states.end() && state->second.transitionTimes
                             ? double(state->second.transitionTimes->first)
                             : 0.0;
}

void LotDaylight::startObjectBounce(const scene::Scene& scene) {
    if (!scene::bounceLight() || !scene.litGround) return;
    // One fill runs at a time. Requests made meanwhile collapse into a single flag, and update
    // starts one fresh fill from the scene as it is then.
    if (bounceTask_.valid()) {
        bounceWanted_ = true;
        return;
    }
    bounceWanted_ = false;
    const auto start = std::chrono::steady_clock::now();
    // Sampling reads the scene and so stays on this thread; the task gets shared pointers to the
    // samples and the ground and never sees the scene.
    auto samples = std::make_shared<const scene::litground::ObjectSamples>(
        scene::litground::sampleObjects(scene, placement_.inverse()));
    const double sampling = msSince(start);
    bounceTask_ = std::async(std::launch::async, [ground = scene.litGround, samples, sampling] {
        const auto filling = std::chrono::steady_clock::now();
        auto grid = scene::litground::fillGrid(*ground, *samples);
        log::write(log::Level::info,
                   fmt::format("lot light: objects' bounce light gathered in {:.1f} ms, filled in {:.1f} ms beside the "
                               "game",
                               sampling, msSince(filling)));
        return grid;
    });
}

void LotDaylight::pollObjectBounce(scene::Scene& scene) {
    if (!ready(bounceTask_)) return;
    try {
        auto grid = bounceTask_.get();
        if (scene.litGround) {
            // The ground is copied and swapped, not changed in place, as other holders of the
            // pointer may still be reading the old one.
            auto ground = std::make_shared<scene::LitGround>(*scene.litGround);
            ground->grid = std::move(grid);
            scene.litGround = std::move(ground);
        }
    } catch (const std::exception& e) {
        log::write(log::Level::error, fmt::format("lot light: filling the objects' bounce light failed: {}", e.what()));
    }
}

} // namespace app

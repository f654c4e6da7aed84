// The lot viewer: one lot package or neighborhood folder built into a scene and drawn into a
// picture or shown in a window under the orbit camera.

#include "app/viewer.hpp"
#include "app/viewer_missing.hpp"

#include "app/camera/orbit.hpp"
#include "app/game/neighborhood_view.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/lot_light.hpp"
#include "app/program.hpp"
#include "content/lot_reader.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/timing.hpp"
#include "platform/path_from_utf8.hpp"
#include "platform/platform_window.hpp"
#include "render/renderer.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_levels.hpp"
#include "scene/lot_scene.hpp"
#include "scene/pose_actors.hpp"
#include "scene/rig.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

namespace app {

namespace {

namespace fs = std::filesystem;
namespace log = ts2::log;
using ts2::platform::Key;
constexpr float kPi = 3.14159265358979f;

// Sets a horizontal unit vector pointing opposite to the yaw's own direction: yaw 0 gives (-1, 0).
// Both callers run this before shownInstances, which takes the view; a stale direction there would
// choose instances for the previous angle.
void setViewDirection(ts2::scene::LevelView& view, const Orbit& orbit) {
    view.viewX = -std::cos(orbit.yaw);
    view.viewY = -std::sin(orbit.yaw);
}

} // namespace

// Hands the lot life's changes of a frame to the renderer: new or replaced instances and meshes
// whose triangles were replaced, moved instances, changed looks and changed per-instance lists.
void handOverChanges(ts2::render::IRenderer& renderer, const ts2::scene::Scene& scene, const LotLife& life) {
    // Materials and meshes go over before the instances, because a new or replaced instance may
    // refer to one the renderer doesn't hold yet. A frame in which things only moved or changed
    // their look skips both syncs.
    if (!life.changedInstances.empty() || !life.changedMeshes.empty()) {
        renderer.syncMaterials(scene);
        renderer.syncMeshes(scene);
    }
    if (!life.changedMeshes.empty())
        renderer.updateMeshes(scene, std::vector<std::size_t>(life.changedMeshes.begin(), life.changedMeshes.end()));
    // Instances are put before placements, looks and tints are applied, so an instance that is
    // both new and moved in one frame exists by the time its placement arrives.
    for (const auto instance : life.changedInstances) renderer.putInstance(scene, instance);
    for (const auto& [instance, placement] : life.movedInstances) renderer.setInstancePlacement(instance, placement);
    for (const auto instance : life.relitInstances) renderer.updateInstanceLook(scene, instance);
    // The materials are synced again here because a frame with nothing but tint changes doesn't
    // enter the first block. The index check guards the direct read of the scene's list.
    if (!life.tintedInstances.empty()) {
        renderer.syncMaterials(scene);
        for (const auto instance : life.tintedInstances) {
            renderer.updateInstanceLook(scene, instance);
            if (instance < scene.instances.size()) renderer.setInstanceTint(instance, scene.instances[instance].tint);
        }
    }
}

namespace {

// With a lot life the pose follows the life's own shown time, converted from milliseconds, and the
// passed seconds are ignored. They count for a neighborhood, or for a lot whose simulation didn't
// load.
double poseSeconds(const LotLife* life, double seconds) { return life ? life->shownTimeMs() / 1000 : seconds; }

// The window loop: turn, tilt, snap, storeys, walls and roofs, drawn every frame.
void windowLoop(ts2::scene::Scene& scene, ts2::render::IRenderer& renderer, ts2::platform::Window& window, Orbit& orbit,
                ts2::scene::LevelView& view, int lowest, int highest, ts2::scene::ScenePose& pose, LotLife* life,
                std::uint64_t start) {
    using ts2::platform::EventKind;
    window.setTitle(viewerTitle(view, lowest, highest));
    std::uint64_t last = ts2::platform::ticksNs();
    bool running = true;
    while (running) {
        ts2::platform::Event e;
        // Every waiting event is taken before the frame is worked out. Quit and Escape only clear
        // `running`, so the rest of the pass still runs and one last frame is drawn.
        while (ts2::platform::pollEvent(e)) {
            if (e.kind == EventKind::Quit) {
                running = false;
            } else if (e.kind == EventKind::KeyDown) {
                const bool retitle = viewerKey(e.key, view, orbit, lowest, highest, running);
                if (retitle) window.setTitle(viewerTitle(view, lowest, highest));
            } else if (e.kind == EventKind::MouseMove || e.kind == EventKind::Wheel) {
                orbit.handleEvent(e);
            }
        }
        const std::uint64_t now = ts2::platform::ticksNs();
        // Nanoseconds to seconds, capped at a tenth: after a stall of 2 s the orbit and the lot
        // life advance by 0.1 s instead of jumping. The pose time of a scene without a lot life is
        // taken from `start` and isn't capped.
        const float dt = std::min(static_cast<float>(now - last) / 1e9f, 0.1f);
        last = now;
        int w = 0, h = 0;
        window.size(w, h);
        // The order matters from here on: the orbit moves first, the view direction is read from
        // it, the shown instances are chosen from that direction, and the camera is taken from the
        // same orbit state.
        orbit.update(dt, w, h);
        setViewDirection(view, orbit);
        renderer.setShownInstances(ts2::scene::shownInstances(scene, view));
        const ts2::render::Camera camera = orbit.view();
        if (life) {
            // The eye point is set before the update so that the life works with this frame's
            // camera. Its changes are handed over before the pose below, which addresses instances
            // the renderer must already have.
            life->eyePoint = camera.eye;
            life->update(static_cast<double>(dt) * 1000.0, scene);
            handOverChanges(renderer, scene, *life);
        }
        updateScenePose(scene, poseSeconds(life, static_cast<double>(now - start) / 1e9), renderer, pose);
        renderer.setClock(static_cast<float>(static_cast<double>(now) / 1e9));
        // When no frame was drawn, the loop waits 16 ms, about one frame at 60 Hz, so that it
        // doesn't spin at full speed.
        if (!renderer.drawFrame(camera)) ts2::platform::delay(16);
    }
}

// Builds the scene, loads and warms up the simulation if there is one, then ends in one of three
// ways: a pose trace, the window loop or a saved picture. Returns 0 or throws; runViewer turns the
// exception into a log line and exit code 1. The platform must already be started.
int viewLot(const fs::path& install, const fs::path& package, const ViewerOptions& o) {
    log::write(log::Level::info, "loading the game's assets");
    ts2::scene::Assets assets(install);
    ts2::scene::SceneBuilder builder(assets);
    builder.poolStylePonds = o.poolStylePonds;
    std::optional<ts2::scene::NeighborhoodSceneStats> neighborhood;
    std::string environment;
    std::shared_ptr<const LotLightBase> lotLight;
    std::unique_ptr<LotLife> life;
    const fs::file_status status = fs::status(package); // throws when it can't be looked at
    // A folder is taken as a neighborhood and gets neither a lot life nor a lot light, so the
    // later steps test for both. Anything else is read as a lot package.
    if (fs::is_directory(status)) {
        ts2::content::Effects effects(install);
        neighborhood = buildNeighborhood(builder, install, package, effects, o.seed);
        const auto& n = *neighborhood;
        log::write(
            log::Level::info,
            fmt::format("neighborhood {} x {} tiles, {}, sea level {:.2f}, {} lots ({} imposters), {} plants ({} "
                        "shown), {} decorations ({} shown)",
                        n.sizeX, n.sizeY, n.terrainType, n.seaLevel, n.lotCount, n.lotsShown, n.plantCount,
                        n.plantsPlaced, n.decorationCount, n.decorationsPlaced));
    } else {
        ts2::content::Lot lot = ts2::content::readLot(package);
        // A negative hour means no clock was asked for. Slots 0 and 5 are written, hence the need
        // for at least six entries; a shorter list stays as it was read. This comes before the
        // lighting is worked out from the lot, so the light fits the requested hour.
        if (o.clockHour >= 0 && lot.simulatorGlobals.size() > 5) {
            lot.simulatorGlobals[0] = static_cast<std::int16_t>(o.clockHour);
            lot.simulatorGlobals[5] = static_cast<std::int16_t>(o.clockMinute);
        }
        const auto report = ts2::scene::lotscene::buildLotScene(builder, lot, package.string(), false);
        environment = o.lightState.empty() ? lotLightingEnvironment(assets.lighting, lot) : o.lightState;
        lotLight = lightLot(assets, builder.scene, lot, package, environment, true);
        log::write(log::Level::info, fmt::format("{} objects, {} walls, {} roofs, {} terrain paints", report.objects,
                                                 report.walls, report.roofs, report.terrainPaints));
        // The simulation is loaded from the package on its own and doesn't see the changes made to
        // `lot` above. When none comes back, the lot is still shown, just without a life.
        LoadedSimulation loaded = loadSimulation(install, package, o.seed, std::nullopt);
        const std::string lacking = missingContentLine(loaded.simulation ? loaded.simulation->loaded.refusals
                                                                         : std::vector<ts2::sim::ObjectRefusal>{},
                                                       builder.missingCoverings, report.missingModelNames);
        if (!lacking.empty()) log::write(log::Level::warning, lacking);
        if (loaded.simulation) {
            // The requested clock is written a second time, into the simulation's own globals, and
            // the day period is brought in line with it. It has to happen before `loaded` is moved
            // into the lot life.
            if (o.clockHour >= 0) {
                auto& globals = loaded.simulation->vm.globals;
                globals[ts2::sim::global::hour] = static_cast<std::int16_t>(o.clockHour);
                globals[ts2::sim::global::minute] = static_cast<std::int16_t>(o.clockMinute);
                ts2::sim::updateDayPeriod(globals);
            }
            life = std::make_unique<LotLife>(std::move(loaded), assets, nullptr);
        }
    }
    // A reference into the builder, not a copy: the builder must outlive everything below that
    // uses the scene.
    ts2::scene::Scene& scene = builder.scene;
    // The Sim is told what to do before the lot runs, traced or shown.
    const auto chooseStartAction = [&o](LotLife& lotLife) {
        // The pair is an object id, which must be above 0, and a zero-based index into the actions
        // that object offers.
        if (!o.choose || o.choose->first <= 0 || o.choose->second < 0) return;
        // The lot picks its selected Sim at the end of its first tick; a Sim told before that tick
        // is the one it would pick, so that the lot's first tick already runs the choice.
        if (lotLife.selectedSim() == 0) {
            auto& s = lotLife.simulation();
            const ts2::sim::CatalogNameOf nameOf = [&s](const ts2::sim::SimObject& sim) {
                return s.codeSource.catalogText(sim.groupId, sim.type.word(41), 0).value_or(std::string());
            };
            ts2::sim::nextSelectableSim(s.world, nameOf, s.vm.globals);
        }
        // Ids are 16-bit, so a larger number is capped rather than wrapped: 40000 becomes 32767,
        // where a plain cast would give -25536.
        const auto target = static_cast<std::int16_t>(std::min(o.choose->first, 0x7FFF));
        const auto actions = lotLife.offeredActions(target, 0);
        // An index past the end tells the Sim nothing: index 2 needs at least three offered
        // actions.
        if (static_cast<std::size_t>(o.choose->second) < actions.size())
            lotLife.tellSelectedSim(target, actions[static_cast<std::size_t>(o.choose->second)]);
    };
    // A trace needs no window or renderer and ends before either is made. A neighborhood, a lot
    // without a simulation and a failed trace all reach the throw.
    if (o.trace) {
        if (life) chooseStartAction(*life);
        if (life && life->tracePoses(scene, o.time, pathFromUtf8(o.trace->c_str()))) return 0;
        throw std::runtime_error("no poses written to " + *o.trace);
    }

    ts2::platform::WindowOptions wo;
    wo.title = "Orvane";
    wo.width = 1280;
    wo.height = 800;
    wo.resizable = true;
    wo.hidden = o.shot.has_value();
    wo.highPixelDensity = true;
    std::unique_ptr<ts2::platform::Window> window;
    // A picture run hides the window and asks for a quiet opening, so that no message box holds it
    // up. The renderer may turn out to be the default instead of the one asked for; the device
    // line logged below tells which is drawing.
    auto renderer = openRenderer(window, o.renderer, wo, shadersFolder(), o.shot.has_value());
    renderer->setAmbientOcclusion(o.ambientOcclusion);
    renderer->setOcclusionHalfSize(!o.fullSizeOcclusion);
    renderer->setBumpMapping(o.bumps);
    renderer->setFloorAndWallNormalMapping(o.wallBumps);
    log::write(log::Level::info, "drawing with " + renderer->deviceDescription());
    showScene(*renderer, scene);

    ts2::scene::ScenePose pose;
    const std::vector<std::uint8_t> everyInstance; // the ray query sees every instance
    if (life) {
        life->traceIn(scene, pose, everyInstance);
        life->setPaused(false);
        chooseStartAction(*life);
    }
    std::unique_ptr<LotDaylight> daylight;
    // A light state asked for keeps the viewer's light: the daylight then follows the lamps and the
    // rooms but not the simulation's day period.
    const auto daylightGlobals = [&]() -> std::span<const std::int16_t> {
        if (!o.lightState.empty()) return {};
        return life->simulation().vm.globals;
    };
    if (life && lotLight) {
        const auto tint = environmentTint(assets.lighting, environment);
        renderer->setLightTint(tint);
        daylight = std::make_unique<LotDaylight>(lotLight, environment, tint, ts2::scene::Transform{});
    }
    if (life) {
        // Runs the lot ahead in whole 100 ms steps, rounding the asked time up: 0.25 s takes three
        // steps, 300 ms in all, and 0 takes none. The daylight gets the same step in seconds.
        for (double warmed = 0; warmed < o.time * 1000; warmed += 100) {
            life->update(100, scene);
            if (daylight) {
                const auto relit = daylight->update(0.1, daylightGlobals(), assets, scene, *renderer, *life);
                for (const auto instance : relit) renderer->updateInstanceLook(scene, instance);
            }
            handOverChanges(*renderer, scene, *life);
        }
    }
    if (daylight) {
        // The light of the simulation as it stands: its lamps and rooms gathered once more, worked
        // out and shown before the picture is drawn.
        daylight->update(0, daylightGlobals(), assets, scene, *renderer, *life);
        for (const auto instance : daylight->showNow(scene, *renderer, *life))
            renderer->updateInstanceLook(scene, instance);
    }
    updateScenePose(scene, poseSeconds(life.get(), o.time), *renderer, pose);
    for (const auto& actor : scene.actors)
        if (actor.baseClip && actor.baseClip->animation)
            log::write(log::Level::info, fmt::format("Sim {} plays {}", actor.id, actor.baseClip->animation->name));

    // Taken after the warm-up, so in the window a scene without a lot life starts its animations
    // at 0 and not at the requested time.
    const std::uint64_t start = ts2::platform::ticksNs();
    Orbit orbit;
    // Later camera settings override earlier ones: the framing of the scene, the neighborhood's
    // camera, the storey shift, an explicit target, then the yaw, pitch and distance given for a
    // picture.
    frameScene(scene, orbit);
    if (neighborhood) neighborhoodCamera(orbit, install, *neighborhood);
    const int lowest = scene.lowestLevel();
    // Keeps the range valid for the clamps here and in viewerKey, which need lowest <= highest,
    // even if the highest shown level lies below the lowest one.
    const int highest = std::max(lowest, scene.highestShownLevel());
    ts2::scene::LevelView view;
    view.level = highest;
    // The option counts storeys from 1 at the lowest level: with a lowest level of -1, 1 means
    // level -1 and 2 means level 0. Below 1 the highest storey stays chosen.
    if (o.level >= 1) view.level = std::clamp(lowest + o.level - 1, lowest, highest);
    view.wallMode = o.walls;
    view.roofs = o.roofs;
    // Lowers the target by 3 units for each storey below the highest, the same step PageUp and
    // PageDown use: highest 2 and level 0 lower it by 6.
    orbit.target[2] -= 3.0f * static_cast<float>(highest - view.level);
    if (o.targetGiven) orbit.target = o.target;

    if (!o.shot) {
        windowLoop(scene, *renderer, *window, orbit, view, lowest, highest, pose, life.get(), start);
        // The renderer draws into the window and so goes before it, with the daylight first. When
        // something throws, the locals unwind in this same order because they are declared in the
        // reverse one.
        daylight.reset();
        renderer.reset();
        window.reset();
        return 0;
    }
    if (o.shotCameraGiven) {
        orbit.yaw = o.shotYaw;
        orbit.pitch = o.shotPitch;
        orbit.distance = o.shotDistance;
    }
    // Passes the distance through its setter, which the direct write above bypasses. Skipped when
    // a field of view is given, since that replaces the camera's angle below.
    if (orbit.settings && !(o.fov > 0)) orbit.setDistance(orbit.distance);
    setViewDirection(view, orbit);
    renderer->setShownInstances(ts2::scene::shownInstances(scene, view));
    ts2::render::Camera camera = orbit.view();
    // Degrees to radians: 60 becomes about 1.047. The horizontal angle is cleared so that none
    // from the orbit stays beside the new vertical one.
    if (o.fov > 0) {
        camera.verticalFov = o.fov * kPi / 180;
        camera.horizontalFov = 0;
    }
    // Replaces the whole camera, including a field of view set just above. From 100 units up it
    // looks straight down on a fixed 64 by 64 square, x and y from 0 to 64, with +y at the top;
    // near 50 and far 150 keep heights from 50 down to -50.
    if (o.topDown) {
        camera = ts2::render::Camera{};
        camera.eye = {32, 32, 100};
        camera.target = {32, 32, 0};
        camera.up = {0, 1, 0};
        camera.near = 50;
        camera.far = 150;
        camera.orthoLeft = camera.orthoBottom = -32;
        camera.orthoRight = camera.orthoTop = 32;
    }
    // At least 1, which also keeps negative sizes from turning into huge unsigned ones.
    const auto width = static_cast<unsigned>(std::max(o.width, 1));
    const auto height = static_cast<unsigned>(std::max(o.height, 1));
    // Timing is switched on before the frames run so that the report has something to collect. The
    // picture is still saved afterwards.
    if (o.bench > 0) {
        ts2::timing::setEnabled(true);
        renderer->timeFrames(camera, width, height, o.bench);
        log::write(log::Level::info, fmt::format("{} frames timed:\n{}", o.bench, ts2::timing::takeReport()));
    }
    if (!renderer->saveScreenshot(camera, width, height, pathFromUtf8(o.shot->c_str())))
        throw std::runtime_error("couldn't save " + *o.shot);
    log::write(log::Level::info, "wrote " + *o.shot);
    window->setTitle(viewerTitle(view, lowest, highest));
    daylight.reset();
    renderer.reset();
    window.reset();
    return 0;
}

} // namespace

std::string viewerTitle(const ts2::scene::LevelView& view, int lowest, int highest) {
    const char* walls = view.wallMode == 0 ? "up" : view.wallMode == 1 ? "cutaway" : "down";
    // Storeys are numbered from 1 whatever the lowest level is: level 0 between -1 and 1 reads
    // "storey 2 of 3".
    return fmt::format("Orvane - walls {}, storey {} of {}{}", walls, view.level - lowest + 1, highest - lowest + 1,
                       view.roofs ? "" : ", roofs off");
}

bool viewerKey(Key key, ts2::scene::LevelView& view, Orbit& orbit, int lowest, int highest, bool& running) {
    switch (key) {
    case Key::Escape: running = false; return false;
    case Key::E:
    // Turns the goal, not the current yaw, so two quick presses add up to half a circle. Snapping
    // first makes each press end on a diagonal: a goal of 1.0 snaps to 0.785 and becomes 2.356.
    case Key::Period: orbit.yawTarget = snappedYaw(orbit.yawTarget) + kPi / 2; return false;
    case Key::Q:
    case Key::Comma: orbit.yawTarget = snappedYaw(orbit.yawTarget) - kPi / 2; return false;
    case Key::R: view.roofs = !view.roofs; return true;
    case Key::Num1: view.wallMode = 0; return true;
    case Key::Num2: view.wallMode = 1; return true;
    case Key::Num3: view.wallMode = 2; return true;
    case Key::Tab: view.wallMode = (view.wallMode + 1) % 3; return true;
    case Key::PageUp:
    case Key::PageDown: {
        // At the top or bottom storey the clamp gives back the current level, so the target stays
        // put. The target is moved before the level is stored, because the shift is the difference
        // between the two.
        const int next = std::clamp(view.level + (key == Key::PageUp ? 1 : -1), lowest, highest);
        orbit.target[2] += 3.0f * static_cast<float>(next - view.level);
        view.level = next;
        return true;
    }
    default: return false;
    }
}

// Diagonals are the odd multiples of a quarter pi. Adding pi/4 moves them onto multiples of pi/2,
// where rounding works, and the end takes it off again. A goal of 0 gives 0.5, rounds to 1 and
// ends at pi/4; -pi/2 gives -0.5, rounds to -1 and ends at -3pi/4.
float snappedYaw(float yawTarget) { return std::round((yawTarget + kPi / 4) / (kPi / 2)) * (kPi / 2) - kPi / 4; }

void showScene(ts2::render::IRenderer& renderer, const ts2::scene::Scene& scene) {
    renderer.setScene(renderer.prepareScene(scene));
}

void updateScenePose(const ts2::scene::Scene& scene, double seconds, ts2::render::IRenderer& renderer,
                     ts2::scene::ScenePose& pose) {
    // `pose` is the caller's and is reused from frame to frame; poseActors fills it before
    // anything is read from it.
    renderer.setSceneTime(seconds);
    ts2::scene::poseActors(scene, seconds, pose);
    for (const auto& [instance, bones] : pose.skins) renderer.setInstanceBones(instance, bones);
    for (const auto& [instance, weights] : pose.morphWeights) renderer.setInstanceMorphs(instance, weights);
    for (const auto& [instance, params] : pose.eyeParams) renderer.setInstanceParams(instance, params);
    // In the window loop this follows handOverChanges, so for an instance in both lists the pose's
    // placement is the one that stays.
    for (const auto& [instance, placement] : pose.placements) renderer.setInstancePlacement(instance, placement);
    // Comes last because the record is built from the bones posed above.
    if (renderer.capabilities().usesGroundLight) renderer.setGroundLight(actorLightRecord(scene, pose));
}

ts2::render::GroundLight actorLightRecord(const ts2::scene::Scene& scene, const ts2::scene::ScenePose& pose) {
    ts2::render::GroundLight record;
    record.litGround = scene.litGround;
    record.objectShadowLayout = scene.objectShadowLayout;
    // The lot light's sun: the shadows' direction and the tint of the ground in their shade.
    if (scene.shadowSun) {
        record.sun.direction = scene.shadowSun->direction;
        record.sun.values = scene.shadowSun->sunValues;
    }
    for (const auto& [index, bones] : pose.simBones) {
        // An actor that can't be placed is left out of the record without an error: an index past
        // the scene's actors, no rig or parts, a first part without an instance or mesh, or a root
        // bone that is missing or outside the posed bones.
        if (index >= scene.actors.size()) continue;
        const auto& actor = scene.actors[index];
        if (!actor.rig || actor.parts.empty()) continue;
        const auto first = actor.parts.front().instance;
        if (first >= scene.instances.size() || !scene.meshAt(scene.instances[first].mesh)) continue;
        const std::int32_t root = actor.rig->boneIndex("root_trans");
        if (root < 0 || static_cast<std::size_t>(root) >= bones.size()) continue;
        // The bone's transform is relative to the actor, so the actor's placement is applied to it
        // to get the root's place in the scene. Elements 3, 7 and 11 of the result are its
        // translation.
        const auto placed = actor.placement.compose(bones[static_cast<std::size_t>(root)]);
        ts2::render::ActorShadow entry;
        for (const auto& part : actor.parts) entry.instances.push_back(part.instance);
        entry.root = {placed.m[3], placed.m[7], placed.m[11]};
        // The first part speaks for the whole actor: its instance gives the level, and its mesh
        // was checked above.
        entry.level = scene.instances[first].level;
        record.actors.push_back(std::move(entry));
    }
    return record;
}

int runViewer(const fs::path& install, const fs::path& lot, const ViewerOptions& options) {
    // A failed start returns at once, without the matching quit.
    if (!ts2::platform::init()) {
        log::write(log::Level::error, "SDL: " + ts2::platform::lastError());
        return 1;
    }
    int result = 1;
    try {
        result = viewLot(install, lot, options);
    } catch (const std::exception& e) {
        log::write(log::Level::error, e.what());
        result = 1;
    }
    // Reached after success and after a caught exception alike. By then viewLot has returned or
    // unwound, so its renderer and window are gone before the platform shuts down.
    ts2::platform::quit();
    return result;
}

} // namespace app

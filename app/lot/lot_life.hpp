#pragma once
// The live lot: the entered lot's simulation, run every frame at the chosen speed by the tick
// clock, with its pause, speed and selected Sim, the player's commands to the selected Sim and
// the small queries of the lot-mode screens. Sims have no bodies yet, so the frame's lists of
// changed instances stay empty and nothing is posed or pictured.

#include "app/lot/buy_hand.hpp"
#include "app/lot/load_simulation.hpp"
#include "app/lot/lot_dialogs.hpp"

#include "formats/tga.hpp"
#include "scene/object_effects.hpp"
#include "scene/transform.hpp"
#include "sim/autonomy/offered_actions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::scene {
class Assets;
class SceneBuilder;
struct Scene;
struct ScenePose;
} // namespace ts2::scene

namespace app {

struct RouteModelTable;

// Decides once a frame how many simulation ticks to run so that simulated time follows real
// time at the chosen rate, working a backlog off a quarter a frame and never more than 125 ticks
// or 250 ms of work in one frame.
struct TickClock {
    static constexpr std::int64_t kTickMs = 42;
    static constexpr std::int64_t kMaxTicks = 125;
    static constexpr std::int64_t kMaxStepMs = 200;
    static constexpr double kMaxWorkMs = 250.0;

    float rate = 1.0f;
    std::int64_t lastReading = 0;
    float fraction = 0;
    std::int64_t scaledTime = 0;
    std::int64_t due = 0;
    std::int64_t lastScaledTime = 0; // 0: none yet
    std::array<std::int64_t, 10> history{};
    std::uint64_t historyNext = 0;

    // Runs 0..125 ticks; `now` gives the lot clock in whole ms, `elapsed` the frame's work so far.
    template <class Tick, class Now, class Elapsed>
    int run(bool ultra, Tick&& tick, Now&& now, Elapsed&& elapsed);
    void setRate(float newRate);

private:
    void catchUp() {
        if (lastScaledTime != 0) due += scaledTime - lastScaledTime;
        else due = kTickMs;
        lastScaledTime = scaledTime;
    }
    void read(std::int64_t t);
};

// The rate of a simulation speed (global 16): 3 high, 21 ultra, 1 for anything else.
float rateOfSpeed(std::int16_t speed);

class LotLife {
public:
    struct GroundClick {
        std::int16_t destination = 0;
        std::vector<ts2::sim::PieMenuEntry> actions;
    };

    LotLife(LoadedSimulation loaded, ts2::scene::Assets& assets, std::shared_ptr<const RouteModelTable> routeModels);
    LotLife(const LotLife&) = delete;
    LotLife& operator=(const LotLife&) = delete;
    ~LotLife();

    // One frame of `milliseconds` (the caller caps it at 100).
    void update(double milliseconds, ts2::scene::Scene& scene);
    // Binds the simulation's queries to the drawn scene and its pose, which must outlive their use.
    void traceIn(ts2::scene::Scene& scene, const ts2::scene::ScenePose& pose, const std::vector<std::uint8_t>& shown);
    // Runs the lot for `seconds` in 100 ms frames and writes a block every second; false when the
    // file couldn't be opened or written.
    bool tracePoses(ts2::scene::Scene& scene, double seconds, const std::filesystem::path& path);

    bool paused() const;
    void setPaused(bool paused);
    std::int16_t speed() const;
    void setSpeed(std::int16_t speed); // 2 normal, 3 high, 4 ultra; always unpauses
    std::int16_t selectedSim() const;
    void selectSim(std::int16_t id);

    // Commands and pie-menu queries for the selected Sim.
    std::vector<ts2::sim::PieMenuEntry> offeredActions(std::int16_t target, std::uint8_t mark);
    bool hasOfferedActions(std::int16_t target, std::uint8_t mark);
    void tellSelectedSim(std::int16_t target, const ts2::sim::PieMenuEntry& action);
    bool stopInteraction(std::int16_t sim, std::int32_t queueId);
    GroundClick groundClicked(const std::array<float, 3>& point, std::int32_t level);

    // Object and Sim queries; a missing object answers empty or zero.
    ts2::sim::SimObject* object(std::int16_t id) const;
    bool isPerson(std::int16_t id) const;
    std::int16_t neighborIdOf(std::int16_t id) const;
    // The Sim's 256 person-data words, shared zeros without them, empty for a missing object.
    std::span<const std::int16_t> personData(std::int16_t id) const;
    std::optional<std::array<float, 3>> objectPosition(std::int16_t id, const ts2::scene::Scene& scene) const;
    const std::vector<std::int16_t>& householdSims();

    // Sims have no bodies, portraits or design choices yet: these answer nothing and load nothing.
    void loadSimsInBackground(const std::filesystem::path& install);
    std::optional<ts2::tga::Pixels> portrait(std::int16_t id) const;
    bool hasDesignChoices(std::int16_t id) const;
    // Relationships and names of Sims come with the Sims' data panels: none yet.
    std::vector<RelationshipEntry> relationshipsOf(std::int16_t) const { return {}; }
    std::optional<SimNames> namesOf(std::int16_t) const { return std::nullopt; }
    // Objects have no slot groups yet: nobody sits in one, and every object leads itself.
    bool hasSimInSlots(std::int16_t) const { return false; }
    std::int16_t leadObjectId(std::int16_t id) const { return id; }
    // The buy and build tools' queries. The catalogs and prices come with the build and buy
    // tools: nothing is listed, so every object is affordable and none may be sold; only Sims
    // and missing objects refuse the hand (reason 0).
    bool canAfford(std::uint32_t) const { return true; }
    std::string definitionName(std::uint32_t) const { return {}; }
    bool isPortalGuid(std::uint32_t) const { return false; }
    // An object is listed under its own GUID; Sims, removed and missing objects under none.
    std::optional<std::uint32_t> catalogGuid(std::int16_t id) const;
    // The hand may sell or delete placed objects that are no Sims and not removed.
    bool maySell(std::int16_t id, bool forced) const;
    // Design (recolour) choices by object; the Design Tool's choices are kept per object group
    // (every object leads its own), and nothing is pending between frames.
    DesignChoices designChoices(std::int16_t id) const;
    void setDesign(std::int16_t id, const DesignChoices& choices);
    void applyDesignChanges() {}
    struct ObjectValue {
        std::uint32_t guid = 0;
        std::int32_t value = 0;
    };
    std::optional<ObjectValue> objectValue(std::int16_t) const { return std::nullopt; }
    struct Refusal {
        std::int32_t reason = 0;
        std::int16_t object = 0;
    };
    std::optional<Refusal> pickUpRefusal(std::int16_t id) const {
        if (!object(id) || isPerson(id)) return Refusal{0, id};
        return std::nullopt;
    }
    std::int16_t handHighlight = 0;             // the object the hand or a tool would act on
    std::vector<std::int16_t> changedPortraits; // Sims whose look changed, oldest first
    // Where an object's effect at a slot plays: gone for a missing or removed object; else hidden
    // when its data word 93 is -1 or the shown storey (1 the lowest) is below its storey, and
    // placed at the named bone of a Sim's actor or at an object's drawn place ("locator" and an
    // empty name are the object's own place; objects' slots play there too until their models'
    // slots are known), or not placed while it is not drawn.
    ts2::scene::ObjectEffects::Where effectPlace(const ts2::scene::Scene& scene, const ts2::scene::ScenePose& pose,
                                                 std::int32_t objectId, const std::string& slot,
                                                 std::int32_t shownStorey) const;
    // A lot point of a storey (from 1) in world coordinates, on its storey's floor height.
    std::array<float, 3> worldPoint(float x, float y, std::int32_t level) const;

    // Lot-plane points and directions of the lot's placement in the scene.
    std::array<float, 2> toLotPlane(const std::array<float, 3>& point) const;
    std::array<float, 3> lotDirectionToWorld(float x, float y) const;

    // Lights the posed Sims and held objects again from the scene's lighting after the lot's light
    // changed. The lot's objects are all the scene's own so far, and the lot light relights those.
    void relightObjects(ts2::scene::Scene&) {}

    ts2::sim::LotSimulation& simulation() { return *simulation_; }
    const ts2::sim::LotSimulation& simulation() const { return *simulation_; }
    // The World's time plus the lead time, in ms: what the Sims show.
    double shownTimeMs() const;

    // What the game controller writes before each update and reads after it.
    std::optional<std::array<float, 3>> eyePoint;
    ts2::scene::Transform lotTransform;
    TickClock clock;
    double lotClockMs = 0;
    double lastWorkMs = 0;
    bool wasPaused = false;
    double leadMs = 0;
    std::set<std::uint64_t> heldInstances;
    std::vector<std::pair<std::uint64_t, ts2::scene::Transform>> movedInstances;
    std::map<std::int16_t, std::uint32_t> startGuids;
    std::vector<std::uint64_t> changedInstances;
    std::vector<std::uint64_t> relitInstances;
    std::vector<std::uint64_t> tintedInstances;
    std::vector<std::uint64_t> changedMeshes;

    // TV screens. The TV stations set the screen test (whether a station shows on a lower-cased
    // material name); a screen material gets a picture of its own, kept by name in the station
    // textures, that the station's frames go into.
    std::function<bool(std::string_view)> tvScreenTest;
    std::map<std::string, int> stationTextures;
    // A TV screen material under the lower-cased name: a copy of the commercial screen's material
    // with an opaque black 128 x 128 picture; -1 when that material is missing.
    int tvScreenMaterial(const std::string& name, ts2::scene::Scene& scene);
    // Gives the parts of objects whose behaviour put a station on them the station's screen
    // material; the changed part-material lists (instance, material per part; -1 keeps a part's
    // own) land in `partMaterialChanges`, and `materialsAdded` tells of new materials.
    void updateTvScreens(ts2::scene::Scene& scene);
    std::vector<std::pair<std::uint64_t, std::vector<std::int32_t>>> partMaterialChanges;
    bool materialsAdded = false;

private:
    std::map<std::int16_t, DesignChoices> designs_;       // by the group's lead object
    std::map<std::int16_t, std::int32_t> screenVersions_; // material changes seen per object
    std::set<std::uint64_t> screenInstances_;             // instances showing a station
    std::map<std::string, int> screenMaterials_;          // by lower-cased name; -1 failed
    std::unique_ptr<ts2::scene::SceneBuilder> screenBuilder_;
    ts2::scene::Assets& assets_;
    std::unique_ptr<ts2::sim::LotSimulation> simulation_;
    const ts2::scene::ScenePose* pose_ = nullptr;
    std::int16_t global(std::size_t index) const;
    void setGlobal(std::size_t index, std::int16_t value);
    ts2::sim::SimObject* selectedSimObject() const;
    std::vector<ts2::sim::PieMenuEntry> offers(std::int16_t target, std::uint8_t mark, bool stopAtFirst);
};

// One pose-trace block: the script Sims, the posed actors and the placed objects.
void writeTraceStep(std::ostream& out, const LotLife& life, const ts2::scene::Scene& scene,
                    const ts2::scene::ScenePose& pose, double seconds,
                    const std::map<std::uint64_t, ts2::scene::Transform>& placements);
// "script sim 3 at 1.500 2.000 level 1 facing 90 -" for a person; nothing for other objects.
void writeScriptSim(std::ostream& out, const ts2::sim::SimObject& object);
// " x y z" of a transform's translation to three decimals, never "-0.000".
std::string vectorText(const ts2::scene::Transform& transform);

template <class Tick, class Now, class Elapsed>
int TickClock::run(bool ultra, Tick&& tick, Now&& now, Elapsed&& elapsed) {
    catchUp();
    std::int64_t d = due / kTickMs;
    double sum = 0;
    for (const std::int64_t h : history) sum += static_cast<double>(h);
    const auto mean = static_cast<std::int64_t>(sum * static_cast<double>(0.1f));
    auto budget = static_cast<std::int64_t>(std::ceil(static_cast<double>(d) * 0.25) + static_cast<double>(mean));
    if (budget < 0) budget = 0;
    if (budget > kMaxTicks || ultra) {
        budget = kMaxTicks;
        due = std::min(due, kMaxTicks * kTickMs);
    }
    int n = 0;
    for (std::int64_t i = 1;; ++i) {
        const bool reading = i == 1 || d <= 0;
        const bool doTick = budget > 0 && !(reading && d < 0);
        if (reading) read(static_cast<std::int64_t>(now()));
        d = due / kTickMs;
        if (doTick) {
            tick();
            ++n;
            due -= kTickMs;
        }
        if (i >= budget) break;
        if (static_cast<double>(elapsed()) > kMaxWorkMs) break;
    }
    history[historyNext] = n;
    historyNext = (historyNext + 1) % history.size();
    return n;
}

} // namespace app

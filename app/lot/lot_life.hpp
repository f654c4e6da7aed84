#pragma once
// The live lot: the entered lot's simulation, run every frame at the chosen speed by the tick
// clock, and everything that turns its state into what is drawn: the Sims' and objects' actors
// and instances in the lot's scene, their poses, their looks, the frame's lists of changed
// instances, the answers to the simulation's questions about animations, looks and the drawn
// scene, the player's commands and the data of the lot-mode panels.

#include "app/lot/background_sims.hpp"
#include "app/lot/change_appearance_dialog.hpp"
#include "app/lot/design_choices.hpp"
#include "app/lot/live_models.hpp"
#include "app/lot/load_simulation.hpp"
#include "app/lot/lot_dialogs.hpp"
#include "app/lot/queue_entry.hpp"

#include "content/recolour_catalog.hpp"
#include "content/stair_piece.hpp"
#include "formats/faceshape.hpp"
#include "formats/tga.hpp"
#include "formats/wants_and_fears.hpp"
#include "scene/animation_cache.hpp"
#include "scene/baby_bodies.hpp"
#include "scene/catalog_bins.hpp"
#include "scene/made_looks.hpp"
#include "scene/newborn_face.hpp"
#include "scene/object_effects.hpp"
#include "scene/object_shadow.hpp"
#include "scene/outfit_catalog.hpp"
#include "scene/outfit_properties.hpp"
#include "scene/portrait_stages.hpp"
#include "scene/rig.hpp"
#include "scene/thumbnail_view.hpp"
#include "scene/transform.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/family_picture.hpp"
#include "sim/route/lot_route_hooks.hpp"
#include "sim/save/saved_neighborhood.hpp"
#include "sim/vm/animation_events.hpp"
#include "sim/walk/look_at.hpp"
#include "sim/walk/walk_plan.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ts2 {
struct Inventory;
}
namespace ts2::scene {
class Assets;
class SceneQueries;
struct Scene;
struct ScenePose;
} // namespace ts2::scene
namespace ts2::sim {
struct EffectCommand;
struct RayAnswer;
struct RayRequest;
struct Walking;
} // namespace ts2::sim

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

// A recolourable part of an object (the Design Tool's).
struct DesignPart {
    std::string subset;
    std::string materialsModel;
    std::string model;
    std::uint32_t guid = 0;
};

class LotLife {
public:
    struct GroundClick {
        std::int16_t destination = 0;
        std::vector<ts2::sim::PieMenuEntry> actions;
    };

    // What posing remembers of a Sim between frames.
    struct ClipPlacement {
        std::string clip;
        double start = 0;
        ts2::scene::Transform placement;
        std::optional<ts2::scene::Transform> relative; // to the container slot the Sim sat in
        std::int16_t container = 0;
        std::int16_t slot = -1;
    };
    struct PoseRecord {
        std::optional<ts2::sim::PlayedAnimation> current;
        std::optional<ts2::sim::PlayedAnimation> blendOut;
        std::optional<ts2::sim::PlayedAnimation> finished;
        std::vector<ClipPlacement> clipPlacements;
        double lastWalkStart = -1;
        std::shared_ptr<const ts2::sim::Walking> rememberedWalk;
        std::shared_ptr<const ts2::sim::Walking> lastWalk; // the walk last seen under way
        float walkHeading = 0;
        std::optional<double> stopStamp;
        ts2::scene::Transform stopPlacement;
        ts2::scene::Transform lastPlacement;
        std::int32_t lastLevel = -1;
        std::int16_t container = 0; // the container and slot the Sim sat in when last posed
        std::int16_t slot = -1;
    };

    // Per object the key from which its instance was last placed.
    struct PlacementKey {
        std::int32_t x = 0, y = 0, level = 0;
        std::int16_t facing = 0, container = 0, slot = 0;
        std::uint8_t gone = 0, valid = 0;
        bool sameAs(const PlacementKey& o) const {
            return x == o.x && y == o.y && level == o.level && facing == o.facing && container == o.container &&
                   slot == o.slot && gone == o.gone;
        }
    };

    // One effect event of a clip.
    struct EffectEvent {
        float time = 0;
        std::string effect, bone, op;
    };
    struct PlayedClipKey {
        std::string clip;
        double start = 0;
        std::int16_t id = 0;
        bool operator<(const PlayedClipKey& o) const {
            if (id != o.id) return id < o.id;
            if (start != o.start) return start < o.start;
            return clip < o.clip;
        }
    };

    // What a Sim's head looks at this frame.
    struct LookTarget {
        std::int32_t target = 0;
        std::int16_t object = 0; // -1 the camera
        bool onObject = false;
        std::optional<ts2::scene::Transform> bonePlacement;
        std::string model, bone;
        std::shared_ptr<const ts2::scene::Rig> rig;
        std::int32_t boneIndex = -1;
    };

    // A Sim's face change on the lot: the face material and the makeup the dialog chose.
    struct FaceChange {
        std::string faceMaterial;
        std::vector<std::string> makeup;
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
    const std::vector<std::int16_t>& householdSims();

    // Starts building the looks of Sims that come to the lot on a thread of their own (replacing
    // an earlier loader) and lets the simulation wait for them.
    void loadSimsInBackground(const std::filesystem::path& install);
    // The simulation's question whether a neighbor's look is ready: none without a character
    // file; claims the finished look for the neighbor's Sims already on the lot.
    std::optional<bool> lookReady(std::int16_t neighbor);
    // A neighbor's first and last name (its definition's catalog texts 0 and 2, or the names it
    // was given on the lot), and whether its person-data value 65 is 1; none without a record.
    using Names = SimNames;
    std::optional<Names> namesOf(std::int16_t neighbor) const;
    // What a label shows of an object: a Sim's names (person-data 230 as value), else its name.
    struct Label {
        std::string first, second;
        std::int16_t value = 0;
    };
    Label labelOf(std::int16_t id) const;
    std::uint16_t personWord58(std::int16_t id) const;
    std::uint16_t personWord160(std::int16_t id) const;
    std::uint16_t selectedSimPersonWord46() const;
    std::pair<std::uint32_t, std::uint32_t> levelPair(std::int16_t id) const;
    // The Sim's mood (motive 3) and its 16 motives, each held in -100..100 (not a number: 0).
    int moodOf(std::int16_t id) const;
    std::array<int, 16> motivesOf(std::int16_t id) const;
    // The part of an object's multi-tile group nearest to a scene point.
    std::int16_t nearestGroupPart(std::int16_t id, const std::array<float, 3>& point,
                                  const ts2::scene::Scene& scene) const;
    // The Sim's inventory tokens (owner kind 3 by its neighbor id).
    bool hasInventoryToken(std::int16_t id, std::uint32_t guid) const;
    std::vector<std::pair<std::uint32_t, int>> inventoryCounts(std::int16_t id) const;
    std::optional<std::int16_t> inventoryTokenValue(std::int16_t id, std::uint32_t guid) const;
    std::vector<std::int16_t> inventoryTokenValues(std::int16_t id, std::uint32_t guid) const;
    // Catalog text 0 of the definition with that GUID; empty when unknown.
    std::string definitionName(std::uint32_t guid) const;

    // --- the lot-mode panels' data (lot_life_panels.cpp) ---
    // A character file and the instance of the portrait picture in it.
    struct PortraitFile {
        std::filesystem::path path;
        std::uint32_t instance = 0;
    };
    struct Memory {
        std::uint32_t tokenGuid = 0;
        std::uint32_t subjectGuid = 0;
        bool flag = false;
        std::string title, text, subjectName;
        std::int16_t subjectNeighbor = 0;
        std::uint32_t group = 0;
    };
    using QueueEntry = LotQueueEntry;
    struct Relationship {
        std::int16_t neighbor = 0;
        std::int16_t value0 = 0, value1 = 0, value2 = 0;
        bool value3Set = false, value9Bit = false;
        std::int16_t person186 = 0, person58 = 0;
        bool person65IsOne = false, person68Bit = false, inHousehold = false, onLot = false;
    };
    // A held want or fear: kind 0 want, 1 fear, and the want record's id.
    struct Hold {
        std::uint8_t kind = 0;
        std::uint32_t wantId = 0;
    };
    std::optional<PortraitFile> portrait(std::int16_t neighbor);
    std::optional<ts2::tga::Pixels> definitionPortrait(std::int16_t neighbor);
    std::optional<ts2::tga::Pixels> simImage(std::int16_t id) const;
    std::vector<Memory> memoriesOf(std::int16_t id) const;
    std::vector<QueueEntry> queueEntries(std::int16_t id) const;
    // The same into a list kept by the caller, its entries' room reused.
    void queueEntries(std::int16_t id, std::vector<QueueEntry>& out) const;
    std::vector<Relationship> relationshipsOf(std::int16_t id) const;
    const std::vector<ts2::swaf::Want>& wantsOf(std::int16_t id);
    const std::vector<ts2::swaf::Want>& fearsOf(std::int16_t id);
    // Want slots, fear slots and the hold limit; (4, 3, 1) without a saved want record.
    std::array<std::uint32_t, 3> wantSlots(std::int16_t id) const;
    bool wantsPending(std::int16_t id) const;

    // --- picture actors (lot_life_sims.cpp): Sims drawn into pictures, standing at the
    // picture scene's lowest level in their everyday look ---
    // The panel portrait's actor of a Sim not wearing its everyday look; empty for a Sim in it,
    // a missing object or non-person, a Sim without character file or a look without parts.
    std::optional<ts2::scene::Actor> portraitActor(ts2::scene::Scene& scene, std::int16_t id);
    // A household member's actor for the family picture, placed by the caller; empty without a
    // character file or parts.
    std::optional<ts2::scene::Actor> familyPictureActor(ts2::scene::Scene& scene, std::int16_t neighbor,
                                                        const ts2::scene::Transform& placement);

    // --- Change Appearance choices and pictures (lot_life_appearance.cpp) ---
    // What the Change Appearance dialog offers one Sim: its made look's age, gender (1 female, 2
    // male), species and hair colour, the hairs of that colour, the look itself, per outfit
    // category n the hair it wears (the last of list (0x10000 << n) | 1), and where it is kept.
    struct AppearanceHairs {
        std::uint32_t age = 0;
        int gender = 0;
        int species = 1;
        std::string hairColour;
        std::vector<ts2::scenegraph::Link> hairs;
        ts2::scene::MadeLook madeLook;
        std::array<std::optional<ts2::scenegraph::Link>, 13> outfitHairs{};
        std::string characterFile;
        std::int16_t neighborId = 0;
    };
    // The catalog bins' overlays in catalog order, and the picture link of each that has one (by
    // the overlay's key).
    struct OverlayList {
        std::vector<const ts2::scene::CatalogPart*> entries;
        std::map<ts2::scenegraph::Link, ts2::scenegraph::Link> links;
    };
    // The Sim's record; the empty record without a character file or age data.
    AppearanceHairs appearanceHairs(std::int16_t id);
    // The offered everyday hairs of an age, gender and species that suit the colour (any colour
    // when it is empty), or only those of exactly that colour.
    std::vector<ts2::scenegraph::Link> hairChoices(std::uint32_t age, int gender, int species,
                                                   const std::string& colour, bool exactColour);
    // One choice per family of the offered overlays whose subtype is listed and, when bins are
    // listed, whose bin is; a colour of only zeros doesn't filter.
    std::vector<ChangeAppearanceDialog::OverlayChoice> overlayChoices(std::uint32_t age, int gender, int species,
                                                                      const std::string& colour,
                                                                      const std::vector<std::uint32_t>& subtypes,
                                                                      const std::vector<std::uint32_t>& bins);
    // Which of the dialog's eight overlay categories have anything to offer the Sim.
    std::array<bool, 8> overlayKinds(const AppearanceHairs& record);
    // The makeup the Sim wears: chosen on the lot, else its face material's overlays, as GUID keys.
    std::vector<std::string> wornMakeup(const AppearanceHairs& record);
    // The overlay list, built on first use (once only, even when that fails).
    const OverlayList& overlayCatalog();
    // A hair choice's picture actor: the default skin of the age and gender wearing the hair.
    std::optional<ts2::scene::Actor> hairPictureActor(ts2::scene::Scene& scene, std::uint32_t ageFlag, int gender,
                                                      const ts2::scenegraph::Link& hair);
    // The dialog's view of the Sim: its made look with the chosen hairs, colour and makeup.
    std::optional<ts2::scene::Actor> simViewActor(ts2::scene::Scene& scene, const AppearanceHairs& record,
                                                  const ts2::scene::CategoryHairs& hair,
                                                  const std::vector<std::string>& makeup,
                                                  const std::string& hairColour);
    // A look's picture actor at the scene's lowest level; empty for a look without parts.
    std::optional<ts2::scene::Actor> pictureActor(ts2::scene::Scene& scene, const ts2::scene::SimLook& look,
                                                  const ts2::scene::Transform& placement, const std::string& name,
                                                  const std::string& animation);

    // --- the household's family picture (lot_life_sims.cpp) ---
    // One household member as the picture's layout takes it (memberId is its listed GUID).
    using FamilyMember = ts2::sim::FamilyPictureSim;
    // The household's picture layout, members in the family's list order; nothing without a
    // household or members. A refused layout comes back carrying its refusal.
    std::optional<ts2::sim::FamilyPicture> familyPicture() const;
    // The family picture's stage framed by the layout's camera; empty when it can't be read.
    std::optional<ts2::scene::FamilyPictureStage> familyPictureStage(const ts2::sim::FamilyPicture& layout);
    // The portrait camera and lights of a Sim of that age flag.
    std::optional<ts2::scene::PictureCamera> portraitCamera(std::uint32_t ageFlag);
    // The World's per-neighbor table of the Sim's wants (slot key to count).
    const std::map<std::uint64_t, std::int32_t>& neighborTable(std::int16_t id) const;
    void toggleHold(std::int16_t id, std::size_t index, bool fear);

    // --- build and buy services (lot_life_services.cpp, lot_life_hand_rules.cpp) ---
    // Where the build and buy tools put an object: lot-plane tiles, a level, a facing 0..7 and
    // a container slot (container 0, slot -1 for none).
    struct PlaceTarget {
        float x = 0, y = 0;
        std::int32_t level = 1;
        std::int16_t facing = 0;
        std::int16_t container = 0;
        std::int16_t slot = -1;
        friend bool operator==(const PlaceTarget&, const PlaceTarget&) = default;
    };
    using PlaceRefusal = ts2::sim::LotRouteHooks::PlaceRefusal;
    struct ObjectValue {
        std::uint32_t guid = 0;
        std::int32_t value = 0;
        friend bool operator==(const ObjectValue&, const ObjectValue&) = default;
    };
    struct Refusal {
        std::int32_t reason = 0;
        std::int16_t object = 0;
        friend bool operator==(const Refusal&, const Refusal&) = default;
    };
    // Multi-tile groups: the object first, then the group's other parts in id order.
    std::vector<std::int16_t> groupOf(std::int32_t id) const;
    std::int16_t leadObjectId(std::int32_t id) const;
    bool isPortalGuid(std::uint32_t guid) const;
    std::optional<std::uint32_t> alternateGuid(std::uint32_t guid) const;
    std::int32_t objectPrice(std::int32_t id) const;
    std::uint32_t putDownSound(std::int32_t id) const;
    std::array<std::int16_t, 2> refusalDetails(std::int32_t id) const;
    std::optional<ObjectValue> objectValue(std::int32_t id) const;
    std::uint16_t objectFacing(std::int32_t id) const;
    std::optional<PlaceTarget> objectPlace(std::int32_t id) const;
    std::optional<std::array<float, 3>> objectPosition(std::int32_t id, const ts2::scene::Scene& scene) const;
    std::optional<std::int32_t> createObject(std::uint32_t guid);
    void removeObject(std::int32_t id);
    void forgetSoldObjects();
    bool sellObject(std::int32_t id, std::int32_t refund);
    std::optional<std::int32_t> sellForValue(std::int32_t id);
    bool bringBackObject(std::int32_t id, std::int32_t amount);
    void addFunds(long long amount);
    // The buy hand's side of the funds and the lot (lot_life_hand.cpp): whether the lot's
    // household pays for what is built and bought, the household paying an amount (a negative
    // one pays in), and an object lifted off the lot before it is sold or held back.
    bool lotPays() const;
    void charge(std::int64_t amount);
    void takeOffLot(std::int32_t id);
    std::optional<std::int32_t> placeStairPiece(const ts2::content::StairPiece& piece);
    void pickUpObject(std::int32_t id, bool placedFirst);
    void moveObject(std::int32_t id, const PlaceTarget& target);
    void relocateObject(std::int32_t id, const PlaceTarget& target);
    void objectPlacedIfSingle(std::int32_t id);
    void finishPlacement(std::int32_t id);
    void runUserPickup(std::int32_t id);
    void runGroupFunction50(std::int32_t id);
    void runUserPlacement(std::int32_t id);
    void setRefusedObjects(std::int32_t id);
    PlaceTarget snapTargetAt(const std::array<float, 3>& point, std::int32_t level, std::int16_t facing,
                             bool centre) const;
    // A lot point of a level in the scene, on the scene's floor height there.
    std::array<float, 3> worldPoint(float x, float y, std::int32_t level, const ts2::scene::Scene& scene) const;
    // Hand rules and placement tests.
    std::optional<Refusal> pickUpRefusal(std::int32_t id) const;
    bool mayMoveObject(std::int32_t id) const;
    bool maySell(std::int32_t id, bool force) const;
    bool hasSimInSlots(std::int32_t id) const;
    bool placementFirst(std::int32_t id) const;
    bool isLinkedObject(std::int32_t id);
    bool keepsBuying(std::int32_t id, std::uint32_t guid, bool force);
    std::optional<PlaceRefusal> tryPlacement(std::int32_t id, const PlaceTarget& target, bool flag);
    bool probeRefuses(std::uint32_t guid, float x, float y, std::int32_t level, std::int16_t facing);
    std::optional<PlaceTarget> slotPlaceAt(std::int32_t id, const PlaceTarget& target);
    // Purchase checks and staircases.
    bool canAfford(std::uint32_t guid) const;
    std::optional<std::uint32_t> catalogGuid(std::int32_t id) const;
    void removeTemporaryObjects();
    void linkStaircase(std::span<const std::int32_t> objects, std::span<const std::int32_t> steps);
    static float placementDeterminant(const ts2::scene::Transform& transform);

    // --- design choices (lot_life_design.cpp) ---
    struct ObjectModel {
        std::string model;
        std::uint32_t group = 0;
    };
    struct FirstRecolour {
        std::string model, subset, material;
        std::uint32_t group = 0;
    };
    // What keepDesign keeps of one object.
    struct KeptDesign {
        std::int16_t id = 0;
        std::vector<ts2::sim::DesignPair> design;
        std::vector<ts2::sim::MaterialOverride> recolours;
        std::vector<std::string> materialNames;
        std::optional<std::vector<std::string>> unrecoloured;
    };
    // --- build previews (lot_life_previews.cpp) ---
    struct ModelPreview {
        std::string model;
        float x = 0, y = 0;
        std::int32_t level = 1;
        float lift = 0;
        std::int16_t facing = 0;
    };
    struct DeckPreview {
        float originX = 0, originY = 0;
        float sideAX = 0, sideAY = 0;
        float sideBX = 0, sideBY = 0;
        float bottom = 0, top = 0;
        std::int32_t level = 1;
        bool placeable = false, shown = false;
    };
    struct LevelTile {
        float x = 0, y = 0;
        std::array<float, 4> corners{};
        std::uint8_t onGrid = 0, quarters = 15, refused = 0;
    };
    // A new material of the deck box's top or hidden edges; its index.
    static std::int32_t deckEdgesMaterial(ts2::scene::Scene& scene, bool hidden);

    std::vector<ObjectModel> objectModels(std::int32_t id) const;
    std::vector<DesignPart> designPartsOfModels(std::span<const std::string> models, std::uint32_t guid);
    std::vector<DesignPart> designParts(std::int32_t id);
    bool hasDesignChoices(std::int32_t id);
    std::vector<ts2::content::RecolourCatalog::PartChoices> designOptions(std::int32_t id);
    DesignChoices designChoices(std::int32_t id);
    void setDesign(std::int32_t id, std::span<const ts2::content::RecolourCatalog::Choice> choices);
    void keepDesign(std::int32_t id);
    void restoreKeptDesign();
    std::optional<FirstRecolour> firstRecolour(std::int32_t id) const;

    // Where an object's effect at a slot plays: gone (2) for a missing or removed object; hidden
    // when its room (data word 93) is -1 or its storey is above the shown one; placed (3) at a
    // bone of its actor, a named slot of its model or its own place ("locator" and an empty name),
    // 1 for a bone or slot it lacks, 0 while it is not drawn.
    ts2::scene::ObjectEffects::Where effectPlace(const ts2::scene::Scene& scene, const ts2::scene::ScenePose& pose,
                                                 std::int32_t objectId, const std::string& slot,
                                                 std::int32_t shownStorey) const;
    // A lot point of a storey (from 1) in world coordinates, on its storey's floor height.
    std::array<float, 3> worldPoint(float x, float y, std::int32_t level) const;

    // Lot-plane points and directions of the lot's placement in the scene.
    std::array<float, 2> toLotPlane(const std::array<float, 3>& point) const;
    std::array<float, 3> lotDirectionToWorld(float x, float y) const;

    ts2::sim::LotSimulation& simulation() { return *simulation_; }
    const ts2::sim::LotSimulation& simulation() const { return *simulation_; }
    // The World's time plus the lead time, in ms: what the Sims show.
    double shownTimeMs() const;

    // The build previews of the build tools, shown in this order at the end of each update
    // (lot_life_previews.cpp).
    void stretchColumns(ts2::scene::Scene& scene);
    void showPlacementIcons(ts2::scene::Scene& scene);
    void showModelPreviews(ts2::scene::Scene& scene);
    void showDeckFoundation(ts2::scene::Scene& scene);
    void showLevelTiles(ts2::scene::Scene& scene);

    // The drawn objects and Sims kept in step with the World, once a frame with gone Sims dropped
    // (lot_life_objects.cpp).
    void syncDrawnObjects(ts2::scene::Scene& scene, bool dropGone);
    void drawSim(ts2::scene::Scene& scene, const ts2::sim::SimObject& object);
    void drawObject(ts2::scene::Scene& scene, const ts2::sim::SimObject& object);
    void forgetDrawing(ts2::scene::Scene& scene, std::int16_t id);
    void dropGoneSimActors(ts2::scene::Scene& scene, bool dropGone);
    // An instance of a model (or of an object definition's model) for a thumbnail picture, with
    // the view to take it from; the game controller clears it when the picture is made.
    std::optional<std::pair<std::uint64_t, ts2::scene::ThumbnailView>>
    thumbnailInstance(ts2::scene::Scene& scene, const std::string& model, const ts2::scene::OverridePairs& pairs);
    std::optional<std::pair<std::uint64_t, ts2::scene::ThumbnailView>>
    catalogThumbnailInstance(ts2::scene::Scene& scene, std::uint32_t guid);
    // The object's model: its own model text, else the one its model index names.
    std::string modelNameOf(const ts2::sim::SimObject& object) const;

    // Object placement: the passes of a frame, where a slot of an object is, objects that follow
    // their own bone and objects held in slots of animated objects.
    void placeObjects(ts2::scene::Scene& scene);
    // True when neither drawing nor placing would change anything in the scene: the World made,
    // dropped or retyped no object since the drawn set was taken, every Sim was tried, and no
    // drawn object's place, slot or material changed.
    bool drawnSceneCurrent(const ts2::scene::Scene& scene) const;
    std::optional<ts2::scene::Transform> slotTransform(const ts2::scene::PlacedObject& placed, std::size_t slot,
                                                       const ts2::scene::Scene& scene);
    std::optional<ts2::scene::Transform> leadSlotTransform(std::int32_t id, std::size_t slot,
                                                           const ts2::scene::Scene& scene);
    void followBones(ts2::scene::Scene& scene);
    void attachHeldObjects(ts2::scene::Scene& scene);
    // The placement an instance had before its bone first moved it, else its placement.
    std::optional<ts2::scene::Transform> restPlacement(const ts2::scene::Scene& scene,
                                                       const ts2::scene::PlacedObject& placed) const;
    const ts2::scene::PlacedObject* placedObjectOf(const ts2::scene::Scene& scene, std::int32_t id) const;

    // Instance state that follows the simulation: hidden flags, shadows of held objects, tints
    // and light.
    void updateHiddenInstances(ts2::scene::Scene& scene);
    void updateShadowKinds(ts2::scene::Scene& scene);
    void updateTints(ts2::scene::Scene& scene);
    void relightInstance(ts2::scene::Scene& scene, std::uint64_t index, const ts2::scene::Transform& lotSpace,
                         std::int32_t level);
    void relightObjects(ts2::scene::Scene& scene);

    // Empties an instance (mesh -1) and frees it for reuse.
    void clearInstance(ts2::scene::Scene& scene, std::uint64_t index);
    // A Sim's actor built from its look (the background loader's when it has one) and put into
    // the scene; false when it has no look.
    bool addSimActor(ts2::scene::Scene& scene, const ts2::sim::SimObject& object);
    // A newborn's body from its genes and the faces of its parents, and a parent's face shape
    // (from its character file, else its definition's face resource; none when unreadable).
    ts2::scene::SimLook newbornLook(const ts2::sim::SimObject& object,
                                    const ts2::sim::SavedNeighborhood::Neighbor& record);
    std::optional<ts2::faceshape::FaceShape> newbornParentFace(std::int16_t parent);
    // The background loader's piece of scene merged into the scene and its actor added; false
    // when the piece carries no actor.
    bool addLoadedSimActor(ts2::scene::Scene& scene, const ts2::sim::SimObject& object,
                           BackgroundSims::BuiltSim loaded);
    // Posts the Sim's default outfit.
    void wearDefaultOutfit(std::int16_t id);
    // The simulation's two body questions: the parts-map keys of the Sim's look at a new age
    // (kept as its changed look, its body rebuilt next frame) and of its outfit-ready look with
    // an outfit object put on; none for a Sim without a character file or a look that can't be
    // made.
    std::optional<std::set<std::uint32_t>> buildNewAge(const ts2::sim::SimObject& sim, std::uint32_t age);
    std::optional<ts2::sim::World::BuiltOutfit> buildOutfit(const ts2::sim::SimObject& sim,
                                                            const ts2::sim::World::OutfitBuildRequest& request);
    // Rebuilds the body of every aged Sim on its own actor, which keeps its place and attachments.
    void updateSimLooks(ts2::scene::Scene& scene);
    // What the save puts in the new character file of a Sim with a changed face: the skin face
    // material named for the Sim's age, gender and skin, the makeup's face overlays and the
    // makeup in GUID form.
    struct NewSimFace {
        std::string faceMaterial;
        std::vector<std::pair<std::string, std::string>> overlays;
        std::vector<std::string> makeup;
    };
    // None, with a warning, when the catalog has no skin face for the look or it can't be read.
    std::optional<NewSimFace> newSimFace(const std::map<std::string, std::string>& properties,
                                         const std::vector<std::string>& makeup);
    // A Sim whose changed look the save writes into its character file.
    struct ChangedLook {
        std::int16_t neighborId = 0;
        std::filesystem::path characterFile;
        std::shared_ptr<const ts2::scene::MadeLook> look;
        // With a face change: the new face, when one can be made, and the Sim's object GUID from
        // its saved neighbor record (0 without one).
        std::optional<NewSimFace> newFace;
        std::uint32_t objectGuid = 0;
    };
    // The changed looks of the aged Sims that still have character files, by neighbor id.
    std::vector<ChangedLook> changedLooks();
    // The first Sim whose body was rebuilt for a new age, taken off the queue.
    std::optional<std::int16_t> takeAgedSim();
    // What the saved neighborhood keeps of a Sim made on the lot that has no character file yet:
    // its age and gender bits, the look maker's skin tone value and the outfit its clothes come
    // from.
    struct NewSimDescription {
        std::uint32_t age = 0, gender = 0, skinTone = 0, outfitGuid = 0;
        friend bool operator==(const NewSimDescription&, const NewSimDescription&) = default;
    };
    // The look made for such a Sim, made once per lot life (its random choices stay).
    const ts2::scene::MadeLook& madeLookOf(std::int16_t neighbor, const NewSimDescription& description);
    // The outfit lists of an outfit object's age data.
    std::vector<ts2::scene::MadeLook> outfitParts(std::uint32_t outfitGuid);
    // Shows the outfits the simulation asked for: each Sim with an actor and a pending outfit
    // gets the outfit's parts on its own actor, which keeps its clips, attachments and place.
    void changeOutfits(ts2::scene::Scene& scene);
    // The Change Appearance dialog's new face: the face of the Sim's everyday outfit with the
    // makeup chosen, shown from the next frame on; nothing without a character file or face.
    void setFace(std::int16_t id, const std::vector<std::string>& makeup);
    // The Change Appearance dialog's accepted hair: the hairs and colour put on the Sim's changed
    // look (read from its character file the first time), which the save then writes, and on its
    // outfit-ready look; shown from the next frame on; nothing without a character file or look.
    void setHair(std::int16_t id, const ts2::scene::CategoryHairs& hair, const std::string& hairColour);
    // The Change Appearance dialog's part names (empty for a part the outfit catalog hasn't) and
    // its look edit: the part of the category, colour and custom choice for the look.
    std::string catalogPartName(const ts2::scenegraph::Link& key);
    std::optional<ts2::scenegraph::Link> appearancePartLink(const ts2::scene::MadeLook& look,
                                                            const ts2::scenegraph::Link& part, std::uint32_t category,
                                                            const std::string& colour, bool keepCustom);
    // Puts a face change on a built look: the makeup's face overlays and the face material on
    // the face parts that have no material of their own yet; nothing without a face material.
    void applySimLook(ts2::scene::SimLook& look, const std::string& faceMaterial,
                      const std::vector<std::string>& makeup);
    // The everyday look of a neighbor from its kept outfit look, its changed look or its
    // character file, with its face change; for a picture actor named `name`.
    std::optional<ts2::scene::Actor> everydayActor(ts2::scene::Scene& scene, std::int16_t neighbor,
                                                   const std::filesystem::path& characterFile,
                                                   const ts2::scene::Transform& placement, const std::string& name);
    // Empties every part and attachment instance of the actor.
    void clearActorInstances(ts2::scene::Scene& scene, const ts2::scene::Actor& actor);
    // The actor's part instances noted as changed and as the Sim's drawings (the list made with
    // `create`, else emptied first).
    void noteSimInstances(std::int16_t id, const ts2::scene::Actor& actor, bool create);
    // Whether the background loader is still building the Sim's look.
    bool isLookLoading(const ts2::sim::SimObject& object) const;

    // Sim posing from the simulation (lot_life_pose.cpp): one Sim's actor brought in line with
    // what the simulation says it does; the cross-fade rule between an earlier and a later
    // clip, the time the earlier one's fade ends, a layered clip of a played animation and the
    // height a Sim stands at.
    void poseSim(ts2::scene::Actor& actor, const ts2::sim::SimObject& sim, ts2::scene::Scene& scene);
    bool crossFades(const ts2::sim::PlayedAnimation& a, const ts2::sim::PlayedAnimation& b);
    double fadeEnd(const ts2::sim::PlayedAnimation& a, const ts2::sim::PlayedAnimation& b);
    ts2::scene::ActorClip clipOf(const ts2::scene::Actor& actor, const ts2::sim::PlayedAnimation& played,
                                 float snappedFacing);
    float heightAt(const ts2::scene::Actor& actor, const ts2::sim::SimObject& sim, std::int32_t level, float x,
                   float y) const;

    // Objects that animate drawn as actors (lot_life_actors.cpp), and the blend weights an
    // object's actor saves, from the last pose's weights by instance.
    void updateObjectActors(ts2::scene::Scene& scene);
    void animateObjectActor(ts2::scene::Actor& actor, const ts2::scene::PlacedObject& placed,
                            const ts2::sim::SimObject& object, const ts2::scene::Scene& scene, double now);
    std::optional<std::vector<ts2::cobject::TextLink>>
    namedWeights(const ts2::scene::Scene& scene,
                 const std::unordered_map<std::uint64_t, std::vector<float>>& poseWeights, std::int16_t id);

    // The drawn scene's answer to the simulation's ray between two objects (lot_life_queries.cpp),
    // what a Sim's head looks at, that target's bone at a time and the head look itself.
    std::optional<ts2::sim::RayAnswer> rayTrace(ts2::scene::Scene& scene, const ts2::scene::ScenePose& drawnPose,
                                                const std::vector<std::uint8_t>& shown,
                                                const ts2::sim::RayRequest& request);
    LookTarget lookTargetOf(const ts2::scene::Scene& scene, const ts2::sim::SimObject& sim);
    std::optional<ts2::scene::Transform> lookBoneTransform(const LookTarget& target, double time);
    std::optional<ts2::scene::HeadLook> headLook(std::int16_t id, const ts2::scene::Transform& inverse, double time,
                                                 const LookTarget& target, const ts2::scene::HeadPlace& place);
    void lookHeads(ts2::scene::Scene& scene, double time);

    // The effect events of the drawn clips told as the lot's time passes them (lot_life_effects.cpp),
    // and each clip's effect events, read once.
    void tellEffectEvents(const ts2::scene::Scene& scene,
                          const std::function<void(const ts2::sim::EffectCommand&)>& tell);
    const std::vector<EffectEvent>& effectEventsOf(const std::string& clip);

    // The steady clock in nanoseconds that `update` times its work with; tests give their own.
    std::function<std::int64_t()> steadyNs;

    // --- members, in the order they are built; destroyed in the reverse order ---
    ts2::scene::Assets& assets;
    // Per model key the recolourable parts (subset, materials model) the assets report.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> designPartsCache;

private:
    std::unique_ptr<ts2::sim::LotSimulation> simulation_;

public:
    ts2::scene::AnimationCache animations;
    std::map<std::string, std::vector<ts2::sim::AnimationEvent>> animationEvents;
    std::map<std::string, std::vector<EffectEvent>> effectEvents;
    std::map<PlayedClipKey, double> toldTimes;
    bool effectsToldBefore = false;
    ts2::scene::OutfitProperties outfits;
    LiveModels liveModels;
    std::vector<std::int32_t> pendingColumns; // platform columns waiting to be stretched
    std::unique_ptr<ts2::scene::SceneQueries> tracer;
    const ts2::scene::ScenePose* pose = nullptr;
    std::map<std::int16_t, std::vector<ts2::sim::LookController::Change>> lookChanges;
    struct PortraitFileEntry {
        std::optional<std::filesystem::file_time_type> writeTime; // none: it couldn't be read
        std::set<std::uint32_t> instances;
    };
    std::map<std::filesystem::path, PortraitFileEntry> portraitFiles;            // by character file
    std::map<std::int16_t, std::optional<ts2::tga::Pixels>> definitionPortraits; // by neighbor id
    std::vector<std::int16_t> agedActors;
    std::optional<std::array<float, 3>> eyePoint;
    ts2::scene::Transform lotTransform;
    TickClock clock;
    double lotClockMs = 0;
    double lastWorkMs = 0;
    bool wasPaused = false;
    double leadMs = 0;
    std::vector<ts2::sim::ClipInPlay> walkClips;
    std::vector<ts2::sim::ClipInPlay> walkPlanClips;
    std::map<std::uint32_t, PoseRecord> poseMemory;
    std::vector<PlacementKey> placementKeys;
    std::uint64_t rememberedObjectCount = 0;
    std::int32_t rememberedSerial = 0;
    bool drawnSetCurrent = false;
    // Whether every Sim of the World had been tried when the drawn set was last brought up to
    // date, with the definition change count and the number of Sims tried then.
    struct SimsTriedStamp {
        bool everySim = false;
        std::uint64_t changeCount = 0;
        std::size_t tried = 0;
    };
    SimsTriedStamp simsTriedStamp;
    std::map<std::uint64_t, ts2::scene::Transform> restPlacements;
    std::map<std::pair<std::int32_t, std::uint64_t>, std::optional<ts2::scene::Transform>> leadSlotCache;
    std::set<std::int32_t> failedActors;
    std::set<std::uint64_t> heldInstances;
    std::set<std::uint64_t> shadowPending;
    std::map<std::uint64_t, std::uint8_t> savedShadowModes;
    std::map<std::int16_t, std::deque<Hold>> holdQueues; // the panels' holds by neighbor id, oldest first
    std::vector<std::pair<std::uint64_t, ts2::scene::Transform>> movedInstances;
    std::map<std::int16_t, std::uint32_t> startGuids;
    std::map<std::int16_t, std::string> drawnModelTexts;
    std::map<std::int16_t, std::int32_t> overrideVersions;
    std::set<std::int16_t> redrawSet;
    std::map<std::int16_t, std::uint64_t> createdDrawings;
    std::vector<std::uint64_t> freeInstances;
    std::map<std::int16_t, std::vector<std::uint64_t>> simDrawings;
    std::shared_future<ts2::scene::BabyCatalog> babyCatalog;
    std::shared_future<ts2::scene::OutfitCatalog> outfitCatalog;
    std::shared_future<ts2::scene::CatalogBins> catalogBins;
    std::map<std::int16_t, FaceChange> faceChanges;
    std::map<std::int16_t, ts2::scene::MadeLook> changedSimLooks; // by neighbor id
    std::map<std::int16_t, ts2::scene::MadeLook> outfitCache;     // by neighbor id, ready for outfits
    std::set<std::int16_t> agedSims;
    std::map<std::int16_t, ts2::scene::MadeLook> newSimLooks; // by neighbor id, kept for the lot's life
    bool defaultOutfitsWorn = false;
    std::shared_ptr<ts2::scene::NewbornFaceData> newbornFaces = std::make_shared<ts2::scene::NewbornFaceData>();
    std::set<std::int16_t> simsTried;
    std::unique_ptr<BackgroundSims> backgroundSims;
    std::set<std::int16_t> claimedSims;
    // The scene's numbers of the merged background pieces' images, picture sequences, materials
    // and meshes, by the loader's numbers.
    std::map<std::int32_t, std::int32_t> loadedImages, loadedPictureSequences, loadedMaterials, loadedMeshes;
    std::vector<std::uint64_t> changedInstances;
    std::vector<std::uint64_t> relitInstances;
    std::vector<std::uint64_t> tintedInstances;
    std::set<std::int32_t> refusedObjects;
    std::int32_t highlightedObject = 0;
    std::vector<KeptDesign> keptDesign;
    std::array<std::int16_t, 2> handAnchor{-1, -1};
    std::map<std::uint32_t, std::int16_t> temporaryObjects;
    std::set<std::int16_t> heldBackObjects;
    std::map<std::int16_t, std::vector<std::int16_t>> soldGroups;
    std::uint32_t heldObjectId = 0;
    bool heldObjectFits = true;
    std::vector<std::uint64_t> goodIcons, badIcons;
    // Where the icons under the held object's parts go, kept so that a frame allocates nothing.
    struct IconRecord {
        ts2::scene::Transform placement;
        std::int32_t level = 0;
        std::int32_t light = -1;
    };
    std::vector<IconRecord> iconRecords;
    std::map<std::string, std::size_t> modelPreviewsUsed; // the pools' instances used this frame
    std::vector<ModelPreview> modelPreviews;
    std::map<std::string, std::vector<std::uint64_t>> modelPreviewPools;
    DeckPreview deckPreview;
    std::array<std::uint64_t, 2> deckInstances{};
    bool deckBuilt = false;
    std::vector<LevelTile> levelTiles;
    std::int32_t levelTilesLevel = 1;
    bool levellingAllowed = true;
    std::array<std::uint64_t, 2> levelTileInstances{};
    std::array<std::int32_t, 2> levelTileMeshes{-1, -1};
    bool levelTilesChanged = false;
    std::vector<std::uint64_t> changedMeshes;
    // The Change Appearance dialog's lists: the binned hairs (none until built without error) and
    // the overlays (built once).
    std::optional<std::vector<const ts2::scene::CatalogPart*>> hairList;
    OverlayList overlayList;
    bool overlayListStarted = false;

private:
    std::int16_t global(std::size_t index) const;
    void setGlobal(std::size_t index, std::int16_t value);
    ts2::sim::SimObject* selectedSimObject() const;
    std::vector<ts2::sim::PieMenuEntry> offers(std::int16_t target, std::uint8_t mark, bool stopAtFirst);
    void refreshHeldInstances(const ts2::scene::Scene& scene);
    void placeObjectsPass(ts2::scene::Scene& scene, const std::set<std::int32_t>& previous,
                          std::set<std::int32_t>& placed, bool firstPass);
    PlacementKey placementKeyOf(const ts2::sim::SimObject* object, std::int16_t id) const;
    bool objectHidden(std::int32_t id) const;
    std::string catalogTextOf(std::uint32_t group, const ts2::sim::ObjectType& type, std::size_t entry) const;
    const ts2::Inventory* inventoryOf(std::int16_t id) const;
};

// An object's own material overrides as (material, lower-cased part) pairs, at most one per part;
// a "_null" material leaves its part out.
std::vector<std::pair<std::string, std::string>> materialOverrides(const ts2::sim::SimObject& object);
// Whether the overrides name a part the mesh doesn't have (or there is no mesh with parts).
bool overridesMissParts(const ts2::sim::SimObject& object, const ts2::scene::Scene& scene, std::int32_t mesh);
// The shadow description of an object drawn with that model and mesh.
ts2::scene::ShadowTraits objectShadowInfo(const ts2::sim::SimObject& object, const std::string& model,
                                          std::int32_t mesh, const ts2::scene::Scene& scene);

// Model names compared as keys: lower-cased, a trailing "_cres" dropped when the name is longer.
std::string stripCresSuffix(std::string name);
// A definition of a multi-tile group's master: more than 11 words, word 10 set and word 11 -1; a
// part: more than 10 words, word 10 set, and no master.
bool isMultiTileMaster(const ts2::sim::ObjectType& type);
bool isMultiTilePart(const ts2::sim::ObjectType& type);
// Appends the objects in the holder's slots, each followed by its own contents, down to depth 8.
void addSlotContents(const ts2::sim::World& world, const ts2::sim::SimObject& holder, std::vector<std::int16_t>& list,
                     int depth);
// Object-data word N of the numbering that counts the 64 semi-attributes first (N from 64).
inline std::int16_t dataWordOf(const ts2::sim::SimObject& object, int word) {
    return object.data(static_cast<std::size_t>(ts2::xobj::objectDataIndex(word)));
}

// A neighbor record's gene text of that number (up to its first comma); empty when absent.
std::string geneText(const ts2::sim::SavedNeighborhood::Neighbor& record, std::uint32_t number);
// The new-Sim description a neighbor record carries, when it carries one.
std::optional<LotLife::NewSimDescription> newSimDescription(const ts2::sim::SavedNeighborhood::Neighbor& record);
// The outfit lists, in order, whose "age" and "gender" are 0 or share a bit with the description's.
std::vector<ts2::scene::MadeLook> fittingOutfitLists(std::vector<ts2::scene::MadeLook> lists,
                                                     const LotLife::NewSimDescription& description);
// The property's leading decimal digits as a number; 0 when it is missing or starts otherwise.
std::uint32_t propertyNumber(const std::map<std::string, std::string>& properties, const std::string& key);
// The steady clock in ms as first read in this run; the seed of the look makers.
const int* startClock();

// "l_x" and "r_x" (either case of the first letter) swapped; any other name as it is.
std::string mirroredSide(const std::string& name);

// Whether the layered clip shows the played animation (its name, or its name and "_anim").
bool clipPlaysAnimation(const ts2::scene::ActorClip& clip, const ts2::sim::PlayedAnimation& played);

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

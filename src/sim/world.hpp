#pragma once
// The World holds every object and Sim of one lot while it is simulated, looked up by a 16-bit
// object id, together with the lot-side state that the behaviour machine, lot life, the build
// tools and the lot simulation share: relationships, rooms and walls, the saved neighborhood
// as the lot sees it, pending dialog and naming requests, the callbacks through which the
// simulation asks the lot's geometry, routing and looks, and which objects changed.

#include "content/wants.hpp"
#include "formats/inventory.hpp"
#include "formats/object_data.hpp"
#include "formats/want_trees.hpp"
#include "formats/wants_and_fears.hpp"
#include "sim/autonomy/want_clocks.hpp"
#include "sim/dialog_requests.hpp"
#include "sim/effect_command.hpp"
#include "sim/idle_spot.hpp"
#include "sim/owned.hpp"
#include "sim/rooms.hpp"
#include "sim/route/outside_grid.hpp"
#include "sim/route/ray_trace.hpp"
#include "sim/route/route_hooks.hpp"
#include "sim/save/saved_neighborhood.hpp"
#include "sim/tv_links.hpp"
#include "sim/vm/animation_events.hpp"
#include "sim/vm/vm_types.hpp"
#include "sim/walk/look_at.hpp"
#include "sim/walk/walk_plan.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ts2::content {
struct GeneticsCatalog;
}
namespace ts2::slot {
struct Entry;
}

namespace ts2::sim {

// The object-data and person-data words by name, as the saved records number them.
namespace od = xobj::od;
namespace dataWord = xobj::dataWord;
namespace person = xobj::person;

class LuaRuntime;
struct RefillWork;
// Records of the behaviour machine and routing that an object holds while it turns, walks,
// follows a route, reaches or waits on a routing slot.
struct TurnInProgress;
struct Walking;
struct PendingGoToResult;
struct WalkPlan;
struct RouteInProgress;
struct BlockedRoute;
struct RoutingSlotState;
struct ReachState;
struct SnapTarget;
struct SnapPlanEntry;
class CodeSource;

inline constexpr std::int32_t kFixedOne = 65536;     // 1.0 in 16.16 fixed point
inline constexpr std::int32_t kNoPlace = -kFixedOne; // -1.0: no place on the lot
inline constexpr std::size_t kIdCount = 32768;

// The definition's name and definition words. A word past the end reads as 0.
struct ObjectType {
    std::string name;
    std::vector<std::uint16_t> words;

    std::uint16_t word(std::size_t index) const { return index < words.size() ? words[index] : 0; }
    std::int16_t signedWord(std::size_t index) const { return static_cast<std::int16_t>(word(index)); }
    // Words 15 << 16 | 14.
    std::uint32_t guid() const { return std::uint32_t(word(15)) << 16 | word(14); }
    bool isPerson() const { return words.size() >= 10 && words[9] == 2; }
    bool isMultiTile() const { return word(10) != 0; }
    // The lead of a multi-tile group: word 11 is -1.
    bool isLead() const { return words.size() > 11 && words[11] == 0xFFFF; }
};

struct DesignPair {
    std::string first;
    std::string second;
};
struct MaterialOverride {
    std::string model;
    std::string subset;
    std::string material;
};
struct HeldId {
    std::int16_t id = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};
struct FoundAction {
    std::int16_t number = 0;
    std::int32_t value = 0;
    std::string name;
    std::uint64_t word = 0;
    std::array<std::int16_t, 4> params{}; // what Find Best Interaction found, for Gosub Found Action
    std::uint16_t iconObject = 0;
    std::uint32_t iconGuid = 0;
    std::uint32_t iconIndex = 0;
};
struct ReferenceBlock {
    std::uint32_t first = 0;
    std::int16_t second = 0;
    std::int16_t third = 0;
    std::uint32_t fourth = 0;
    std::int16_t fifth = 0;
    std::vector<std::int16_t> words;
};
struct TilePlace {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t level = 0;
};
struct SimAnimation {
    std::string name;
    float speed = 0;
    double position = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    bool present = false;
};
struct ContainerLink {
    std::int32_t container = 0;
    std::uint32_t slotBoneHash = 0;
};
struct WalkStyle {
    std::string first;
    std::string second;
    std::string third;
};
struct EffectEntry {
    std::string name;
    std::string slot;
    std::uint32_t number = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};

// One object or Sim. A copy copies every member, owned records included, as new copies.
struct SimObject {
    std::int16_t id = 0;
    std::uint32_t serial = 0;
    float scale = 1.0f;
    std::vector<DesignPair> designPairs;
    std::uint32_t lookVersion = 0;
    std::vector<MaterialOverride> materialOverrides; // subset is the mesh group
    std::int32_t materialChanges = 0;
    float lightLevel = 1.0f;
    std::vector<std::string> materialNames; // entry n + 1 names material n
    std::optional<std::vector<std::string>> designNames;
    std::string modelText; // empty: the definition's model
    std::uint32_t groupId = 0;
    ObjectType type;
    std::vector<std::int16_t> attributes;
    std::array<std::int16_t, 64> semiAttributes{};
    std::array<std::int16_t, 128> objectData{};
    Owned<std::array<std::int16_t, 256>> personDataStore;
    std::array<float, 16> motives{};
    std::array<std::uint32_t, 2> collectibles{}; // vacation collectibles unlocked: bits 1..32, 33..64
    std::vector<std::uint32_t> relationIds;      // hashed order while fewer than 193
    std::array<float, 16> motiveShadow{};
    std::vector<MotiveChange> motiveChanges; // at most 64
    std::uint64_t motiveUpdateTick = 0;
    std::vector<QueuedInteraction> queue;
    std::string runningName;
    std::int16_t interactionTarget = 0;
    std::uint8_t groupMark = 0;
    std::array<std::uint32_t, 2> runningIcon{};
    std::int16_t runningIconObject = 0;
    Owned<QueuedInteraction> running;
    Owned<QueuedInteraction> pending;
    std::int32_t lastQueueId = 0;
    std::vector<HeldId> heldIds;
    std::uint8_t personMode = 0; // 1 idle, 2 in an interaction
    std::int16_t personModeValue = 0;
    std::int16_t idleReferenceId = 0; // reference id of the empty running record it was loaded with
    float personTailFloat = 0;
    std::int32_t personTailWord = 0;
    FoundAction foundAction;
    // Stack depths at which the interactions the Sim started run (behaviour machine).
    std::vector<std::uint64_t> depthRecord;
    std::vector<std::vector<std::int16_t>> objectArrays;
    std::vector<std::int16_t> objectArrayCursors;
    std::vector<std::int16_t> slotContents; // object id per slot, 0 empty
    std::vector<std::int16_t> nearbyIds;
    std::uint8_t nearbyStale = 1;
    std::optional<std::int64_t> lastAutonomyTick;
    std::vector<AutonomyMemory> autonomyMemory;
    std::map<std::int32_t, DataTable> dataTables;
    ReferenceBlock reference;
    std::array<std::int16_t, 8> savedWords8{}; // the temporary token's context fields
    std::optional<InventoryToken> temporaryToken;
    std::optional<TilePlace> tile;
    std::int32_t x = kNoPlace; // 16.16 fixed point, tiles
    std::int32_t y = kNoPlace;
    std::int32_t level = 1; // 1 = ground
    // The fixed-height index and the fixed height: with an index of 0 or more the object stands
    // at that height, absolute, rather than on its floor. The object record keeps the two as its
    // height source and height value.
    std::int32_t facingIndex = -1;
    float facing = 0;
    ThreadState thread;
    std::array<std::uint8_t, 16> lookPair{}; // lot life's outfits and faces
    std::optional<PlayedAnimation> mainAnimation;
    Owned<SimAnimation> simAnimation;
    ContainerLink containerLink;
    double containerLinkTime = 0;
    std::optional<PlayedAnimation> secondAnimation;
    std::vector<PlayingAnimation> overlays;
    // End and end minus blend-out of the Sim's last finished Animate Sim.
    std::optional<std::pair<double, double>> animationSync;
    // The outfit Change Outfit put the Sim in, for lot life to dress it: index and source GUID.
    struct PendingOutfit {
        std::int16_t index = 0;
        std::optional<std::uint32_t> source;
    };
    std::optional<PendingOutfit> pendingOutfit;
    // The age flag Age set, for lot life to rebuild the body at the new age.
    std::optional<int> newAgeFlag;
    LookController lookAt;
    std::vector<LookRequest> lookTargets; // at most 8
    std::int32_t lookRequestCount = 0;
    float walkWord = 0;
    std::uint8_t walkMark = 0;
    Owned<TurnInProgress> turn;
    Owned<Walking> walk;
    Owned<PendingGoToResult> pendingGoTo;
    std::optional<float> keptFacing; // the facing angle walks and turns leave
    std::optional<KeptEndPose> endPose;
    std::optional<double> walkStopTime;
    Owned<WalkPlan> walkPlan;
    std::vector<WalkStyle> walkStyles; // the last is in force
    Owned<RouteInProgress> routeInProgress;
    Owned<BlockedRoute> blockedRoute;
    std::vector<std::int16_t> routeAids;
    Owned<RoutingSlotState> routingSlot;
    Owned<ReachState> reach;
    std::vector<ObjectTimer> timers; // at most 256
    std::vector<EffectEntry> effects;
    std::optional<std::string> failureFromOther;
    std::uint8_t failureUnsupported = 0; // the recorded failure was an unsupported primitive or form
    std::uint8_t skipReport = 0;
    std::uint8_t runsAlone = 0;
    std::uint8_t removed = 0;
    std::uint8_t heldBack = 0;
    std::array<std::int16_t, 2> roomPair{-1, -1};
    // A stair piece's staircase: the pieces before and after it (-1 none) and the staircase's
    // number (-1 none).
    std::int16_t previousPiece = -1;
    std::int16_t nextPiece = -1;
    std::int32_t staircase = -1;

    bool isPerson() const { return type.isPerson(); }
    // The height the object stands at when it has a fixed height.
    std::optional<float> fixedHeight() const { return facingIndex >= 0 ? std::optional<float>(facing) : std::nullopt; }
    // A stair piece stands at its staircase's height at its place: that is its fixed height.
    void setStaircaseHeight(float height) {
        facingIndex = 0;
        facing = height;
    }

    // The interaction queue and the person data words that mirror it (kept with the
    // behaviour machine, interaction_queue.cpp). The nested interaction is `pending`.
    void pushInteraction(const QueuedInteraction& qi);
    void refreshMainWords();
    void refreshNestedWords();
    void setInteractionWords(std::int16_t number, std::int16_t target);
    void startRunning(const QueuedInteraction& qi, std::array<std::int16_t, 256>& globals);
    void clearNested();
    // The 256 person-data words, made zeroed when absent.
    std::int16_t* personData();
    // Person data word, 0 without person data or past the end.
    std::int16_t personWord(std::size_t index) const;
    std::int16_t data(std::size_t index) const { return index < objectData.size() ? objectData[index] : 0; }
    std::uint32_t guid() const { return type.guid(); }
    bool isMultiTile() const { return type.isMultiTile(); }
    bool isLead() const { return type.isLead(); }
    // Bit 0 or 5 of object data 34 switches the object's look off.
    bool lookFlagsSet() const { return (objectData[od::lookFlags] & 0x21) != 0; }
    // Drops the Sim's references to an object about to be deleted; true when its thread or its
    // person data still refer to it (the Sim must then be re-initialised).
    bool forgetObject(std::int16_t objectId);
    // Mirrors the look in force into person data 41..44.
    void mirrorLook();
    // Enters a new relation id in the game's hashed order (appended from 193 ids on).
    void addRelationId(std::uint32_t id);
    // The direction (0..7) an angle turns this object's direction to (snap.cpp).
    int relativeDirection(float angle) const;
    // The human age group of advertisements, 0..4 (advertisements.cpp).
    int adAgeGroup() const;
};

// The catalog category bit of an outfit number.
std::uint16_t outfitCategoryFlag(std::int16_t outfit);
// The tile quarter (0..3) of a point's fractions (a, b) inside its tile.
int tileQuarter(double a, double b);

struct NamingRequest {
    std::int16_t id = 0;
    std::vector<std::int16_t> ids;
    std::int32_t state = 0; // 0 waiting, 1 current
};
// A pending request of the behaviour machine's pickers and messages, keyed by object id.
struct PickerRequest {
    std::int16_t id = 0;
    std::int32_t state = 0; // 0 waiting, 1 current
    std::vector<std::int16_t> choices;
    std::vector<std::string> texts;
};
struct MessageRequest {
    std::int16_t id = 0;
    std::uint8_t state = 0; // 0 waiting, 1 current
    std::string text;
};
struct DialogRequest {
    std::int16_t id = 0;
    std::int32_t state = 0;
    std::vector<std::string> texts;
    std::vector<std::int16_t> values;
};
struct DialogRequests {
    std::vector<DialogRequest> entries;
    std::int16_t word = 0;
    std::int32_t number = 0;
    std::vector<std::uint8_t> bytes;
};
struct MessageSubscriptions {
    // message id -> object id -> tree name (cut to 255 characters)
    std::map<std::uint32_t, std::map<std::int16_t, std::string>> byMessage;
    std::uint64_t count = 0;
};
inline constexpr std::uint64_t kMaxMessageSubscriptions = 65536;

// An interaction found by its link id: its Sim, the record, and whether it is the
// Sim's running or nested one (rather than a queue entry).
struct LinkedInteraction {
    SimObject* sim = nullptr;
    QueuedInteraction* interaction = nullptr;
    bool active = false;
};

class World {
public:
    using IdPair = std::pair<std::int16_t, std::int16_t>;

    World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    std::uint8_t testingCheats = 0;
    std::map<std::int32_t, std::vector<std::int16_t>> objectGroups;
    // The lot's staircases by number: the ids of their pieces, steps first.
    std::map<std::int32_t, std::vector<std::int16_t>> staircases;
    std::map<std::int16_t, std::unique_ptr<SimObject>> objects;
    std::map<IdPair, std::vector<std::int16_t>> relationships;
    RoomMap rooms;
    std::shared_ptr<const WallOutline> wallOutline;
    std::set<std::uint32_t> greenhouseKinds;
    std::vector<WallPiece> walkOverWalls;
    std::shared_ptr<const SavedNeighborhood> savedNeighborhood;
    std::shared_ptr<SavedNeighborhood> ownNeighborhood;
    std::set<std::int16_t> detachedNeighbors;
    std::uint8_t lotByte = 0;
    std::int16_t nextNeighborId = 1;
    std::set<std::int16_t> newNeighbors;
    std::array<std::uint32_t, 5> weather{1, 0, 0, 0, 0};
    MessageSubscriptions messageSubscriptions;
    std::optional<std::int32_t> lotNumber;
    WallSideMap wallSides;
    std::int16_t lotValue = 0; // the neighborhood's value for this lot
    std::optional<std::array<std::int32_t, 6>> lotBounds;
    std::optional<std::uint8_t> beachEdge; // the lot edge (0..3) that meets the sea, when it has one
    std::optional<std::vector<WallSegment>> wallSegments;
    WallSideMap plainWallSides;
    WallSideMap layerWallSides;
    RoomMap layerRooms;
    OutsideGrid outsideGrid;
    std::map<IdPair, std::vector<std::int16_t>> neighborRelationships;
    std::vector<IdPair> newRelationshipPairs; // pairs the saved neighborhood did not have, first use first
    std::map<std::int16_t, std::string> givenFirstNames;
    std::map<std::int16_t, std::string> givenLastNames;
    std::uint32_t namesChangeCount = 0;
    std::vector<std::int16_t> registeredObjects; // Generic Sims Call 10 and 11
    // The lot's notifications, oldest first; the interface trims the list and counts its changes.
    std::vector<Notification> notifications;
    std::int16_t lastNotificationId = 0;
    std::uint32_t notificationChanges = 0;
    // Dialogs: which kinds the game shows on this lot, and their queues in order of arrival.
    bool showsMessageBoxes = false;
    bool showsObjectChoices = false;
    bool showsGuidChoices = false;
    bool showsAppearanceDialogs = false;
    bool showsNeighborDialogs = false;
    bool noGameTips = false;
    // The interface's texts given as the lot comes to life: texts 1 and 2 of its list 0x95, and its
    // eight lists of game texts, in the first language and grouped by language (list c - 1 holds
    // language c).
    std::array<std::string, 2> interfaceTexts;
    std::map<std::uint32_t, std::vector<std::string>> interfaceTextLists;
    std::map<std::uint32_t, std::vector<std::vector<std::string>>> interfaceTextsByLanguage;
    std::vector<MessageBoxRequest> messageBoxes;
    std::vector<ObjectChoiceRequest> objectChoices;
    std::vector<GuidChoiceRequest> guidChoices;
    std::vector<AppearanceRequest> appearanceRequests;
    std::vector<NeighborDialogRequest> neighborDialogs;
    void askNeighborDialog(std::int16_t sim, const std::array<std::int16_t, 4>& neighbors);
    // False without an entry of the Sim, the answer once given (the entry is erased), none while waiting.
    std::optional<bool> neighborDialogAnswer(std::int16_t sim);
    // A reset Sim's questions are void: its requests leave every queue (vm_dialog.cpp).
    void dropDialogsOf(std::int16_t sim);
    // Installed by lot life: whether a neighbor's look has loaded (none: no character file), and
    // whether a Sim owns an outfit of a category.
    std::function<std::optional<bool>(std::int16_t neighbor)> simLookReady;
    std::function<std::optional<bool>(const SimObject& sim, std::uint16_t categoryBit)> ownsOutfit;
    // Change Outfit asks lot life to build a Sim's look.
    struct OutfitBuildRequest {
        std::uint32_t sourceGuid = 0; // 0 without a source
        bool clearSource = false;
        bool rebuild = false;
    };
    struct BuiltOutfit {
        std::set<std::uint32_t> keys; // category bit << 16 | part bit
        bool sourceApplies = false;
    };
    std::function<std::optional<BuiltOutfit>(const SimObject& sim, const OutfitBuildRequest& request)> buildOutfit;
    // Outfit keys of the Sims' bodies at their new ages, by definition GUID (set by Age).
    std::map<std::uint32_t, std::set<std::uint32_t>> agedOutfitKeys;
    // New characters: their names and GUIDs (Make New Character). No part of the program fills
    // the name lists yet; without them new characters get no drawn names.
    std::map<std::uint16_t, std::vector<std::string>> nameLists;
    std::map<std::uint16_t, std::vector<std::vector<std::string>>> nameListTexts; // rows by language
    std::map<std::int16_t, std::vector<std::pair<std::string, std::string>>> newNameTexts;
    std::array<std::string, 2> newbornFirstNames;
    std::uint32_t nameRandom = 0;
    std::uint32_t geneticsRandom = 0;
    std::uint32_t characterGuidCounter = 0;
    // Installed with the route sources: whether the object fits at that place with its object data.
    std::function<bool(SimObject& object, float& x, float& y, int& level, std::int16_t& facing)> footprintFits;
    // Installed by lot life: rebuilds a Sim's look for an age flag and answers its new outfit keys.
    std::function<std::optional<std::set<std::uint32_t>>(const SimObject& sim, std::uint32_t ageFlag)> newAgeOutfits;
    std::vector<std::uint32_t> neighborScratch; // emptied when the saved neighborhood is taken
    std::map<std::int16_t, std::vector<std::int16_t>> neighborPersonDataCache;
    std::map<std::int16_t, std::vector<swaf::Want>> wantsCache;
    std::map<std::int16_t, std::vector<swaf::Want>> fearsCache;
    std::map<std::int16_t, std::vector<std::int32_t>> neighborScratchMap; // emptied likewise
    std::map<std::pair<std::int32_t, std::int32_t>, Inventory> inventories;
    std::shared_ptr<Inventory> gameWideInventory;
    std::int32_t gameWideInventoryValue = 0;
    // Want bookkeeping.
    std::shared_ptr<const content::WantDefinitions> wantDefinitions;
    std::shared_ptr<const std::vector<want_trees::TreeFile>> wantTrees;
    std::int32_t wantCounter = 0;
    std::map<std::int16_t, std::int32_t> pendingRefills;
    std::map<std::int16_t, std::pair<std::vector<swaf::Want>, std::vector<swaf::Want>>> wantSnapshots;
    std::shared_ptr<RefillWork> runningRefill;
    std::map<std::int16_t, WantClock> wantClocks;
    std::optional<std::map<std::uint16_t, std::int16_t>> categoryLevels;
    std::map<std::int16_t, std::map<std::uint64_t, SlotNote>> slotNotes;
    std::map<std::int16_t, std::map<std::uint64_t, std::int32_t>> satisfactionCounts;
    std::shared_ptr<LuaRuntime> luaRuntime;
    double clockMs = 0;
    std::uint64_t tickCount = 0;
    std::optional<double> eventClock;
    // Installed by lot life.
    std::function<std::optional<float>(const std::string& name)> animationLength;
    // Walking: locomotion clips by name, and an object's size scale and walk factor (1 unset).
    ClipLookup clipLookup;
    std::function<std::optional<std::pair<float, float>>()> cameraPosition;
    // Told of each Sim's route events (planned, trees called, arrival, failure), for tools.
    std::function<void(std::int16_t sim, const std::string& event)> routeReport;
    // The turn of a played clip's root about the vertical axis at a clip time (ms).
    std::function<std::optional<float>(const PlayedAnimation& clip, double clipTime)> rootRotation;
    std::function<float(std::int16_t id)> sizeScale;
    std::function<float(std::int16_t id)> walkFactor;
    std::function<bool(const std::string& name)> animationKindQuery;
    std::function<std::optional<float>(const std::string& name)> firstEventTime;
    std::function<void(std::int16_t id, const std::string& name)> playSoundEvent;
    // The drawn lot scene's ray query (installed by lot life); empty without a scene.
    std::function<std::optional<RayAnswer>(const RayRequest& request)> rayTrace;
    TvLinks tvLinks;
    DialogRequests dialogRequests;
    std::int32_t namingCount = 0;
    std::vector<NamingRequest> namingRequests;
    std::array<std::uint8_t, 5> dialogFlags{};
    std::array<std::vector<PickerRequest>, 3> pickerRequests;
    std::vector<MessageRequest> messageRequests;
    std::map<std::int16_t, std::string> objectNames;
    std::map<std::int16_t, std::string> neighborNames;     // given first names by neighbor id
    std::map<std::int16_t, std::string> neighborLastNames; // given last names by neighbor id
    // The neighborhood's weather as scripts read and set it: season, season quadrant,
    // standard and additional season days, precipitation type and intensity,
    // accumulation level and type, temperature, sky clarity, pond frozen state.
    std::array<std::int32_t, 11> weatherRecord{};
    // A property of a neighbor's outfit (character data, neighbor id, outfit, property), when
    // the Sims' looks can tell; installed by the looks of Sims.
    std::function<std::optional<std::int16_t>(const std::map<std::string, std::string>& character,
                                              std::int16_t neighbor, std::int32_t outfit, std::uint16_t property)>
        outfitProperty;
    // Light percentages of rooms set by scripts (room -> percent), made on the first change
    // from the saved neighborhood's table of the lot, and the number of changes.
    std::optional<std::map<std::int16_t, std::int16_t>> roomLightPercents;
    std::uint64_t roomLightChanges = 0;
    // Family funds the lot changed (family id -> funds), consulted before the saved neighborhood's.
    std::map<std::int32_t, std::int32_t> familyFunds;
    // Inventories as scripts change them, by (kind, owner): tokens shared with the handles
    // scripts hold; made on first use from the saved form in `inventories` and written
    // back into it after each script run.
    struct InventoryRecord {
        std::vector<std::shared_ptr<InventoryToken>> counted;
        std::vector<std::shared_ptr<InventoryToken>> singular;
    };
    std::map<std::pair<std::int32_t, std::int32_t>, InventoryRecord> inventoryRecords;
    // The world's own copies of neighbors' script data tables, made on first use.
    std::map<std::int16_t, std::map<std::int32_t, DataTable>> neighborDataTables;
    // Lot callbacks; the last four take a tile in lot-grid order (i the row, j the column).
    std::function<bool(const SimObject& from, const SimObject& to)> rayCast;
    std::function<std::optional<float>(const SimObject& object, const SimObject& toward)> turnTowards;
    std::function<std::optional<std::uint16_t>(int level, int i, int j, int quarter)> quarterWord;
    std::function<std::optional<bool>(int level, int i, int j)> tileFlag;
    std::function<std::optional<std::int32_t>(int level, int i, int j, int quarter)> platformRegions;
    std::function<std::optional<float>(int i, int j)> cornerHeight;
    std::optional<std::unordered_map<std::int16_t, std::int16_t>> neighborRemap;
    std::uint32_t guidCounter = 0;
    std::uint8_t remapUnreadable = 0;
    std::function<void(SimObject&)> turning;
    std::function<void(SimObject&)> posing;
    std::function<bool(std::int16_t neighborId)> hasCharacterFile;
    std::function<std::optional<std::vector<std::byte>>(std::uint32_t link)> objectArchive;
    std::function<void()> unusedCallback;
    std::function<const content::GeneticsCatalog*()> geneticsCatalog;
    std::array<std::uint32_t, 2> randomSeeds{};
    std::map<std::int32_t, std::int32_t> machineMapA;
    std::map<std::int32_t, std::int32_t> machineMapB;
    std::map<std::int32_t, std::int32_t> machineMapC;
    std::function<std::optional<ModelBone>(std::int16_t id, const std::string& bone)> boneOf;
    std::function<void(SimObject&)> routingCallback;
    std::optional<WalkStyle> walkStyle;
    std::function<void(SimObject&)> walkingCallback;
    std::function<void(SimObject&)> reachCallback;
    std::function<std::span<const AnimationEvent>(const std::string& animation)> animationEventsOf;
    std::function<void(std::int16_t id, const std::string& name)> tellNamedEvent;
    std::function<SlotRoute(const SimObject& sim, const SimObject& object, const slot::Entry& slot,
                            const std::vector<std::optional<ModelBone>>& bones)>
        slotRoute;
    std::function<std::vector<std::pair<float, float>>(const SimObject& sim, const SimObject& object,
                                                       const slot::Entry& slot,
                                                       std::span<const std::optional<ModelBone>> bones)>
        slotSpots;
    std::function<bool(const SimObject&, float x, float y, int level, std::int16_t facing)> mayStand;
    std::function<bool(const SimObject&, float x, float y, int level, std::int16_t facing)> spotBlocked;
    // Spots (x, y in tiles) to try when placing an object by a routing slot; set with the route sources.
    std::function<std::vector<std::pair<float, float>>(const SimObject& object, const SimObject& reference,
                                                       const slot::Entry& slot,
                                                       const std::vector<std::optional<ModelBone>>& bones)>
        placementSpotHandler;
    std::function<void(SimObject&)> ageBuilder;
    std::function<void(SimObject&)> outfitBuilder;
    std::function<void(SimObject&)> lotLifeCallback;
    std::function<std::int16_t(const SimObject& sim, float x, float y, int level)> stepBlocker;
    // Counts changes of what lot life shows of an object (definition words, model names).
    std::uint64_t changeCount = 0;
    // Stops an object's sounds; installed by the game controller.
    std::function<void(std::int16_t id)> stopSoundsHandler;
    // Plays or stops an object's sound events; installed by the game controller.
    std::function<void(const SoundEvent&)> soundEventHandler;
    // Starts and stops objects' visual effects; installed by the game controller.
    std::function<void(const EffectCommand&)> effectHandler;
    // Set only while Push Interaction runs an interaction at once.
    std::uint8_t runAtOnceMark = 0;
    std::uint64_t removedCount = 0;
    std::uint64_t heldBackCount = 0;
    std::uint8_t relationshipsChanged = 0;
    std::set<std::int16_t> changed;
    std::vector<SimObject*> slots;
    std::int16_t maxId = 0;
    std::int32_t serialCounter = 0;
    std::vector<std::int16_t> orderNext;
    std::vector<std::int16_t> orderPrev;
    std::vector<std::int16_t> simsCallIds; // Generic Sims Call's id list
    std::map<std::uint32_t, std::int16_t> simIdCache;
    std::uint64_t simIdCacheCount = 0;

    // Look-ups: null for id <= 0, a free slot, and (for `object`) a removed object.
    SimObject* object(std::int16_t id) const {
        if (id <= 0) return nullptr;
        SimObject* found = slots[static_cast<std::size_t>(id)];
        return found && !found->removed ? found : nullptr;
    }
    SimObject* objectIncludingRemoved(std::int16_t id) const {
        return id <= 0 ? nullptr : slots[static_cast<std::size_t>(id)];
    }

    // Throws "World: out of object ids".
    SimObject* newObject(std::uint32_t groupId, ObjectType type, std::uint64_t slotCount);
    // The lot load's maker; throws "World: object id N is not free".
    SimObject* newObjectWithId(std::int16_t id, std::uint32_t groupId, ObjectType type);

    void removeObject(SimObject& object);
    void markRemoved(SimObject& object);
    void holdBack(SimObject& object);
    void holdBackAtLoad(SimObject& object);
    void bringBack(SimObject& object);
    std::vector<std::int16_t> deletableObjects() const;
    void collectRemoved();

    void markChanged(std::int16_t id);
    void setGroupMark(SimObject& object, std::uint8_t mark);
    std::int16_t interactionPartId(const SimObject& object) const;
    // Ids above `after` of the objects not marked removed, ascending.
    void objectIds(std::int16_t after, std::vector<std::int16_t>& out) const;
    // Ids, ascending, of the persons not marked removed whose person data 31 is that neighbor.
    std::vector<std::int16_t> personsOfNeighbor(std::int16_t neighbor) const;
    // Set To Next's walks (world_searches.cpp).
    std::optional<std::int16_t> previousGroupPart(std::int16_t current) const;
    std::optional<std::int16_t> nextOnSameTile(const SimObject& current,
                                               const std::function<bool(const SimObject&)>& passes) const;
    std::vector<std::int16_t> idsOfTypes13And18() const;
    std::vector<std::int32_t> familyIds() const;
    // Ties of that kind of a neighbor, in stored order; none when the neighbor has no entry.
    std::optional<std::vector<std::int16_t>> familyTies(std::int16_t neighbor, std::uint32_t kind) const;
    std::vector<std::int16_t> relationshipTargets(std::int16_t from) const;
    std::vector<std::int16_t> groupMembers(std::int16_t lead) const;

    void holdFrameObject(const Frame& frame);
    void releaseFrameObject(const Frame& frame);
    void releaseFrameObjects(const std::vector<Frame>& frames);

    void updateRoomOf(SimObject& object);
    const WalkStyle* walkStyleOf(const SimObject& object) const;
    float platformLift(int level, double i, double j) const;

    void linkBefore(std::int16_t id, std::int16_t before);
    void unlink(std::int16_t id);
    void moveToBack(std::span<const std::int32_t> ids);
    void clearSimIdCache();
    // The first id of the object order (0 when empty) and the one after an id.
    std::int16_t firstInOrder() const { return orderNext[0]; }
    std::int16_t nextInOrder(std::int16_t id) const { return orderNext[static_cast<std::uint16_t>(id) & 0x7FFF]; }

    // The saved neighborhood as the lot sees it; changes go into a private copy.
    void setSavedNeighborhood(std::shared_ptr<const SavedNeighborhood> neighborhood);
    SavedNeighborhood& editableNeighborhood();
    std::int16_t neighborIdOf(const SimObject& object) const;
    std::int16_t neighborIdOfGuid(std::uint32_t guid) const;
    // The first on-lot person, in id order, that is this neighbor; null when none.
    SimObject* findSimOfNeighbor(std::int16_t neighbor);
    const SavedNeighborhood::Neighbor* savedNeighborRecord(std::int16_t id) const;
    std::int16_t neighborPersonValue(std::int16_t neighbor, std::size_t index) const;
    const std::vector<std::int16_t>* readNeighborPersonData(std::int16_t id) const;
    std::vector<std::int16_t>* neighborPersonData(std::int16_t id);
    std::optional<std::int16_t> neighborData(std::int16_t neighbor, std::uint16_t kind);
    const std::vector<std::int16_t>* findRelationship(std::int16_t from, std::int16_t to) const;
    std::vector<std::int16_t> relationshipPartners(std::int16_t neighbor) const;
    std::vector<std::int16_t>& relationshipValues(std::int16_t from, std::int16_t to);
    // The World's own relationship list of a neighbor pair, copied from the saved neighborhood on
    // first use (vm_sims.cpp).
    std::vector<std::int16_t>& relationshipsOf(std::int16_t from, std::int16_t to);
    void setFirstName(std::int16_t neighbor, std::string name);
    void setLastName(std::int16_t neighbor, std::string name);
    // Replaces (or appends to) the text of a notification and sets its subject; false when no
    // notification has that id (vm_notifications.cpp).
    bool updateNotification(std::int16_t id, std::string text, std::int16_t subjectNeighbor, std::uint32_t subjectGuid,
                            std::int16_t objectId, bool append);
    // The first playable Sim of the family with an id above `afterId`, or null (vm_sims.cpp).
    SimObject* nextPlayableOfFamily(std::int16_t afterId, std::uint16_t family) const;
    // A lot's rectangle {x0, y0, x1, y1} in neighborhood tiles, when it lies in this lot's
    // neighborhood (vm_sims.cpp).
    std::optional<std::array<std::int32_t, 4>> lotRectOf(std::int32_t lot) const;
    bool areFriends(std::int16_t a, std::int16_t b) const;
    std::vector<swaf::Want>& wantsOf(std::int16_t neighbor);
    std::vector<swaf::Want>& fearsOf(std::int16_t neighbor);
    Inventory* inventory(std::int32_t kind, std::int32_t owner);
    void ensureFamily(std::uint32_t family);
    void addToFamily(std::uint32_t family, std::int32_t member);
    void removeFromFamily(std::uint32_t family, std::int32_t member);
    std::optional<std::uint32_t> householdFamily() const;
    bool addFamilyTie(std::int16_t a, std::int16_t b, int kind);
    void removeTiesBetween(std::int16_t a, std::int16_t b);
    std::optional<std::int16_t> addNeighbor(SavedNeighborhood::Neighbor entry);
    void detachNeighbor(std::int16_t id);
    void addNamingRequest(std::int16_t id, std::vector<std::int16_t> ids);
    std::vector<std::int16_t> pendingNaming() const;
    void nameNewborns(bool accepted, const std::vector<std::string>& names);
    // (named, done)
    std::pair<bool, bool> finishNaming(std::int16_t id);

    void takeRooms(RoomMap map) { rooms = std::move(map); }

    // Link rings of interactions across Sims (kept with the behaviour machine, interaction_queue.cpp).
    bool cancelInteraction(SimObject& sim, std::int32_t queueId);
    void unlinkInteractions(QueuedInteraction& qi, const SimObject* owner,
                            const std::function<void(SimObject&, const QueuedInteraction&)>& callback);
    std::optional<LinkedInteraction> linkedInteraction(std::int16_t linkId, const SimObject* skip);
    SimObject* firstPersonAfter(std::int16_t id);
    void linkAfter(std::array<std::int16_t, 256>& globals, QueuedInteraction& qi, std::int16_t linkId);
    std::set<std::int16_t> takeChangedIds() { return std::exchange(changed, {}); }

    // Moves, slots and multi-tile snapping (snap.cpp); idle spots (idle_spot.cpp).
    void moveObject(SimObject& object, const SnapTarget& target);
    void putInSlot(CodeSource& code, SimObject& object, SimObject& container, std::int16_t slot);
    void takeOutOfSlot(SimObject& object);
    void moveContents(SimObject& container, int depth);
    void snapParts(SimObject& object);
    std::vector<SnapPlanEntry> snapPlan(const SimObject& object, const SnapTarget& target) const;
    std::vector<std::int16_t> groupPartsOf(const SimObject& object, std::int16_t lead) const;
    std::optional<std::int16_t> placeRefusal(const SimObject& object, const SnapTarget& target, bool personsToo) const;
    std::optional<std::int16_t> onePartRefusal(const SimObject& object, std::int32_t x, std::int32_t y,
                                               std::int32_t level, std::int16_t direction, bool personsToo) const;
    std::optional<std::int16_t> placementBlocker(const SimObject& object, const SnapTarget& target) const;
    std::optional<std::int16_t> tileSideRefusal(const SimObject& object, std::int32_t x, std::int32_t y,
                                                std::int32_t level) const;
    int snapMoveRefusal(const SimObject& object, const SnapTarget& target) const;
    void removeDeletedContents(const std::function<void(SimObject&)>& handOver);
    bool isIdleSpotClear(const SimObject& sim) const;
    SimObject* standingPersonNear(const SimObject& sim, float x, float y) const;
    SimObject* firstObjectAfter(std::int16_t id) const;
    // Want clocks, history and asked refills (want_clocks.cpp).
    WantClock& wantClockOf(std::int16_t neighborId);
    void addWantHistory(std::int16_t neighborId, swaf::Want record);
    void noteWantChange(std::int16_t neighborId, std::int32_t level);
    void snapshotWants(std::int16_t neighborId);
    bool refillPending(std::int16_t neighborId) const;
    void forgetSlot(std::int16_t neighborId, std::uint64_t slot, bool isFear);

private:
    SimObject* enter(std::unique_ptr<SimObject> object);
    void dropRequests(std::int16_t id);
};

} // namespace ts2::sim

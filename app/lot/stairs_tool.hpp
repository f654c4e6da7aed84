#pragma once
// The stairs tool's side of a lot: its preview of a run under the cursor, the placement of a
// staircase as objects of the lot's world with the terrain cut under it, the sale of one, and
// the records that undo and redo both. The rules of a run are the content's stair rules; this
// binds them to the lot, its wall store, the live objects and the household's money.

#include "content/stair_rules.hpp"
#include "content/terrain_edit.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ts2::content {
struct Lot;
class WallManager;
struct BuildCatalog;
} // namespace ts2::content

namespace app {

class LotLife;

// One placement or sale: the objects laid or sold, the terrain it changed, the stair group and
// the group's steps as the world held them.
struct StairsRecord {
    std::vector<std::int32_t> ids;
    ts2::content::TerrainChanges terrain;
    bool sold = false;
    std::int32_t group = -1;
    std::vector<std::int16_t> steps;
};

// A marker of the preview, shown by lot life by its name.
struct StairMarker {
    std::string name;
    float x = 0, y = 0;
    std::int32_t level = 1; // object level, counted from 1
    float elevation = 0;
    std::int16_t facing = 0;
    friend bool operator==(const StairMarker&, const StairMarker&) = default;
};

// The tool's per-lot state.
struct StairsToolState {
    std::optional<ts2::content::StairPoint> floorPoint;
    bool pending = false;
    std::uint64_t pendingSince = 0; // ms
    bool held = false;
    std::optional<ts2::content::StairPoint> captured;
    std::optional<ts2::content::StairTile> greenTarget;
    bool greenShown = false;
    std::optional<std::int32_t> ctrlGroup;
    std::int32_t ctrlObject = 0;
    bool terrainChanged = false;
    bool previewShown = false;
    std::vector<StairsRecord> records;
    // The clock the preview's delay reads, in ms; the platform's tick counter when empty.
    std::function<std::uint64_t()> clock;
};

// The preview's delay: a cursor move makes the preview pending (timed from the first move); it is
// due 250 ms later, not while the button is held. True once when it is due.
bool stairPreviewDue(StairsToolState& tool, bool moved);
// A preview shown: true when its green sound plays, once per new target tile; a bad one forgets
// the target.
bool takeGreenTarget(StairsToolState& tool, bool good, const std::optional<ts2::content::StairTile>& target);

// What a stair action reaches of the shown lot.
struct StairSite {
    LotLife* life = nullptr;
    ts2::content::Lot* lot = nullptr;
    ts2::content::WallManager* walls = nullptr;
    const ts2::content::BuildCatalog* catalog = nullptr;
    ts2::content::TerrainEdit::ObjectsAt objectsAt;
    std::optional<std::uint8_t> edge;
    bool buildIsFree = false;
};

// The rules' world over the site and one terrain edit.
ts2::content::StairWorld stairWorld(const StairSite& site, ts2::content::TerrainEdit& edit);

// A good or bad preview of the run from the tile under a floor point; the lot is left as it was.
struct StairPreview {
    bool good = false;
    std::uint8_t side = 0;
    std::vector<StairMarker> markers;
    std::optional<ts2::content::StairTile> target; // where a good run ends
    std::int64_t price = 0;
    std::optional<ts2::content::BuildRefusal> refusal;
};
StairPreview previewStairRun(const StairSite& site, const ts2::content::StairStyle& style,
                             const ts2::content::StairPoint& point);

// A placement at a floor point: on success the objects stand linked in a new stair group, the
// household is charged and a record is appended; on failure the lot is left as it was.
struct StairPlacement {
    bool placed = false;
    bool cannotPay = false;
    std::int64_t cost = 0;
    std::size_t record = 0;
    bool terrainChanged = false;
    std::optional<ts2::content::BuildRefusal> refusal;
};
StairPlacement placeStairRun(const StairSite& site, StairsToolState& tool, const ts2::content::StairStyle& style,
                             const ts2::content::StairPoint& point);

// Sells the staircase an object belongs to; the amount paid to the household (0 when building is
// free) and the record's index, or none when the object belongs to no staircase.
struct StairSale {
    std::int64_t paid = 0;
    std::size_t record = 0;
};
std::optional<StairSale> sellStairGroup(const StairSite& site, StairsToolState& tool, std::int32_t objectId);

// Undoes (redo false) or redoes a record without moving money; true when it changed terrain.
bool applyStairRecord(const StairSite& site, StairsToolState& tool, std::size_t index, bool redo);

// A new record of a group with the group's current step list (empty for -1 or a group the world
// does not hold).
StairsRecord stairsRecordOf(const LotLife& life, std::int32_t group);

} // namespace app

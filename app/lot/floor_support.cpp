// The floor questions of the build tools: the lot's floor support and the floor tool's quarters.

#include "app/lot/floor_support.hpp"

#include "app/lot/covering_tool.hpp"
#include "content/lot.hpp"
#include "content/lot_layer_queries.hpp"
#include "scene/assets.hpp"
#include "sim/world.hpp"

#include <cmath>

namespace app {

namespace {

// Ids of level grids in the lot. Readers below expect four values per cell, one per quarter: two
// bytes each in the floor and area layers, four in the platform layer and one in the quarter
// layer.
constexpr std::uint32_t kFloorLayer = 0, kAreaLayer = 9, kPlatformLayer = 20, kQuarterLayer = 21;
constexpr int kDefinitionType = 9; // object-definition word: 5 carries the floor above
constexpr int kSupportValue = 74;  // object-definition word
constexpr std::uint16_t kCarriesFloor = 5;
// Exempts an object from the off-grid condition in supportingObjectTiles.
constexpr std::uint16_t kAlwaysCarries = 8;

// Returns null when the layer is absent or its cells have another size, so that readers can index
// all four quarters without running past a cell. The pointer refers into the lot's own map.
const ts2::lotrecords::LevelGrid* layer(const ts2::content::Lot& lot, std::uint32_t id, std::size_t bytesPerCell) {
    const auto found = lot.levelGrids.find(id);
    return found == lot.levelGrids.end() || found->second.bytesPerCell != bytesPerCell ? nullptr : &found->second;
}

// Positions are fixed point with 16 fraction bits. The shift rounds down: 0x58000, which is 5.5,
// gives 5, and -0.5 gives -1.
std::int32_t wholeTiles(std::int32_t fixed) { return fixed >> 16; }

const std::string& coveringOf(const ts2::content::FloorCoverings& coverings, const FloorQuarter& q) {
    return coverings.at(q.level, q.i, q.j, q.quarter);
}

// Whether quarters show a covering name (by case), asked by covering id: runs of quarters share
// an id, so a run compares the names once.
class SameCoveringAs {
public:
    // Keeps a reference and a view only, so the coverings and the name's string must outlive it.
    SameCoveringAs(const ts2::content::FloorCoverings& coverings, std::string_view name)
        : coverings_(coverings), name_(name) {}
    bool operator()(const FloorQuarter& q) {
        const std::uint16_t id = coverings_.idAt(q.level, q.i, q.j, q.quarter);
        // The asked_ flag is needed because 0, the starting id_, may be a real id. Ids 4, 4, 7
        // cost two name comparisons.
        if (!asked_ || id != id_) {
            asked_ = true;
            id_ = id;
            same_ = sameCovering(coverings_.name(id), name_);
        }
        return same_;
    }

private:
    const ts2::content::FloorCoverings& coverings_;
    std::string_view name_;
    bool asked_ = false, same_ = false;
    std::uint16_t id_ = 0;
};

// None for a missing layer, a quarter outside 0 to 3 or a tile off the grid, so callers may ask
// about any neighbour.
std::optional<std::int16_t> areaNumberIn(const ts2::lotrecords::LevelGrid* grid, const FloorQuarter& q) {
    if (!grid || q.quarter < 0 || q.quarter > 3 || !grid->contains(q.level, q.i, q.j)) return std::nullopt;
    // The stored word is read as signed: 0xFFFF becomes -1, which the tests for a positive area
    // number depend on.
    return static_cast<std::int16_t>(grid->u16At(q.level, q.i, q.j, static_cast<std::size_t>(q.quarter)));
}

// The default is the reverse of areaNumberIn: where nothing is recorded, a floor is allowed, and
// only a zero byte forbids it.
bool floorAllowedIn(const ts2::lotrecords::LevelGrid* grid, const FloorQuarter& q) {
    if (!grid || q.quarter < 0 || q.quarter > 3 || !grid->contains(q.level, q.i, q.j)) return true;
    return grid->cell(q.level, q.i, q.j)[static_cast<std::size_t>(q.quarter)] != std::byte{0};
}

// The quarter across the edge of quarter q.
FloorQuarter across(const FloorQuarter& q) {
    FloorQuarter next = q;
    // Opposite edges differ by two: quarter 0 of tile (5, 3) faces quarter 2 of tile (4, 3). The
    // result may lie off the grid, so callers check it.
    next.quarter = (q.quarter + 2) % 4;
    switch (q.quarter) {
    case 0: --next.i; break;
    case 1: ++next.j; break;
    case 2: ++next.i; break;
    default: --next.j; break;
    }
    return next;
}

} // namespace

// An object counts as placed only when both coordinates hold a position. Callers look the ids up
// again without a null test, relying on this filter and on the world not changing in between.
std::vector<std::int16_t> placedObjectIds(const ts2::sim::World& world) {
    std::vector<std::int16_t> ids, placed;
    world.objectIds(0, ids);
    for (const std::int16_t id : ids)
        if (const auto* o = world.object(id); o && o->x != ts2::sim::kNoPlace && o->y != ts2::sim::kNoPlace)
            placed.push_back(id);
    return placed;
}

// None means the object carries nothing, while 0 means it carries but its definition is too short
// to hold word 74. Callers must test for presence, not for a nonzero value.
std::optional<std::uint16_t> supportObjectValue(ts2::scene::Assets& assets, std::uint32_t guid) {
    const auto* definition = assets.objectDefinition(guid);
    if (!definition || definition->words.size() <= kDefinitionType ||
        definition->words[kDefinitionType] != kCarriesFloor)
        return std::nullopt;
    return definition->words.size() > kSupportValue ? definition->words[kSupportValue] : std::uint16_t{0};
}

std::vector<std::array<std::int32_t, 3>> supportingObjectTiles(const ts2::content::Lot& lot, ts2::scene::Assets& assets,
                                                               const ts2::sim::World& world, const HeldPieces& held) {
    std::vector<std::array<std::int32_t, 3>> tiles;
    for (const std::int16_t id : placedObjectIds(world)) {
        if (held && held(static_cast<std::uint16_t>(id))) continue;
        const auto* o = world.object(id);
        const auto value = supportObjectValue(assets, o->type.guid());
        // A zero fraction in both x and y means the object sits on whole tiles. At (0x50000,
        // 0x30000) with value 0 it is skipped; at (0x58000, 0x30000) it counts.
        if (!value || ((o->x & 0xFFFF) == 0 && (o->y & 0xFFFF) == 0 && *value != kAlwaysCarries)) continue;
        // The tile's first index comes from y and its second from x. The floorBearingTiles records
        // put x first, so the two lists must not be mixed.
        tiles.push_back({lot.objectLevelIndex(o->level), wholeTiles(o->y), wholeTiles(o->x)});
    }
    return tiles;
}

// Unlike supportingObjectTiles, this records carriers on whole tiles too, whatever their support
// value.
std::vector<std::array<std::int32_t, 3>> floorBearingTiles(const ts2::content::Lot& lot, ts2::scene::Assets& assets,
                                                           const ts2::sim::World& world, const HeldPieces& held) {
    std::vector<std::array<std::int32_t, 3>> tiles;
    for (const std::int16_t id : placedObjectIds(world)) {
        if (held && held(static_cast<std::uint16_t>(id))) continue;
        const auto* o = world.object(id);
        if (supportObjectValue(assets, o->type.guid()))
            tiles.push_back({lot.objectLevelIndex(o->level), wholeTiles(o->x), wholeTiles(o->y)});
    }
    return tiles;
}

// Gives the support two lookups, one for what wall and fence types bear and one for objects by
// guid. Without a world, setFloors is not called.
ts2::sim::FloorSupport floorSupport(const ts2::content::Lot& lot, ts2::scene::Assets& assets,
                                    const ts2::sim::World* world, const HeldPieces& held) {
    const auto partitions = [&assets](std::uint32_t type) -> std::optional<ts2::sim::PartitionSupport> {
        // Wall styles are searched first, so a type found there does not reach the catalog. The
        // second member tells the sources apart: 0 for a wall style, 1 for a catalog entry.
        if (const auto style = assets.buildScripts.wallStyles.find(type); style != assets.buildScripts.wallStyles.end())
            return ts2::sim::PartitionSupport{static_cast<std::uint8_t>(style->second.bearsLoad), 0};
        if (const auto* fence = assets.catalogEntry(type))
            return ts2::sim::PartitionSupport{static_cast<std::uint8_t>(fence->bearsLoad), 1};
        return std::nullopt;
    };
    const auto objects = [&assets](std::uint32_t guid) { return supportObjectValue(assets, guid); };
    ts2::sim::FloorSupport support(lot, partitions, objects);
    if (world) support.setFloors(supportingObjectTiles(lot, assets, *world, held));
    return support;
}

// The comparison is by order as well as content, so the same tiles in another order count as a
// change. The kept list is not updated here; until the caller stores the new one, each call with
// it drops both supports again.
bool ToolFloorSupports::watch(const std::vector<std::array<std::int32_t, 3>>& now) {
    if (now == bearers) return false;
    draw.reset();
    hand.reset();
    return true;
}

FloorQuarter floorQuarterAt(float a, float b, std::int32_t level) {
    // Rounding down instead of truncating puts -0.3 in tile -1, which keeps the fractions below
    // between 0 and 1. The values must be finite and fit an int.
    FloorQuarter q{level, static_cast<std::int32_t>(std::floor(a)), static_cast<std::int32_t>(std::floor(b)), 0};
    const float fa = a - static_cast<float>(q.i), fb = b - static_cast<float>(q.j);
    // Distances to the four edges in quarter order. For (4.2, 7.9) they are 0.2, 0.1, 0.8 and 0.9,
    // which gives quarter 1 of tile (4, 7).
    const float distances[4] = {fa, 1 - fb, 1 - fa, fb};
    for (int k = 1; k < 4; ++k)
        if (distances[k] < distances[q.quarter]) q.quarter = k;
    return q;
}

std::optional<std::int16_t> areaNumberAt(const ts2::content::Lot& lot, const FloorQuarter& q) {
    return areaNumberIn(layer(lot, kAreaLayer, 8), q);
}

// Mirrors the conditions under which planFloorPieces gives up on a fill: no area number, or a
// number below 1 with no covering at the start. Change both together, or the tip in
// updateFloorPreview will disagree with the plan.
bool canFillFrom(const ts2::content::Lot& lot, const FloorQuarter& q) {
    const auto area = areaNumberAt(lot, q);
    return area && (*area > 0 || !coveringOf(ts2::content::FloorCoverings(lot), q).empty());
}

bool floorAllowedAt(const ts2::content::Lot& lot, const FloorQuarter& q) {
    return floorAllowedIn(layer(lot, kQuarterLayer, 4), q);
}

std::optional<std::uint32_t> platformKindAt(const ts2::content::Lot& lot, const FloorQuarter& q) {
    const auto* grid = layer(lot, kPlatformLayer, 16);
    if (!grid || q.quarter < 0 || q.quarter > 3) return std::nullopt;
    // The level test guards the lookup one level down, which is -1 for a quarter on level 0.
    const auto kindOn = [&](std::int32_t level) -> std::optional<std::uint32_t> {
        if (level < 0 || !grid->contains(level, q.i, q.j)) return std::nullopt;
        return grid->u32At(level, q.i, q.j, static_cast<std::size_t>(q.quarter));
    };
    // The quarter's own level is asked first. Own 4 gives 4 whatever lies below; own 1 with 2
    // below gives 2. A 0 read from the level below is a kind, not an absence.
    if (const auto own = kindOn(q.level); own && *own >= 3 && *own <= 5) return own;
    if (const auto below = kindOn(q.level - 1); below && *below <= 2) return below;
    return std::nullopt;
}

// One quarter on a platform is enough for the whole tile.
bool tileOnPlatform(const ts2::content::Lot& lot, std::int32_t level, std::int32_t i, std::int32_t j) {
    for (std::int32_t quarter = 0; quarter < 4; ++quarter)
        if (platformKindAt(lot, {level, i, j, quarter})) return true;
    return false;
}

// Only plans; the lot is left unchanged. The mode picks the candidate quarters and consider
// filters them: 0x0001 takes the end quarter, 0x0000 the dragged rectangle and 0x0100 the fill.
// With both bytes set, the single quarter wins. An empty supported function skips the support
// test.
std::vector<FloorPiece> planFloorPieces(const ts2::content::Lot& lot, const FloorQuarter& start,
                                        const FloorQuarter& end, const std::string& covering, std::uint16_t mode,
                                        const std::function<int(int, int, int)>& diagonal,
                                        const std::function<bool(int, int, int)>& supported) {
    const ts2::content::FloorCoverings coverings(lot);
    const auto* allowed = layer(lot, kQuarterLayer, 4);
    std::vector<FloorPiece> pieces;
    // The support of the last tile asked (its quarter unused), as a fill or drag asks for each
    // tile's quarters in turn.
    std::optional<FloorQuarter> supportTile;
    bool tileSupported = false;
    SameCoveringAs laid(coverings, covering);
    const auto consider = [&](const FloorQuarter& q) {
        if (!floorAllowedIn(allowed, q)) return;
        if (laid(q)) return;
        // Only bare quarters need support; replacing a covering that is already there does not ask
        // for it.
        if (supported && coveringOf(coverings, q).empty()) {
            if (!supportTile || supportTile->level != q.level || supportTile->i != q.i || supportTile->j != q.j) {
                supportTile = q;
                tileSupported = supported(q.level, q.i, q.j);
            }
            if (!tileSupported) return;
        }
        pieces.push_back({q, covering, true});
    };

    if ((mode & 0xFF) != 0) {
        consider(end);
    } else if ((mode >> 8) == 0) {
        // A wall across the tile matters only while the drag stays on one tile; a larger drag
        // takes whole tiles.
        const int d = start.i == end.i && start.j == end.j && diagonal ? diagonal(end.level, end.i, end.j) : 0;
        if (d != 0) {
            const int q = end.quarter;
            // Kind 1 splits the tile into quarters 0, 1 and 2, 3; kind 2 into 0, 3 and 1, 2. The
            // half holding the end quarter is taken, so kind 1 with quarter 3 gives 2 and 3.
            const bool firstHalf = d == 1 ? (q == 0 || q == 1) : (q == 0 || q == 3);
            const std::array<int, 2> half = d == 1 ? (firstHalf ? std::array{0, 1} : std::array{2, 3})
                                                   : (firstHalf ? std::array{0, 3} : std::array{1, 2});
            for (const int k : half) consider({end.level, end.i, end.j, k});
        } else {
            // Taking the smaller and larger index lets the drag run in any direction. From (3, 5)
            // to (1, 6) covers six tiles, or 24 quarters.
            for (std::int32_t i = std::min(start.i, end.i); i <= std::max(start.i, end.i); ++i)
                for (std::int32_t j = std::min(start.j, end.j); j <= std::max(start.j, end.j); ++j)
                    for (std::int32_t k = 0; k < 4; ++k) consider({start.level, i, j, k});
        }
    } else {
        const auto* areas = layer(lot, kAreaLayer, 8);
        const auto n = areaNumberIn(areas, start);
        if (!n) return {};
        const std::string& c = coveringOf(coverings, start);
        const auto* floors = layer(lot, kFloorLayer, 8);
        SameCoveringAs startCovering(coverings, c);
        // A fill stops at a change of area number or of covering. As n holds a value here, a
        // quarter off the area grid cannot match.
        const auto fills = [&](const FloorQuarter& q) { return areaNumberIn(areas, q) == n && startCovering(q); };
        // Below 1, or without the floor layer, only quarters connected to the start are filled. A
        // positive number takes every matching quarter of the level, connected or not.
        if (*n < 1 || !floors) {
            if (*n < 1 && c.empty()) return {}; // neither a room nor a floor to fill
            // Quarters are met once each, depth first from the start; the area grid holds them all.
            const auto sizeJ = static_cast<std::size_t>(areas->sizeY);
            // With 10 tiles along j, quarter 1 of tile (2, 3) gets (2 * 10 + 3) * 4 + 1 = 93. The
            // level is left out because a fill stays on one.
            const auto index = [sizeJ](const FloorQuarter& q) {
                return (static_cast<std::size_t>(q.i) * sizeJ + static_cast<std::size_t>(q.j)) * 4 +
                       static_cast<std::size_t>(q.quarter);
            };
            std::vector<bool> visited(static_cast<std::size_t>(areas->sizeX) * sizeJ * 4, false);
            pieces.reserve(visited.size());
            // The start is known to be inside the grid, since areaNumberIn returned a number for
            // it.
            visited[index(start)] = true;
            std::vector<FloorQuarter> stack{start};
            while (!stack.empty()) {
                const FloorQuarter q = stack.back();
                stack.pop_back();
                // The fill spreads on through a quarter that consider drops, so a forbidden or
                // unsupported one does not cut off those behind it.
                consider(q);
                // From a quarter the fill moves to its two neighbours in the tile and the one
                // across its edge. The opposite quarter touches only at the centre and is reached
                // through the others.
                for (FloorQuarter next : {FloorQuarter{q.level, q.i, q.j, (q.quarter + 1) % 4},
                                          FloorQuarter{q.level, q.i, q.j, (q.quarter + 3) % 4}, across(q)}) {
                    // The grid test has to come first, because index would give a wrong or
                    // out-of-range slot for a tile outside.
                    if (!areas->contains(next.level, next.i, next.j) || visited[index(next)]) continue;
                    // Marked when met, not when taken off the stack, so a quarter cannot be pushed
                    // twice.
                    visited[index(next)] = true;
                    if (fills(next)) stack.push_back(next);
                }
            }
        } else {
            pieces.reserve(std::size_t{floors->sizeX} * floors->sizeY * 4);
            for (std::int32_t i = 0; i < static_cast<std::int32_t>(floors->sizeX); ++i)
                for (std::int32_t j = 0; j < static_cast<std::int32_t>(floors->sizeY); ++j)
                    for (std::int32_t k = 0; k < 4; ++k)
                        if (const FloorQuarter q{start.level, i, j, k}; fills(q)) consider(q);
        }
    }
    return pieces;
}

// Filters in place: kept is the write position and does not pass the piece being read. A lift with
// no platform, or on a kind without an entry in the map, stays a plain lift.
std::vector<FloorPiece> applyPlatformCoverings(const ts2::content::Lot& lot, std::vector<FloorPiece> pieces,
                                               const std::map<int, std::string>& platformCoverings) {
    if (platformCoverings.empty()) return pieces;
    const ts2::content::FloorCoverings coverings(lot);
    std::size_t kept = 0;
    for (FloorPiece& piece : pieces) {
        if (piece.covering.empty())
            if (const auto kind = platformKindAt(lot, piece.quarter)) {
                const auto found = platformCoverings.find(static_cast<int>(*kind));
                if (found != platformCoverings.end()) {
                    // The quarter already shows what the lift would reveal, so there is nothing to
                    // change.
                    if (sameCovering(coveringOf(coverings, piece.quarter), found->second)) continue;
                    piece.covering = found->second;
                }
            }
        // Until something is dropped, both refer to the same element, and moving a string onto
        // itself could lose its text.
        if (&pieces[kept] != &piece) pieces[kept] = std::move(piece);
        ++kept;
    }
    pieces.resize(kept);
    return pieces;
}

// Pieces are quarters, so each counts for a fourth of the tile price. Laying gives nothing back
// for the covering it replaces; lifting looks only at what lies there now, not at the piece's own
// covering.
float floorPiecesCost(const ts2::content::Lot& lot, const std::vector<FloorPiece>& pieces, bool lifted,
                      const std::function<std::optional<int>(std::string_view)>& price) {
    const ts2::content::FloorCoverings coverings(lot);
    std::map<std::string, int> prices;
    // Runs of pieces share a name: the last one's price is kept at hand.
    const std::string* lastName = nullptr;
    int lastPrice = 0;
    const auto priceOf = [&](const std::string& name) {
        if (lastName && *lastName == name) return lastPrice;
        auto [at, added] = prices.try_emplace(name, 0);
        // A name without a price counts as 0 and is not asked for again.
        if (added && price) at->second = price(name).value_or(0);
        // Pointing at the map's key works because later insertions do not move it.
        lastName = &at->first;
        lastPrice = at->second;
        return lastPrice;
    };
    float money = 0;
    for (const auto& piece : pieces) {
        if (!lifted) {
            money += static_cast<float>(priceOf(piece.covering)) / 4;
        } else if (const std::string& present = coveringOf(coverings, piece.quarter); !present.empty()) {
            // The tile's refund is rounded down before it is divided. At price 7, four quarters
            // cost 7 to lay and return 5 when lifted, since 5.6 becomes 5.
            money -= std::floor(static_cast<float>(priceOf(present)) * 0.8f) / 4;
        }
    }
    return money;
}

} // namespace app

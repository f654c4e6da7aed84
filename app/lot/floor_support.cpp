// The floor questions of the build tools: the lot's floor support and the floor tool's quarters.

#include "app/lot/floor_support.hpp"

#include "app/lot/covering_tool.hpp"
#include "content/lot.hpp"
#include "content/lot_layer_queries.hpp"
#include "scene/assets.hpp"
#include "sim/world.hpp"

#include <cmath>
#include <set>
#include <tuple>

namespace app {

namespace {

constexpr std::uint32_t kFloorLayer = 0, kAreaLayer = 9, kPlatformLayer = 20, kQuarterLayer = 21;
constexpr int kDefinitionType = 9; // object-definition word: 5 carries the floor above
constexpr int kSupportValue = 74;  // object-definition word
constexpr std::uint16_t kCarriesFloor = 5;
constexpr std::uint16_t kAlwaysCarries = 8;

const ts2::lotrecords::LevelGrid* layer(const ts2::content::Lot& lot, std::uint32_t id, std::size_t bytesPerCell) {
    const auto found = lot.levelGrids.find(id);
    return found == lot.levelGrids.end() || found->second.bytesPerCell != bytesPerCell ? nullptr : &found->second;
}

std::int32_t wholeTiles(std::int32_t fixed) { return fixed >> 16; }

std::string coveringOf(const ts2::content::Lot& lot, const FloorQuarter& q) {
    return ts2::content::floorCoveringAt(lot, q.level, q.i, q.j, q.quarter);
}

// The quarter across the edge of quarter q.
FloorQuarter across(const FloorQuarter& q) {
    FloorQuarter next = q;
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

std::vector<std::int16_t> placedObjectIds(const ts2::sim::World& world) {
    std::vector<std::int16_t> ids, placed;
    world.objectIds(0, ids);
    for (const std::int16_t id : ids)
        if (const auto* o = world.object(id); o && o->x != ts2::sim::kNoPlace && o->y != ts2::sim::kNoPlace)
            placed.push_back(id);
    return placed;
}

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
        if (!value || ((o->x & 0xFFFF) == 0 && (o->y & 0xFFFF) == 0 && *value != kAlwaysCarries)) continue;
        tiles.push_back({lot.objectLevelIndex(o->level), wholeTiles(o->y), wholeTiles(o->x)});
    }
    return tiles;
}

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

ts2::sim::FloorSupport floorSupport(const ts2::content::Lot& lot, ts2::scene::Assets& assets,
                                    const ts2::sim::World* world, const HeldPieces& held) {
    const auto partitions = [&assets](std::uint32_t type) -> std::optional<ts2::sim::PartitionSupport> {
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

bool ToolFloorSupports::watch(const std::vector<std::array<std::int32_t, 3>>& now) {
    if (now == bearers) return false;
    draw.reset();
    hand.reset();
    return true;
}

FloorQuarter floorQuarterAt(float a, float b, std::int32_t level) {
    FloorQuarter q{level, static_cast<std::int32_t>(std::floor(a)), static_cast<std::int32_t>(std::floor(b)), 0};
    const float fa = a - static_cast<float>(q.i), fb = b - static_cast<float>(q.j);
    const float distances[4] = {fa, 1 - fb, 1 - fa, fb};
    for (int k = 1; k < 4; ++k)
        if (distances[k] < distances[q.quarter]) q.quarter = k;
    return q;
}

std::optional<std::int16_t> areaNumberAt(const ts2::content::Lot& lot, const FloorQuarter& q) {
    const auto* grid = layer(lot, kAreaLayer, 8);
    if (!grid || q.quarter < 0 || q.quarter > 3 || !grid->contains(q.level, q.i, q.j)) return std::nullopt;
    return static_cast<std::int16_t>(grid->u16At(q.level, q.i, q.j, static_cast<std::size_t>(q.quarter)));
}

bool canFillFrom(const ts2::content::Lot& lot, const FloorQuarter& q) {
    const auto area = areaNumberAt(lot, q);
    return area && (*area > 0 || !coveringOf(lot, q).empty());
}

bool floorAllowedAt(const ts2::content::Lot& lot, const FloorQuarter& q) {
    const auto* grid = layer(lot, kQuarterLayer, 4);
    if (!grid || q.quarter < 0 || q.quarter > 3 || !grid->contains(q.level, q.i, q.j)) return true;
    return grid->cell(q.level, q.i, q.j)[static_cast<std::size_t>(q.quarter)] != std::byte{0};
}

std::optional<std::uint32_t> platformKindAt(const ts2::content::Lot& lot, const FloorQuarter& q) {
    const auto* grid = layer(lot, kPlatformLayer, 16);
    if (!grid || q.quarter < 0 || q.quarter > 3) return std::nullopt;
    const auto kindOn = [&](std::int32_t level) -> std::optional<std::uint32_t> {
        if (level < 0 || !grid->contains(level, q.i, q.j)) return std::nullopt;
        return grid->u32At(level, q.i, q.j, static_cast<std::size_t>(q.quarter));
    };
    if (const auto own = kindOn(q.level); own && *own >= 3 && *own <= 5) return own;
    if (const auto below = kindOn(q.level - 1); below && *below <= 2) return below;
    return std::nullopt;
}

bool tileOnPlatform(const ts2::content::Lot& lot, std::int32_t level, std::int32_t i, std::int32_t j) {
    for (std::int32_t quarter = 0; quarter < 4; ++quarter)
        if (platformKindAt(lot, {level, i, j, quarter})) return true;
    return false;
}

std::vector<FloorPiece> planFloorPieces(const ts2::content::Lot& lot, const FloorQuarter& start,
                                        const FloorQuarter& end, const std::string& covering, std::uint16_t mode,
                                        const std::function<int(int, int, int)>& diagonal,
                                        const std::function<bool(int, int, int)>& supported) {
    std::vector<FloorQuarter> candidates;
    if ((mode & 0xFF) != 0) {
        candidates.push_back(end);
    } else if ((mode >> 8) == 0) {
        const int d = start.i == end.i && start.j == end.j && diagonal ? diagonal(end.level, end.i, end.j) : 0;
        if (d != 0) {
            const int q = end.quarter;
            const bool firstHalf = d == 1 ? (q == 0 || q == 1) : (q == 0 || q == 3);
            const std::array<int, 2> half = d == 1 ? (firstHalf ? std::array{0, 1} : std::array{2, 3})
                                                   : (firstHalf ? std::array{0, 3} : std::array{1, 2});
            for (const int k : half) candidates.push_back({end.level, end.i, end.j, k});
        } else {
            for (std::int32_t i = std::min(start.i, end.i); i <= std::max(start.i, end.i); ++i)
                for (std::int32_t j = std::min(start.j, end.j); j <= std::max(start.j, end.j); ++j)
                    for (std::int32_t k = 0; k < 4; ++k) candidates.push_back({start.level, i, j, k});
        }
    } else {
        const auto n = areaNumberAt(lot, start);
        if (!n) return {};
        const std::string c = coveringOf(lot, start);
        const auto* floors = layer(lot, kFloorLayer, 8);
        if (*n < 1 || !floors) {
            if (!canFillFrom(lot, start)) return {};
            std::set<std::tuple<int, int, int>> visited{{start.i, start.j, start.quarter}};
            std::vector<FloorQuarter> stack{start};
            while (!stack.empty()) {
                const FloorQuarter q = stack.back();
                stack.pop_back();
                candidates.push_back(q);
                for (FloorQuarter next : {FloorQuarter{q.level, q.i, q.j, (q.quarter + 1) % 4},
                                          FloorQuarter{q.level, q.i, q.j, (q.quarter + 3) % 4}, across(q)}) {
                    if (!visited.insert({next.i, next.j, next.quarter}).second) continue;
                    if (areaNumberAt(lot, next) == n && sameCovering(coveringOf(lot, next), c)) stack.push_back(next);
                }
            }
        } else {
            for (std::int32_t i = 0; i < static_cast<std::int32_t>(floors->sizeX); ++i)
                for (std::int32_t j = 0; j < static_cast<std::int32_t>(floors->sizeY); ++j)
                    for (std::int32_t k = 0; k < 4; ++k) {
                        const FloorQuarter q{start.level, i, j, k};
                        if (areaNumberAt(lot, q) == n && sameCovering(coveringOf(lot, q), c)) candidates.push_back(q);
                    }
        }
    }
    std::vector<FloorPiece> pieces;
    for (const auto& q : candidates) {
        if (!floorAllowedAt(lot, q)) continue;
        const std::string present = coveringOf(lot, q);
        if (sameCovering(present, covering)) continue;
        if (present.empty() && supported && !supported(q.level, q.i, q.j)) continue;
        pieces.push_back({q, covering, true});
    }
    return pieces;
}

std::vector<FloorPiece> applyPlatformCoverings(const ts2::content::Lot& lot, const std::vector<FloorPiece>& pieces,
                                               const std::map<int, std::string>& platformCoverings) {
    std::vector<FloorPiece> out;
    for (FloorPiece piece : pieces) {
        if (piece.covering.empty())
            if (const auto kind = platformKindAt(lot, piece.quarter)) {
                const auto found = platformCoverings.find(static_cast<int>(*kind));
                if (found != platformCoverings.end()) {
                    if (sameCovering(coveringOf(lot, piece.quarter), found->second)) continue;
                    piece.covering = found->second;
                }
            }
        out.push_back(std::move(piece));
    }
    return out;
}

float floorPiecesCost(const ts2::content::Lot& lot, const std::vector<FloorPiece>& pieces, bool lifted,
                      const std::function<std::optional<int>(std::string_view)>& price) {
    std::map<std::string, int> prices;
    const auto priceOf = [&](const std::string& name) {
        auto [at, added] = prices.try_emplace(name, 0);
        if (added && price) at->second = price(name).value_or(0);
        return at->second;
    };
    float money = 0;
    for (const auto& piece : pieces) {
        if (!lifted) {
            money += static_cast<float>(priceOf(piece.covering)) / 4;
        } else if (const std::string present = coveringOf(lot, piece.quarter); !present.empty()) {
            money -= std::floor(static_cast<float>(priceOf(present)) * 0.8f) / 4;
        }
    }
    return money;
}

} // namespace app

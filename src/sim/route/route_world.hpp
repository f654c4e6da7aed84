#pragma once
// The routing model of a lot: per level a plane of axis-aligned areas (floors, walls, fences,
// water, objects, doors and standing Sims) that say where a Sim may walk and at what cost,
// indexed by a quadtree whose leaves the route search walks.
//
// Route x runs along the lot grids' second index and route y along their first (see
// lot_axes.hpp); lengths are tiles.

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/lot_grid.hpp"
#include "formats/lot_layers.hpp"
#include "formats/wall_graph.hpp"
#include "sim/route/object_footprint.hpp"
#include "sim/vm/code_source.hpp"

#include <compare>
#include <span>

namespace ts2::content {
struct Lot;
}

namespace ts2::sim {

struct RouteModel;

inline constexpr float kBlockedCost = std::numeric_limits<float>::max();

struct RouteRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Area kinds: which source made an area.
namespace route_kind {
inline constexpr std::int16_t doorOpening = 0;
inline constexpr std::int16_t doorArea = 1;
inline constexpr std::int16_t ground = 2;
inline constexpr std::int16_t object = 101;
inline constexpr std::int16_t wall = 102;
inline constexpr std::int16_t occupant = 103;
inline constexpr std::int16_t fencePost = 105;
inline constexpr std::int16_t wallEnd = 106;
} // namespace route_kind

struct RouteArea {
    RouteRect rect;
    float cost = 1.0f;           // per unit of length; kBlockedCost blocks
    std::int32_t blockClass = 0; // 0 and 1 passable
    std::int16_t kind = 0;
    std::uint8_t floor = 0;
    std::uint32_t owner = 0;
    std::optional<RouteRect> passage; // a door's passage line
    std::uint8_t dynamic = 0;
    std::uint8_t margin = 0;
    std::uint8_t objectFlag = 0;

    // Finite corners in order and a cost that is a number.
    bool isValid() const;
    friend bool operator==(const RouteArea& a, const RouteArea& b);
};

// The blocking class and walking cost of a leaf.
struct LeafCost {
    std::int32_t blockClass = 0;
    float cost = 1.0f;
};

// Per routing Sim: a value when the Sim may pass through the owner's (dynamic) areas at that cost.
using IntersectionAnswer = std::function<std::optional<float>(std::uint32_t owner)>;

// The quadtree of one routed level.
class RouteGrid {
public:
    struct Node {
        // Depth at most 11, columns and rows below 2048 and sides powers of two from 256 down to
        // an eighth: narrow fields keep the table small (a big lot's table is megabytes).
        std::int8_t depth = 0;
        std::int8_t sizeExponent = 0; // the side is 2 to this power
        // A leaf's block in the grid's shared list store has room for 2 to the power (roomBits - 1)
        // indices, none for 0.
        std::uint8_t roomBits = 0;
        std::int16_t column = 0;
        std::int16_t row = 0;
        // A split makes its four children together, so they lie side by side from here on. A leaf
        // (any negative value) keeps the start of its block here instead, as -1 minus the start, so
        // that one field serves both and the table stays that much smaller.
        std::int32_t firstChild = -1;
        // The number of area indices in a leaf's block.
        std::uint32_t count = 0;

        float size() const { return std::bit_cast<float>(static_cast<std::uint32_t>(127 + sizeExponent) << 23); }
        bool isLeaf() const { return firstChild < 0; }
        std::int32_t child(int k) const { return firstChild < 0 ? -1 : firstChild + k; }
        std::array<std::int32_t, 4> children() const { return {child(0), child(1), child(2), child(3)}; }
        // Where a leaf's block starts in the list store (0 for a split node, which holds none).
        std::uint32_t listStart() const { return firstChild < 0 ? static_cast<std::uint32_t>(~firstChild) : 0; }
        std::uint32_t room() const { return static_cast<std::uint32_t>((std::uint64_t{1} << roomBits) >> 1); }
    };

    RouteGrid(float width, float height);
    // The grid holding these areas: the same grid as adding each in turn (invalid ones dropped),
    // with its tables sized once for them and the list taken over rather than copied.
    RouteGrid(float width, float height, std::vector<RouteArea> areas);

    void add(const RouteArea& area);
    // The leaf under the point, -1 outside the root square or for a coordinate that is not a number.
    int leafAt(float x, float y) const;
    std::vector<RouteArea> areasOf(std::int16_t kind, std::uint32_t owner) const;
    // Takes out every area of the kind whose owner is listed (owners sorted ascending).
    void remove(std::int16_t kind, const std::vector<std::uint32_t>& owners);
    LeafCost leafCost(const Node& leaf, const IntersectionAnswer* answer = nullptr) const;
    // The indices (into areas()) of the areas a leaf holds, in the order they reached it; empty for
    // a split node.
    std::span<const std::int32_t> leafAreas(const Node& node) const {
        return {lists_.data() + node.listStart(), node.count};
    }

    const std::vector<Node>& nodes() const { return nodes_; }
    const std::vector<RouteArea>& areas() const { return areas_; }
    float width() const { return width_; }
    float height() const { return height_; }
    std::int32_t maxDepth() const { return maxDepth_; }
    // Leaves reachable from the root, in depth-first child order.
    std::vector<std::int32_t> leaves() const;

private:
    RouteGrid(float width, float height, const std::vector<RouteArea>* coming);
    bool insert(std::int32_t area, std::int32_t node);
    bool insertInto(const RouteRect& rect, std::int32_t area, std::int32_t node, const RouteRect& square);
    void split(std::int32_t node);
    bool removeFrom(std::int32_t node, std::int32_t area, bool& merged);
    bool tryMerge(std::int32_t node, std::int32_t area);
    void renumber(std::int32_t node, std::int32_t from, std::int32_t to);
    void compact();
    void append(std::int32_t node, std::int32_t area);
    void makeRoom(Node& node);
    void reserveList(Node& node, std::uint32_t room);
    void setList(Node& node, std::size_t first, std::uint32_t room);
    std::size_t takeBlock(std::size_t room);
    void growStore();
    void releaseList(Node& node);
    void compactLists();
    RouteRect square(const Node& node) const;
    bool overlapsQuarters(const RouteRect& a, const Node& node) const;

    std::vector<Node> nodes_;
    std::vector<RouteArea> areas_;
    // Every leaf's area list in one store: a node's block moves to the end when it outgrows its
    // room, and the blocks left behind are gathered up once they make half the store.
    std::vector<std::int32_t> lists_;
    std::size_t listsEnd_ = 0; // blocks end here; the store's entries past it are zero, not yet handed out
    std::size_t unused_ = 0;
    std::vector<std::int32_t> dropped_; // nodes detached by merges, until the next compaction
    float width_ = 1;
    float height_ = 1;
    std::int32_t maxDepth_ = 3;
};

static_assert(sizeof(RouteGrid::Node) == 16, "the node table is the bulk of a level's memory");

// Where a Sim stands on the lot.
struct RouteOccupant {
    std::int32_t level = 0;
    RouteRect rect;
    std::uint8_t isGoal = 0; // the Sim whose slot the route goes to: a narrower ring
};

// What the route world needs of the route models and the fence catalog.
using FenceBlocks = std::function<bool(std::uint32_t guid)>;
using FencePostBounds = std::function<std::optional<RouteRect>(std::uint32_t guid)>;
using ModelOf = std::function<const RouteModel*(const std::string& name)>;

class RouteWorld {
public:
    std::int32_t lowestLevel = 0;
    std::vector<RouteGrid> grids;
    std::map<std::int32_t, std::string> modelNames;
    std::map<std::int16_t, RouteOccupant> occupants;

    // The lot's own areas (no objects, no occupants); empty without a wall graph or floor grid.
    static RouteWorld build(const content::Lot& lot, const FenceBlocks& fenceBlocks,
                            const FencePostBounds& fencePostBounds);
    // Takes the model names and adds the areas of every object of the World.
    void addObjects(const World& world, CodeSource& code, const std::map<std::int32_t, std::string>& names,
                    const ModelOf& model);
    // Replaces the footprint and door areas of the changed objects; the levels whose grids changed,
    // ascending.
    std::vector<std::int32_t> update(const World& world, CodeSource& code, const ModelOf& model,
                                     const std::set<std::int16_t>& changed);
    std::vector<std::int32_t> setOccupant(std::int16_t id, const std::optional<RouteOccupant>& occupant);
    std::vector<std::int16_t> occupantIds() const;
    const RouteGrid* level(std::int32_t level) const;
    RouteGrid* level(std::int32_t level);
};

// A wall segment with its level (also ordered for the lot scene and lighting): by level, then
// y1, x1, y0, x0; a coordinate that is not a number leaves the pair unordered.
struct LevelSegment {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int32_t level = 0;
    friend std::partial_ordering operator<=>(const LevelSegment& a, const LevelSegment& b);
    friend bool operator==(const LevelSegment& a, const LevelSegment& b) { return (a <=> b) == 0; }
};

// The segment of a wall between two nodes, the same whichever way it was drawn.
LevelSegment wallSegment(const lotrecords::WallGraph::Node& a, const lotrecords::WallGraph::Node& b);
// A wall rectangle and its margin ring (fence classes for a fence).
void addWallRect(std::vector<RouteArea>& out, const RouteRect& rect, bool fence, std::uint32_t wallId);
// Whether the walls leaving a point (as vectors to their other ends) leave it open: one wall, or a
// gap of more than 189 degrees between neighbours.
bool isOpenWallEnd(std::span<const std::pair<float, float>> directions);

// The wall, fence and wall-end areas of level `level`.
std::vector<RouteArea> wallRouteAreas(const lotrecords::WallGraph& graph,
                                      std::span<const lotrecords::WallLayerEntry> wallLayer, std::int32_t level,
                                      const FenceBlocks& fenceBlocks, std::int32_t width, std::int32_t height,
                                      const lotrecords::WallGraph* secondGraph);
// The same added at the end of `out`.
void appendWallRouteAreas(std::vector<RouteArea>& out, const lotrecords::WallGraph& graph,
                          std::span<const lotrecords::WallLayerEntry> wallLayer, std::int32_t level,
                          const FenceBlocks& fenceBlocks, std::int32_t width, std::int32_t height,
                          const lotrecords::WallGraph* secondGraph);

// The lot grids the floor areas read; every member but the floor grid may be missing.
struct FloorSources {
    const lotrecords::LevelGrid* floors = nullptr;
    const lotrecords::LevelGrid* heights = nullptr;   // 4-byte cells only
    const lotrecords::LevelGrid* platforms = nullptr; // 4-byte cells only
    const lotrecords::StringMap* floorNames = nullptr;
    const lotrecords::TileGrid* waterLevels = nullptr;
};
// Whether a low platform covers ground tile (x, y).
bool isUnderLowPlatform(const FloorSources& sources, std::int32_t lowestLevel, std::int32_t x, std::int32_t y);
// The floor, ground, edge, water and platform areas of level `level`.
std::vector<RouteArea> floorRouteAreas(const FloorSources& sources, std::int32_t level, std::int32_t lowestLevel,
                                       std::int32_t width, std::int32_t height);
// The same added at the end of `out`.
void appendFloorRouteAreas(std::vector<RouteArea>& out, const FloorSources& sources, std::int32_t level,
                           std::int32_t lowestLevel, std::int32_t width, std::int32_t height);
// The post areas of level `level`.
std::vector<RouteArea> fencePostRouteAreas(std::span<const lotrecords::FencePost> posts, std::int32_t level,
                                           const FencePostBounds& fencePostBounds);

// An object's route level and its areas (footprint, margin, door areas and openings).
struct ObjectAreas {
    std::int32_t level = 0;
    std::vector<RouteArea> areas;
};
ObjectAreas objectRouteAreas(const World& world, CodeSource& code, const std::map<std::int32_t, std::string>& names,
                             const ModelOf& model, const SimObject& object, std::int32_t lowestLevel,
                             std::size_t gridCount);
std::vector<RouteArea> footprintAreas(const SimObject& object, const SimObject& lead,
                                      const CodeSource::Definition& definition, CodeSource& code,
                                      const RouteModel* model, const std::vector<RouteRect>& passages);
std::vector<RouteArea> doorAreas(const SimObject& object, const SimObject& lead, const RouteModel* model,
                                 const std::vector<RouteRect>& passages);
// The footprint description of an object part; none when the part lies too far from its lead.
std::optional<FootprintPart> footprintSpec(const SimObject& part, const SimObject& lead,
                                           const CodeSource::Definition& definition, const RouteModel* model);
// The part's footprint turned and placed at (x, y) with the facing (route rectangles).
std::vector<RouteRect> footprintRects(const SimObject& part, const SimObject& lead,
                                      const CodeSource::Definition& definition, const RouteModel* model, float x,
                                      float y, int facing);
// The same through the placement checks' placing.
std::vector<RouteRect> footprintAt(const SimObject& part, const SimObject& lead,
                                   const CodeSource::Definition& definition, const RouteModel* model, float x, float y,
                                   int facing);

// The three rings a standing Sim leaves around its square (two for the goal's owner).
std::vector<RouteArea> occupantRings(std::int16_t id, const RouteOccupant& occupant);

} // namespace ts2::sim

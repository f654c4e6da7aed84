#pragma once
// The editing front of a lot's walls for the build tools: twelve wall graphs of the lot
// opened as layer graphs, the wall, arch and stage side entries with their covering
// names kept in step, three room grids kept current, and the fence posts.
//
// After a batch of edits call writeBack and then the lot's syncFromElements.

#include "content/build_catalog.hpp"
#include "content/layer_graph.hpp"
#include "content/room_grid.hpp"
#include "content/world_bounds.hpp"
#include "formats/lot_grid.hpp"
#include "formats/lot_layers.hpp"
#include "formats/wall_graph.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::content {

class WallManager {
public:
    struct Fence {
        bool isHalfWall = false;
        std::int32_t postTileSpacing = 0; // every how many tiles a straight run gets a post; 0 for none
        float postHeight = 0;
        bool bearsLoad = false;
        bool isGreenhouse = false;
    };

    // A wall with its coverings, as undo keeps it.
    struct Kept {
        WallSegment segment;
        std::int32_t type = 0;
        std::string frontName;
        std::string backName;
        friend bool operator==(const Kept&, const Kept&) = default;
    };

    struct TypedSegment {
        WallSegment segment;
        std::int32_t type = 0;
        friend bool operator==(const TypedSegment&, const TypedSegment&) = default;
    };

    // What a wall type is to the editor.
    struct WallKind {
        bool rendered = false;
        bool blocksLight = false;
        bool bearsLoad = false;
        bool blocksPlacement = false;
        std::int32_t deleteTool = 0;
    };

    // Where a wall stands in each layer that holds it, with the ids of its covering names:
    // putting a wall that went back at its places leaves the lot's bytes as they were.
    struct Places {
        std::array<std::optional<LayerGraph::EdgePlace>, 12> layers;
        std::uint16_t front = 0xFFFF, back = 0xFFFF;
        friend bool operator==(const Places&, const Places&) = default;
    };
    // The id counters of every layer: restored when the walls added since have gone again.
    struct Ids {
        std::array<std::optional<LayerGraph::Ids>, 12> layers;
        friend bool operator==(const Ids&, const Ids&) = default;
    };

    struct PlacedPosts {
        std::vector<lotrecords::FencePost> added;
        std::vector<lotrecords::FencePost> changed; // as they were before
    };

    WallManager(std::map<std::uint32_t, lotrecords::WallGraph>& wallGraphs,
                std::map<std::uint32_t, lotrecords::LevelGrid>& levelGrids,
                std::vector<lotrecords::WallLayerEntry>& wallEntries, lotrecords::StringMap& wallPatterns,
                const std::optional<WorldBounds>& bounds, const BuildCatalog& catalog);
    ~WallManager();
    WallManager(const WallManager&) = delete;
    WallManager& operator=(const WallManager&) = delete;

    // Edits: true only when the lot changed.
    // With places (of a wall taken out before), the wall comes back with its ids and order.
    bool add(std::uint32_t type, const std::string& frontName, const std::string& backName, const WallSegment& segment,
             const Places* places = nullptr);
    bool remove(const WallSegment& segment);
    bool addStageSide(const WallSegment& segment, const std::string& frontName, const std::string& backName);
    std::optional<Kept> removeStageSide(const WallSegment& segment);
    bool paintWall(const WallSegment& segment, const std::string& name);
    void writeBack();
    Places placesOf(const WallSegment& segment) const;
    Ids ids() const;
    void restoreIds(const Ids& ids);

    // Questions.
    bool hasWall(const WallSegment& segment) const;
    bool hasStageSide(const WallSegment& segment) const;
    bool hasArch(const WallSegment& segment) const;
    bool hasPlacementWall(const WallSegment& segment) const;
    bool hasHalfWall(const WallSegment& segment, bool onStage) const;
    std::int32_t wallType(const WallSegment& segment) const;
    std::optional<std::int32_t> wallAt(const WallSegment& segment) const;
    std::vector<TypedSegment> wallsAround(float x, float y, std::int32_t level) const;
    std::vector<WallSegment> archesAt(float x, float y, std::int32_t level) const;
    std::optional<Kept> patternsAt(const WallSegment& segment) const;
    std::optional<std::string> patternOfSide(const WallSegment& segment) const;
    bool isHalfWall(std::uint32_t id) const;
    std::optional<WallKind> wallKind(std::uint32_t id) const;
    static bool sameSegment(const WallSegment& a, const WallSegment& b);

    // Fence posts.
    bool addFencePost(const lotrecords::FencePost& post);
    bool removeFencePost(float x, float y, std::int32_t level);
    std::optional<lotrecords::FencePost> fencePostAt(float x, float y, std::int32_t level) const;
    std::optional<std::uint32_t> postFenceAt(float x, float y, std::int32_t level) const;
    std::optional<lotrecords::FencePost> refreshFencePost(float x, float y, std::int32_t level);
    bool postNeededAt(float x, float y, std::int32_t level) const;
    PlacedPosts placeFencePosts(std::uint32_t type, float x0, float y0, float x1, float y1, std::int32_t level,
                                std::int32_t count, const std::function<bool(float, float)>& mayStand);

    // The layer graph of a layer index 0..11, or null when the lot has no such graph.
    const LayerGraph* layer(int index) const;
    // The room grid of lot grid 11, 10 or 9 for g = 0, 1, 2, or null.
    const RoomGrid* roomGrid(int g) const;

    std::map<std::uint32_t, lotrecords::WallGraph>* wallGraphs;
    std::vector<lotrecords::WallLayerEntry>* wallEntries;
    lotrecords::StringMap* wallPatterns;
    WorldBounds bounds;
    const BuildCatalog* catalog;

    std::function<std::optional<Fence>(std::uint32_t)> fenceLookup;
    std::vector<lotrecords::FencePost>* fencePosts = nullptr;
    std::vector<lotrecords::WallLayerEntry>* stageEntries = nullptr;
    std::vector<lotrecords::WallLayerEntry>* archEntries = nullptr;
    lotrecords::StringMap* stagePatterns = nullptr;

private:
    struct Layers;

    int roomOfSide(const WallSegment& segment, int g) const;
    bool touchesStageQuarter(float x, float y, std::int32_t level) const;
    bool inside(const WallSegment& segment) const;
    bool canBeWall(const WallSegment& segment) const;
    bool addTo(int index, const WallSegment& segment, bool check, const Places* places = nullptr);
    void removeFrom(int index, const WallSegment& segment);
    LayerGraph* mutableLayer(int index);
    RoomGrid* roomGridOf(int index);
    RoomFunction roomFunctionOf(int index) const;
    std::optional<std::uint32_t> knownFenceOf(const WallSegment& segment) const;

    std::unique_ptr<Layers> layers_;
    const lotrecords::LevelGrid* stageGrid_ = nullptr;
    std::int32_t lowestLevel_ = 0;
    bool wallEntriesSorted_ = false; // by wall id read unsigned, when the manager was made
};

} // namespace ts2::content

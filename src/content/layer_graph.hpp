#pragma once
// One wall graph of a lot opened for editing: a planar graph in quad-edge form whose
// vertices are the graph's nodes, whose edges are its walls and whose faces are its
// rooms. Walls that close a loop make a room; walls removed between two rooms merge them
// (room tracking, with the lot's room grid when the layer has one).

#include "formats/wall_graph.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ts2::content {

// A directed wall segment in tile units on one floor.
struct WallSegment {
    float x0 = 0, y0 = 0;
    float x1 = 0, y1 = 0;
    std::int32_t level = 0;
    friend bool operator==(const WallSegment&, const WallSegment&) = default;
};

// Quarter bits of a tile: 1 touches its low-x side, 2 its high-y side, 4 its high-x side,
// 8 its low-y side. A code is one bit (a tile side) or two neighbouring bits (a half cut
// off by a diagonal): 3, 6, 9, 12.
struct TileEdge {
    std::int32_t x = 0, y = 0;
    std::int32_t level = 0;
    std::uint8_t code = 0;
    friend bool operator==(const TileEdge&, const TileEdge&) = default;
};

// The tile and quarters on the right of the segment (x to the right, y upwards).
TileEdge tileEdgeOf(const WallSegment& segment);
std::uint8_t oppositeEdgeCode(std::uint8_t code);

// Floats compared the way the wall editor compares points: ordered bit patterns whose
// difference lies in -32..31.
std::int64_t orderedFloat(float value);
bool nearlyEqual(float a, float b);

// Coordinates the editor works with: finite and below a million in size.
bool usableCoordinate(float value);

class RoomGrid;

// The room number on the right of a segment, as a layer's room grid holds it.
using RoomFunction = std::function<int(const WallSegment&)>;

class LayerGraph {
public:
    struct Edge;
    struct Vertex;

    struct EdgeRef {
        Edge* edge = nullptr;
        int rot = 0;
        explicit operator bool() const { return edge != nullptr; }
        friend bool operator==(const EdgeRef&, const EdgeRef&) = default;
    };

    struct Vertex {
        std::int32_t id = 0;
        float x = 0, y = 0;
        std::int32_t level = 0;
        EdgeRef firstEdge;
        bool hasEdge = false;
        std::int32_t degree = 0;
    };

    struct Edge {
        std::int32_t id = 0;
        EdgeRef next[4];
        Vertex* org = nullptr;
        Vertex* dest = nullptr;
        std::optional<std::int32_t> rooms[2]; // right of org->dest, right of dest->org
    };

    // Where a wall stands in the graph: taking it out and putting it back at its place leaves
    // the graph's bytes as they were (ids, the order of the walls, the ends' ids).
    struct EdgePlace {
        std::int32_t id = 0;
        std::size_t index = 0;         // in `edges`
        std::int32_t from = 0, to = 0; // ids of its origin and destination
        bool reversed = false;         // it runs from the asked segment's second point to its first
        friend bool operator==(const EdgePlace&, const EdgePlace&) = default;
    };
    // The graph's next free ids, stored and in use.
    struct Ids {
        std::array<std::int32_t, 2> lastWords{0, 0};
        std::int32_t maxVertex = -1, maxEdge = -1;
        friend bool operator==(const Ids&, const Ids&) = default;
    };

    explicit LayerGraph(const lotrecords::WallGraph& graph);
    LayerGraph(const LayerGraph&) = delete;
    LayerGraph& operator=(const LayerGraph&) = delete;

    Vertex* findVertex(float x, float y, std::int32_t level) const;
    // Null when the point is not one the editor works with, or no id is left.
    Vertex* vertexAt(float x, float y, std::int32_t level, std::optional<std::int32_t> id = std::nullopt);
    EdgeRef findEdge(const WallSegment& segment) const;
    std::int32_t edgeId(const WallSegment& segment) const; // -1 when there is no wall
    std::vector<WallSegment> edgesAt(float x, float y, std::int32_t level) const;

    std::optional<EdgePlace> placeOf(const WallSegment& segment) const;
    Ids ids() const { return {header.lastWords, maxVertexId_, maxEdgeId_}; }
    // Puts the counters back to what they were before walls that have gone since were added.
    void restoreIds(const Ids& ids);

    // Adds a wall without looking for one already there; false when none was added (both
    // ends on one vertex, a point out of range, or no wall id left). With a place, the wall
    // and the ends it makes get that place's ids and the wall goes back to its index.
    bool insertEdge(const WallSegment& segment, RoomGrid* roomGrid, const RoomFunction& roomOf,
                    const EdgePlace* place = nullptr);
    bool removeEdge(const WallSegment& segment, RoomGrid* roomGrid, const RoomFunction& roomOf);

    // Room tracking around a new or a leaving wall (rotation 0 of its edge).
    void assignRooms(EdgeRef e, RoomGrid* roomGrid, const RoomFunction& roomOf);
    void mergeRooms(EdgeRef e, RoomGrid* roomGrid, const RoomFunction& roomOf);

    std::optional<std::int32_t> findRoom(std::int32_t number) const;
    lotrecords::WallGraph toWallGraph() const;

    // The quad-edge steps.
    static EdgeRef rot(EdgeRef e) { return {e.edge, (e.rot + 1) & 3}; }
    static EdgeRef sym(EdgeRef e) { return {e.edge, (e.rot + 2) & 3}; }
    static EdgeRef invRot(EdgeRef e) { return {e.edge, (e.rot + 3) & 3}; }
    static EdgeRef onext(EdgeRef e) { return e.edge->next[e.rot]; }
    static EdgeRef oprev(EdgeRef e) { return rot(onext(rot(e))); }
    static EdgeRef rnext(EdgeRef e) { return invRot(onext(rot(e))); }
    static Vertex* origin(EdgeRef e) { return e.rot == 0 ? e.edge->org : e.edge->dest; }
    static Vertex* destination(EdgeRef e) { return e.rot == 0 ? e.edge->dest : e.edge->org; }
    static WallSegment segmentOf(EdgeRef e);
    static std::optional<std::int32_t>& rightRoom(EdgeRef e) { return e.edge->rooms[e.rot == 0 ? 0 : 1]; }

    lotrecords::WallGraph header;                  // the loaded graph without its lists
    std::vector<std::unique_ptr<Vertex>> vertices; // by level, x, y
    std::vector<std::unique_ptr<Edge>> edges;      // in load and make order
    std::vector<std::int32_t> rooms;               // ascending

private:
    std::size_t lowerBound(float x, float y, std::int32_t level) const;
    static std::unique_ptr<Edge> makeEdge(std::int32_t id, Vertex* org, Vertex* dest);
    void linkIntoRing(EdgeRef q, Vertex* v);
    void unlinkFromRing(EdgeRef q, Vertex* v);
    void removeVertex(Vertex* v);
    void renumberFaces(std::int32_t room, const RoomFunction& roomOf);
    bool faceOnRightIsOpen(EdgeRef e) const;
    // Whether the walk of Rnext from e meets Sym(e) before it comes back to e.
    bool bothSidesOneFace(EdgeRef e) const;
    std::optional<std::int32_t> takeId(std::int32_t& next, std::int32_t usedMax);

    std::int32_t maxVertexId_ = -1; // the largest id in use when loaded; new ids lie above
    std::int32_t maxEdgeId_ = -1;
};

static_assert(sizeof(float) == 4);

} // namespace ts2::content

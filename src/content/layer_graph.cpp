/*
 * Holds the wall graph of a lot as a quad-edge structure that can be edited and turned back into
 * its record. Loading sorts the vertices by level, x and y, then links both ends of the walls into
 * rings ordered by angle around their vertices. Lookups go through the sorted vertices and then
 * around a ring, so edits must keep the vertex order, the rings and the degrees in step.
 * insertEdge and removeEdge also update the rooms, at a fixed point among the ring and list
 * changes. placeOf and restoreIds let a caller put a removed edge back with its old ids and
 * position.
 */
#include "content/layer_graph.hpp"

#include "content/room_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

namespace ts2::content {

namespace {

constexpr float kLargestCoordinate = 1000000.0f;
// Where a coordinate the editor can't use ends up: a tile far outside every lot.
constexpr std::int32_t kFarTile = 1 << 30;

std::int32_t truncated(float value) {
    if (!(std::fabs(value) < 1.0e9f)) return kFarTile;
    return static_cast<std::int32_t>(std::trunc(value));
}

// The sort order of the vertex list. It compares exactly; tolerance is applied only after the
// search, since a tolerant comparison wouldn't be a consistent order.
bool before(const LayerGraph::Vertex& v, std::int32_t level, float x, float y) {
    if (v.level != level) return v.level < level;
    if (v.x != x) return v.x < x;
    return v.y < y;
}

// Angles of the eight principal directions are exact so that ring order has no ties
// from rounding.
float angleOf(LayerGraph::EdgeRef e) {
    const auto* a = LayerGraph::origin(e);
    const auto* b = LayerGraph::destination(e);
    const float dx = b->x - a->x;
    const float dy = b->y - a->y;
    constexpr float pi = std::numbers::pi_v<float>;
    // Also makes the direction along negative x always pi; atan2 would give -pi for a dy of
    // negative zero.
    if (dy == 0) return dx > 0 ? 0.0f : pi;
    if (dx == 0) return dy > 0 ? pi / 2 : -pi / 2;
    if (dx == dy) return dx > 0 ? pi / 4 : -3 * pi / 4;
    if (dx == -dy) return dx > 0 ? -pi / 4 : 3 * pi / 4;
    return std::atan2(dy, dx);
}

// The quad-edge splice: it joins the rings of a and b when they are separate and splits them when
// they are one, so linking and unlinking both use it. The rings of the rotated edges alpha and
// beta change along with them, which keeps both sides of the structure matched.
void splice(LayerGraph::EdgeRef a, LayerGraph::EdgeRef b) {
    using G = LayerGraph;
    const G::EdgeRef alpha = G::rot(G::onext(a));
    const G::EdgeRef beta = G::rot(G::onext(b));
    // All four successors are read before one is written, because the writes below overwrite the
    // fields they come from.
    const G::EdgeRef t1 = G::onext(b), t2 = G::onext(a), t3 = G::onext(beta), t4 = G::onext(alpha);
    a.edge->next[a.rot] = t1;
    b.edge->next[b.rot] = t2;
    alpha.edge->next[alpha.rot] = t3;
    beta.edge->next[beta.rot] = t4;
}

} // namespace

// The direction of the segment picks the side. (3,5) to (4,5) gives tile (3,4) with code 2, and
// the way back gives tile (3,5) with code 8. A diagonal keeps its tile both ways and only the code
// changes: (3,5) to (4,6) is tile (3,5) with code 12, reversed it is code 3.
TileEdge tileEdgeOf(const WallSegment& s) {
    TileEdge t;
    t.level = s.level;
    if (s.x0 < s.x1) {
        if (s.y0 < s.y1) t.x = truncated(s.x0), t.y = truncated(s.y0), t.code = 12;
        else if (s.y0 > s.y1) t.x = truncated(s.x0), t.y = truncated(s.y1), t.code = 9;
        else t.x = truncated(s.x0), t.y = truncated(s.y0) - 1, t.code = 2;
    } else if (s.x0 > s.x1) {
        if (s.y0 > s.y1) t.x = truncated(s.x1), t.y = truncated(s.y1), t.code = 3;
        else if (s.y0 < s.y1) t.x = truncated(s.x1), t.y = truncated(s.y0), t.code = 6;
        else t.x = truncated(s.x1), t.y = truncated(s.y1), t.code = 8;
    } else if (s.y0 < s.y1) {
        t.x = truncated(s.x0), t.y = truncated(s.y0), t.code = 1;
    } else {
        t.x = truncated(s.x1) - 1, t.y = truncated(s.y1), t.code = 4;
    }
    return t;
}

// Swaps the codes that tileEdgeOf gives for the two directions of one segment. Applying it twice
// returns the start value, and other codes pass unchanged.
std::uint8_t oppositeEdgeCode(std::uint8_t code) {
    switch (code) {
    case 1: return 4;
    case 4: return 1;
    case 2: return 8;
    case 8: return 2;
    case 3: return 12;
    case 12: return 3;
    case 6: return 9;
    case 9: return 6;
    default: return code;
    }
}

// Maps floats to integers in the same order, neighbouring floats one apart. Negative values are
// mirrored, so both zeros become 0, and 1.0f and -1.0f become 1065353216 and its negative.
std::int64_t orderedFloat(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits >= 0 ? std::int64_t(bits) : -std::int64_t(bits & 0x7FFFFFFF);
}

// Counts representable steps, so the tolerance grows with the value: just above 64 a step is
// 2^-17, and 31 steps are about 0.00024. The range isn't symmetric, so at exactly 32 steps the
// argument order decides. The 64-bit difference can't overflow.
bool nearlyEqual(float a, float b) {
    const std::int64_t d = orderedFloat(a) - orderedFloat(b);
    return d >= -32 && d <= 31;
}

bool usableCoordinate(float value) { return std::isfinite(value) && std::fabs(value) < kLargestCoordinate; }

// ---- loading and writing back

LayerGraph::LayerGraph(const lotrecords::WallGraph& graph) : header(graph) {
    header.nodes.clear();
    header.values.clear();
    header.walls.clear();

    std::unordered_map<std::uint32_t, Vertex*> byId;
    byId.reserve(graph.nodes.size());
    vertices.reserve(graph.nodes.size());
    for (const auto& node : graph.nodes) {
        // Walls that refer to a node dropped here are dropped as well, since their lookup in byId
        // fails.
        if (!usableCoordinate(node.x) || !usableCoordinate(node.y)) continue;
        auto v = std::make_unique<Vertex>();
        v->id = static_cast<std::int32_t>(node.id);
        v->x = node.x;
        v->y = node.y;
        v->level = node.level;
        maxVertexId_ = std::max(maxVertexId_, v->id);
        // The pointer stays valid through the later growth and sorting of the list, which move the
        // unique_ptrs and not the vertices.
        byId.emplace(node.id, v.get()); // a later node with the same id is not indexed
        vertices.push_back(std::move(v));
    }
    rooms = graph.values;
    // Must be sorted before the walls are read, because findRoom does a binary search.
    std::sort(rooms.begin(), rooms.end());
    std::stable_sort(vertices.begin(), vertices.end(),
                     [](const auto& a, const auto& b) { return before(*a, b->level, b->x, b->y); });

    edges.reserve(graph.walls.size());
    for (const auto& wall : graph.walls) {
        const auto a = byId.find(wall.nodeA);
        const auto b = byId.find(wall.nodeB);
        // A wall needs two different known ends.
        if (a == byId.end() || b == byId.end() || a->second == b->second) continue;
        edges.push_back(makeEdge(wall.id, a->second, b->second));
        Edge* e = edges.back().get();
        // A number missing from the room list leaves this side empty, and toWallGraph writes an
        // empty side as 0.
        e->rooms[0] = findRoom(wall.valueA);
        e->rooms[1] = findRoom(wall.valueB);
        // The same edge goes into two rings: rotation 0 leaves its origin, rotation 2 its
        // destination.
        linkIntoRing({e, 0}, e->org);
        linkIntoRing({e, 2}, e->dest);
        maxEdgeId_ = std::max(maxEdgeId_, e->id);
    }
}

lotrecords::WallGraph LayerGraph::toWallGraph() const {
    lotrecords::WallGraph g = header;
    g.nodes.reserve(vertices.size());
    for (const auto& v : vertices) g.nodes.push_back({static_cast<std::uint32_t>(v->id), v->x, v->y, v->level});
    g.values = rooms;
    g.walls.reserve(edges.size());
    for (const auto& e : edges)
        g.walls.push_back({e->id, static_cast<std::uint32_t>(e->org->id), e->rooms[0].value_or(0),
                           static_cast<std::uint32_t>(e->dest->id), e->rooms[1].value_or(0)});
    return g;
}

// ---- vertices

std::size_t LayerGraph::lowerBound(float x, float y, std::int32_t level) const {
    // The 0 is a placeholder that the comparison ignores; the position searched for is captured
    // instead.
    const auto it = std::lower_bound(vertices.begin(), vertices.end(), 0,
                                     [&](const auto& v, int) { return before(*v, level, x, y); });
    return static_cast<std::size_t>(it - vertices.begin());
}

// Takes the first vertex not before the position and accepts it when both coordinates agree within
// nearlyEqual.
LayerGraph::Vertex* LayerGraph::findVertex(float x, float y, std::int32_t level) const {
    if (!usableCoordinate(x) || !usableCoordinate(y)) return nullptr;
    const std::size_t i = lowerBound(x, y, level);
    if (i == vertices.size()) return nullptr;
    Vertex* v = vertices[i].get();
    return v->level == level && nearlyEqual(v->x, x) && nearlyEqual(v->y, y) ? v : nullptr;
}

// A new id at or above the stored next one and above every id in use, so that a graph
// whose stored counter lags behind its ids never hands out an id twice.
std::optional<std::int32_t> LayerGraph::takeId(std::int32_t& next, std::int32_t usedMax) {
    // Computed in 64 bits because usedMax + 1 may not fit. With next 5 and usedMax 9 the id is 10
    // and next becomes 11. The highest int32 can still be given out; after that there is no id.
    const std::int64_t id = std::max<std::int64_t>(next, std::int64_t(usedMax) + 1);
    if (id > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    next = static_cast<std::int32_t>(std::min<std::int64_t>(id + 1, std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(id);
}

// Returns the vertex already there, ignoring a given id, or makes one. A given id leaves the
// stored counter alone.
LayerGraph::Vertex* LayerGraph::vertexAt(float x, float y, std::int32_t level, std::optional<std::int32_t> given) {
    if (Vertex* v = findVertex(x, y, level)) return v;
    if (!usableCoordinate(x) || !usableCoordinate(y)) return nullptr;
    const auto id = given ? given : takeId(header.lastWords[0], maxVertexId_);
    if (!id) return nullptr;
    maxVertexId_ = std::max(maxVertexId_, *id);
    auto v = std::make_unique<Vertex>();
    v->id = *id;
    v->x = x;
    v->y = y;
    v->level = level;
    Vertex* made = v.get();
    // Inserting at the lower bound keeps the list sorted for later searches.
    vertices.insert(vertices.begin() + static_cast<std::ptrdiff_t>(lowerBound(x, y, level)), std::move(v));
    return made;
}

// Several loaded vertices may share one position, so the search steps past equals to the very
// object, and scans the whole list if that misses. Erasing destroys the vertex, and pointers to it
// become invalid.
void LayerGraph::removeVertex(Vertex* v) {
    auto it = vertices.begin() + static_cast<std::ptrdiff_t>(lowerBound(v->x, v->y, v->level));
    while (it != vertices.end() && it->get() != v && !before(*v, (*it)->level, (*it)->x, (*it)->y)) ++it;
    if (it == vertices.end() || it->get() != v)
        it = std::find_if(vertices.begin(), vertices.end(), [&](const auto& p) { return p.get() == v; });
    if (it != vertices.end()) vertices.erase(it);
}

// ---- edges and rings

std::unique_ptr<LayerGraph::Edge> LayerGraph::makeEdge(std::int32_t id, Vertex* org, Vertex* dest) {
    auto e = std::make_unique<Edge>();
    e->id = id;
    e->org = org;
    e->dest = dest;
    Edge* p = e.get();
    // The state of an edge not yet linked: each end is a ring of its own, and the two sides point
    // at each other. splice relies on this starting state.
    p->next[0] = {p, 0};
    p->next[1] = {p, 3};
    p->next[2] = {p, 2};
    p->next[3] = {p, 1};
    return e;
}

WallSegment LayerGraph::segmentOf(EdgeRef e) {
    const Vertex* a = origin(e);
    const Vertex* b = destination(e);
    return {a->x, a->y, b->x, b->y, a->level};
}

// Expects q to start at v and to be alone in its ring. firstEdge is kept as the edge with the
// smallest angle, and onext leads on to larger ones.
void LayerGraph::linkIntoRing(EdgeRef q, Vertex* v) {
    if (!v->hasEdge) {
        v->firstEdge = q;
        v->hasEdge = true;
        v->degree = 1;
        return;
    }
    const float angle = angleOf(q);
    if (v->degree == 1) {
        splice(q, v->firstEdge);
    } else {
        // Looks for the first edge with a larger angle and puts q just before it. With 0, pi/2 and
        // pi in the ring, pi/4 lands before pi/2. If none is larger, s stays firstEdge, and being
        // before it means being last in the ring.
        EdgeRef s = v->firstEdge;
        EdgeRef at = v->firstEdge;
        for (std::int32_t i = 0; i < v->degree; ++i) {
            if (angleOf(at) > angle) {
                s = at;
                break;
            }
            at = onext(at);
        }
        splice(q, oprev(s));
    }
    if (angle < angleOf(v->firstEdge)) v->firstEdge = q;
    ++v->degree;
}

// firstEdge moves on before the splice, since afterwards onext(q) is q itself. The successor has
// the next larger angle, so firstEdge remains the smallest.
void LayerGraph::unlinkFromRing(EdgeRef q, Vertex* v) {
    if (onext(q) == q) v->hasEdge = false;
    else if (v->firstEdge == q) v->firstEdge = onext(q);
    --v->degree;
    if (v->degree > 0) splice(q, oprev(q));
}

// The result starts at the segment's first point: rotation 0 when the edge is stored in that
// direction, 2 when it is stored the other way. An empty reference means no such edge.
LayerGraph::EdgeRef LayerGraph::findEdge(const WallSegment& s) const {
    const Vertex* a = findVertex(s.x0, s.y0, s.level);
    const Vertex* b = findVertex(s.x1, s.y1, s.level);
    if (!a || !b || !a->hasEdge) return {};
    EdgeRef at = a->firstEdge;
    for (std::int32_t i = 0; i < a->degree; ++i) {
        if (destination(at) == b) return at;
        at = onext(at);
        if (at == a->firstEdge) break;
    }
    return {};
}

std::int32_t LayerGraph::edgeId(const WallSegment& segment) const {
    const EdgeRef e = findEdge(segment);
    return e ? e.edge->id : -1;
}

// The segments all lead away from the vertex, in rising order of angle.
std::vector<WallSegment> LayerGraph::edgesAt(float x, float y, std::int32_t level) const {
    std::vector<WallSegment> out;
    const Vertex* v = findVertex(x, y, level);
    if (!v || !v->hasEdge) return out;
    EdgeRef at = v->firstEdge;
    do {
        const Vertex* other = destination(at);
        out.push_back({v->x, v->y, other->x, other->y, v->level});
        at = onext(at);
    } while (at != v->firstEdge && out.size() < static_cast<std::size_t>(v->degree));
    return out;
}

// Records the stored direction, not the asked one: for an edge stored from A to B and asked from B
// to A, from is A, to is B and reversed is true. insertEdge uses that flag to turn the segment
// round.
std::optional<LayerGraph::EdgePlace> LayerGraph::placeOf(const WallSegment& segment) const {
    const EdgeRef e = findEdge(segment);
    if (!e) return std::nullopt;
    const auto it = std::find_if(edges.begin(), edges.end(), [&](const auto& p) { return p.get() == e.edge; });
    return EdgePlace{e.edge->id, static_cast<std::size_t>(it - edges.begin()), e.edge->org->id, e.edge->dest->id,
                     e.rot != 0};
}

// takeId looks at the counters and the highest ids together, so they are put back together. The
// graph must hold no ids above these values at that time.
void LayerGraph::restoreIds(const Ids& ids) {
    header.lastWords = ids.lastWords;
    maxVertexId_ = ids.maxVertex;
    maxEdgeId_ = ids.maxEdge;
}

// With a place, the edge gets its former ids and list position and the id counters don't advance;
// without one it gets new ids and goes last. Fails when an end isn't usable, when both ends fall
// on one vertex or when the ids have run out.
bool LayerGraph::insertEdge(const WallSegment& asked, RoomGrid* roomGrid, const RoomFunction& roomOf,
                            const EdgePlace* place) {
    const WallSegment s =
        place && place->reversed ? WallSegment{asked.x1, asked.y1, asked.x0, asked.y0, asked.level} : asked;
    Vertex* a = vertexAt(s.x0, s.y0, s.level, place ? std::optional(place->from) : std::nullopt);
    if (!a) return false;
    Vertex* b = vertexAt(s.x1, s.y1, s.level, place ? std::optional(place->to) : std::nullopt);
    if (!b || a == b) return false;
    const auto id = place ? std::optional(place->id) : takeId(header.lastWords[1], maxEdgeId_);
    if (!id) return false;
    maxEdgeId_ = std::max(maxEdgeId_, *id);
    auto made = makeEdge(*id, a, b);
    Edge* e = made.get();
    // The rings are complete before the rooms are assigned, while the edge list still lacks the
    // new wall.
    linkIntoRing({e, 0}, a);
    linkIntoRing({e, 2}, b);
    // The renumbering inside looks at the walls there were before this one.
    assignRooms({e, 0}, roomGrid, roomOf);
    // Clamped because the list may be shorter now than when the place was recorded.
    const std::size_t at = place ? std::min(place->index, edges.size()) : edges.size();
    edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(at), std::move(made));
    return true;
}

bool LayerGraph::removeEdge(const WallSegment& s, RoomGrid* roomGrid, const RoomFunction& roomOf) {
    const EdgeRef found = findEdge(s);
    if (!found) return false;
    Edge* e = found.edge;
    // Rooms are merged while the edge is still in its rings and in the list, the reverse of the
    // order in insertEdge.
    mergeRooms({e, 0}, roomGrid, roomOf);
    Vertex* org = e->org;
    Vertex* dest = e->dest;
    unlinkFromRing({e, 0}, org);
    unlinkFromRing({e, 2}, dest);
    // Vertices exist for the sake of their edges here: one left without any is removed, so the
    // edge must be out of both rings first.
    if (org->degree == 0) removeVertex(org);
    if (dest->degree == 0) removeVertex(dest);
    const auto it = std::find_if(edges.begin(), edges.end(), [&](const auto& p) { return p.get() == e; });
    // Destroys the edge, so it comes after the last use of e.
    if (it != edges.end()) edges.erase(it);
    return true;
}

// Relies on rooms being sorted.
std::optional<std::int32_t> LayerGraph::findRoom(std::int32_t number) const {
    return std::binary_search(rooms.begin(), rooms.end(), number) ? std::optional(number) : std::nullopt;
}

} // namespace ts2::content

// The quadtree of one routed level: it refines only where areas have edges, down to an eighth
// of a tile, and merges back when areas leave.

#include "sim/route/route_world.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ts2::sim {

namespace {

// Blocks have room for a power of two of indices. A leaf's first block holds two (most leaves hold
// one to three areas); a split hands its children copies with room for at least one more.
constexpr std::uint32_t kFirstRoom = 2;
constexpr std::uint32_t kSplitSlack = 1;
// The store is repacked once blocks left behind make half of it (and more than this many entries).
constexpr std::size_t kRepackAfter = 4096;
// The store grows by at least a page of entries at a time, so that handing out a block is mostly
// a matter of moving its end.
constexpr std::size_t kStoreStep = 1024;

bool sameFloat(float a, float b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

bool sameRect(const RouteRect& a, const RouteRect& b) {
    return sameFloat(a.x0, b.x0) && sameFloat(a.y0, b.y0) && sameFloat(a.x1, b.x1) && sameFloat(a.y1, b.y1);
}

bool overlaps(const RouteRect& a, const RouteRect& s) {
    return std::min(a.x1, s.x1) > std::max(a.x0, s.x0) && std::min(a.y1, s.y1) > std::max(a.y0, s.y0);
}

// For an area known to overlap the square: whether it overlaps all four of its quarters.
bool crossesCentre(const RouteRect& a, const RouteRect& s) {
    const float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
    return a.x0 < cx && a.x1 > cx && a.y0 < cy && a.y1 > cy;
}

bool covers(const RouteRect& a, const RouteRect& s) {
    return a.x0 <= s.x0 && s.x1 <= a.x1 && a.y0 <= s.y0 && s.y1 <= a.y1;
}

float clampedSide(float v) {
    if (!std::isfinite(v)) return 1.0f;
    return std::clamp(v, 1.0f, 256.0f);
}

} // namespace

bool RouteArea::isValid() const {
    return std::isfinite(rect.x0) && std::isfinite(rect.y0) && std::isfinite(rect.x1) && std::isfinite(rect.y1) &&
           rect.x0 <= rect.x1 && rect.y0 <= rect.y1 && !std::isnan(cost);
}

bool operator==(const RouteArea& a, const RouteArea& b) {
    if (!sameRect(a.rect, b.rect) || !sameFloat(a.cost, b.cost) || a.blockClass != b.blockClass || a.kind != b.kind ||
        a.floor != b.floor || a.owner != b.owner)
        return false;
    if (a.passage.has_value() != b.passage.has_value()) return false;
    if (a.passage && !sameRect(*a.passage, *b.passage)) return false;
    return a.dynamic == b.dynamic && a.margin == b.margin && a.objectFlag == b.objectFlag;
}

RouteGrid::RouteGrid(float width, float height) : RouteGrid(width, height, nullptr) {}

RouteGrid::RouteGrid(float width, float height, std::vector<RouteArea> areas) : RouteGrid(width, height, &areas) {
    std::erase_if(areas, [](const RouteArea& a) { return !a.isValid(); });
    areas_ = std::move(areas);
    // A list reserved far beyond what it holds (an upper level of a big lot) gives the room back.
    if (areas_.capacity() > 2 * areas_.size() + 64) areas_.shrink_to_fit();
    for (std::size_t a = 0; a < areas_.size(); ++a) insert(static_cast<std::int32_t>(a), 0);
    if (unused_ > kRepackAfter && unused_ * 2 > listsEnd_) compactLists();
}

RouteGrid::RouteGrid(float width, float height, const std::vector<RouteArea>* coming)
    : width_(clampedSide(width)), height_(clampedSide(height)) {
    float size = 1;
    while (size < std::max(width_, height_)) size *= 2;
    maxDepth_ = static_cast<std::int32_t>(std::lround(std::log2(size * 8.0f)));
    Node root;
    root.sizeExponent = static_cast<std::int8_t>(maxDepth_ - 3);
    // Tile-sized floor areas refine a floored level down to its tiles: room for that many nodes,
    // up to a 64 by 64 lot's worth (empty levels of big lots must not hold memory for nothing).
    double room = static_cast<double>(std::min<std::size_t>(static_cast<std::size_t>(width_ * height_) * 2 + 1, 8193));
    if (coming) {
        // An edge off the eighth-tile lines refines down to the deepest level along its length:
        // about a dozen nodes per tile of edge. Growing a large table step by step copies it over
        // and over, so the areas about to be added reserve their share at once.
        for (const auto& area : *coming) {
            if (!area.isValid()) continue;
            const auto& r = area.rect;
            // Only edges within the root refine it; there an eighth-tile count fits an int.
            const auto offLine = [size](float v) {
                const float eighths = std::clamp(v, 0.0f, size) * 8.0f;
                return eighths != static_cast<float>(static_cast<std::int32_t>(eighths));
            };
            if (!offLine(r.x0) && !offLine(r.y0) && !offLine(r.x1) && !offLine(r.y1)) continue;
            const double w = std::clamp(r.x1, 0.0f, size) - std::clamp(r.x0, 0.0f, size);
            const double h = std::clamp(r.y1, 0.0f, size) - std::clamp(r.y0, 0.0f, size);
            room += 16.0 * (2.0 * (w + h) + 1.0);
        }
        room = std::min(room, 262144.0);
    }
    nodes_.reserve(static_cast<std::size_t>(room));
    lists_.reserve(static_cast<std::size_t>(room) * 4);
    nodes_.push_back(std::move(root));
}

RouteRect RouteGrid::square(const Node& n) const {
    return {static_cast<float>(n.column) * n.size(), static_cast<float>(n.row) * n.size(),
            static_cast<float>(n.column + 1) * n.size(), static_cast<float>(n.row + 1) * n.size()};
}

bool RouteGrid::overlapsQuarters(const RouteRect& a, const Node& n) const {
    const auto s = square(n);
    const float cx = (s.x0 + s.x1) / 2;
    const float cy = (s.y0 + s.y1) / 2;
    return overlaps(a, {s.x0, s.y0, cx, cy}) && overlaps(a, {cx, s.y0, s.x1, cy}) &&
           overlaps(a, {s.x0, cy, cx, s.y1}) && overlaps(a, {cx, cy, s.x1, s.y1});
}

void RouteGrid::add(const RouteArea& area) {
    if (!area.isValid()) return;
    areas_.push_back(area);
    insert(static_cast<std::int32_t>(areas_.size() - 1), 0);
    if (unused_ > kRepackAfter && unused_ * 2 > listsEnd_) compactLists();
}

// A block of `room` entries at the end of the store.
std::size_t RouteGrid::takeBlock(std::size_t room) {
    const std::size_t first = listsEnd_;
    listsEnd_ += room;
    if (listsEnd_ > lists_.size()) [[unlikely]]
        growStore();
    return first;
}

void RouteGrid::growStore() {
    // A leaf keeps its block's start in a 32-bit field.
    if (listsEnd_ > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("routing: a level's area lists outgrow their store");
    lists_.resize(std::max(listsEnd_, lists_.size() + kStoreStep));
}

// Moves the node's list to a block of the given room, rounded up to a power of two, at the end of
// the store (in place when its block is the last one).
void RouteGrid::reserveList(Node& node, std::uint32_t room) {
    room = std::bit_ceil(room);
    const std::size_t first = node.listStart();
    const std::uint32_t held = node.room();
    if (held > 0 && first + held == listsEnd_) {
        listsEnd_ = first;
        takeBlock(room);
        setList(node, first, room);
        return;
    }
    const auto moved = takeBlock(room);
    std::copy_n(lists_.data() + first, node.count, lists_.data() + moved);
    unused_ += held;
    setList(node, moved, room);
}

// Makes the node a leaf whose block starts at `first` with room for `room` (a power of two).
void RouteGrid::setList(Node& node, std::size_t first, std::uint32_t room) {
    node.firstChild = ~static_cast<std::int32_t>(first);
    node.roomBits = static_cast<std::uint8_t>(room == 0 ? 0 : std::countr_zero(room) + 1);
}

void RouteGrid::releaseList(Node& node) {
    unused_ += node.room();
    node.firstChild = -1;
    node.count = node.roomBits = 0;
}

// A full leaf's block: a first one, or one twice the size. Kept out of line, so that storing an
// area stays small enough to go inline where the insertion does it.
[[gnu::noinline]] void RouteGrid::makeRoom(Node& node) {
    if (node.roomBits == 0) {
        setList(node, takeBlock(kFirstRoom), kFirstRoom);
        return;
    }
    reserveList(node, node.room() * 2);
}

inline void RouteGrid::append(std::int32_t n, std::int32_t area) {
    auto& node = nodes_[static_cast<std::size_t>(n)];
    if (node.count == node.room()) makeRoom(node);
    // Only leaves take areas: the child field holds the block's start.
    lists_[static_cast<std::size_t>(~node.firstChild) + node.count++] = area;
}

// Packs the lists of the nodes that hold blocks, in node order, each keeping its room.
void RouteGrid::compactLists() {
    std::vector<std::int32_t> packed;
    packed.reserve(listsEnd_ - unused_ + listsEnd_ / 4);
    for (auto& node : nodes_) {
        if (node.room() == 0) continue;
        const auto first = packed.size();
        const auto from = lists_.begin() + node.listStart();
        packed.insert(packed.end(), from, from + node.count);
        packed.resize(first + node.room());
        setList(node, first, node.room());
    }
    lists_ = std::move(packed);
    listsEnd_ = lists_.size();
    unused_ = 0;
}

bool RouteGrid::insert(std::int32_t a, std::int32_t n) {
    const RouteRect r = areas_[static_cast<std::size_t>(a)].rect;
    const RouteRect s = square(nodes_[static_cast<std::size_t>(n)]);
    if (!overlaps(r, s)) return false;
    return insertInto(r, a, n, s);
}

// The caller has checked that the area overlaps the node's square; children are tested against
// squares computed the way square() computes them, so that only overlapped children are visited.
bool RouteGrid::insertInto(const RouteRect& r, std::int32_t a, std::int32_t n, const RouteRect& s) {
    {
        const Node& node = nodes_[static_cast<std::size_t>(n)];
        if (node.isLeaf()) {
            if (covers(r, s) || node.depth == maxDepth_ || (node.depth + 1 == maxDepth_ && crossesCentre(r, s))) {
                append(n, a);
                return true;
            }
            split(n);
        }
    }
    if (covers(r, s)) {
        // Every leaf below takes the area: no square needs testing on the way down. Nodes go no
        // deeper than maxDepth_ (at most 11), so the stack holds at most 3 x 11 + 1 entries.
        std::array<std::int32_t, 64> pending;
        std::size_t count = 0;
        pending[count++] = n;
        while (count > 0) {
            const std::int32_t m = pending[--count];
            const auto& below = nodes_[static_cast<std::size_t>(m)];
            if (below.isLeaf()) {
                append(m, a);
                continue;
            }
            // Children go on in reverse so that leaves take the area in the order the recursion would.
            for (int k = 3; k >= 0; --k) pending[count++] = below.firstChild + k;
        }
        return true;
    }
    const Node& node = nodes_[static_cast<std::size_t>(n)];
    const std::int32_t column = node.column, row = node.row;
    const float size = node.size() / 2;
    const std::int32_t firstChild = node.firstChild;
    // The area overlaps this square, so it overlaps a quarter exactly when it reaches past the
    // centre lines on that quarter's sides (all these products of small integers and powers of
    // two are exact).
    const float cx = static_cast<float>(2 * column + 1) * size, cy = static_cast<float>(2 * row + 1) * size;
    // Bit k set for each quarter k reached: low x 0b0101, high x 0b1010, low y 0b0011, high y 0b1100.
    const unsigned across = (r.x0 < cx ? 0b0101u : 0u) | (r.x1 > cx ? 0b1010u : 0u);
    const unsigned down = (r.y0 < cy ? 0b0011u : 0u) | (r.y1 > cy ? 0b1100u : 0u);
    const std::int32_t childDepth = node.depth + 1;
    bool stored = false;
    for (unsigned quarters = across & down; quarters != 0; quarters &= quarters - 1) {
        const int k = std::countr_zero(quarters);
        // The quarter's sides are the square's and the centre lines (the same exact values that
        // square() would compute for the child).
        const RouteRect cs{(k & 1) ? cx : s.x0, (k & 2) ? cy : s.y0, (k & 1) ? s.x1 : cx, (k & 2) ? s.y1 : cy};
        // A leaf that keeps the area takes it here, which is most of the children met.
        const std::int32_t child = firstChild + k;
        if (nodes_[static_cast<std::size_t>(child)].isLeaf() &&
            (childDepth == maxDepth_ || covers(r, cs) || (childDepth + 1 == maxDepth_ && crossesCentre(r, cs)))) {
            append(child, a);
            stored = true;
            continue;
        }
        stored = insertInto(r, a, child, cs) || stored;
    }
    return stored;
}

void RouteGrid::split(std::int32_t n) {
    const Node parent = nodes_[static_cast<std::size_t>(n)];
    std::array<Node, 4> children;
    for (int k = 0; k < 4; ++k) {
        Node& child = children[static_cast<std::size_t>(k)];
        child.depth = static_cast<std::int8_t>(parent.depth + 1);
        child.sizeExponent = static_cast<std::int8_t>(parent.sizeExponent - 1);
        child.column = static_cast<std::int16_t>(2 * parent.column + (k & 1));
        child.row = static_cast<std::int16_t>(2 * parent.row + ((k >> 1) & 1));
    }
    // The last child takes the parent's block, which a split node no longer holds; the others
    // take copies.
    children[3].firstChild = parent.firstChild;
    children[3].roomBits = parent.roomBits;
    children[3].count = parent.count;
    if (parent.count > 0) {
        const auto room = std::bit_ceil(parent.count + kSplitSlack);
        for (std::size_t k = 0; k < 3; ++k) {
            const auto first = takeBlock(room);
            std::copy_n(lists_.data() + parent.listStart(), parent.count, lists_.data() + first);
            setList(children[k], first, room);
            children[k].count = parent.count;
        }
    }
    const auto firstChild = static_cast<std::int32_t>(nodes_.size());
    nodes_.insert(nodes_.end(), children.begin(), children.end());
    auto& split = nodes_[static_cast<std::size_t>(n)];
    split.firstChild = firstChild;
    split.count = split.roomBits = 0;
}

int RouteGrid::leafAt(float x, float y) const {
    const Node* node = &nodes_[0];
    if (!(x >= 0) || !(y >= 0) || !(x < node->size()) || !(y < node->size())) return -1;
    std::int32_t index = 0;
    while (!node->isLeaf()) {
        const float rowCentre =
            (static_cast<float>(node->row) * node->size() + static_cast<float>(node->row + 1) * node->size()) / 2;
        const float columnCentre =
            (static_cast<float>(node->column) * node->size() + static_cast<float>(node->column + 1) * node->size()) / 2;
        const int k = (y >= rowCentre ? 2 : 0) + (x >= columnCentre ? 1 : 0);
        index = node->firstChild + k;
        node = &nodes_[static_cast<std::size_t>(index)];
    }
    return index;
}

std::vector<RouteArea> RouteGrid::areasOf(std::int16_t kind, std::uint32_t owner) const {
    std::vector<RouteArea> found;
    for (const auto& a : areas_)
        if (a.kind == kind && a.owner == owner) found.push_back(a);
    return found;
}

void RouteGrid::remove(std::int16_t kind, const std::vector<std::uint32_t>& owners) {
    std::vector<std::int32_t> collected;
    for (std::size_t i = 0; i < areas_.size(); ++i)
        if (areas_[i].kind == kind && std::binary_search(owners.begin(), owners.end(), areas_[i].owner))
            collected.push_back(static_cast<std::int32_t>(i));
    bool merged = false;
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
        const std::int32_t c = *it;
        removeFrom(0, c, merged);
        const auto last = static_cast<std::int32_t>(areas_.size() - 1);
        if (c != last) {
            renumber(0, last, c);
            areas_[static_cast<std::size_t>(c)] = areas_.back();
        }
        areas_.pop_back();
    }
    if (merged) compact();
    if (unused_ > kRepackAfter && unused_ * 2 > listsEnd_) compactLists();
}

bool RouteGrid::removeFrom(std::int32_t n, std::int32_t c, bool& merged) {
    if (!overlaps(areas_[static_cast<std::size_t>(c)].rect, square(nodes_[static_cast<std::size_t>(n)]))) return false;
    auto& node = nodes_[static_cast<std::size_t>(n)];
    if (node.isLeaf()) {
        const auto begin = lists_.begin() + node.listStart();
        const auto end = std::remove(begin, begin + node.count, c);
        const auto kept = static_cast<std::uint32_t>(end - begin);
        const bool found = kept != node.count;
        node.count = kept;
        return found;
    }
    bool found = false;
    const auto children = node.children();
    for (const auto child : children) found = removeFrom(child, c, merged) || found;
    if (found && tryMerge(n, c)) merged = true;
    return found;
}

bool RouteGrid::tryMerge(std::int32_t n, std::int32_t c) {
    const Node& node = nodes_[static_cast<std::size_t>(n)];
    std::vector<std::int32_t> gathered;
    for (const auto child : node.children()) {
        const Node& k = nodes_[static_cast<std::size_t>(child)];
        if (!k.isLeaf()) return false;
        const auto list = leafAreas(k);
        gathered.insert(gathered.end(), list.begin(), list.end());
    }
    std::sort(gathered.begin(), gathered.end());
    gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
    std::erase(gathered, c);
    const auto s = square(node);
    for (const auto a : gathered) {
        const auto& r = areas_[static_cast<std::size_t>(a)].rect;
        if (!covers(r, s) && !(node.depth + 1 == maxDepth_ && overlapsQuarters(r, node))) return false;
    }
    auto& target = nodes_[static_cast<std::size_t>(n)];
    const auto children = target.children();
    dropped_.insert(dropped_.end(), children.begin(), children.end());
    for (const auto child : children) releaseList(nodes_[static_cast<std::size_t>(child)]);
    target.firstChild = -1;
    if (!gathered.empty()) {
        reserveList(target, static_cast<std::uint32_t>(gathered.size()));
        std::copy(gathered.begin(), gathered.end(), lists_.begin() + target.listStart());
        target.count = static_cast<std::uint32_t>(gathered.size());
    }
    return true;
}

void RouteGrid::renumber(std::int32_t n, std::int32_t from, std::int32_t to) {
    if (!overlaps(areas_[static_cast<std::size_t>(from)].rect, square(nodes_[static_cast<std::size_t>(n)]))) return;
    auto& node = nodes_[static_cast<std::size_t>(n)];
    if (node.isLeaf()) {
        const auto begin = lists_.begin() + node.listStart();
        std::replace(begin, begin + node.count, from, to);
        return;
    }
    const auto children = node.children();
    for (const auto child : children) renumber(child, from, to);
}

// Every node is reachable before a removal and a merge only detaches the merged node's four
// children, so the nodes to drop are exactly those recorded by the merges. The survivors keep
// their order, as a walk from the root that keeps reachable nodes would leave them.
void RouteGrid::compact() {
    if (dropped_.empty()) return;
    std::sort(dropped_.begin(), dropped_.end());
    const auto first = static_cast<std::size_t>(dropped_.front());
    std::vector<std::int32_t> newIndex(nodes_.size() - first, -1);
    std::size_t next = first;
    std::size_t d = 0;
    for (std::size_t i = first; i < nodes_.size(); ++i) {
        if (d < dropped_.size() && static_cast<std::size_t>(dropped_[d]) == i) {
            ++d;
            continue;
        }
        newIndex[i - first] = static_cast<std::int32_t>(next);
        if (next != i) nodes_[next] = std::move(nodes_[i]);
        ++next;
    }
    dropped_.clear();
    nodes_.resize(next);
    // A merge drops a whole run of four children and the rest keep their order, so every run
    // left stays side by side under its new first index.
    for (auto& node : nodes_)
        if (node.firstChild >= 0 && static_cast<std::size_t>(node.firstChild) >= first)
            node.firstChild = newIndex[static_cast<std::size_t>(node.firstChild) - first];
}

LeafCost RouteGrid::leafCost(const Node& leaf, const IntersectionAnswer* answer) const {
    const auto list = leafAreas(leaf);
    if (list.empty()) return {17, kBlockedCost};
    bool floorSeen = false;
    bool opening = false;
    for (const auto a : list) {
        const auto& area = areas_[static_cast<std::size_t>(a)];
        floorSeen = floorSeen || area.floor != 0;
        opening = opening || area.kind == route_kind::doorOpening;
    }
    LeafCost result{0, 1.0f};
    for (const auto a : list) {
        const auto& area = areas_[static_cast<std::size_t>(a)];
        if (area.kind == route_kind::doorArea) continue;
        if (area.dynamic && answer && *answer) {
            if (const auto v = (*answer)(area.owner)) {
                result.cost = std::max(result.cost, *v);
                continue;
            }
        }
        if (opening && area.blockClass >= 2) continue;
        result.blockClass = std::max(result.blockClass, area.blockClass);
        result.cost = std::max(result.cost, area.cost);
    }
    if (!floorSeen) return {17, kBlockedCost};
    if (result.blockClass > 1) result.cost = kBlockedCost;
    return result;
}

std::vector<std::int32_t> RouteGrid::leaves() const {
    std::vector<std::int32_t> out;
    std::vector<std::int32_t> stack{0};
    while (!stack.empty()) {
        const auto n = stack.back();
        stack.pop_back();
        const auto& node = nodes_[static_cast<std::size_t>(n)];
        if (node.isLeaf()) {
            out.push_back(n);
            continue;
        }
        for (int k = 3; k >= 0; --k) stack.push_back(node.firstChild + k);
    }
    return out;
}

} // namespace ts2::sim

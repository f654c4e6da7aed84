// The route search: best-first over the cells of the routed levels, the start, goal and link-end
// spots, settling every goal and taking the best; then the path is tightened, turned into route
// points and smoothed level piece by level piece.

#include "sim/route/route_search.hpp"

#include "sim/route/leaf_adjacency.hpp"
#include "sim/route/path_smoothing.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <utility>

namespace ts2::sim {

namespace {

// Limit above which a cost means no way through. Both largest values below lie above it, so a
// blocked cell's float cost still counts as impassable after it is widened to double.
constexpr double kImpassable = 1.7014117e38;
constexpr double kLargestDouble = std::numeric_limits<double>::max();
constexpr float kLargestFloat = std::numeric_limits<float>::max();

enum NodeKind : std::uint8_t { kCellNode = 0, kStartNode = 1, kGoalNode = 2, kLinkEnd = 3 };

// Fields ordered widest first, so that the per-cell table carries no padding between them. No
// member initialisers: the per-cell tables are left unwritten until a cell is first looked at
// (see Search::nodeAt), so that a search pays only for the cells it reaches.
struct SearchNode {
    double g;
    double f;
    double counter;
    // A cell's square and its own passage answer, kept beside its search state so that stepping
    // into a cell reads one record.
    RouteRect box;
    float passageCost;
    std::int32_t passageClass;
    float x, y;
    float score;
    std::int32_t parent;
    std::int32_t cell;
    std::int32_t goal;
    std::int32_t level;
    std::int32_t link;
    std::int32_t end;
    std::int32_t partner;
    std::uint8_t kind;
    std::uint8_t state; // 0 new, 1 open, 2 closed
    std::uint8_t fixed;
};

// Fills the record by position, so the values must follow the field order of SearchNode exactly.
// Parent, cell, goal, link and partner start at -1, meaning none.
SearchNode blankNode(std::uint8_t kind, float x, float y, std::int32_t level) {
    return {0, 0, 0, {}, 0, 0, x, y, 0, -1, -1, -1, level, -1, 0, -1, kind, 0, 0};
}

// Leaves the elements of the per-cell tables unwritten on resize.
template <class T>
struct Unwritten : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = Unwritten<U>;
    };
    Unwritten() = default;
    template <class U>
    Unwritten(const Unwritten<U>&) noexcept {}
    // Written without parentheses, the new expression leaves plain numbers and pointers unset;
    // with them it would write zeros to every element and touch the whole table.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T>
using CellTable = std::vector<T, Unwritten<T>>;

// What is known of a cell so far.
enum CellFlag : std::uint8_t { kNodeSet = 1, kPassageSet = 2, kOpeningSet = 4, kHasExtras = 8 };

// A snapshot of a node at the time it was queued. A node queued again leaves its older entries in
// the heap, and run tells them apart by the counter.
struct OpenEntry {
    std::int32_t node = 0;
    double counter = 0;
    double f = 0;
};

// Smallest on top: by f, then counter, then node; entries that cannot be ordered stay put.
bool before(const OpenEntry& a, const OpenEntry& b) {
    if (a.f < b.f) return true;
    if (a.f != b.f) return false;
    if (a.counter < b.counter) return true;
    if (a.counter != b.counter) return false;
    return a.node < b.node;
}

struct CellAnswer {
    std::int32_t blockClass;
    float cost;
};

// The answer for a cell with the escape taken into account. Classes 0 and 1 are passable as they
// are; a higher class is passable only while lowered is set.
struct EscapedPassage {
    std::int32_t blockClass = 0;
    bool lowered = false;
    double cost = 0;
    bool passable() const { return lowered || blockClass < 2; }
};

// Which door a step crosses and the side it arrives on, numbered as in DoorRule::areaSide: 1
// towards the second end of the passage line, 0 towards the first.
struct Crossing {
    bool crossed = false;
    std::uint32_t door = 0;
    int side = -1;
};

struct Spot {
    float x = 0, y = 0;
};

// Within 0.02 of an edge of the range [lo, hi], inside or out.
bool x0Within(float lo, float hi, float v) {
    // For the range 2 to 3 this accepts 1.99 and 2.01 but not 2.5. A range narrower than 0.04 has
    // no interior, so every value in it counts as near an edge.
    return lo - 0.02f <= v && v <= hi + 0.02f && !(lo + 0.02f < v && v < hi - 0.02f);
}

float distance(float x0, float y0, float x1, float y1) {
    // The differences are taken in double, so rounding to float happens once, at the end.
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// State of one search. Nodes share one numbering: the cells of all levels come first, level after
// level, then the start, goal and link-end nodes that run appends. Nothing is reset afterwards, so
// an object serves a single run. The grids, adjacencies and random states belong to the caller and
// must outlive it.
class Search {
public:
    Search(std::span<const RouteLevel> levelList, std::vector<LevelLink> checkedLinks, float aimX, float aimY,
           std::span<const DoorRule> rules, std::int32_t* lotNoise, std::int32_t* routeRandom,
           const IntersectionAnswer* areaCostOverride)
        : levels_(levelList.begin(), levelList.end()), links_(std::move(checkedLinks)), aimX_(aimX), aimY_(aimY),
          lotNoise_(lotNoise), routeRandom_(routeRandom), override_(areaCostOverride) {
        std::size_t cells = 0;
        for (const auto& level : levels_) {
            // Each base is the number of cells before the level. With levels of 100 and 40 cells
            // the bases are 0 and 100, and node 120 is cell 20 of the second level.
            levelBase_.push_back(static_cast<std::int32_t>(cells));
            if (level.grid) cells += level.grid->nodes().size();
        }
        // The spare room is for the start, goal and link-end nodes. More than 64 of them make the
        // table move, so no reference into nodes_ may be held across an append.
        nodes_.reserve(cells + 64);
        nodes_.resize(cells);
        cellCount_ = static_cast<std::int32_t>(cells);
        // Only the flags are cleared. The other per-cell tables hold arbitrary values until the
        // matching flag is set, so the flag must be tested before every read.
        cellFlags_.assign(cells, 0);
        extraFirst_.resize(cells);
        extraLast_.resize(cells);
        opening_.resize(cells);
        for (const auto& rule : rules) {
            // A later rule for the same door replaces an earlier one. A cost that is negative,
            // infinite or not a number closes the door from both sides; the negated comparison is
            // what catches the last case.
            auto& kept = doorRules_[rule.door] = rule;
            if (!(rule.crossCost >= 0) || !std::isfinite(rule.crossCost)) kept.blockedFrom[0] = kept.blockedFrom[1] = 1;
        }
    }

    std::optional<RoutePlan> run(std::span<const RouteStart> starts, std::span<const RouteGoal> goals);

    // Exposed for the smoothing's passage function. Outside an escape the cell's own answer,
    // looked up once per cell.
    EscapedPassage passage(std::int32_t cell) {
        // The stored answer may not be used while an escape is under way, because the escape limit
        // changes from call to call and escapedPassage has to update it.
        if (escapeClass_ <= 1 && (cellFlags_[static_cast<std::size_t>(cell)] & kPassageSet)) {
            const auto& n = nodes_[static_cast<std::size_t>(cell)]; // set up with its passage
            return {n.passageClass, false, static_cast<double>(n.passageCost)};
        }
        return escapedPassage(cell);
    }

private:
    // The unsigned comparison also rejects negative numbers, since -1 turns into the largest
    // value.
    bool isCell(std::int32_t n) const { return static_cast<std::uint32_t>(n) < static_cast<std::uint32_t>(cellCount_); }
    // The level whose cells' numbers run from its base: the last level based at or below the cell
    // (levels without a grid take no numbers).
    std::int32_t levelOf(std::int32_t cell) const {
        if (levelBase_.size() == 1) return 0;
        // A level without a grid has the same base as the level after it. With bases 0, 100, 100,
        // cell 120 belongs to the third level, because the last level with a fitting base is
        // taken.
        return static_cast<std::int32_t>(std::upper_bound(levelBase_.begin(), levelBase_.end(), cell) -
                                         levelBase_.begin()) -
               1;
    }
    const RouteGrid& gridOf(std::int32_t cell) const { return *levels_[static_cast<std::size_t>(levelOf(cell))].grid; }
    std::int32_t localOf(std::int32_t cell) const { return cell - levelBase_[static_cast<std::size_t>(levelOf(cell))]; }
    const RouteGrid::Node& gridNode(std::int32_t cell) const {
        return gridOf(cell).nodes()[static_cast<std::size_t>(localOf(cell))];
    }
    const RouteRect& boxOf(std::int32_t cell) { return cellNode(cell).box; }
    // A search node; a cell's is set up the first time it is asked for (its centre as its spot).
    SearchNode& nodeAt(std::int32_t n) { return isCell(n) ? cellNode(n) : nodes_[static_cast<std::size_t>(n)]; }
    SearchNode& cellNode(std::int32_t cell) {
        const auto i = static_cast<std::size_t>(cell);
        auto& node = nodes_[i];
        if (!(cellFlags_[i] & kNodeSet)) {
            cellFlags_[i] |= kNodeSet;
            const auto& n = gridNode(cell);
            const RouteRect box{static_cast<float>(n.column) * n.size(), static_cast<float>(n.row) * n.size(),
                                static_cast<float>(n.column + 1) * n.size(), static_cast<float>(n.row + 1) * n.size()};
            // This overwrites the entire record, including the passage fields. The passage must
            // therefore be stored after the set-up, which rawPassage ensures by calling cellNode
            // first.
            node = blankNode(kCellNode, (box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2, levelOf(cell));
            node.box = box;
        }
        return node;
    }
    // Answers -1 for a level out of range or without a grid, for a position that is not finite and
    // for a position outside the leaves.
    std::int32_t cellAt(std::int32_t level, float x, float y) const {
        if (level < 0 || static_cast<std::size_t>(level) >= levels_.size()) return -1;
        const auto* grid = levels_[static_cast<std::size_t>(level)].grid;
        if (!grid || !std::isfinite(x) || !std::isfinite(y)) return -1;
        const int local = grid->leafAt(x, y);
        return local < 0 ? -1 : levelBase_[static_cast<std::size_t>(level)] + local;
    }
    // Adds a default rule for a door the caller gave none for, so that relax has a place to record
    // the side on which the door was passed.
    DoorRule& ruleOf(std::uint32_t door) {
        auto [it, added] = doorRules_.try_emplace(door);
        if (added) it->second.door = door;
        return it->second;
    }

    CellAnswer rawPassage(std::int32_t cell);
    EscapedPassage escapedPassage(std::int32_t cell);
    Spot entryPoint(const SearchNode& target, std::int32_t source, const SearchNode* sourceNode, Spot from) const;
    double doorCrossing(std::int32_t cell, Spot p, Spot q, Crossing& crossing) {
        const auto c = static_cast<std::size_t>(cell);
        // Most steps meet no door; once a cell is known to have no opening, the call is answered
        // here. The crossing is still cleared, as callers read it afterwards.
        if ((cellFlags_[c] & kOpeningSet) && !opening_[c]) {
            crossing = {};
            return 0;
        }
        return crossDoor(cell, p, q, crossing);
    }
    double crossDoor(std::int32_t cell, Spot p, Spot q, Crossing& crossing);
    double stepCost(std::int32_t source, std::int32_t target, const SearchNode* sourceNode,
                    const SearchNode& targetNode, Spot p, Spot q, Crossing& crossing);
    double estimate(float x, float y, double g);
    void relax(std::int32_t target, std::int32_t source);
    void open(std::int32_t node, bool firstVisit);
    void neighbours(std::int32_t node, std::vector<std::int32_t>& out) const {
        out.clear();
        forEachNeighbour(node, [&](std::int32_t n) { out.push_back(n); });
    }
    template <class Visit>
    void forEachNeighbour(std::int32_t node, const Visit& visit) const;
    bool isNeighbour(std::int32_t node, std::int32_t other) const;
    void push(OpenEntry entry);
    OpenEntry pop();
    // Connects both ways: the node remembers its cell, and the cell lists the node among its
    // neighbours. Link ends are not attached like this, as they can touch several cells.
    void attach(std::int32_t node, std::int32_t cell) {
        nodeAt(node).cell = cell;
        addExtra(cell, node);
    }
    bool replaceChain(std::vector<std::int32_t>& path, std::size_t from, std::initializer_list<std::int32_t> chain,
                      std::int32_t end);
    void tightenPath(std::vector<std::int32_t>& path);
    // Each node's first place on the path being tightened, -1 off it.
    void indexPath(const std::vector<std::int32_t>& path) {
        // Only places of nodes on the path are written. Entries of nodes that left the path must
        // be set back to -1 by the caller, as replaceChain does.
        if (pathIndex_.size() < nodes_.size()) pathIndex_.resize(nodes_.size(), -1);
        // Runs from the back so that the first place wins if a node occurs twice.
        for (std::size_t i = path.size(); i-- > 0;)
            pathIndex_[static_cast<std::size_t>(path[i])] = static_cast<std::int32_t>(i);
    }
    std::vector<std::int32_t> pathIndex_;
    // Working space of replaceChain, kept between calls so that the many attempts made while
    // tightening do not allocate anew.
    std::vector<std::int32_t> chain_;
    std::vector<double> costs_;
    std::vector<Spot> spots_;
    // The cell's first door opening, looked up once per cell.
    const RouteArea* firstOpening(std::int32_t cell) {
        const auto c = static_cast<std::size_t>(cell);
        if (cellFlags_[c] & kOpeningSet) return opening_[c];
        // The flag is set before looking, so that finding no opening is remembered as well. The
        // stored pointer leads into the grid's area list, which must not change during the search.
        cellFlags_[c] |= kOpeningSet;
        opening_[c] = nullptr;
        const auto& grid = gridOf(cell);
        for (const auto a : grid.leafAreas(gridNode(cell))) {
            const auto& area = grid.areas()[static_cast<std::size_t>(a)];
            if (area.kind == route_kind::doorOpening) return opening_[c] = &area;
        }
        return nullptr;
    }

    std::vector<RouteLevel> levels_;
    std::vector<LevelLink> links_;
    std::vector<std::int32_t> levelBase_;
    std::vector<std::uint8_t> cellFlags_; // per cell: which of the tables below hold its entry
    CellTable<const RouteArea*> opening_;
    std::int32_t cellCount_ = 0;
    // Cells touched by each link-end node, the way from the node to its cells. The way back is in
    // the extras of those cells.
    std::map<std::int32_t, std::vector<std::int32_t>> linkEndCells_;
    // The point entryPoint and estimate head for. replaceChain moves it for the length of a
    // comparison and puts it back.
    float aimX_ = 0, aimY_ = 0;
    std::int32_t* lotNoise_;
    std::int32_t* routeRandom_;
    const IntersectionAnswer* override_;
    CellTable<SearchNode> nodes_; // the cells, then start, goal and link-end nodes
    // Start, goal and link-end nodes a cell leads to, in the order they were attached: per cell the
    // first and last entry of a chain through extras_ (few cells have any).
    struct Extra {
        std::int32_t node = 0;
        std::int32_t next = -1;
    };
    CellTable<std::int32_t> extraFirst_;
    CellTable<std::int32_t> extraLast_;
    std::vector<Extra> extras_;
    void addExtra(std::int32_t cell, std::int32_t node) {
        const auto c = static_cast<std::size_t>(cell);
        const auto entry = static_cast<std::int32_t>(extras_.size());
        extras_.push_back({node, -1});
        // The first and last entries of a cell hold no usable value until this flag is set, so the
        // flag, not a value of -1, tells whether a chain exists.
        if (!(cellFlags_[c] & kHasExtras)) {
            cellFlags_[c] |= kHasExtras;
            extraFirst_[c] = entry;
        } else {
            extras_[static_cast<std::size_t>(extraLast_[c])].next = entry;
        }
        extraLast_[c] = entry;
    }
    std::vector<OpenEntry> open_;
    double firstVisitCounter_ = 0;
    double improveCounter_ = 0;
    std::map<std::uint32_t, DoorRule> doorRules_;
    // Highest block class still let through during an escape. It only falls while the search runs,
    // and from 1 down the normal rules apply again.
    std::int32_t escapeClass_ = 0;
    // Stays set for the rest of the run, even after escapeClass_ has fallen to 1, and keeps random
    // noise out of the estimates.
    bool escaping_ = false;
};

// Works out a cell's class and cost and stores them. The answer is fixed at the first call: a door
// side marked after that no longer changes this cell.
CellAnswer Search::rawPassage(std::int32_t cell) {
    auto& cached = cellNode(cell);
    if (cellFlags_[static_cast<std::size_t>(cell)] & kPassageSet) return {cached.passageClass, cached.passageCost};
    const auto& grid = gridOf(cell);
    const auto& node = gridNode(cell);
    const auto leaf = grid.leafCost(node, override_);
    // Classes from 2 up are blocked and get the largest float as cost, which is above kImpassable.
    CellAnswer answer{leaf.blockClass, leaf.blockClass >= 2 ? kLargestFloat : leaf.cost};
    if (answer.blockClass <= 1) {
        const auto box = boxOf(cell);
        const float cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
        for (const auto a : grid.leafAreas(node)) {
            const auto& area = grid.areas()[static_cast<std::size_t>(a)];
            if (area.kind != route_kind::doorArea || !area.passage) continue;
            const auto it = doorRules_.find(area.owner);
            if (it == doorRules_.end()) continue;
            const auto& line = *area.passage;
            const float mx = (line.x0 + line.x1) / 2, my = (line.y0 + line.y1) / 2;
            // The sign of the product tells which end of the passage line the cell lies towards.
            // For a line from (2,3) to (3,3) and a cell centred at (2.8,3.2) it is 0.3, so the
            // cell is on side 1.
            const int side = (cx - mx) * (line.x1 - line.x0) + (cy - my) * (line.y1 - line.y0) > 0 ? 1 : 0;
            // A door area raises the cell only on a side the search has already arrived on through
            // that door. Taking the maximum makes the order of the areas irrelevant.
            if (it->second.areaSide[side]) {
                answer.blockClass = std::max(answer.blockClass, area.blockClass);
                answer.cost = std::max(answer.cost, area.cost);
            }
        }
    }
    cached.passageClass = answer.blockClass;
    cached.passageCost = answer.cost;
    cellFlags_[static_cast<std::size_t>(cell)] |= kPassageSet;
    return answer;
}

// Lets the search out of blocked ground, but only towards equal or lower classes. Each call may
// lower the limit: with a limit of 6, a class 4 cell is accepted and sets it to 4, after which a
// class 5 cell is refused. Callers should therefore not ask for cells needlessly during an escape.
EscapedPassage Search::escapedPassage(std::int32_t cell) {
    const auto raw = rawPassage(cell);
    EscapedPassage answer{raw.blockClass, false, static_cast<double>(raw.cost)};
    if (escapeClass_ > 1 && raw.blockClass <= escapeClass_) {
        escapeClass_ = raw.blockClass;
        answer.lowered = raw.blockClass > 1;
        if (raw.blockClass > 1) {
            // Replaces the impassable cost with a small one that grows with the class: 2 to 5 cost
            // 1, 6 and 7 cost 2, 8 to 11 cost 3, higher ones 4.
            answer.cost = raw.blockClass <= 5 ? 1 : raw.blockClass <= 7 ? 2 : raw.blockClass <= 11 ? 3 : 4;
        }
    }
    return answer;
}

// The target is a cell; the source node is given when the source is not -1.
Spot Search::entryPoint(const SearchNode& target, std::int32_t source, const SearchNode* sourceNode, Spot from) const {
    const auto& t = target.box;
    if (source < 0) return {target.x, target.y};
    // Coming from a start or a link end, the entry is the point of the cell nearest to that spot,
    // which is the spot itself when it lies inside.
    if (!isCell(source)) return {std::clamp(from.x, t.x0, t.x1), std::clamp(from.y, t.y0, t.y1)};
    const auto& s = sourceNode->box;
    // A gap is negative where the squares overlap along that axis and 0 where they touch. For
    // neighbours side by side in x, gapX is 0 and gapY negative, so the larger gap marks the axis
    // being crossed.
    const float gapX = std::max(t.x0 - s.x1, s.x0 - t.x1);
    const float gapY = std::max(t.y0 - s.y1, s.y0 - t.y1);
    // Along an edge of constant `a` (the other axis `b`): the entry just inside the target, at the
    // wanted `b` towards the aim point, kept inside the shared stretch.
    const auto across = [](float ta0, float ta1, float sa0, float sa1, float tb0, float tb1, float sb0, float sb1,
                           float fa, float fb, float aimA, float aimB) {
        const float middle = (sa0 + sa1) / 2;
        const float entryA = middle < ta0 ? ta0 + 0.01f : ta1 - 0.01f;
        float wanted = aimB;
        // The line towards the aim is followed only if it really passes the entry edge. From
        // (0.5,0.5) to (4.5,2.5), an entry at 1.01 gives 0.5 + 2 * 0.51 / 4 = 0.755. Otherwise the
        // aim's own coordinate is used, and the small limit avoids dividing by almost nothing.
        const bool between = (entryA >= std::min(aimA, middle) && entryA <= std::max(aimA, middle));
        if (between && std::fabs(aimA - fa) > 0.0001f) wanted = fb + (aimB - fb) * (entryA - fa) / (aimA - fa);
        const float lo = std::max(tb0, sb0) + 0.01f;
        const float hi = std::min(tb1, sb1) - 0.01f;
        // The negated comparison also sends a value that is not a number to the lower end.
        const float entryB = !(wanted > lo) ? lo : wanted > hi ? hi : wanted;
        return std::pair{entryA, entryB};
    };
    if (gapX <= gapY) {
        // Here y is the crossed axis, so the arguments are swapped and the pair comes back as y,
        // x.
        const auto [y, x] = across(t.y0, t.y1, s.y0, s.y1, t.x0, t.x1, s.x0, s.x1, from.y, from.x, aimY_, aimX_);
        return {x, y};
    }
    const auto [x, y] = across(t.x0, t.x1, s.x0, s.x1, t.y0, t.y1, s.y0, s.y1, from.x, from.y, aimX_, aimY_);
    return {x, y};
}

// Tells whether the step from p to q changes sides at the cell's first door opening, and what that
// costs. The result is 0 without a crossing, the door's cost with one, and the largest double when
// the door is closed from the side of p.
double Search::crossDoor(std::int32_t cell, Spot p, Spot q, Crossing& crossing) {
    crossing = {};
    const auto* opening = firstOpening(cell);
    if (!opening || !opening->passage) return 0;
    const auto& line = *opening->passage;
    const float mx = (line.x0 + line.x1) / 2, my = (line.y0 + line.y1) / 2;
    const float dx = line.x1 - line.x0, dy = line.y1 - line.y0;
    // The sides are split by the line through the middle of the passage at right angles to it. A
    // step along one side, however close to the door, does not count as a crossing.
    const bool sP = (p.x - mx) * dx + (p.y - my) * dy > 0;
    const bool sQ = (q.x - mx) * dx + (q.y - my) * dy > 0;
    if (sP == sQ) return 0;
    const auto& rule = ruleOf(opening->owner);
    // The recorded side is the one q lies on, while blockedFrom below is asked for the side p lies
    // on.
    crossing = {true, opening->owner, sP ? 0 : 1};
    if (rule.blockedFrom[sP ? 1 : 0]) return kLargestDouble;
    return rule.crossCost;
}

// Cost of one step, chosen by the kinds of both ends. Impassable parts give the largest double
// instead of entering a sum, and callers compare with kImpassable. Relaxing and tightening both
// use it, so they judge steps alike; random noise and marking of door sides are left to relax.
double Search::stepCost(std::int32_t source, std::int32_t target, const SearchNode* sourceNode, const SearchNode& t,
                        Spot p, Spot q, Crossing& crossing) {
    crossing = {};
    if (source < 0) return 0;
    const double d = distance(p.x, p.y, q.x, q.y);
    const auto factorStep = [&](std::int32_t factorCell, std::int32_t crossingCell) {
        // Goals outside the grid have no cell and end here, before the crossing cell is looked at.
        // The 0 passed for them below is thus not used.
        if (factorCell < 0) return kLargestDouble;
        const double factor = passage(factorCell).cost;
        const double cross = doorCrossing(crossingCell, p, q, crossing);
        if (factor > kImpassable || cross > kImpassable || factor * d > kImpassable) return kLargestDouble;
        return factor * d + cross;
    };
    if (t.kind == kStartNode) return d;
    if (t.kind == kGoalNode) return factorStep(t.cell, t.cell < 0 ? 0 : t.cell);
    if (t.kind == kLinkEnd) {
        // Two link ends in a row are the two ends of one link, so the step costs what the link
        // says and the distance between them does not count.
        if (sourceNode->kind == kLinkEnd) {
            const auto& link = links_[static_cast<std::size_t>(t.link)];
            if (link.closed || !std::isfinite(link.cost) || link.cost < 0) return kLargestDouble;
            return link.cost;
        }
        return factorStep(source, source);
    }
    if (isCell(source)) {
        // The source is asked before the target. During an escape a source above the lowered limit
        // makes the step impassable, so later steps from a worse cell are dropped once better
        // ground was found.
        const double hS = passage(source).cost;
        const double hT = passage(target).cost;
        if (hS > kImpassable || hT > kImpassable) return kLargestDouble;
        const auto& box = sourceNode->box;
        double share = 0;
        // The share is the part of the step beyond the source square, taken along x if the step
        // leaves it there, else along y. From x 0.5 to 1.01 with the edge at 1, it is 0.01 / 0.51,
        // about 0.02; with costs 1 and 17 the step costs about 0.67 instead of 0.51.
        if (q.x > box.x1 && q.x != p.x) share = (static_cast<double>(q.x) - box.x1) / (static_cast<double>(q.x) - p.x);
        else if (q.x < box.x0 && q.x != p.x)
            share = (static_cast<double>(q.x) - box.x0) / (static_cast<double>(q.x) - p.x);
        else if (q.y > box.y1 && q.y != p.y)
            share = (static_cast<double>(q.y) - box.y1) / (static_cast<double>(q.y) - p.y);
        else if (q.y < box.y0 && q.y != p.y)
            share = (static_cast<double>(q.y) - box.y0) / (static_cast<double>(q.y) - p.y);
        share = std::clamp(share, 0.0, 1.0);
        double cross = doorCrossing(target, p, q, crossing);
        // The source's opening is tried only if the target's was not crossed, so that one step
        // does not pay for two crossings.
        if (!crossing.crossed) cross = doorCrossing(source, p, q, crossing);
        const double weighted = d * ((1 - share) * hS + share * hT);
        if (weighted > kImpassable || cross > kImpassable) return kLargestDouble;
        return weighted + cross;
    }
    return factorStep(target, target);
}

// Straight distance to the aim with some noise added, which varies the routes. The noise is at
// most a tenth of the cost so far and at most 3. It is missing within 3 of the aim and grows to
// full strength at 6: with g 10, distance 4.5 and a draw of 0.5 the result is about 4.75.
double Search::estimate(float x, float y, double g) {
    const double d = distance(x, y, aimX_, aimY_);
    // Returning before the draw leaves the random state untouched, so the number of draws depends
    // on which nodes are estimated. Moving the draw up would change later routes.
    if (escaping_ || d < 3) return d;
    const double r = nextRandom(routeRandom_);
    const double amp = std::min(3.0, 0.1 * g);
    if (d < 6) return d + r * amp * (d - 3) * 0.33333334f;
    return d + r * amp;
}

void Search::push(OpenEntry entry) {
    open_.push_back(entry);
    std::size_t i = open_.size() - 1;
    while (i > 0) {
        const std::size_t up = (i - 1) / 2;
        // Parents are moved down into the hole until one belongs above the new entry. An f that is
        // not a number comes before nothing and stays at the bottom.
        if (!before(entry, open_[up])) break;
        open_[i] = open_[up];
        i = up;
    }
    open_[i] = entry;
}

// Takes the first entry off the heap, which must not be empty.
OpenEntry Search::pop() {
    // Sift the last entry down from the top through a hole: the same comparisons as swapping it
    // down, without the swaps.
    const OpenEntry top = open_.front();
    const OpenEntry moving = open_.back();
    open_.pop_back();
    const std::size_t size = open_.size();
    if (size == 0) return top;
    std::size_t i = 0;
    for (;;) {
        const std::size_t l = 2 * i + 1, r = l + 1;
        std::size_t best = i;
        const OpenEntry* bestEntry = &moving;
        if (l < size && before(open_[l], *bestEntry)) {
            best = l;
            bestEntry = &open_[l];
        }
        // The right child is compared with the better of the left child and the moving entry, so
        // the hole follows the smallest of the three.
        if (r < size && before(open_[r], *bestEntry)) best = r;
        if (best == i) break;
        open_[i] = open_[best];
        i = best;
    }
    open_[i] = moving;
    return top;
}

// Queues a node with a fresh counter, which at the same time makes its older heap entries stale,
// as they carry another number.
void Search::open(std::int32_t node, bool firstVisit) {
    auto& n = nodeAt(node);
    // First visits count down from -1 and improvements up from 1. On equal f the newest first
    // visit therefore comes out first, and improved nodes follow in the order they were improved.
    n.counter = firstVisit ? --firstVisitCounter_ : ++improveCounter_;
    n.state = 1;
    push({node, n.counter, n.f});
}

// Tries to reach target by way of source, or as a beginning of the search when source is -1. A new
// node is taken whenever the step is possible, a waiting one only if its f drops, and a closed one
// is not opened again.
void Search::relax(std::int32_t target, std::int32_t source) {
    // Nothing below adds nodes, so these stay in place.
    auto& t = nodeAt(target);
    if (t.state == 2) return;
    const SearchNode* s = source >= 0 ? &nodeAt(source) : nullptr;
    const Spot from = s ? Spot{s->x, s->y} : Spot{};
    const Spot own{t.x, t.y};
    const bool cell = isCell(target);
    const Spot entry = cell ? entryPoint(t, source, s, from) : own;
    Crossing crossing;
    double cost = stepCost(source, target, s, t, from, entry, crossing);
    if (cost >= kImpassable) return;
    const double gS = s ? s->g : 0;
    // The estimate is multiplied by the cost of the target cell, so expensive ground looks further
    // from the aim. This makes f no lower bound of the remaining cost; tightenPath shortens what
    // the search leaves uneven.
    const double factor = cell ? passage(target).cost : 1.0;
    if (t.state == 0) {
        // Up to 0.01 is added on a first visit to vary otherwise equal paths. Beginnings and
        // improvements get none, so the lot's random state moves once for each newly reached node.
        if (source >= 0) cost += 0.01 * nextRandom(lotNoise_);
        // The side is marked before the node is queued. Door areas on that side then count for
        // cells whose passage has not been asked for yet.
        if (crossing.crossed) ruleOf(crossing.door).areaSide[crossing.side] = 1;
        t.parent = source;
        // A cell's spot moves to where the path enters it, and following steps are measured from
        // there. Link ends are fixed and keep their position.
        if (!t.fixed) {
            t.x = entry.x;
            t.y = entry.y;
        }
        t.g = gS + cost;
        t.f = estimate(t.x, t.y, t.g) * factor + t.g;
        open(target, true);
        return;
    }
    const double g = gS + cost;
    const Spot spot = t.fixed ? own : entry;
    const double f = estimate(spot.x, spot.y, g) * factor + g;
    auto& again = t;
    // Compares f, including newly drawn noise, and not g alone. The negated form rejects a value
    // that is not a number.
    if (!(again.f > f)) return;
    if (crossing.crossed) ruleOf(crossing.door).areaSide[crossing.side] = 1;
    again.x = spot.x;
    again.y = spot.y;
    again.g = g;
    again.f = f;
    again.parent = source;
    open(target, false);
}

// Gives the nodes a step can lead to. A cell leads to its adjacent cells first and then to
// attached nodes in the order they were added; the order affects the counters in open and so the
// choice between equal paths.
template <class Visit>
void Search::forEachNeighbour(std::int32_t node, const Visit& visit) const {
    if (isCell(node)) {
        const auto level = static_cast<std::size_t>(levelOf(node));
        const auto base = levelBase_[level];
        for (const auto local : levels_[level].adjacency->of(node - base)) visit(base + local);
        if (!(cellFlags_[static_cast<std::size_t>(node)] & kHasExtras)) return;
        for (auto e = extraFirst_[static_cast<std::size_t>(node)]; e >= 0;
             e = extras_[static_cast<std::size_t>(e)].next)
            visit(extras_[static_cast<std::size_t>(e)].node);
        return;
    }
    const auto& n = nodes_[static_cast<std::size_t>(node)];
    if (n.kind == kLinkEnd) {
        if (const auto it = linkEndCells_.find(node); it != linkEndCells_.end())
            for (const auto c : it->second) visit(c);
        const auto& link = links_[static_cast<std::size_t>(n.link)];
        // The partner is left out if the link is closed, or if this is the second end of a link
        // that goes one way only.
        if (!link.closed && !(n.end == 1 && !link.twoWay)) visit(n.partner);
        return;
    }
    if (n.cell >= 0) visit(n.cell);
}

// Asks whether node leads to other, which need not hold the other way round, as with a one-way
// link.
bool Search::isNeighbour(std::int32_t node, std::int32_t other) const {
    bool found = false;
    forEachNeighbour(node, [&](std::int32_t n) { found = found || n == other; });
    return found;
}

// Replaces what follows path[from], up to and including end, by the given nodes and then end, if
// that is cheaper. If end is -1 or off the path, everything to the back is replaced, so the given
// nodes must finish with the path's last node. For s, a, b, c with from 0, given b and end c, the
// result is s, b, c. On false the path and its nodes are unchanged.
bool Search::replaceChain(std::vector<std::int32_t>& path, std::size_t from, std::initializer_list<std::int32_t> given,
                          std::int32_t end) {
    const std::int32_t b = path[from];
    std::size_t last = path.size() - 1;
    bool endOnPath = false;
    if (end >= 0) {
        const auto at = pathIndex_[static_cast<std::size_t>(end)];
        if (at >= 0) {
            endOnPath = true;
            last = static_cast<std::size_t>(at);
        }
    }
    if (last <= from && endOnPath) return false;
    auto& chain = chain_;
    chain.assign(given.begin(), given.end());
    if (endOnPath) chain.push_back(end);
    // Entry points depend on the aim, so it is set to the node where the chain ends. Every way out
    // after this must call restore, or the following attempts would steer to the wrong place.
    const float savedX = aimX_, savedY = aimY_;
    const auto& aimNode = nodeAt(endOnPath ? end : path.back());
    aimX_ = aimNode.x;
    aimY_ = aimNode.y;
    const auto restore = [&] {
        aimX_ = savedX;
        aimY_ = savedY;
    };
    // The walk begins at the spot path[from] has now, which stays as it is whether or not the
    // chain is replaced.
    const Spot start{nodeAt(b).x, nodeAt(b).y};
    // Steps along a chain without noise and without marking door sides.
    const auto step = [&](std::int32_t prev, Spot at, std::int32_t x, Spot& spot) {
        const auto& n = nodeAt(x);
        const SearchNode* p = prev >= 0 ? &nodeAt(prev) : nullptr;
        const Spot entry = isCell(x) ? entryPoint(n, prev, p, at) : Spot{n.x, n.y};
        Crossing crossing;
        const double cost = stepCost(prev, x, p, n, at, entry, crossing);
        spot = n.fixed ? Spot{n.x, n.y} : entry;
        return cost;
    };
    auto& costs = costs_;
    auto& spots = spots_;
    costs.clear();
    spots.clear();
    double newCost = 0;
    std::int32_t prev = b;
    Spot at = start;
    for (const auto x : chain) {
        Spot spot;
        const double cost = step(prev, at, x, spot);
        // One impossible step rejects the new chain.
        if (cost >= kImpassable) {
            restore();
            return false;
        }
        costs.push_back(cost);
        spots.push_back(spot);
        newCost += cost;
        prev = x;
        at = spot;
    }
    // The old stretch is measured again under the same aim instead of subtracting stored g values,
    // which contain the noise added by relax and would distort the comparison.
    double oldCost = 0;
    prev = b;
    at = start;
    for (std::size_t i = from + 1; i <= last; ++i) {
        Spot spot;
        oldCost += step(prev, at, path[i], spot);
        prev = path[i];
        at = spot;
    }
    restore();
    const double saving = newCost - oldCost;
    // The saving must exceed a small threshold, so rounding differences cannot make two chains
    // replace each other in turn. A saving that is not a number is rejected too.
    if (!(saving < -9.9999997e-6)) return false;
    // From here on the change is final. Parents, spots and costs are rebuilt from path[from]
    // forward using the values measured above.
    double g = nodeAt(b).g;
    std::int32_t parent = b;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        auto& n = nodeAt(chain[i]);
        g += costs[i];
        n.parent = parent;
        n.x = spots[i].x;
        n.y = spots[i].y;
        n.g = g;
        parent = chain[i];
    }
    if (endOnPath)
        for (std::size_t i = last + 1; i < path.size(); ++i) {
            auto& n = nodeAt(path[i]);
            n.g += saving;
        }
    // The index is cleared while the path still names the removed nodes; otherwise they would keep
    // counting as on the path and could not be tried again.
    for (const auto n : path) pathIndex_[static_cast<std::size_t>(n)] = -1;
    const auto tail = endOnPath ? path.begin() + static_cast<std::ptrdiff_t>(last) + 1 : path.end();
    path.erase(path.begin() + static_cast<std::ptrdiff_t>(from) + 1, tail);
    path.insert(path.begin() + static_cast<std::ptrdiff_t>(from) + 1, chain.begin(), chain.end());
    indexPath(path);
    return true;
}

// Shortens the path from the goal backwards by local changes: swapping or inserting a cell,
// dropping one or two cells and entering a cell at a better spot. The walk stops at a link end or
// start, so only the stretch after the last link is worked on. Sweeps repeat until one changes
// nothing, at most ten times.
void Search::tightenPath(std::vector<std::int32_t>& path) {
    std::vector<std::int32_t> around;
    indexPath(path);
    const auto positionOf = [&](std::int32_t node) {
        const auto at = pathIndex_[static_cast<std::size_t>(node)];
        return at < 0 ? path.size() : static_cast<std::size_t>(at);
    };
    const auto onPath = [&](std::int32_t node) { return pathIndex_[static_cast<std::size_t>(node)] >= 0; };
    for (int sweep = 0; sweep < 10; ++sweep) {
        bool changed = false;
        int steps = 0;
        // The node after pos, passed as the end of each replacement so that the step out of pos is
        // part of the comparison. It is -1 at the goal.
        std::int32_t successor = -1;
        std::int32_t pos = path.back();
        for (;;) {
            const auto kind = nodeAt(pos).kind;
            if (kind == kStartNode || kind == kLinkEnd) break;
            // Bounds the walk, since the path changes while it is being followed.
            if (++steps > 4000) break;
            std::size_t n = positionOf(pos);
            if (n == 0 || n >= path.size()) break;
            const std::int32_t prev = path[n - 1];
            const std::int32_t prev2 = n >= 2 ? path[n - 2] : -1;
            neighbours(pos, around);
            for (auto it = around.rbegin(); it != around.rend(); ++it) {
                const auto x = *it;
                if (x == successor || x == prev || !isCell(x) || onPath(x)) continue;
                // First the previous cell is exchanged for x. It must be a cell, so that a start
                // or link end is not taken off the path.
                if (prev2 >= 0 && isCell(prev) && isNeighbour(prev2, x) &&
                    replaceChain(path, n - 2, {x, pos}, successor)) {
                    changed = true;
                    break;
                }
                // Failing that, x is inserted between the previous node and pos, which can pay
                // when it avoids expensive ground.
                if (isNeighbour(prev, x) && replaceChain(path, n - 1, {x, pos}, successor)) {
                    changed = true;
                    break;
                }
            }
            // Places are looked up again after each attempt, because a replacement may have moved
            // pos along the path.
            n = positionOf(pos);
            // Goes to pos straight from the node two places before it, dropping the cell between;
            // the next attempt drops two cells in the same way.
            if (n > 1 && isCell(path[n - 1]) && isNeighbour(pos, path[n - 2]) &&
                replaceChain(path, n - 2, {pos}, successor))
                changed = true;
            n = positionOf(pos);
            if (n > 2 && isCell(path[n - 1]) && isCell(path[n - 2]) && isNeighbour(pos, path[n - 3]) &&
                replaceChain(path, n - 3, {pos}, successor))
                changed = true;
            n = positionOf(pos);
            // Keeps the same nodes but enters pos anew with the successor as aim, which
            // straightens bends left from the search, where every entry headed for the overall
            // aim.
            if (isCell(pos) && !nodeAt(pos).fixed && n > 0 && replaceChain(path, n - 1, {pos}, successor))
                changed = true;
            n = positionOf(pos);
            if (n == 0 || n >= path.size()) break;
            successor = pos;
            pos = path[n - 1];
        }
        if (!changed) break;
    }
}

// Runs the search in a fixed order: add start, goal and link-end nodes, decide on an escape, relax
// the starts, settle goals, trace and tighten the best path, then build and smooth the points. All
// nodes must exist before the first relax, which holds references into nodes_. None is returned if
// no start lies on a grid or no goal is reached.
std::optional<RoutePlan> Search::run(std::span<const RouteStart> starts, std::span<const RouteGoal> goals) {
    std::vector<std::int32_t> startNodes;
    std::vector<bool> startBlocked;
    for (const auto& s : starts) {
        const auto c = cellAt(s.level, s.x, s.y);
        if (c < 0) continue;
        nodeAt(c).x = s.x;
        nodeAt(c).y = s.y;
        const auto p = passage(c);
        SearchNode node = blankNode(kCellNode, 0, 0, 0);
        node.kind = kStartNode;
        node.x = s.x;
        node.y = s.y;
        node.level = s.level;
        nodes_.push_back(node);
        const auto id = static_cast<std::int32_t>(nodes_.size() - 1);
        attach(id, c);
        startNodes.push_back(id);
        // Asked before any escape is set up, so this is the cell's plain class: 2 or more means
        // the start stands on blocked ground.
        startBlocked.push_back(!p.lowered && p.blockClass > 1);
    }
    for (std::size_t n = 0; n < goals.size(); ++n) {
        const auto& goal = goals[n];
        SearchNode node = blankNode(kCellNode, 0, 0, 0);
        node.kind = kGoalNode;
        node.x = goal.x;
        node.y = goal.y;
        node.level = goal.level;
        node.goal = static_cast<std::int32_t>(n);
        node.score = goal.score;
        nodes_.push_back(node);
        const auto id = static_cast<std::int32_t>(nodes_.size() - 1);
        const auto c = cellAt(goal.level, goal.x, goal.y);
        // The node stays without a cell and cannot be reached. As it is never settled, the search
        // then goes on until nothing is left open.
        if (c < 0) continue;
        if (passage(c).passable()) {
            attach(id, c);
            continue;
        }
        // A goal in a blocked cell but within 0.02 of its edge is moved over that edge if the cell
        // there is passable. This serves goals that lie right on the border of an object.
        const auto box = boxOf(c);
        const float x = goal.x, y = goal.y;
        const bool nearX = x0Within(box.x0, box.x1, x);
        const bool nearY = x0Within(box.y0, box.y1, y);
        // Steps 0.001 past the nearer edge, or keeps the coordinate if it is already further out.
        // For a box from 2 to 3, an x of 2.01 becomes 1.999.
        const float outX = (box.x0 + box.x1) / 2 > x ? std::min(box.x0 - 0.001f, x) : std::max(box.x1 + 0.001f, x);
        const float outY = (box.y0 + box.y1) / 2 > y ? std::min(box.y0 - 0.001f, y) : std::max(box.y1 + 0.001f, y);
        std::vector<Spot> candidates;
        // At a corner the diagonal cell is tried first, then the one reached by moving x alone.
        if (nearX && nearY) candidates = {{outX, outY}, {outX, y}};
        else if (nearX) candidates = {{outX, y}};
        else if (nearY) candidates = {{x, outY}};
        bool placed = false;
        for (const auto& spot : candidates) {
            const auto other = cellAt(goal.level, spot.x, spot.y);
            if (other < 0 || !passage(other).passable()) continue;
            nodeAt(id).x = spot.x;
            nodeAt(id).y = spot.y;
            attach(id, other);
            placed = true;
            break;
        }
        // The goal stays in its blocked cell, where it can be reached only if an escape lets that
        // cell through.
        if (!placed) attach(id, c);
    }
    if (startNodes.empty()) return std::nullopt;

    for (std::size_t k = 0; k < links_.size(); ++k) {
        const auto& link = links_[k];
        // The ends of a link get neighbouring numbers, a and a + 1, so each can name its partner
        // before both exist.
        const auto a = static_cast<std::int32_t>(nodes_.size());
        for (int end = 0; end < 2; ++end) {
            SearchNode node = blankNode(kCellNode, 0, 0, 0);
            node.kind = kLinkEnd;
            node.x = end == 0 ? link.ax : link.bx;
            node.y = end == 0 ? link.ay : link.by;
            node.level = end == 0 ? link.levelA : link.levelB;
            node.link = static_cast<std::int32_t>(k);
            node.end = end;
            node.partner = end == 0 ? a + 1 : a;
            node.fixed = 1;
            nodes_.push_back(node);
        }
        for (int end = 0; end < 2; ++end) {
            const auto id = a + end;
            const auto& node = nodeAt(id);
            const float x = node.x, y = node.y;
            const auto level = node.level;
            static constexpr float probes[5][2] = {
                {0, 0}, {0.0625f, 0.0625f}, {0.0625f, -0.0625f}, {-0.0625f, 0.0625f}, {-0.0625f, -0.0625f}};
            // A link end may lie on the border between cells. Probing the spot and four points
            // 1/16 away on the diagonals finds the cells round it, and a cell met twice is listed
            // once. Links closed by planRoute have level -1 and find none.
            for (const auto& probe : probes) {
                const auto c = cellAt(level, x + probe[0], y + probe[1]);
                if (c < 0) continue;
                auto& cells = linkEndCells_[id];
                if (std::find(cells.begin(), cells.end(), c) != cells.end()) continue;
                cells.push_back(c);
                addExtra(c, id);
            }
        }
    }

    // One free start is enough to rule out an escape. If all are blocked, the class of the first
    // start's cell becomes the limit, read while escapeClass_ is still 0 and hence unaltered.
    if (std::all_of(startBlocked.begin(), startBlocked.end(), [](bool b) { return b; })) {
        escapeClass_ = passage(nodeAt(startNodes.front()).cell).blockClass;
        escaping_ = true;
    }
    for (const auto s : startNodes) relax(s, -1);

    std::vector<bool> settled(goals.size(), false);
    std::size_t settledCount = 0;
    std::int32_t best = -1;
    while (!open_.empty() && settledCount < goals.size()) {
        const auto entry = pop();
        auto& node = nodeAt(entry.node);
        // Skips entries that were overtaken by a later improvement and nodes that are already
        // closed.
        if (node.state != 1 || node.counter != entry.counter) continue;
        node.state = 2;
        if (node.kind == kGoalNode && !settled[static_cast<std::size_t>(node.goal)]) {
            settled[static_cast<std::size_t>(node.goal)] = true;
            if (best < 0) {
                best = entry.node;
            } else {
                const auto& b = nodeAt(best);
                // A higher score wins whatever the path costs; among equal scores the cheaper path
                // wins. This is why the search goes on after the first goal.
                if (node.score > b.score || (node.score == b.score && b.g > node.g)) best = entry.node;
            }
            if (++settledCount == goals.size()) break;
        }
        const auto parent = nodeAt(entry.node).parent;
        // Going straight back to the parent is left out. relax adds no nodes, so the lists being
        // walked stay unchanged.
        forEachNeighbour(entry.node, [&](std::int32_t next) {
            if (next != parent) relax(next, entry.node);
        });
    }
    if (best < 0) return std::nullopt;

    std::vector<std::int32_t> path;
    // The size limit ends the loop even if the parents should form a ring; the check below then
    // refuses a path that does not begin at a start.
    for (std::int32_t n = best; n >= 0 && path.size() <= nodes_.size(); n = nodeAt(n).parent) {
        path.push_back(n);
        if (nodeAt(n).kind == kStartNode) break;
    }
    std::reverse(path.begin(), path.end());
    if (path.empty() || nodeAt(path.front()).kind != kStartNode) return std::nullopt;

    tightenPath(path);

    RoutePlan plan;
    plan.goal = nodeAt(best).goal;
    // Memory of the last door opening met and the side of it. Cells without an opening leave it
    // alone, so the two sides of a door are matched even with other cells between them.
    std::optional<std::uint32_t> rememberedAreaOwner;
    std::uint32_t rememberedOwner = 0;
    int rememberedSide = -1;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto& n = nodeAt(path[i]);
        RoutePoint point;
        point.x = n.x;
        point.y = n.y;
        point.cost = static_cast<float>(n.g);
        point.level = n.level;
        const bool last = i + 1 == path.size();
        if (n.kind == kLinkEnd) {
            // A link end followed by its partner is where the link is entered; otherwise it is
            // where the path comes out.
            point.kind = !last && path[i + 1] == n.partner ? RoutePointKind::LinkEntry : RoutePointKind::LinkExit;
            point.link = n.link;
            plan.rawPoints.push_back(point);
            continue;
        }
        if (n.kind == kStartNode || n.kind == kGoalNode) {
            point.kind = n.kind == kStartNode ? RoutePointKind::Start : RoutePointKind::Goal;
            plan.rawPoints.push_back(point);
            continue;
        }
        const auto* opening = firstOpening(path[i]);
        if (opening && !opening->passage) {
            rememberedOwner = 0;
        } else if (opening) {
            const auto& line = *opening->passage;
            const float mx = (line.x0 + line.x1) / 2, my = (line.y0 + line.y1) / 2;
            const int side = (n.x - mx) * (line.x1 - line.x0) + (n.y - my) * (line.y1 - line.y0) > 0 ? 1 : 0;
            if (!(opening->owner == rememberedOwner && side == rememberedSide)) {
                // A door point is made at the first cell on the other side of the same door, not
                // where its opening is first met. The last node is excluded because the middle
                // point needs a following node.
                const bool door =
                    rememberedAreaOwner && *rememberedAreaOwner == opening->owner && side != rememberedSide && !last;
                rememberedAreaOwner = opening->owner;
                rememberedOwner = opening->owner;
                rememberedSide = side;
                if (door) {
                    point.kind = RoutePointKind::Door;
                    point.object = opening->owner;
                    plan.rawPoints.push_back(point);
                    const auto& next = nodeAt(path[i + 1]);
                    // The extra point lies halfway to the next node and copies cost and level from
                    // the door point, but names no object.
                    RoutePoint mid = point;
                    mid.kind = RoutePointKind::DoorMid;
                    mid.object = 0;
                    mid.x = (n.x + next.x) / 2;
                    mid.y = (n.y + next.y) / 2;
                    plan.rawPoints.push_back(mid);
                    continue;
                }
            }
        }
        point.kind = RoutePointKind::Cell;
        plan.rawPoints.push_back(point);
    }

    // Cuts the points before every link exit, so each piece lies on one level. Start, Cell,
    // LinkEntry, LinkExit, Goal becomes Start to LinkEntry and LinkExit to Goal. Searching from
    // begin + 1 keeps a piece that opens with an exit from being cut to nothing.
    std::size_t begin = 0;
    while (begin < plan.rawPoints.size()) {
        std::size_t end = begin + 1;
        while (end < plan.rawPoints.size() && plan.rawPoints[end].kind != RoutePointKind::LinkExit) ++end;
        std::vector<RoutePoint> piece(plan.rawPoints.begin() + static_cast<std::ptrdiff_t>(begin),
                                      plan.rawPoints.begin() + static_cast<std::ptrdiff_t>(end));
        // Level and links are read before smoothing works on the piece, and are written to all its
        // points afterwards.
        const auto level = piece.front().level;
        const auto firstLink = piece.front().link;
        const auto lastLink = piece.back().link;
        if (level >= 0 && static_cast<std::size_t>(level) < levels_.size() &&
            levels_[static_cast<std::size_t>(level)].grid) {
            SmoothingWorld world;
            world.grid = levels_[static_cast<std::size_t>(level)].grid;
            const auto base = levelBase_[static_cast<std::size_t>(level)];
            world.passage = [this, base](std::int32_t cell) {
                // Smoothing counts cells within one grid, so the base of the level is added before
                // the lookup.
                const auto p = passage(base + cell);
                return LeafPassage{p.passable(), p.cost};
            };
            smoothPath(piece, world);
        }
        for (auto& p : piece) {
            p.level = level;
            p.link = p.kind == RoutePointKind::LinkExit    ? firstLink
                     : p.kind == RoutePointKind::LinkEntry ? lastLink
                                                           : -1;
        }
        plan.points.insert(plan.points.end(), piece.begin(), piece.end());
        begin = end;
    }
    return plan;
}

} // namespace

double nextRandom(std::int32_t* state) {
    // The product is taken unsigned, where overflow wraps instead of being undefined. The signed
    // state is then scaled by 2 to the power -32 and shifted, giving values from 0 up to but not
    // including 1. A state of 0 stays 0 and yields 0.5 each time, so callers should seed with
    // another value.
    const auto next = static_cast<std::uint32_t>(*state) * 663608941u;
    *state = static_cast<std::int32_t>(next);
    return static_cast<double>(*state) * 2.3283064365386963e-10 + 0.5;
}

std::optional<RoutePlan> planRoute(std::span<const RouteLevel> levels, std::span<const LevelLink> links,
                                   std::span<const RouteStart> starts, std::span<const RouteGoal> goals, float aimX,
                                   float aimY, std::span<const DoorRule> doorRules, std::int32_t* lotNoise,
                                   std::int32_t* routeRandom, const IntersectionAnswer* areaCostOverride) {
    // Empty or oversized input and an aim that is not finite are refused before anything is
    // allocated, and the random states stay untouched.
    if (starts.empty() || starts.size() > kMaxRouteStarts || goals.empty() || goals.size() > kMaxRouteGoals ||
        levels.size() > kMaxRouteLevels || links.size() > kMaxLevelLinks || !std::isfinite(aimX) ||
        !std::isfinite(aimY))
        return std::nullopt;
    for (const auto& level : levels) {
        if (!level.grid) continue;
        // Cells are numbered alike in grid and adjacency, and the search uses one number for both,
        // so the counts must agree. Levels without a grid need no adjacency.
        if (!level.adjacency || level.adjacency->cellCount() != level.grid->nodes().size()) return std::nullopt;
    }
    std::vector<LevelLink> checked(links.begin(), links.end());
    const auto routed = [&](std::int32_t level) {
        return level >= 0 && static_cast<std::size_t>(level) < levels.size() &&
               levels[static_cast<std::size_t>(level)].grid;
    };
    // An unusable link is closed and taken off its levels instead of being removed, so that the
    // link numbers in the plan still match the caller's list.
    for (auto& link : checked) {
        if (!routed(link.levelA) || !routed(link.levelB) || !std::isfinite(link.ax) || !std::isfinite(link.ay) ||
            !std::isfinite(link.bx) || !std::isfinite(link.by)) {
            link.closed = 1;
            link.levelA = link.levelB = -1;
        }
    }
    Search search(levels, std::move(checked), aimX, aimY, doorRules, lotNoise, routeRandom, areaCostOverride);
    return search.run(starts, goals);
}

// Plans on a single grid without links. The starts and goals are copied so that their level can be
// set to 0, whatever level the caller had in them.
std::optional<RoutePlan> planRouteOnLevel(const RouteGrid& grid, const LeafAdjacency& adjacency,
                                          std::span<const RouteStart> starts, std::span<const RouteGoal> goals,
                                          float aimX, float aimY, std::span<const DoorRule> doorRules,
                                          std::int32_t* lotNoise, std::int32_t* routeRandom,
                                          const IntersectionAnswer* areaCostOverride) {
    std::vector<RouteStart> s(starts.begin(), starts.end());
    std::vector<RouteGoal> g(goals.begin(), goals.end());
    for (auto& x : s) x.level = 0;
    for (auto& x : g) x.level = 0;
    const RouteLevel level{&grid, &adjacency};
    return planRoute(std::span(&level, 1), {}, s, g, aimX, aimY, doorRules, lotNoise, routeRandom, areaCostOverride);
}

} // namespace ts2::sim

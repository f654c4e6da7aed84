// Overlapping axis-aligned roofs: which points of a roof lie under another roof, and which of two
// roofs draws the triangles they have in common.

#include "scene/lot_scene_roofs.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace ts2::scene {

namespace {

// Compares by the number of float steps between the two. The bit patterns become signed integers
// in which neighbouring floats differ by 1 and both zeros are 0; 64 bits keep the difference from
// overflowing. Just above 1.0 the 31 steps allow about 3.7e-6.
bool almostEqual(float a, float b) {
    const auto signMagnitude = [](float f) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        const std::int64_t magnitude = bits & 0x7fffffffu;
        return (bits & 0x80000000u) ? -magnitude : magnitude;
    };
    return std::llabs(signMagnitude(a) - signMagnitude(b)) <= 31;
}

const SharedEntry* entryFor(const std::vector<SharedEntry>& list, const RoofGrid* g) {
    for (const auto& e : list)
        if (e.grid == g) return &e;
    return nullptr;
}

} // namespace

bool roofFloatsAlmostEqual(float a, float b) { return almostEqual(a, b); }

// Tells whether another grid covers self at this point. A point outside self counts as not hidden,
// and null grids are skipped.
bool roofHiddenAt(const RoofGrid& self, float x, float y, int atLevel, const std::vector<const RoofGrid*>& grids) {
    if (std::none_of(grids.begin(), grids.end(), [&](const RoofGrid* g) { return g != nullptr && g != &self; }))
        return false;
    if (!self.contains(x, y)) return false;
    // The margin keeps surfaces of equal height from hiding each other.
    const float h = self.heightAt(x, y, atLevel) + 0.01f;
    for (const RoofGrid* g : grids) {
        if (g == nullptr || g == &self) continue;
        float e = g->heightAt(x, y, atLevel);
        // A roof of another slope has to pass a stricter test: it doesn't hide at its eave, and
        // elsewhere it must lie above self by more than self's slope value plus the margin.
        if (!almostEqual(self.slope, g->slope)) {
            if (g->onEave(x, y)) continue;
            e -= self.slope;
        }
        if (e > h) {
            // At its own eave a roof of these kinds on the same level doesn't hide self unless the
            // two ends meet. The loop goes on, as a further grid may still hide the point.
            const bool alignedEnd = (g->kind == 1 || g->kind == 3 || g->kind == 4) && g->level == self.level &&
                                    g->onEave(x, y) && !roofEndsMeet(self, *g, x, y);
            if (!alignedEnd) return true;
        }
    }
    return false;
}

// Both roofs must run the same way, and the point must lie past the bound on which they agree: for
// a point past minX, a match at maxX doesn't count.
bool roofEndsMeet(const RoofGrid& self, const RoofGrid& other, float x, float y) {
    if (!(self.kind == 1 || self.kind == 3 || self.kind == 4 || self.kind == 15)) return false;
    if (self.longerY != other.longerY) return false;
    if (self.longerY)
        return (x < self.minX && almostEqual(self.minX, other.minX)) ||
               (x > self.maxX && almostEqual(self.maxX, other.maxX));
    return (y < self.minY && almostEqual(self.minY, other.minY)) ||
           (y > self.maxY && almostEqual(self.maxY, other.maxY));
}

// Decides whether self leaves a triangle to another roof, and updates the corners for the atlas
// choice that follows. D is the direction bit of the triangle's slope. Touching grids are first
// parted into handled and remaining, then the drop is decided, and for a triangle that stays the
// shared flags are rebuilt from the remaining grids.
bool dropSharedTriangle(SharedCorners& corners, const RoofGrid& self, int D, std::array<float, 2> centroid,
                        const std::vector<const RoofGrid*>& grids) {
    // Touching grids, in the order of the lot's roof records.
    std::vector<const RoofGrid*> touching;
    for (const RoofGrid* g : grids) {
        if (g == &self) continue;
        for (const auto& list : corners.lists)
            if (entryFor(list, g)) {
                touching.push_back(g);
                break;
            }
    }
    // Grids found just in the corner lists go last. The order matters, since remaining.front() and
    // the choice of c1 and c2 depend on it.
    for (int k = 0; k < 3; ++k)
        for (const auto& e : corners.lists[static_cast<std::size_t>(k)])
            if (std::find(touching.begin(), touching.end(), e.grid) == touching.end()) touching.push_back(e.grid);

    const auto sharedCount = [&] {
        int n = 0;
        for (const int f : corners.flags) n += (f & kSharedCorner) ? 1 : 0;
        return n;
    };
    std::vector<const RoofGrid*> handled;
    bool coplanarSeen = false, ridgeSeen = false;
    const RoofGrid* bestOther = nullptr;
    std::uint32_t best = 10000000u;
    int c1 = 3, c2 = 3;
    if (sharedCount() == 3) {
        for (const RoofGrid* g : touching) {
            const SharedEntry* e[3];
            bool all = true;
            for (int k = 0; k < 3; ++k) {
                e[k] = entryFor(corners.lists[static_cast<std::size_t>(k)], g);
                all = all && e[k] != nullptr;
            }
            if (!all) continue;
            int hipN = 0, peakN = 0;
            for (int k = 0; k < 3; ++k) {
                hipN += e[k]->hip != 0 ? 1 : 0;
                peakN += e[k]->peak != 0 ? 1 : 0;
            }
            // The other grid has no hip or peak on these corners, so its surface coincides with
            // this triangle; the lowest record id among such grids is kept.
            if (hipN == 0 && peakN == 0) {
                coplanarSeen = true;
                if (g->recordId < best) {
                    best = g->recordId;
                    bestOther = g;
                }
            } else {
                ridgeSeen = true;
                // Keeps the hip and peak counts of a single grid. One hip replaces counts with
                // more hips or with a peak, so once 1 and 0 are held nothing replaces them.
                if ((hipN == 1 && (c1 > 1 || c2 != 0)) || (peakN == 1 && c1 > 1)) {
                    c1 = hipN;
                    c2 = peakN;
                }
            }
            for (int k = 0; k < 3; ++k) {
                auto& list = corners.lists[static_cast<std::size_t>(k)];
                std::erase_if(list, [&](const SharedEntry& s) { return s.grid == g; });
                if (list.empty()) corners.flags[static_cast<std::size_t>(k)] &= ~kSharedCorner;
            }
            handled.push_back(g);
        }
    } else {
        for (const RoofGrid* g : touching)
            for (const auto& list : corners.lists) {
                const SharedEntry* e = entryFor(list, g);
                // With D 1, a hip code of 9 contains the bit and the grid is handled; a code of 10
                // doesn't, so on its own it leaves the grid among the remaining.
                if (e && ((e->peak | e->hip) & D) != 0) {
                    handled.push_back(g);
                    break;
                }
            }
    }
    std::vector<const RoofGrid*> remaining;
    for (const RoofGrid* g : touching)
        if (std::find(handled.begin(), handled.end(), g) == handled.end()) remaining.push_back(g);

    const int flagged = sharedCount();
    if (flagged > 1 && handled.empty() && !remaining.empty()) {
        bool heldByAll = false;
        for (const RoofGrid* g : remaining) {
            int held = 0;
            for (int k = 0; k < 3; ++k)
                if ((corners.flags[static_cast<std::size_t>(k)] & kSharedCorner) &&
                    entryFor(corners.lists[static_cast<std::size_t>(k)], g))
                    ++held;
            heldByAll = heldByAll || held == flagged;
        }
        // No single grid holds all flagged corners, so just those of the first grid stay flagged.
        // If corner 0 is shared with that grid and corner 1 with another, corner 1 loses its flag.
        if (!heldByAll)
            for (int k = 0; k < 3; ++k) {
                auto& f = corners.flags[static_cast<std::size_t>(k)];
                f &= ~kSharedCorner;
                if (entryFor(corners.lists[static_cast<std::size_t>(k)], remaining.front())) f |= kSharedCorner;
            }
    }

    int nP = 0, nH = 0;
    for (const int f : corners.flags) {
        nP += (f & kPeakCorner) ? 1 : 0;
        nH += (f & kHipCorner) ? 1 : 0;
    }
    const bool plainTriangle = nP == 0 && nH == 0;
    bool drop = false;
    const auto stepU = [&] { return nH != 1 || c1 != 1; };
    const auto stepT = [&] {
        if (nP != 1) return nP != 3;
        if (nH != 2) return stepU();
        return c1 != 2;
    };
    if (coplanarSeen) {
        // The other roof must itself be visible at this spot, or neither would draw the triangle.
        // For plain triangles the lower record id draws: of two roofs with ids 3 and 7, 7 drops
        // its copy and 3 keeps its own.
        drop = bestOther ? !roofHiddenAt(*bestOther, centroid[0], centroid[1], self.level, grids) : true;
        if (plainTriangle) drop = drop && best < self.recordId;
    } else if (!ridgeSeen || plainTriangle) {
        drop = false;
    } else if (c1 == 1 && (nH >= 2 || nP >= 1)) {
        // With two hips and one peak here against one of each there, stepT returns true and this
        // copy is dropped. Seen from the other grid, c1 is 2 and nH is 1, so the last branch keeps
        // that copy.
        if (c2 == 1) drop = stepT();
        else if (c2 == 2 && nP == 2) drop = stepU();
        else drop = nP != 3;
    } else {
        drop = (c2 != 1 || nH < 2) ? false : stepT();
    }

    // Handled grids no longer count for a triangle that stays: a corner is flagged again where a
    // remaining grid touches it with codes that don't contain D.
    if (!drop && !handled.empty())
        for (int k = 0; k < 3; ++k) {
            auto& f = corners.flags[static_cast<std::size_t>(k)];
            f &= ~kSharedCorner;
            for (const auto& e : corners.lists[static_cast<std::size_t>(k)])
                if (std::find(remaining.begin(), remaining.end(), e.grid) != remaining.end() &&
                    ((e.peak | e.hip) & D) == 0) {
                    f |= kSharedCorner;
                    break;
                }
        }
    return drop;
}

} // namespace ts2::scene

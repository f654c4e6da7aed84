/*
 * Lights wall faces from lamps and floors, and works out the light that windows and doors pass on.
 * Each segment carries two halves of six pixels. lightWalls resets them, writes every lamp along
 * the walls of its room, adds floor light, spreads the result to neighbouring pixels, segments and
 * levels, and builds the bordered pictures last. Lighter holds what these stages share: the walls,
 * a work budget, visited flags and two fading factors. faceLight reads a lit face back;
 * portalLight stands apart and turns outdoor settings and wall light into colours and new light
 * sources.
 */
#include "scene/wall_light.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace ts2::scene::walllight {

namespace {

using wallruns::Segment;
using wallruns::Wall;

// Row 0 is the top of a face and row 5 its bottom; half 0 lies towards the start of the wall run.
constexpr int kRows = 6;
enum class Way { up, down };

Pixel& pixelAt(Segment& s, int half, int row) { return s.light[std::size_t(half * kRows + row)]; }
const Pixel& pixelAt(const Segment& s, int half, int row) { return s.light[std::size_t(half * kRows + row)]; }

// The extra 1 makes even an empty wall use up budget.
std::int64_t costOf(const Wall& wall) { return 1 + std::int64_t(std::min(wall.segments.size(), kWallSegmentLimit)); }

// Built by position in lightWalls, so the order of these fields matters. S fades light between
// straight neighbours, D between diagonal ones, which lie 1.4 times as far apart.
struct Lighter {
    Walls& w;
    std::int64_t budget = 0;
    std::vector<std::uint8_t> visited;
    std::int32_t S = 0, D = 0;

    // The face linked above or below a segment, when the link is sound.
    Segment* linked(const Wall& wall, const Segment& segment, Way way, std::size_t* wallIndex = nullptr) {
        // A link packs the wall index in its low 32 bits and the segment index above them:
        // 0x200000005 is segment 2 of wall 5. A negative link means none.
        const std::int64_t link = way == Way::up ? segment.above : segment.below;
        if (link < 0) return nullptr;
        const std::size_t index = std::size_t(link & 0xFFFFFFFF);
        const std::size_t at = std::size_t(std::uint64_t(link) >> 32);
        if (index >= w.walls.size()) return nullptr;
        Wall& other = w.walls[index];
        // Requiring exactly one level of difference means that following links one way can never
        // come back to the same wall.
        if (std::int64_t(other.level) != std::int64_t(wall.level) + (way == Way::up ? 1 : -1)) return nullptr;
        if (at >= other.segments.size()) return nullptr;
        if (wallIndex) *wallIndex = index;
        return &other.segments[at];
    }

    // Resets only the flags of walls directly linked in this direction, and must run before the
    // loop that tests them. The flags stop one wall from entering a neighbour once per shared
    // segment; two different walls can still each enter it.
    void clearVisited(std::size_t wallIndex, Way way) {
        Wall& wall = w.walls[wallIndex];
        for (Segment& s : wall.segments) {
            std::size_t other = 0;
            if (linked(wall, s, way, &other)) visited[other] = 0;
        }
    }

    bool diffuseWithin(Segment& s) {
        // Straight and diagonal steps alternate, and the parity of k picks the factor below, so
        // reordering the table changes the fading.
        static constexpr int kSteps[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
        bool rose = false;
        for (int i = 0; i < 2; ++i) {
            for (int k = 0; k < 8; ++k) {
                for (int r = 0; r < kRows; ++r) {
                    const int oi = i + kSteps[k][0], orow = r + kSteps[k][1];
                    if (oi < 0 || oi > 1 || orow < 0 || orow >= kRows) continue;
                    // The raise stands before the || on purpose here and throughout: with rose
                    // first, short-circuiting would skip the work once anything had risen. Pixels
                    // change in place, so later steps carry light further within the same pass.
                    rose = raise(pixelAt(s, i, r), attenuate(pixelAt(s, oi, orow), k % 2 ? D : S)) || rose;
                }
            }
        }
        return rose;
    }

    // Lets one column take light from the column across a segment joint: diagonally from the row
    // above, straight, then diagonally from the row below. Only the receiving column changes, so
    // callers run it once for each side.
    bool pullColumn(Segment& to, int toHalf, const Segment& from, int fromHalf) {
        bool rose = false;
        for (int r = 1; r < kRows; ++r)
            rose = raise(pixelAt(to, toHalf, r), attenuate(pixelAt(from, fromHalf, r - 1), D)) || rose;
        for (int r = 0; r < kRows; ++r)
            rose = raise(pixelAt(to, toHalf, r), attenuate(pixelAt(from, fromHalf, r), S)) || rose;
        for (int r = 0; r + 1 < kRows; ++r)
            rose = raise(pixelAt(to, toHalf, r), attenuate(pixelAt(from, fromHalf, r + 1), D)) || rose;
        return rose;
    }

    // Rows that meet across a floor: this face's bottom row and the lower face's top row.
    bool exchange(Pixel& mine, Pixel& theirs) {
        const bool a = raise(mine, attenuate(theirs, S));
        const bool b = raise(theirs, attenuate(mine, S));
        return a || b;
    }

    // Diffuses each segment of a wall, then climbs or descends through its links in one direction.
    // The result says whether any pixel rose, which is what lets spread stop early.
    bool lightWithin(std::size_t wallIndex, Way way, int depth) {
        if (depth > kStackDepthLimit) {
            log::warnOnce("wall light: a wall stack deeper than 32 levels stops lighting within its walls", __FILE__,
                          __LINE__);
            return false;
        }
        // A spent budget reports that nothing rose, so the callers wind down rather than repeat.
        if (budget < 1) return false;
        Wall& wall = w.walls[wallIndex];
        budget -= costOf(wall);
        clearVisited(wallIndex, way);
        bool rose = false;
        for (Segment& s : wall.segments) {
            rose = diffuseWithin(s) || rose;
            std::size_t other = 0;
            if (linked(wall, s, way, &other) && !visited[other]) {
                visited[other] = 1;
                rose = lightWithin(other, way, depth + 1) || rose;
            }
        }
        return rose;
    }

    // Carries light across boundaries in three stages: segment joints, the floor line to the
    // linked level, then the same for each linked wall.
    bool lightBetween(std::size_t wallIndex, Way way, int depth) {
        if (depth > kStackDepthLimit) {
            log::warnOnce("wall light: a wall stack deeper than 32 levels stops lighting between its walls", __FILE__,
                          __LINE__);
            return false;
        }
        if (budget < 1) return false;
        Wall& wall = w.walls[wallIndex];
        budget -= costOf(wall);
        clearVisited(wallIndex, way);
        bool rose = false;
        auto& segs = wall.segments;
        const std::size_t n = segs.size();
        // The two end segments have one neighbour each and are handled apart; the loop covers
        // those with a neighbour on both sides.
        if (n >= 2) {
            rose = pullColumn(segs[0], 1, segs[1], 0) || rose;
            rose = pullColumn(segs[n - 1], 0, segs[n - 2], 1) || rose;
            for (std::size_t m = 1; m + 1 < n; ++m) {
                rose = pullColumn(segs[m], 0, segs[m - 1], 1) || rose;
                rose = pullColumn(segs[m], 1, segs[m + 1], 0) || rose;
            }
        }
        for (Segment& s : segs) {
            Segment* other = linked(wall, s, way);
            if (!other) continue;
            for (int half = 0; half < 2; ++half) {
                if (way == Way::up) {
                    rose = exchange(pixelAt(s, half, 0), pixelAt(*other, half, kRows - 1)) || rose;
                } else {
                    rose = exchange(pixelAt(s, half, kRows - 1), pixelAt(*other, half, 0)) || rose;
                }
            }
        }
        // A separate loop, so that every segment has exchanged light across the floor line before
        // the next level starts to pass it on.
        for (Segment& s : segs) {
            std::size_t other = 0;
            if (linked(wall, s, way, &other) && !visited[other]) {
                visited[other] = 1;
                rose = lightBetween(other, way, depth + 1) || rose;
            }
        }
        return rose;
    }

    // Marks a wall that a lamp reached and the walls stacked above it. floorBounce uses the mark
    // to choose between the bright and dark floor contribution.
    void markLamplit(std::size_t wallIndex, int depth) {
        if (depth > kStackDepthLimit) {
            log::warnOnce("wall light: a wall stack deeper than 32 levels stops marking lamplit walls", __FILE__,
                          __LINE__);
            return;
        }
        // A marked wall has already passed its mark upwards, so the climb can stop here.
        if (wallIndex >= w.walls.size() || w.walls[wallIndex].marked) return;
        Wall& wall = w.walls[wallIndex];
        wall.marked = 1;
        for (Segment& s : wall.segments) {
            std::size_t other = 0;
            if (linked(wall, s, Way::up, &other)) markLamplit(other, depth + 1);
        }
    }

    // Writes the pixel into the halves from j on in one direction, fading by F per half, until a
    // half takes nothing from it.
    void writeAlong(Wall& wall, int from, int step, Pixel p, std::int32_t F) {
        const int halves = int(wall.segments.size()) * 2;
        for (int half = from; half >= 0 && half < halves; half += step) {
            Segment& s = wall.segments[std::size_t(half / 2)];
            bool rose = false;
            // The four middle rows take the full value and decide whether the walk goes on. If
            // none of them rises, the wall is already at least this bright here and the rest is
            // left alone.
            for (int r = 1; r <= 4; ++r) rose = raise(pixelAt(s, half % 2, r), p) || rose;
            if (!rose) return;
            // Faded before the top and bottom rows are set, and the same faded value starts the
            // next half. With factor 2048 and a byte of 200, the middle rows get 200, the outer
            // rows 100, and the next half starts at 100.
            p = attenuate(p, F);
            pixelAt(s, half % 2, 0) = p;
            pixelAt(s, half % 2, kRows - 1) = p;
        }
    }

    // Finds the point of the wall nearest the lamp's centre, works out the light arriving there,
    // and writes it outwards both ways. It returns true once the lamp is on the lit side, even if
    // no pixel rose.
    bool lightWall(Wall& wall, const LightSource& light, const FloorStopAt& stops) {
        const float cx = (light.minX + light.maxX) * 0.5f;
        const float cy = (light.minY + light.maxY) * 0.5f;
        const Segment& first = wall.segments.front();
        const float dx = first.x1 - first.x0, dy = first.y1 - first.y0;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length == 0) return false;
        const float ux = dx / length, uy = dy / length;
        const int n = int(wall.segments.size());
        // Takes each segment as one tile long, or as a tile's diagonal.
        const float span = float(n) * (wall.diagonal ? std::sqrt(2.0f) : 1.0f);
        const float rx = cx - first.x0, ry = cy - first.y0;
        // Positive on the lit side: for a wall running along +x, that is a lamp at smaller y.
        const float side = uy * rx - ux * ry;
        const float t = (ux * rx + uy * ry) / span;
        const auto signedBy = [&](float distance) { return side > 0 ? distance : -distance; };
        float distance = 0, qx = first.x0, qy = first.y0;
        int j = 0;
        if (t >= 0 && t < 1) {
            distance = side;
            qx = first.x0 + t * span * ux;
            qy = first.y0 + t * span * uy;
            // Index of the half under the lamp: with 3 segments and t = 0.5 it is 3, the second
            // half of segment 1.
            j = std::clamp(int(std::floor(2.0f * float(n) * t)), 0, 2 * n - 1);
        } else if (t < 0) {
            // Past either end the nearest point is the end itself, so the distance is measured to
            // it and takes its sign from the side.
            distance = signedBy(std::sqrt(rx * rx + ry * ry));
        } else {
            qx = first.x0 + span * ux;
            qy = first.y0 + span * uy;
            distance = signedBy(std::sqrt((cx - qx) * (cx - qx) + (cy - qy) * (cy - qy)));
            j = 2 * n - 1;
        }
        // Drops lamps behind the wall or exactly on its line, and a distance that is not a number.
        if (!(distance > 0)) return false;

        float s = light.wallScale;
        // Each level down dims the lamp: two levels at a falloff of 0.25 leave 0.5625. When stops
        // answers true, the dimming ends there and the light goes on with the strength it has.
        for (std::int64_t k = light.level; k > wall.level; --k) {
            if (stops && stops(cx, cy, std::int32_t(k))) break;
            s *= 1 - light.interFloorFalloff;
        }
        float g = light.falloff * w.wallThreshold;
        float h = 1, a = 0;
        // Directional light divides by the distance, so a lamp almost touching the wall is treated
        // as shining evenly.
        const bool directional = light.directional && distance > 0.0001f;
        if (directional) {
            const float c = float(lamplights::lightCos(light.heading));
            const float wv = float(lamplights::lightSin(light.heading));
            const float C = wv * (qy - cy) / distance + c * (qx - cx) / distance;
            // C runs from 1, aimed at the nearest point, to -1, aimed away. The distance is scaled
            // by 0.5 in the first case and by 2 in the second.
            h = (6 - 2 * C) / (2 * C + 6);
            a = std::max(C, 0.0f);
            const float B = std::clamp(light.directionalFalloff, 0.0f, 1.0f);
            // At B = 1 a lamp aimed away gives nothing; at B = 0 its heading leaves the strength
            // unchanged.
            s = ((C + 1) * 0.5f * B + (1 - B)) * s;
        }
        // Distance counted in halves. The floor of 1 also keeps the division by T below in bounds.
        const float T = std::max(2 * distance * h, 1.0f);
        const double fall = lamplights::lightPow(1.0 / (double(g) + 1.0), T);
        // Must follow the fall, which needs the unchanged g. A lamp aimed straight at the wall
        // fades along it by 2g / T, so with T = 4 by half of g.
        if (directional) g = (g / T * 2 - g) * a + g;
        Color lit;
        for (std::size_t i = 0; i < 3; ++i) lit[i] = float(double(light.color[i]) * fall * double(s));
        const Pixel P = toPixel(lit);
        // A negative g would brighten the light as it travels, so it counts as 0. Halves of a
        // diagonal wall are longer and fade 1.4 times as strongly.
        const std::int32_t F = factorOf(double(std::max(g, 0.0f)) * (wall.diagonal ? 1.4 : 1.0));
        writeAlong(wall, j, -1, P, F);
        // The walk towards the end starts one half further on, already faded once, so the nearest
        // half is written only by the first call.
        writeAlong(wall, j + 1, 1, attenuate(P, F), F);
        return true;
    }

    // Raises the faces that stand on a floor by part of the light sampled just in front of them.
    // Walls that rise join the changed set, so spread carries this light on as well.
    void floorBounce(const FloorSampler& floorLight, std::set<std::size_t>& changed) {
        for (std::size_t wi = 0; wi < w.walls.size(); ++wi) {
            Wall& wall = w.walls[wi];
            const float c = wall.marked ? w.brightFloorContribution : w.darkFloorContribution;
            if (c == 0 || wall.segments.empty()) continue;
            const Segment& first = wall.segments.front();
            const float dx = first.x1 - first.x0, dy = first.y1 - first.y0;
            const float length = std::sqrt(dx * dx + dy * dy);
            // A normal pointing to the lit side, the same side that lightWall accepts lamps from.
            float vx = dy, vy = -dx;
            if (length != 0) {
                vx /= length;
                vy /= length;
            }
            const std::size_t n = wall.segments.size();
            bool rose = false;
            for (std::size_t j = 0; j < n; ++j) {
                Segment& s = wall.segments[j];
                // A segment with a face directly below takes no floor light of its own.
                if (linked(wall, s, Way::down)) continue;
                for (int k = 0; k < 2; ++k) {
                    // The middle of the half as a fraction of the run: with 2 segments, the first
                    // half of segment 1 is at 2.5 / 4 = 0.625.
                    const float f = std::clamp((2.0f * float(j) + float(k) + 0.5f) / (2.0f * float(n)), 0.0f, 1.0f);
                    // dx and dy span one whole segment, so f × n counts in segments; the sample
                    // lies 0.125 off the wall.
                    const float px = first.x0 + f * float(n) * dx + 0.125f * vx;
                    const float py = first.y0 + f * float(n) * dy + 0.125f * vy;
                    Color light = floorLight(px, py, wall.level);
                    for (float& ch : light) ch *= c * 0.5f;
                    const Pixel p = toPixel(light);
                    for (int r = 0; r < kRows; ++r) rose = raise(pixelAt(s, k, r), p) || rose;
                }
            }
            if (rose) changed.insert(wi);
        }
    }

    // Repeats rounds of diffusion around each changed wall until a round raises nothing, the step
    // count is reached or the budget is spent. The budget is shared in order of wall index, so the
    // last walls go without first.
    bool spread(const std::set<std::size_t>& changed) {
        budget = kSpreadBudget;
        const std::int32_t steps = std::clamp(w.propagationSteps, 0, 1000);
        for (const std::size_t wi : changed) {
            if (steps <= 0) break;
            bool raised = true;
            for (std::int32_t i = 0; i < steps && budget > 0 && raised; ++i) {
                raised = false;
                Wall& wall = w.walls[wi];
                budget -= costOf(wall);
                clearVisited(wi, Way::up);
                for (Segment& s : wall.segments) {
                    raised = diffuseWithin(s) || raised;
                    std::size_t other = 0;
                    if (linked(wall, s, Way::up, &other) && !visited[other]) {
                        visited[other] = 1;
                        raised = lightWithin(other, Way::up, 1) || raised;
                    }
                }
                // The wall itself was diffused on the way up, so the way down only visits the
                // walls below.
                if (budget > 0) {
                    budget -= costOf(wall);
                    clearVisited(wi, Way::down);
                    for (Segment& s : wall.segments) {
                        std::size_t other = 0;
                        if (linked(wall, s, Way::down, &other) && !visited[other]) {
                            visited[other] = 1;
                            raised = lightWithin(other, Way::down, 1) || raised;
                        }
                    }
                }
                // Handles the joints of this wall too, which is why the downward part below has
                // only the floor lines and the lower walls left.
                raised = lightBetween(wi, Way::up, 0) || raised;
                if (budget > 0) {
                    budget -= costOf(wall);
                    clearVisited(wi, Way::down);
                    for (Segment& s : wall.segments) {
                        Segment* lower = linked(wall, s, Way::down);
                        if (!lower) continue;
                        for (int half = 0; half < 2; ++half)
                            raised = exchange(pixelAt(s, half, kRows - 1), pixelAt(*lower, half, 0)) || raised;
                    }
                    for (Segment& s : wall.segments) {
                        std::size_t other = 0;
                        if (linked(wall, s, Way::down, &other) && !visited[other]) {
                            visited[other] = 1;
                            raised = lightBetween(other, Way::down, 1) || raised;
                        }
                    }
                }
            }
        }
        return budget > 0;
    }

    // Builds a picture of 4 strips by 8 pixels per segment: its own 2 x 6 pixels in the middle,
    // and a border copied from the faces around it. Where no face adjoins, the border repeats the
    // segment's own edge.
    void pictures() {
        for (Wall& wall : w.walls) {
            const std::size_t n = wall.segments.size();
            for (std::size_t i = 0; i < n; ++i) {
                Segment& s = wall.segments[i];
                const Segment* P = i > 0 ? &wall.segments[i - 1] : nullptr;
                const Segment* N = i + 1 < n ? &wall.segments[i + 1] : nullptr;
                std::size_t uw = 0, ww = 0;
                const Segment* U = linked(wall, s, Way::up, &uw);
                const Segment* W = linked(wall, s, Way::down, &ww);
                // The neighbour of a linked face is looked up inside that face's wall. The link of
                // this wall's own neighbour is tried only when the segment has no linked face at
                // all.
                const auto around = [&](const Segment* face, std::size_t faceWall, int step) -> const Segment* {
                    const Wall& fw = w.walls[faceWall];
                    const std::ptrdiff_t at = face - fw.segments.data() + step;
                    return at >= 0 && at < std::ptrdiff_t(fw.segments.size()) ? &fw.segments[std::size_t(at)] : nullptr;
                };
                const auto faceOf = [&](const Segment* seg, Way way) -> const Segment* {
                    return seg ? linked(wall, *seg, way) : nullptr;
                };
                const Segment* UP = U ? around(U, uw, -1) : faceOf(P, Way::up);
                const Segment* UN = U ? around(U, uw, 1) : faceOf(N, Way::up);
                const Segment* WP = W ? around(W, ww, -1) : faceOf(P, Way::down);
                const Segment* WN = W ? around(W, ww, 1) : faceOf(N, Way::down);
                auto& pic = s.picture;
                const auto at = [&](int strip, int px) -> Pixel& { return pic[std::size_t(strip * 8 + px)]; };
                for (int r = 0; r < kRows; ++r) {
                    at(1, r + 1) = pixelAt(s, 0, r);
                    at(2, r + 1) = pixelAt(s, 1, r);
                    at(0, r + 1) = P ? pixelAt(*P, 1, r) : pixelAt(s, 0, r);
                    at(3, r + 1) = N ? pixelAt(*N, 0, r) : pixelAt(s, 1, r);
                }
                const Pixel own1Top = at(1, 1), own2Top = at(2, 1), own1Bottom = at(1, 6), own2Bottom = at(2, 6);
                at(1, 0) = U ? pixelAt(*U, 0, 5) : own1Top;
                at(2, 0) = U ? pixelAt(*U, 1, 5) : own2Top;
                // Corners prefer the diagonal face. After that, top left and bottom right try the
                // vertical neighbour first, the other two corners the horizontal one; a single
                // shared order would change pixels.
                at(0, 0) = UP ? pixelAt(*UP, 1, 5) : U ? pixelAt(*U, 0, 5) : P ? pixelAt(*P, 1, 0) : own1Top;
                at(3, 0) = UN ? pixelAt(*UN, 0, 5) : N ? pixelAt(*N, 0, 0) : U ? pixelAt(*U, 1, 5) : own2Top;
                at(1, 7) = W ? pixelAt(*W, 0, 0) : own1Bottom;
                at(2, 7) = W ? pixelAt(*W, 1, 0) : own2Bottom;
                at(0, 7) = WP ? pixelAt(*WP, 1, 0) : P ? pixelAt(*P, 1, 5) : W ? pixelAt(*W, 0, 0) : own1Bottom;
                at(3, 7) = WN ? pixelAt(*WN, 0, 0) : W ? pixelAt(*W, 1, 0) : N ? pixelAt(*N, 0, 5) : own2Bottom;
            }
        }
    }
};

} // namespace

std::uint8_t toByte(float v) {
    // Something that is not a number has no order to clamp by, so its sign bit picks black or
    // full.
    if (std::isnan(v)) return std::signbit(v) ? 0 : 255;
    // Scales by 256, so 0.5 gives 128 and 1 gives 256, which is capped at 255.
    const double scaled = std::nearbyint(double(v) * 256.0);
    return std::uint8_t(std::clamp(scaled, 0.0, 255.0));
}

Pixel toPixel(const Color& color) { return {toByte(color[2]), toByte(color[1]), toByte(color[0]), 255}; }

std::int32_t factorOf(double x) {
    // Fixed point with 12 fraction bits: 4096 keeps light unchanged, and x = 1 gives 2048, one
    // half.
    const double f = std::nearbyint(4096.0 / (1.0 + x));
    // A factor past these bounds already saturates every byte either way.
    if (std::isnan(f)) return 0;
    return std::int32_t(std::clamp(f, -1048576.0, 1048576.0));
}

Pixel attenuate(Pixel p, std::int32_t factor) {
    const auto scale = [&](std::uint8_t v) {
        // The shift rounds down, so a factor below 4096 lowers every byte above 0 by at least 1
        // and spreading light dies out: 200 × 4095 gives 199. Alpha fades along with the colours.
        return std::uint8_t(std::clamp<std::int64_t>((std::int64_t(v) * factor) >> 12, 0, 255));
    };
    return {scale(p.b), scale(p.g), scale(p.r), scale(p.a)};
}

// Takes the larger value channel by channel, so overlapping lights do not add up; a red and a blue
// lamp can each win their own channel.
bool raise(Pixel& target, const Pixel& by) {
    bool rose = false;
    for (auto [t, b] : {std::pair{&target.b, by.b}, {&target.g, by.g}, {&target.r, by.r}, {&target.a, by.a}}) {
        if (b > *t) {
            *t = b;
            rose = true;
        }
    }
    return rose;
}

bool lightWalls(Walls& walls, const std::vector<LightSource>& sources, const FloorStopAt& stops,
                const FloorSampler& floorLight) {
    const Pixel inside = toPixel(walls.insideWallLight);
    const Pixel outside = toPixel(walls.outsideWallLight);
    // Every run starts over: marks are cleared and all light is replaced by the ambient colour,
    // with room 0 as the outside.
    for (Wall& wall : walls.walls) {
        wall.marked = 0;
        for (Segment& s : wall.segments) s.light.fill(wall.room != 0 ? inside : outside);
    }
    Lighter lighter{walls, kLampBudget, std::vector<std::uint8_t>(walls.walls.size(), 0), factorOf(walls.wallThreshold),
                    factorOf(1.4 * double(walls.wallThreshold))};
    std::set<std::size_t> changed;
    for (const LightSource& light : sources) {
        for (std::size_t wi = 0; wi < walls.walls.size() && lighter.budget > 0; ++wi) {
            Wall& wall = walls.walls[wi];
            // Charged before the tests below, so walls a lamp cannot reach also count against the
            // budget.
            lighter.budget -= costOf(wall);
            if (wall.segments.size() > kWallSegmentLimit) {
                log::warnOnce("wall light: a wall run longer than 4096 segments is left unlit", __FILE__, __LINE__);
                continue;
            }
            if (wall.segments.empty()) continue;
            // A lamp lights walls of its own room on its own level and below, never above.
            if (light.level < wall.level || std::int64_t(light.level) - wall.level > kStackDepthLimit ||
                light.room != wall.room)
                continue;
            if (lighter.lightWall(wall, light, stops)) {
                lighter.markLamplit(wi, 0);
                changed.insert(wi);
            }
        }
    }
    // Must be read here, because spread replaces the budget with its own.
    const bool lampsDone = lighter.budget > 0;
    // Waits for all lamps, since the marks they leave decide each wall's floor contribution.
    if (floorLight) lighter.floorBounce(floorLight, changed);
    const bool spreadDone = lighter.spread(changed);
    lighter.pictures();
    // False means that a budget ran out, so some light may not have been written or spread.
    return lampsDone && spreadDone;
}

// Finds the first segment with the given key and returns one pixel near its middle as a colour.
// The keys must run parallel to the walls and their segments; an unknown key gives black.
Color faceLight(const Walls& walls, const std::vector<std::vector<wallruns::Key>>& keys, const wallruns::Key& key,
                bool lessOutside, const Color& outside, float factor) {
    for (std::size_t wi = 0; wi < walls.walls.size() && wi < keys.size(); ++wi) {
        const Wall& wall = walls.walls[wi];
        for (std::size_t si = 0; si < wall.segments.size() && si < keys[wi].size(); ++si) {
            if (keys[wi][si] != key) continue;
            const Pixel& p = pixelAt(wall.segments[si], 1, 3);
            Color light{float(p.r) / 255.0f, float(p.g) / 255.0f, float(p.b) / 255.0f};
            // Takes outdoor light back out of outside faces; the difference is not clamped and can
            // be negative.
            if (lessOutside && wall.room == 0)
                for (std::size_t ch = 0; ch < 3; ++ch) light[ch] -= outside[ch] * factor;
            return light;
        }
    }
    return {0, 0, 0};
}

Color skyMix(const lotlighting::Settings& settings, const std::array<float, 3>& n) {
    Color sum{0, 0, 0};
    float rest = 1;
    for (std::size_t i = 0; i < settings.lights.size() && i < 4; ++i) {
        const auto& light = settings.lights[i];
        const float dot = light.direction[0] * n[0] + light.direction[1] * n[1] + light.direction[2] * n[2];
        const float weight = std::max(dot, 0.0f) * light.intensity;
        // What the lights leave over goes to the skylight: weights 0.5 and 0.3 leave 0.2. Weights
        // adding up to more than 1 make it negative, which takes skylight colour away.
        rest -= weight;
        for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += weight * light.color[ch];
    }
    Color out;
    for (std::size_t ch = 0; ch < 3; ++ch)
        out[ch] = (sum[ch] + rest * settings.skylightColor[ch]) * settings.outdoorStrength;
    return out;
}

namespace {

// The diffusion light of a portal carrying a part of the opening's light; none when black.
void addPortalSource(std::vector<LightSource>& sources, const LightSource& diffusion, const Color& point, float scale,
                     float falloffFactor) {
    LightSource source = diffusion;
    for (std::size_t ch = 0; ch < 3; ++ch) source.color[ch] = diffusion.color[ch] * point[ch] * scale;
    // A black source would light nothing, so it is not added.
    if (source.color[0] == 0 && source.color[1] == 0 && source.color[2] == 0) return;
    source.falloff = diffusion.falloff * falloffFactor;
    sources.push_back(source);
}

Color scaled(const Color& c, float f) { return {c[0] * f, c[1] * f, c[2] * f}; }
Color added(const Color& a, const Color& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

} // namespace

PortalLightValues portalLight(const portalrecords::WindowPart& window, bool fromOutside,
                              const lotlighting::Settings& settings, const Color& wallLight) {
    PortalLightValues out;
    const bool intoRoom = window.toRoom != 0;
    const auto& pDirect = intoRoom ? settings.insidePortals : settings.outsidePortals;
    const auto& pSpill = intoRoom ? settings.insidePortalSpills : settings.outsidePortalSpills;
    const float fD = pDirect[0] * window.share, fS = pSpill[0] * window.share;

    // a and b are the direct and the spilled light; h and w scale them. A w of 0 means no spill.
    Color a, b{0, 0, 0};
    float h = 1, w = 0;
    if (fromOutside && intoRoom) {
        // The window normal turned round; a sun on the other side of the opening makes h 0.
        const std::array<float, 3> n{-window.normal[0], -window.normal[1], 0};
        Color sun, sky{0, 0, 0};
        if (settings.hasSkylight) {
            sun = scaled(settings.sunColor, settings.sunIntensity);
            sky = settings.skylightColor;
            const auto& d = settings.sunDirection;
            h = std::max(d[0] * n[0] + d[1] * n[1] + d[2] * n[2], 0.0f);
            w = 1;
            if (settings.portalSaturation < 1) {
                // A less saturated portal lets in more of the sky's mix, whatever the sun does.
                const Color g = skyMix(settings, n);
                // A t of 1 keeps sun and sky as they are; 0 replaces both with the mix and sets h
                // to 1. With h = 0.2 and t = 0.5, h becomes 0.6.
                const float t = settings.portalSaturation;
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    sun[ch] = (sun[ch] - g[ch]) * t + g[ch];
                    sky[ch] = (sky[ch] - g[ch]) * t + g[ch];
                }
                h = (h - 1) * t + 1;
            }
        } else {
            // Without a skylight the whole mix counts as direct light, and w stays 0.
            sun = skyMix(settings, n);
        }
        a = added(sun, wallLight);
        b = added(sky, scaled(wallLight, 0.5f));
    } else {
        // Light not coming from outside into a room is half the wall light, whichever way the sun
        // stands.
        a = scaled(wallLight, 0.5f);
        if (settings.hasSkylight) {
            b = a;
            w = 1;
        }
    }
    // Taken before the door multiplier is applied, so that setting does not affect the room light.
    out.roomLight = added(scaled(a, h), scaled(b, w));
    if (settings.portalShareScaling) out.roomLight = scaled(out.roomLight, window.share);
    if (window.door) h *= settings.doorOrArchDirectMultiplier;

    const float f = window.intensity * fD * h;
    for (std::size_t ch = 0; ch < 3; ++ch) out.directColor[ch] = a[ch] * window.color[ch] * f;
    out.directValue = pDirect[1] * window.falloff;
    addPortalSource(out.sources, window.diffusion, a, pDirect[2] * h, pDirect[3]);

    const float g = window.intensity * fS * w;
    if (g > 0) {
        for (std::size_t ch = 0; ch < 3; ++ch) out.spillColor[ch] = b[ch] * window.color[ch] * g;
        out.spillValue = pSpill[1] * window.falloff;
        out.spillLit = true;
    }
    // With w at 0 this source turns out black and is dropped.
    addPortalSource(out.sources, window.diffusion, b, pSpill[2] * w, pSpill[3]);
    return out;
}

} // namespace ts2::scene::walllight

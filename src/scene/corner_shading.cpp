/*
 * Darkens wall pictures and the floor light grid towards the ambient light where walls meet at a
 * right angle. shadeWallCorners works directly on the pictures of marked walls beside unmarked
 * ones. For floors, findCorners first turns linked wall pairs into corners with a position, a
 * direction and a size, and shadeFloorCorners then blends a block of grid cells at each corner on
 * the grid's level. Both rely on the previous and next links between walls and on
 * meetAtRightAngle.
 */
#include "scene/corner_shading.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ts2::scene::walllight {

namespace {

constexpr double kPi = std::numbers::pi;

// Moves the strip's pixels towards w × the ambient: about w × A + (1 − w) × old.
void darken(wallruns::Wall& wall, std::size_t strip, float w, const Color& ambient) {
    // A segment has four strips of eight pixels each: strip 6 is the third strip of segment 1.
    // Strips past the last segment are ignored.
    const std::size_t segment = strip / 4;
    if (segment >= wall.segments.size()) return;
    const Pixel d = toPixel({w * ambient[0], w * ambient[1], w * ambient[2]});
    // Fixed-point form of w - 1, which is negative here, so subtracting the product adds the old
    // pixel's share. With w = 0.8, k is -6554; an old value of 100 and a target of 40 give 40 + 21
    // = 61. The shift rounds down, hence 21 and not 20.
    const std::int64_t k = std::int64_t(std::nearbyint(double(w - 1) * 32768.0));
    const auto blend = [&](std::uint8_t target, std::uint8_t old) {
        return std::uint8_t(std::clamp<std::int64_t>(std::int64_t(target) - ((k * old) >> 15), 0, 255));
    };
    for (std::size_t i = 0; i < 8; ++i) {
        Pixel& p = wall.segments[segment].picture[(strip % 4) * 8 + i];
        p = {blend(d.b, p.b), blend(d.g, p.g), blend(d.r, p.r), blend(d.a, p.a)};
    }
}

bool validIndex(const Walls& walls, std::int32_t i) { return i >= 0 && std::size_t(i) < walls.walls.size(); }

// Blend weights for a 2 by 2 block, indexed 2 * i + j, and below for a 4 by 4 block, indexed 4 * i
// + j. Both are strongest at the corner cell and fade with distance from it.
constexpr std::array<float, 4> kSmallWeights{185 / 255.0f, 72 / 255.0f, 72 / 255.0f, 12 / 255.0f};
constexpr std::array<float, 16> kWeights{
    232 / 255.0f, 189 / 255.0f, 131 / 255.0f, 70 / 255.0f, 189 / 255.0f, 131 / 255.0f, 70 / 255.0f, 20 / 255.0f,
    131 / 255.0f, 70 / 255.0f,  34 / 255.0f,  6 / 255.0f,  70 / 255.0f,  20 / 255.0f,  6 / 255.0f,  0 / 255.0f};

void blend(const LightGrid& grid, LightGrid::Slot& slot, float w) {
    const auto& ambient = slot.outside ? grid.outsideAmbient : grid.insideAmbient;
    for (std::size_t ch = 0; ch < 3; ++ch) slot.light[ch] = slot.light[ch] * (1 - w) + w * ambient[ch];
}

} // namespace

bool meetAtRightAngle(float a, float b) {
    // The order of the arguments matters: b must be about a quarter turn less than a. From 90 to 0
    // degrees the sum is 0 and passes; from 0 to 90 it is 180 and fails. The tolerance is about
    // 5.4 degrees.
    double t = double(b) - double(a) + kPi / 2;
    while (t > kPi) t -= 2 * kPi;
    while (t <= -kPi) t += 2 * kPi;
    return std::fabs(t) < 0.09424778;
}

void shadeWallCorners(Walls& walls) {
    for (wallruns::Wall& wall : walls.walls) {
        if (!wall.marked || wall.segments.empty()) continue;
        const std::size_t n = wall.segments.size();
        // Room 0 takes the outside light, other rooms the inside light.
        const Color& ambient = wall.room != 0 ? walls.insideWallLight : walls.outsideWallLight;
        if (validIndex(walls, wall.previous)) {
            const wallruns::Wall& p = walls.walls[std::size_t(wall.previous)];
            if (p.marked != wall.marked && meetAtRightAngle(p.angle, wall.angle)) {
                darken(wall, 0, 0.8f, ambient);
                darken(wall, 1, 0.8f, ambient);
                darken(wall, 2, 0.4f, ambient);
                // A wall of one segment has only strips 0 to 3, so the last strip darkened is 3
                // instead of 4.
                darken(wall, n == 1 ? 3 : 4, 0.4f, ambient);
            }
        }
        if (validIndex(walls, wall.next)) {
            const wallruns::Wall& next = walls.walls[std::size_t(wall.next)];
            if (next.marked != wall.marked && meetAtRightAngle(wall.angle, next.angle)) {
                // The far end counts back from the total number of strips. On a one-segment wall
                // with corners at both ends, the two passes blend the same four strips one after
                // the other.
                const std::size_t g = 4 * n;
                darken(wall, g - 1, 0.8f, ambient);
                darken(wall, g - 2, 0.8f, ambient);
                darken(wall, g - 3, 0.4f, ambient);
                darken(wall, n == 1 ? g - 4 : g - 5, 0.4f, ambient);
            }
        }
    }
}

std::vector<Corner> findCorners(const Walls& walls, const std::vector<std::vector<wallruns::Key>>& keys) {
    std::vector<Corner> corners;
    // A joined pair can be met twice, through one wall's next link and the other's previous link.
    // Marking the end of the first wall and the start of the second keeps it from being listed
    // again.
    std::vector<std::uint8_t> endUsed(walls.walls.size(), 0), startUsed(walls.walls.size(), 0);
    const auto add = [&](std::int32_t a, std::int32_t b) {
        if (!validIndex(walls, a) || !validIndex(walls, b)) return;
        const std::size_t ia = std::size_t(a), ib = std::size_t(b);
        if (ia >= keys.size() || keys[ia].empty() || walls.walls[ia].segments.empty() ||
            walls.walls[ib].segments.empty())
            return;
        endUsed[ia] = 1;
        startUsed[ib] = 1;
        // The corner sits at the last key of the first wall, so `keys` must be in the same order
        // as the walls.
        const wallruns::Key& key = keys[ia].back();
        const float v = float((double(walls.walls[ia].angle) - kPi + double(walls.walls[ib].angle)) * 0.5);
        // Turns the halfway angle into one of eight directions. For walls at 90 and 0 degrees v is
        // -45 degrees, turned is 1.5, and floor and offset give -1, which the mask wraps to 7.
        const double turned = std::fmod(kPi / 8 - double(v), 2 * kPi) * 4 / kPi;
        const auto direction = std::uint8_t((std::int64_t(std::floor(turned)) - 2) & 7);
        const bool small = walls.walls[ia].segments.size() == 1 || walls.walls[ib].segments.size() == 1;
        corners.push_back({key.x, key.y, key.level, direction, std::uint8_t(small ? 1 : 0)});
    };
    for (std::size_t i = 0; i < walls.walls.size(); ++i) {
        const wallruns::Wall& wall = walls.walls[i];
        const std::int32_t next = wall.next;
        // Two marked walls make no floor corner; at least one of the pair must be unmarked.
        if (validIndex(walls, next) && !endUsed[i] && !(wall.marked && walls.walls[std::size_t(next)].marked) &&
            meetAtRightAngle(wall.angle, walls.walls[std::size_t(next)].angle))
            add(std::int32_t(i), next);
        const std::int32_t previous = wall.previous;
        if (validIndex(walls, previous) && !startUsed[i] &&
            !(wall.marked && walls.walls[std::size_t(previous)].marked) &&
            meetAtRightAngle(walls.walls[std::size_t(previous)].angle, wall.angle))
            add(previous, std::int32_t(i));
    }
    return corners;
}

void shadeFloorCorners(LightGrid& grid, const std::vector<Corner>& corners) {
    if (!grid.valid()) return;
    for (const Corner& c : corners) {
        const int d = c.direction;
        // Even directions, which come from walls running diagonally, are skipped. The coordinate
        // limit keeps the doubling below well within 32 bits.
        if (c.level != grid.level || d % 2 == 0 || std::abs(std::int64_t(c.x)) > 1048576 ||
            std::abs(std::int64_t(c.y)) > 1048576)
            continue;
        // The grid has two cells per corner unit along each axis, and the direction picks the
        // starting one: direction 1 at (3, 4) starts at cell (7, 9).
        const std::int32_t cx = 2 * c.x + (d == 1 || d == 3 ? 1 : 0);
        const std::int32_t cy = 2 * c.y + (d == 1 || d == 7 ? 1 : 0);
        // The steps on either side of the direction span the block; for direction 7 they are steps
        // 6 and 0.
        const auto& a = kLightGridSteps[std::size_t((d + 7) % 8)];
        const auto& b = kLightGridSteps[std::size_t((d + 1) % 8)];
        const int size = c.small ? 2 : 4;
        for (int i = 0; i < size; ++i) {
            for (int j = 0; j < size; ++j) {
                LightGrid::Cell* cell = grid.cellAt(cx + i * a[0] + j * b[0], cy + i * a[1] + j * b[1]);
                if (!cell) continue;
                if (c.small) {
                    for (LightGrid::Slot& slot : cell->slots)
                        if (slot.used) blend(grid, slot, kSmallWeights[std::size_t(2 * i + j)]);
                } else {
                    const int position = 4 * i + j;
                    if (position <= 6 && !cell->slots[0].used) continue;
                    blend(grid, cell->slots[0], kWeights[std::size_t(position)]);
                }
            }
        }
    }
}

} // namespace ts2::scene::walllight

/*
 * Works out and writes new heights for a lot's corners, by sculpt brush or by levelling. A brush's
 * profile is found in the install's terrain packages and decoded; sculptDab has stamp visit the
 * corners under the brush, takes a new height from the raise, lower or smooth rule, and writes it
 * if the edit's rules and the funds allow. The dabs of one stroke must share a SculptStroke,
 * because the price is judged on its running totals. Levelling prices or writes the corners of a
 * tile rectangle, and the price has to be asked before the heights are written.
 */
#include "content/terrain_sculpt.hpp"

#include "content/lot.hpp"
#include "content/resource_index.hpp"
#include "formats/tga.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

bool isObjectsPackage(const fs::path& path) {
    std::string name = path.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "objects.package" || name == "spobjects.package";
}

// The terrain packages of the products, oldest first, each once.
std::vector<fs::path> terrainPackages(const std::vector<InstallProduct>& products) {
    std::vector<fs::path> order;
    try {
        order = objectPackages(products);
    } catch (const std::exception&) {
        // A package whose header can't be read leaves the products' own order.
        order.clear();
        for (const InstallProduct& product : products)
            order.insert(order.end(), product.objectPackages.begin(), product.objectPackages.end());
    }
    std::vector<fs::path> paths;
    for (const fs::path& objects : order) {
        if (!isObjectsPackage(objects)) continue;
        // Terrain sits beside the folder that holds the objects package: A/Objects/objects.package
        // gives A/Terrain/terrain.package. Both object packages of one folder lead to the same
        // path, hence the search before adding.
        fs::path terrain = objects.parent_path().parent_path() / "Terrain" / "terrain.package";
        if (std::find(paths.begin(), paths.end(), terrain) == paths.end()) paths.push_back(std::move(terrain));
    }
    return paths;
}

// Floats as integers that keep their order, so that their distance counts the floats between.
std::int64_t orderedBits(float f) {
    std::int32_t i;
    std::memcpy(&i, &f, sizeof i);
    // The bits of negative floats grow as the value falls, so they are mirrored: -0.0 becomes 0,
    // like 0.0, and the next float below becomes -1. In 64 bits the difference of two results
    // can't overflow.
    return i < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - i : std::int64_t{i};
}

// The range is tested before the cast, since casting a double that int can't hold is undefined.
// Written as !(v >= lo), the first test also sends NaN to lo.
int clampedInt(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return static_cast<int>(v);
}

} // namespace

void SculptProfile::stamp(float radius, int cx, int cy, const Bounds& bounds,
                          const std::function<void(int, int, std::uint8_t)>& visit) const {
    if (width < 1 || height < 1 || !(radius > 0) || !std::isfinite(radius)) return;
    if (values.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return;
    const double r = radius;
    // Each end is first held to one beyond the bounds and then cut to them, so a brush wholly
    // outside gives an empty loop instead of the edge row. With bounds 1..9 and a brush ending at
    // -5, y1 is 0, below y0 = 1.
    const int y0 = std::max(clampedInt(std::trunc(cy - r), bounds.minY - 1, bounds.maxY + 1), bounds.minY);
    const int y1 = std::min(clampedInt(std::trunc(cy + r), bounds.minY - 1, bounds.maxY + 1), bounds.maxY);
    const int x0 = std::max(clampedInt(std::trunc(cx - r), bounds.minX - 1, bounds.maxX + 1), bounds.minX);
    const int x1 = std::min(clampedInt(std::trunc(cx + r) + 1, bounds.minX - 1, bounds.maxX + 1), bounds.maxX);
    // The picture's width spans one radius, so the profile reaches about half a radius to either
    // side. With 64 pixels and radius 10, s is 6.4: offset -5 gives pixel 0, 4 gives 57, and 5
    // gives 64, already outside.
    const float s = static_cast<float>(width) / radius;
    for (int y = y0; y <= y1; ++y) {
        // The cast cuts towards zero, so a position between -1 and 0 still falls on row 0.
        const int row = static_cast<int>(static_cast<float>(y - cy) * s + static_cast<float>(height) / 2);
        if (row < 0 || row >= height) continue;
        float u = static_cast<float>(x0 - cx) * s + static_cast<float>(width) / 2;
        for (int x = x0; x <= x1; ++x, u += s) {
            const int column = static_cast<int>(u);
            if (column < 0 || column >= width) continue;
            visit(x, y,
                  values[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(column)]);
        }
    }
}

std::optional<SculptProfile> sculptProfileOf(std::span<const std::byte> bytes) {
    const auto picture = tga::readTga(bytes, kSculptProfileMaxSide);
    if (!picture || picture->width <= 0 || picture->height <= 0) return std::nullopt;
    const std::size_t pixels = static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height);
    if (picture->rgba.size() < pixels * 4) return std::nullopt;
    SculptProfile profile;
    profile.width = picture->width;
    profile.height = picture->height;
    profile.values.resize(pixels);
    // The profiles are grey: the first channel of each pixel is its height.
    for (std::size_t i = 0; i < pixels; ++i) profile.values[i] = picture->rgba[i * 4];
    return profile;
}

std::optional<SculptProfile> readSculptProfile(const std::vector<InstallProduct>& products,
                                               std::uint32_t profileTextureId) {
    const std::vector<fs::path> paths = terrainPackages(products);
    const dbpf::ResourceKey key{kSculptProfileType, kSculptProfileGroup, profileTextureId, 0};
    // Newest product first. A missing file, a package without the key and a picture that can't be
    // decoded all lead on to the next older one.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        std::error_code error;
        if (!fs::is_regular_file(*it, error)) continue;
        try {
            ResourceIndex index;
            if (!index.addPackage(*it)) continue;
            const ResourceIndex::Entry* entry = index.find(key);
            if (!entry) continue;
            const std::vector<std::byte> bytes = index.read(*entry);
            if (auto profile = sculptProfileOf(bytes)) return profile;
        } catch (const std::exception&) {
            // An unreadable package or resource leaves the older products to try.
        }
    }
    return std::nullopt;
}

// Rounds up to the grid: h = 0, value 100 and strength 0.01 give 1 / 0.1875 = 5.33, so 6 steps,
// 1.125. Value 0 returns early, or a corner off the grid would be snapped where the brush has no
// effect.
std::optional<float> raisedHeight(float h, std::uint8_t value, float strength, float step) {
    if (value == 0) return std::nullopt;
    const double n =
        std::ceil((static_cast<double>(value) * double{strength} + double{h}) / double{step}) * double{step};
    const auto result = static_cast<float>(n);
    if (result == h || !std::isfinite(result)) return std::nullopt;
    return result;
}

std::optional<float> loweredHeight(float h, std::uint8_t value, float strength, float step) {
    if (value == 0) return std::nullopt;
    const double n =
        std::floor((double{h} - static_cast<double>(value) * double{strength}) / double{step}) * double{step};
    const auto result = static_cast<float>(n);
    if (result == h || !std::isfinite(result)) return std::nullopt;
    return result;
}

std::optional<float> smoothedHeight(int x, int y, float radius, float step,
                                    const std::function<float(int, int)>& heightAt) {
    // The mean takes in 7 x 7 corners for a radius over 2, else 3 x 3, the corner itself included.
    const int k = radius > 2 ? 3 : 1;
    double sum = 0;
    for (int dy = -k; dy <= k; ++dy)
        for (int dx = -k; dx <= k; ++dx) sum += heightAt(x + dx, y + dy);
    const double a = sum / static_cast<double>((2 * k + 1) * (2 * k + 1));
    const float f = heightAt(x, y);
    // With f = 3 and a mean of 8 the pull is 1, and 4 / 0.1875 = 21.33 becomes 21 steps, 3.9375. A
    // corner on the grid whose mean is less than 0.46875 away stays, as a fifth of that is under
    // half a step.
    const auto n = static_cast<float>(std::nearbyint(((a - f) * 0.2 + f) / double{step}) * double{step});
    if (!std::isfinite(n) || !std::isfinite(f)) return std::nullopt;
    if (std::llabs(orderedBits(n) - orderedBits(f)) < 32) return std::nullopt;
    return n;
}

// With minX = 10 and minY = 20, tool corner (3, 5) is the world corner (15, 23).
TerrainCorner toolCorner(int c0, int c1, int level, const std::optional<WorldBounds>& bounds) {
    const int minX = bounds ? bounds->minX : 0, minY = bounds ? bounds->minY : 0;
    return {c1 + minX, c0 + minY, level};
}

std::array<float, 2> worldCornerPoint(float p0, float p1, const std::optional<WorldBounds>& bounds) {
    const int minX = bounds ? bounds->minX : 0, minY = bounds ? bounds->minY : 0;
    return {p1 + static_cast<float>(minX), p0 + static_cast<float>(minY)};
}

std::int64_t levelSteps(float from, float to) {
    const double steps = std::nearbyint(std::fabs(double{to} - double{from}) / double{kSculptStep});
    // NaN fails this comparison too, so it counts as no steps and the cast below stays within
    // range.
    if (!(steps < 1e15)) return 0;
    return static_cast<std::int64_t>(steps);
}

namespace {

// Every corner of the tiles between s and e: c0 outer, c1 inner, or the other way round.
template <typename Visit>
void forRectangle(const ToolTile& s, const ToolTile& e, bool c0Outer, Visit&& visit) {
    // The tiles may come in any order. A tile's far corners lie one past its index, hence the + 1:
    // the single tile (2, 3) visits c0 2..3 and c1 3..4, four corners.
    const int a0 = std::min(s.t0, e.t0), b0 = std::max(s.t0, e.t0) + 1;
    const int a1 = std::min(s.t1, e.t1), b1 = std::max(s.t1, e.t1) + 1;
    if (c0Outer) {
        for (int c0 = a0; c0 <= b0; ++c0)
            for (int c1 = a1; c1 <= b1; ++c1) visit(c0, c1);
    } else {
        for (int c1 = a1; c1 <= b1; ++c1)
            for (int c0 = a0; c0 <= b0; ++c0) visit(c0, c1);
    }
}

} // namespace

std::int64_t levelCost(const TerrainEdit& edit, const ToolTile& s, const ToolTile& e, float height,
                       std::int32_t price) {
    if (s.level != e.level) return 0;
    std::int64_t sum = 0;
    forRectangle(s, e, true, [&](int c0, int c1) {
        const TerrainCorner corner = toolCorner(c0, c1, s.level, edit.lot.worldBounds);
        if (!edit.canSetHeight(corner, height, TerrainEdit::kSculptHeightFlags, nullptr)) return;
        sum += levelSteps(edit.heightAt(corner), height) * price;
    });
    return sum;
}

bool levelTiles(TerrainEdit& edit, const ToolTile& s, const ToolTile& e, float height) {
    if (s.level != e.level) return false;
    // Corners are checked and written one at a time, so a later check runs after earlier writes. A
    // refused corner is passed over and the result is still true.
    forRectangle(s, e, false, [&](int c0, int c1) {
        const TerrainCorner corner = toolCorner(c0, c1, s.level, edit.lot.worldBounds);
        if (edit.canSetHeight(corner, height, TerrainEdit::kSculptHeightFlags, nullptr))
            edit.setHeight(corner, height, true);
    });
    return true;
}

DabResult sculptDab(TerrainEdit& edit, const SculptProfile& profile, std::uint32_t operation, float strength,
                    int brushSize, const std::array<float, 2>& point, std::int32_t price,
                    std::optional<std::int64_t> funds, SculptStroke& stroke) {
    DabResult result;
    if (!std::isfinite(point[0]) || !std::isfinite(point[1])) return result;
    const float radius = kBrushRadii[static_cast<std::size_t>(std::clamp(brushSize, 0, 2))];
    const WorldBounds& b = edit.bounds;
    // The corners on the lot's outer edges never move.
    const SculptProfile::Bounds clip{b.minX + 1, b.minY + 1, b.maxX, b.maxY};
    // Far from the lot the centre is held just beyond it: the brush reaches nothing either way.
    const int margin = 64;
    const int cx = clampedInt(std::nearbyint(point[0]), b.minX - margin, b.maxX + margin);
    const int cy = clampedInt(std::nearbyint(point[1]), b.minY - margin, b.maxY + margin);
    // Reads the edit at the time of the call, not a copy from before the dab, so smoothing can
    // meet corners this dab has already moved.
    const auto heightAt = [&edit](int x, int y) { return edit.heightAt({x, y, 0}); };
    profile.stamp(radius, cx, cy, clip, [&](int x, int y, std::uint8_t value) {
        // stamp can't be stopped early, so once the funds run out the remaining visits end here.
        // Corners moved before that stay moved.
        if (!result.allowed) return;
        const TerrainCorner corner{x, y, 0};
        const float h = edit.heightAt(corner);
        std::optional<float> moved;
        switch (operation) {
        case kSculptOther: moved = raisedHeight(h, value, strength, kSculptStep); break;
        case kSculptLower: moved = loweredHeight(h, value, strength, kSculptStep); break;
        // The profile's byte isn't passed on: smoothing also acts on corners where it is 0, which
        // raising and lowering leave alone.
        case kSculptSmooth: moved = smoothedHeight(x, y, radius, kSculptStep, heightAt); break;
        default: break;
        }
        if (!moved) return;
        if (!edit.canSetHeight(corner, *moved, TerrainEdit::kSculptHeightFlags, &result.refusals)) return;
        const double total = stroke.moved + std::fabs(double{*moved} - double{h});
        std::int64_t cost = 0;
        if (funds) {
            // Rounded up once over the whole stroke. At price 2, two moves of 0.1875 cost
            // ceil(0.75) = 1, where rounding each corner would make 2.
            const double c = std::ceil(static_cast<double>(price) * total);
            cost = c >= 9.0e18
                       ? std::numeric_limits<std::int64_t>::max()
                       : (c <= -9.0e18 ? std::numeric_limits<std::int64_t>::min() : static_cast<std::int64_t>(c));
        }
        // Nothing is paid before the stroke ends, so the whole running price must stay within
        // the funds, not only this corner's share of it.
        if (cost > stroke.cost && funds && *funds < cost) {
            // Reached only when this corner raises the running price; one that adds nothing passes
            // even with no funds left.
            result.allowed = false;
            return;
        }
        // Updated after the rules and the funds have both agreed, so a refused corner adds nothing
        // to the stroke.
        stroke.moved = total;
        stroke.cost = cost;
        edit.setGroundHeight(corner, *moved);
        result.changed = true;
    });
    return result;
}

} // namespace ts2::content

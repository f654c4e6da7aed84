/*
 * Builds grids of unit vertex normals and reads heights and normals between vertices. The grid
 * comes from the drawn terrain's samples or from a lot's corner heights, and is stored row by row,
 * which the normal sampler relies on when it blends the four vertices around a point. The
 * terrain's heights, by contrast, lie column by column, with y running fastest. Input that fails
 * the size checks gives an empty grid, which the sampler answers with straight up.
 */
#include "scene/ground_normals.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

namespace {

using Vec = std::array<float, 3>;
constexpr Vec kUp{0, 0, 1};

// A zero, infinite or NaN length gives straight up instead of a division that has no direction.
Vec unit(const Vec& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0) || !std::isfinite(length)) return kUp;
    return {v[0] / length, v[1] / length, v[2] / length};
}

} // namespace

NormalGrid terrainNormals(const Scene::DrawnGround& t) {
    NormalGrid out;
    const std::uint32_t s = t.samplesPerTile;
    if (s < 1 || s > 16 || t.width <= 1 || t.height <= 1 || (t.width - 1) % s != 0 || (t.height - 1) % s != 0 ||
        (t.width - 1) / s > 256 || (t.height - 1) / s > 256 ||
        t.heights.size() != std::uint64_t(t.width) * std::uint64_t(t.height))
        return out;
    out.tilesX = std::int32_t((t.width - 1) / s);
    out.tilesY = std::int32_t((t.height - 1) / s);
    out.samplesPerTile = std::int32_t(s);
    const int W = int(t.width), H = int(t.height);
    const auto h = [&](int i, int j) {
        i = std::clamp(i, 0, W - 1);
        j = std::clamp(j, 0, H - 1);
        return t.heights[std::size_t(i) * std::size_t(H) + std::size_t(j)];
    };
    // The two neighbours are two samples apart, 2 / s tiles: at s = 4, heights 1.0 and 1.5 differ
    // by 0.5 over 0.5 tiles, a slope of 1 and a normal of about (-0.71, 0, 0.71).
    const float span = 2.0f / float(s);
    out.normals.resize(std::size_t(W) * std::size_t(H));
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            const float dx = (h(i + 1, j) - h(i - 1, j)) / span;
            const float dy = (h(i, j + 1) - h(i, j - 1)) / span;
            const Vec n = unit({-dx, -dy, 1});
            const float below = t.waterLevel - h(i, j);
            // c is the depth under waterLevel held to 0..1; half a unit down, the normal is mixed
            // half and half with straight up and then made unit length again.
            const float c = std::isfinite(below) ? std::clamp(below, 0.0f, 1.0f) : 0.0f;
            out.normals[std::size_t(j) * std::size_t(W) + std::size_t(i)] =
                unit({(1 - c) * n[0], (1 - c) * n[1], (1 - c) * n[2] + c});
        }
    return out;
}

NormalGrid lotGroundNormals(const lotshadow::Inputs& in) {
    NormalGrid out;
    if (!in.heights || in.levels <= 0 || in.width < 1 || in.width > 256 || in.height < 1 || in.height > 256) return out;
    out.tilesX = in.width;
    out.tilesY = in.height;
    out.samplesPerTile = 1;
    const std::size_t across = std::size_t(in.width) + 1;
    out.normals.assign(across * (std::size_t(in.height) + 1), Vec{0, 0, 0});
    const auto add = [&](int x, int y, const Vec& n) {
        auto& v = out.normals[std::size_t(y) * across + std::size_t(x)];
        for (std::size_t c = 0; c < 3; ++c) v[c] += n[c];
    };
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const float h00 = in.heights(x, y, 0), h10 = in.heights(x + 1, y, 0);
            const float h01 = in.heights(x, y + 1, 0), h11 = in.heights(x + 1, y + 1, 0);
            // a belongs to the triangle h00, h10, h11 and b to h00, h01, h11. The corners on the
            // diagonal take both, so an inner vertex sums six normals before the last pass scales
            // the sum to unit length.
            const Vec a = unit({-(h10 - h00), h10 - h11, 1});
            const Vec b = unit({h01 - h11, -(h01 - h00), 1});
            add(x, y, a);
            add(x + 1, y, a);
            add(x + 1, y + 1, a);
            add(x, y, b);
            add(x + 1, y + 1, b);
            add(x, y + 1, b);
        }
    for (auto& n : out.normals) n = unit(n);
    return out;
}

std::array<float, 3> sampleNormal(const NormalGrid& g, float x, float y) {
    const std::int64_t s = g.samplesPerTile;
    if (g.tilesX <= 0 || g.tilesY <= 0 || s <= 0 || !std::isfinite(x) || !std::isfinite(y)) return kUp;
    const std::int64_t ex = g.tilesX * s, ey = g.tilesY * s;
    if (g.normals.size() != std::uint64_t((ex + 1) * (ey + 1))) return kUp;
    const double gx = double(s) * x, gy = double(s) * y;
    // The cell stops one short of the last vertex so that cx + 1 exists: with 2 tiles at s = 4, x
    // = 2 gives gx = 8, cx = 7 and fx = 1. Points outside take the edge's normal.
    const auto cx = std::int64_t(std::clamp(std::floor(gx), 0.0, double(ex - 1)));
    const auto cy = std::int64_t(std::clamp(std::floor(gy), 0.0, double(ey - 1)));
    const auto fx = float(std::clamp(gx - double(cx), 0.0, 1.0));
    const auto fy = float(std::clamp(gy - double(cy), 0.0, 1.0));
    const auto at = [&](std::int64_t i, std::int64_t j) -> const Vec& {
        return g.normals[std::size_t(j * (ex + 1) + i)];
    };
    Vec mixed{};
    for (std::size_t c = 0; c < 3; ++c)
        mixed[c] = (1 - fy) * ((1 - fx) * at(cx, cy)[c] + fx * at(cx + 1, cy)[c]) +
                   fy * ((1 - fx) * at(cx, cy + 1)[c] + fx * at(cx + 1, cy + 1)[c]);
    return unit(mixed);
}

float sampleHeight(const Scene::DrawnGround& t, float x, float y) {
    if (t.samplesPerTile == 0 || t.width <= 1 || t.height <= 1 ||
        t.heights.size() != std::uint64_t(t.width) * std::uint64_t(t.height) || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    const float s = float(t.samplesPerTile);
    const float gx = std::clamp(s * x, 0.0f, float(t.width - 1));
    const float gy = std::clamp(s * y, 0.0f, float(t.height - 1));
    // min keeps i + 1 and j + 1 inside the grid at the far edge, where fx or fy becomes 1 instead.
    const auto i = std::min<std::uint32_t>(t.width - 2, std::uint32_t(gx));
    const auto j = std::min<std::uint32_t>(t.height - 2, std::uint32_t(gy));
    const float fx = gx - float(i), fy = gy - float(j);
    const auto h = [&](std::uint32_t a, std::uint32_t b) { return t.heights[std::size_t(a) * t.height + b]; };
    return (1 - fy) * ((1 - fx) * h(i, j) + fx * h(i + 1, j)) + fy * ((1 - fx) * h(i, j + 1) + fx * h(i + 1, j + 1));
}

} // namespace ts2::scene

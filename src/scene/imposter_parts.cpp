/*
 * Plans, assembles and compresses the pictures that stand in for a lot. Triangle groups are turned
 * into texture pages and camera shots; the caller draws each shot and hands the result to
 * ImposterCanvas::put, which shrinks it into the named picture. markWater has to come before
 * finish, because finish bleeds the edges, fades the lot border, adds the light map and moves the
 * pictures out of the canvas. compressImposterPictures then replaces their pixels by DXT5 blocks.
 * The last functions choose which scene instances belong to a layer and remove the lot's ground,
 * with keepUnderwaterGround run before dropLotGround.
 */
#include "scene/imposter_parts.hpp"

#include "formats/dxt5.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

namespace ts2::scene {

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double length(const Vec& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
// A vector of length zero comes back unchanged, which avoids a division by zero.
Vec normalised(const Vec& a) {
    const double l = length(a);
    return l > 0 ? scale(a, 1 / l) : a;
}
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec toVec(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }
std::array<float, 3> toFloat(const Vec& a) {
    return {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2])};
}

Image blankPicture(std::uint32_t size) {
    Image image;
    image.width = size;
    image.height = size;
    image.pixels.assign(static_cast<std::size_t>(size) * size * 4, 0);
    return image;
}

// A missing picture, or one whose pixels do not match its sizes, is replaced by a blank one. An
// existing complete picture is kept at its own size, so callers must use one size throughout a
// canvas.
Image& pictureOf(ImposterPictures& pictures, const std::string& name, std::uint32_t size) {
    auto it = pictures.find(name);
    if (it == pictures.end() || !it->second.hasPixels()) it = pictures.insert_or_assign(name, blankPicture(size)).first;
    return it->second;
}

// Looks straight down on the 64 x 64 square from height 100. With near 50 and far 150 it takes in
// heights from 50 down to -50.
ImposterShot topShot(std::uint8_t kind, const char* name) {
    ImposterShot s;
    s.kind = kind;
    s.name = name;
    s.eye = {32, 32, 100};
    s.target = {32, 32, 0};
    s.up = {0, 1, 0};
    s.left = -32, s.right = 32, s.bottom = -32, s.top = 32;
    s.near = 50, s.far = 150;
    return s;
}

} // namespace

// Heights closer than 0.001 to one already kept are dropped, so 0, 0.0005 and 3 give 0 and 3. The
// result is sorted ascending, which imposterShots relies on when it looks at the neighbours of a
// height.
std::vector<float> imposterSliceHeights(const std::vector<ImposterGroup>& groups) {
    std::vector<float> kept;
    for (const auto& g : groups) {
        if (g.kind != 2) continue;
        // A vertex is seven floats: position in 0 to 2 and texture coordinates in 3 and 4; the
        // others are not read here.
        const std::size_t count = g.vertices.size() / 7;
        for (const std::uint32_t index : g.indices) {
            if (index >= count) continue;
            const float z = g.vertices[static_cast<std::size_t>(index) * 7 + 2];
            if (!std::isfinite(z)) continue;
            const bool near = std::any_of(kept.begin(), kept.end(), [&](float k) { return std::fabs(k - z) < 0.001f; });
            if (!near) kept.push_back(z);
        }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Finds the flat pieces of world that share one texture mapping. Each triangle gives an origin and
// two axes so that position = origin + u * axisU + v * axisV, and joins a page of the same texture
// whose mapping agrees and whose region touches.
std::vector<ImposterPage> imposterPages(const std::vector<ImposterGroup>& groups) {
    std::vector<ImposterPage> pages;
    for (const auto& g : groups) {
        if (g.kind != 1 && g.kind != 2) continue;
        const std::size_t count = g.vertices.size() / 7;
        for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3) {
            const std::uint32_t ia = g.indices[t], ib = g.indices[t + 1], ic = g.indices[t + 2];
            // Triangles with an index past the vertices are skipped, so the pointers below stay
            // inside the array.
            if (ia >= count || ib >= count || ic >= count) continue;
            const float* a = &g.vertices[static_cast<std::size_t>(ia) * 7];
            const float* b = &g.vertices[static_cast<std::size_t>(ib) * 7];
            const float* c = &g.vertices[static_cast<std::size_t>(ic) * 7];
            const Vec P{a[0], a[1], a[2]}, Q{b[0], b[1], b[2]}, R{c[0], c[1], c[2]};
            const double du1 = b[3] - a[3], dv1 = b[4] - a[4], du2 = c[3] - a[3], dv2 = c[4] - a[4];
            const double det = dv2 * du1 - du2 * dv1;
            // A triangle without area in texture space has no solvable mapping. The negated
            // comparison also drops a NaN determinant.
            if (!(std::fabs(det) >= 1e-9)) continue;
            // Solves the two edge equations for the world step per unit of u and v. With P at the
            // origin and uv (0, 0), Q at (4, 0, 0) with uv (0.5, 0) and R at (0, 4, 0) with uv (0,
            // 0.5), det is 0.25, axisU is (8, 0, 0) and axisV is (0, 8, 0).
            const Vec axisU = scale(sub(scale(sub(Q, P), dv2), scale(sub(R, P), dv1)), 1 / det);
            const Vec axisV = scale(sub(scale(sub(R, P), du1), scale(sub(Q, P), du2)), 1 / det);
            const Vec origin = sub(sub(P, scale(axisU, a[3])), scale(axisV, a[4]));
            const float umin = std::min({a[3], b[3], c[3]}), umax = std::max({a[3], b[3], c[3]});
            const float vmin = std::min({a[4], b[4], c[4]}), vmax = std::max({a[4], b[4], c[4]});
            ImposterPage* found = nullptr;
            for (auto& page : pages) {
                if (page.name != g.texture) continue;
                // Regions that merely share an edge count as touching; the margin of 0.0001
                // absorbs rounding in the texture coordinates.
                if (!(page.umax + 0.0001f >= umin && page.umin <= umax + 0.0001f && page.vmax + 0.0001f >= vmin &&
                      page.vmin <= vmax + 0.0001f))
                    continue;
                // The same part of a texture can be mapped to different places in the world, so
                // both axes and the origin must match before the regions are joined.
                if (length(sub(toVec(page.axisU), axisU)) > 0.01 || length(sub(toVec(page.axisV), axisV)) > 0.01 ||
                    length(sub(toVec(page.origin), origin)) > 0.01)
                    continue;
                found = &page;
                break;
            }
            if (found) {
                found->umin = std::min(found->umin, umin), found->umax = std::max(found->umax, umax);
                found->vmin = std::min(found->vmin, vmin), found->vmax = std::max(found->vmax, vmax);
                continue;
            }
            ImposterPage page;
            page.kind = g.kind;
            page.name = g.texture;
            page.origin = toFloat(origin);
            page.axisU = toFloat(axisU);
            page.axisV = toFloat(axisV);
            page.umin = umin, page.umax = umax, page.vmin = vmin, page.vmax = vmax;
            pages.push_back(std::move(page));
        }
    }
    return pages;
}

// Sets up an orthographic view that fills exactly the page's part of the texture, with u rising to
// the right and v rising downwards.
ImposterShot pageShot(const ImposterPage& page) {
    ImposterShot s;
    s.kind = page.kind == 1 ? 3 : 2;
    s.name = page.name;
    s.regionU0 = page.umin, s.regionV0 = page.vmin, s.regionU1 = page.umax, s.regionV1 = page.vmax;
    const Vec axisU = toVec(page.axisU), axisV = toVec(page.axisV);
    const double uc = (static_cast<double>(page.umin) + page.umax) / 2,
                 vc = (static_cast<double>(page.vmin) + page.vmax) / 2;
    const Vec target = add(add(toVec(page.origin), scale(axisU, uc)), scale(axisV, vc));
    // Picture rows grow with v, so up is the opposite of axisV. The normal from axisU and up then
    // points to the side from which the texture reads unmirrored, and the eye is put there.
    const Vec up = normalised(scale(axisV, -1));
    const Vec normal = normalised(cross(normalised(axisU), up));
    s.target = toFloat(target);
    s.up = toFloat(up);
    s.eye = toFloat(add(target, scale(normal, 5)));
    // The axes hold world length per texture unit: an axis of length 8 over u from 0 to 0.5 gives
    // a half width of 2.
    const double halfWidth = length(axisU) * (static_cast<double>(page.umax) - page.umin) / 2;
    const double halfHeight = length(axisV) * (static_cast<double>(page.vmax) - page.vmin) / 2;
    s.left = static_cast<float>(-halfWidth), s.right = static_cast<float>(halfWidth);
    s.bottom = static_cast<float>(-halfHeight), s.top = static_cast<float>(halfHeight);
    // The eye stands 5 units off the page, so the view keeps what lies within half a unit on
    // either side of it.
    s.near = 4.5f, s.far = 5.5f;
    return s;
}

// Heights must be ascending, as imposterSliceHeights returns them. Terrain and roofs get one shot
// each if their groups exist; pages of kind 1 keep the shot from pageShot, while slices are viewed
// from height 100 with a narrow depth range.
std::vector<ImposterShot> imposterShots(const std::vector<ImposterGroup>& groups, const std::vector<float>& heights) {
    std::vector<ImposterShot> shots;
    const auto any = [&](std::uint8_t kind) {
        return std::any_of(groups.begin(), groups.end(), [&](const ImposterGroup& g) { return g.kind == kind; });
    };
    if (any(0)) shots.push_back(topShot(0, "terrain"));
    if (any(3)) shots.push_back(topShot(1, "roofs"));
    for (const ImposterPage& page : imposterPages(groups)) {
        ImposterShot s = pageShot(page);
        if (page.kind == 1) {
            shots.push_back(std::move(s));
            continue;
        }
        if (s.target[2] > s.eye[2]) continue; // a slice seen from below
        const float h = s.target[2];
        float below = 0.5f, above = 0.5f;
        if (!heights.empty()) {
            // Picks the listed height closest to the page, since pages are built from triangles
            // whose heights may differ slightly from the merged list.
            std::size_t nearest = 0;
            for (std::size_t i = 1; i < heights.size(); ++i)
                if (std::fabs(heights[i] - h) < std::fabs(heights[nearest] - h)) nearest = i;
            const float at = heights[nearest];
            // The range ends halfway to the neighbouring slice, at most 0.5 away, so that slices
            // do not take in each other. For heights 0, 3 and 3.4 the slice at 3 reaches 0.5 down
            // and 0.2 up, which gives near 96.8 and far 97.5.
            if (nearest > 0) below = std::min(0.5f, (at - heights[nearest - 1]) / 2);
            if (nearest + 1 < heights.size()) above = std::min(0.5f, (heights[nearest + 1] - at) / 2);
        }
        s.eye = {s.target[0], s.target[1], 100};
        s.target = {s.target[0], s.target[1], 0};
        s.near = 100 - (h + above);
        s.far = 100 - (h - below);
        shots.push_back(std::move(s));
    }
    return shots;
}

// Returns left, top, right and bottom in pixels, the last two exclusive. Regions sharing a texture
// coordinate round to the same pixel and so meet without a gap: 0.25 of 1024 is 256 for both.
// Values that are not finite become 0.
std::array<int, 4> shotRect(const ImposterShot& shot, std::uint32_t size) {
    const auto px = [&](float v) {
        const float c = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
        return static_cast<int>(std::lround(static_cast<double>(c) * size));
    };
    return {px(shot.regionU0), px(shot.regionV0), px(shot.regionU1), px(shot.regionV1)};
}

// The drawing must be exactly s times the shot's rectangle in both directions; any other size, an
// empty rectangle or s of 0 leaves the canvas as it was. The caller gets the rectangle from the
// same shotRect.
void ImposterCanvas::put(const ImposterShot& shot, const Image& drawn, std::uint32_t s) {
    const auto [x0, y0, x1, y1] = shotRect(shot, size);
    if (x1 <= x0 || y1 <= y0 || s == 0) return;
    const std::uint64_t w = static_cast<std::uint64_t>(x1 - x0) * s, h = static_cast<std::uint64_t>(y1 - y0) * s;
    if (drawn.width != w || drawn.height != h || drawn.pixels.size() < w * h * 4) return;
    Image& picture = pictureOf(pictures, shot.name, size);
    const std::uint64_t area = static_cast<std::uint64_t>(s) * s;
    for (int i = 0; i < y1 - y0; ++i)
        for (int j = 0; j < x1 - x0; ++j) {
            // Each output pixel is the rounded mean of an s x s block, channel by channel. With s
            // = 2 the samples 255, 255, 0 and 0 sum to 510, and (510 + 2) / 4 gives 128.
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::uint32_t bi = 0; bi < s; ++bi) {
                const std::uint8_t* row =
                    &drawn.pixels[((static_cast<std::uint64_t>(i) * s + bi) * w + static_cast<std::uint64_t>(j) * s) *
                                  4];
                for (std::uint32_t bj = 0; bj < s; ++bj)
                    for (int c = 0; c < 4; ++c) sum[c] += row[bj * 4 + static_cast<std::uint32_t>(c)];
            }
            std::uint8_t* out =
                &picture.pixels[(static_cast<std::size_t>(y0 + i) * size + static_cast<std::size_t>(x0 + j)) * 4];
            for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + area / 2) / area);
        }
    // The bleed is only noted here and carried out in finish, after the shots have been placed.
    if (shot.kind == 2 || shot.kind == 3) bleeds.push_back({shot.name, x0, y0, x1, y1});
}

// Spreads the outermost pixels of a rectangle outwards, one ring per step, so that filtering at
// its edge does not mix in blank texels. Columns 10 to 19 with two steps end up filling 8 to 21.
void bleedRect(Image& p, int x0, int y0, int x1, int y1, int steps) {
    if (!p.hasPixels()) return;
    const int W = static_cast<int>(p.width), H = static_cast<int>(p.height);
    const auto px = [&](int x, int y) {
        return &p.pixels[(static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x)) * 4];
    };
    const auto copyRow = [&](int from, int to) {
        // A ring that leaves the picture is skipped on that side, while the other sides go on
        // growing.
        if (from < 0 || from >= H || to < 0 || to >= H) return;
        for (int x = std::max(x0, 0); x < std::min(x1, W); ++x) std::copy_n(px(x, from), 4, px(x, to));
    };
    const auto copyColumn = [&](int from, int to) {
        if (from < 0 || from >= W || to < 0 || to >= W) return;
        for (int y = std::max(y0, 0); y < std::min(y1, H); ++y) std::copy_n(px(from, y), 4, px(to, y));
    };
    for (int step = 0; step < steps; ++step) {
        if (x0 >= x1 || y0 >= y1) return;
        copyRow(y0, y0 - 1);
        copyRow(y1 - 1, y1);
        // The rectangle grows in height before the columns are copied, so the column copies
        // include the new rows and fill the corners.
        --y0, ++y1;
        copyColumn(x0, x0 - 1);
        copyColumn(x1 - 1, x1);
        --x0, ++x1;
    }
}

// Darkens all four channels in n rings from the lot's edge inwards, with factor i / n. The lot
// covers the first width columns and the last depth rows. With n = 32 the outermost ring becomes 0
// and ring 8 turns 200 into 50.
void fadeLotBorder(Image& p, int width, int depth, int n) {
    if (n <= 0 || !p.hasPixels()) return;
    const int W = static_cast<int>(p.width), H = static_cast<int>(p.height);
    const int size = H;
    for (int i = 0; i < n; ++i) {
        const int cx0 = i, cx1 = width - 1 - i, ry0 = size - depth + i, ry1 = size - 1 - i;
        // Once a ring has closed up, the ones inside it would be empty too.
        if (cx0 > cx1 || ry0 > ry1) return;
        const auto fade = [&](int x, int y) {
            if (x < 0 || x >= W || y < 0 || y >= H) return;
            std::uint8_t* q = &p.pixels[(static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x)) * 4];
            for (int c = 0; c < 4; ++c)
                q[c] = static_cast<std::uint8_t>(std::lround(static_cast<double>(q[c]) * i / n));
        };
        for (int x = cx0; x <= cx1; ++x) {
            fade(x, ry0);
            // The far row and far column are skipped when they coincide with the near ones, and
            // the columns leave out the corner rows. Otherwise pixels would be faded twice.
            if (ry1 != ry0) fade(x, ry1);
        }
        for (int y = ry0 + 1; y < ry1; ++y) {
            fade(cx0, y);
            if (cx1 != cx0) fade(cx1, y);
        }
    }
}

// Resamples a light map of 8 texels per tile to an n x n picture of the 64 x 64 square. Pixels
// beyond the light map stay zero in all channels.
Image lightMapPicture(const Image& lightMap, std::uint32_t n) {
    Image out = blankPicture(n);
    if (n == 0 || !lightMap.hasPixels()) return out;
    const double step = 64.0 / n;
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = 0; j < n; ++j) {
            // Samples at pixel centres and flips the rows, because the picture starts at y = 64
            // and the light map at y = 0. For n = 1024, picture row 0 reads light map row 511.
            const double fx = std::floor((j + 0.5) * step * 8), fy = std::floor((64 - (i + 0.5) * step) * 8);
            if (fx < 0 || fy < 0 || fx >= lightMap.width || fy >= lightMap.height) continue;
            const std::uint8_t* t =
                &lightMap.pixels[(static_cast<std::size_t>(fy) * lightMap.width + static_cast<std::size_t>(fx)) * 4];
            std::uint8_t* q = &out.pixels[(static_cast<std::size_t>(i) * n + j) * 4];
            // Doubles the light and caps it: 100 becomes 200, and 128 or more becomes 255.
            for (int c = 0; c < 3; ++c) q[c] = t[c] >= 128 ? 255 : static_cast<std::uint8_t>(t[c] * 2);
            q[3] = 255;
        }
    return out;
}

// Sets the alpha of terrain pixels on underwater tiles to 255 and leaves their colour alone. It
// does nothing until a terrain picture has been put.
void ImposterCanvas::markWater(const TileTest& underWater) {
    const auto it = pictures.find("terrain");
    if (it == pictures.end() || !it->second.hasPixels() || !underWater) return;
    Image& p = it->second;
    for (std::uint32_t r = 0; r < p.height; ++r)
        for (std::uint32_t c = 0; c < p.width; ++c) {
            // Pixel centres become tile numbers, with rows running against y: at size 1024 row 0
            // falls in tile row 63.
            const int tx = static_cast<int>(std::floor((c + 0.5) * 64 / size));
            const int ty = static_cast<int>(std::floor(64 - (r + 0.5) * 64 / size));
            if (underWater(tx, ty)) p.pixels[(static_cast<std::size_t>(r) * p.width + c) * 4 + 3] = 255;
        }
}

ImposterPictures ImposterCanvas::finish(const Image* terrainLightMap, int lotWidth, int lotDepth) {
    // At size 1024 this is 8 pixels, with 16 pixels per tile and a fade 32 pixels wide. Below size
    // 128 it is 0, which turns off both bleed and fade.
    const int bleed = static_cast<int>(size >> 7);
    for (const Bleed& b : bleeds) bleedRect(pictureOf(pictures, b.name, size), b.x0, b.y0, b.x1, b.y1, bleed);
    bleeds.clear();
    const int perTile = static_cast<int>(size / 64);
    const int W = perTile * std::clamp(lotWidth, 0, 64), D = perTile * std::clamp(lotDepth, 0, 64);
    const int S = static_cast<int>(size);
    if (const auto it = pictures.find("terrain"); it != pictures.end()) fadeLotBorder(it->second, W, D, 4 * bleed);
    if (terrainLightMap != nullptr) {
        Image map = lightMapPicture(*terrainLightMap, size);
        fadeLotBorder(map, W, D, 4 * bleed);
        // Clears a strip of 2 * bleed pixels above and to the right of the lot, so light from
        // outside does not show next to the faded border. A lot of 30 x 20 tiles at size 1024
        // clears rows 688 to 703 and columns 480 to 495.
        for (int row = std::max(S - D - 2 * bleed, 0); row < S; ++row)
            for (int col = 0; col < std::min(W + 2 * bleed, S); ++col)
                if (col >= W || row < S - D)
                    std::fill_n(&map.pixels[(static_cast<std::size_t>(row) * size + static_cast<std::size_t>(col)) * 4],
                                4, 0);
        pictures.insert_or_assign("terrainLmap", std::move(map));
    }
    ImposterPictures out = std::move(pictures);
    // A moved-from map has an unspecified content, so it is cleared to let the canvas start again
    // empty.
    pictures.clear();
    return out;
}

namespace {

// DXT5 blocks of a picture; bands of block rows are independent, so large pictures are
// compressed on a few threads and joined in row order.
std::vector<std::byte> compressPicture(const Image& image) {
    const std::uint32_t w = image.width, h = image.height;
    if (!image.hasPixels()) return scenegraph::compressDxt5(std::span<const std::uint8_t>(image.pixels), w, h);
    const std::uint32_t blockRows = (h + 3) / 4;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    // A band has at least 16 block rows, so small pictures take the single call below. A height of
    // 1024 has 256 block rows and makes up to four bands of 64.
    const std::uint32_t bands = std::min<std::uint32_t>({4u, hardware, blockRows / 16});
    if (bands <= 1) return scenegraph::compressDxt5(std::span<const std::uint8_t>(image.pixels), w, h);
    std::vector<std::vector<std::byte>> parts(bands);
    {
        // The threads join when this scope ends, so all parts are complete before they are read.
        // Each worker writes only its own element.
        std::vector<std::jthread> workers;
        for (std::uint32_t b = 0; b < bands; ++b)
            workers.emplace_back([&, b] {
                // Bands start on a multiple of four pixel rows, so no block is split. With height
                // 514 and four bands the borders are 0, 128, 256, 384 and 514.
                const std::uint32_t row0 = blockRows * b / bands * 4;
                const std::uint32_t row1 = std::min(h, blockRows * (b + 1) / bands * 4);
                const std::size_t stride = static_cast<std::size_t>(w) * 4;
                parts[b] = scenegraph::compressDxt5(
                    std::span<const std::uint8_t>(image.pixels.data() + row0 * stride, (row1 - row0) * stride), w,
                    row1 - row0);
            });
    }
    std::vector<std::byte> out;
    for (auto& part : parts) {
        // One failed band fails the whole picture, since a gap would shift all blocks after it.
        if (part.empty()) return {};
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace

ImposterPictures compressImposterPictures(ImposterPictures pictures) {
    for (auto& [name, image] : pictures) {
        auto blocks = compressPicture(image);
        // A picture that yields no blocks keeps its pixels and format. Unless that format is
        // already 8, writeImposterCache will refuse the set.
        if (blocks.empty()) continue;
        image.compressedFormat = 8;
        image.compressedLevels.clear();
        image.compressedLevels.emplace_back(reinterpret_cast<const std::uint8_t*>(blocks.data()),
                                            reinterpret_cast<const std::uint8_t*>(blocks.data()) + blocks.size());
        image.levels.clear();
        image.pixels.clear();
        image.pixels.shrink_to_fit();
    }
    return pictures;
}

// Floors are split so that none lands in both layers: those of the lowest level that are not stage
// floors count as ground in layer 0, the rest are slices in layer 2. Water bodies go to layer 0 at
// any level. An unknown layer takes nothing.
bool inImposterLayer(const Instance& instance, int layer, int lowestLevel) {
    if (instance.hidden != 0) return false;
    const bool slice = instance.kind == instance_kind::floor && instance.floorPart == 0 && instance.waterBody == 0;
    const bool ground = slice && instance.level == lowestLevel && instance.stageFloor == 0;
    switch (layer) {
    case 0: return instance.kind == instance_kind::plain || ground || instance.waterBody != 0;
    case 1: return instance.kind == instance_kind::roof;
    case 2: return slice && !ground;
    case 3:
        if (instance.kind == instance_kind::wallPiece || instance.kind == instance_kind::wallHub) return true;
        return instance.kind == instance_kind::object && instance.actor != 1 &&
               !(instance.shapeWord >= 10 && instance.shapeWord <= 12);
    default: return false;
    }
}

namespace {

bool isLotGround(const Scene& scene, const MeshPart& part) {
    const Material* material = scene.materialAt(part.material);
    return material != nullptr && material->terrainLayer;
}

} // namespace

// Copies the underwater triangles of the lot's ground into a part of their own, which
// dropLotGround then leaves in place. It stops after the first ground part that has such
// triangles.
void keepUnderwaterGround(Scene& scene, const TileTest& underWater) {
    for (const auto& instance : scene.instances) {
        if (instance.kind != instance_kind::plain || instance.mesh < 0 ||
            std::size_t(instance.mesh) >= scene.meshes.size())
            continue;
        auto& parts = scene.meshes[std::size_t(instance.mesh)].parts;
        for (const auto& part : parts) {
            if (!isLotGround(scene, part)) continue;
            MeshPart kept = part;
            kept.indices.clear();
            const std::size_t vertices = part.positions.size() / 3;
            for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
                float sx = 0, sy = 0;
                bool inside = true;
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::size_t v = part.indices[t + k];
                    if (v >= vertices) {
                        inside = false;
                        break;
                    }
                    sx += part.positions[3 * v];
                    sy += part.positions[3 * v + 1];
                }
                if (!inside) continue;
                // The triangle's centre decides its tile: corner x values 4, 5 and 4 sum to 13,
                // and 13 / 3 floors to tile 4. Floor also puts -0.5 into tile -1, where a plain
                // cast would give 0.
                const float tx = std::floor(sx / 3.0f), ty = std::floor(sy / 3.0f);
                // Rejects NaN and values too large for the conversion to int.
                if (!(std::fabs(tx) < 1e9f && std::fabs(ty) < 1e9f) || !underWater(int(tx), int(ty))) continue;
                kept.indices.insert(kept.indices.end(), part.indices.begin() + std::ptrdiff_t(t),
                                    part.indices.begin() + std::ptrdiff_t(t + 3));
            }
            if (kept.indices.empty()) continue;
            Material material = scene.materials[std::size_t(part.material)];
            // The copied material loses its terrain mark, as this is what isLotGround tests. The
            // original material stays unchanged for the other parts using it.
            material.terrainLayer = false;
            scene.materials.push_back(std::move(material));
            kept.material = std::int32_t(scene.materials.size() - 1);
            parts.insert(parts.begin(), std::move(kept));
            // Must leave at once: the insertion invalidates the part reference and the iterators
            // of the loop over parts.
            return;
        }
    }
}

void dropLotGround(Scene& scene) {
    for (const auto& instance : scene.instances) {
        if (instance.kind != instance_kind::plain || instance.mesh < 0 ||
            std::size_t(instance.mesh) >= scene.meshes.size())
            continue;
        auto& parts = scene.meshes[std::size_t(instance.mesh)].parts;
        // Only parts are erased. The mesh itself stays, even when empty, so the mesh indices held
        // by instances remain valid.
        std::erase_if(parts, [&](const MeshPart& part) { return isLotGround(scene, part); });
    }
}

} // namespace ts2::scene

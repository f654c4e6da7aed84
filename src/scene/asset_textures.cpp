// The texture reads of the shared assets: the largest level whose bytes can be had, pictures at
// a size, the stored block-compressed chain, bump normal maps and environment cubes.

#include "scene/assets.hpp"

#include "formats/scenegraph_dxt.hpp"
#include "scene/sky_tints.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ts2::scene {

namespace {

// The empty check matters because data() of an empty vector may be null, and memcpy must not be
// given a null pointer even for zero bytes.
std::vector<std::uint8_t> toBytes(const std::vector<std::byte>& bytes) {
    std::vector<std::uint8_t> out(bytes.size());
    if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

Image pictureOf(std::uint32_t width, std::uint32_t height, const std::vector<std::byte>& rgba) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels = toBytes(rgba);
    return image;
}

// Formats whose stored blocks levelChain hands on undecoded; for other formats it returns an empty
// chain.
bool isCompressedFormat(std::uint32_t format) { return format == 4 || format == 5 || format == 8; }

} // namespace

// Sizes halve from the header's size and stop at 1: for 256 x 64, level 7 gives 256 >> 7 = 2 and
// 64 >> 7 = 0, raised to 1. Shifting a 32-bit value by 32 or more is undefined, so such levels are
// answered first.
std::pair<std::uint32_t, std::uint32_t> TextureView::levelSize(std::size_t level) const {
    if (level >= 32) return {1, 1};
    return {std::max<std::uint32_t>(1, texture.width >> level), std::max<std::uint32_t>(1, texture.height >> level)};
}

// Level 0 is the largest here, but texture.levels keeps the smallest first, hence the reversed
// index: with 9 levels, level 0 is levels[8]. A level holds either its own bytes or the name of
// another resource that has them. A level out of range or a resource that isn't found gives empty
// bytes.
Bytes TextureView::storedLevel(std::size_t level) const {
    if (level >= levelCount()) return {};
    const auto& stored = texture.levels[levelCount() - 1 - level];
    if (stored.lifoName.empty()) return stored.bytes;
    const auto bytes = assets->readNamed(kLargeLevelType, stored.lifoName);
    if (!bytes) {
        assets->note(fmt::format("large mip {} not found", stored.lifoName));
        return {};
    }
    return scenegraph::readLevelInfo(*bytes).bytes;
}

// Here level counts from firstLevel, not from the header's largest. Level 0 hands over keptBytes
// and leaves them empty, so it can be had once; smaller levels are read afresh on each call.
Bytes TextureView::levelBytes(std::size_t level) {
    if (level == 0) return std::exchange(keptBytes, {});
    return storedLevel(firstLevel + level);
}

std::optional<Image> TextureView::decodeLevel(std::size_t level) {
    try {
        const Bytes bytes = levelBytes(level);
        if (bytes.empty()) return std::nullopt;
        const auto [w, h] = levelSize(firstLevel + level);
        return pictureOf(w, h, scenegraph::decodeTexture(bytes, w, h, texture.format));
    } catch (const std::exception& e) {
        assets->note(fmt::format("texture {}: {}", name, e.what()));
        return std::nullopt;
    }
}

// Gives the stored blocks from firstLevel down to 1 x 1, or nothing if one level is absent or
// short. A start of 8 x 4 needs 8 x 4, 4 x 2, 2 x 1 and 1 x 1. keptBytes is copied, not taken, so
// decodeLevel(0) still works afterwards.
std::vector<std::vector<std::uint8_t>> TextureView::levelChain() const {
    if (!isCompressedFormat(texture.format)) return {};
    std::vector<std::vector<std::uint8_t>> chain;
    for (std::size_t i = 0;; ++i) {
        const std::size_t level = firstLevel + i;
        if (level >= levelCount()) return {};
        const auto [w, h] = levelSize(level);
        Bytes bytes = i == 0 ? keptBytes : storedLevel(level);
        const std::uint64_t need = scenegraph::textureDataSize(w, h, texture.format);
        if (bytes.size() < need) return {};
        // Bytes beyond what the size and format need are cut off, so a level's length follows from
        // its dimensions.
        bytes.resize(static_cast<std::size_t>(need));
        chain.push_back(toBytes(bytes));
        if (w == 1 && h == 1) return chain;
    }
}

// Tries the largest level first and stops at the first that has bytes, so a missing large level
// costs sharpness and not the whole texture. The view points back to this Assets and must not
// outlive it.
std::optional<TextureView> Assets::readTexture(const std::string& name) {
    try {
        const auto bytes = readNamed(kTextureType, name + "_txtr");
        if (!bytes) {
            note(fmt::format("texture {} not found", name));
            return std::nullopt;
        }
        TextureView view;
        // Must be set before storedLevel runs, which reads and notes through it.
        view.assets = this;
        view.name = name;
        view.texture = scenegraph::readImageData(*bytes);
        for (std::size_t level = 0; level < view.levelCount(); ++level) {
            Bytes kept = view.storedLevel(level);
            if (kept.empty()) continue;
            view.firstLevel = level;
            view.keptBytes = std::move(kept);
            return view;
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        note(fmt::format("texture {}: {}", name, e.what()));
        return std::nullopt;
    }
}

std::optional<Image> Assets::image(const std::string& name) {
    auto view = readTexture(name);
    if (!view) return std::nullopt;
    return view->decodeLevel(0);
}

// This is the size image() would decode, which can be below the header's: a 512 x 512 texture
// whose level 0 can't be had gives 256 x 256.
std::optional<std::pair<std::uint32_t, std::uint32_t>> Assets::imageSize(const std::string& name) {
    const auto view = readTexture(name);
    if (!view) return std::nullopt;
    return view->levelSize(view->firstLevel);
}

std::optional<Image> Assets::textureWithLevels(const std::string& name) {
    auto view = readTexture(name);
    if (!view) return std::nullopt;
    // The chain has to come first: decodeLevel(0) moves keptBytes out, and levelChain would then
    // find its first level too short.
    auto chain = view->levelChain();
    auto picture = view->decodeLevel(0);
    if (picture && !chain.empty()) {
        picture->compressedFormat = static_cast<std::int32_t>(view->texture.format);
        picture->compressedLevels = std::move(chain);
    }
    return picture;
}

std::optional<Image> Assets::imageAtSize(const std::string& name, std::uint32_t width, std::uint32_t height) {
    auto view = readTexture(name);
    if (!view) return std::nullopt;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    // sizes[0] belongs to firstLevel, so the chosen index goes straight to levelBytes and
    // decodeLevel, which count from there too.
    for (std::size_t level = view->firstLevel; level < view->levelCount(); ++level)
        sizes.push_back(view->levelSize(level));
    const auto k = chooseLevel(sizes, width, height);
    if (!k) return std::nullopt;
    const auto [w, h] = sizes[*k];
    const std::uint32_t format = view->texture.format;
    // A convertible format is shrunk as floats, packed into blocks again at the new size and
    // decoded from those, so the pixels carry the format's losses at that size. Other formats are
    // decoded first and shrunk by resizeImage.
    if ((w != width || h != height) && scenegraph::canConvertFormat(format)) {
        try {
            const Bytes bytes = view->levelBytes(*k);
            const auto floats = scenegraph::decodeDxt(bytes, w, h, format);
            const auto scaled = resamplePixels(floats, w, h, width, height);
            if (scaled.empty()) return std::nullopt;
            const auto encoded = scenegraph::encodeDxt(scaled, width, height, format);
            return pictureOf(width, height, scenegraph::decodeTexture(encoded, width, height, format));
        } catch (const std::exception& e) {
            note(fmt::format("texture {}: {}", name, e.what()));
            return std::nullopt;
        }
    }
    auto picture = view->decodeLevel(*k);
    // An exact fit skips resizeImage because its filter isn't neutral at equal size: along each
    // axis an inner pixel would be mixed from its neighbours and itself at 0.125, 0.75 and 0.125.
    if (picture && (picture->width != width || picture->height != height))
        picture = resizeImage(*picture, width, height);
    return picture;
}

std::optional<Image> Assets::bumpMapImage(const std::string& name) {
    auto view = readTexture(name);
    if (!view) return std::nullopt;
    if (view->texture.format != 6) return view->decodeLevel(0);
    // The trailing value holds the bits of a float, so it is reinterpreted and not converted. A
    // texture without one gets 10.
    const float strength = view->texture.trailingValue ? std::bit_cast<float>(*view->texture.trailingValue) : 10.0f;
    std::optional<Image> picture;
    try {
        // The first level becomes the picture and smaller ones join its levels, until 1 x 1, the
        // last stored level or one that yields no normals. An exception also ends the loop, and
        // what was built before it is kept.
        for (std::size_t i = 0; view->firstLevel + i < view->levelCount(); ++i) {
            const auto [w, h] = view->levelSize(view->firstLevel + i);
            const Bytes bytes = view->levelBytes(i);
            const auto heights = toBytes(bytes);
            auto normals = bumpNormals(heights, w, h, strength);
            if (normals.empty()) break;
            if (!picture) {
                picture = Image{};
                picture->width = w;
                picture->height = h;
                picture->pixels = std::move(normals);
            } else {
                picture->levels.push_back(std::move(normals));
            }
            if (w == 1 && h == 1) break;
        }
    } catch (const std::exception& e) {
        note(fmt::format("texture {}: {}", name, e.what()));
    }
    if (!picture) {
        note(fmt::format("bump map {}: no heights", name));
        return std::nullopt;
    }
    return picture;
}

std::vector<Image> Assets::environmentCube(const std::string& name) {
    try {
        const auto bytes = readNamed(kTextureType, name + "_txtr");
        if (!bytes) {
            note(fmt::format("texture {} not found", name));
            return {};
        }
        const auto texture = scenegraph::readImageData(*bytes);
        std::vector<Image> faces;
        for (const auto& levels : texture.textures) {
            // Faces are decoded at the full width and height, so the last, largest level must hold
            // its own bytes. One face without it drops the whole cube.
            if (levels.empty() || !levels.back().lifoName.empty()) {
                note(fmt::format("texture {}: a face without its largest level inline", name));
                return {};
            }
            faces.push_back(pictureOf(
                texture.width, texture.height,
                scenegraph::decodeTexture(levels.back().bytes, texture.width, texture.height, texture.format)));
        }
        if (adjustSkyCubes.load()) tintSkyCube(name, faces);
        return faces;
    } catch (const std::exception& e) {
        note(fmt::format("texture {}: {}", name, e.what()));
        return {};
    }
}

// Takes the level nearest in area, then checks that halving it leads to the wanted size. With 64 x
// 64 and 32 x 32 on offer and 16 x 16 wanted, the areas differ by 3840 and 768, so index 1 is
// taken, and 32 halves to 16. A size off that path, or larger than the level, gives nothing.
std::optional<std::size_t> chooseLevel(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sizes,
                                       std::uint32_t width, std::uint32_t height) {
    if (sizes.empty()) return std::nullopt;
    const auto area = [](std::uint64_t w, std::uint64_t h) { return w * h; };
    const std::uint64_t want = area(width, height);
    const auto off = [&](std::size_t i) {
        const std::uint64_t a = area(sizes[i].first, sizes[i].second);
        return a > want ? a - want : want - a;
    };
    std::size_t best = 0;
    // The strict comparison lets the earlier level win a tie.
    for (std::size_t i = 1; i < sizes.size(); ++i)
        if (off(i) < off(best)) best = i;
    auto [w, h] = sizes[best];
    if (w == width && h == height) return best;
    if (!std::has_single_bit(w) || !std::has_single_bit(h)) return std::nullopt;
    while (w != width || h != height) {
        if (w == 1 && h == 1) return std::nullopt;
        // Rounding up keeps a side at 1 while the other still shrinks: 4 x 1, 2 x 1, 1 x 1.
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    return best;
}

// Lists, for each of n source cells, the target cells out of m that it feeds and their weights. A
// source cell spreads as a tent: j = 0 is the rising half, j = 1 the falling one. With n = 4 and m
// = 2, source 1 gives 0.4375 to target 0 and 0.0625 to target 1, and the weights arriving at a
// target add up to 1.
std::vector<std::vector<std::pair<std::uint32_t, float>>> resampleWeights(std::uint32_t n, std::uint32_t m) {
    std::vector<std::vector<std::pair<std::uint32_t, float>>> out(n);
    if (n == 0 || m == 0) return out;
    const double d = static_cast<double>(m) / n;
    const double half = 0.5 / d;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::int64_t cell = 0;
        double sum = 0;
        for (int j = 0; j < 2; ++j) {
            const double g = static_cast<double>(i) + j - 0.5;
            const double lo = std::max(d * g, 0.0);
            const double hi = std::min(static_cast<double>(m), d * (g + 1));
            auto k = static_cast<std::int64_t>(std::floor(lo));
            while (hi > static_cast<double>(k)) {
                std::int64_t target = k;
                while (target < 0) target += m;
                while (target >= static_cast<std::int64_t>(m)) target -= m;
                // Both halves may land in the same target cell and then share one sum; a new cell
                // closes the old sum first.
                if (target != cell) {
                    if (sum > 0.00001) out[i].emplace_back(static_cast<std::uint32_t>(cell), static_cast<float>(sum));
                    cell = target;
                    sum = 0;
                }
                const double a = std::max(lo, static_cast<double>(k));
                const double b = std::min(hi, static_cast<double>(k + 1));
                // The mean height of the rising ramp over the piece from a to b. In the example
                // above, the piece from 0.75 to 1 with g = 1.5 gives 1.75 * 1 - 1.5 = 0.25. At the
                // two borders the ramp is replaced by full weight, as there is no neighbour to
                // share with.
                const double u = g < 0 ? 1.0 : (n > g + 1 ? (a + b) * half - g : 0.0);
                sum += j == 0 ? (b - a) * u : (b - a) * (1 - u);
                ++k;
            }
        }
        if (sum > 0.00001) out[i].emplace_back(static_cast<std::uint32_t>(cell), static_cast<float>(sum));
    }
    return out;
}

std::vector<float> resamplePixels(std::span<const float> rgba, std::uint32_t sw, std::uint32_t sh, std::uint32_t tw,
                                  std::uint32_t th) {
    // Growing on either axis, a zero target or a short buffer gives an empty result, which the
    // callers take as failure.
    if (tw < 1 || th < 1 || sw < tw || sh < th) return {};
    if (rgba.size() < static_cast<std::uint64_t>(sw) * sh * 4) return {};
    const auto columns = resampleWeights(sw, tw);
    const auto rows = resampleWeights(sh, th);
    std::vector<float> out(static_cast<std::size_t>(tw) * th * 4, 0.0f);
    for (std::uint32_t y = 0; y < sh; ++y)
        for (std::uint32_t x = 0; x < sw; ++x) {
            const float* src = &rgba[(static_cast<std::size_t>(y) * sw + x) * 4];
            for (const auto& [r, a] : rows[y])
                for (const auto& [c, b] : columns[x]) {
                    float* dst = &out[(static_cast<std::size_t>(r) * tw + c) * 4];
                    const float ab = a * b;
                    for (int k = 0; k < 4; ++k) dst[k] += src[k] * ab;
                }
        }
    // Sums of rounded weights can stray slightly past 1, and resizeImage relies on the range 0 to
    // 1 to fit a byte.
    for (auto& v : out) v = std::clamp(v, 0.0f, 1.0f);
    return out;
}

// When the picture can't be shrunk to the wanted size it comes back unchanged, so go by the
// result's own width and height. A shrunk result has pixels only; levels and compressed data are
// not carried over.
Image resizeImage(const Image& picture, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t count = static_cast<std::uint64_t>(picture.width) * picture.height * 4;
    if (picture.pixels.size() < count) return picture;
    std::vector<float> floats(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = picture.pixels[i] / 255.0f;
    const auto scaled = resamplePixels(floats, picture.width, picture.height, width, height);
    if (scaled.empty()) return picture;
    Image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(scaled.size());
    for (std::size_t i = 0; i < scaled.size(); ++i)
        out.pixels[i] = static_cast<std::uint8_t>(std::lround(scaled[i] * 255.0f));
    return out;
}

} // namespace ts2::scene

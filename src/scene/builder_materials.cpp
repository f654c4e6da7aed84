// The materials the builder makes without a material definition: water layers, caustics, plain
// colours and textures, terrain, particles, regions of a texture, floor grids, wall cutouts, the
// sea, pond and pool materials, and the composited textures of layered materials.

#include "scene/builder.hpp"

#include "diagnostics/log.hpp"
#include "scene/picture_blend.hpp"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ts2::scene {

namespace {
// What cached() returns when a key is absent. It can't be -1, because the cache may hold -1 as a
// remembered failure, as cutoutMaterial stores it; the lowest int is neither that nor an index.
constexpr int kMissing = std::numeric_limits<int>::min();
// The product is 16,777,216 texels, which at four bytes each is 64 MiB for the largest region.
constexpr std::uint64_t kMaxRegionTexels = 4096ull * 4096ull;

// Writes six digits after the point, so 0.5 becomes "0.500000" in a cache key; greys that differ
// only beyond the sixth digit share a key.
std::string printfFloat(float v) { return fmt::format("{:f}", v); }
// Keeps six significant digits and drops trailing zeros: 0.25 stays "0.25" and a third becomes
// "0.333333".
std::string printfG(double v) { return fmt::sprintf("%g", v); }

// Reads the number at the start and ignores what follows, so "12abc" gives 12. Text without a
// leading number gives 0, and a value too large for long is held at its limit, so callers clamp
// the result.
long leadingLong(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }
} // namespace

// An unlit, blended material coloured by an environment cube only.
Material SceneBuilder::cubeMaterial(const std::string& name, const std::string& cubeName,
                                    const std::array<float, 3>& colour, float alpha, int order) {
    // Neither looks in the cache nor adds to the scene; the caller does both. The cube index may
    // come back negative, so callers must test it before adding the material. The diffuse colour
    // stays black and carries only the alpha, which leaves the tint to the environment
    // coefficient.
    Material m;
    m.name = name;
    m.diffuse = {0, 0, 0, alpha};
    m.blendMode = 2;
    m.drawOrder = order;
    m.unlit = true;
    m.environmentCube = environmentCube(cubeName);
    m.environmentCoef = colour;
    m.environmentLit = false;
    return m;
}

// Compares the key exactly as given, so callers must lower-case names first and pass the same key
// to addMaterial. Test the result against kMissing, not for being negative: a stored -1 is a valid
// answer meaning that the material failed before.
int SceneBuilder::cached(const std::string& key) const {
    const auto it = materialCache.find(key);
    return it == materialCache.end() ? kMissing : it->second;
}

// The name alone is the key. A second call with the same name but another colour or order gets the
// first material back, so each variant needs its own name.
int SceneBuilder::waterLayerMaterial(const std::string& name, const std::array<float, 4>& colour, int order) {
    const std::string key = lowercase(name);
    if (const int c = cached(key); c != kMissing) return c;
    Material m;
    m.name = name;
    m.diffuse = colour;
    m.blendMode = 2;
    m.unlit = true;
    m.drawOrder = order;
    return addMaterial(key, std::move(m));
}

int SceneBuilder::causticsMaterial(const std::string& name) {
    const std::string key = lowercase(name);
    if (const int c = cached(key); c != kMissing) return c;
    Material m;
    m.name = name;
    m.diffuse = {0, 0, 0, 1};
    m.blendMode = 5;
    m.causticsPass = 3;
    return addMaterial(key, std::move(m));
}

// As the key holds neither colour nor sidedness, both must be fixed for a given name.
int SceneBuilder::colorMaterial(const std::string& name, const std::array<float, 3>& colour, bool twoSided) {
    const std::string key = lowercase(name);
    if (const int c = cached(key); c != kMissing) return c;
    Material m;
    m.name = name;
    m.diffuse = {colour[0], colour[1], colour[2], 1};
    m.twoSided = twoSided;
    return addMaterial(key, std::move(m));
}

// Grey and sidedness are part of the key, so one texture can have several materials. A texture
// that fails to load doesn't stop the material here: the index is stored as it came.
int SceneBuilder::textureMaterial(const std::string& textureName, float grey, bool bothSides) {
    const std::string key = lowercase(textureName) + " texture " + printfFloat(grey) + (bothSides ? " both sides" : "");
    if (const int c = cached(key); c != kMissing) return c;
    Material m;
    m.name = textureName;
    m.diffuse = {grey, grey, grey, 1};
    m.texture = texture(textureName);
    m.twoSided = bothSides;
    return addMaterial(key, std::move(m));
}

int SceneBuilder::terrainMaterial(const std::string& textureName, int detailScale, float grey, bool paint) {
    const std::string lowered = lowercase(textureName);
    // Scale, grey and paint all change the material, so all three go into the key; the word
    // "terrain" keeps it apart from the keys textureMaterial makes for the same texture.
    const std::string key =
        lowered + " terrain " + std::to_string(detailScale) + " " + printfFloat(grey) + (paint ? " paint" : "");
    if (const int c = cached(key); c != kMissing) return c;
    const int t = texture(textureName);
    const Image* picture = textureImage(t);
    // The main picture is required. This return stores nothing in the material cache, so a later
    // call tries again.
    if (!picture || picture->width == 0 || picture->height == 0) return -1;
    Material m;
    m.name = textureName + " terrain";
    m.diffuse = {grey, grey, grey, 1};
    m.texture = t;
    m.hasDetailTexture = true;
    m.blendMode = paint ? 3 : 0;
    m.alphaCutoff = 0.039215688f;
    // The detail picture is optional and is found by adding "_detail" to the texture name. The
    // scale is set only along with a usable picture.
    const int d = texture(textureName + "_detail");
    if (const Image* detail = textureImage(d); detail && detail->width > 0 && detail->height > 0) {
        m.detailTexture = d;
        m.detailScale = static_cast<float>(detailScale);
    }
    // Unpainted terrain is always a layer. Painted terrain is one only when its name contains
    // "lottexture" and neither "beach" nor "cliff": "LotTexture-grass" passes, "lottexture-beach"
    // doesn't. The test uses the lowered name, so case makes no difference.
    m.terrainLayer =
        !paint || (lowered.find("lottexture") != std::string::npos && lowered.find("beach") == std::string::npos &&
                   lowered.find("cliff") == std::string::npos);
    return addMaterial(key, std::move(m));
}

int SceneBuilder::particleMaterial(const std::string& textureName, const std::array<float, 4>& colour, bool additive,
                                   int order) {
    // The whole name goes into the key, so two long names never share a material.
    const std::string key = fmt::sprintf("%s particle %g %g %g %g %d %d", lowercase(textureName), colour[0], colour[1],
                                         colour[2], colour[3], additive ? 1 : 0, order);
    if (const int c = cached(key); c != kMissing) return c;
    const int t = texture(textureName);
    // A particle without its texture is refused, where textureMaterial would still make a
    // material. Nothing is cached for the failure.
    if (t < 0) return -1;
    Material m;
    m.name = textureName;
    m.diffuse = colour;
    m.texture = t;
    m.blendMode = additive ? 4 : 2;
    m.unlit = true;
    m.twoSided = true;
    m.clampTexture = true;
    m.drawOrder = order;
    return addMaterial(key, std::move(m));
}

int SceneBuilder::waterMaterial(const std::string& name, const std::string& normalMapName, const std::string& cubeName,
                                const std::array<float, 3>& colour, float alpha, int order,
                                const std::string& textureName) {
    const std::string key = lowercase(name);
    if (const int c = cached(key); c != kMissing) return c;
    Material m = cubeMaterial(name, cubeName, colour, alpha, order);
    m.normalMap = normalMapTexture(normalMapName);
    m.waterSurface = true;
    if (!textureName.empty()) m.causticsTexture = texture(textureName);
    // The cube and the normal map are both required, but the caustics texture is not: its index
    // isn't tested. The check must come before addMaterial, or a half-filled material would be
    // cached under the name and returned from then on.
    if (m.environmentCube < 0 || m.normalMap < 0) return -1;
    return addMaterial(key, std::move(m));
}

int SceneBuilder::regionMaterial(const std::string& textureName, double uMin, double vMin, double uMax, double vMax,
                                 int width, int height, const std::array<float, 3>& colour) {
    // The text serves as the material's name in its given case and, lowered, as its key. Bounds
    // and colour are written with six significant digits, so regions closer together than that
    // share one material.
    const std::string text = textureName + " region " + printfG(uMin) + "," + printfG(vMin) + "," + printfG(uMax) +
                             "," + printfG(vMax) + " " + printfG(colour[0]) + "," + printfG(colour[1]) + "," +
                             printfG(colour[2]);
    const std::string key = lowercase(text);
    if (const int c = cached(key); c != kMissing) return c;
    Material m;
    m.name = text;
    m.diffuse = {colour[0], colour[1], colour[2], 1};
    // A size below 1, coordinates that are not numbers or a region too large to hold give no
    // texture; texels are clamped on both sides.
    const bool sizeUsable = width >= 1 && height >= 1 &&
                            static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxRegionTexels;
    const bool finite = std::isfinite(uMin) && std::isfinite(vMin) && std::isfinite(uMax) && std::isfinite(vMax);
    // When the size, the bounds or the source picture can't be used, the material is still added
    // and cached, with the plain colour and no texture.
    if (sizeUsable && finite) {
        if (const auto source = assets.image(textureName);
            source && source->width > 0 && source->height > 0 && source->hasPixels()) {
            Image region;
            region.width = static_cast<std::uint32_t>(width);
            region.height = static_cast<std::uint32_t>(height);
            region.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
            // Turns a fraction of the picture into a texel index. With a size of 64, 0.25 gives
            // 16, while 1.0 gives 64 and is clamped to 63. The size must be at least 1, which the
            // source check ensures, or size - 1 would wrap round.
            const auto texel = [](double f, std::uint32_t size) {
                const double v = std::floor(f * size);
                return static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(size - 1)));
            };
            for (int y = 0; y < height; ++y) {
                // Samples at the middle of each target row, hence the added half. For vMin 0.5,
                // vMax 1, height 128 and a source 256 high, row 0 falls at about 0.50195, which is
                // source row 128. If vMax is below vMin the region comes out flipped.
                const std::uint32_t sy = texel((vMax - vMin) * (y + 0.5) / height + vMin, source->height);
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t sx = texel((uMax - uMin) * (x + 0.5) / width + uMin, source->width);
                    const std::size_t from = (static_cast<std::size_t>(sy) * source->width + sx) * 4;
                    const std::size_t to =
                        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                        4;
                    std::copy_n(source->pixels.begin() + static_cast<std::ptrdiff_t>(from), 4,
                                region.pixels.begin() + static_cast<std::ptrdiff_t>(to));
                }
            }
            // This texture isn't entered in textureCache; only the material cache keeps the same
            // region from being cut out twice.
            m.texture = addTexture(std::move(region));
        }
    }
    return addMaterial(key, std::move(m));
}

int SceneBuilder::tileRegionMaterial(const std::string& textureName, int columns, int rows, int column, int row,
                                     const std::array<float, 3>& colour) {
    // Columns and rows count from 0. Column 1, row 0 of a grid 4 wide and 2 high covers u 0.25 to
    // 0.5 and v 0 to 0.5. The doubles prevent integer division, and they let a count of zero yield
    // bounds that aren't finite, which regionMaterial answers with a plain colour.
    const double c = columns, r = rows;
    return regionMaterial(textureName, column / c, row / r, (column + 1) / c, (row + 1) / r, 128, 128, colour);
}

int SceneBuilder::floorGridMaterial(bool active) {
    const std::string textureName = active ? "floor-grid-active" : "floor-grid";
    // The texture name differs between the active and inactive grid, so each gets its own key. The
    // suffix separates them from the ground and pool grids, which use the same "floor-grid"
    // texture.
    const std::string key = textureName + " upper grid";
    if (const int c = cached(key); c != kMissing) return c;
    const int t = texture(textureName);
    if (t < 0) return -1;
    Material m;
    m.name = active ? "floorGridWhiteActiveLevel" : "floorGridWhite";
    m.texture = t;
    m.unlit = true;
    m.alphaReplicate = true;
    m.blendMode = 6;
    m.alphaCutoff = 0.2f;
    return addMaterial(key, std::move(m));
}

int SceneBuilder::cutoutMaterial(const std::string& covering, const std::string& cutout) {
    const std::string full = covering + " cut by " + cutout;
    const std::string key = lowercase(full);
    if (const int c = cached(key); c != kMissing) return c;
    // These defaults stand when the cutout has no definition or it can't be read: the covering is
    // then requested with an empty mask name and no mirroring.
    std::string mask;
    bool mirror = false;
    if (const auto bytes = assets.readNamed(kMaterialDefinitionType, cutout + "_txmt")) {
        try {
            const auto definition = scenegraph::readMaterialDefinition(*bytes);
            mask = materialProperty(definition, "stdMatBaseTextureName");
            mirror = materialProperty(definition, "tsMirrorWallMask") == "1";
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("walls: a cutout material that can't be read is left out: {}", e.what()),
                          __FILE__, __LINE__);
        }
    }
    const int r = wallCoveringMaterial(full, covering, mask, mirror);
    // Stores the result under the lowered key even when it is negative, so a failed cutout isn't
    // read and tried again for each wall that uses it.
    materialCache[key] = r;
    return r;
}

// --- Water, pool and grid materials.

int SceneBuilder::environmentMaterial(const std::string& key, const std::string& cubeName,
                                      const std::array<float, 3>& colour, float alpha, int order) {
    const std::string k = lowercase(key);
    if (const int c = cached(k); c != kMissing) return c;
    Material m = cubeMaterial(key, cubeName, colour, alpha, order);
    // Without its cube this material would have only a black diffuse colour, so it is refused and
    // not cached.
    if (m.environmentCube < 0) return -1;
    return addMaterial(k, std::move(m));
}

// The key is used as it stands, without lowering, so callers pass it in lower case. It must also
// differ for each combination of blend mode, cutoff and order, since the key doesn't include them
// by itself.
int SceneBuilder::gridMaterial(const std::string& key, std::uint32_t blendMode, float alphaCutoff, int order) {
    if (const int c = cached(key); c != kMissing) return c;
    const int t = texture("floor-grid");
    if (t < 0) return -1;
    Material m;
    m.name = "floorGridBlack";
    m.diffuse = {0, 0, 0, 0.775f};
    m.texture = t;
    m.unlit = true;
    m.blendMode = blendMode;
    m.alphaCutoff = alphaCutoff;
    m.drawOrder = order;
    return addMaterial(key, std::move(m));
}

int SceneBuilder::groundGridMaterial() { return gridMaterial("floor-grid ground grid", 3, 0.0019607844f, 0); }
int SceneBuilder::poolGridMaterial() { return gridMaterial("floor-grid pool grid", 2, 0.5f, 7); }

int SceneBuilder::pondSurfaceMaterial(const std::string& key, const std::string& cubeName,
                                      const std::array<std::string, 2>& normalMapNames, int order) {
    const std::string k = lowercase(key);
    if (const int c = cached(k); c != kMissing) return c;
    Material m;
    m.name = key;
    m.blendMode = 2;
    m.drawOrder = order;
    m.unlit = true;
    m.twoSided = true;
    m.environmentCube = environmentCube(cubeName);
    // The two maps keep the order in which the caller names them. Both are required along with the
    // cube; if one is missing, the material is dropped before it reaches the cache.
    m.waterNormalMaps = {normalMapTexture(normalMapNames[0]), normalMapTexture(normalMapNames[1])};
    if (m.environmentCube < 0 || m.waterNormalMaps[0] < 0 || m.waterNormalMaps[1] < 0) return -1;
    m.waterNormals = true;
    return addMaterial(k, std::move(m));
}

int SceneBuilder::waterBodyMaterial(const std::string& key, const std::string& normalMapName,
                                    const std::string& causticsTextureName, int order,
                                    const std::array<float, 3>& colour, float alpha) {
    const std::string k = lowercase(key);
    if (const int c = cached(k); c != kMissing) return c;
    const int n = normalMapTexture(normalMapName);
    // Only the normal map is required. The caustics texture further down is stored without a test,
    // so a pool body can exist without it.
    if (n < 0) return -1;
    Material m;
    m.name = key;
    m.blendMode = 2;
    m.drawOrder = order;
    m.unlit = true;
    m.normalMap = n;
    m.poolBody = true;
    m.diffuse = {colour[0], colour[1], colour[2], std::clamp(alpha, 0.0f, 1.0f)};
    m.causticsTexture = texture(causticsTextureName);
    return addMaterial(k, std::move(m));
}

// Returns a name rather than an index: the key of a copy with its own caustics pass, or the
// unchanged material name when the base can't be made. A second call finds the key in the cache
// and makes no further copy.
std::string SceneBuilder::poolWallMaterialName(const std::string& materialName) {
    const std::string key = lowercase(materialName) + "|pool wall";
    if (materialCache.count(key)) return key;
    const int m = materialFromTxmt(materialName, false);
    if (m < 0) return materialName;
    // Works on a copy, because the base material is shared with other users, whose caustics pass
    // must not change.
    Material copy = scene.materials[static_cast<std::size_t>(m)];
    copy.causticsPass = 2;
    copy.name = key;
    addMaterial(key, std::move(copy));
    return key;
}

// --- Composited textures.

int SceneBuilder::compositeFromDefinition(const scenegraph::MaterialDefinition& definition) {
    // A negative or unreadable count becomes 0. The cap on the number of properties is enough
    // because each layer needs a property of its own, and it keeps a huge count from causing a
    // long loop: "1000000" with 20 properties gives 20 rounds.
    long n = std::max(0L, leadingLong(materialProperty(definition, "numTexturesToComposite")));
    n = std::min<long>(n, static_cast<long>(definition.properties.size()));
    if (n == 0) return -1;
    std::vector<TextureLayer> layers;
    for (long i = 0; i < n; ++i) {
        const std::string number = std::to_string(i);
        const std::string textureName = materialProperty(definition, "baseTexture" + number);
        // A gap in the numbering is skipped without ending the list, so layers 0 and 2 are both
        // used when 1 has no texture.
        if (textureName.empty()) continue;
        const std::string amountText = materialProperty(definition, "baseMaskAmount" + number);
        // A missing amount means full strength, while "300" is held at 255 and both "-5" and "abc"
        // give 0. Clamping before the cast keeps a large number from wrapping in eight bits.
        const long amount = amountText.empty() ? 255 : std::clamp(leadingLong(amountText), 0L, 255L);
        layers.push_back(
            {textureName, materialProperty(definition, "baseMask" + number), static_cast<std::uint8_t>(amount)});
    }
    return compositeTexture(layers, 0);
}

// Paints the layers bottom first onto the first usable picture and caches the resulting index,
// including -1 when no layer could be used. With k at 0 no alpha is cut; otherwise layers from
// index k upwards also go through eraseAlpha, while the k layers below them do not.
int SceneBuilder::compositeTexture(const std::vector<TextureLayer>& layers, std::size_t k) {
    std::string key = "layers";
    for (const auto& layer : layers) {
        key += "|" + lowercase(layer.texture);
        // The amount enters the key only with a mask, since a layer without one is blended without
        // regard to its amount.
        if (!layer.mask.empty()) key += "~" + lowercase(layer.mask) + "@" + std::to_string(layer.amount);
    }
    // Keeps the cut version apart from the uncut one made of the same layers; a skin with a shirt
    // over it gives "layers|skin|shirt#skin1".
    if (k != 0) key += "#skin" + std::to_string(k);
    if (const auto it = textureCache.find(key); it != textureCache.end()) return it->second;
    std::uint32_t width = 0, height = 0;
    bool anySize = false;
    for (const auto& layer : layers)
        if (const auto size = assets.imageSize(layer.texture)) {
            // Width and height are reduced separately, so layers of 512 by 256 and 256 by 1024 are
            // composed at 256 by 256. All layers are then fetched at this one size, so that they
            // match texel for texel.
            width = anySize ? std::min(width, size->first) : size->first;
            height = anySize ? std::min(height, size->second) : size->second;
            anySize = true;
        }
    std::optional<Image> base;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (width == 0 || height == 0) break;
        auto picture = assets.imageAtSize(layers[i].texture, width, height);
        if (!picture || !picture->hasPixels()) continue;
        const bool cut = k > 0 && i >= k;
        if (!base) {
            base = std::move(*picture);
            // The first usable picture replaces whatever alpha it had, and its own mask isn't
            // applied. It normally starts at 255, but if every kept layer failed to load, the base
            // is itself a cut layer and starts at 0.
            for (std::size_t p = 3; p < base->pixels.size(); p += 4) base->pixels[p] = cut ? 0 : 255;
            continue;
        }
        if (!layers[i].mask.empty()) {
            const auto mask = assets.imageAtSize(layers[i].mask, width, height);
            // A layer whose mask can't be loaded is left out whole; drawn without the mask it
            // would cover everything beneath it.
            if (!mask) continue;
            blendThroughMask(*base, *picture, *mask, layers[i].amount);
            if (cut) eraseAlpha(*base, *picture, &*mask, layers[i].amount);
        } else {
            blendOver(*base, *picture);
            if (cut) eraseAlpha(*base, *picture, nullptr, 255);
        }
    }
    const int index = base ? addTexture(std::move(*base)) : -1;
    textureCache[key] = index;
    return index;
}

int SceneBuilder::layeredMaterial(const std::string& key, const std::string& baseMaterial,
                                  const std::vector<std::string>& textures, std::size_t skinLayers) {
    const std::string k = lowercase(key);
    if (const int c = cached(k); c != kMissing) return c;
    const int b = materialFromTxmt(baseMaterial, false);
    if (b < 0) return -1;
    Material m = scene.materials[static_cast<std::size_t>(b)];
    m.name = key;
    std::vector<TextureLayer> layers;
    for (const auto& t : textures) layers.push_back({t, std::string(), 255});
    // Alpha is cut only for a base with blend mode 0 and a skin mode other than 1. For other
    // bases, kept is 0 and the layers are composed without cutting.
    const bool cut = skinLayers > 0 && m.skinMode != 1 && m.blendMode == 0;
    // Limited to the number of textures: asking for 3 skin layers with 2 textures keeps both, and
    // no layer is cut.
    const std::size_t kept = cut ? std::min(skinLayers, textures.size()) : 0;
    // If nothing could be composed, the copy keeps the base material's texture and skin mode, and
    // is still cached under the new key.
    if (const int c = compositeTexture(layers, kept); c >= 0) {
        m.texture = c;
        if (cut) m.skinMode = 2;
    }
    return addMaterial(k, std::move(m));
}

int SceneBuilder::layeredMaterialAround(const std::string& key, const std::string& baseMaterial,
                                        const std::vector<std::string>& below, const std::vector<std::string>& above,
                                        std::size_t skinLayers) {
    const std::string k = lowercase(key);
    if (const int c = cached(k); c != kMissing) return c;
    const int b = materialFromTxmt(baseMaterial, false);
    if (b < 0) return -1;
    Material m = scene.materials[static_cast<std::size_t>(b)];
    m.name = key;
    // The base's own texture name is needed to place it between the two lists. Without a recorded
    // name neither list is applied, and the result is a renamed copy of the base.
    const auto baseTexture = materialBaseTextures.find(lowercase(baseMaterial));
    if (baseTexture != materialBaseTextures.end()) {
        std::vector<TextureLayer> layers;
        for (const auto& t : below) layers.push_back({t, std::string(), 255});
        layers.push_back({baseTexture->second, std::string(), 255});
        for (const auto& t : above) layers.push_back({t, std::string(), 255});
        const bool cut = skinLayers > 0 && m.skinMode != 1 && m.blendMode == 0;
        // Only layers from the lower list can count as skin. With two below, skinLayers 2 and one
        // above, indices 0 and 1 are kept, while the base texture at 2 and the upper layer at 3
        // are cut.
        const std::size_t kept = cut ? std::min(skinLayers, below.size()) : 0;
        if (const int c = compositeTexture(layers, kept); c >= 0) {
            m.texture = c;
            if (cut) m.skinMode = 2;
        }
    }
    return addMaterial(k, std::move(m));
}

int SceneBuilder::blendedTextureMaterial(const std::string& textureName, int order) {
    const std::string key = lowercase(textureName) + " blended " + std::to_string(order);
    if (const int c = cached(key); c != kMissing) return c;
    // The opaque picture has its own key, so it can't be mistaken for the same texture with its
    // alpha intact. The draw order isn't in it, so materials that differ only in order share one
    // picture.
    const std::string opaqueKey = "opaque|" + lowercase(textureName);
    int t = -1;
    if (const auto it = textureCache.find(opaqueKey); it != textureCache.end()) {
        t = it->second;
    } else if (auto picture = assets.image(textureName)) {
        for (std::size_t p = 3; p < picture->pixels.size(); p += 4) picture->pixels[p] = 255;
        // The smaller levels need the same alpha as the full picture, or the surface would turn
        // see-through wherever one of them is drawn.
        for (auto& level : picture->levels)
            for (std::size_t p = 3; p < level.size(); p += 4) level[p] = 255;
        t = addTexture(std::move(*picture));
        textureCache[opaqueKey] = t;
    }
    if (t < 0) return -1;
    Material m;
    m.name = textureName;
    m.texture = t;
    m.blendMode = 2;
    m.unlit = true;
    m.drawOrder = order;
    return addMaterial(key, std::move(m));
}

} // namespace ts2::scene

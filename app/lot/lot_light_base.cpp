/*
 * Gathers the part of a lot's lighting that stays the same through the day: rooms, wall styles
 * that let light pass, covering and terrain colours, shadow geometry, ground normals and a reduced
 * scene of light-map pictures and walls. Making a base runs in one pass in which later steps read
 * earlier results: the shadow inputs come before the open-ground flags and normals, which take
 * their size from them. Given a previous base, it copies the description and the colours instead
 * of reading them again, and keeps that base's covering store and pictures where they still fit.
 * The finished base is handed out as shared and const; only its covering store changes afterwards,
 * under that store's own mutex.
 */
#include "app/lot/lot_light_base.hpp"

#include "content/neighborhood.hpp"
#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "formats/scenegraph_material.hpp"
#include "scene/assets.hpp"
#include "scene/lit_ground.hpp"
#include "sim/rooms.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace app {

namespace log = ts2::log;
namespace scene = ts2::scene;

std::optional<ts2::content::CoveringColors::Colour> SharedCoverings::colourOf(bool wall, const std::string& name) {
    // Lights worked out on several threads share one store, whose look-ups fill its caches.
    const std::lock_guard lock(mutex);
    return colors.colourOf(wall, name);
}

namespace lot_light_detail {

namespace {

constexpr std::uint32_t kLotDescriptionType = 0x0BF999E7;
constexpr std::uint32_t kMaterialType = 0x49596978;
// The blend grid of paint i has the id base + i, so the paint at index 2 reads grid 23742.
constexpr std::uint32_t kBlendGridBase = 23740;
// The wall style with this id is kept out of the light-passing set even when its own flag says it
// doesn't block light.
constexpr std::uint32_t kAlwaysBlocking = 29;

// Finds the entry of the neighborhood package whose instance is the lot number taken from the
// package path. No number or no matching entry quietly gives a default description; a read error
// is logged and gives the same, so lighting goes on either way.
ts2::lotdesc::LotDescription readDescription(const std::filesystem::path& lotPackage) {
    const auto number = ts2::content::lotNumberOf(lotPackage);
    if (!number) return {};
    try {
        ts2::dbpf::Package package(
            ts2::content::neighborhoodPackagePath(ts2::content::neighborhoodFolderOfLot(lotPackage)));
        for (const auto& entry : package.entries)
            if (entry.key.type == kLotDescriptionType && entry.key.instance == std::uint32_t(*number))
                return ts2::lotdesc::readLotDescription(package.read(entry));
    } catch (const std::exception& e) {
        log::write(
            log::Level::warning,
            fmt::format("lot light: the lot's description can't be read, every room is lit fully: {}", e.what()));
    }
    return {};
}

// Up to three numbers, each optionally followed by a comma; none unless exactly three.
std::optional<std::array<float, 3>> diffuseCoefficients(const std::string& text) {
    std::array<float, 3> out{};
    std::size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        // Reached when only blanks follow a comma, which is accepted: "1, 1, 1, " still gives
        // three numbers.
        if (p == end) break;
        float v = 0;
        const auto [next, error] = std::from_chars(p, end, v);
        if (error != std::errc{}) return std::nullopt;
        // A fourth number rejects the whole text, and the test must stay before the write because
        // the array holds three.
        if (count == 3) return std::nullopt;
        out[count++] = v;
        p = next;
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        // Just one comma is skipped per number, so "1,,2" fails at the second comma, where no
        // number can be parsed.
        if (p < end && *p == ',') ++p;
    }
    if (count != 3) return std::nullopt;
    return out;
}

} // namespace

// Halves both sides while both exceed 8, then averages the small picture: 256 x 64 is read at 32 x
// 8. The stored red, green and blue are averaged as they are, from 0 to 1, and alpha is ignored.
std::optional<std::array<float, 3>> textureColour(scene::Assets& assets, const std::string& name) {
    auto size = assets.imageSize(name);
    if (!size) return std::nullopt;
    auto [w, h] = *size;
    while (w > 8 && h > 8) {
        w /= 2;
        h /= 2;
    }
    const auto image = assets.imageAtSize(name, w, h);
    // Fewer than four bytes is less than one pixel, and the mean below would divide by zero.
    if (!image || image->pixels.size() < 4) return std::nullopt;
    std::array<double, 3> sum{0, 0, 0};
    const std::size_t pixels = image->pixels.size() / 4;
    for (std::size_t i = 0; i < pixels; ++i)
        for (std::size_t c = 0; c < 3; ++c) sum[c] += image->pixels[4 * i + c] / 255.0;
    return std::array<float, 3>{float(sum[0] / double(pixels)), float(sum[1] / double(pixels)),
                                float(sum[2] / double(pixels))};
}

// Reads the material's definition, averages its base texture and scales the result by the diffuse
// coefficients. A missing or unreadable definition, or one without a usable texture, gives no
// colour.
std::optional<std::array<float, 3>> materialColour(scene::Assets& assets, const std::string& material) {
    const auto bytes = assets.readNamed(kMaterialType, material + "_txmt");
    if (!bytes) return std::nullopt;
    ts2::scenegraph::MaterialDefinition definition;
    try {
        definition = ts2::scenegraph::readMaterialDefinition(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto texture = definition.properties.find("stdMatBaseTextureName");
    if (texture == definition.properties.end()) return std::nullopt;
    auto colour = textureColour(assets, texture->second);
    if (!colour) return std::nullopt;
    // Coefficients that are absent or don't parse leave the texture's mean unscaled. The number
    // parser also accepts "inf" and "nan", hence the finite test: "0.5,1.2,nan" halves red, leaves
    // green as it is and makes blue 0.
    if (const auto coef = definition.properties.find("stdMatDiffCoef"); coef != definition.properties.end())
        if (const auto k = diffuseCoefficients(coef->second))
            for (std::size_t c = 0; c < 3; ++c)
                (*colour)[c] *= std::isfinite((*k)[c]) ? std::clamp((*k)[c], 0.0f, 1.0f) : 0.0f;
    return colour;
}

// `previous` is null for the first base of a lot and set when an edited lot's base is made again.
// The result is null when the scene has no light maps or the lot lacks the wall graphs needed for
// rooms, so callers must test it.
std::shared_ptr<const LotLightBase> makeBase(scene::Assets& assets, const scene::Scene& scene,
                                             const ts2::content::Lot& lot, const std::filesystem::path& lotPackage,
                                             const LotLightBase* previous) {
    auto base = std::make_shared<LotLightBase>();
    base->lot = lot;
    base->lotWithoutBasements = ts2::content::withoutBasementLevels(lot);
    const auto element = lot.wallGraphs.find(7);
    if (!scene.lotLightMaps || element == lot.wallGraphs.end() || !lot.wallGraph) return nullptr;
    base->lotPackage = lotPackage;

    base->description = previous ? previous->description : readDescription(lotPackage);

    for (const auto& [id, style] : assets.buildScripts.wallStyles)
        if (!style.blocksLight && id != kAlwaysBlocking) base->lightPassingWallTypes.insert(id);

    base->rooms = std::make_shared<const ts2::sim::RoomMap>(ts2::sim::buildRoomMap(element->second));
    // The function holds its own reference to the room map and so works even after the base is
    // gone. Clamping comes before the narrowing to 16 bits: -1 becomes 0, the value for outside,
    // and 40000 becomes 32767 instead of wrapping negative.
    base->roomAt = [rooms = base->rooms](int level, float x, float y) -> std::int16_t {
        // The room map takes the lighting's x as its first coordinate.
        return std::int16_t(std::clamp(rooms->roomAtPoint(level, x, y), 0, 32767));
    };

    // The covering store is passed on with its filled caches only while its package is unchanged
    // on disk; otherwise a new store is opened, and lights on the old base keep the old one
    // through their shared pointer.
    if (previous && previous->coverings && !previous->coverings->colors.packageChanged()) {
        base->coverings = previous->coverings;
    } else {
        // Four steps up from the lot's file: A/B/C/D/lot.package gives A, the folder that holds
        // Thumbnails.
        const auto saveFolder = lotPackage.parent_path().parent_path().parent_path().parent_path();
        base->coverings = std::make_shared<SharedCoverings>(saveFolder / "Thumbnails" / "BuildModeThumbnails.package");
    }

    const bool bounce = scene::bounceLight();
    if (previous) {
        base->floorColours = previous->floorColours;
        base->wallColours = previous->wallColours;
    } else if (bounce) {
        // Floor colours are keyed by the pattern's name, wall colours below by the resolved
        // material name; look-ups must use the matching key. Coverings whose colour can't be found
        // get no entry, so a look-up may miss.
        for (const auto& [id, entry] : lot.floorPatternMap) {
            if (entry.name.empty() || base->floorColours.contains(entry.name)) continue;
            if (const auto c = materialColour(assets, assets.coveringMaterial(entry.name, false)))
                base->floorColours.emplace(entry.name, *c);
        }
        for (const auto* map : {&lot.wallPatternMap, &lot.stagePatternMap})
            for (const auto& [id, entry] : *map) {
                const std::string material = entry.name.empty() ? "" : assets.coveringMaterial(entry.name, true);
                if (material.empty() || base->wallColours.contains(material)) continue;
                if (const auto c = materialColour(assets, material)) base->wallColours.emplace(material, *c);
            }
    }

    if (previous) {
        base->terrainColour = previous->terrainColour;
        base->tileColours = previous->tileColours;
        base->tileColoursWidth = previous->tileColoursWidth;
    } else if (bounce && lot.texturePaints && !lot.texturePaints->baseTexture.empty()) {
        base->terrainColour = textureColour(assets, lot.texturePaints->baseTexture);
        const auto floors = lot.levelGrids.find(0);
        if (base->terrainColour && floors != lot.levelGrids.end()) {
            const std::uint32_t I = floors->second.sizeX, J = floors->second.sizeY;
            // At most 65536 tiles, such as 256 x 256, get their own colour; the product is taken
            // in 64 bits so that it can't wrap before the test. Above that the tile list stays
            // empty and only the single terrain colour is there.
            if (std::uint64_t(I) * J <= 65536) {
                base->tileColoursWidth = std::int32_t(I);
                base->tileColours.assign(std::size_t(I) * J, *base->terrainColour);
                // Paints are laid one over another in list order, so the order matters: from 0.2,
                // a paint of 0.6 at weight 0.5 gives 0.4, and a next one of 0.8 at 0.25 gives 0.5.
                for (std::size_t i = 0; i < lot.texturePaints->paints.size(); ++i) {
                    const auto blend = textureColour(assets, lot.texturePaints->paints[i]);
                    const auto grid = lot.tileGrids.find(kBlendGridBase + std::uint32_t(i));
                    if (!blend || grid == lot.tileGrids.end()) continue;
                    for (std::uint32_t y = 0; y < J; ++y)
                        for (std::uint32_t x = 0; x < I; ++x) {
                            // The grid has four steps per tile, and the 5 x 5 samples include both
                            // borders, so neighbouring tiles share their edge samples. The full
                            // sum is 25 * 255 = 6375, which keeps the weight within 0 to 1: ten
                            // full samples give 2550 / 6375 = 0.4.
                            std::uint32_t sum = 0;
                            for (int dx = 0; dx <= 4; ++dx)
                                for (int dy = 0; dy <= 4; ++dy)
                                    sum += grid->second.byteAt(int(4 * x) + dx, int(4 * y) + dy);
                            const float w = float(sum) / 6375.0f;
                            auto& c = base->tileColours[std::size_t(y) * I + x];
                            for (std::size_t k = 0; k < 3; ++k) c[k] += ((*blend)[k] - c[k]) * w;
                        }
                }
            }
        }
    }

    // Failed look-ups are remembered as well, so each wall type is searched and measured at most
    // once.
    std::map<std::uint32_t, std::optional<float>> heights;
    const auto wallHeight = [&](std::uint32_t type) -> std::optional<float> {
        const auto found = heights.find(type);
        if (found != heights.end()) return found->second;
        std::optional<float> value;
        if (const auto* fence = assets.catalogEntry(type))
            value = scene::lotshadow::meshHeight(scene, fence->post, fence->rail);
        heights.emplace(type, value);
        return value;
    };
    base->shadowInputs = scene::lotshadow::fromLot(base->lot, wallHeight, assets.pagoda);
    // The height function owns a copy of the drawn ground, as the base can outlive the scene it
    // was made from. It has to be set before the ground normals are made from these inputs.
    if (!scene.drawnGround.heights.empty()) {
        auto drawn = std::make_shared<const scene::Scene::DrawnGround>(scene.drawnGround);
        base->shadowInputs.groundHeight = [drawn](float x, float y) { return scene::sampleHeight(*drawn, x, y); };
    }

    const auto& in = base->shadowInputs;
    if (in.width >= 1 && in.width <= 256 && in.height >= 1 && in.height <= 256) {
        const auto floors = lot.levelGrids.find(0);
        const int ground = lot.groundLevelIndex();
        // Tiles start open and are closed by a non-zero floor value in any of their four quarters.
        // With a width of 10, tile (3, 2) is entry 23. For a lot outside 1 to 256 tiles a side the
        // list stays empty.
        base->openGround.assign(std::size_t(in.width) * std::size_t(in.height), 1);
        if (floors != lot.levelGrids.end())
            for (int y = 0; y < in.height; ++y)
                for (int x = 0; x < in.width; ++x)
                    for (std::size_t q = 0; q < 4; ++q)
                        if (floors->second.contains(ground, x, y) && floors->second.u16At(ground, x, y, q) != 0) {
                            base->openGround[std::size_t(y) * std::size_t(in.width) + std::size_t(x)] = 0;
                            break;
                        }
    }

    // Normals from the shadow inputs are the fallback; those of the drawn terrain replace them
    // only when their tile counts match the lot's exactly.
    base->groundNormals = scene::lotGroundNormals(in);
    if (auto terrain = scene::terrainNormals(scene.drawnGround);
        terrain.tilesX == in.width && terrain.tilesY == in.height && !terrain.normals.empty())
        base->groundNormals = std::move(terrain);

    auto block = *scene.lotLightMaps;
    auto& pictures = base->scene.textures;
    // Copies one picture into the base's scene and renumbers its index: 12, 15, -1 become 0, 1,
    // -1, and an index out of range becomes -1. A previous base's picture of the same position and
    // size is preferred, because the shown scene's pictures are overwritten whenever a light is
    // put in. That match goes by position, so the order of the calls below must not change.
    const auto move = [&](std::int32_t& index) {
        if (index < 0 || std::size_t(index) >= scene.textures.size()) {
            index = -1;
            return;
        }
        const auto at = pictures.size();
        const scene::Image& own = scene.textures[std::size_t(index)];
        const scene::Image* kept =
            previous && at < previous->scene.textures.size() ? &previous->scene.textures[at] : nullptr;
        pictures.push_back(kept && kept->width == own.width && kept->height == own.height ? *kept : own);
        index = std::int32_t(at);
    };
    for (auto& i : block.levelTextures) move(i);
    for (auto& i : block.extraTextures) move(i);
    move(block.wallAtlas);
    move(block.extraTexture);
    move(block.texture);
    base->scene.lotLightMaps = std::move(block);
    base->scene.walls = scene.walls;
    return base;
}

} // namespace lot_light_detail
} // namespace app

/*
 * Builds a neighborhood's scene from its package: painted terrain with water and roads, lot
 * imposters, and the objects standing on it. One pass over the package collects the records; the
 * terrain record then sets the size of every map, and paint, roads and lots are added to a local
 * terrain. Once complete it is moved into the builder, and after that lot objects, plants,
 * decorations and bridges become instances. Missing pictures and unreadable lots are noted and
 * skipped, while a missing, tiny or oversized terrain throws. The returned stats carry the counts,
 * lot footprints and effect decorations a caller needs for later steps.
 */
#include "scene/neighborhood_scene.hpp"

#include "content/neighborhood.hpp"
#include "diagnostics/log.hpp"
#include "formats/lot_camera.hpp"
#include "formats/package.hpp"
#include "scene/imposter_cache.hpp"
#include "scene/incidence_paint.hpp"
#include "scene/lot_imposters.hpp"
#include "scene/lowercase.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <set>

namespace ts2::scene {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kTerrainType = 0xABCB5DA4;
constexpr std::uint32_t kCameraType = 0xEC44BDDC;
constexpr std::uint32_t kObjectsType = 0xABD0DC63;
constexpr std::uint32_t kLotDescriptionType = 0x0BF999E7;
// Distance between neighbouring height points. Lot positions and sizes count in these tiles, roads
// and objects in plain units.
constexpr float kTileSize = 10.0f;
constexpr float kDegrees = 3.1415927f / 180.0f;

// A given seed makes the choice of paint variants repeatable; without one it differs from load to
// load.
std::uint32_t randomSeed(std::optional<std::uint32_t> seed) {
    if (seed) return *seed;
    std::random_device device;
    return device();
}

// Round half away from zero, as the road cells are found.
long roundAway(double v) { return std::lround(v); }

// The first picture of a list sets the size, and later ones are brought to it so that all pictures
// in the list match.
Image resampledTo(const Image& picture, const std::shared_ptr<const std::vector<Image>>& list) {
    if (!list || list->empty()) return picture;
    const Image& first = list->front();
    if (first.width == picture.width && first.height == picture.height) return picture;
    return resampleNearest(picture, first.width, first.height);
}

} // namespace

// Steps a linear congruential generator and returns a number from 0 to n - 1. The state keeps the
// low 32 bits of x, while the result uses bits 16 to 47, scaled by multiplying instead of by a
// remainder: a high part of 0x80000000 with n at 256 gives 128.
std::uint32_t nextRandom(std::uint32_t& state, std::uint32_t n) {
    const std::uint64_t x = std::uint64_t(state) * 1103515245ull + 12345ull;
    state = static_cast<std::uint32_t>(x);
    const std::uint64_t high = static_cast<std::uint32_t>(x >> 16);
    return static_cast<std::uint32_t>((high * n) >> 32);
}

// Copies the highest set bit into all lower ones and adds 1. The result is strictly above v: 127
// gives 128 but 128 gives 256, and 0 gives 1. With the top bit set it would wrap to 0.
std::uint32_t powerOfTwoAbove(std::uint32_t v) {
    for (int s : {16, 8, 4, 2, 1}) v |= v >> s;
    return v + 1;
}

// Each target pixel takes the source pixel at the same share of the way, rounded down: going from
// 4 columns to 2 keeps columns 0 and 2. A picture without pixels gives a zeroed one of the wanted
// size.
Image resampleNearest(const Image& picture, std::uint32_t width, std::uint32_t height) {
    Image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(std::size_t(width) * height * 4);
    if (!picture.hasPixels()) return out;
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c) {
            const std::size_t sr = std::size_t(r) * picture.height / height,
                              sc = std::size_t(c) * picture.width / width;
            std::copy_n(picture.pixels.begin() + std::ptrdiff_t((sr * picture.width + sc) * 4), 4,
                        out.pixels.begin() + std::ptrdiff_t((std::size_t(r) * width + c) * 4));
        }
    return out;
}

fs::path neighborhoodLotPackage(const fs::path& folder, std::uint32_t lot) {
    fs::path normal = folder.lexically_normal();
    // A folder written with a slash at its end has an empty last name, so the step up finds the
    // real one: N001/ with lot 5 gives N001/Lots/N001_Lot5.package.
    if (normal.filename().empty()) normal = normal.parent_path();
    return normal / "Lots" / (normal.filename().string() + "_Lot" + std::to_string(lot) + ".package");
}

// Works out what a lot covers on the map. The heights and the plumbob's place come from the lot's
// elevation here; addNeighborhood raises them when the lot's imposter turns out higher.
LotFootprint lotFootprint(const lotdesc::LotDescription& d) {
    LotFootprint f;
    f.lotId = d.lotNumber;
    const int q = lotQuarterTurns(d);
    // An odd number of quarter turns swaps the sides: a lot 2 wide and 3 deep, turned once, covers
    // 3 by 2 tiles.
    const float w = static_cast<float>(q % 2 ? d.depth : d.width), dd = static_cast<float>(q % 2 ? d.width : d.depth);
    const auto origin = lotOrigin(d);
    f.placement =
        Transform::fromPositionYaw(origin[0], origin[1], d.elevation, static_cast<float>(-q * std::numbers::pi / 2));
    const float x = static_cast<float>(d.x), y = static_cast<float>(d.y);
    f.bounds = {kTileSize * x, kTileSize * y, kTileSize * (x + w), kTileSize * (y + dd)};
    f.baseHeight = f.topHeight = d.elevation;
    f.groundTexture = d.thirdText;
    if (d.flags & 0x80) f.rotation = d.creationOrientation;
    // Each set bit among the lowest four takes one edge in by a tile, so that the plumbob stands
    // over the middle of what remains. The bits count sides of the unturned lot, hence the added
    // quarter turns. The bounds above keep the full size.
    float a = x, b = y, c = x + w, e = y + dd;
    for (int i = 0; i < 4; ++i) {
        if (!(d.lotByte2 & (1u << i))) continue;
        switch ((q + i) % 4) {
        case 0: a += 1; break;
        case 1: e -= 1; break;
        case 2: c -= 1; break;
        default: b += 1; break;
        }
    }
    // Five times the sum of two edges is their middle in units. A lot from tile 4 to 7 has it at
    // 55; with the left edge taken in by one, 5 and 7 give 60.
    f.plumbobPlace = {5 * (a + c), 5 * (b + e), d.elevation + 2.0f};
    if (d.lotType == 9) f.linkedLot = d.word18;
    if (d.lotType == 8) {
        std::vector<std::uint32_t> units;
        for (const auto& entry : d.entries) units.push_back(entry[0]);
        f.units = std::move(units);
    }
    return f;
}

// Adds a model for each entry the catalog knows and returns how many instances were made. Entries
// without a catalog record or model name are passed over silently.
std::size_t placeNeighborhoodObjects(const content::NeighborhoodObjects& catalog, NeighborhoodSceneStats& stats,
                                     SceneBuilder& builder, const std::vector<nhoodobjects::PlacedItem>& entries,
                                     bool decorations) {
    std::size_t made = 0;
    for (const auto& e : entries) {
        const auto found = catalog.find(e.objectId);
        if (found == catalog.end() || found->second.modelName.empty()) continue;
        if (!std::isfinite(e.angle) || !std::isfinite(e.x) || !std::isfinite(e.y) || !std::isfinite(e.z)) {
            log::warnOnce("neighborhood: a plant or decoration with a broken place is left out", __FILE__, __LINE__);
            continue;
        }
        const std::string& model = found->second.modelName;
        // Recorded before the model is added, so the effect is kept even when the model can't be
        // placed. The angle stays in degrees here, while the instance below gets radians.
        if (decorations && found->second.sort == "effects")
            stats.effectDecorations.push_back({model, e.x, e.y, e.z, e.angle});
        const int mesh = builder.modelMeshWithMaterials(model, {}, nullptr, nullptr, false);
        Instance* instance =
            builder.addInstance(mesh, model, Transform::fromPositionYaw(e.x, e.y, e.z, e.angle * kDegrees), 0, 0);
        if (!instance) continue;
        const std::array<float, 4> tint{std::bit_cast<float>(e.look[0]), std::bit_cast<float>(e.look[1]),
                                        std::bit_cast<float>(e.look[2]), std::bit_cast<float>(e.look[3])};
        // An entry without a look (all zero) would draw its model invisible: it keeps no tint.
        if (std::any_of(e.look.begin(), e.look.end(), [](std::uint32_t w) { return w != 0; })) instance->tint = tint;
        ++made;
    }
    return made;
}

// Bridge pieces carry a full rotation, unlike plants and decorations, which only turn about the
// vertical. Returns the number of pieces placed.
std::size_t placeNeighborhoodBridges(SceneBuilder& builder, const std::vector<nhoodobjects::BridgePiece>& pieces) {
    std::size_t made = 0;
    for (const auto& piece : pieces) {
        const auto& q = piece.rotation;
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const std::array<float, 3> position{std::bit_cast<float>(piece.road.head[0]),
                                            std::bit_cast<float>(piece.road.head[1]),
                                            std::bit_cast<float>(piece.road.head[2])};
        // The rotation must be a quaternion of length 1 within 0.01; any other length would
        // stretch or shrink the piece.
        if (!std::isfinite(length) || std::fabs(length - 1.0f) > 0.01f ||
            !std::all_of(position.begin(), position.end(), [](float f) { return std::isfinite(f); })) {
            log::warnOnce("neighborhood: a bridge piece with a broken place is left out", __FILE__, __LINE__);
            continue;
        }
        // The model number as at least four hex digits names the model: 0x1f gives 001f-bridge.
        const std::string name = fmt::format("{:04x}-bridge", piece.model);
        const int mesh = builder.modelMeshWithMaterials(name, {}, nullptr, nullptr, false);
        if (mesh < 0) {
            log::warnOnce("neighborhood: bridge piece " + name + " is missing", __FILE__, __LINE__);
            continue;
        }
        if (builder.addInstance(mesh, name, Transform::fromPositionRotation(position, q), 0, 0)) ++made;
    }
    return made;
}

// The builder's terrain and decal terrain are set only after every lot has been handled, so an
// exception thrown before then leaves both as they were.
NeighborhoodSceneStats addNeighborhood(SceneBuilder& builder, const fs::path& folder,
                                       const content::TerrainTunables& tunables, const TerrainLight& light,
                                       const std::map<std::string, std::string>& roadMaterials, float imposterZOffset,
                                       const content::NeighborhoodObjects& catalog, std::optional<std::uint32_t> seed,
                                       const fs::path& imposterCacheFolder) {
    Assets& assets = builder.assets;
    dbpf::Package package(content::neighborhoodPackagePath(folder));
    std::optional<nhoodterrain::NeighborhoodTerrain> record;
    std::optional<std::array<float, 5>> savedCamera;
    bool cameraRead = false;
    nhoodobjects::NeighborhoodObjects objects;
    std::vector<lotdesc::LotDescription> descriptions;
    for (const auto& entry : package.entries) {
        switch (entry.key.type) {
        case kTerrainType:
            // The first terrain record counts; later ones are not even read.
            if (!record) record = nhoodterrain::readNeighborhoodTerrain(package.read(entry));
            break;
        case kCameraType:
            // The flag is set only by a record that could be read, so after a failed one the next
            // is tried.
            if (!cameraRead) {
                if (const auto c = lotrecords::readNeighborhoodCamera(package.read(entry))) {
                    savedCamera = std::array<float, 5>{c->distance, c->yaw, c->target[0], c->target[1], c->target[2]};
                    cameraRead = true;
                }
            }
            break;
        // Here a later record replaces an earlier one.
        case kObjectsType: objects = nhoodobjects::readNeighborhoodObjects(package.read(entry)); break;
        // Caught for each record, so one unreadable lot description costs only its own lot.
        case kLotDescriptionType: try { descriptions.push_back(lotdesc::readLotDescription(package.read(entry)));
            } catch (const std::exception& e) {
                assets.note(std::string("lot description: ") + e.what());
            }
            break;
        default: break;
        }
    }
    // Two points a side are the least that make a tile. The sizes below subtract 1 from unsigned
    // numbers, which would wrap around for an empty terrain.
    if (!record || record->width < 2 || record->height < 2) throw std::runtime_error("the neighborhood has no terrain");
    if (record->width > kLargestNeighborhoodSide || record->height > kLargestNeighborhoodSide)
        throw std::runtime_error("the neighborhood's terrain is too large");

    NeighborhoodSceneStats stats;
    stats.sizeX = record->head[1];
    stats.sizeY = record->head[2];
    stats.seaLevel = std::bit_cast<float>(record->head[3]);
    // The sea level is compared with every height further down, which would be meaningless with
    // NaN.
    if (!std::isfinite(stats.seaLevel)) stats.seaLevel = 0;
    stats.terrainType = record->typeName;
    stats.savedCamera = savedCamera;
    stats.imposterZOffset = imposterZOffset;
    stats.lotCount = descriptions.size();

    const std::uint32_t columns = record->width, rows = record->height;
    // One byte per tile, so each row is one shorter than a row of height points.
    std::vector<std::uint8_t> roadCells(std::size_t(columns - 1) * (rows - 1), 0);
    for (const auto& road : objects.roads) {
        // Places are divided by the tile size and rounded: 34 falls in tile 3, 35 in tile 4. Roads
        // outside the map mark no tile.
        const long x = roundAway(double(road.place[0]) / 10.0), y = roundAway(double(road.place[1]) / 10.0);
        if (x >= 0 && y >= 0 && x < long(columns - 1) && y < long(rows - 1))
            roadCells[std::size_t(y) * (columns - 1) + std::size_t(x)] = 1;
    }

    PaintTerrain source;
    source.grid = {columns, rows, record->heights, kTileSize};
    source.waterLevel = stats.seaLevel;
    source.type = record->typeName;
    // Needs the road tiles marked above, and also yields the normals that shading uses later.
    const PaintWeights paint = paintWeights(source, tunables, kTileSize, roadCells, {});

    PaintedTerrain t;
    t.width = columns;
    t.height = rows;
    t.cellSize = kTileSize;
    t.heights = record->heights;
    t.normals = paint.normals;
    t.imposterZOffset = imposterZOffset;
    t.lotLift = imposterZOffset;
    // The argument is the highest point index and the result is strictly above it, so every height
    // point has its own pixel: 100 points give 128, 129 points give 256.
    t.paintMapSize = powerOfTwoAbove(std::max(columns, rows) - 1);

    // Paint layers: one per paint type in use, in increasing type order.
    std::set<std::uint8_t> used;
    // A point has up to three paints, and an id of 0 ends its list early.
    for (const auto& l : paint.layers)
        for (std::size_t k = 0; k < 3 && l.ids[k] != 0; ++k) used.insert(l.ids[k]);
    const std::vector<std::uint8_t> types(used.begin(), used.end());
    const std::size_t side = t.paintMapSize;
    // One square map per paint type, laid one after another. Pixels beyond the terrain's own
    // points stay 0.
    t.paintWeights.assign(types.size() * side * side, 0);
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < columns; ++x) {
            const auto& l = paint.layers[std::size_t(y) * columns + x];
            for (std::size_t k = 0; k < 3 && l.ids[k] != 0; ++k) {
                // The search always hits, because the sorted types were collected from these same
                // points.
                const auto layer = std::size_t(std::lower_bound(types.begin(), types.end(), l.ids[k]) - types.begin());
                t.paintWeights[layer * side * side + x + std::size_t(y) * side] =
                    static_cast<std::uint8_t>(l.weights[k]);
            }
        }
    // For each paint type, the indices of its pictures in the shared texture list. A type without
    // a record or picture stays empty.
    std::vector<std::vector<std::uint32_t>> variantsOf(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        const auto info = tunables.paints.find(types[i]);
        if (info == tunables.paints.end()) continue;
        const int n = std::max(1, info->second.variants);
        for (int v = 0; v < n; ++v) {
            // Numbered names are used only from two variants on, ending in -00, -01 and so on; a
            // single variant goes by the bare texture name.
            const std::string name = n >= 2 ? fmt::format("{}-{:02d}", info->second.texture, v) : info->second.texture;
            if (t.paintTextures && t.paintTextures->size() >= kMostPaintTextures) {
                assets.note("too many neighborhood paint textures, skipped: " + name);
                break;
            }
            // A missing variant is left out of the choice, and the type goes on with those that
            // were found.
            auto picture = assets.image(name);
            if (!picture) {
                assets.note("neighborhood paint texture missing: " + name);
                continue;
            }
            variantsOf[i].push_back(
                PaintedTerrain::appendImage(t.paintTextures, resampledTo(*picture, t.paintTextures)));
        }
    }

    // The side of a variant cell in tiles; anything below 2 means every tile has its own pick.
    const std::uint32_t g = tunables.textureVariantGridSize < 2 ? 1u : std::uint32_t(tunables.textureVariantGridSize);
    t.variantCellSize = g;
    // Tiles divided by the cell size, rounded up so that the last, partly filled cell counts: 129
    // points and cells of 5 give 132 / 5, which is 26.
    t.variantMapWidth = (g + columns - 2) / g;
    t.variantMapHeight = (g + rows - 2) / g;
    std::uint32_t state = randomSeed(seed);
    const std::size_t cells = std::size_t(t.variantMapWidth) * t.variantMapHeight;
    std::vector<std::uint32_t> picks(cells);
    // One pick per cell, drawn before the types are looked at and shared by all of them, so a
    // missing picture doesn't shift the random sequence. The remainder then selects: a pick of 200
    // among 3 variants is variant 2.
    for (auto& p : picks) p = nextRandom(state, 256);
    t.variantLayers.assign(types.size() * cells, 0);
    for (std::size_t i = 0; i < types.size(); ++i)
        for (std::size_t c = 0; c < cells; ++c)
            if (!variantsOf[i].empty())
                t.variantLayers[i * cells + c] =
                    static_cast<std::uint8_t>(variantsOf[i][picks[c] % variantsOf[i].size()]);

    t.lightMap = shadeTerrain(columns, rows, t.heights, t.normals, kTileSize, light.shading);

    t.waterLevel = stats.seaLevel;
    t.waterCells.assign(std::size_t(columns - 1) * (rows - 1), 0);
    for (std::uint32_t y = 0; y + 1 < rows; ++y)
        for (std::uint32_t x = 0; x + 1 < columns; ++x) {
            const auto h = [&](std::uint32_t cx, std::uint32_t cy) {
                return t.heights[std::size_t(cy) * columns + cx];
            };
            // A tile holds water as soon as one of its four corners lies below the sea level; a
            // corner exactly at that level counts as dry.
            if (stats.seaLevel > h(x, y) || stats.seaLevel > h(x + 1, y) || stats.seaLevel > h(x + 1, y + 1) ||
                stats.seaLevel > h(x, y + 1))
                t.waterCells[std::size_t(y) * (columns - 1) + x] = 1;
        }
    if (auto water = assets.image("neighborhood-water-1")) t.waterTexture = std::move(*water);
    if (auto gradient = assets.image("neighborhood-underwater-gradient")) t.underwaterGradient = std::move(*gradient);
    t.skyFaces = assets.environmentCube("neighborhood-sky2-envcube");

    // Keeps the layer for each road type. An empty value remembers a missing picture, so that it
    // is looked for and noted only once.
    std::map<std::uint32_t, std::optional<std::uint32_t>> roadTextures;
    for (const auto& road : objects.roads) {
        auto cached = roadTextures.find(road.roadType);
        if (cached == roadTextures.end()) {
            const std::string material = fmt::format("neighborhood-roads-{}-{:08x}", record->typeName, road.roadType);
            std::optional<Image> picture;
            auto texture = roadMaterials.find(material);
            // The name is tried as written first and in lower case after that.
            if (texture == roadMaterials.end()) texture = roadMaterials.find(lowercase(material));
            if (texture != roadMaterials.end()) picture = assets.image(texture->second);
            if (!picture) {
                assets.note("neighborhood road texture missing for " + material);
                cached = roadTextures.emplace(road.roadType, std::nullopt).first;
            } else {
                cached = roadTextures
                             .emplace(road.roadType, PaintedTerrain::appendImage(t.roadTextures,
                                                                                 resampledTo(*picture, t.roadTextures)))
                             .first;
            }
        }
        // A road without a picture isn't drawn, though its tile was already marked as road for the
        // painting.
        if (!cached->second) continue;
        RoadQuad quad;
        quad.corners = road.corners;
        quad.layer = *cached->second;
        quad.roadType = road.roadType;
        t.roads.push_back(quad);
    }

    std::vector<ImposterObject> lotObjects;
    // Runs parallel to lotObjects and holds the number of the lot each object came from.
    std::vector<std::uint32_t> objectLots;
    for (const auto& d : descriptions) {
        LotFootprint f = lotFootprint(d);
        const fs::path lotPath = neighborhoodLotPackage(folder, d.lotNumber);
        bool regular = false;
        // Lots with this flag are never looked up on disk and keep only their footprint.
        if ((d.flags & 0x10) == 0) {
            std::error_code error;
            const fs::file_status status = fs::status(lotPath, error);
            // A package that doesn't exist is normal and leaves the lot without a picture. Any
            // other error, such as denied access, ends the whole load, since this stands outside
            // the try block.
            if (error && error != std::errc::no_such_file_or_directory)
                throw fs::filesystem_error("status", lotPath, error);
            regular = fs::is_regular_file(status);
        }
        if (regular) f.hasLot = 1;
        if (regular) {
            // Remembered so that a lot failing halfway can have its placements and objects cut off
            // again.
            const std::size_t meshesBefore = t.imposterPlacements.size(), objectsBefore = lotObjects.size();
            try {
                std::optional<ImposterPictures> pictures;
                bool cached = false;
                // Cached pictures are looked up only when a cache folder is given and the
                // package's stamp can be had; without them addLotImposter gets a null pointer.
                if (!imposterCacheFolder.empty())
                    if (const auto stamp = fileStamp(lotPath)) {
                        pictures = readImposterCache(imposterCachePath(imposterCacheFolder, lotPath), *stamp);
                        cached = pictures.has_value();
                    }
                // Stays infinite if no height is reported, and the footprint then keeps the lot's
                // elevation.
                float highest = -INFINITY;
                std::vector<std::string> warnings;
                const bool added = addLotImposter(t, lotPath, d, imposterZOffset, warnings, &highest,
                                                  pictures ? &*pictures : nullptr, &lotObjects);
                for (auto& w : warnings) assets.note(std::move(w));
                if (added) {
                    ++stats.lotsShown;
                    stats.shownLots.push_back({d, lotPath, cached});
                    f.hasImposter = true;
                    // Fills only the entries added by this lot: two objects from lot 1 and three
                    // from lot 2 give 1, 1, 2, 2, 2.
                    objectLots.resize(lotObjects.size(), d.lotNumber);
                    if (std::isfinite(highest)) {
                        f.topHeight = highest;
                        f.plumbobPlace[2] = highest + 2.0f;
                    }
                }
            } catch (const std::exception& e) {
                assets.note(lotPath.filename().string() + ": " + e.what());
                t.imposterPlacements.resize(meshesBefore);
                lotObjects.resize(objectsBefore);
            }
        }
        // Every description gets its footprint here, also when its package is absent or failed to
        // load.
        stats.lots.push_back(std::move(f));
    }

    auto grid = std::make_shared<HeightGrid>();
    grid->width = columns;
    grid->height = rows;
    // The heights must be copied before the terrain is moved into the scene below, which would
    // leave them empty.
    grid->heights = t.heights;
    grid->cellSize = kTileSize;
    builder.scene.terrain = std::move(t);
    builder.decalTerrain = std::move(grid);

    stats.lotInstanceCount = lotObjects.size();
    for (std::size_t i = 0; i < lotObjects.size(); ++i) {
        const auto& o = lotObjects[i];
        const int mesh = builder.modelMeshWithMaterials(o.name, o.designModes, nullptr, nullptr, false);
        if (Instance* instance = builder.addInstance(mesh, o.name, o.placement, 0, 0)) {
            // Despite the field's name this is the lot's number, not its position in a list.
            instance->lotIndex = static_cast<std::int32_t>(objectLots[i]);
            ++stats.lotInstancesPlaced;
        }
    }
    builder.neighborhoodScene = true;

    stats.plantCount = objects.plants.size();
    stats.plantsPlaced = placeNeighborhoodObjects(catalog, stats, builder, objects.plants, false);
    stats.decorationCount = objects.decorations.size();
    // Only decorations are asked for effects, so plants never add to effectDecorations.
    stats.decorationsPlaced = placeNeighborhoodObjects(catalog, stats, builder, objects.decorations, true);
    stats.bridgesPlaced = placeNeighborhoodBridges(builder, objects.bridges);
    return stats;
}

} // namespace ts2::scene

// orvane-lot-light: lights one lot of a save folder for a lighting environment of the install and
// prints what the lot lighting worked out: the lamps and their area lights, the portal records and
// lights of doors and windows, each level's light grid, each room's light from six directions with
// its object lighting, and whether every pass finished. With --png, each level's floor light is
// written as a picture of 8 texels a tile; with --maps, the lot's scene is built and lit as the
// game lights it and its light maps are written as pictures, with --threads N lit N times at once
// on N threads, each light's pictures in a folder of its own.

#include "app/lot/lot_light.hpp"
#include "content/lot.hpp"
#include "content/lot_reader.hpp"
#include "platform/command_line.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/floor_light.hpp"
#include "scene/lot_light_objects.hpp"
#include "scene/lot_lighting.hpp"
#include "scene/lot_lighting_settings.hpp"
#include "scene/lot_scene.hpp"
#include "sim/rooms.hpp"

#include <fmt/format.h>

#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace ts2;
using scene::lotlighting::Color;

// Picture texels along each side of a tile: a grid 64 tiles wide gives a picture 512 texels wide.
constexpr int kTexelsPerTile = 8;

std::string colour(const Color& c) { return fmt::format("({:.4f}, {:.4f}, {:.4f})", c[0], c[1], c[2]); }
// The unnamed int carries nothing; callers pass 0 to pick this overload for plain float triples
// such as a lamp's position, which are copied into a Color and printed by the overload above.
std::string colour(const std::array<float, 3>& c, int) { return colour(Color{c[0], c[1], c[2]}); }

// Samples the grid once per texel into tightly packed RGB rows, top row first from y = 0. The
// folder must already exist; a failed write throws and leaves an earlier picture under the final
// name untouched.
void writeFloorPicture(const scene::LightGrid& grid, const std::filesystem::path& path) {
    const int w = grid.width * kTexelsPerTile, h = grid.height * kTexelsPerTile;
    std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The half texel moves each sample to its texel's centre: in the first tile, texel 0
            // samples at 0.0625 and texel 7 at 0.9375, so no sample falls on a tile border.
            const auto light =
                scene::sampleFloorLight(grid, (float(x) + 0.5f) / kTexelsPerTile, (float(y) + 0.5f) / kTexelsPerTile);
            for (std::size_t ch = 0; ch < 3; ++ch) {
                // Light is halved to leave room above 1: 1.0 is stored as 128, and 2.0 or more as
                // 255. Negative light becomes 0. NaN would pass through clamp and has no defined
                // result in lround, so values that aren't finite are written as black.
                const float v = std::isfinite(light[ch]) ? std::clamp(light[ch] * 0.5f, 0.0f, 1.0f) : 0.0f;
                rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + ch] = std::uint8_t(std::lround(v * 255));
            }
        }
    // The picture is written beside its target and renamed once complete, so the final name never
    // holds a half-written file. Staying in the same folder keeps the rename within one file
    // system.
    const std::string temporary = path.string() + ".tmp";
    if (!stbi_write_png(temporary.c_str(), w, h, 3, rgb.data(), w * 3))
        throw std::runtime_error("can't write " + path.string());
    std::filesystem::rename(temporary, path);
    fmt::print("wrote {}\n", path.string());
}

// An image without pixels is passed over without an error, so a missing file can simply mean there
// was nothing to write. The pixels must be RGBA with 4 bytes each and no padding between rows.
void writePicture(const scene::Image& image, const std::filesystem::path& path) {
    if (!image.hasPixels()) return;
    const std::string temporary = path.string() + ".tmp";
    if (!stbi_write_png(temporary.c_str(), int(image.width), int(image.height), 4, image.pixels.data(),
                        int(image.width) * 4))
        throw std::runtime_error("can't write " + path.string());
    std::filesystem::rename(temporary, path);
}

// The lot's scene lit as the game's lot job lights it; its light maps written into the folder.
void writeLightMaps(scene::Assets& assets, const content::Lot& lot, const std::string& lotPath,
                    const std::string& environment, const std::filesystem::path& folder) {
    // The builder owns the scene that gets lit and read below, so it has to live until the last
    // picture is written.
    scene::SceneBuilder builder(assets);
    scene::lotscene::buildLotScene(builder, lot, lotPath, false);
    // Lighting works on the finished scene, so it follows buildLotScene. A false result throws
    // here, before lotLightMaps is dereferenced below.
    if (!app::lightLot(assets, builder.scene, lot, lotPath, environment, true))
        throw std::runtime_error("the lot's scene can't be lit");
    const scene::Scene& s = builder.scene;
    const auto& block = *s.lotLightMaps;
    std::filesystem::create_directories(folder);
    // An index for which textureAt gives no image is skipped, so the set of files can differ from
    // lot to lot.
    const auto write = [&](std::int32_t index, const std::string& name) {
        if (const auto* image = s.textureAt(index)) writePicture(*image, folder / (name + ".png"));
    };
    for (std::size_t i = 0; i < block.levelTextures.size(); ++i) {
        // Textures are stored from the lowest level up, so the position is offset by firstLevel:
        // with a firstLevel of -1, the first two files are floor-1.png and floor0.png.
        const int level = block.firstLevel + int(i);
        write(block.levelTextures[i], fmt::format("floor{}", level));
        if (i < block.extraTextures.size()) write(block.extraTextures[i], fmt::format("floor{}-incidence", level));
    }
    write(block.wallAtlas, "walls");
    write(block.extraTexture, "walls-incidence");
    write(block.texture, "margin");
}

} // namespace

// Works in one pass: find the environment's settings, gather lamps and portals from the lot,
// compute the lighting, print it, then write the pictures asked for. The --maps branch doesn't
// reuse the computed result; writeLightMaps builds and lights a scene from the lot again.
int main(int argc, char** argv) {
    platform::CommandLine command("orvane-lot-light",
                                  "orvane-lot-light INSTALL LOT [--env NAME] [--png DIR] [--maps DIR [--threads N]]",
                                  "Lights a lot for a lighting environment and prints its light.");
    std::string installText, lotText, environment = "day", pngText, mapsText;
    int threads = 1;
    command.requireFolder(command.app().add_option("INSTALL", installText, "The install folder")->required(),
                          "install");
    command.app().add_option("LOT", lotText, "The lot package")->required();
    command.app().add_option("--env", environment, "The lighting environment (default day)");
    command.app().add_option("--png", pngText, "A folder for each level's floor light picture");
    command.app().add_option("--maps", mapsText, "A folder for the lit lot scene's light-map pictures");
    command.app()
        .add_option("--threads", threads, "Light the lot's scene this many times at once (with --maps)")
        ->check(CLI::Range(1, 64));
    if (const auto end = command.parse(argc, argv)) return *end;
    try {
        scene::Assets assets(installText);
        const content::Lot lot = content::readLot(lotText);
        std::string stateName;
        // stateOf also fills stateName, and that name, not the text typed by the user, is used
        // from here on for the settings, the printout and the light maps.
        const auto* state = assets.lighting.stateOf(environment, &stateName);
        if (!state) {
            fmt::print(stderr, "orvane-lot-light: the lighting has no environment {}\n", environment);
            return 1;
        }
        const auto settings = scene::lotlighting::readSettings(assets.lighting, stateName);
        if (!settings) throw std::runtime_error("no settings for " + stateName);
        fmt::print("environment {}\n", stateName);

        // The room map names a point (y, x) with its y along the grids' first coordinate, the
        // lighting's x; its quarters run the other way round.
        const sim::RoomMap rooms = lot.wallGraph ? sim::buildRoomMap(*lot.wallGraph) : sim::RoomMap{};
        // Rooms are narrowed to 16 bits, so the value is clamped first: a negative room becomes 0
        // and one above 32767 becomes 32767 instead of wrapping to a negative number. The room map
        // is captured by reference and must outlive the queries and inputs that hold this
        // function.
        const auto roomAt = [&rooms](std::int32_t level, float x, float y) -> std::int16_t {
            return std::int16_t(std::clamp(rooms.roomAtPoint(level, x, y), 0, 32767));
        };
        scene::lotlightobjects::Queries queries;
        queries.roomAt = roomAt;
        // Gathering comes before the inputs are filled, because its sources and portals are what
        // compute works from; the lamps are only printed.
        const auto found = scene::lotlightobjects::gather(assets, lot, lotText, *state, queries);

        scene::lotlighting::Inputs inputs;
        // The inputs keep a pointer to the lot, which therefore has to stay alive through compute.
        inputs.lot = &lot;
        inputs.lights = found.sources;
        inputs.portals = found.portals;
        inputs.roomAt = roomAt;
        // Subtracting from 3 reverses the quarters: 0 asks the room map for 3, and 1 asks for 2.
        // Without it, a tile split between rooms would take its light from the wrong side.
        inputs.quarterRoom = [&rooms](std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t quarter) {
            return std::int16_t(std::clamp(rooms.roomAt(level, x, y, 3 - quarter), 0, 32767));
        };
        // This is the highest room id plus one, not the number of rooms: ids 0, 1 and 5 give 6, so
        // each id can serve as an index. The cap at 32766 keeps the count within 16 bits, and a
        // lot without rooms still gets one.
        inputs.roomCount = rooms.rooms.empty() ? 1 : std::min(rooms.rooms.rbegin()->first, 32766) + 1;
        const auto result = scene::lotlighting::compute(inputs, *settings);

        fmt::print("{} lamps\n", found.lamps.size());
        for (const auto& lamp : found.lamps)
            fmt::print("  lamp room {} at {} colour {} falloff {:.4f}{}\n", lamp.room, colour(lamp.position, 0),
                       colour(lamp.color, 0), lamp.falloff,
                       lamp.spot ? fmt::format(" spot {:.4f} {:.4f}", lamp.coneAngle, lamp.conePenumbra) : "");
        fmt::print("{} sources\n", found.sources.size());
        for (const auto& s : found.sources)
            fmt::print("  source level {} room {} colour {} area ({:.3f}, {:.3f}) to ({:.3f}, {:.3f})\n", s.level,
                       s.room, colour(s.color, 0), s.minX, s.minY, s.maxX, s.maxY);
        fmt::print("{} portal records\n", found.portals.size());
        for (const auto& p : found.portals)
            fmt::print("  portal {} from room {} to room {} level {} segment ({}, {}) to ({}, {}) normal ({}, {})\n",
                       p.window.door ? "door" : "window", p.fromRoom, p.window.toRoom, p.window.level,
                       p.window.segment[0], p.window.segment[1], p.window.segment[2], p.window.segment[3],
                       p.window.normal[0], p.window.normal[1]);
        fmt::print("{} portal lights\n", result.portalLights.size());
        for (const auto& p : result.portalLights)
            fmt::print("  portal light {} room {} share {:.4f} room light {} {} sources\n",
                       p.window.door ? "door" : "window", p.room, p.window.share, colour(p.light.roomLight),
                       p.light.sources.size());
        // The statistics cover used slots alone, so empty parts of the grid don't pull the mean
        // down: two used slots with red 0.2 and 0.6 give a red mean of 0.4 however many unused
        // ones lie around them.
        for (std::size_t i = 0; i < result.levels.size(); ++i) {
            const auto& grid = result.levels[i];
            std::size_t used = 0;
            Color sum{0, 0, 0};
            float brightest = 0;
            for (const auto& cell : grid.cells)
                for (const auto& slot : cell.slots) {
                    if (!slot.used) continue;
                    ++used;
                    for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += slot.light[ch];
                    // The brightest value is the largest single channel of a used slot, not the
                    // brightness of a whole colour.
                    brightest = std::max({brightest, slot.light[0], slot.light[1], slot.light[2]});
                }
            // A level without used slots divides by 1 and prints a mean of zero instead of NaN.
            const float n = used ? float(used) : 1.0f;
            fmt::print("level {} grid {} x {} used slots {} mean {} brightest {:.4f}\n", result.firstLevel + int(i),
                       grid.width, grid.height, used, colour({sum[0] / n, sum[1] / n, sum[2] / n}), brightest);
        }
        fmt::print("{} walls\n", result.wallRuns.walls.size());
        for (const auto& [id, room] : result.rooms) {
            fmt::print("room {} average {} unlit {:.4f}\n", id, colour(room.average), room.unlitAmount);
            // The labels are matched to room.faces by position, so their order has to follow the
            // order in which the lighting stores the faces.
            static constexpr const char* kFaces[6] = {"+x", "-x", "+y", "-y", "+z", "-z"};
            for (std::size_t f = 0; f < 6; ++f) fmt::print("  face {} {}\n", kFaces[f], colour(room.faces[f]));
            // Object lighting is optional per room; a room without it prints just its six faces.
            if (room.forObjects) {
                fmt::print("  objects ambient {} {} lights\n", colour(room.forObjects->ambient),
                           room.forObjects->lights.size());
                for (const auto& light : room.forObjects->lights)
                    fmt::print("    light {} towards {}\n", colour(light.color), colour(light.direction, 0));
            }
        }
        // An incomplete result is reported here but doesn't change the exit code, so a script has
        // to read this line.
        fmt::print("complete {}\n", result.complete ? "yes" : "no");
        if (!pngText.empty()) {
            std::filesystem::create_directories(pngText);
            for (std::size_t i = 0; i < result.levels.size(); ++i)
                if (result.levels[i].valid())
                    writeFloorPicture(result.levels[i], std::filesystem::path(pngText) /
                                                            fmt::format("level{}.png", result.firstLevel + int(i)));
        }
        if (!mapsText.empty()) {
            const std::filesystem::path maps(mapsText);
            // A single light reuses the assets loaded above and writes straight into the folder.
            // With --threads 3, the pictures go into its subfolders 1, 2 and 3, so no two threads
            // write the same file.
            if (threads == 1) {
                writeLightMaps(assets, lot, lotText, stateName, maps);
            } else {
                // Each light on assets of its own: reading models and looks fills the assets' caches,
                // as the game's lot job reads with assets it alone uses.
                std::vector<std::future<void>> lights;
                // The launch policy forces real threads; the default could defer the work until
                // get() and run the lights one after another. k is copied because the loop changes
                // it while tasks run. The rest is captured by reference, which holds because
                // futures from std::async wait for their task when destroyed, even if an exception
                // leaves this block.
                for (int k = 1; k <= threads; ++k)
                    lights.push_back(std::async(std::launch::async, [&, k] {
                        scene::Assets own(installText);
                        writeLightMaps(own, lot, lotText, stateName, maps / std::to_string(k));
                    }));
                // get() rethrows what a task threw, so a failure in one light ends in the handler
                // below with exit code 1.
                for (auto& light : lights) light.get();
            }
            fmt::print("wrote the light maps into {}\n", maps.string());
        }
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "orvane-lot-light: {}\n", e.what());
        return 1;
    }
}

// A lot package read into the lot model and lit: rooms from its walls, lamps spread over its
// levels and a window lamp on its first wall, then an incidence map of its ground's floor light.
// Whatever the lot holds, the lighting must end on its budgets without throwing.
#include "content/lot_reader.hpp"
#include "formats/package.hpp"
#include "scene/floor_light.hpp"
#include "scene/incidence_paint.hpp"
#include "scene/lot_lighting.hpp"
#include "sim/rooms.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>

// Turns the input into a lot, derives a room map from its walls and hands both, with made-up lamps
// and windows, to the lighting. The light of level 0 is then painted into a picture and reduced to
// an incidence map. Input the reader refuses ends the run early; from the lighting on nothing is
// caught, so an exception there is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2;
    std::unique_ptr<content::Lot> lot;
    try {
        dbpf::Package package(std::span(reinterpret_cast<const std::byte*>(data), size));
        lot = std::make_unique<content::Lot>(content::readLot(package));
    } catch (const std::exception&) {
        return 0;
    }
    sim::RoomMap rooms;
    try {
        // A throw here leaves the map empty, and the lot is lit all the same.
        if (lot->wallGraph) rooms = sim::buildRoomMap(*lot->wallGraph);
    } catch (const std::exception&) {}
    scene::lotlighting::Inputs in;
    in.lot = lot.get();
    in.roomAt = [&rooms](std::int32_t level, float x, float y) {
        return std::int16_t(std::clamp(rooms.roomAtPoint(level, x, y), 0, 32767));
    };
    // Quarters are asked for in reverse order: q 0 reads the room map's quarter 3, and q 3 its
    // quarter 0.
    in.quarterRoom = [&rooms](std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t q) {
        return std::int16_t(std::clamp(rooms.roomAt(level, x, y, 3 - q), 0, 32767));
    };
    // Room numbers may have gaps, so the highest one counts: rooms 0, 1 and 5 give 6. The cap is
    // applied before adding one, so the sum can't overflow.
    in.roomCount = rooms.rooms.empty() ? 1 : std::min(rooms.rooms.rbegin()->first, 32766) + 1;
    for (int i = 0; i < 6; ++i) {
        scene::LightSource lamp;
        lamp.color = {1, 0.9f, 0.8f};
        // Levels run -1, 0, 1 and repeat; lamp 4 is on level 0, over x 16 to 21 and y 12 to 17.
        lamp.level = i % 3 - 1;
        lamp.minX = float(4 * i);
        lamp.maxX = lamp.minX + 5;
        lamp.minY = float(3 * i);
        lamp.maxY = lamp.minY + 5;
        lamp.room = in.roomAt(lamp.level, lamp.minX + 2.5f, lamp.minY + 2.5f);
        lamp.directional = i % 2 == 1;
        lamp.heading = float(i);
        in.lights.push_back(lamp);
    }
    // The first two nodes serve as the wall's ends, whether or not a wall joins them.
    if (lot->wallGraph && lot->wallGraph->nodes.size() >= 2) {
        const auto& a = lot->wallGraph->nodes[0];
        const auto& b = lot->wallGraph->nodes[1];
        scene::portalrecords::PortalRecord window;
        window.window.segment = {a.x, a.y, b.x, b.y};
        window.window.normal = {0, 1};
        window.window.level = float(a.level);
        window.window.intensity = 1;
        // Half a unit from the first node along the normal set above, so the room is looked up
        // beside the wall line and not on it.
        window.window.toRoom = in.roomAt(a.level, a.x, a.y + 0.5f);
        window.window.diffusion = in.lights[0];
        in.portals = {window, window};
    }
    scene::lotlighting::Settings settings;
    settings.insideFloorAmbient = settings.outsideFloorAmbient = 0.2f;
    settings.skylightColor = {0.3f, 0.3f, 0.4f};
    settings.sunIntensity = 1;
    settings.sunColor = {1, 1, 1};
    settings.insidePortals = {1, 1, 1, 1};
    const auto result = scene::lotlighting::compute(in, settings);
    if (const auto* ground = result.levelGrid(0); ground && ground->valid()) {
        scene::Image picture;
        picture.width = std::uint32_t(ground->width) * 2;
        picture.height = std::uint32_t(ground->height) * 2;
        picture.pixels.resize(std::size_t(picture.width) * picture.height * 4);
        for (std::uint32_t y = 0; y < picture.height; ++y)
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                // Two pixels span one ground unit and are sampled at their centres: x 3 reads the
                // ground at 1.75.
                const auto light = scene::sampleFloorLight(*ground, (float(x) + 0.5f) / 2, (float(y) + 0.5f) / 2);
                picture.pixels[(std::size_t(y) * picture.width + x) * 4] =
                    std::uint8_t(std::clamp(light[0], 0.0f, 1.0f) * 255);
            }
        const auto map = scene::incidenceMap(picture, 20, 1);
        // The map must have half the picture's width, which is the ground's own width again.
        if (map.width != picture.width / 2) __builtin_trap();
    }
    return 0;
}

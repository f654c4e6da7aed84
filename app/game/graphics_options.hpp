#pragma once
// The graphics choices that the save folder keeps: the display choices read before the window is
// made, what they do to the window, the nine quality groups of the installed game's graphics
// rules that the graphics panel shows, and the value the renderer takes for the terrain detail.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

struct MenuOptions;

// The display choices, as stored and as applied. Width and height are the window size in windowed
// mode (0 by 0 when none is stored); the frame limit is 0 the screen's rate, -2 half of it, -3 a
// third, -1 unlimited, or 30, 60, 90, 120 or 144 frames a second.
struct GraphicsOptions {
    int width = 0, height = 0;
    bool fullscreen = false;
    int frameLimit = 0;
    int smoothEdges = 1; // 1 (off), 2, 4 or 8
    int ambientOcclusion = 0;
    bool ambientOcclusionHalfSize = false;
    int uiScale = 100; // 100, 125, 150, 175 or 200
    bool realisticWater = false;
    bool realisticSky = false;
    int terrainDetail = 0; // 0 Classic, 1 Fine, 2 Finer

    bool operator==(const GraphicsOptions&) const = default;
};

// "activeDeviceDisplayMode" of userProps.xml and the display keys of orvaneProps.xml; every
// choice that isn't stored, or stored as something it can't be, keeps its default.
GraphicsOptions readGraphicsOptions(const std::filesystem::path& saveFolder);

// What the stored choices do to the window: the UI scale unless the command line gave one;
// fullscreen, or else the stored size unless the command line sized or fitted the window.
struct WindowChoice {
    int uiScale = 100;
    bool fullscreen = false;
    std::optional<std::array<int, 2>> size;
};
WindowChoice windowChoice(const MenuOptions& options, const GraphicsOptions& stored);

// One quality group of the graphics panel: its window, its name (an option of the graphics
// rules), its level buttons and the level it has when none is stored.
struct QualityGroup {
    int window = 0;
    const char* name = "";
    int buttonCount = 0;
    std::array<std::pair<int, int>, 3> buttons{}; // button id, level
    int defaultLevel = 0;
};
const std::array<QualityGroup, 9>& qualityGroups();
// The user property a group's chosen level is kept under: "option" + its name.
std::string qualityOptionKey(const QualityGroup& group);
// The group of that name, exactly; null for none.
const QualityGroup* qualityGroupNamed(std::string_view name);

// The terrain detail as the renderer takes it: 0 -> 0.0, 1 -> 9.0, 2 -> 6.5, any other 0.0.
float graphicsChoiceValue(int terrainDetail);

// How frames are paced for a frame limit choice (0 "Screen", -1 unlimited, -2 "Half", -3 "Third",
// or frames per second) on a display of a refresh rate (0 when unknown): each drawn frame shown
// `presents` times under vsync (0 when not paced by presents), else held to `cap` frames a second
// (0 none) by sleeping.
struct FramePacing {
    std::int32_t presents = 0;
    std::int32_t cap = 0;
    bool vsync = false;
    bool keepFrame = false;
    bool operator==(const FramePacing&) const = default;
};
FramePacing framePacing(std::int32_t choice, double refreshRate);
// The deadline of the frame after one paced to a cap: a whole frame after the later of the last
// deadline and now, in nanoseconds of the platform clock.
std::uint64_t nextFrameDeadline(std::uint64_t deadline, std::uint64_t now, std::int32_t cap);

} // namespace app

// The graphics choices that the save folder keeps for the window: its size, fullscreen and the
// UI scale. The options panels don't store any of them yet, so every save folder gives the
// defaults; the choices the command line makes always win over stored ones.

#include "app/game/graphics_options.hpp"
#include "app/game/game.hpp"

namespace app {

GraphicsOptions readGraphicsOptions(const std::filesystem::path& /*saveFolder*/) { return {}; }

WindowChoice windowChoice(const MenuOptions& options, const GraphicsOptions& stored) {
    WindowChoice choice;
    choice.uiScale = options.uiScaleGiven ? options.uiScale : stored.uiScale;
    if (stored.fullscreen) {
        choice.fullscreen = true;
    } else if (stored.width > 0 && stored.height > 0 && !options.sizeGiven && !options.fitScreen) {
        choice.size = std::array<int, 2>{stored.width, stored.height};
    }
    return choice;
}

} // namespace app

namespace app {

namespace {

// The three-way terrain detail choice as the renderer takes it.
float terrainDetailFor(std::int32_t choice) {
    switch (choice) {
    case 1: return 9.0f;
    case 2: return 6.5f;
    default: return 0.0f;
    }
}

// The ambient occlusion strength of choices 0 to 3; none for any other.
float occlusionFor(std::int32_t choice) {
    static constexpr float kStrengths[] = {0.0f, 0.6f, 1.4f, 2.0f};
    return choice >= 0 && choice <= 3 ? kStrengths[choice] : 0.0f;
}

} // namespace

void Game::applyGraphicsDetail() {
    // The quality groups steer the effect players; the renderer's own switches follow the panel below.
    applyEffectsQuality();
}

void Game::applyFrameLimit() {
    // Frames are not held back yet (no pacing): the display's rate is kept for when they are.
    refreshRate = renderer.refreshRate();
}

void Game::applyStartGraphics() {
    GraphicsOptionsPanel& lotPanel = lotUi.graphicsOptions;
    GraphicsOptionsPanel& hoodPanel = neighborhoodUi.graphicsOptions;
    hoodPanel.syncFrom(lotPanel);
    applyGraphicsDetail();
    for (GraphicsOptionsPanel* panel : {&lotPanel, &hoodPanel}) panel->setScreenSize(windowWidth, windowHeight);
    uiScalePercent = options->uiScale;
    const bool water = lotPanel.choice("realisticWater") != 0;
    poolStylePonds = options->poolStylePonds || water;
    poolStyleSea = options->poolStyleSea || water;
    realisticSky = lotPanel.choice("realisticSky") != 0;
    for (GraphicsOptionsPanel* panel : {&lotPanel, &hoodPanel}) panel->setUiScale(uiScalePercent);
    frameLimitChoice = lotPanel.choice("frameLimit");
    applyFrameLimit();
    const int samples = renderer.capabilities().maxSamples;
    for (GraphicsOptionsPanel* panel : {&lotPanel, &hoodPanel}) panel->setSampleLimit(samples);
    renderer.setSmoothEdges(lotPanel.choice("smoothEdges"));
    renderer.setTerrainDetail(terrainDetailFor(lotPanel.choice("terrainDetail")));
    renderer.setAmbientOcclusion(occlusionFor(lotPanel.choice("ambientOcclusion")));
    renderer.setOcclusionHalfSize(lotPanel.choice("ambientOcclusionHalfSize") != 0);
}

} // namespace app

// The graphics choices that the save folder keeps, read before the window is made, and the
// quality groups; the choices the command line makes always win over stored ones.

#include "app/game/graphics_options.hpp"
#include "app/game/game.hpp"
#include "app/lot/lot_light.hpp"
#include "app/lot/shown_lot.hpp"

#include "content/user_props.hpp"
#include "platform/platform_window.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace app {

namespace {

// A whole decimal number with an optional '-' within the 32-bit range; none for anything else.
std::optional<int> wholeNumber(const ts2::content::OptionValues& values, const char* key) {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    // The parsed value is wider than an int, so its range is checked before the cast; 3000000000
    // counts as no number here rather than wrapping to a negative one.
    const auto v = ts2::content::parseInteger(it->second);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*v);
}

// Accepts a stored value only when it is in the list. Anything else gives the fallback, not the
// nearest entry: a smoothEdges of 3 becomes 1, not 2 or 4.
template <std::size_t N>
int oneOf(std::optional<int> v, const std::array<int, N>& allowed, int fallback) {
    if (!v) return fallback;
    for (const int a : allowed)
        if (a == *v) return *v;
    return fallback;
}

// The leading decimal number of the text from `at` on; none when it has none or overflows.
std::optional<int> leadingNumber(const std::string& text, std::size_t& at) {
    int value = 0;
    // from_chars skips no leading spaces and takes no '+', but does accept '-', so callers must
    // still check the range. The position moves past the last digit only on success.
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value, 10);
    if (ec != std::errc()) return std::nullopt;
    at = static_cast<std::size_t>(end - text.data());
    return value;
}

} // namespace

// Each setting falls back on its own, so one missing or odd entry does not disturb the others. The
// size comes from the user properties, everything else from the second store.
GraphicsOptions readGraphicsOptions(const std::filesystem::path& saveFolder) {
    GraphicsOptions o;
    const auto user = ts2::content::loadUserProps(saveFolder);
    if (const auto mode = user.find("activeDeviceDisplayMode"); mode != user.end()) {
        std::size_t at = 0;
        const auto w = leadingNumber(mode->second, at);
        std::optional<int> h;
        // For "1024x768" the first number leaves the position at 4, on the 'x', and the second is
        // read from 5. Text after the height is ignored.
        if (w && at < mode->second.size() && mode->second[at] == 'x') {
            ++at;
            h = leadingNumber(mode->second, at);
        }
        // Width and height are taken together or not at all; "1024x500" leaves both at their
        // initial values.
        if (w && h && *w >= 800 && *h >= 600) {
            o.width = *w;
            o.height = *h;
        }
    }
    const auto orv = ts2::content::loadOrvProps(saveFolder);
    const auto flag = [&](const char* key) { return ts2::content::boolOption(orv, key); };
    o.fullscreen = flag("fullscreen").value_or(false);
    // The negative entries are modes rather than rates, and framePacing gives them their meaning.
    // A new entry here needs a matching case there.
    o.frameLimit = oneOf(wholeNumber(orv, "frameLimit"), std::array{-1, 0, -2, -3, 30, 60, 90, 120, 144}, 0);
    o.smoothEdges = oneOf(wholeNumber(orv, "smoothEdges"), std::array{1, 2, 4, 8}, 1);
    o.ambientOcclusion = oneOf(wholeNumber(orv, "ambientOcclusion"), std::array{0, 1, 2, 3}, 0);
    o.ambientOcclusionHalfSize = flag("ambientOcclusionHalfSize").value_or(false);
    // A stored realisticWater decides even when it is false. Only when it is absent do the two
    // separate keys count, and either one being true is enough.
    if (const auto water = flag("realisticWater")) o.realisticWater = *water;
    else o.realisticWater = flag("realisticPonds").value_or(false) || flag("realisticSea").value_or(false);
    o.realisticSky = flag("realisticSky").value_or(false);
    o.terrainDetail = oneOf(wholeNumber(orv, "terrainDetail"), std::array{0, 1, 2}, 0);
    o.uiScale = oneOf(wholeNumber(orv, "uiScale"), std::array{100, 125, 150, 175, 200}, 100);
    return o;
}

WindowChoice windowChoice(const MenuOptions& options, const GraphicsOptions& stored) {
    WindowChoice choice;
    choice.uiScale = options.uiScaleGiven ? options.uiScale : stored.uiScale;
    if (stored.fullscreen) {
        // A stored size matters only for a window: fullscreen leaves the size unset, and so does a
        // size or fitScreen from the command line.
        choice.fullscreen = true;
    } else if (stored.width > 0 && stored.height > 0 && !options.sizeGiven && !options.fitScreen) {
        choice.size = std::array<int, 2>{stored.width, stored.height};
    }
    return choice;
}

// In each row the number after the name is the count of filled pairs that follow, so a reader must
// stop there: rows of two leave zeros behind. The last number equals the second number of one of
// the row's pairs. The table is built once and lives until the program ends, so pointers into it
// stay valid.
const std::array<QualityGroup, 9>& qualityGroups() {
    static const std::array<QualityGroup, 9> groups{{
        {144, "Shadows", 3, {{{145, 1}, {146, 2}, {147, 3}}}, 3},
        {128, "LightingQuality", 3, {{{129, 1}, {130, 2}, {131, 3}}}, 3},
        {80, "EffectsQuality", 3, {{{81, 1}, {82, 2}, {83, 3}}}, 3},
        {96, "ObjectDetail", 2, {{{97, 2}, {98, 3}}}, 3},
        {160, "ObjectHiding", 2, {{{161, 0}, {162, 1}}}, 0},
        {48, "SnowOnGround", 2, {{{193, 0}, {194, 1}}}, 1},
        {64, "MaterialDetail", 3, {{{65, 1}, {66, 2}, {67, 3}}}, 3},
        {112, "Reflection", 2, {{{113, 0}, {114, 1}}}, 1},
        {32, "OpaqueUI", 2, {{{33, 1}, {34, 0}}}, 0},
    }};
    return groups;
}

// The key follows from the group's name, as "optionShadows" from "Shadows", so renaming a group
// also changes its key.
std::string qualityOptionKey(const QualityGroup& group) { return std::string("option") + group.name; }

// The match is exact, including case. The result points into the shared table and must not be
// freed; an unknown name gives null.
const QualityGroup* qualityGroupNamed(std::string_view name) {
    for (const QualityGroup& g : qualityGroups())
        if (name == g.name) return &g;
    return nullptr;
}

float graphicsChoiceValue(int terrainDetail) {
    switch (terrainDetail) {
    case 1: return 9.0f;
    case 2: return 6.5f;
    default: return 0.0f;
    }
}

// Turns a frame limit choice into a present count, a frames-per-second cap and the vsync switch.
// Choice 0 means vsync without a cap; -1 reaches neither branch and gets a cap of 0.
FramePacing framePacing(std::int32_t choice, double refreshRate) {
    FramePacing p;
    p.cap = choice > 0 ? choice : 0;
    if (choice == -2 || choice == -3) {
        // Choice -2 gives two presents per frame and a cap of 30, -3 three and a cap of 20. With
        // an unknown rate the presents are 0, which also turns vsync off and leaves pacing to the
        // cap.
        const int n = -choice;
        p.presents = refreshRate > 0 ? n : 0;
        // Used when presenting again fails or the display's rate is unknown.
        p.cap = 60 / n;
    } else if (choice > 0 && refreshRate > 0) {
        const double ratio = refreshRate / choice;
        const long k = std::lround(ratio);
        // A positive limit uses presents only when the display rate is within 2% of a whole
        // multiple. 60 at 119.88 Hz gives 1.998, so k is 2 and it fits; 60 at 144 Hz gives 2.4,
        // which misses 2 by far more than 0.04, so only the cap applies.
        if (k >= 1 && std::fabs(ratio - static_cast<double>(k)) < 0.02 * static_cast<double>(k))
            p.presents = static_cast<std::int32_t>(k);
    }
    p.vsync = choice == 0 || p.presents > 0;
    p.keepFrame = p.presents > 1;
    return p;
}

// Counting from the later of the two times keeps a late frame from causing a burst of catch-up
// frames. With a deadline of 100 ms, a time of 130 ms and a cap of 50, the next deadline is 150
// ms, not 120. A cap of 0 adds no wait.
std::uint64_t nextFrameDeadline(std::uint64_t deadline, std::uint64_t now, std::int32_t cap) {
    return std::max(deadline, now) + (cap > 0 ? 1'000'000'000ull / static_cast<std::uint64_t>(cap) : 0);
}

} // namespace app

namespace app {

namespace {

// The ambient occlusion strength of choices 0 to 3; none for any other.
float occlusionFor(std::int32_t choice) {
    static constexpr float kStrengths[] = {0.0f, 0.6f, 1.4f, 2.0f};
    return choice >= 0 && choice <= 3 ? kStrengths[choice] : 0.0f;
}

std::uint64_t nowMs() { return ts2::platform::ticksNs() / 1'000'000; }

} // namespace

// Reads the quality flags from the lot panel alone, so a change made in the neighborhood panel
// must be synced into the lot panel before this is called.
void Game::applyGraphicsDetail() {
    applyEffectsQuality();
    const GraphicsOptionsPanel& panel = lotUi.graphicsOptions;
    // The start option and the panel's flag must both be on, so the panel cannot turn on what the
    // start options turned off.
    renderer.setBumpMapping(options->bumps && panel.qualityFlag("MaterialDetail", "bumpMapping"));
    renderer.setFloorAndWallNormalMapping(options->wallBumps &&
                                          panel.qualityFlag("LightingQuality", "floorAndWallNormalMapping"));
    renderer.setSpecularHighlights(panel.qualityFlag("LightingQuality", "specHighlights"));
    renderer.setSoftSkinLight(options->softSkinLight);
    renderer.setShadowSettings({panel.qualityFlag("Shadows", "simShadows"),
                                panel.qualityFlag("Shadows", "objectShadows"), panel.qualityFlag("Shadows", "guob")});
    renderer.setExtraViewerReflection(panel.qualityFlag("Reflection", "reflectionWithExtraViewer"));
    // The lot light's own switches: a change lights the shown lot again with them.
    const std::array<std::uint8_t, 2> lotLight{
        static_cast<std::uint8_t>(panel.qualityFlag("Shadows", "heightMapShadows") ? 1 : 0),
        static_cast<std::uint8_t>(panel.qualityFlag("LightingQuality", "portalLighting") ? 1 : 0)};
    // The last switches are remembered so that other quality changes do not light the lot again.
    // The new ones are set before lightAgain, which would otherwise run with the old ones.
    if (lotLight != lotLightSwitches) {
        lotLightSwitches = lotLight;
        setLotLightOptions(lotLight);
        if (shownLot && shownLot->lotDaylight) shownLot->lotDaylight->lightAgain();
    }
}

void Game::applyFrameLimit() {
    refreshRate = renderer.refreshRate();
    for (GraphicsOptionsPanel* panel : {&lotUi.graphicsOptions, &neighborhoodUi.graphicsOptions})
        panel->setRefreshRate(refreshRate);
    // The rate is asked for again on each call, because the same choice can pace differently on
    // another display rate.
    pacing = framePacing(frameLimitChoice, refreshRate);
    renderer.setVsync(pacing.vsync);
    renderer.setKeepFrame(pacing.keepFrame);
}

void Game::applyStartGraphics() {
    GraphicsOptionsPanel& lotPanel = lotUi.graphicsOptions;
    GraphicsOptionsPanel& hoodPanel = neighborhoodUi.graphicsOptions;
    // Both panels must agree before their choices are used, since the rest of this method reads
    // only the lot panel.
    hoodPanel.syncFrom(lotPanel);
    uiScalePercent = options->uiScale;
    const int largest = std::max(renderer.capabilities().maxSamples, 1);
    for (GraphicsOptionsPanel* panel : {&lotPanel, &hoodPanel}) {
        panel->setScreenSize(windowWidth, windowHeight);
        panel->setUiScale(uiScalePercent);
        panel->setMaxSmoothEdges(largest);
    }
    applyGraphicsDetail();
    const GraphicsOptions& d = lotPanel.displayChoices;
    poolStylePonds = options->poolStylePonds || d.realisticWater;
    poolStyleSea = options->poolStyleSea || d.realisticWater;
    realisticSky = d.realisticSky;
    frameLimitChoice = d.frameLimit;
    applyFrameLimit();
    // A stored choice may exceed what the renderer offers: 8 with a largest of 4 is set as 4. The
    // largest is at least 1.
    renderer.setSmoothEdges(std::min(d.smoothEdges, largest));
    renderer.setTerrainDetail(graphicsChoiceValue(d.terrainDetail));
    renderer.setAmbientOcclusion(occlusionFor(d.ambientOcclusion));
    renderer.setOcclusionHalfSize(d.ambientOcclusionHalfSize);
}

void Game::applyDisplayChoices(const GraphicsOptions& d) {
    ts2::platform::setFullscreen(d.fullscreen);
    if (!d.fullscreen && d.width > 0 && d.height > 0 && (d.width != windowWidth || d.height != windowHeight))
        ts2::platform::setWindowSize(d.width, d.height);
    const bool ponds = options->poolStylePonds || d.realisticWater, sea = options->poolStyleSea || d.realisticWater;
    // The skirt source is refreshed only when the pond or sea style really changes. A start option
    // that is on keeps its style on whatever the panel says.
    if (ponds != poolStylePonds || sea != poolStyleSea) {
        poolStylePonds = ponds;
        poolStyleSea = sea;
        refreshSkirtSource();
    }
    realisticSky = d.realisticSky;
    // Compared before the stored percentage is overwritten, or the change would never be seen.
    const bool scaleChanged = d.uiScale != uiScalePercent;
    uiScalePercent = d.uiScale;
    fitUiToWindow(scaleChanged);
    frameLimitChoice = d.frameLimit;
    applyFrameLimit();
    const int largest = std::max(renderer.capabilities().maxSamples, 1);
    renderer.setSmoothEdges(std::min(d.smoothEdges, largest));
    renderer.setAmbientOcclusion(occlusionFor(d.ambientOcclusion));
    renderer.setOcclusionHalfSize(d.ambientOcclusionHalfSize);
    renderer.setTerrainDetail(graphicsChoiceValue(d.terrainDetail));
}

void Game::applyGraphicsOptions() {
    GraphicsOptionsPanel& lotPanel = lotUi.graphicsOptions;
    GraphicsOptionsPanel& hoodPanel = neighborhoodUi.graphicsOptions;
    // Both panels are asked before either is applied, so the neighborhood panel is asked even when
    // the lot panel's choices win.
    const bool lotChanged = lotPanel.takeDisplayChanged();
    const bool hoodChanged = hoodPanel.takeDisplayChanged();
    if (lotChanged) applyDisplayChoices(lotPanel.displayChoices);
    else if (hoodChanged) applyDisplayChoices(hoodPanel.displayChoices);
}

void Game::updateOptionsPanels() {
    const std::uint64_t now = nowMs();
    GraphicsOptionsPanel& lotPanel = lotUi.graphicsOptions;
    GraphicsOptionsPanel& hoodPanel = neighborhoodUi.graphicsOptions;
    lotPanel.tick(now);
    hoodPanel.tick(now);
    if (lotPanel.takeChanged()) {
        hoodPanel.syncFrom(lotPanel);
        applyGraphicsDetail();
        applyGraphicsOptions();
    }
    if (hoodPanel.takeChanged()) {
        // The sync comes first because applyGraphicsDetail looks only at the lot panel.
        lotPanel.syncFrom(hoodPanel);
        applyGraphicsDetail();
        applyGraphicsOptions();
    }
    lotUi.audioOptions.setTime(now);
    neighborhoodUi.audioOptions.setTime(now);
    lotUi.showOptionsArea(onLot);
}

void Game::takeAudioChange() {
    if (lotUi.audioOptions.takeChanged()) {
        neighborhoodUi.audioOptions.syncFrom(lotUi.audioOptions);
        applyAudioOptions();
    }
    if (neighborhoodUi.audioOptions.takeChanged()) {
        lotUi.audioOptions.syncFrom(neighborhoodUi.audioOptions);
        applyAudioOptions();
    }
}

// Passes a pointer event to the panels of the view in use and returns whether one of them took it.
// With neither view shown, nothing is touched.
bool Game::optionsPointer(const ts2::platform::Event& e) {
    if (!onLot && !neighborhoodShown) return false;
    using ts2::platform::EventKind;
    GraphicsOptionsPanel& graphics = onLot ? lotUi.graphicsOptions : neighborhoodUi.graphicsOptions;
    AudioOptionsPanel& audioPanel = onLot ? lotUi.audioOptions : neighborhoodUi.audioOptions;
    const int x = uiCoordinate(e.x), y = uiCoordinate(e.y);
    bool taken = false;
    switch (e.kind) {
    case EventKind::MouseMove:
        graphics.mouseMoved(x, y);
        // Read before the panel handles the event, as is done for the button release, where
        // handling it may end the drag; the event that ends a drag thus still counts as taken.
        taken = audioPanel.dragged >= 0;
        audioPanel.mouseMoved(x, y);
        break;
    case EventKind::ButtonDown:
        // The audio panel sees the press only if the graphics panel did not take it.
        if (e.button == 0) taken = graphics.mouseDown(x, y) || audioPanel.mouseDown(x, y);
        break;
    case EventKind::ButtonUp:
        if (e.button == 0) {
            taken = audioPanel.dragged >= 0;
            graphics.mouseUp(x, y);
            audioPanel.mouseUp(x, y);
        }
        break;
    case EventKind::Wheel: {
        // Only the direction counts, so a wheel value of 3 is passed on as 1.
        const int turn = e.wheel > 0 ? 1 : e.wheel < 0 ? -1 : 0;
        taken = graphics.wheel(x, y, turn) || audioPanel.mouseWheel(x, y, turn);
        break;
    }
    default: break;
    }
    // Runs after every kind of event, so an audio change made in mid-drag is applied at once and
    // not only on release.
    takeAudioChange();
    return taken;
}

} // namespace app

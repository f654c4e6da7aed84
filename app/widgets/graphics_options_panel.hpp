#pragma once
// The graphics options panel as far as the game reads and tells it until the panel is built:
// it keeps the default of every choice (0: no frame limit, no smooth edges, no ambient occlusion,
// plain water and sky, the first terrain detail) and remembers what the game tells it.

#include <cstdint>
#include <map>
#include <string>

namespace app {

class GraphicsOptionsPanel {
public:
    // The current value of a choice ("frameLimit", "smoothEdges", "ambientOcclusion",
    // "ambientOcclusionHalfSize", "realisticWater", "realisticSky", "terrainDetail"); 0 when unset.
    std::int32_t choice(const std::string& name) const {
        const auto found = choices.find(name);
        return found == choices.end() ? 0 : found->second;
    }
    void setScreenSize(int width, int height) {
        screenWidth = width;
        screenHeight = height;
    }
    void setUiScale(int percent) { uiScalePercent = percent; }
    void setSampleLimit(int samples) { sampleLimit = samples; }
    // Takes the other copy's choices.
    void syncFrom(const GraphicsOptionsPanel& other) {
        choices = other.choices;
        qualityFlags = other.qualityFlags;
    }
    // Whether the chosen quality level of the group sets the key "true"; true for an unknown key.
    bool qualityFlag(const std::string& group, const std::string& key) const {
        const auto found = qualityFlags.find(group + "/" + key);
        return found == qualityFlags.end() || found->second;
    }
    std::map<std::string, bool> qualityFlags; // "group/key" of the chosen levels

    std::map<std::string, std::int32_t> choices;
    int screenWidth = 0, screenHeight = 0;
    int uiScalePercent = 100;
    int sampleLimit = 1;
};

} // namespace app

// The orbit's keyboard tuning, read from the named values of its camera: pan, turn and zoom
// speeds and the smoothing of each. A file's numbers mean the same wherever an orbit takes them.

#include "app/camera/orbit.hpp"

#include <algorithm>

namespace app {

namespace {

// The zoom factor is kept as the file's value times this; the file's scale runs 0 to 50.
constexpr float kZoomFileScale = 0.02f;

} // namespace

void Orbit::applyTuning() {
    if (!settings) return;
    const auto& s = *settings;
    const auto atLeast = [](float v, float low) { return std::max(v, low); };
    defaultMinChange = atLeast(s.param("defaultminchange", defaultMinChange), 0.0f);
    translationLerpSteps = atLeast(s.param("keyboardtranslationlerpsteps", translationLerpSteps), 1.0f);
    translationLerpMinChange = atLeast(s.param("keyboardtranslationlerpminchange", translationLerpMinChange), 0.0f);
    translationSpeed = s.param("keyboardtranslationspeed", translationSpeed);
    rotationSpeed = s.param("keyboardrotationspeed", rotationSpeed);
    rotationLerpSteps = atLeast(s.param("keyboardrotationlerpsteps", rotationLerpSteps), 1.0f);
    rotationLerpMinChange = atLeast(s.param("keyboardrotationlerpminchange", rotationLerpMinChange), 0.0f);
    const float onFile = s.param("keyboardzoomscale", zoomScale / kZoomFileScale);
    zoomScale = std::clamp(onFile, 0.0f, 50.0f) * kZoomFileScale;
}

} // namespace app

/*
 * Decides how the interface answers sound options, speed changes, drags and camera buttons,
 * leaving playback, volumes and screen angles to callbacks. Turning a held object is split in
 * steps: dragQuadrant yields a quadrant, quadrantScreenAngle its angle, and closestDirection the
 * direction nearest to an angle. Only CameraButtonSounds keeps state between calls, so its step
 * must also run in frames where no button is held, or it misses the release.
 */
#include "app/lot/feedback_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace app {

const std::array<AudioOptionGroups, 4>& audioOptionGroups() {
    // The position in the table is the index into AudioLevels. The first option differs in its two
    // lists: its level reaches group 1 alone, its mute groups 1 and 6.
    static const std::array<AudioOptionGroups, 4> groups{{
        {{1}, {1, 6}},
        {{0, 5, 7, 8}, {0, 5, 7, 8}},
        {{4, 3}, {4, 3}},
        {{2}, {2}},
    }};
    return groups;
}

std::int32_t audioPerformanceLevel(float quality) {
    const float level = std::round(quality * 2.0f);
    // Also catches NaN, which must not reach the integer cast. A quality of 0.7 gives 1.4 and
    // rounds to 1; 0.8 gives 2.
    if (!(level > 0)) return 0;
    return static_cast<std::int32_t>(std::min(level, 2.0f));
}

void applyAudioLevels(const AudioLevels& options, const std::function<void(std::int32_t, float)>& setVolume,
                      const std::function<void(std::int32_t, bool)>& setMuted) {
    const auto& table = audioOptionGroups();
    for (std::size_t i = 0; i < table.size(); ++i) {
        for (const auto group : table[i].level) setVolume(group, options.levels[i]);
        for (const auto group : table[i].mute) setMuted(group, options.muted[i]);
    }
}

const char* speedSoundName(bool togglePause, bool pausedBefore, bool pausedNow, int speed) {
    // A toggle that changed nothing is silent, as is a speed chosen while paused.
    if (togglePause && pausedBefore == pausedNow) return nullptr;
    if (pausedNow) return togglePause ? "ui_button_pause" : nullptr;
    if (speed == 3) return "ui_button_fw";
    if (speed == 4) return "ui_button_ffw";
    return "ui_button_play";
}

std::optional<int> dragQuadrant(int dx, int dy) {
    if (std::abs(dx) + std::abs(dy) <= 16) return std::nullopt;
    // Counts quarter turns against the sign of atan2: (20, -20) gives 0.5 and quadrant 0, while
    // (20, 20) gives -0.5, floored to -1.
    const double q = std::floor(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * -2.0 / std::numbers::pi);
    int quadrant = static_cast<int>(q) % 4;
    // The remainder of a negative number is negative in C++, so -1 is brought round to 3.
    if (quadrant < 0) quadrant += 4;
    return quadrant;
}

float quadrantScreenAngle(int quadrant) { return static_cast<float>(-(quadrant + 0.5) * std::numbers::pi / 2.0); }

int quadrantCursor(int quadrant) {
    static constexpr std::array<int, 4> cursors{29, 28, 30, 31};
    return cursors[static_cast<std::size_t>(((quadrant % 4) + 4) % 4)];
}

int closestDirection(float wanted, const std::function<float(int)>& screenAngle) {
    int best = 0;
    float bestGap = 10;
    for (const int d : {0, 2, 4, 6}) {
        // The difference is reduced below a full turn, then the shorter way round is taken: 6
        // radians becomes about 0.28. No gap exceeds pi, so the starting 10 always loses, and on a
        // tie the lower direction stays.
        float gap = std::fmod(std::abs(screenAngle(d) - wanted), 2.0f * std::numbers::pi_v<float>);
        gap = std::min(gap, 2.0f * std::numbers::pi_v<float> - gap);
        if (gap < bestGap) {
            bestGap = gap;
            best = d;
        }
    }
    return best;
}

void CameraButtonSounds::step(bool zoomIn, bool zoomOut, bool turningNow,
                              const std::function<std::int32_t(const char*)>& play,
                              const std::function<void(std::int32_t)>& stop) {
    // The held flags still describe the last frame here; updating them first would hide every
    // press.
    if (zoomIn && !zoomInHeld) play("ui_button_zoom_in");
    if (zoomOut && !zoomOutHeld) play("ui_button_zoom_out");
    zoomInHeld = zoomIn;
    zoomOutHeld = zoomOut;
    if (turningNow && !turning) turnVoice = play("ui_button_rotate_lp");
    if (!turningNow && turning) {
        if (turnVoice != 0) stop(turnVoice);
        turnVoice = 0;
    }
    turning = turningNow;
}

int cameraKindAfterButton(int current, int pressed) { return pressed == current ? 0 : pressed; }

std::int32_t toggledDayPeriod(std::int32_t period) { return period == 0 || period == 3 ? 2 : 0; }

CameraButtonMotion cameraButtonMotion(int held, bool sims1Turning) {
    CameraButtonMotion motion;
    motion.rotate = held == 1 ? -1 : held == 2 ? 1 : 0;
    if (sims1Turning) motion.rotate = -motion.rotate;
    motion.zoom = held == 3 ? -1 : held == 4 ? 1 : 0;
    return motion;
}

} // namespace app

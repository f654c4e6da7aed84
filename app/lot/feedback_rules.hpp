#pragma once
// The small rules of the game's feedback: which sound groups the audio options set, which sound a
// pause or speed change plays, how a drag turns the held object, the camera buttons and the lot's
// day and night switch.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace app {

// The four audio options in the order they are applied: voices, effects, music, ambience.
struct AudioLevels {
    std::array<float, 4> levels{1, 1, 1, 1};
    std::array<bool, 4> muted{};
    float quality = 1; // 0 to 1
};

// The sound groups (0 to 8) that an option's level and its mute switch go to.
struct AudioOptionGroups {
    std::vector<std::int32_t> level;
    std::vector<std::int32_t> mute;
};
const std::array<AudioOptionGroups, 4>& audioOptionGroups();

// The sound system's performance level of a quality: quality x 2 rounded, 0 to 2.
std::int32_t audioPerformanceLevel(float quality);
// Option by option: each level group gets the level, each mute group the mute switch.
void applyAudioLevels(const AudioLevels& options, const std::function<void(std::int32_t, float)>& setVolume,
                      const std::function<void(std::int32_t, bool)>& setMuted);

// The interface sound of a pause or speed change: "ui_button_pause" when the game became paused,
// by the speed ("ui_button_fw" 3, "ui_button_ffw" 4, else "ui_button_play") when it runs after a
// change of the pause or a speed choice; null when nothing is played.
const char* speedSoundName(bool togglePause, bool pausedBefore, bool pausedNow, int speed);

// The quadrant (0 to 3) of a drag of the held object; none while |dx| + |dy| is 16 or less.
std::optional<int> dragQuadrant(int dx, int dy);
// The wanted screen angle of a quadrant: -(q + 0.5) pi / 2.
float quadrantScreenAngle(int quadrant);
// The cursor that a quadrant's turn shows: 29 "simsrotatene", 28 "simsrotatenw", 30 "simsrotatesw",
// 31 "simsrotatese".
int quadrantCursor(int quadrant);
// Of the directions 0, 2, 4, 6 (eighths of a turn), the one whose screen angle is closest to the
// wanted angle; `screenAngle` gives a direction's angle on the screen.
int closestDirection(float wanted, const std::function<float(int)>& screenAngle);

// The camera buttons' sounds: a zoom button pressed in this frame (held now, not in the last
// frame) plays "ui_button_zoom_in" or "ui_button_zoom_out"; turning plays the loop
// "ui_button_rotate_lp" from its start and stops its voice at its end.
struct CameraButtonSounds {
    bool zoomInHeld = false, zoomOutHeld = false;
    bool turning = false;
    std::int32_t turnVoice = 0;
    void step(bool zoomIn, bool zoomOut, bool turningNow, const std::function<std::int32_t(const char*)>& play,
              const std::function<void(std::int32_t)>& stop);
};

// What a held camera button (1 to 4, 0 none) asks of the orbit camera: buttons 1 and 2 turn it
// one way and the other (the other way round with the Sims 1 turning option), 3 and 4 zoom it in
// and out.
struct CameraButtonMotion {
    int rotate = 0, zoom = 0;
    bool operator==(const CameraButtonMotion&) const = default;
};
CameraButtonMotion cameraButtonMotion(int held, bool sims1Turning);

// The camera kind (0 live, 1 build, 2 ceiling) after pressing a kind's button: the current kind's
// button goes back to live.
int cameraKindAfterButton(int current, int pressed);

// The lot's day and night switch on the day period: day (0) and morning (3) become night (2),
// evening (1) and night (2) become day (0).
std::int32_t toggledDayPeriod(std::int32_t period);

} // namespace app

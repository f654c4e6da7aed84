#pragma once
// The audio options panel as far as the game reads and tells it until the panel is built: it
// keeps its levels, mute switches and quality, whether its list of TV stations shows, and the
// sound system it sets.

#include "app/lot/feedback_rules.hpp"

namespace ts2::audio {
class System;
}

namespace app {

class AudioOptionsPanel {
public:
    void showStationList(bool shown) { stationListShown = shown; }
    // Takes the other copy's choices.
    void syncFrom(const AudioOptionsPanel& other) { levels = other.levels; }

    AudioLevels levels; // voices, effects, music, ambience
    bool stationListShown = false;
    ts2::audio::System* audio = nullptr; // not owned
};

} // namespace app

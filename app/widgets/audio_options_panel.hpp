#pragma once
// The Audio options panel: four volume sliders with their mute buttons, a three-step sound
// quality slider, the speaker choice, and the music lists in which single songs of the radio
// stations and of the game-mode music are turned on and off. Levels, mutes, quality and speakers
// are saved to userProps.xml as soon as they are set; the song choices are the sound system's.

#include "app/lot/feedback_rules.hpp"
#include "app/widgets/options_host.hpp"
#include "app/widgets/options_list.hpp"
#include "audio/system.hpp"
#include "content/user_props.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app {

class AudioOptionsPanel {
public:
    using MusicCategory = int; // 0 radio stations, 1 buy, 2 build, 3 neighborhood, 4 Create-a-Sim
    static constexpr std::uint32_t kScriptGroup = 0xA99D8A11, kScript = 0x49060F01;
    static constexpr int kSliders = 5, kQuality = 4;

    AudioOptionsPanel() {
        levels.levels = {1.0f, 1.0f, 0.4f, 1.0f};
        levels.quality = 0.5f;
    }
    explicit AudioOptionsPanel(OptionsHost& optionsHost) : AudioOptionsPanel() { host = &optionsHost; }

    void load(const std::filesystem::path& install, const std::filesystem::path& saveFolder);
    void open();
    void close();
    void setShown(bool shown);
    bool clicked(int window);
    bool mouseDown(int x, int y);
    void mouseMoved(int x, int y);
    void mouseUp(int x, int y);
    bool mouseWheel(int x, int y, int direction);
    void setTime(std::uint64_t nowMs);
    bool takeChanged();
    void syncFrom(const AudioOptionsPanel& other);

    int userInt(const std::string& key, int fallback) const;
    bool userBool(const std::string& key, bool fallback) const;
    int thumbOffset(int slider) const;
    bool thumbHit(int slider, int x, int y) const;
    void moveSlider(int slider, int x);
    void showSlider(int slider);
    void saveLevel(int slider);
    void setMute(int group);
    void refresh();
    void showCategory();
    void buildStationRows();
    void layOutStations();
    void fillSongs();
    // The slider's value: a volume level or the quality, 0 to 1.
    float value(int slider) const { return slider == kQuality ? levels.quality : levels.levels[slider]; }
    bool isOpenInHost() const { return panel >= 0 && host && host->openPanel == panel; }

    OptionsHost* host = nullptr;
    int panel = -1;
    std::array<int, kSliders> sliders{-1, -1, -1, -1, -1};
    std::array<std::array<int, 3>, kSliders> thumbs{};
    std::array<int, kSliders> thumbWidths{};
    std::array<int, 4> muteButtons{-1, -1, -1, -1};
    AudioLevels levels; // VOX, FX, Music, Ambience, their mutes and the quality
    std::array<int, 3> speakerButtons{-1, -1, -1};
    int speaker = 0; // stereo, 4.0, 5.1
    std::filesystem::path saveFolder;
    ts2::content::OptionValues userProps, globalProps;
    int dragged = -1, hovered = -1;
    int grab = 0;
    bool changed = false;
    ts2::audio::System* audio = nullptr; // not owned; set by the game once it has sound
    ChoiceList songs;
    MusicCategory category = 0;
    std::array<int, 5> categoryButtons{-1, -1, -1, -1, -1};
    std::vector<int> radioWindows, modeWindows;
    int stationArea = -1, stationUp = -1, stationDown = -1, movedByCategory = -1;
    std::vector<int> stationRows;
    std::vector<std::string> stationNames;
    int firstStation = 0, selectedStation = 0;
    std::vector<ts2::audio::Song> stationSongs;
    std::uint64_t lastFrameTime = 0;

private:
    ts2::ui::Screen* screen() const { return host ? host->screen : nullptr; }
    void forgetWindows();
    int pictureWindow(int parent, std::uint32_t group, std::uint32_t instance, int width, int height);
    std::array<int, 3> buildSliderPieces(int slider, std::uint32_t picture, int width, int row);
};

} // namespace app

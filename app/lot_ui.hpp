#pragma once
// The lot-mode interface as far as the game controller needs it until its panels are built: no
// panels, opened at once, live mode, and no action for any click.

#include "app/graphics_options_panel.hpp"
#include "formats/tga.hpp"
#include "app/audio_options_panel.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class LotLife;

// The cheat console's properties set by its boolProp command, by name.
using CheatProps = std::map<std::string, bool, std::less<>>;
// True when the name was set true.
inline bool cheatBoolProp(const CheatProps& props, std::string_view name) {
    const auto found = props.find(name);
    return found != props.end() && found->second;
}

class LotUi {
public:
    // What the interface asks the game to do, for a click or a shortcut.
    enum Action : int {
        None = 0, GoToNeighborhood, QuitGame, SaveLot, TogglePause, Resume, SpeedNormal, SpeedHigh, SpeedUltra,
        LeaveLiveMode, BackToLiveMode, GameOptionsChanged, GraphicsOptionsChanged, AudioOptionsChanged,
        PausingTabOpened, PausingTabClosed, SimPortraitClicked, FollowSim, GoToNotificationSubject,
        DismissNotification, SellHeldObject, HandTool, DesignTool, EyedropperTool, SledgehammerTool, ToggleDayNight,
        BuildCamera, CeilingCamera, Undo, Redo, LevelUp, LevelDown, WallViewChosen, ToggleCeilings, MainMenu
    };

    int mode = 0; // live
    int screenWidth = 0, screenHeight = 0; // the logical UI size
    void setScreenSize(int width, int height) {
        screenWidth = width;
        screenHeight = height;
    }
    bool open(int) { return true; }
    void close() {}
    void setHidden(bool) {}
    // Portraits and thumbnails come with the lot panels: none yet.
    std::optional<ts2::tga::Pixels> simPortrait(const LotLife&, std::int16_t) const { return std::nullopt; }
    std::optional<ts2::tga::Pixels> subjectPicture(const LotLife&, std::int16_t, std::uint32_t) const {
        return std::nullopt;
    }

    // What the game writes for a shown lot and its frames, kept as it was written.
    bool testingCheats = false;
    std::string neighborhoodName; // fills the "%s" of the lot interface's text
    bool householdWindowEnabled = false; // the window 0x27D97B2D
    int wallView = 3;                     // 0 walls down, 1 cutaway, 2 walls up, 3 walls up with roofs
    bool canGoUp = false, canGoDown = false;
    bool ceilingsShown = false;
    std::int16_t selectedSim = 0;
    // A newly shown lot opens in live mode.
    void resetForLot() { mode = 0; }
    // The mode button: the mode it shows, and leaving live mode asks the game to hold the lot.
    Action pressModeButton(int pressed) {
        const int before = mode;
        mode = pressed;
        if (before == 0 && pressed != 0) return LeaveLiveMode;
        if (before != 0 && pressed == 0) return BackToLiveMode;
        return None;
    }
    void setWallView(int view) { wallView = view; }
    void setLevelButtons(bool up, bool down) {
        canGoUp = up;
        canGoDown = down;
    }
    void setCeilingsButton(bool shown) { ceilingsShown = shown; }
    void setSelectedSim(std::int16_t sim) { selectedSim = sim; }
    GraphicsOptionsPanel graphicsOptions; // the panel of this interface
    AudioOptionsPanel audioOptions;       // the panel of this interface
    std::int16_t chosenSim = 0; // the Sim of the last portrait or follow button clicked
};

} // namespace app

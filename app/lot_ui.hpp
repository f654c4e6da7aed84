#pragma once
// The lot-mode interface as far as the game controller needs it until its panels are built: no
// panels, opened at once, live mode, and no action for any click.

#include "app/graphics_options_panel.hpp"

#include <cstdint>

namespace app {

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
    GraphicsOptionsPanel graphicsOptions; // the panel of this interface
    std::int16_t chosenSim = 0; // the Sim of the last portrait or follow button clicked
};

} // namespace app

#pragma once
// The lot-mode interface as far as the game controller needs it until its panels are built: no
// panels, opened at once, live mode, and no action for any click.

#include "formats/tga.hpp"

#include <cstdint>
#include <optional>

namespace app {

class LotLife;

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
};

} // namespace app

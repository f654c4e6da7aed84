#pragma once
// The lot-mode interface as far as the game controller needs it until its panels are built: no
// panels, opened at once, live mode, and no action for any click.

#include "app/graphics_options_panel.hpp"
#include "formats/tga.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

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

    // The pictures of effect headlines: by want id, the material name, the Sim it is about (0 none)
    // and its two pictures. Headline panels are not built: a want without a record shows nothing.
    struct Headline {
        std::string material;
        std::int16_t sim = 0;
        std::optional<ts2::tga::Pixels> picture, overlay;
    };
    std::map<std::uint32_t, Headline> headlines;
    std::optional<Headline> headline(std::uint32_t wantId) const {
        const auto found = headlines.find(wantId);
        if (found == headlines.end()) return std::nullopt;
        return found->second;
    }
    // The catalog picture of an object definition by GUID; the catalogs are not built, so only
    // pictures put here are known.
    std::map<std::uint32_t, ts2::tga::Pixels> catalogPictures;
    std::optional<ts2::tga::Pixels> catalogPicture(std::uint32_t guid) const {
        const auto found = catalogPictures.find(guid);
        if (found == catalogPictures.end()) return std::nullopt;
        return found->second;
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
    std::int16_t chosenSim = 0; // the Sim of the last portrait or follow button clicked
};

} // namespace app

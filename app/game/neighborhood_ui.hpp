#pragma once
// The neighborhood view's panels as far as the controller uses them: the lot chosen in the lot
// panel, whether the panels are hidden and the lot tip shown, and the action a click on one of
// the panels' windows asks for. The panels themselves are not drawn yet: a click answers the
// action set for it, and every call is kept so the controller's use of them can be checked.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/lot_description.hpp"
#include "formats/tga.hpp"

#include "app/widgets/audio_options_panel.hpp"
#include "app/widgets/game_options_panel.hpp"
#include "app/widgets/graphics_options_panel.hpp"
#include "app/widgets/options_host.hpp"

namespace app {

class NeighborhoodUi {
public:
    enum class Action : std::uint8_t {
        None = 0,
        MainMenu = 1,
        EnterLot = 2,
        QuitGame = 3,
        GameOptionsChanged = 4,
        GraphicsOptionsChanged = 5,
        AudioOptionsChanged = 6,
        ToggleDayNight = 7,
    };

    enum class CardKind : std::uint8_t { Household = 0, Lot = 1 };

    // One household of an apartment unit.
    struct Unit {
        std::string familyName;
        std::int64_t funds = 0;
        bool atHome = false;
        std::uint32_t lotId = 0;
        std::vector<ts2::tga::Pixels> portraits; // at most 8, each 36 x 36 or empty
    };

    // What the panels show of one lot.
    struct LotCard {
        CardKind kind = CardKind::Household;
        std::string lotName;
        std::string familyName;
        std::string description;
        ts2::tga::Pixels picture;
        bool vacant = false;
        std::optional<std::int64_t> money;
        std::optional<std::int64_t> lotValue;
        bool apartmentBase = false;
        std::vector<std::optional<Unit>> units;
        std::int32_t unitCount = 0;
        std::uint32_t priceFrom = 0, priceTo = 0;
    };

    // What the panels read from a neighborhood's files, on the job that builds it.
    struct Data {
        std::vector<ts2::tga::Pixels> familyPictures;  // the family bin, by family instance
        std::vector<ts2::tga::Pixels> catalogPictures; // the lot catalog, by path
        std::vector<std::uint32_t> livedInLots;
        std::map<std::uint32_t, LotCard> cards;
    };

    // The family bin's pictures, the lot catalog's pictures, the lived-in lots and the lots' cards.
    static Data readData(const std::filesystem::path& folder, const std::filesystem::path& saveFolder);

    // The action a click on a window asks for: the options panels' (graphics, audio, game options)
    // when one of them takes it, else the one set, once; None after it.
    Action windowClicked(int window);
    // The lot chosen in the lot panel, 0 for none.
    std::uint32_t chosenLot() const { return chosen; }
    // Closes the lot panel and forgets the chosen lot.
    void closeLotPanel() {
        calls.emplace_back("closeLotPanel");
        chosen = 0;
    }
    void setHidden(bool value) {
        calls.emplace_back(value ? "setHidden true" : "setHidden false");
        hidden = value;
    }
    // Shows the tip of a lot at a point of the interface; lot 0 hides it.
    void showLotTip(std::uint32_t lot, float x, float y) {
        calls.push_back("showLotTip " + std::to_string(lot));
        tipLot = lot;
        tipX = x;
        tipY = y;
    }

    // The bar's bin (0 none, 1 families, 2 lots); opening the options closes it.
    void setBinMode(int mode) {
        calls.push_back("setBinMode " + std::to_string(mode));
        binMode = mode;
    }
    // The options window at a page ("" its first, "game", "graphics", "audio").
    void openOptions(const std::string& page);

    // Builds the panels for a neighborhood and its lots: the options window (script 0x49001028,
    // at the bottom left of the screen, hidden) with its three options panels.
    void open(const std::filesystem::path& folder, const std::string& name, std::vector<std::uint32_t> lots);
    // Closes the options window or shows it at its first page.
    void showOptions(bool shown);
    // The options window keeps its distance to the bottom of the screen.
    void setScreenSize(int width, int height);
    int screenHeight = 0;
    // Whether a household lives on the lot, and whether the lot may be entered: as set.
    bool hasHousehold(std::uint32_t lot) const { return householdLots.count(lot) != 0; }
    bool canEnterLot(std::uint32_t lot) const { return closedLots.count(lot) == 0; }
    // The lot panel of a lot at a point of the interface; the lot becomes the chosen one.
    void openLotPanel(std::uint32_t lot, int x, int y) {
        calls.push_back("openLotPanel " + std::to_string(lot) + " " + std::to_string(x) + " " + std::to_string(y));
        chosen = lot;
    }

    Action nextAction = Action::None;
    std::set<std::uint32_t> householdLots, closedLots;
    std::filesystem::path openedFolder;
    std::string openedName;
    std::vector<std::uint32_t> openedLots;
    int binMode = 0;
    std::uint32_t chosen = 0;
    bool hidden = false;
    std::uint32_t tipLot = 0;
    float tipX = 0, tipY = 0;
    std::vector<std::string> calls;
    OptionsHost optionsHost; // the options window; its screen is the game's
    GameOptionsPanel gameOptions{optionsHost};
    GraphicsOptionsPanel graphicsOptions{optionsHost};
    AudioOptionsPanel audioOptions{optionsHost};
};

// The pictures of the families without a home lot, in family instance order (empty where a family
// has none).
std::vector<ts2::tga::Pixels> readFamilyBinPictures(const std::filesystem::path& folder);
// One picture per "cx_" lot package of the save folder's lot catalog, in path order.
std::vector<ts2::tga::Pixels> readLotCatalogPictures(const std::filesystem::path& saveFolder);
// One card per lot description of the neighborhood, by lot id.
std::map<std::uint32_t, NeighborhoodUi::LotCard> readLotCards(const std::filesystem::path& folder);
// The lot's value from its package's lot value record; absent without one.
std::optional<std::int32_t> readLotValue(const std::filesystem::path& folder, const ts2::lotdesc::LotDescription& lot,
                                         std::uint16_t* word21);
// One portrait per member id (36 x 36, or empty): ages by Sim id, character files by Sim id
// (filled on first use when empty).
std::vector<ts2::tga::Pixels> readSimPortraits(const std::filesystem::path& folder,
                                               const std::map<std::uint32_t, std::uint16_t>& ages,
                                               std::map<std::uint32_t, std::filesystem::path>& characterFiles,
                                               const std::vector<std::uint32_t>& members);

} // namespace app

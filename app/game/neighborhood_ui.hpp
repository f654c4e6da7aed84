#pragma once
// The neighborhood screen's interface: the full-screen panel of the game's neighborhood scripts
// with its control bar and the neighborhood's name, the family bin and the lot bin, the lot panel
// with its callout glow, the lot tip, and an options window holding the neighborhood's own copies
// of the game, graphics and audio options panels. The game passes it every window click of the
// neighborhood view and acts on the action it returns.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/widgets/audio_options_panel.hpp"
#include "app/widgets/game_options_panel.hpp"
#include "app/widgets/graphics_options_panel.hpp"
#include "app/widgets/options_host.hpp"
#include "app/widgets/text_edit.hpp"
#include "formats/lot_description.hpp"
#include "formats/tga.hpp"
#include "formats/ui_script.hpp"

namespace ts2::content {
class UiData;
}
namespace ts2::ui {
class Screen;
}

namespace app {

// A rounded rectangle: `inner` grown by `radius` on every side; radius -1 is no shape.
struct RoundedRect {
    std::array<float, 4> inner{0, 0, 0, 0}; // left, top, right, bottom
    float radius = -1;
};

// A white picture whose alpha makes a glow, placed on the screen; width 0 is no glow.
struct Glow {
    ts2::tga::Pixels picture;
    std::int32_t left = 0, top = 0;
};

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

    struct HiddenWindow {
        int window = -1;
        bool visible = false;
    };
    struct TipLine {
        std::string font;
        std::string text;
        bool unitIcon = false;
    };
    struct TipRow {
        int textA = -1, textB = -1, icon = -1;
    };
    struct Bin {
        int strip = -1;
        std::vector<int> slots;
    };

    // No screen: every operation does nothing until the panels are attached to one.
    NeighborhoodUi();
    NeighborhoodUi(ts2::ui::Screen& screen, ts2::content::UiData& uiData, int width, int height);
    NeighborhoodUi(const NeighborhoodUi&) = delete;
    NeighborhoodUi& operator=(const NeighborhoodUi&) = delete;
    // Points the panels and their options window at a screen.
    void attach(ts2::ui::Screen& screen, ts2::content::UiData& uiData, int width, int height);

    // The family bin's pictures, the lot catalog's pictures, the lived-in lots and the lots' cards.
    static Data readData(const std::filesystem::path& folder, const std::filesystem::path& saveFolder);

    // Builds every window for a neighborhood; the data is taken over.
    void open(const std::filesystem::path& folder, const std::string& name, Data data);
    Action windowClicked(int window);
    void setBinMode(int mode);
    void showOptions(bool open);
    // The options window open at a page: "" its first, "game", "graphics" or "audio".
    void openOptions(const std::string& page);
    void setHidden(bool hide);
    void fitToWindow(int width, int height);
    int heldCameraButton() const;
    bool canEnterLot(std::uint32_t lot) const;
    bool isVacantLot(std::uint32_t lot) const;
    // A household card: not vacant and without units.
    bool hasHousehold(std::uint32_t lot) const;
    std::uint32_t chosenLot() const;
    void closeLotPanel();

    // The lot panel of a lot at its point on the screen, with its callout glow.
    void showLotPanel(std::uint32_t lot, int x, int y);
    void setLotPoint(int x, int y);
    void selectUnit(int n);
    void hideUnitMembers();
    void showVacantLotPanel(const LotCard& card);
    void showApartmentPanel(const LotCard& card);
    void placeGlow(int window, Glow glow);

    // The tip of a lot over its point on the screen; lot 0 or a lot without a card hides it.
    void showLotTip(std::uint32_t lot, int x, int y);

    void reset();
    void layOutBin(Bin& bin, const std::vector<ts2::tga::Pixels>& pictures);

    ts2::ui::Screen* screen = nullptr;
    ts2::content::UiData* uiData = nullptr;
    int width = 0, height = 0;
    int mainWindow = -1, familyBinWindow = -1, lotBinWindow = -1, lotPanelWindow = -1, optionsWindowHandle = -1,
        glowWindow = -1, wedgeWindow = -1, calloutTarget = -1;
    std::array<float, 4> calloutRect{0, 0, 0, 0};
    Glow panelGlow;
    std::array<std::int32_t, 2> lastPoint{0, 0};
    OptionsHost optionsHost; // the options window the three panels share
    GameOptionsPanel gameOptions{optionsHost};
    GraphicsOptionsPanel graphicsOptions{optionsHost};
    AudioOptionsPanel audioOptions{optionsHost};
    std::vector<HiddenWindow> hiddenWindows;
    int tipWindow = -1, tipIcon = -1;
    std::vector<TipRow> tipRows;
    std::uint32_t tipLot = 0;
    int barWindow = -1;
    Bin familyBin, lotBin;
    std::vector<ts2::tga::Pixels> familyPictures, catalogPictures;
    int binMode = 0;
    std::vector<std::uint32_t> livedInLots;
    std::map<std::uint32_t, LotCard> cards;
    std::uint32_t chosenLotId = 0;
    TextEdit descriptionEdit;
    bool descriptionEditActive = false;
    int chosenUnit = 0;
    std::filesystem::path folder; // the neighborhood the panels show

private:
    void buildTip();
    std::vector<TipLine> tipLines(const LotCard& card) const;
    std::string uiText(std::uint32_t instance, std::uint32_t string) const;
};

// One user-interface element: "iid", "paint" = "yes", "area" = "(0,0,1,1)" and "winflag_visible" =
// "yes" first, then the given pairs.
ts2::uiscript::Element windowElement(const std::string& iid,
                                     const std::vector<std::pair<std::string, std::string>>& pairs);
// The direct children of a window that carry the script id, in order.
std::vector<int> childrenWithId(const ts2::ui::Screen& screen, int window, std::uint32_t id);
// The first descendant (depth first) whose caption is longer than 3 and ends in ":tl" or ":bl".
int findAnchorWindow(const ts2::ui::Screen& screen, int window);
// One window of each group of variants under one id shown; the sub-neighborhood groups choose by
// the neighborhood folder's files.
void pickWindowVariants(ts2::ui::Screen& screen, int window, const std::filesystem::path& folder,
                        const std::set<std::uint32_t>& excluded);

RoundedRect roundedPanelShape(float left, float top, float right, float bottom);
Glow glowArea(float left, float top, float right, float bottom, int screenWidth, int screenHeight);
Glow panelGlow(const RoundedRect& shape, int screenWidth, int screenHeight);
Glow pointerGlow(const RoundedRect& shape, const Glow& panel, int x, int y, int screenWidth, int screenHeight);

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

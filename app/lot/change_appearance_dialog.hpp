#pragma once
// The Change Appearance dialog: a turnable picture of the Sim wearing the current choices, tone
// tabs with a grid of hair pictures, eight category buttons with their panels, and on the makeup
// category four grids of makeup choices. It knows nothing of Sims: hair lists, pictures and names
// come from function objects the game hands in, and the game reads the result back.

#include "app/widgets/window_scroll_bar.hpp"
#include "formats/scenegraph.hpp"
#include "formats/tga.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class ChangeAppearanceDialog {
public:
    using Link = ts2::scenegraph::Link;
    using Parts = std::array<std::optional<Link>, 13>;

    struct Callbacks {
        std::function<std::vector<Link>(const std::string& tone, bool exactTone)> hairs;
        std::function<std::optional<ts2::tga::Pixels>(const Link&)> hairPicture;
        std::function<std::string(const Link&)> hairTone;
        std::function<std::optional<Link>(const Link& hair, std::uint32_t number, const std::string& tone, bool)>
            toneVariant;
        std::function<std::optional<ts2::tga::Pixels>(const Parts& parts, const std::vector<std::string>& worn,
                                                      const std::string& tone, std::uint32_t width,
                                                      std::uint32_t height, float angle)>
            simPicture;
    };
    // One overlay the makeup grids offer: its family (the empty family is the grid's "none"),
    // its product and the link of its picture.
    struct OverlayChoice {
        std::string family;
        int product = 0;
        std::optional<Link> link;
    };
    using MakeupSource =
        std::function<std::vector<OverlayChoice>(const std::vector<std::uint32_t>&, const std::vector<std::uint32_t>&)>;
    struct OverlayGrid {
        std::uint32_t id = 0;
        std::vector<std::uint32_t> firstList, secondList;
        bool hasNone = true;
        bool filled = false;
        std::vector<OverlayChoice> choices;
        std::uint64_t first = 0, columns = 4, perPage = 4;
        std::vector<int> cells;
        WindowScrollBar indicator;
    };
    struct Clicked {
        bool accepted = false, finished = false;
    };

    static constexpr std::uint32_t kScriptGroup = 0xA99D8A11, kScript = 0x8C159280, kHairCellScript = 0x8C159283;
    static constexpr std::uint32_t kMakeupCellScript = 0xCB980E93;
    static constexpr std::uint32_t kPictures = 0x499DB772, kSwatchMask = 0xCA200870, kHairCellMask = 0xCF090965,
                                   kMakeupCellMask = 0xCB002255;
    static constexpr std::uint32_t kAccept = 0xA000, kCancel = 0xA001, kExtraTab = 0x8804, kHairGrid = 0x8CB8C2B9,
                                   kNextHairs = 0xACB8C2CF, kPreviousHairs = 0x8CB8C2C3, kSimPicture = 0xACB91188;
    static constexpr const char* kExtraTone = "00000006-0000-0000-0000-000000000000";

    bool open(ts2::ui::Screen& screen, int screenWidth, int screenHeight);
    void setOverlaySource(MakeupSource source, std::vector<std::string> wornMakeup);
    void setUp(ts2::ui::Screen& screen, const std::string& tone, const Parts& parts, Callbacks callbacks);
    void enableCategories(ts2::ui::Screen& screen, const std::array<bool, 8>& flags);
    Clicked clicked(ts2::ui::Screen& screen, int window);
    bool isOverView(const ts2::ui::Screen& screen, int x, int y) const;
    void beginDrag(int x);
    void drag(int x);
    std::pair<int, int> endDrag(const ts2::ui::Screen& screen);
    void tick(ts2::ui::Screen& screen);
    void close(ts2::ui::Screen& screen);
    bool isOpen() const { return window >= 0; }
    // Whether the hairs, their tone or the makeup differ from what the dialog was set up with.
    bool hasChanges() const { return makeupChanged || parts != givenParts || tone != givenTone; }

    void loadSwatches(ts2::ui::Screen& screen);
    void showCategory(ts2::ui::Screen& screen, int index);
    void showToneHairs(ts2::ui::Screen& screen, const std::string& tone);
    void showExtraHairs(ts2::ui::Screen& screen);
    void checkToneTab(ts2::ui::Screen& screen, const std::string& tone);
    void layOutHairs(ts2::ui::Screen& screen);
    void showHairChecks(ts2::ui::Screen& screen);
    void pickHair(ts2::ui::Screen& screen, const Link& hair);
    void redrawView(ts2::ui::Screen& screen);
    void setTone(const std::string& tone);
    // Makeup grids.
    void setUpOverlays(ts2::ui::Screen& screen);
    void fillOverlays();
    void layOutOverlays(ts2::ui::Screen& screen, OverlayGrid& grid);
    void pickOverlay(ts2::ui::Screen& screen, OverlayGrid& grid, const std::string& text);
    // A click that belongs to a makeup grid; false for any other.
    bool overlayClicked(ts2::ui::Screen& screen, int window);

    int window = -1;
    int savedModal = -1;
    int category = 0;
    MakeupSource makeupSource;
    std::vector<std::string> worn;
    bool makeupChanged = false;
    std::array<OverlayGrid, 4> grids;
    std::map<std::string, std::optional<ts2::tga::Pixels>> makeupPictures;
    std::vector<Link> hairs;
    Callbacks callbacks;
    std::string shownTone;
    std::vector<Link> extraHairs;
    std::uint64_t hairFirst = 0, hairColumns = 2, hairPerPage = 8;
    std::vector<int> hairCells;
    std::string tone;
    float angle = 0;
    int lastX = 0;
    bool dragging = false;
    bool viewDirty = false;
    Parts parts;
    Parts givenParts; // as set up, to tell whether anything was changed
    std::string givenTone;
    std::map<Link, std::optional<ts2::tga::Pixels>> hairPictures;

private:
    int find(const ts2::ui::Screen& screen, std::uint32_t id) const;
};

} // namespace app

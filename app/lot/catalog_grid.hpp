#pragma once
// The thumbnail grid of the buy and build catalogs: a page of square entry buttons inside a
// catalog panel of the game's scripts, stretched to the screen's right edge, with one highlighted
// entry and an info popup with up to two option rows. It never acts on the game: clicks leave
// pending fields that the lot-mode interface and the game controller read and clear.

#include "app/lot/panel_support.hpp"
#include "app/widgets/paged_grid.hpp"
#include "app/widgets/window_scroll_bar.hpp"
#include "formats/tga.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class CatalogGrid {
public:
    // What the info popup shows for one entry. `previews` holds, per option list, the picture the
    // preview takes when that option is clicked (null or missing: the preview stays as it was).
    struct Info {
        std::string name;
        std::string price;
        std::string description;
        std::string extra;
        const ts2::tga::Pixels* preview = nullptr;
        std::vector<PagedItems> options;
        bool showFooter = false;
        std::vector<std::vector<const ts2::tga::Pixels*>> previews;
    };
    struct Piece {
        int window = -1;
        int x = 0;
        int width = 0;
        bool stretch = false;
    };
    struct Layout {
        int inner = -1;
        int listWidth = 0;
        int innerWidth = 0;
        std::vector<Piece> pieces;
    };
    struct Cell {
        int id = 0;
        bool pictured = false;
        std::optional<bool> marked;
    };

    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    int lists[2] = {-1, -1};
    std::vector<int> buttons[2];
    Layout layouts[2];
    std::vector<Cell> cells;
    bool expanded = false;
    std::uint64_t key = 0;
    std::set<std::uint64_t> expandedKeys;
    int page = 0;
    WindowScrollBar bars[2];
    std::vector<int> ids;
    int info = -1;
    PagedRow rows[2];
    std::size_t rowCount = 0;
    bool showFooter = false;
    int infoHeight = 0, infoBottomMargin = 0, infoSideMargin = 0, infoTailInset = 0;
    bool optionPickedForGame = false;
    bool optionPickedForUi = false;
    std::optional<int> highlighted;
    std::optional<int> pendingInfo;
    std::optional<int> pendingChoice;
    // The time of the scroll bar's held steps; tests step their own clock.
    PanelClock clock;

    void attach(ts2::ui::Screen& screen, int panel);
    void setEntries(std::vector<int> ids, std::uint64_t key);
    void layOut();
    void refresh();
    bool click(int window);
    void mouseMoved(int x, int y);
    void mouseButton(int x, int y, bool down);
    void repeatScroll();
    void highlight(int id);
    void showEntry(int id);
    void chooseFirst();
    void close();
    std::optional<int> entryAt(int window) const;
    void forgetThumbnail(int id);
    void showThumbnails(const std::function<const ts2::tga::Pixels*(int)>& pictureOf);
    void markEntries(const std::function<bool(int)>& marked);
    void swapHeaderPieces(bool plain);
    void showInfo(const Info& info);
    void setPreview(const ts2::tga::Pixels* picture);
    void updateOptions(const std::vector<PagedItems>& lists);
    std::vector<std::uint64_t> chosenOptions() const;
    void layOutInfo();

private:
    bool attached() const { return screen && panel >= 0; }
    int current() const { return expanded ? 1 : 0; }
    int base() const { return expanded ? 0x2000 : 0x1000; }
    std::uint64_t nowMs() const;
    void followBar();
    std::vector<std::vector<const ts2::tga::Pixels*>> optionPreviews;
    int mouseX = 0, mouseY = 0;
};

} // namespace app

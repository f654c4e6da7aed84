#pragma once
// Two pages of the Sim panel's tab-4 page set: the personality page (five pairs of trait bars, a
// bar of person-data word 82, three state windows and the Sim's sign) and a paged grid of items
// given by the lot-mode interface, small (one row of six) or large (four rows of six), with a
// selected cell and a detail popup.

#include "app/lot/meter.hpp"
#include "app/lot/panel_support.hpp"
#include "formats/tga.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class PersonalityPage {
public:
    struct Row {
        Meter a, b;
    };
    ts2::ui::Screen* screen = nullptr;
    int page = -1;
    std::array<Row, 5> rows;
    Meter ageBar;
    int sign = -1;

    void build(ts2::ui::Screen& screen, int page);
    void update(PersonWords person);

    // Sign pictures of signs 1 to 12.
    static constexpr std::array<std::uint32_t, 12> kSignPictures = {0xAB202525, 0xAB202505, 0xAB202515, 0xAB202540,
                                                                    0xAB202530, 0xAB202535, 0xAB202520, 0xAB202545,
                                                                    0xAB202510, 0xAB202550, 0xAB202555, 0xAB202500};

private:
    int stateShown = -1;
};

struct ItemGridItem {
    std::string name;
    std::string text;
    std::string detail;
    bool good = false;
    std::shared_ptr<const ts2::tga::Pixels> icon;
    std::shared_ptr<const ts2::tga::Pixels> picture;
    bool operator==(const ItemGridItem& o) const {
        return name == o.name && text == o.text && detail == o.detail && good == o.good && icon == o.icon &&
               picture == o.picture;
    }
};

class PagedItemGrid {
public:
    using Item = ItemGridItem;
    struct Cell {
        int window = -1;
        std::optional<Item> shown;
    };
    ts2::ui::Screen* screen = nullptr;
    int page = -1;
    bool large = false;
    int pageIndex = 0;
    std::vector<Item> items;
    std::vector<Cell> smallCells, largeCells;
    int detailPopup = -1;
    std::size_t selected = 0;
    bool hasSelection = false;
    bool detailOpen = false;

    void build(ts2::ui::Screen& screen, int page);
    bool clicked(int window);
    void setItems(std::vector<Item> items);
    void setExpanded(bool expanded);
    void pointerMoved(int x, int y);
    void refresh();

private:
    std::vector<Cell>& cells() { return large ? largeCells : smallCells; }
    void refreshDetail();
    bool popupFailed = false;
};

} // namespace app

#pragma once
// The buy-mode catalog: a bar of nine function categories, each with a panel of sub-category
// buttons, over a catalog grid of the objects of the chosen category and sub-category.

#include "app/lot/catalog_grid.hpp"

#include <cstdint>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class BuyCatalogPanel {
public:
    struct Object {
        int id = 0;
        std::uint16_t functionBits = 0;
        std::uint16_t subBits = 0;
    };

    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    int categoryBar = -1;
    int categoryButtons = -1;
    std::vector<int> subPanels;
    int category = -1; // the chosen category's function bit
    std::vector<unsigned> chosenSub;
    std::vector<Object> objects;
    CatalogGrid grid;

    void attach(ts2::ui::Screen& screen, int panel);
    bool click(int window);
    void refresh();
    void reset();
    void setObjects(std::vector<Object> objects);
    bool pickEntry(int id);

    // The nine function bits in category order; the sub-category buttons (button, bit).
    static int categoryIndex(int bit);
    struct SubButton {
        std::uint32_t button;
        unsigned bit;
    };
    static const std::vector<SubButton>& subButtons();
};

} // namespace app

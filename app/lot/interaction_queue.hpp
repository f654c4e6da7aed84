#pragma once
// The selected Sim's interactions as icons near the top left of the screen: a row, with some
// entries stacked in a column below the first, each icon the entry's picture cut to the icon
// template's shape. Icons glide to their new places when the queue changes.

#include "app/lot/panel_support.hpp"
#include "formats/tga.hpp"
#include "formats/ui_script.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class InteractionQueue {
public:
    struct Entry {
        std::int32_t id = 0;
        std::shared_ptr<const ts2::tga::Pixels> picture; // the Sim's portrait or the object's thumbnail
        bool markA = false, markB = false;
        bool inColumn = false;
        std::string name{};
    };
    struct Slot {
        int rowWindow = -1, columnWindow = -1;
        std::int32_t entryId = 0;
        std::shared_ptr<const ts2::tga::Pixels> picture;
        bool pictureValid = false;
        bool used = false;
        bool inColumn = false;
        bool placed = false;
        float x = 0, y = 0;
        int targetX = 0, targetY = 0;
        std::uint64_t lastStep = 0;
        // What the slot's windows show, so an unchanged entry touches nothing.
        std::optional<bool> link, markA, markB;
        std::string tip{};
    };

    ts2::ui::Screen* screen = nullptr;
    int kLocationX = 60, kLocationY = 10, kIconMarginX = 5;
    int iconWidth = 51, iconHeight = 52, columnGap = 0;
    int kAnimationSteps = 6;
    float kAnimationDelta = 1.0f;
    std::optional<ts2::uiscript::Element> rowTemplate, columnTemplate;
    ts2::tga::Pixels rowMask, columnMask;
    std::vector<Slot> slots;
    bool shown = true;
    PanelClock clock;

    void build(ts2::ui::Screen& screen);
    void update(const std::vector<Entry>& entries);
    std::optional<std::int32_t> hitTest(int x, int y) const;
    void hover(int x, int y);
    void setShown(bool shown);

private:
    int windowOf(const Slot& slot) const { return slot.inColumn ? slot.columnWindow : slot.rowWindow; }
    std::vector<bool> flags; // scratch for the layout
};

} // namespace app

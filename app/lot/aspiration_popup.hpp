#pragma once
// The Sim panel's hover popup: after the pointer rests half a second on the panel's button
// 0xBB0001, a popup from the game's script opens above the panel with texts and an optional
// picture about the selected Sim's aspiration; it closes as soon as the pointer leaves.

#include "app/lot/panel_support.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ts2::ui {
class Screen;
}

namespace app {

class AspirationPopup {
public:
    struct Detail {
        std::uint32_t picture = 0; // an interface picture instance; 0 none
        std::string heading;
        std::string body;
        bool marked = false;
    };
    struct Content {
        std::string title;
        std::string subtitle;
        std::string text; // shown only with a detail
        std::optional<Detail> detail;
    };

    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    int hoverWindow = -1;
    int popup = -1;
    int arrowHeight = 0, topOverlap = 0, rightMargin = 0, arrowInset = 0, bottomMargin = 0;
    bool hovering = false;
    bool open = false;
    int pointerX = 0, pointerY = 0;
    std::uint64_t hoverStart = 0;
    std::optional<int> offset;
    bool loadFailed = false;
    PanelClock clock;

    void build(ts2::ui::Screen& screen, int panel);
    void mouseMoved(int x, int y);
    void tick(const std::function<Content()>& content);

private:
    bool inside(int x, int y) const;
    void hide();
    bool fill(const Content& content);
};

} // namespace app

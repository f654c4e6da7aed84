#pragma once
// The options area of an interface: it shows at most one options panel (game, graphics, audio) at
// a time under the panel's tab button. A shown panel taller than the area makes the area grow
// upward while the area's other windows keep their places on the screen; closing puts it all back.

#include <cstdint>

namespace ts2::ui {
class Screen;
}

namespace app {

// The fixed windows of an options area: its own content, the window panels are put before, and
// the three tab buttons.
inline constexpr std::uint32_t kOptionsAreaContent = 0xA100;
inline constexpr std::uint32_t kOptionsAreaPanelsBefore = 0xA200;
inline constexpr std::uint32_t kGraphicsOptionsTab = 0xA241;
inline constexpr std::uint32_t kAudioOptionsTab = 0xA242;
inline constexpr std::uint32_t kGameOptionsTab = 0xA243;

struct OptionsHost {
    ts2::ui::Screen* screen = nullptr;
    int window = -1;    // the options area; the owning interface sets it
    int openPanel = -1; // the panel shown, -1 for none
    std::uint32_t tab = 0;
    int savedWidth = 0, savedHeight = 0;
    int shift = 0;

    // Closes whatever is shown, then shows the panel under its tab button.
    void show(int panel, std::uint32_t tabId);
    void close();
    // Every child of the area but the panel moves down by `by`, the area up by as much.
    void shiftOthers(int panel, int by);
    // A panel's window as loaded into the area: hidden, at the content's x and y 0, before 0xA200.
    void place(int panel) const;
    // The area's tab button of that id; -1 without one.
    int tabButton(std::uint32_t id) const;
};

} // namespace app

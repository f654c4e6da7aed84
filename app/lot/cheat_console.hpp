#pragma once
// The cheat console: a one-line command entry across the top of the window with an output area
// that expands below it. Return runs the line through the cheat commands; the console echoes it,
// shows the output, keeps a history and expands, clears or hides itself as the command asks.

#include "app/lot/cheat_commands.hpp"
#include "formats/ui_script.hpp"
#include "platform/platform_window.hpp"
#include "ui/widgets.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class CheatConsole {
public:
    static constexpr int kRows = 13;
    static constexpr std::size_t kOutputLines = 200;
    static constexpr std::size_t kHistoryLines = 100;
    static constexpr std::size_t kLongestLine = 1024;

    CheatProps* props = nullptr;
    bool isOpen = false;
    bool expanded = false;
    bool focused = false;
    std::array<int, 4> inputRect{};
    int frame = -1, inputFrame = -1, inputText = -1, historyArea = -1, upArrow = -1, track = -1, downArrow = -1,
        thumb = -1;
    ts2::ui::ScrollBar scrollBar;
    std::vector<int> rows;
    int builtWidth = 0;
    std::string line;
    std::size_t caret = 0;
    std::deque<std::string> output;
    std::vector<std::string> history;
    std::size_t historyCursor = 0;

    void open(ts2::ui::Screen& screen, int width);
    void close(ts2::ui::Screen& screen);
    void key(ts2::ui::Screen& screen, ts2::platform::Key key, std::optional<CheatContext> context);
    bool mouse(ts2::ui::Screen& screen, int x, int y, bool leftButton, std::uint64_t timeMs);
    void dragHistory(ts2::ui::Screen& screen, int x, int y);
    void releaseHistory(ts2::ui::Screen& screen, int y);
    bool wheel(ts2::ui::Screen& screen, int x, int y, int delta);
    void typeText(ts2::ui::Screen& screen, std::string_view text);
    void tick(ts2::ui::Screen& screen, std::uint64_t timeMs);

    // One window's element: its class, area and look.
    static ts2::uiscript::Element elementProperties(const char* iid, int x, int y, int width, int height,
                                                    const char* font = nullptr, const char* image = nullptr);

private:
    void build(ts2::ui::Screen& screen, int width);
    void layOut(ts2::ui::Screen& screen);
    void refreshInput(ts2::ui::Screen& screen);
    void redrawHistory(ts2::ui::Screen& screen);
    void appendOutput(std::string text);
    void run(ts2::ui::Screen& screen, std::optional<CheatContext> context);
    bool inScrollStrip(int x, int y) const;
};

} // namespace app

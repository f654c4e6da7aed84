#pragma once
// The modal dialog in which the player names newborn Sims: the panel for one baby or for twins,
// one editable name field per baby (at most four shown), each a small UTF-8 aware text editor
// with caret, selection and a limit of 18 characters.

#include "platform/platform_window.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

// One baby: which of its two pictures the field shows, and the proposed name.
struct BabyName {
    bool flag = false;
    std::string name;
};

class BabyNamesDialog {
public:
    struct NameField {
        int window = -1; // -1 for the fifth baby on, whose name is held but not shown
        std::string text;
        std::uint64_t caret = 0;
        std::uint64_t anchor = 0;
    };

    static constexpr std::uint32_t kScriptGroup = 0xA99D8A11, kScript = 0x2D91050A;
    static constexpr std::uint32_t kFirstPanel = 0xCDC2CAA4, kSinglePanel = 0xCDC2CAA5, kTwinsPanel = 0xCDC2CAA6;
    static constexpr std::uint32_t kAccept = 0xA000;
    static constexpr std::size_t kMostCharacters = 18;

    bool open(ts2::ui::Screen& screen, int screenWidth, int screenHeight, const std::vector<BabyName>& babies);
    void close(ts2::ui::Screen& screen);
    bool isOpen() const { return window >= 0; }
    bool isOkButton(const ts2::ui::Screen& screen, int window) const;
    std::vector<std::string> names() const;
    void key(ts2::ui::Screen& screen, ts2::platform::Key key);
    void typeText(ts2::ui::Screen& screen, const std::string& text);
    void mouseDown(ts2::ui::Screen& screen, int x, int y);
    void mouseMoved(ts2::ui::Screen& screen, int x);

    bool deleteSelection(NameField& field);
    void setFocus(ts2::ui::Screen& screen, std::uint64_t index);
    void redraw(ts2::ui::Screen& screen, std::size_t index);

    int window = -1;
    int savedModal = -1;
    std::vector<NameField> fields;
    std::uint64_t focused = 0;
    bool dragging = false;

private:
    NameField* focusedField();
};

} // namespace app

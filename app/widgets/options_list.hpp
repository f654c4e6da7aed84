#pragma once
// The lists of the options panels and the game's list dialogs: `OptionsList` pages a column of row
// windows inside one list window and drives a vertical scroll bar beside them (page presses with
// repeat, thumb dragging, the wheel); `ChoiceList` makes the rows of a panel's choices, plain
// radio or check buttons or rows of a row script, as a radio list or a check list.

#include "app/widgets/window_scroll_bar.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

// The interface group of both pictures, picture A (arrows and track) and picture B (thumb).
struct ScrollBarPictures {
    std::uint32_t group = 0;
    std::uint32_t instanceA = 0;
    std::uint32_t instanceB = 0;
};
inline constexpr ScrollBarPictures kOptionsListPictures{0x499DB772, 0xE9F50525, 0xE9F50520};

struct RowStyle {
    int rowHeight = 17;
    int gap = 0;
    int rowX = 0, top = 0;
    int barX = 0, barY = 0, barLength = 0;
    bool barPlaced = false;
    int buttonWidth = 0, buttonHeight = 17;
    std::string gutters = "(4,2,4,2)";
    std::string align = "center";
    std::uint32_t rowScriptGroup = 0, rowScriptInstance = 0;
};

class OptionsList {
public:
    void build(ts2::ui::Screen& screen, int listWindow, const RowStyle& style, const ScrollBarPictures& pictures);
    void buildWithRowHeight(ts2::ui::Screen& screen, int listWindow, int rowHeight, const ScrollBarPictures& pictures);
    void setRows(std::vector<int> rows);
    void scrollTo(int index);
    void layOut();
    bool mouseDown(int x, int y, std::uint64_t now);
    void mouseMoved(int x, int y);
    void mouseUp(int x, int y);
    void tick(std::uint64_t now);
    bool wheel(int x, int y, int direction);

    ts2::ui::Screen* screen = nullptr;
    int window = -1;
    int barGroup = -1;
    WindowScrollBar bar;
    int rowHeight = 1;
    int listWidth = 0, listHeight = 0; // as found when built
    int rowsPerPage = 0;
    int pitch = 1;
    int firstY = 0;
    int rowX = 0;
    std::vector<int> rows;
    int first = 0;

private:
    // The bar's offset taken as the first row when they differ.
    void followBar();
};

class ChoiceList {
public:
    struct RowParts {
        int check = -1, caption = -1, selectedBackground = -1, spare = -1, hover = -1, selectedMark = -1;
        int normalWidth = 0, selectedWidth = 0;
    };

    void attach(ts2::ui::Screen& screen, int listWindow, std::optional<std::string> pictureKey = std::nullopt);
    void attachStyled(ts2::ui::Screen& screen, int listWindow, const RowStyle& style);
    void setRows(const std::vector<std::string>& captions);
    bool clicked(int window);
    void mouseMoved(int x, int y);
    void select(int index);
    void setChecked(const std::vector<bool>& bits);
    void setEnabled(bool on);
    void showChecks();
    void showSelection();

    std::vector<RowParts> parts;
    ts2::ui::Screen* screen = nullptr;
    int window = -1;
    OptionsList list;
    std::vector<int> rows;
    int selected = -1;
    bool enabled = true;
    bool checkList = false;
    std::vector<bool> checked;
    int lastToggled = -1;
    std::string pictureKey;
    RowStyle style;
};

} // namespace app

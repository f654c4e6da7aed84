#pragma once
// The border around the whole screen while the lot's simulation is paused: four corners and four
// edges from the game's script, stretched to the screen and shown above everything. Its top-left
// corner is a button that resumes the simulation.

#include <array>

namespace ts2::ui {
class Screen;
}

namespace app {

class PauseFrame {
public:
    ts2::ui::Screen* screen = nullptr;
    // Top-left (the button), top, top-right, left, right, bottom-left, bottom, bottom-right.
    std::array<int, 8> pieces = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool shown = false;
    // The screen is smaller than the corners: the pieces stay hidden until a size fits again.
    bool tooSmall = false;

    void build(ts2::ui::Screen& screen, int screenWidth, int screenHeight);
    void layOut(int screenWidth, int screenHeight);
    void setShown(bool shown);
    void setEnabled(bool enabled);

private:
    void showPieces(bool visible);
};

} // namespace app

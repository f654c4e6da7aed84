#pragma once
// Small pieces of interface logic that hold no windows: the frame animation of a picture strip,
// the pie menu's layout and hit test, a vertical scroll bar's arithmetic and the turned drag-arrow
// cursor picture.

#include "formats/tga.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {

struct FrameAnimation {
    std::uint32_t type = 0; // 0 none, 1 pixel strip, 2 alpha fade
    std::uint32_t frameRate = 0;
    std::uint32_t duration = 0;
    std::uint32_t loopCount = 0;
    std::uint32_t delay = 0;
    std::uint32_t firstFrameHold = 0;
    std::uint32_t lastFrameHold = 0;
    std::uint32_t startFrameOffset = 0;
    bool randomStartFrame = false;
    bool pingPong = false;
    bool hideWhenDone = false;
    int frameCount = 0;
    int frameMs = 0;
    int firstHoldFrames = 0;
    int lastHoldFrames = 0;
    int cycle = 0;
    int startFrame = 0;

    struct Frame {
        bool finished = false;
        int frame = 0;
    };

    FrameAnimation(const std::vector<std::string>& texts, int pictureWidth, int frameWidth, unsigned defaultFrameRate);
    Frame frameAt(unsigned timeMs) const;
    bool restart(unsigned random);
    int fadeAlpha(int frame) const;
};

struct PieItemBox {
    int kind = 0;
    int x = 0, y = 0;
    int left = 0, top = 0, width = 0, height = 0;
    int textLeft = 0, iconTop = 0, iconLeft = 0;
};
struct PieLayout {
    int x = 0, y = 0;
    std::vector<PieItemBox> items;
    int left = 0, top = 0, width = 0, height = 0;
};
struct PiePage {
    std::size_t first = 0;
    std::size_t shown = 0;
    bool paged = false;
    std::size_t next = 0;
};

PieItemBox pieLabelBox(int x, int y, int textWidth, int iconHeight, int iconWidth);
PieItemBox pieItemBox(int kind, int x, int y, int textWidth, int iconHeight, int iconWidth);
PieLayout layoutPie(int cx, int cy, const std::vector<int>& textWidths, int iconHeight, int centreWidth,
                    int centreHeight, int screenWidth, int screenHeight, const std::vector<int>& iconWidths);
std::optional<std::size_t> pieItemAt(const PieLayout& layout, int x, int y);
PiePage piePage(std::size_t count, std::size_t first);

// A vertical bar of 16-pixel arrows and a 16-pixel thumb; the booleans say whether the shown
// position changed.
struct ScrollBar {
    int length = 49;
    int range = 0;
    int lineDivisor = 0;
    int pages = 0;
    float fraction = 0;
    int pressed = 0; // 0 nothing, 1 up arrow, 2 down arrow, 3 page up, 4 page down, 5 thumb
    bool pressedOver = false;
    std::uint64_t lastStep = 0;

    void setLength(int l);
    void setRange(int total, int shown);
    int position() const;
    bool setPosition(int p);
    int thumbOffset() const;
    int partAt(int y) const;
    bool press(int y, std::uint64_t timeMs);
    bool drag(int y, bool buttonDown);
    bool release(int y);
    bool repeat(std::uint64_t timeMs);
    bool step(int part);
    bool dragThumb(int y);
};

// The 32 x 32 coverage mask turned by the angle (radians) into a grey picture.
tga::Pixels rotatedCursorPicture(const std::vector<std::uint8_t>& mask, float angle);

} // namespace ts2::ui

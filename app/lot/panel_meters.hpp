#pragma once
// The small meters on the always-visible part of the Sim and pet panels: two mood pictures
// coloured by the selected Sim's mood, the aspiration score, points and influence meters, and the
// bar of the Sim's way through its current age with a tip naming the days. Each redraws only
// when its drawn step changes.

#include "formats/tga.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class MoodMeter {
public:
    struct Part {
        int window = -1;
        ts2::tga::Pixels shape;
        int extras[2] = {-1, -1};
        int column = -1;
    };
    ts2::ui::Screen* screen = nullptr;
    ts2::tga::Pixels palette;
    bool lastExtras = false;
    std::array<Part, 2> meters;

    void build(ts2::ui::Screen& screen, int panel);
    void update(int value, bool extras);
    void updateForPerson(int mood, std::int16_t score);
    void updateForPet(int mood);
};

class AspirationMeters {
public:
    struct Part {
        int holder = -1;
        int window = -1;
        ts2::tga::Pixels shape;
        const ts2::tga::Pixels* palette = nullptr;
        int extra = -1;
        int column = -1;
        bool extraShown = false;
        bool extraKnown = false;
    };
    ts2::ui::Screen* screen = nullptr;
    Part score, points;
    std::array<Part, 5> levels;
    ts2::tga::Pixels scorePalette, pointsPalette, levelPalette;
    int level = -1;

    void build(ts2::ui::Screen& screen, int panel);
    // score: word 160; points: word 216; influence: the percentage of word 178; level: word 176.
    void update(std::int16_t score, std::int16_t points, int influence, int level);

private:
    void paint(Part& part, int value, int low, int high);
    void showExtra(Part& part, bool shown);
};

class AgeMeter {
public:
    struct Entry {
        std::uint32_t id = 0;
        int window = -1;
        int bar = -1;
    };
    ts2::ui::Screen* screen = nullptr;
    int holder = -1;
    int tipWindow = -1;
    std::vector<Entry> entries;
    ts2::tga::Pixels bar;
    std::pair<std::int16_t, int> shownText{-1, 0};
    bool textShown = false;
    std::pair<std::uint32_t, int> drawn{0, 0};
    bool hasDrawn = false;

    static constexpr std::array<std::uint32_t, 5> kPersonIds = {0xAD8A9F0B, 0xAD8A9F0C, 0xAD8A9F0D, 0xAD8A9F0E,
                                                                0xAD8A9F0F};
    static constexpr std::array<std::uint32_t, 6> kPetIds = {0xBD8A9F0B, 0xBD8A9F0E, 0xBD8A9F0F,
                                                             0xAD8A9F0B, 0xAD8A9F0E, 0xAD8A9F0F};

    void build(ts2::ui::Screen& screen, int panel, const std::vector<std::uint32_t>& ids);
    // first, second: the Sim's age pair; text: the (text number of list 0x83, value) of its age.
    void update(std::uint32_t id, int first, int second, std::pair<std::int16_t, int> text);
    void updateForPerson(std::int16_t age, int first, int second, std::pair<std::int16_t, int> text);
};

} // namespace app

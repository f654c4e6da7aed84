#pragma once
// Tab 3 of the Sim panel: the page that fits the selected person's age and situation (toddler,
// child or teen at school, teen at work, young adult at college, adult with or without a job,
// elder, pensioner) with the job's or school's title, pay, hours, work days, meter and picture,
// seven skill bars with the next job level's requirement marks, and a page driven by a count of
// held tokens.

#include "app/lot/panel_support.hpp"
#include "formats/tga.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace ts2::ui {
class Screen;
}
namespace ts2::sim {
class CodeSource;
}

namespace app {

class CareerPanel {
public:
    struct Skill {
        int bar = -1;
        int mark = -1;
        int length = -1;
    };
    ts2::ui::Screen* screen = nullptr;
    int page = -1;
    std::array<Skill, 7> skills;
    int barWidth = 0, barHeight = 0, rowWidth = 0;
    ts2::tga::Pixels skillBar;
    int teenView = 1;  // 1 school, 2 job
    int elderView = 3; // 3 pension, 4 job
    int meterStep = -1;
    ts2::tga::Pixels meterShape, meterPalette;
    std::map<int, std::pair<std::uint32_t, int>> pictureOf;
    std::map<std::pair<std::uint32_t, int>, std::optional<ts2::tga::Pixels>> pictures;
    std::pair<bool, int> tokenState{false, 0};
    bool tokensShown = false;

    void build(ts2::ui::Screen& screen, int page);
    bool clicked(int window);
    void setExpanded(bool expanded);
    void setSubPage(bool first);
    // person: the Sim's person data; globals: the 256 simulator globals.
    void update(PersonWords person, PersonWords globals, ts2::sim::CodeSource& code);
    void updateTokens(PersonWords person, int count);

    // The page shown for the person data: 161 toddler .. 171, 0 for none (babies, animals).
    static int pageFor(PersonWords person, bool hasJob);
    // The grade text number (list 0x8B) of word 56.
    static int gradeText(int grade);

private:
    // What the last update drew from; an unchanged frame draws nothing.
    std::array<std::int32_t, 32> lastInputs{};
    bool drawn = false;
    int shownPage = -1;
    const ts2::tga::Pixels* picture(ts2::sim::CodeSource& code, std::uint32_t group, int kind);
    void givePicture(int window, ts2::sim::CodeSource& code, std::uint32_t group, int kind, bool hide);
    void showMeter(int value, int low, int high);
};

// Entry `index` of the constant table `id` of a definition's group; 0 when missing.
std::int16_t careerConstant(ts2::sim::CodeSource& code, std::uint32_t group, std::uint16_t id, int index);

} // namespace app

/*
 * Fills a person's career page from the words of that person, a global for the weekday and the
 * constants, texts and pictures of the job and school definitions. build finds the windows and
 * measures them before anything is drawn; update then picks the sub-page by age and status and
 * fills its job, school, pension or college fields, the meter, the skill bars and the requirement
 * marks. update compares its inputs with the last ones and returns early when nothing changed, so
 * a click only stores the chosen view and clears the drawn flag, and the next update draws it. The
 * token part keeps its own remembered state.
 */
#include "app/lot/career_panel.hpp"

#include "content/picture_ops.hpp"
#include "content/text_format.hpp"
#include "sim/vm/code_source.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <string>

namespace app {

namespace {

// One skill row: the id of its window, the person word with the skill's value, and the constant
// table that gives the value required at each job level. The position in kSkills is also the index
// into the panel's skills, so both must keep the same order.
struct SkillRow {
    std::uint32_t window;
    std::size_t word;
    std::uint16_t constant;
};
constexpr SkillRow kSkills[7] = {{0x4BDEFF01, 10, 0x1004}, {0x4BDEFF02, 12, 0x1005}, {0x4BDEFF03, 11, 0x1007},
                                 {0x4BDEFF04, 17, 0x1006}, {0x4BDEFF05, 18, 0x1009}, {0x4BDEFF06, 15, 0x1008},
                                 {0x4BDEFF07, 9, 0x100B}};
// Ids of constant tables in the group of a job or school definition. A job indexes them by level,
// a school reads start, hours and days by age band, and kLevels has its value at index 0.
constexpr std::uint16_t kPay = 0x1000, kStart = 0x1001, kHours = 0x1002, kDays = 0x101A, kLevels = 0x1019;
constexpr std::uint16_t kTitles = 0x93;
constexpr std::uint32_t kHourTexts = 0x89, kSalaryTexts = 0x88, kGradeTexts = 0x8B, kYearTexts = 0xC8;
// The sub-pages that update switches between; a page pageFor can return must be listed here or it
// is never shown.
constexpr std::uint32_t kPages[8] = {161, 162, 163, 164, 169, 165, 170, 171};
constexpr std::uint32_t kCollegeHidden[7] = {0x2EA70170, 0x2EA70171, 0x2EA70173, 0x2EA70174,
                                             0x2EA70175, 0x2EA70176, 0x2EA70180};
// The words and globals an update draws from, in a fixed order.
constexpr std::size_t kInputWords[] = {186, 58, 175, 123, 173, 174, 57, 89, 90, 107, 108, 56,
                                       63,  65, 195, 196, 69,  10,  12, 11, 17, 18,  15,  9};

// Joins two signed 16-bit words into one id. The cast to unsigned 16 bits comes first because a
// negative low word would otherwise extend its sign over the high half: high 0x1234 and low -1
// give 0x1234FFFF.
std::uint32_t guidOf(PersonWords p, std::size_t high, std::size_t low) {
    return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(wordOf(p, high))) << 16) |
           static_cast<std::uint16_t>(wordOf(p, low));
}

// The views point into `values`, which must outlive the call to fillPlaceholders; they are not
// kept afterwards.
std::string filled(ts2::ui::Screen& s, std::uint32_t list, std::uint32_t number,
                   const std::vector<std::string>& values) {
    std::vector<std::string_view> views(values.begin(), values.end());
    return ts2::content::fillPlaceholders(panelText(s, list, number), views);
}

void setTip(ts2::ui::Screen& s, int w, const std::string& text) { s.setTipText(w, text); }

} // namespace

// Reads one entry of a constant table. A table that is not there or an index outside it gives 0,
// so callers need no check of their own but can't tell a stored 0 from none.
std::int16_t careerConstant(ts2::sim::CodeSource& code, std::uint32_t group, std::uint16_t id, int index) {
    const std::vector<std::int16_t>* table = code.constants(group, id);
    if (!table || index < 0 || static_cast<std::size_t>(index) >= table->size()) return 0;
    return (*table)[static_cast<std::size_t>(index)];
}

// Turns a grade into its text number, which falls as the grade rises: below 2 gives 18, 2 gives
// 17, 12 gives 7, and anything higher gives 6.
int CareerPanel::gradeText(int grade) {
    if (grade < 2) return 18;
    if (grade <= 12) return 19 - grade;
    return 6;
}

// Returns the id of the sub-page to show, or 0 for none. Word 58 is compared as the age. From 19
// to 50 a nonzero word 175 wins over a job, and from 51 on a word 123 of at least 1 does.
int CareerPanel::pageFor(PersonWords p, bool hasJob) {
    if (wordOf(p, 186) != 0) return 0;
    const int age = wordOf(p, 58);
    if (age == 2) return 161;
    if (age >= 3 && age <= 15) return 162;
    if (age >= 16 && age <= 18) return 163;
    if (age >= 19 && age <= 50) {
        if (wordOf(p, 175) != 0) return (wordOf(p, 173) & 0x40) ? 171 : 170;
        return hasJob ? 164 : 165;
    }
    if (age >= 51) {
        if (wordOf(p, 123) >= 1) return 169;
        return hasJob ? 164 : 165;
    }
    return 0;
}

// Must run before the other calls, which do nothing without a screen. The bar size is measured
// here because update later narrows the bar windows, and their full width could not be read back
// from them.
void CareerPanel::build(ts2::ui::Screen& s, int pageWindow) {
    screen = &s;
    page = pageWindow;
    int lastRow = -1;
    for (std::size_t i = 0; i < skills.size(); ++i) {
        const int row = s.findChild(page, kSkills[i].window);
        skills[i] = {};
        skills[i].bar = directChild(s, row, 3);
        skills[i].mark = directChild(s, row, 5);
        s.setVisible(skills[i].mark, false);
        if (row >= 0) lastRow = row;
    }
    rowWidth = s.width(lastRow);
    barWidth = s.width(skills[0].bar);
    barHeight = s.height(skills[0].bar);
    skillBar = panelPicture(s, 0xAB201945);
    meterShape = panelPicture(s, 0xAB201875);
    meterPalette = panelPicture(s, 0xAB201876);
    s.setVisible(directChild(s, page, 168), false);
    setSubPage(true);
    for (const std::uint32_t holder : {170u, 171u})
        for (const std::uint32_t id : kCollegeHidden)
            s.setVisible(s.findChild(directChild(s, page, holder), id), false);
    // Page id -1 equals no result of pageFor, so the first update sets the visibility of every
    // sub-page.
    drawn = false;
    shownPage = -1;
}

// Returns true when the window was one of the panel's buttons. The sub-page buttons act at once,
// while the view buttons wait for the next update.
bool CareerPanel::clicked(int w) {
    if (!screen || w < 0 || !screen->isWithin(w, page)) return false;
    ts2::ui::Screen& s = *screen;
    const std::uint32_t id = s.id(w);
    if (id == 0x506E0940 || id == 0x506E0941) {
        setSubPage(id == 0x506E0940);
        return true;
    }
    // The small ids 180 and 181 count only inside page 163, and 196 and 197 below only inside page
    // 169.
    if ((id == 180 || id == 181) && s.isWithin(w, directChild(s, page, 163))) {
        teenView = id == 180 ? 1 : 2;
        drawn = false;
        return true;
    }
    if ((id == 196 || id == 197) && s.isWithin(w, directChild(s, page, 169))) {
        elderView = id == 196 ? 3 : 4;
        drawn = false;
        return true;
    }
    return false;
}

// In each pair the first window is seen while expanded and the second while not.
void CareerPanel::setExpanded(bool expanded) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    for (const auto& [a, b] : {std::pair<std::uint32_t, std::uint32_t>{0x8CB609AB, 0x8CB609AC},
                               {0xD06E0E91, 0xD06E0E90},
                               {0x306E0EF1, 0x306E0EF0}}) {
        s.setVisible(s.findChild(page, a), expanded);
        s.setVisible(s.findChild(page, b), !expanded);
    }
}

// Swaps windows 166 and 174 and keeps the two buttons checked to match; updateTokens fills 174.
void CareerPanel::setSubPage(bool first) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    s.setVisible(directChild(s, page, 166), first);
    s.setVisible(directChild(s, page, 174), !first);
    s.setChecked(s.findChild(page, 0x506E0940), first);
    s.setChecked(s.findChild(page, 0x506E0941), !first);
}

// Reads through a cache keyed by group and kind, and returns null for a picture that can't be read
// or has no width or height. The pointer refers to the cached entry, so the caller must not keep
// it beyond the cache.
const ts2::tga::Pixels* CareerPanel::picture(ts2::sim::CodeSource& code, std::uint32_t group, int kind) {
    const auto key = std::pair<std::uint32_t, int>{group, kind};
    auto it = pictures.find(key);
    if (it == pictures.end()) {
        std::optional<ts2::tga::Pixels> read;
        try {
            read = code.image(group, static_cast<std::uint16_t>(kind), 256);
        } catch (const std::exception&) {
            // A picture that can't be read is kept as none and not read again.
        }
        if (read && (read->width == 0 || read->height == 0)) read.reset();
        it = pictures.emplace(key, std::move(read)).first;
    }
    return it->second ? &*it->second : nullptr;
}

// Remembers which picture each window was last given, so an unchanged one is not set again. With
// no picture the window keeps its old content, which is why `hide` takes it off the screen; with
// `hide` false its visibility is left alone.
void CareerPanel::givePicture(int window, ts2::sim::CodeSource& code, std::uint32_t group, int kind, bool hide) {
    if (window < 0) return;
    const ts2::tga::Pixels* p = picture(code, group, kind);
    const auto key = std::pair<std::uint32_t, int>{group, kind};
    const auto it = pictureOf.find(window);
    if (it == pictureOf.end() || it->second != key) {
        pictureOf[window] = key;
        if (p) screen->setPicture(window, *p);
    }
    if (hide) screen->setVisible(window, p != nullptr);
}

// Paints the meter shape with the palette column that belongs to the value between low and high,
// and repaints only when that column changes. An empty palette has no column to pick, so it
// returns first.
void CareerPanel::showMeter(int value, int low, int high) {
    ts2::ui::Screen& s = *screen;
    const int meter = directChild(s, page, 167);
    s.setVisible(meter, true);
    if (meterPalette.width == 0) return;
    const int column = ts2::tga::stripIndex(value, low, high, static_cast<int>(meterPalette.width));
    if (column == meterStep) return;
    meterStep = column;
    s.setPicture(s.findChild(meter, 3), ts2::tga::paintWithColumn(meterShape, meterPalette, column));
}

// The snapshot decides whether anything is redrawn: a person word newly used below must also be
// added to kInputWords, or its changes go unseen. The 24 words, the weekday and the views take 26
// of the 32 slots; the rest stay zero.
void CareerPanel::update(PersonWords p, PersonWords globals, ts2::sim::CodeSource& code) {
    if (!screen) return;
    std::array<std::int32_t, 32> inputs{};
    std::size_t n = 0;
    for (const std::size_t w : kInputWords) inputs[n++] = wordOf(p, w);
    // Without global 34 the weekday is -1, which matches no day bit, so the marker for today stays
    // hidden.
    inputs[n++] = globals.size() >= 35 ? globals[34] : -1;
    // Both views share one slot: teen view 2 with elder view 3 gives 35.
    inputs[n++] = teenView * 16 + elderView;
    if (drawn && inputs == lastInputs) return;
    lastInputs = inputs;
    drawn = true;

    ts2::ui::Screen& s = *screen;
    // A zero level or a definition that isn't found both leave this null, and the person then
    // counts as having no job.
    const auto* jobDefinition = wordOf(p, 57) != 0 ? code.definition(guidOf(p, 90, 89)) : nullptr;
    const auto* schoolDefinition = code.definition(guidOf(p, 108, 107));
    const int level = wordOf(p, 57);
    const int weekday = globals.size() >= 35 ? globals[34] : -1;
    const int shown = pageFor(p, jobDefinition != nullptr);
    if (shown != shownPage) {
        shownPage = shown;
        for (const std::uint32_t id : kPages) s.setVisible(directChild(s, page, id), static_cast<int>(id) == shown);
    }

    // Enables the day buttons from a bit mask and centres the marker over today's button. The
    // first button uses bit 6 and button k uses bit k - 1, so weekday 6 marks the first one. A
    // button at 100, 30 wide, puts a marker 20 wide at 105.
    const auto days = [&](int w, int bits) {
        const int strip = s.findChild(w, 0x47E74B6E);
        const int today = s.findChild(strip, 0x0C1FC421);
        s.setVisible(today, false);
        for (int k = 0; k < 7; ++k) {
            const int bit = k == 0 ? 6 : k - 1;
            const int button = s.findChild(strip, 0x0C1FC411 + static_cast<std::uint32_t>(k));
            s.setEnabled(button, (bits >> bit) & 1);
            if (weekday == bit && button >= 0) {
                s.setPosition(today, s.x(button) + (s.width(button) - s.width(today)) / 2, s.y(today));
                s.setVisible(today, true);
            }
        }
    };
    // The caption has the first and last hour; the tip also gets the hour before the start, with 0
    // wrapping to 23. Start 9 and length 6 pass 9, 15 and 8.
    const auto hours = [&](int w, int start, int length, std::uint32_t tip) {
        const std::string from = ts2::content::hourText(start), to = ts2::content::hourText(start + length);
        setCaptionIfChanged(s, w, filled(s, kHourTexts, 12, {from, to}));
        setTip(s, w, filled(s, kHourTexts, tip, {from, to, ts2::content::hourText(start == 0 ? 23 : start - 1)}));
    };
    const auto jobPage = [&](int w) {
        if (!jobDefinition) return;
        const std::uint32_t group = jobDefinition->group;
        givePicture(s.findChild(w, 0x4C2D86DF), code, group, 1, true);
        // When word 65 is 1 the titles are taken from a second run that follows the first. With 10
        // levels, level 3 becomes title 13 and text index 25; otherwise it stays title 3 and index
        // 5. An index below 0 is raised to 0.
        const int title = wordOf(p, 65) == 1 ? level + careerConstant(code, group, kLevels, 0) : level;
        const int titleIndex = 2 * title - 1;
        setCaptionIfChanged(s, s.findChild(w, 0x77E74B47),
                            code.text(group, kTitles, static_cast<std::size_t>(titleIndex > 0 ? titleIndex : 0))
                                .value_or(std::string()));
        const int start = careerConstant(code, group, kStart, level),
                  length = careerConstant(code, group, kHours, level);
        // A nonzero word 195 replaces the level's pay by word 196 times the hours, so 12 over 6
        // hours shows 72. The salary note below is hidden in that case.
        const int pay = wordOf(p, 195) != 0 ? wordOf(p, 196) * length : careerConstant(code, group, kPay, level);
        setCaptionIfChanged(s, s.findChild(w, 0x47E74B6D), ts2::content::moneyText(pay));
        hours(s.findChild(w, 0x27E74B64), start, length, 14);
        const int salary = s.findChild(w, 0xEC2CFCFD);
        s.setVisible(salary, wordOf(p, 195) == 0);
        // Whole hundreds of word 69, never below 0: 250 shows 2 and -150 shows 0.
        setCaptionIfChanged(s, salary, filled(s, kSalaryTexts, 12, {std::to_string(std::max(wordOf(p, 69) / 100, 0))}));
        days(w, careerConstant(code, group, kDays, level));
    };
    const auto schoolPage = [&](int w) {
        if (!schoolDefinition) return;
        const std::uint32_t group = schoolDefinition->group;
        // School tables hold two age bands: index 0 up to 15, index 1 above.
        const int index = wordOf(p, 58) <= 15 ? 0 : 1;
        setCaptionIfChanged(s, s.findChild(w, 0x0DB4B9D5), code.text(group, kTitles, 0).value_or(std::string()));
        givePicture(s.findChild(w, 0x0DB4B9D6), code, group, 1, true);
        setCaptionIfChanged(s, s.findChild(w, 0xEC2D3BBA),
                            panelText(s, kGradeTexts, static_cast<std::uint32_t>(gradeText(wordOf(p, 56)))));
        hours(s.findChild(w, 0xAC2D3A85), careerConstant(code, group, kStart, index),
              careerConstant(code, group, kHours, index), 18);
        days(w, careerConstant(code, group, kDays, index));
    };

    // The branches below only note the meter's values; it is drawn or hidden once after them, so a
    // page that asks for no meter can't leave the last one standing.
    bool meter = false;
    int meterValue = 0, meterLow = 0, meterHigh = 0;
    const auto useMeter = [&](int value, int low, int high) {
        meter = true;
        meterValue = value;
        meterLow = low;
        meterHigh = high;
    };
    bool jobShown = false;
    const bool hasJob = jobDefinition != nullptr;
    if (shown == 162) {
        schoolPage(directChild(s, page, 162));
        useMeter(wordOf(p, 56), 0, 13);
    } else if (shown == 163) {
        const int teen = directChild(s, page, 163);
        // The stored view counts only while there is a job. Without one the school view shows, and
        // teenView keeps its value for when a job returns.
        const bool jobView = hasJob && teenView == 2;
        s.setVisible(s.findChild(teen, 177), !hasJob);
        s.setVisible(s.findChild(teen, 178), hasJob && !jobView);
        s.setVisible(s.findChild(teen, 179), jobView);
        const int schoolButton = s.findChild(teen, 180), jobButton = s.findChild(teen, 181);
        s.setVisible(schoolButton, hasJob);
        s.setVisible(jobButton, hasJob);
        s.setChecked(schoolButton, !jobView);
        s.setChecked(jobButton, jobView);
        if (hasJob) {
            // These pictures don't hide their window when missing, because the buttons' visibility
            // was just set from hasJob.
            if (schoolDefinition) givePicture(schoolButton, code, schoolDefinition->group, 2, false);
            givePicture(jobButton, code, jobDefinition->group, 2, false);
        }
        if (jobView) {
            jobPage(s.findChild(teen, 179));
            useMeter(wordOf(p, 63), -100, 100);
            jobShown = true;
        } else {
            schoolPage(s.findChild(teen, hasJob ? 178 : 177));
            useMeter(wordOf(p, 56), 0, 13);
        }
    } else if (shown == 164) {
        jobPage(directChild(s, page, 164));
        useMeter(wordOf(p, 63), -100, 100);
        jobShown = true;
    } else if (shown == 169) {
        const int elder = directChild(s, page, 169);
        const bool jobView = hasJob && elderView == 4;
        s.setVisible(s.findChild(elder, 193), !hasJob);
        s.setVisible(s.findChild(elder, 194), hasJob && !jobView);
        s.setVisible(s.findChild(elder, 195), jobView);
        const int pensionButton = s.findChild(elder, 196), jobButton = s.findChild(elder, 197);
        s.setVisible(pensionButton, hasJob);
        s.setVisible(jobButton, hasJob);
        s.setChecked(pensionButton, !jobView);
        s.setChecked(jobButton, jobView);
        if (hasJob) givePicture(jobButton, code, jobDefinition->group, 2, false);
        if (jobView) {
            jobPage(s.findChild(elder, 195));
            useMeter(wordOf(p, 63), -100, 100);
            jobShown = true;
        } else {
            // The pension amount has the same window id in both layouts, so the search starts from
            // the one now visible.
            setCaptionIfChanged(s, s.findChild(s.findChild(elder, hasJob ? 194 : 193), 0x2D0A50A6),
                                ts2::content::moneyText(wordOf(p, 123)));
        }
    } else if (shown == 170 || shown == 171) {
        const int year = std::clamp<int>(wordOf(p, 174), 1, 8);
        const int label =
            s.findChild(s.findChild(directChild(s, page, static_cast<std::uint32_t>(shown)), 0x2EA70169), 0x2EA70172);
        // The same bit sends pageFor to page 171, so the label is seen only on page 170.
        s.setVisible(label, (wordOf(p, 173) & 0x40) == 0);
        // Integer division joins the years in pairs and gives the odd text number of each: 1 and 2
        // give 1, 3 and 4 give 3, 7 and 8 give 7.
        setCaptionIfChanged(s, label, panelText(s, kYearTexts, static_cast<std::uint32_t>((year + 1) / 2 * 2 - 1)));
    }
    if (meter) showMeter(meterValue, meterLow, meterHigh);
    else s.setVisible(directChild(s, page, 167), false);

    // Without a person of age 2 or more the skill bars are left as they were.
    const bool person = wordOf(p, 186) == 0 && wordOf(p, 58) >= 2;
    if (person)
        for (std::size_t i = 0; i < skills.size(); ++i) {
            Skill& skill = skills[i];
            // barWidth is the full width from build; the window's own width may already be that of
            // a shorter bar.
            const int length = ts2::tga::steppedStripIndex(wordOf(p, kSkills[i].word), 0, 1000, 10, barWidth);
            if (length == skill.length) continue;
            skill.length = length;
            s.setVisible(skill.bar, length > 0);
            // A length of 0 only hides the bar, so no empty picture is cut or set.
            if (length > 0) {
                s.setPicture(skill.bar, barPart(skillBar, length, barHeight, false));
                s.setSize(skill.bar, length, barHeight);
            }
        }
    // jobShown is set only where a job definition exists, so the pointer can be used here and in
    // the loop.
    const int levels = jobShown ? careerConstant(code, jobDefinition->group, kLevels, 0) : 0;
    for (std::size_t i = 0; i < skills.size(); ++i) {
        const int mark = skills[i].mark;
        bool showMark = false;
        // The marks show what the next level asks for, so at the top level there are none.
        if (jobShown && level < levels) {
            const int required = careerConstant(code, jobDefinition->group, kSkills[i].constant, level + 1);
            // Puts the mark at the start of the last tenth required. In a row 200 wide, 300 gives
            // 20 * (3 - 1) = 40 and 1000 gives 180, the last place allowed. A requirement below
            // 100 gives -20 and shows no mark.
            const int x = (rowWidth / 10) * (required / 100 - 1);
            if (x >= 0 && x <= rowWidth - rowWidth / 10) {
                s.setPosition(mark, x, s.y(mark));
                showMark = true;
            }
        }
        s.setVisible(mark, showMark);
    }
}

void CareerPanel::updateTokens(PersonWords p, int count) {
    if (!screen) return;
    const bool young = wordOf(p, 58) < 3;
    // Below age 3 the count is stored as 0, since it changes nothing there and must not cause a
    // redraw.
    const std::pair<bool, int> state{young, young ? 0 : count};
    if (tokensShown && state == tokenState) return;
    tokensShown = true;
    tokenState = state;
    ts2::ui::Screen& s = *screen;
    const int tokens = directChild(s, page, 174);
    s.setVisible(s.findChild(tokens, 0xF0AEAB42), young);
    s.setVisible(s.findChild(tokens, 0xF0AEAB43), !young && state.second == 0);
    s.setVisible(s.findChild(tokens, 4100), false);
    // Window 4101 appears from a count of 4 on.
    s.setVisible(s.findChild(tokens, 4101), state.second > 3);
}

} // namespace app

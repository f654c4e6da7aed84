/*
 * Drives one page of the options window: it builds the sliders from picture pieces, turns mouse
 * input into levels, and lists stations with their songs. load fills levels and speaker from the
 * stored properties, open creates the windows, and setShown or a click on the tab shows them after
 * filling the lists. Clicks and drags change levels first, then refresh moves the windows to
 * match, and the save methods write the property file. Windows are kept as numbers, with -1 for
 * one that is absent, so the numbers must be forgotten whenever the panel is destroyed. A caller
 * learns of new settings through takeChanged.
 */
#include "app/widgets/audio_options_panel.hpp"

#include "content/c_numbers.hpp"
#include "content/install_products.hpp"
#include "diagnostics/log.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace app {

namespace log = ts2::log;
namespace content = ts2::content;

namespace {

constexpr std::uint32_t kPictures = 0x499DB772;
constexpr std::uint32_t kTrackPicture = 0xE9F50515, kThumbPicture = 0xE9F50510;
// The position in this table is the slider number used throughout. Numbers 0 to 3 share their
// order with kMuteIds, kVolumeKeys, kEnabledKeys and levels.levels, and number 4 is kQuality, so a
// change of order here must be made in all of them.
constexpr std::array<std::uint32_t, 5> kSliderIds = {0xB31, 0xB01, 0xB41, 0xB21, 0xB11};
constexpr std::array<std::uint32_t, 4> kMuteIds = {0x10, 0x11, 0x12, 0x13};
constexpr std::array<std::uint32_t, 3> kSpeakerIds = {0xA01, 0xA03, 0xA04};
constexpr std::array<const char*, 3> kSpeakerNames = {"stereo", "4.0", "5.1"};
constexpr std::array<std::uint32_t, 5> kCategoryIds = {0xD06, 0xD02, 0xD03, 0xD04, 0xD05};
constexpr std::array<std::uint32_t, 6> kRadioOnly = {0x200, 0xCC, 0x400, 0x2AA, 0x2BB, 0xD07};
constexpr std::array<std::uint32_t, 3> kModesOnly = {0x100, 0xDD, 0xD08};
// Indexed by category - 1, as category 0 is the radio and has its stations from the sound system.
constexpr std::array<const char*, 4> kModeStations = {"buy", "build", "nhood", "cas"};
constexpr std::array<const char*, 4> kVolumeKeys = {"VOXVolume", "FXVolume", "MusicVolume", "AmbienceVolume"};
constexpr std::array<const char*, 4> kEnabledKeys = {"SoundMasterGroupVoxEnabled", "SoundMasterGroupFXEnabled",
                                                     "SoundMasterGroupMusicEnabled", "SoundMasterGroupAmbienceEnabled"};
constexpr std::uint32_t kSongList = 0x297, kStationArea = 0x400, kStationUp = 0x2AA, kStationDown = 0x2BB;
constexpr std::uint32_t kMovedByCategory = 0x0CC3BA9B;

ts2::uiscript::Element element(std::vector<std::pair<std::string, std::string>> attributes) {
    ts2::uiscript::Element e;
    e.attributes = std::move(attributes);
    return e;
}

std::string lowered(const std::string& text) {
    std::string out = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for text beyond ASCII.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Halves away from zero.
int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

} // namespace

// The user's own value wins over the install's, and the fallback counts only when neither has the
// key.
int AudioOptionsPanel::userInt(const std::string& key, int fallback) const {
    if (const auto it = userProps.find(key); it != userProps.end()) return content::strtolOf(it->second, 10);
    if (const auto it = globalProps.find(key); it != globalProps.end()) return content::strtolOf(it->second, 10);
    return fallback;
}

// Looks in the same order as userInt, but a source whose text gives no boolean is passed over and
// the next one is asked.
bool AudioOptionsPanel::userBool(const std::string& key, bool fallback) const {
    if (const auto v = content::boolOption(userProps, key)) return *v;
    if (const auto v = content::boolOption(globalProps, key)) return *v;
    return fallback;
}

void AudioOptionsPanel::load(const std::filesystem::path& install, const std::filesystem::path& folder) {
    saveFolder = folder;
    userProps = folder.empty() ? content::OptionValues{} : content::loadUserProps(folder);
    // Cleared before the attempt, so a failed read leaves no values from an earlier load.
    globalProps.clear();
    try {
        if (const auto file = content::findProductFile(content::installProducts(install), "Res/Config/globalProps.xml"))
            globalProps = content::readOptionsFile(*file);
    } catch (const std::exception&) {
        // An install whose products can't be listed has no global properties.
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // Stored as a whole percentage and held as 0 to 1: "40" becomes 0.4, and "250" is clamped
        // to 100 and becomes 1.0.
        levels.levels[i] = static_cast<float>(std::clamp(userInt(kVolumeKeys[i], 100), 0, 100)) / 100.0f;
        levels.muted[i] = !userBool(kEnabledKeys[i], true);
    }
    // The user's quality runs from 1 to 3, while AudioPerformance starts at 0 and so gets 1 added.
    // With neither stored, 1 + 1 gives 2, which the next line turns into 0.5, the middle step.
    const int q = std::clamp(userInt("optionSoundQuality", userInt("AudioPerformance", 1) + 1), 1, 3);
    levels.quality = static_cast<float>(q - 1) * 0.5f;
    speaker = 0;
    // Only the user's properties are asked here. A text that matches none of the names leaves the
    // speaker at 0, stereo.
    if (const auto it = userProps.find("SoundOutputMode"); it != userProps.end())
        for (std::size_t j = 0; j < kSpeakerNames.size(); ++j)
            if (it->second == kSpeakerNames[j]) speaker = static_cast<int>(j);
}

// Resets the numbers without destroying any window, so a caller with a live panel must destroy it
// first. Clearing dragged also ends a drag whose slider is gone.
void AudioOptionsPanel::forgetWindows() {
    panel = -1;
    sliders.fill(-1);
    for (auto& t : thumbs) t.fill(-1);
    thumbWidths.fill(0);
    muteButtons.fill(-1);
    speakerButtons.fill(-1);
    categoryButtons.fill(-1);
    radioWindows.clear();
    modeWindows.clear();
    stationArea = stationUp = stationDown = movedByCategory = -1;
    stationRows.clear();
    stationNames.clear();
    stationSongs.clear();
    songs = ChoiceList{};
    dragged = hovered = -1;
}

// Makes a picture that takes no mouse input, placed at the parent's top left corner. In the format
// the doubled braces print as single ones, giving "{499db772,e9f50515}" for the track picture.
int AudioOptionsPanel::pictureWindow(int parent, std::uint32_t group, std::uint32_t instance, int width, int height) {
    return screen()->addWindows({element({{"iid", "IGZWinGen"},
                                          {"winflag_visible", "yes"},
                                          {"winflag_ignoremouse", "yes"},
                                          {"paint", "yes"},
                                          {"area", fmt::format("(0,0,{},{})", width, height)},
                                          {"image", fmt::format("{{{:08x},{:08x}}}", group, instance)}})},
                                0, 0, parent);
}

// Builds a bar of any width from a left cap, a middle and a right cap. The caps keep their 9
// pixels and the middle takes the rest: at width 105 the pieces start at 0, 9 and 96, and the
// middle is 87 wide. Row selects a strip 12 pixels high in the picture.
std::array<int, 3> AudioOptionsPanel::buildSliderPieces(int slider, std::uint32_t picture, int width, int row) {
    ts2::ui::Screen& s = *screen();
    const std::array<std::array<int, 3>, 3> pieces = {{{0, 9, 0}, {9, width - 18, 9}, {width - 9, 9, 27}}};
    std::array<int, 3> made{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto [x, w, from] = pieces[i];
        // A bar narrower than its two caps would give the middle a negative width, so that is held
        // at 0.
        made[i] = pictureWindow(slider, kPictures, picture, std::max(w, 0), 12);
        s.setPosition(made[i], x, 0);
        s.setSourceRect(made[i], from, 12 * row, from + (i == 1 ? 18 : 9), 12 * row + 12);
    }
    return made;
}

void AudioOptionsPanel::open() {
    // screen() gives null without a host too, so this one test also covers the later uses of host.
    ts2::ui::Screen* s = screen();
    if (!s) return;
    if (panel >= 0) {
        host->close();
        s->destroyWindow(panel);
    }
    // Done before the next checks, so an early return leaves no numbers of destroyed windows
    // behind.
    forgetWindows();
    if (host->window < 0) return;
    panel = s->loadScript(kScriptGroup, kScript, 0, 0, host->window);
    if (panel < 0) {
        log::warnOnce("audio options: the panel's script is missing, so Audio Options opens nothing", __FILE__,
                      __LINE__);
        forgetWindows();
        return;
    }
    host->place(panel);
    for (int i = 0; i < kSliders; ++i) {
        const int slider = s->findChild(panel, kSliderIds[static_cast<std::size_t>(i)]);
        sliders[static_cast<std::size_t>(i)] = slider;
        if (slider < 0) continue;
        const int w = s->width(slider);
        // The quality thumb takes a third of the track and a volume thumb 5/105 of it. Neither
        // goes below 18, the width of the two caps, nor above the track itself. For a track of 105
        // that gives 35 and 18.
        const int thumb = i == kQuality ? std::min(std::max(w / 3, 18), w) : std::min(std::max(w * 5 / 105, 18), w);
        thumbWidths[static_cast<std::size_t>(i)] = thumb;
        buildSliderPieces(slider, kTrackPicture, w, 0);
        // Only the thumb's pieces are kept, since the track's never move. Row 1 is the strip
        // showSlider uses for a slider neither hovered nor dragged.
        thumbs[static_cast<std::size_t>(i)] = buildSliderPieces(slider, kThumbPicture, thumb, 1);
    }
    for (std::size_t i = 0; i < 4; ++i) muteButtons[i] = s->findChild(panel, kMuteIds[i]);
    for (std::size_t j = 0; j < 3; ++j) speakerButtons[j] = s->findChild(panel, kSpeakerIds[j]);
    for (const std::size_t j : {1, 2})
        s->setTipText(speakerButtons[j], "Orvane plays in stereo for now. The choice is saved.");
    for (std::size_t c = 0; c < 5; ++c) categoryButtons[c] = s->findChild(panel, kCategoryIds[c]);
    // Absent windows are left out here, so showCategory can go through the list without testing
    // each number.
    for (const std::uint32_t id : kRadioOnly)
        if (const int w = s->findChild(panel, id); w >= 0) radioWindows.push_back(w);
    for (const std::uint32_t id : kModesOnly)
        if (const int w = s->findChild(panel, id); w >= 0) modeWindows.push_back(w);
    stationArea = s->findChild(panel, kStationArea);
    stationUp = s->findChild(panel, kStationUp);
    stationDown = s->findChild(panel, kStationDown);
    movedByCategory = s->findChild(panel, kMovedByCategory);
    for (const std::uint32_t id : {0x299u, 0x201u}) s->setVisible(s->findChild(panel, id), false);
    if (const int list = s->findChild(panel, kSongList); list >= 0) {
        RowStyle style;
        style.rowHeight = 19;
        style.gap = 5;
        style.rowX = style.top = 0;
        style.barX = 286;
        style.barY = 15;
        style.barLength = 241;
        style.barPlaced = true;
        style.buttonWidth = 0;
        style.buttonHeight = 17;
        style.gutters = "(4,2,4,2)";
        style.align = "center";
        style.rowScriptGroup = 0xA99D8A11;
        style.rowScriptInstance = 0x49060F04;
        songs.attachStyled(*s, list, style);
        songs.checkList = true;
    }
    // The panel is not shown yet and its station and song lists are still empty. setShown fills
    // them through showCategory.
    category = 0;
    refresh();
}

void AudioOptionsPanel::close() {
    if (ts2::ui::Screen* s = screen(); s && panel >= 0) {
        host->close();
        s->destroyWindow(panel);
    }
    forgetWindows();
}

// Asking for the state the panel is already in does nothing. Before each showing the category is
// laid out again, so the stations and songs come fresh from the sound system.
void AudioOptionsPanel::setShown(bool shown) {
    if (panel < 0 || !screen() || shown == isOpenInHost()) return;
    if (!shown) {
        host->close();
        return;
    }
    refresh();
    showCategory();
    host->show(panel, kAudioOptionsTab);
}

// Returns true when the click belonged to this panel and needs no other handler. The tab button is
// tested first because it must work while the panel is hidden; the rest counts only while it is
// open.
bool AudioOptionsPanel::clicked(int w) {
    ts2::ui::Screen* s = screen();
    // A negative window has to be turned away here, because absent buttons are stored as -1 and
    // would match it below.
    if (!s || panel < 0 || w < 0) return false;
    if (w == host->tabButton(kAudioOptionsTab)) {
        setShown(!isOpenInHost());
        return true;
    }
    if (!isOpenInHost()) return false;
    for (std::size_t c = 0; c < categoryButtons.size(); ++c)
        if (w == categoryButtons[c]) {
            category = static_cast<int>(c);
            showCategory();
            return true;
        }
    // A row's position is also its position in stationNames, as buildStationRows makes one row for
    // each name in order.
    for (std::size_t i = 0; i < stationRows.size(); ++i)
        if (w == stationRows[i]) {
            selectedStation = static_cast<int>(i);
            layOutStations();
            fillSongs();
            return true;
        }
    if (w == stationUp || w == stationDown) {
        const int count = static_cast<int>(stationNames.size());
        // Moves the view by one station and keeps ten in sight where there are that many. With 14
        // stations the first one shown runs from 0 to 4; with ten or fewer it stays at 0.
        firstStation = std::clamp(firstStation + (w == stationUp ? -1 : 1), 0, std::max(count - 10, 0));
        layOutStations();
        return true;
    }
    if (songs.clicked(w)) {
        const int d = songs.lastToggled;
        // The row number is valid for stationSongs because fillSongs builds the rows from that
        // same sorted list. The station is checked as well, since the change is passed on by its
        // name and the song's id.
        if (audio && d >= 0 && static_cast<std::size_t>(d) < stationSongs.size() && selectedStation >= 0 &&
            static_cast<std::size_t>(selectedStation) < stationNames.size()) {
            auto& song = stationSongs[static_cast<std::size_t>(d)];
            song.enabled = songs.checked[static_cast<std::size_t>(d)];
            audio->setSongEnabled(stationNames[static_cast<std::size_t>(selectedStation)], song.id, song.enabled);
        }
        return true;
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (w == muteButtons[i]) {
            levels.muted[i] = !levels.muted[i];
            refresh();
            // Flips the state before setMute, which only writes what levels already holds.
            changed = true;
            setMute(static_cast<int>(i));
            return true;
        }
    for (std::size_t j = 0; j < 3; ++j)
        if (w == speakerButtons[j]) {
            speaker = static_cast<int>(j);
            refresh();
            changed = true;
            if (!saveFolder.empty() && !content::saveUserString(saveFolder, "SoundOutputMode", kSpeakerNames[j]))
                log::warnOnce("audio options: the speaker choice could not be saved to userProps.xml", __FILE__,
                              __LINE__);
            return true;
        }
    // A click elsewhere inside the panel is still taken, so it doesn't reach anything else that
    // handles clicks.
    return s->isWithin(w, panel);
}

// Writes the current mute of a group and changes nothing in levels. The key says enabled, so the
// value is the opposite of the mute: a muted group is stored as "false".
void AudioOptionsPanel::setMute(int group) {
    if (saveFolder.empty()) return;
    const auto g = static_cast<std::size_t>(group);
    if (!content::saveUserProps(saveFolder, {{kEnabledKeys[g], {levels.muted[g] ? "false" : "true", true}}}))
        log::warnOnce("audio options: a mute could not be saved to userProps.xml", __FILE__, __LINE__);
}

// Reverses the conversions in load: quality 0.5 becomes 0.5 * 2 + 1 = 2. Without a save folder the
// level holds only in memory.
void AudioOptionsPanel::saveLevel(int slider) {
    if (saveFolder.empty()) return;
    if (slider == kQuality) {
        const std::string text = std::to_string(roundHalfAway(levels.quality * 2.0) + 1);
        if (!content::saveUserProps(saveFolder, {{"optionSoundQuality", {text, false}}}))
            log::warnOnce("audio options: the sound quality could not be saved to userProps.xml", __FILE__, __LINE__);
        return;
    }
    // Rounding matters because a float such as 0.29 lies slightly below its decimal value, and
    // cutting off 28.999999 would store 28.
    const std::string text = std::to_string(roundHalfAway(levels.levels[static_cast<std::size_t>(slider)] * 100.0));
    if (!content::saveUserProps(saveFolder, {{kVolumeKeys[static_cast<std::size_t>(slider)], {text, false}}}))
        log::warnOnce("audio options: a level could not be saved to userProps.xml", __FILE__, __LINE__);
}

// The distance of the thumb from the track's left end, as a share of the room it can move in. A
// track of 105 with a thumb of 18 leaves 87, so a value of 0.4 gives 34.8, rounded to 35.
int AudioOptionsPanel::thumbOffset(int i) const {
    const ts2::ui::Screen* s = screen();
    const auto k = static_cast<std::size_t>(i);
    if (!s || sliders[k] < 0) return 0;
    return roundHalfAway(std::max(s->width(sliders[k]) - thumbWidths[k], 0) * static_cast<double>(value(i)));
}

// The right and bottom edges are outside. The height tested is that of the whole slider, not of
// the 12 pixel pictures.
bool AudioOptionsPanel::thumbHit(int i, int x, int y) const {
    const ts2::ui::Screen* s = screen();
    const auto k = static_cast<std::size_t>(i);
    if (!s || sliders[k] < 0) return false;
    const auto [left, top] = s->screenPosition(sliders[k]);
    const int start = left + thumbOffset(i);
    return x >= start && x < start + thumbWidths[k] && y >= top && y < top + s->height(sliders[k]);
}

// Brings thumbs, mute buttons and speaker buttons in line with levels and speaker. It neither
// saves nor marks a change, so syncFrom can use it freely.
void AudioOptionsPanel::refresh() {
    ts2::ui::Screen* s = screen();
    if (!s || panel < 0) return;
    for (int i = 0; i < kSliders; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (sliders[k] < 0) continue;
        const int off = thumbOffset(i);
        s->setPosition(thumbs[k][0], off, 0);
        s->setPosition(thumbs[k][1], off + 9, 0);
        s->setPosition(thumbs[k][2], off + thumbWidths[k] - 9, 0);
    }
    for (std::size_t i = 0; i < 4; ++i) s->setChecked(muteButtons[i], levels.muted[i]);
    for (std::size_t j = 0; j < 3; ++j) s->setChecked(speakerButtons[j], static_cast<int>(j) == speaker);
}

void AudioOptionsPanel::showSlider(int i) {
    ts2::ui::Screen* s = screen();
    if (!s || i < 0 || i >= kSliders || sliders[static_cast<std::size_t>(i)] < 0) return;
    // Dragging outranks hovering. Row 3 takes the strip from y 36 to 48, row 2 the one from 24 to
    // 36. The index test above lets mouseMoved pass -1 for no slider.
    const int row = i == dragged ? 3 : i == hovered ? 2 : 1;
    const auto& t = thumbs[static_cast<std::size_t>(i)];
    s->setSourceRect(t[0], 0, 12 * row, 9, 12 * row + 12);
    s->setSourceRect(t[1], 9, 12 * row, 27, 12 * row + 12);
    s->setSourceRect(t[2], 27, 12 * row, 36, 12 * row + 12);
}

// Turns a pointer position into the nearest step and stores it if it differs. With the track at
// 100, 87 pixels of travel and a grab of 9, x = 152 gives 43 / 87 = 0.494: 0.49 for a volume, and
// 0.5 for the quality, which has only the steps 0, 0.5 and 1.
void AudioOptionsPanel::moveSlider(int i, int x) {
    ts2::ui::Screen* s = screen();
    const auto k = static_cast<std::size_t>(i);
    if (!s || sliders[k] < 0) return;
    const int left = s->screenPosition(sliders[k]).first;
    int span = s->width(sliders[k]) - thumbWidths[k];
    // A thumb as wide as its track leaves no travel, and this avoids dividing by zero.
    if (span < 2) span = 1;
    const double fraction = std::clamp(static_cast<double>(x - grab - left) / span, 0.0, 1.0);
    const int steps = i == kQuality ? 2 : 100;
    const float v = static_cast<float>(roundHalfAway(steps * fraction)) / static_cast<float>(steps);
    // An exact comparison works because load and this method both compute volumes as a whole
    // number divided by 100. Moves within one step thus don't set changed.
    if (v == value(i)) return;
    if (i == kQuality) levels.quality = v;
    else levels.levels[k] = v;
    refresh();
    changed = true;
}

bool AudioOptionsPanel::mouseDown(int x, int y) {
    ts2::ui::Screen* s = screen();
    if (!s || !isOpenInHost()) return false;
    // The song list gets the press first. The press carries no time of its own, so the list is
    // given that of the last setTime.
    if (songs.list.mouseDown(x, y, lastFrameTime)) return true;
    for (int i = 0; i < kSliders; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (sliders[k] < 0) continue;
        const auto [left, top] = s->screenPosition(sliders[k]);
        if (x < left || x >= left + s->width(sliders[k]) || y < top || y >= top + s->height(sliders[k])) continue;
        dragged = i;
        // On the thumb, grab keeps the held point under the pointer, so the thumb doesn't jump.
        // Elsewhere on the track it is half the thumb's width, which centers the thumb on the
        // pointer as far as the ends allow.
        grab = thumbHit(i, x, y) ? x - left - thumbOffset(i) : thumbWidths[k] / 2;
        moveSlider(i, x);
        showSlider(i);
        return true;
    }
    return false;
}

void AudioOptionsPanel::mouseMoved(int x, int y) {
    songs.mouseMoved(x, y);
    // During a drag the slider follows the pointer even outside its area, and hovering is left
    // alone until mouseUp.
    if (dragged >= 0) {
        moveSlider(dragged, x);
        return;
    }
    if (!isOpenInHost()) return;
    int over = -1;
    for (int i = 0; i < kSliders; ++i)
        if (thumbHit(i, x, y)) over = i;
    if (over == hovered) return;
    const int before = hovered;
    hovered = over;
    showSlider(before);
    showSlider(over);
}

void AudioOptionsPanel::mouseUp(int x, int y) {
    songs.list.mouseUp(x, y);
    if (dragged < 0) return;
    const int i = dragged;
    // Cleared before showSlider, which would otherwise still draw the dragged look. Saving here
    // rather than in moveSlider means one write for a whole drag.
    dragged = -1;
    saveLevel(i);
    if (thumbHit(i, x, y)) hovered = i;
    else if (hovered == i) hovered = -1;
    showSlider(i);
}

bool AudioOptionsPanel::mouseWheel(int x, int y, int direction) {
    return isOpenInHost() && songs.list.wheel(x, y, direction);
}

void AudioOptionsPanel::setTime(std::uint64_t nowMs) {
    // Kept while the panel is hidden too, so the first press after showing it has a current time.
    lastFrameTime = nowMs;
    if (isOpenInHost()) songs.list.tick(nowMs);
}

bool AudioOptionsPanel::takeChanged() { return std::exchange(changed, false); }

void AudioOptionsPanel::syncFrom(const AudioOptionsPanel& other) {
    if (&other != this) {
        saveFolder = other.saveFolder;
        userProps = other.userProps;
        globalProps = other.globalProps;
        // Levels and speaker are copied apart from userProps because clicks and drags update them
        // and the file, but not the loaded userProps.
        levels = other.levels;
        speaker = other.speaker;
    }
    refresh();
}

void AudioOptionsPanel::showCategory() {
    ts2::ui::Screen* s = screen();
    if (!s || panel < 0) return;
    for (std::size_t c = 0; c < categoryButtons.size(); ++c)
        s->setChecked(categoryButtons[c], static_cast<int>(c) == category);
    for (const int w : radioWindows) s->setVisible(w, category == 0);
    for (const int w : modeWindows) s->setVisible(w, category != 0);
    if (movedByCategory >= 0) s->setPosition(movedByCategory, category == 0 ? 277 : 170, s->y(movedByCategory));
    // The selection is remembered by name, since the radio list is fetched anew and a station may
    // have another position in it. It must be read before stationNames is cleared; if the name is
    // gone, the first station is selected.
    std::optional<std::string> remembered;
    if (!stationNames.empty())
        remembered = selectedStation >= 0 && static_cast<std::size_t>(selectedStation) < stationNames.size()
                         ? stationNames[static_cast<std::size_t>(selectedStation)]
                         : stationNames.front();
    stationNames.clear();
    if (category == 0) {
        if (audio) stationNames = audio->categoryStations("");
    } else {
        stationNames.emplace_back(kModeStations[static_cast<std::size_t>(category - 1)]);
    }
    selectedStation = 0;
    if (category == 0 && remembered)
        for (std::size_t i = 0; i < stationNames.size(); ++i)
            if (stationNames[i] == *remembered) selectedStation = static_cast<int>(i);
    const int count = static_cast<int>(stationNames.size());
    // Puts the selected station last among the ten in sight where possible. With 14 stations and
    // number 12 selected the view starts at 3; with number 4 selected it starts at 0.
    firstStation = std::clamp(selectedStation - 9, 0, std::max(count - 10, 0));
    buildStationRows();
    fillSongs();
}

// Replaces all rows. Game-mode categories get none, as each has a single station that showCategory
// has already selected.
void AudioOptionsPanel::buildStationRows() {
    ts2::ui::Screen* s = screen();
    if (!s) return;
    for (const int row : stationRows) s->destroyWindow(row);
    stationRows.clear();
    if (category == 0 && stationArea >= 0) {
        for (std::size_t n = 0; n < stationNames.size(); ++n) {
            const int row =
                s->addWindows({element({{"iid", "IGZWinBtn"},
                                        {"winflag_visible", "yes"},
                                        {"id", fmt::format("0x{:08x}", 0xB00000u + static_cast<unsigned>(n))},
                                        {"area", fmt::format("(0,0,{},{})", 116, 20)},
                                        {"image", "{499db772,e9f50546}"},
                                        {"style", "toggle"},
                                        {"showcaption", "yes"},
                                        {"font", "OptionsText"},
                                        {"colorfontnormal", "(5,6,113)"},
                                        {"colorfonthilited", "(204,214,255)"},
                                        {"gutters", "(8,3,8,3)"},
                                        {"align", "left"}})},
                              0, 0, stationArea);
            // Without a title the station's name is shown with its first letter in upper case, so
            // "rock" reads "Rock".
            std::string caption = audio ? audio->trackTitle(stationNames[n]) : std::string();
            if (caption.empty()) {
                caption = stationNames[n];
                if (!caption.empty())
                    caption[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
            }
            s->setCaption(row, caption);
            stationRows.push_back(row);
        }
    }
    layOutStations();
}

void AudioOptionsPanel::layOutStations() {
    ts2::ui::Screen* s = screen();
    if (!s) return;
    for (std::size_t i = 0; i < stationRows.size(); ++i) {
        // Ten places lie 20 pixels apart, from y 11 for place 0 to y 191 for place 9. Rows outside
        // them are hidden but kept, so scrolling needs no rebuild.
        const int place = static_cast<int>(i) - firstStation;
        const bool shown = place >= 0 && place <= 9;
        s->setVisible(stationRows[i], shown);
        if (shown) s->setPosition(stationRows[i], 0, 20 * place + 11);
        s->setChecked(stationRows[i], static_cast<int>(i) == selectedStation);
    }
}

// Without a sound system or a valid station the list ends up empty. Otherwise songs are sorted by
// title regardless of case, and the sorted order is kept in stationSongs because clicked looks
// songs up by row.
void AudioOptionsPanel::fillSongs() {
    stationSongs.clear();
    if (audio && selectedStation >= 0 && static_cast<std::size_t>(selectedStation) < stationNames.size()) {
        stationSongs = audio->stationSongs(stationNames[static_cast<std::size_t>(selectedStation)]);
        std::stable_sort(stationSongs.begin(), stationSongs.end(),
                         [](const auto& a, const auto& b) { return lowered(a.title) < lowered(b.title); });
    }
    std::vector<std::string> captions;
    std::vector<bool> enabled;
    for (const auto& song : stationSongs) {
        // A song without a title shows its id instead. Such songs come first, as the sorting sees
        // an empty title.
        captions.push_back(song.title.empty() ? fmt::format("0x{:08x}", song.id) : song.title);
        enabled.push_back(song.enabled);
    }
    songs.setRows(captions);
    songs.setChecked(enabled);
}

} // namespace app

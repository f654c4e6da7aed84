#pragma once
// The "Graphics" options panel: the installed game's panel script completed with controls of
// this system's own: the screen-size and frame-rate lists, the window-or-fullscreen pair, smooth
// edges, ambient occlusion and its quality, sky, water, terrain detail, UI size and the game's
// nine quality groups. Clicks only move the checks; Apply hands them all to the game at once and
// opens a box that counts down 16 seconds: Keep saves the changed choices, Revert (or the time
// running out) puts the former ones back. Two copies exist; only the lot copy loads.

#include "app/game/graphics_options.hpp"
#include "app/game/parts.hpp"
#include "app/widgets/options_host.hpp"
#include "app/widgets/options_list.hpp"
#include "content/user_props.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ts2::content {
class UiData;
}

namespace app {

class GraphicsOptionsPanel {
public:
    static constexpr std::uint32_t kScriptGroup = 0xA99D8A11, kScript = 0x49060F03;
    static constexpr std::uint32_t kApplyButton = 0x2D1A5296, kDefaultsButton = 0xAABBCCDD;
    static constexpr std::uint32_t kKeepButton = 0x5301814C, kRevertButton = 0x53018149;

    GraphicsOptionsPanel() = default;
    explicit GraphicsOptionsPanel(OptionsHost& optionsHost) : host(&optionsHost) {}

    void load(ts2::content::UiData& ui, const std::filesystem::path& install, const std::filesystem::path& save);
    void open(int mode);
    void close();
    bool clicked(int window);
    void setShown(bool shown);
    bool mouseDown(int x, int y);
    bool wheel(int x, int y, int delta);
    void mouseMoved(int x, int y);
    void mouseUp(int x, int y);
    void tick(std::uint64_t nowMs);
    bool takeChanged();
    bool takeDisplayChanged();
    void syncFrom(const GraphicsOptionsPanel& other);
    void setScreenSize(int width, int height);
    void setUiScale(int percent);
    void setMaxSmoothEdges(int level);
    void setRefreshRate(double hertz);
    void centerConfirmBox();

    // The chosen level of a quality group, and what that level of the group sets in the graphics
    // rules: a number (the default when the group, key or number isn't there) or a switch (true
    // unless it is exactly "false").
    int currentLevel(const QualityGroup& group) const;
    int qualityInt(const std::string& group, const std::string& key, int fallback) const;
    bool qualityFlag(const std::string& group, const std::string& key) const;

    void apply();
    void save();
    void revert();
    GraphicsOptions gatherChoices() const;
    void showQualityChoices();
    void showDisplayChoices();
    void fillFrameRates();
    void fillScreenSizes();
    void selectFrameLimit(int limit);
    void setFullscreenChoice(bool fullscreen);

    OptionsHost* host = nullptr;
    int panel = -1;
    std::filesystem::path saveFolder;
    std::string graphicsRules;
    ts2::content::OptionValues userProps;
    ts2::content::OptionValues previousUserProps;
    bool changed = false;
    GraphicsOptions displayChoices;
    GraphicsOptions previousDisplayChoices;
    bool displayChanged = false;
    ChoiceList screenSizeList, frameRateList;
    std::pair<int, int> chosenScreenSize{0, 0}, previousChosenScreenSize{0, 0};
    std::vector<int> frameRateValues;
    double refreshRate = 0;
    int largestSmoothEdges = 1;
    std::vector<std::pair<int, int>> screenSizes;
    MessageBox confirmBox;
    std::string confirmTitle, confirmMessage, keepLabel, revertLabel;
    int countdown = 0;
    std::uint64_t nextCountdown = 0, now = 0;
    // The display's fullscreen sizes; the platform's by default.
    std::function<std::vector<std::pair<int, int>>()> fullscreenModes;
    // The rows the panel adds, by id.
    std::map<int, int> addedRows;
    // The size row the panel selected itself when it last showed the choices: only a row the
    // player picked instead changes the window's size.
    int shownSizeRow = -1;

private:
    ts2::ui::Screen* screen() const { return host ? host->screen : nullptr; }
    bool isOpenInHost() const { return panel >= 0 && host && host->openPanel == panel; }
    // The button of that id inside the window of that id in the panel.
    int buttonIn(int groupId, int buttonId) const;
    int rowButton(int rowId, int buttonId) const;
    int addChoiceButton(int parent, int id, int y, const std::string& label, int x);
    int addRowTitle(int parent, int y, const std::string& title);
    int addChoiceRow(int id, int x, int y, const std::string& title,
                     const std::vector<std::pair<int, std::string>>& choices);
    // A row placed below a window; -1 (none) without the window. `bottom` keeps the lowest bottom.
    int addRowBelow(int below, int id, const std::string& title,
                    const std::vector<std::pair<int, std::string>>& choices, int* bottom);
    void buildSmoothEdges();
    void addUiSizeRow();
    int addExtraRows();
    void extendBackground(const std::vector<int>& lower, int lowestBottom);
    std::vector<double> specialRates() const;
    // What a group's level of the rules sets, read once for the rules text in force: one apply
    // asks the same few levels again and again.
    const ts2::content::OptionValues& levelProperties(const QualityGroup& group) const;
    mutable std::string cachedRules_;
    mutable std::map<std::pair<std::string, int>, ts2::content::OptionValues> levelCache_;
    std::string offText, middleText;
};

} // namespace app

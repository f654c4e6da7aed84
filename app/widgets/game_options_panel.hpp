#pragma once
// The "Game Options" panel: the installed game's own panel script, whose rows of radio buttons
// are described by option-schema captions, with a "Lot Imposters" row and the free-will pair of
// this system's own. It keeps the choices in the save folder's option files, takes defaults from
// the install's global properties and graphics rules, and answers the game's questions about
// them. Two copies exist, the lot interface's and the neighborhood's; only the lot copy loads.

#include "app/widgets/options_host.hpp"
#include "content/user_props.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

// How much of the neighborhood an entered lot shows around it.
struct LotViewOptions {
    std::optional<std::int32_t> skirtSizeIncrease;
    bool impostersInLot = true;
    bool occupantsInLot = true;
    bool realHouses = false;
    bool highImposters = false;
    float propFadeDistanceSquared = 2500.0f;
};

// The keys whose choices the game acts on; rows of any other key carry a "changes nothing" tip.
bool isGameOptionsPanelKey(std::string_view key);

class GameOptionsPanel {
public:
    struct Row {
        int window = -1;
        ts2::content::Option option;
    };

    static constexpr std::uint32_t kScriptGroup = 0xA99D8A11, kScript = 0x49060F02;
    // The free-will pair: the lot simulation's game-options word shown on one of its two buttons.
    static constexpr std::uint32_t kSimulationOptionOn = 0xCDFA287F, kSimulationOptionOff = 0xCDFA2884;

    GameOptionsPanel() = default;
    explicit GameOptionsPanel(OptionsHost& optionsHost) : host(&optionsHost) {}

    void load(const std::filesystem::path& install, const std::filesystem::path& saveFolder);
    void open(int mode);
    void close();
    bool clicked(int window);
    void setShown(bool shown);
    bool takeChanged();
    std::optional<bool> takeFreeWillChange();
    // True when the user property, else the global property, is "true"; the default when neither
    // map has the key.
    bool boolOption(const std::string& key, bool fallback) const;
    LotViewOptions lotViewOptions() const;
    // A lot-view property: the options model over a copy of the user properties, else the
    // global property of that name.
    std::optional<std::string> propertyText(const std::string& camelName, const std::string& capitalName) const;
    // Real houses are possible only with the Extra Large View Distance ("optionLotSkirtSizeIncrease" 3).
    bool realHouses() const;
    void syncFrom(const GameOptionsPanel& other);
    void showChoices();
    void showFreeWill();
    void buildRows();
    void saveLotImposters(std::uint8_t choice);

    // The free-will flag as the lot's simulation has it, shown on its pair.
    void setSimulationOption(bool on) {
        freeWill = on;
        showFreeWill();
    }
    bool buttonChecked(std::uint32_t id) const {
        return (id == kSimulationOptionOn && freeWill) || (id == kSimulationOptionOff && !freeWill);
    }

    OptionsHost* host = nullptr;
    int panel = -1;
    std::vector<Row> rows;
    std::filesystem::path saveFolder;
    ts2::content::OptionValues userProps;
    ts2::content::OptionValues globalProps;
    std::string graphicsRules;
    bool changed = false;
    bool freeWill = true;
    std::uint8_t lotImposters = 0; // 0 Original, 1 High, 2 Real Houses
    int lotImpostersRow = -1;
    std::optional<bool> freeWillChange;

private:
    ts2::ui::Screen* screen() const { return host ? host->screen : nullptr; }
    // Lot Imposters as it takes effect: Real Houses counts as High while real houses aren't possible.
    std::uint8_t effectiveLotImposters() const;
};

} // namespace app

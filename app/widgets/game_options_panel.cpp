/*
 * Runs an options page whose rows describe themselves: open reads each row's option from the
 * caption in the window script, and clicks and ticks then work from that description. load must
 * supply the stored properties first, with the user's values ahead of the install's. One row, for
 * lot imposters, is built in code and saved to a property file of its own. A click updates the
 * stored values in memory, saves them where that applies, and has the buttons ticked again from
 * the stored state. lotViewOptions turns the result into settings for the lot view, while
 * takeChanged and takeFreeWillChange hand changes to the caller.
 */
#include "app/widgets/game_options_panel.hpp"

#include "content/c_numbers.hpp"
#include "content/install_products.hpp"
#include "diagnostics/log.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace app {

namespace log = ts2::log;
namespace content = ts2::content;

namespace {

constexpr const char* kChangesNothing = "Not working in Orvane yet. The choice is saved, but changes nothing.";
// Only this window's parent is used: buildRows places the new row beside it.
constexpr std::uint32_t kLotImpostersAnchor = 167;

ts2::uiscript::Element element(std::vector<std::pair<std::string, std::string>> attributes) {
    ts2::uiscript::Element e;
    e.attributes = std::move(attributes);
    return e;
}

// "true" or "false" exactly; any other text counts as absent.
std::optional<bool> flagOf(const content::OptionValues& values, const char* key) {
    return content::boolOption(values, key);
}

const std::string* find(const content::OptionValues& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

} // namespace

// The options that take effect. open puts the kChangesNothing tip on the buttons of any other key,
// so an option that gains an effect must be added here to lose that tip.
bool isGameOptionsPanelKey(std::string_view key) {
    static constexpr std::array<std::string_view, 7> kKeys = {
        "rotateCameraSims1Mode",       "force12HrTime",           "simInBackground",
        "LotSkirtSizeIncrease",        "EnableLotImpostersInLot", "EnableNeighborhoodOccupantsInLot",
        "neighborhoodPropFadeDistance"};
    return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

void GameOptionsPanel::load(const std::filesystem::path& install, const std::filesystem::path& folder) {
    saveFolder = folder;
    userProps = folder.empty() ? content::OptionValues{} : content::loadUserProps(folder);
    const content::OptionValues orv = folder.empty() ? content::OptionValues{} : content::loadOrvProps(folder);
    // Two flags hold three choices, and lotRealHouses is asked first: if both are true the choice
    // is 2.
    if (flagOf(orv, "lotRealHouses").value_or(false)) lotImposters = 2;
    else if (flagOf(orv, "lotHighImposters").value_or(false)) lotImposters = 1;
    else lotImposters = 0;
    globalProps.clear();
    try {
        if (const auto file = content::findProductFile(content::installProducts(install), "Res/Config/globalProps.xml"))
            globalProps = content::readOptionsFile(*file);
    } catch (const std::exception&) {
        // An install whose products can't be listed has no global properties.
    }
    graphicsRules = content::graphicsRulesText(install);
    // The first source that has the key decides, and any text other than "true" turns free will
    // off. It is on only by default when neither source has the key.
    if (const auto* text = find(userProps, "freeWill")) freeWill = *text == "true";
    else if (const auto* global = find(globalProps, "freeWill")) freeWill = *global == "true";
    else freeWill = true;
}

// Rebuilds the panel from its script without showing it. Modes 0 and 1 each make one of two
// windows visible, and another mode hides both.
void GameOptionsPanel::open(int mode) {
    ts2::ui::Screen* s = screen();
    if (!s) return;
    if (panel >= 0) {
        // The host is closed only if it shows this panel, so another open page stays as it is.
        if (host->openPanel == panel) host->close();
        s->destroyWindow(panel);
    }
    panel = -1;
    lotImpostersRow = -1;
    rows.clear();
    if (host->window < 0) return;
    panel = s->loadScript(kScriptGroup, kScript, 0, 0, host->window);
    if (panel < 0) {
        log::warnOnce("game options: the panel's script is missing, so Game Options opens nothing", __FILE__, __LINE__);
        return;
    }
    host->place(panel);
    // The caption of each row window holds its option's description. Rows that can't be read or
    // have more than 16 values are skipped, and clicks on them change nothing.
    for (std::uint32_t id = 160; id <= 172; ++id) {
        const int window = s->findChild(panel, id);
        if (window < 0) continue;
        auto option = content::readOptionsSchema(s->caption(window));
        if (!option || option->values.size() > 16) continue;
        if (!isGameOptionsPanelKey(option->key))
            for (std::size_t i = 1; i <= option->values.size(); ++i)
                s->setTipText(s->findChild(window, static_cast<std::uint32_t>(i)), kChangesNothing);
        rows.push_back({window, std::move(*option)});
    }
    buildRows();
    for (const std::uint32_t id : {0x2FBC027Eu, 0x719A685Fu, 0xAABBCCDDu})
        s->setTipText(s->findChild(panel, id), "Not working in Orvane yet.");
    s->setVisible(s->findChild(panel, 0xEDFA259B), mode == 0);
    s->setVisible(s->findChild(panel, 0xEDFA25B0), mode == 1);
    for (const std::uint32_t id : {0x2DFA25D9u, 0x0DFA25C6u}) s->setEnabled(s->findChild(panel, id), false);
    showFreeWill();
    showChoices();
}

// Adds the lot imposters row, which the script doesn't have. If the anchor or the row can't be
// had, lotImpostersRow stays -1 and the other methods pass over it.
void GameOptionsPanel::buildRows() {
    ts2::ui::Screen* s = screen();
    if (!s || panel < 0) return;
    const int anchor = s->findChild(panel, kLotImpostersAnchor);
    if (anchor < 0) return;
    const int parent = s->parent(anchor);
    lotImpostersRow = s->addWindows({element({{"iid", "IGZWinGen"},
                                              {"winflag_visible", "yes"},
                                              {"area", fmt::format("({},{},{},{})", 118, 76, 288, 144)}})},
                                    118, 76, parent);
    if (lotImpostersRow < 0) return;
    const int title = s->addWindows({element({{"iid", "IGZWinBtn"},
                                              {"area", fmt::format("(0,0,{},20)", 170)},
                                              {"winflag_visible", "yes"},
                                              {"winflag_ignoremouse", "yes"},
                                              {"font", "OptionsText"},
                                              {"colorfontnormal", "(5,6,113)"},
                                              {"showcaption", "yes"},
                                              {"gutters", "(2,0,0,0)"},
                                              {"align", "left"}})},
                                    0, 0, lotImpostersRow);
    s->setCaption(title, "Lot Imposters");
    static constexpr std::array<const char*, 3> kCaptions = {"Original", "High", "Real Houses"};
    for (int i = 1; i <= 3; ++i) {
        // The buttons start at y 18, 34 and 50 and are 15 high, so the last ends at 65 within the
        // row's height of 68. Button i stands for the stored choice i - 1.
        const int y = 18 + 16 * (i - 1);
        const int button = s->addWindows({element({{"iid", "IGZWinBtn"},
                                                   {"id", fmt::format("0x{:08x}", i)},
                                                   {"area", fmt::format("(0,{},{},{})", y, 110, y + 15)},
                                                   {"winflag_visible", "yes"},
                                                   {"winflag_enabled", "yes"},
                                                   {"winflag_alphablend", "yes"},
                                                   {"image", "{499db772,ac76e165}"},
                                                   {"font", "OptionsText"},
                                                   {"colorfontnormal", "(5,6,113)"},
                                                   {"colorfontdisabled", "(84,85,105)"},
                                                   {"colorfonthilited", "(204,214,255)"},
                                                   {"showcaption", "yes"},
                                                   {"fill", "yes"},
                                                   {"style", "radiocheck"},
                                                   {"gutters", "(0,2,0,2)"},
                                                   {"align", "center"},
                                                   {"btnclicksnd", "{00000000,ff391ba9}"}})},
                                         0, y, lotImpostersRow);
        s->setCaption(button, kCaptions[static_cast<std::size_t>(i - 1)]);
        if (i == 2)
            s->setTipText(button, "Every lot's imposter is drawn again from the lot, four times sharper, while the "
                                  "neighborhood is open. The pictures are kept in the OrvaneCache folder.");
        if (i == 3)
            s->setTipText(button, "The nearest neighbors around a lot are real houses instead of flat imposters, "
                                  "and nothing fades. It takes much more memory. Only with the Extra Large View "
                                  "Distance.");
    }
}

void GameOptionsPanel::close() {
    ts2::ui::Screen* s = screen();
    if (s && panel >= 0) {
        if (host->openPanel == panel) host->close();
        s->destroyWindow(panel);
    }
    // The rows hold window numbers inside the destroyed panel, so they are dropped along with it.
    panel = -1;
    lotImpostersRow = -1;
    rows.clear();
}

// Returns true when the click was for this page. The tab is tested first, as it must also work
// while the page is hidden.
bool GameOptionsPanel::clicked(int w) {
    ts2::ui::Screen* s = screen();
    if (!s || panel < 0 || w < 0) return false;
    // The id alone is not enough: the window must lie in the host but outside this panel to count
    // as the tab.
    if (s->id(w) == kGameOptionsTab && s->isWithin(w, host->window) && !s->isWithin(w, panel)) {
        if (host->openPanel == panel) {
            host->close();
        } else {
            showChoices();
            host->show(panel, kGameOptionsTab);
        }
        return true;
    }
    const int parent = s->parent(w);
    if (lotImpostersRow >= 0 && parent == lotImpostersRow) {
        const std::uint32_t id = s->id(w);
        if (id == 1) saveLotImposters(0);
        else if (id == 2) saveLotImposters(1);
        else if (id == 3 && realHouses()) saveLotImposters(2);
        showChoices();
        return true;
    }
    for (const Row& row : rows) {
        if (parent != row.window) continue;
        const std::uint32_t e = s->id(w);
        // Ids are matched from 1, so a child with id 0 or one past the last value changes nothing,
        // though its click is still taken.
        if (e >= 1 && e <= row.option.values.size()) {
            const std::string text = row.option.valueText(e);
            const std::string key = row.option.propertyKey();
            const std::string* stored = find(userProps, key);
            // Choosing the stored value again neither writes the file nor sets changed.
            if (!stored || *stored != text) {
                // Memory is updated before the save, so the choice holds for this session even if
                // the file can't be written.
                userProps[key] = text;
                changed = true;
                const bool boolean = row.option.kind == content::OptionKind::radio && row.option.isBoolean;
                if (!saveFolder.empty() && !content::saveUserProps(saveFolder, {{key, {text, boolean}}}))
                    log::warnOnce("game options: a choice could not be saved to userProps.xml", __FILE__, __LINE__);
            }
        }
        showChoices();
        return true;
    }
    const std::uint32_t id = s->id(w);
    if ((id == kSimulationOptionOn || id == kSimulationOptionOff) && s->isWithin(w, panel)) {
        // Free will is not written to the properties here. The new value waits in freeWillChange
        // until takeFreeWillChange hands it over.
        freeWill = id == kSimulationOptionOn;
        freeWillChange = freeWill;
        changed = true;
        showFreeWill();
        return true;
    }
    return s->isWithin(w, panel);
}

void GameOptionsPanel::setShown(bool shown) {
    ts2::ui::Screen* s = screen();
    if (!s || panel < 0 || (host->openPanel == panel) == shown) return;
    if (shown) {
        showChoices();
        host->show(panel, kGameOptionsTab);
    } else {
        host->close();
    }
}

bool GameOptionsPanel::takeChanged() { return std::exchange(changed, false); }

// Gives the last choice since the previous call and clears it. Empty means there was no click,
// which a plain bool could not tell from off.
std::optional<bool> GameOptionsPanel::takeFreeWillChange() { return std::exchange(freeWillChange, std::nullopt); }

// Unlike flagOf, this treats any stored text other than "true" as false, so the fallback applies
// only when the key is in neither source.
bool GameOptionsPanel::boolOption(const std::string& key, bool fallback) const {
    if (const auto* v = find(userProps, key)) return *v == "true";
    if (const auto* v = find(globalProps, key)) return *v == "true";
    return fallback;
}

// Tells whether real houses are allowed by the user's view distance, not whether they are chosen;
// that is lotImposters == 2.
bool GameOptionsPanel::realHouses() const {
    const auto* v = find(userProps, "optionLotSkirtSizeIncrease");
    return v && *v == "3";
}

// A stored choice of 2 counts as 1 while the view distance rules out real houses. lotImposters
// itself stays 2, so the choice returns when the distance allows it again.
std::uint8_t GameOptionsPanel::effectiveLotImposters() const {
    return lotImposters == 2 && !realHouses() ? 1 : lotImposters;
}

// Asks the graphics rules together with the user's values first, and falls back to the install's
// property under camelName. Empty means no source has a value, and the caller must supply its own
// default.
std::optional<std::string> GameOptionsPanel::propertyText(const std::string& camelName,
                                                          const std::string& capitalName) const {
    const content::OptionValues user = userProps;
    if (auto v = content::graphicsRuleValue(user, graphicsRules, capitalName, camelName)) return v;
    if (const auto* g = find(globalProps, camelName)) return *g;
    return std::nullopt;
}

LotViewOptions GameOptionsPanel::lotViewOptions() const {
    const auto value = [&](const char* property, const char* option) { return propertyText(property, option); };
    const content::OptionValues& user = userProps;
    LotViewOptions o;
    if (const auto skirt = value("lotSkirtSizeIncrease", "LotSkirtSizeIncrease"))
        o.skirtSizeIncrease = std::clamp(content::strtolOf(*skirt, 10), 1, 256);
    // Both switches are on by default, and only the exact text "false" turns them off.
    o.impostersInLot = value("enableLotImpostersInLot", "EnableLotImpostersInLot").value_or("true") != "false";
    o.occupantsInLot =
        value("enableNeighborhoodOccupantsInLot", "EnableNeighborhoodOccupantsInLot").value_or("true") != "false";
    // Real houses need the choice, the view distance and imposters in the lot all at once.
    o.realHouses = lotImposters == 2 && realHouses() && o.impostersInLot;
    o.highImposters = effectiveLotImposters() == 1;
    const std::string* fade = find(user, "neighborhoodPropFadeDistance");
    if (!fade) fade = find(globalProps, "neighborhoodPropFadeDistance");
    if (fade) {
        // Limited to 65535 before the conversion, then squared: "100" gives 10000.
        const float d = static_cast<float>(std::min<std::uint32_t>(content::strtoulOf(*fade, 10), 65535));
        o.propFadeDistanceSquared = d * d;
    }
    // Must come after the stored distance has been read, because it overrides it when real houses
    // are in use.
    if (o.realHouses) o.propFadeDistanceSquared = 0.0f;
    return o;
}

void GameOptionsPanel::syncFrom(const GameOptionsPanel& other) {
    if (&other != this) {
        saveFolder = other.saveFolder;
        userProps = other.userProps;
        globalProps = other.globalProps;
        graphicsRules = other.graphicsRules;
        lotImposters = other.lotImposters;
    }
    showChoices();
}

// Sets ticks and enabled states from the stored values alone, so it can run after any click,
// including one that changed nothing.
void GameOptionsPanel::showChoices() {
    ts2::ui::Screen* s = screen();
    if (!s || panel < 0) return;
    const bool fadeLocked = lotImposters == 2 && realHouses();
    for (const Row& row : rows) {
        const std::string* stored = find(userProps, row.option.propertyKey());
        // Radio options not set by the user show the install's value, which is looked up under the
        // plain key rather than propertyKey.
        if (!stored && row.option.kind == content::OptionKind::radio) stored = find(globalProps, row.option.key);
        const auto chosen = stored ? row.option.indexOf(*stored) : std::nullopt;
        for (std::size_t i = 1; i <= row.option.values.size(); ++i) {
            const int button = s->findChild(row.window, static_cast<std::uint32_t>(i));
            // When the stored text matches no value, chosen is empty and equals no number, so
            // every button of the row is unticked.
            s->setChecked(button, chosen == i);
            s->setEnabled(button, !(row.option.key == "neighborhoodPropFadeDistance" && fadeLocked));
        }
    }
    if (lotImpostersRow >= 0) {
        const int effective = effectiveLotImposters();
        for (int i = 1; i <= 3; ++i) {
            const int button = s->findChild(lotImpostersRow, static_cast<std::uint32_t>(i));
            s->setChecked(button, effective == i - 1);
            // Only the third button depends on the view distance. It is updated here because a
            // click on another row can change that distance.
            if (i == 3) s->setEnabled(button, realHouses());
        }
    }
}

void GameOptionsPanel::showFreeWill() {
    ts2::ui::Screen* s = screen();
    if (!s || panel < 0) return;
    s->setChecked(s->findChild(panel, kSimulationOptionOn), freeWill);
    s->setChecked(s->findChild(panel, kSimulationOptionOff), !freeWill);
}

// Writes both flags each time so that the old choice is cleared. Going from 2 to 1 must store
// lotRealHouses as "false", or load would find it first and return to 2.
void GameOptionsPanel::saveLotImposters(std::uint8_t choice) {
    if (choice == lotImposters) return;
    lotImposters = choice;
    changed = true;
    if (!saveFolder.empty() &&
        !content::saveOrvProps(saveFolder, {{"lotRealHouses", {choice == 2 ? "true" : "false", true}},
                                            {"lotHighImposters", {choice == 1 ? "true" : "false", true}}}))
        log::warnOnce("game options: Lot Imposters could not be saved", __FILE__, __LINE__);
}

} // namespace app

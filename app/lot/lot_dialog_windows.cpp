#include "app/lot/lot_dialog_windows.hpp"

#include "ui/screen.hpp"

#include <algorithm>

namespace app {

bool ScriptDialog::open(ts2::ui::Screen& screen, int uiWidth, int uiHeight) {
    close(screen);
    const int made = screen.loadScript(kLotDialogScriptGroup, script_, 0, 0, -1);
    if (made < 0) return false;
    window = made;
    screen.setPosition(window, std::max(0, (uiWidth - screen.width(window)) / 2),
                       std::max(0, (uiHeight - screen.height(window)) / 2));
    return true;
}

void ScriptDialog::close(ts2::ui::Screen& screen) {
    if (window >= 0) screen.destroyWindow(window);
    window = -1;
}

bool BabyNamesDialog::open(ts2::ui::Screen& screen, int uiWidth, int uiHeight, std::vector<BabyNameEntry> newborns) {
    if (!ScriptDialog::open(screen, uiWidth, uiHeight)) return false;
    entries = std::move(newborns);
    return true;
}

bool PhoneBookDialog::open(ts2::ui::Screen& screen, int uiWidth, int uiHeight, std::string captionText,
                           std::string promptText, std::vector<PhoneBookRow> offered) {
    if (!ScriptDialog::open(screen, uiWidth, uiHeight)) return false;
    caption = std::move(captionText);
    prompt = std::move(promptText);
    rows = std::move(offered);
    return true;
}

void PhoneBookDialog::update(const PortraitLookUp& portraitOf) {
    if (!portraitOf) return;
    for (auto& row : rows)
        if (!row.portrait) row.portrait = portraitOf(row.sim);
}

bool ObjectTypePicker::open(ts2::ui::Screen& screen, int uiWidth, int uiHeight, std::string captionText,
                            std::string promptText, std::vector<ObjectTypeRow> offered,
                            std::optional<ts2::tga::Pixels> shown) {
    if (!ScriptDialog::open(screen, uiWidth, uiHeight)) return false;
    caption = std::move(captionText);
    prompt = std::move(promptText);
    rows = std::move(offered);
    picture = std::move(shown);
    return true;
}

bool ChangeAppearanceDialog::open(ts2::ui::Screen& screen, int uiWidth, int uiHeight, std::int16_t forSim,
                                  std::string name) {
    if (!ScriptDialog::open(screen, uiWidth, uiHeight)) return false;
    sim = forSim;
    text = std::move(name);
    return true;
}

} // namespace app

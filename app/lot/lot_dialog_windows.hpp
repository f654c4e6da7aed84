#pragma once
// The dialogs the behaviour code asks for on a lot, as far as the game can show them yet: each
// opens its own interface script centred on the screen and keeps what it was opened with, or
// reports that its script is missing so that the caller answers the request itself.

#include "formats/tga.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

// The scripts of the lot dialogs, all in the interface script group 0xA99D8A11.
inline constexpr std::uint32_t kLotDialogScriptGroup = 0xA99D8A11;
inline constexpr std::uint32_t kBabyNamesScript = 0x2D91050A;
inline constexpr std::uint32_t kPhoneBookScript = 0x8C159244;
inline constexpr std::uint32_t kObjectTypePickerScript = 0x8C159243;
inline constexpr std::uint32_t kChangeAppearanceScript = 0x8C159280;

// One dialog window made from its interface script.
class ScriptDialog {
public:
    explicit ScriptDialog(std::uint32_t script) : script_(script) {}
    // Loads the script centred in the UI size; false when the install has no such script.
    bool open(ts2::ui::Screen& screen, int uiWidth, int uiHeight);
    void close(ts2::ui::Screen& screen);
    bool isOpen() const { return window >= 0; }
    int window = -1;

private:
    std::uint32_t script_;
};

// A newborn's entry: the person-data flag and the Sim's current first name.
struct BabyNameEntry {
    bool flag = false;
    std::string firstName;
};

class BabyNamesDialog : public ScriptDialog {
public:
    BabyNamesDialog() : ScriptDialog(kBabyNamesScript) {}
    bool open(ts2::ui::Screen& screen, int uiWidth, int uiHeight, std::vector<BabyNameEntry> newborns);
    std::vector<BabyNameEntry> entries;
};

// One Sim the phone book offers.
struct PhoneBookRow {
    std::int16_t sim = 0;
    std::string firstName, lastName;
    std::optional<ts2::tga::Pixels> portrait;
    bool isFriend = false;
    std::array<bool, 3> flags{}; // bits 7, 1 and 0 of the relationship's flag word
    std::int32_t score = 0;
};

class PhoneBookDialog : public ScriptDialog {
public:
    using PortraitLookUp = std::function<std::optional<ts2::tga::Pixels>(std::int16_t)>;
    PhoneBookDialog() : ScriptDialog(kPhoneBookScript) {}
    bool open(ts2::ui::Screen& screen, int uiWidth, int uiHeight, std::string caption, std::string prompt,
              std::vector<PhoneBookRow> offered);
    // Rows without a portrait take it once the look-up has it.
    void update(const PortraitLookUp& portraitOf);
    std::string caption, prompt;
    std::vector<PhoneBookRow> rows;
};

// One object type the picker offers.
struct ObjectTypeRow {
    std::uint32_t guid = 0;
    std::string name;
};

class ObjectTypePicker : public ScriptDialog {
public:
    ObjectTypePicker() : ScriptDialog(kObjectTypePickerScript) {}
    bool open(ts2::ui::Screen& screen, int uiWidth, int uiHeight, std::string caption, std::string prompt,
              std::vector<ObjectTypeRow> offered, std::optional<ts2::tga::Pixels> shown);
    std::string caption, prompt;
    std::vector<ObjectTypeRow> rows;
    std::optional<ts2::tga::Pixels> picture;
};

class ChangeAppearanceDialog : public ScriptDialog {
public:
    ChangeAppearanceDialog() : ScriptDialog(kChangeAppearanceScript) {}
    bool open(ts2::ui::Screen& screen, int uiWidth, int uiHeight, std::int16_t forSim, std::string name);
    void update() {}
    std::int16_t sim = 0;
    std::string text;
};

} // namespace app

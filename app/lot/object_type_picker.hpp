#pragma once
// The modal list dialog in which the player picks one object type from those the lot's
// simulation offers, sorted by name; long lists scroll with the list's bar and the wheel.

#include "app/widgets/options_list.hpp"
#include "formats/tga.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class ObjectTypePicker {
public:
    struct Item {
        std::uint32_t value = 0; // the object type
        std::string name;
    };

    static constexpr std::uint32_t kScriptGroup = 0xA99D8A11, kScript = 0x8C159243;
    static constexpr std::uint32_t kFirstText = 0x1000, kSecondText = 0x2000, kPicture = 0x3001, kList = 0x4000;
    static constexpr std::uint32_t kAccept = 0xAAAA, kCancel = 0xBBBB, kFirstRow = 0xC10000;
    static constexpr ScrollBarPictures kListPictures{0x499DB772, 0xA9591035, 0xA9591040};

    bool open(ts2::ui::Screen& screen, int screenWidth, int screenHeight, const std::string& firstText,
              const std::string& secondText, std::vector<Item> items, const std::optional<ts2::tga::Pixels>& picture);
    // True when the dialog is finished; the choice is then the accepted type, or none.
    bool clicked(ts2::ui::Screen& screen, int window, std::optional<std::uint32_t>& choice);
    void close(ts2::ui::Screen& screen);
    void showSelection(ts2::ui::Screen& screen);
    bool isOpen() const { return window >= 0; }

    int window = -1;
    int savedModal = -1;
    std::vector<Item> items;
    std::vector<int> rows;
    OptionsList list;
    std::uint64_t selected = 0;
};

// Byte by byte after lower-casing each byte; a name that is a prefix of another comes first.
bool lessNoCase(const std::string& a, const std::string& b);

} // namespace app

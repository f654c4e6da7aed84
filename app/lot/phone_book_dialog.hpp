#pragma once
// The phone book: the player picks one Sim of a list when the lot's behaviour code asks for one,
// shown as a grid of portrait tiles with pages or as a scrolling list of names, ordered by name,
// by mark then score, or by rank. It knows nothing of the simulation: the game hands it the rows
// and texts and carries its answer back.

#include "app/widgets/options_list.hpp"
#include "formats/tga.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class PhoneBookDialog {
public:
    struct Row {
        std::int16_t id = 0;
        std::string firstName, lastName;
        std::shared_ptr<const ts2::tga::Pixels> portrait;
        bool firstMark = false, firstMarkAlternative = false;
        bool secondMark = false, secondMarkAlternative = false;
        std::int32_t score = 0;
        std::int32_t rank = 0;
    };
    using PortraitOf = std::function<std::shared_ptr<const ts2::tga::Pixels>(std::int16_t)>;

    static constexpr std::uint32_t kScriptGroup = 0xA99D8A11, kScript = 0x8C159244, kTileScript = 0x8C159245;
    static constexpr std::uint32_t kPictures = 0x499DB772, kTileMask = 0xA9590255, kSelectedMask = 0xA9590995;
    static constexpr ScrollBarPictures kListPictures{0x499DB772, 0xA9591035, 0xA9591040};
    static constexpr std::uint32_t kAccept = 0xAAAA, kCancel = 0xBBBB;

    bool open(ts2::ui::Screen& screen, int screenWidth, int screenHeight, const std::string& title,
              std::string captionPattern, std::vector<Row> rows);
    bool clicked(ts2::ui::Screen& screen, int window, std::optional<std::int16_t>& answer);
    void updatePortraits(ts2::ui::Screen& screen, const PortraitOf& portraitOf);
    void close(ts2::ui::Screen& screen);
    std::uint16_t selectedId() const;
    bool isOpen() const { return window >= 0; }

    void buildTiles(ts2::ui::Screen& screen);
    void buildRows(ts2::ui::Screen& screen);
    void sortRows(ts2::ui::Screen& screen, int mode);
    void layOutTiles(ts2::ui::Screen& screen);
    void showSelection(ts2::ui::Screen& screen);
    void showTilePortrait(ts2::ui::Screen& screen, std::size_t row);
    void setTileView(ts2::ui::Screen& screen, bool on);

    int window = -1;
    int savedModal = -1;
    std::vector<Row> rows;
    std::vector<int> tiles;
    std::vector<int> rowButtons;
    OptionsList list;
    std::uint64_t selected = 0;
    std::uint64_t page = 0;
    int sortMode = 0;
    bool tileView = true;
    std::string captionPattern;
    ts2::tga::Pixels tileMask;
};

// "a b" when both are not empty, else the one that is.
std::string joinWords(const std::string& a, const std::string& b);
// Byte by byte after lower-casing ASCII letters; a prefix comes first. Below zero when a comes first.
int compareNoCase(const std::string& a, const std::string& b);
bool compareByName(const PhoneBookDialog::Row& a, const PhoneBookDialog::Row& b);
bool compareByMarkThenScore(const PhoneBookDialog::Row& a, const PhoneBookDialog::Row& b);
bool compareByRank(const PhoneBookDialog::Row& a, const PhoneBookDialog::Row& b);
// The picture fitted to a mask: resized to the mask's size and its alpha multiplied by the mask's;
// an unchanged copy without a mask.
ts2::tga::Pixels fitToMask(const ts2::tga::Pixels& picture, const std::optional<ts2::tga::Pixels>& mask, bool filtered);

} // namespace app

#pragma once
// The relationships tab of the Sim and pet panels: a paged grid of cards, one per other Sim the
// selected Sim relates to, with five filters, a collapsed layout of one row of six cards and an
// expanded one of two rows. A card shows the other Sim's portrait, two bars with their numbers,
// a tip and markers drawn from the entry's flags.

#include "app/lot/lot_dialogs.hpp"
#include "formats/tga.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class RelationshipList {
public:
    struct Card {
        int window = -1;
        int firstBarWindow = -1, secondBarWindow = -1;
        int firstBarRow = -1, secondBarRow = -1;
        std::optional<RelationshipEntry> shown;
        int shownFilter = 0;
        std::int16_t shownSpecies = 0;
        int firstNumber = -1, secondNumber = -1, portrait = -1, tip = -1, flagMarker = -1, firstStrip = -1,
            secondStrip = -1;
        std::array<int, 4> markers{-1, -1, -1, -1};
        std::array<int, 5> levels{-1, -1, -1, -1, -1};
        std::array<int, 9> others{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    };
    struct Layout {
        int window = -1;
        std::vector<Card> cards;
        int previous = -1, next = -1, toggle = -1;
        std::array<int, 5> filters{-1, -1, -1, -1, -1};
    };

    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    int filter = 5;
    bool expanded = false;
    int page = 0;
    std::vector<RelationshipEntry> entries;
    std::int16_t species = 0;
    Layout collapsed, expandedLayout;
    ts2::tga::Pixels barPalette, firstBar, secondBar, markerStrip, firstStrip, secondStrip, portraitMask;

    static constexpr std::array<std::uint32_t, 5> kFilterButtons = {0x0BA16776, 0x0BA16779, 0x0BA16778, 0x0BA16775,
                                                                    0x0BA16777};

    void attach(ts2::ui::Screen& screen, int panel);
    bool click(int window);
    // The selected Sim's entries (copied only when what is listed changed) and its species.
    void setEntries(const std::vector<RelationshipEntry>& given, std::int16_t species);
    void refresh();
    void setWide(bool wide);

    // Whether the filter lists the entry, and the listing order.
    static bool listed(const RelationshipEntry& e, int filter);
    static bool before(const RelationshipEntry& a, const RelationshipEntry& b, int filter);

private:
    std::vector<std::size_t> order; // scratch, kept for its room
    bool speciesKnown = false;
    void fill(Card& card, const RelationshipEntry& entry);
    void buildLayout(Layout& layout, std::uint32_t base, int count);
};

} // namespace app

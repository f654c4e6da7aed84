#pragma once
// The column of household portraits at the edge of the lot-mode control panel: one portrait
// button per Sim, stacked upwards in two columns on stretchable tracks, portraits that do not fit
// moving into overflow columns further right. Each portrait shows the Sim's picture over a soft
// copy, a mood-coloured backdrop, status markers, a selection check and an active marker.

#include "formats/tga.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class Skewer {
public:
    struct Entry {
        std::int16_t sim = 0;
        bool secondColumn = false;
        bool petMarkers = false;
        int window = -1;
        int backdrop = -1;
        int shownMoodRow = -1;
        std::uint16_t shownStatus = 0xFFFF;
    };
    struct Sim {
        std::int16_t sim = 0;
        std::optional<ts2::tga::Pixels> portrait;
        bool secondColumn = false;
        bool petMarkers = false;
    };

    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    int skewer = -1;
    bool shown = true;
    bool hidden = false;
    int kThumbnailOffsetX = 1, kThumbnailSpacer = 1, kOverflowCeiling = 100, kThumbnailTopMargin1 = 0,
        kThumbnailTopMargin2 = 0, kThumbnailBottomMargin1 = 2, kThumbnailBottomMargin2 = -10, kSkewerCeiling1 = 100,
        kSkewerCeiling2 = 100;
    std::vector<Entry> entries;
    std::int16_t selected = 0;
    std::int16_t active = 0;
    ts2::tga::Pixels palette;
    ts2::tga::Pixels mask;

    void attach(ts2::ui::Screen& screen, int panel);
    void setSims(std::vector<Sim> sims);
    void layOut();
    void setShown(bool shown);
    void setHidden(bool hidden);
    void setSelected(std::int16_t sim);
    void setActive(std::int16_t sim);
    void setStatus(std::int16_t sim, std::uint16_t bits, bool alternate);
    void setMood(std::int16_t sim, int mood);
    void setTip(std::int16_t sim, const std::string& tip);
    void setPortrait(std::int16_t sim, const ts2::tga::Pixels& picture);
    void setEnabled(std::int16_t sim, bool enabled);
    std::optional<std::int16_t> simAt(int window) const;

    // The portrait as the button shows it: a square's middle, fitted to the mask and cut by it.
    ts2::tga::Pixels portraitPicture(const ts2::tga::Pixels& picture) const;

private:
    void givePortrait(const Entry& entry, const ts2::tga::Pixels& picture);
};

} // namespace app

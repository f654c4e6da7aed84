#pragma once
// The selected Sim's wants and fears as icons in slots, a row of each in one of seven layouts
// chosen by the Sim's slot counts. A replaced want plays the overlays' frame animations before
// its new icon shows; a click opens the want's detail popup above the panel, a right click lets
// the lot interface hold or release it.

#include "app/lot/panel_support.hpp"
#include "formats/tga.hpp"
#include "ui/widgets.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

struct WantItem {
    std::uint32_t id = 0;
    std::uint32_t value = 0;
    std::uint32_t icon = 0;
    std::uint32_t badge = 0;
    bool hasPicture = false;
    const ts2::tga::Pixels* picture = nullptr;
    bool markA = false, markB = false, markC = false;
    std::string title{}, description{}, tip{};
    const ts2::tga::Pixels* largePicture = nullptr;
    bool operator==(const WantItem&) const = default;
};

class WantsPanel {
public:
    struct Slot {
        int window = -1;
        int content = -1;
        std::optional<WantItem> shown;
        bool dirty = false;
        std::optional<WantItem> pending;
        std::int32_t hold = 0;
        std::int32_t animationKind = 0;
        std::int32_t animationWindow = -1;
        std::optional<ts2::ui::FrameAnimation> animation;
        std::int64_t animationStart = 0;
        int check = -1; // the content's window 14, found once
    };
    struct Group {
        int window = -1;
        std::size_t wantSlotCount = 0, fearSlotCount = 0;
        std::vector<Slot> wantSlots, fearSlots;
    };
    struct SimState {
        std::int16_t sim = 0;
        bool refill = false;
        const std::map<int, std::int32_t>* holds = nullptr;
    };
    struct SlotRef {
        int row = 0; // 0 wants, 1 fears
        std::size_t index = 0;
        bool operator==(const SlotRef&) const = default;
    };

    ts2::ui::Screen* screen = nullptr;
    int root = -1;
    int popup = -1;
    std::optional<WantItem> detail;
    std::vector<WantItem> wants, fears;
    std::vector<Group> groups;
    int group = -1;
    std::int16_t sim = 0;
    std::uint32_t random = 1;
    std::map<std::uint32_t, ts2::tga::Pixels> icons;
    PanelClock clock;

    void build(ts2::ui::Screen& screen, int root);
    void update(const std::vector<WantItem>& wants, const std::vector<WantItem>& fears, std::size_t wantSlots,
                std::size_t fearSlots, const SimState& state);
    bool clicked(int window);
    std::optional<SlotRef> slotAt(int window) const;
    void hideDetailIfOutside(int x, int y);
    void closeDetail();
    void markAllDirty();

    // The layout for the slot counts: the first with room for both, else the last.
    static std::size_t layoutFor(std::size_t wantSlots, std::size_t fearSlots);

private:
    bool popupFailed = false;
    bool shownOnce = false;
    const ts2::tga::Pixels& icon(std::uint32_t instance);
    void showItem(Slot& slot, const std::optional<WantItem>& item, int row);
    bool startAnimation(Slot& slot, int kind, std::uint32_t overlay);
    void stopAnimation(Slot& slot);
    void animate(Slot& slot, int row);
    void refreshChecks();
    void openDetail(const WantItem& item);
    std::optional<SlotRef> slotUnder(int window) const;
};

} // namespace app

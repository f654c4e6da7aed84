#pragma once
// The fifth tab of the Sim panel: four views chosen with view buttons, three of them paged tiles
// of reward items (the Sim's held tokens, the rewards bought with points, the owned reward
// objects), a header that follows the view, the panel's width and the view's layout, the
// aspiration picture and the point score. Each view is drawn only when what it shows changed.

#include "formats/tga.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

struct RewardItem {
    const ts2::tga::Pixels* picture = nullptr;
    int count = 0;
    bool usable = false;
    int value = 0;
    const ts2::tga::Pixels* extraPicture = nullptr;
    bool operator==(const RewardItem&) const = default;
};

// What the tab shows for the selected Sim.
struct RewardsContent {
    std::int16_t aspiration = 0;
    bool canUseRewards = false;
    bool pastBaby = false;
    bool spare = false;
    std::vector<RewardItem> heldTokens;
    int score = 0;
    std::vector<RewardItem> pointRewards;
    std::vector<RewardItem> ownedRewards;
    bool productFlag = false;
    bool belowNextLevel = false;
    bool operator==(const RewardsContent&) const = default;
};

class RewardsPanel {
public:
    struct Layout {
        int window = -1;
        std::vector<int> tiles;
        std::vector<std::optional<RewardItem>> cached;
        int previous = -1, next = -1, expand = -1, collapse = -1;
    };
    struct ItemView {
        int window = -1;
        std::array<Layout, 2> layouts;
        std::size_t layoutCount = 0;
        int page = 0;
        bool expanded = false;
        ts2::tga::Pixels usableMask, unusableMask;
    };

    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    int view = 3;
    bool wide = false;
    RewardsContent content;
    ItemView tokenView, pointView, ownedView;

    void attach(ts2::ui::Screen& screen, int panel);
    bool click(int window);
    void setContent(const RewardsContent& content);
    void setWide(bool wide);
    void refresh();

    // The child (1..8) of the point-view buttons for an aspiration value; 0 for none.
    static int aspirationPicture(std::int16_t aspiration);

private:
    void buildView(ItemView& view, std::uint32_t window, std::uint32_t script, std::uint32_t usable,
                   std::uint32_t unusable, bool twoLayouts);
    void fillView(ItemView& view, const std::vector<RewardItem>& items);
    void fillTile(const ItemView& view, int tile, std::optional<RewardItem>& cached, const RewardItem& item);
    ItemView& currentItems();
};

} // namespace app

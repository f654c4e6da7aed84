#pragma once
// The lot-mode panels of an install built on one screen and fed the values of a sample household:
// the selected person's live panel with its wants and motives, the interaction queue, two
// notifications, the pause frame and the buy catalog with twenty entries. orvane-ui-shot composes
// it into a picture; the tests step its clock and read the panels back.

#include "app/lot/buy_catalog_panel.hpp"
#include "app/lot/interaction_queue.hpp"
#include "app/lot/pause_frame.hpp"
#include "app/lot/sim_panel.hpp"
#include "app/notification_stack.hpp"
#include "content/ui_data.hpp"
#include "ui/fonts.hpp"
#include "ui/screen.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace lotpanels {

struct Shot {
    ts2::content::UiData ui;
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen;
    int livePanel = -1;
    int buyWindow = -1;
    app::SimPanel sim;
    app::NotificationStack notes;
    app::PauseFrame pause;
    app::InteractionQueue queue;
    app::BuyCatalogPanel buy;
    std::uint64_t nowNs = 0;
    std::vector<ts2::sim::Notification> notifications;
    std::vector<std::int16_t> person = std::vector<std::int16_t>(256, 0);
    int motives[16] = {};
    std::vector<app::WantItem> wants, fears;
    std::vector<std::shared_ptr<const ts2::tga::Pixels>> pictures;
    std::vector<ts2::tga::Pixels> portraits;
    std::vector<app::InteractionQueue::Entry> queueEntries;
    app::NotificationStack::Callbacks callbacks;

    Shot(const std::filesystem::path& install, int width, int height);
    // One frame of the given length: the clock moves on and every panel gets the household's values.
    void frame(double seconds, bool paused);
    // The screen's sprites in that rectangle composed over black: RGBA rows.
    std::vector<std::uint8_t> compose(int x, int y, int width, int height);
};

} // namespace lotpanels

#pragma once
// The lot simulation's text notifications as boxes at the top right of the screen: built from the
// game's box layouts, sliding in one at a time with a small overshoot, kept packed and ordered by
// priority, rebuilt when their notification changes or their pictures arrive. The stack never
// changes the simulation: it reports timed-out ids and turns box clicks into ids.

#include "formats/tga.hpp"
#include "sim/vm/vm_types.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class NotificationStack {
public:
    // Look-ups the caller answers at once; a picture not loaded yet is null and asked again later.
    struct Callbacks {
        std::function<const ts2::tga::Pixels*(std::int16_t neighbor, int size)> portrait;
        std::function<const ts2::tga::Pixels*(std::uint32_t guid, int size)> thumbnail;
        std::function<std::string(std::int16_t neighbor)> simName;
        std::function<std::string(std::uint32_t guid)> objectName;
        std::function<std::int16_t(std::int16_t object)> neighborOf;
        std::function<std::uint32_t(std::int16_t object)> guidOf;
    };
    struct Step {
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        double seconds = 0;
    };
    struct Box {
        std::int16_t id = 0;
        std::uint32_t serial = 0;
        std::uint8_t priority = 0;
        std::uint8_t timeout = 0;
        int window = -1;
        std::int16_t neighbor = 0;
        bool picturesMissing = false;
        double createdAt = 0;
        double shownAt = 0;
        double startX = 0, startY = 0;
        std::vector<Step> steps;
        double animationStart = 0;
    };
    struct Layout {
        int topOffset = 8;
        int rightOffset = 10;
        int margin = 3;
    };
    struct Click {
        std::optional<std::int16_t> dismiss;
        std::optional<std::int16_t> goTo;
    };

    std::vector<Box> shown;
    std::vector<Box> waiting;
    std::optional<Box> incoming;
    int phase = 0;
    double unpausedTime = 0;
    double time = 0;
    int screenWidth = 0;
    std::optional<Layout> layout;

    std::vector<std::int16_t> update(ts2::ui::Screen& screen, const std::vector<ts2::sim::Notification>& list,
                                     double seconds, bool paused, const Callbacks& callbacks);
    std::optional<Click> clicked(const ts2::ui::Screen& screen, int window) const;
    void clear(ts2::ui::Screen& screen);
    void buildBox(ts2::ui::Screen& screen, Box& box, const ts2::sim::Notification& n, const Callbacks& callbacks);

private:
    void animate(ts2::ui::Screen& screen, Box& box) const;
    void layOut(ts2::ui::Screen& screen);
    void start(ts2::ui::Screen& screen, Box& box, std::vector<Step> steps) const;
};

// The three legs of a slide over d pixels: 10 past the goal, 5 back past it, then settled.
std::vector<NotificationStack::Step> threeLegPath(int d, bool horizontal);

} // namespace app

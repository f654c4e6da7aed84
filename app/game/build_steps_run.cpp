// The scripted build's steps on the living lot: each a platform event (or a few) through the
// game's own input handling, so that the tools, the catalogs and the hand see what a player's
// mouse and keys would give them. Lot points are projected to window pixels with the lot's
// camera; windows are clicked at their middle.

#include "app/game/game.hpp"
#include "app/game/scripted_keys.hpp"
#include "app/lot/lot_life.hpp"

#include "diagnostics/log.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace app {

namespace {

using ts2::platform::Event;
using ts2::platform::EventKind;

[[noreturn]] void refuse(const BuildStep& step, std::string_view what) {
    throw std::runtime_error(fmt::format("build steps: line {}: {}", step.line, what));
}

} // namespace

bool Game::runBuildSteps() {
    LotLife* life = shownLife();
    if (!life) throw std::runtime_error("the scripted build needs the lot's simulation, which could not be made");
    const auto funds = [life] {
        return static_cast<std::int64_t>(ts2::sim::familyFunds(life->simulation().vm.globals));
    };
    // The step of the last frame: what it cost is what the funds moved since, the tools having
    // had their frame.
    if (buildStepLog) {
        const BuildStep& done = buildSteps[buildStepLog->index];
        const std::int64_t now = funds();
        const auto& at = buildStepLog->at;
        // A refusal the step met is told at the cursor: the tip it brought up is logged with it.
        const bool tipped = tipStart && tipStart != buildStepLog->tipBefore && !screen.balloonText.empty();
        ts2::log::write(ts2::log::Level::info,
                        fmt::format("build step {}: {}: cost {}, funds {}{}{}", done.line, done.text,
                                    buildStepLog->fundsBefore - now, now,
                                    tipped ? fmt::format(", tip \"{}\"", screen.balloonText) : std::string(),
                                    at ? fmt::format(", at {:.1f} {:.1f}", (*at)[0], (*at)[1]) : std::string()));
        buildStepLog.reset();
    }
    // The held modifiers are told again each frame, so that nothing the platform hears undoes them.
    ts2::platform::holdModifiers(buildStepShift, buildStepCtrl);
    if (buildStepWait > 0) {
        --buildStepWait;
        return false;
    }
    if (nextBuildStep >= buildSteps.size()) {
        if (buildStepShift || buildStepCtrl) ts2::platform::holdModifiers(false, false);
        buildStepShift = buildStepCtrl = false;
        return true;
    }
    const std::size_t index = nextBuildStep++;
    const BuildStep& step = buildSteps[index];
    if (step.kind != BuildStep::Kind::wait) {
        buildStepShift = step.shift;
        buildStepCtrl = step.ctrl;
        ts2::platform::holdModifiers(buildStepShift, buildStepCtrl);
    }
    buildStepLog = BuildStepRun{index, funds(), std::nullopt, tipStart};
    buildStepLog->at = runBuildStep(step);
    return false;
}

std::optional<std::array<float, 2>> Game::runBuildStep(const BuildStep& step) {
    Event e;
    switch (step.kind) {
    case BuildStep::Kind::press:
    case BuildStep::Kind::move:
    case BuildStep::Kind::release: {
        const auto point = shownLife()->worldPoint(step.x, step.y, step.level, scene);
        const auto pixel = currentCamera().project(windowWidth, windowHeight, point);
        if (pixel[0] < 0 || pixel[1] < 0 || pixel[0] >= static_cast<float>(windowWidth) ||
            pixel[1] >= static_cast<float>(windowHeight))
            refuse(step, fmt::format("the lot point is not in the window: it falls at {:.0f} {:.0f} of {} x {}",
                                     pixel[0], pixel[1], windowWidth, windowHeight));
        e.kind = step.kind == BuildStep::Kind::press  ? EventKind::ButtonDown
                 : step.kind == BuildStep::Kind::move ? EventKind::MouseMove
                                                      : EventKind::ButtonUp;
        e.button = step.kind == BuildStep::Kind::move ? 3 : 0;
        e.buttons = scriptButtonHeld ? 1 : 0;
        e.shift = step.shift;
        e.ctrl = step.ctrl;
        e.x = pixel[0];
        e.y = pixel[1];
        if (step.kind == BuildStep::Kind::press) scriptButtonHeld = true;
        if (step.kind == BuildStep::Kind::release) scriptButtonHeld = false;
        handleEvent(e);
        return pixel;
    }
    case BuildStep::Kind::click: {
        // The first shown window of the id, in the screen's order; within a shown window of the
        // other id when one is given, the Nth of those as they read, top row first, left first:
        // a catalog grid makes its entries anew as it lays them out, so its first entry need not
        // be the first in the screen's order.
        const auto shownOf = [this](std::uint32_t id, int from) {
            for (std::size_t w = static_cast<std::size_t>(from); w < screen.windowCount(); ++w)
                if (screen.id(static_cast<int>(w)) == id && screen.isShown(static_cast<int>(w)))
                    return static_cast<int>(w);
            return -1;
        };
        const auto readsBefore = [this](int a, int b) {
            const auto [ax, ay] = screen.screenPosition(a);
            const auto [bx, by] = screen.screenPosition(b);
            return ay != by ? ay < by : ax < bx;
        };
        std::vector<int> found;
        for (int w = shownOf(step.id, 0); w >= 0 && !(!found.empty() && !step.within); w = shownOf(step.id, w + 1)) {
            bool inside = !step.within;
            for (int p = step.within ? shownOf(*step.within, 0) : -1; p >= 0 && !inside;
                 p = shownOf(*step.within, p + 1))
                inside = screen.isWithin(w, p);
            if (inside) found.push_back(w);
        }
        std::stable_sort(found.begin(), found.end(), readsBefore);
        if (found.empty())
            refuse(step, step.within ? fmt::format("no shown window of the id 0x{:X} lies in one of the id 0x{:X}",
                                                   step.id, *step.within)
                                     : fmt::format("no shown window has the id 0x{:X}", step.id));
        if (found.size() < static_cast<std::size_t>(step.nth))
            refuse(step, fmt::format("only {} shown windows of the id 0x{:X} lie in one of the id 0x{:X}", found.size(),
                                     step.id, *step.within));
        const int window = found[static_cast<std::size_t>(step.nth - 1)];
        const auto [left, top] = screen.screenPosition(window);
        e.x = (static_cast<float>(left) + static_cast<float>(screen.width(window)) / 2) * uiScale;
        e.y = (static_cast<float>(top) + static_cast<float>(screen.height(window)) / 2) * uiScale;
        e.kind = EventKind::MouseMove;
        e.button = 3;
        handleEvent(e);
        e.kind = EventKind::ButtonDown;
        e.button = 0;
        handleEvent(e);
        e.kind = EventKind::ButtonUp;
        e.buttons = 1;
        handleEvent(e);
        return std::array<float, 2>{e.x, e.y};
    }
    case BuildStep::Kind::key: {
        const auto key = keyNamed(step.key);
        if (!key) refuse(step, "no such key");
        e.kind = EventKind::KeyDown;
        e.key = e.physicalKey = *key;
        e.shift = step.shift;
        e.ctrl = step.ctrl;
        handleEvent(e);
        e.kind = EventKind::KeyUp;
        handleEvent(e);
        return std::nullopt;
    }
    case BuildStep::Kind::wait: buildStepWait = step.frames - 1; return std::nullopt;
    }
    return std::nullopt;
}

} // namespace app

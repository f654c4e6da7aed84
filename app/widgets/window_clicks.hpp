#pragma once
// The rules of a click on a window of the game's screen that need no screen: what the leave box's
// buttons mean, the log line of an ordinary click and when a neighborhood panel's action may run.

#include "app/game/neighborhood_ui.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// What a button of the leave (or quit) box asks for: whether leaving is confirmed and whether
// the lot is saved first.
struct LeaveChoice {
    bool confirm = false;
    bool saveFirst = false;
    bool operator==(const LeaveChoice&) const = default;
};

// The choice of a leave box button; none for a window that is not one of its three buttons.
std::optional<LeaveChoice> leaveChoice(std::uint32_t button, bool offersSaving);

// The log line of a click on an ordinary window: "clicked 0x" and the id's eight hex digits.
std::string clickedLine(std::uint32_t id);

// The background jobs a neighborhood action waits for.
struct ClickJobs {
    bool lotBuilding = false;          // the "lot" job exists and has not finished
    bool simulationLoading = false;    // the "lot's simulation" job is running
    bool neighborhoodBuilding = false; // the second "neighborhood" job (a rebuild) has not finished
};

// Whether a neighborhood action runs now: going back to the main menu waits for the lot job,
// entering a lot for all three jobs; the others always run.
bool neighborhoodActionRuns(NeighborhoodUi::Action action, const ClickJobs& jobs);

} // namespace app

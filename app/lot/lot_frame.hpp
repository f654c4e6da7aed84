#pragma once
// The small pieces of a shown lot's frame that need no game: the pointer's ray, the live-mode name
// label, the cursors of live mode and the hand, the frame's times, the actors in view, the storey
// that follows a Sim, whether a build tool still fits, and the scene's view of the storeys.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts2::render {
struct Camera;
}
namespace ts2::scene {
struct Instance;
struct LevelView;
struct Scene;
} // namespace ts2::scene
namespace ts2::sim {
struct RoomMap;
struct SimObject;
} // namespace ts2::sim

namespace app {

struct BuildCatalogState;
struct StoreyView;

// The name label over the Sim under the mouse in live mode: the object last pointed at, where the
// label stands, and since when a Sim's label shows. It goes after 3 s, with the free camera, and
// when the mouse moves off the Sim; another Sim shows its label at once.
struct NameLabel {
    std::int16_t object = 0;
    std::array<float, 3> point{};
    std::optional<std::uint64_t> shownSince;
    // The mouse points at `hit` (0 nothing); true when the label's text changes (to the Sim's
    // name for a Sim, else to none).
    bool pointAt(std::int16_t hit, bool sim, const std::array<float, 3>& at, std::uint64_t now);
    // True when a shown label is to be hidden now.
    bool expired(std::uint64_t now, bool freeCamera) const;
};

// A ray from the eye: its start and unit direction.
struct Ray {
    std::array<float, 3> from{};
    std::array<float, 3> direction{};
};
// The ray through a window pixel of the camera; none for a window of no size.
std::optional<Ray> rayThrough(const ts2::render::Camera& camera, int width, int height, float x, float y);

// Live mode's cursor over what the mouse points at: 44 an actionable Sim, 45 another actionable
// object; else by the instance hit: none or an object's 46, "pool water" 45, "terrain" or a floor
// (kind 2) 43, anything else 46.
int liveCursor(bool actionable, bool sim, const ts2::scene::Instance* hit);
// The times of one lot frame: the camera's step at most 0.1 s, lot life's at most 100 ms, and
// the whole frame for daylight, the cost indicator and the notifications.
struct LotFrameTimes {
    float camera = 0;
    double lifeMs = 0;
    double seconds = 0;
};
LotFrameTimes lotFrameTimes(std::uint64_t previous, std::uint64_t now);
// The object ids of the scene's actors in front of the camera and within its view angles (the
// actor's place raised by 0.8); the list is the calling thread's own, reused call after call.
const std::vector<std::int16_t>& actorsInView(const ts2::scene::Scene& scene, const ts2::render::Camera& camera,
                                              int width, int height);
// The storeys to step so that the view follows a Sim: up to the Sim's storey, and down to it only
// where the room at the Sim's point has a positive fifth value; 0 for an unplaced Sim.
int simStoreySteps(int current, int lowest, const ts2::sim::SimObject& sim, const ts2::sim::RoomMap& rooms);
// Whether a current build tool still fits the mode and the build catalog; the hand's kinds
// (0 to 3) always fit.
bool toolFits(int kind, int mode, const BuildCatalogState& catalog);
// The cursor of buy, build and options modes when no tool kind is current.
int handCursor(bool pickingPortal, bool holds, bool overObject);
// The scene's storey view of what the player sees of the lot's storeys.
ts2::scene::LevelView levelViewOf(const StoreyView& storeys);

} // namespace app

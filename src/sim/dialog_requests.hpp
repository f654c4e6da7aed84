#pragma once
// The questions behaviour code asks the player, queued in the World until the game controller
// shows them and writes the answer back.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ts2::sim {

namespace vm_detail {
// What a text is about: a neighbor or an object definition.
struct NotificationSubject {
    std::int16_t neighbor = 0;
    std::uint32_t guid = 0;
};
} // namespace vm_detail

// Queue states: waiting, shown, answered (the neighbor dialog answers 2 yes, 3 no).
inline constexpr std::int32_t kDialogWaiting = 0;
inline constexpr std::int32_t kDialogShown = 1;
inline constexpr std::int32_t kDialogAnswered = 2;
inline constexpr std::int32_t kDialogAnsweredNo = 3;

struct MessageBoxRequest {
    std::int16_t sim = 0;
    std::uint8_t kind = 0; // 0, 1, 2 or 4
    std::string caption;
    std::string message;
    std::vector<std::string> buttons;
    vm_detail::NotificationSubject subject;
    std::int32_t state = 0;
    std::uint8_t answer = 0; // chosen button, 0 the first
};

struct ObjectChoiceRequest {
    std::int16_t sim = 0;
    std::vector<std::int16_t> objects;
    std::uint32_t group = 0;
    std::uint16_t message = 0;
    std::uint16_t caption = 0;
    std::int32_t state = 0;
    std::int16_t answer = 0; // chosen object id, 0 none
};

struct GuidChoiceRequest {
    std::int16_t sim = 0;
    std::vector<std::uint32_t> guids;
    std::uint32_t group = 0;
    std::uint16_t caption = 0;
    std::uint16_t message = 0;
    std::int32_t state = 0;
    std::uint32_t answer = 0; // chosen GUID, 0 none
};

struct AppearanceRequest {
    std::int16_t sim = 0;
    std::int32_t state = 0;
    std::uint8_t answer = 0; // the player accepted the change
};

struct NeighborDialogRequest {
    std::int16_t sim = 0;
    std::array<std::int16_t, 4> neighbors{};
    std::int32_t state = 0;
};

namespace vm_detail {

// Adds a request to a queue: a Sim's shown request gives way to its new one, any other request of
// the Sim keeps its place and the new one is dropped; then the first waiting one is shown when none is.
template <class Request>
void showFirstWaiting(std::vector<Request>& queue) {
    for (const auto& r : queue)
        if (r.state == kDialogShown) return;
    for (auto& r : queue)
        if (r.state == kDialogWaiting) {
            r.state = kDialogShown;
            return;
        }
}

template <class Request>
void queueRequest(std::vector<Request>& queue, Request request) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->sim != request.sim) continue;
        if (it->state != kDialogShown) return;
        queue.erase(it);
        break;
    }
    request.state = kDialogWaiting;
    if constexpr (requires { request.answer; }) request.answer = {};
    queue.push_back(std::move(request));
    showFirstWaiting(queue);
}

} // namespace vm_detail

} // namespace ts2::sim

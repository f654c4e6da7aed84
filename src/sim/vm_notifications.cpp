// The lot's notifications: texts about a Sim or an object that the lot-mode interface shows,
// changed in place by behaviour code through their ids.

#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim {

bool World::updateNotification(std::int16_t id, std::string text, std::int16_t subjectNeighbor,
                               std::uint32_t subjectGuid, std::int16_t objectId, bool append) {
    const auto it = std::find_if(notifications.begin(), notifications.end(),
                                 [id](const Notification& n) { return n.id == id; });
    if (it == notifications.end()) return false;
    if (append) it->text += text;
    else it->text = std::move(text);
    it->subjectNeighbor = subjectNeighbor;
    it->subjectGuid = subjectGuid;
    it->objectId = objectId;
    ++notificationChanges;
    it->changeNumber = notificationChanges;
    return true;
}

} // namespace ts2::sim

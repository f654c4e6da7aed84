// A Sim letting go of an object that leaves the lot.

#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim {

namespace {

// The object a running interaction refers to: its linked object, else its extra object while
// that is not gone, else the object it belongs to.
std::int16_t referredObject(const QueuedInteraction& q) {
    if (q.iconObject != 0) return q.iconObject;
    if (!q.shownObjectMissing) return q.shownObject != 0 ? q.shownObject : q.target;
    return 0;
}

} // namespace

bool SimObject::forgetObject(std::int16_t objectId) {
    for (const std::size_t word : {std::size_t{90}, std::size_t{95}})
        if (objectData[word] == objectId) objectData[word] = 0;
    objectData[od::inUse] = 0;
    objectData[od::frameUses] = 0;
    for (const auto& frame : thread.frames)
        if (frame.stackObject != 0 && frame.stackObject == objectId) return true;
    const std::int16_t* person = personData();
    if (person[person::interactionTarget] == objectId || person[person::nestedTarget] == objectId) return true;
    std::erase_if(queue, [objectId](const QueuedInteraction& q) {
        if (q.target == objectId) return true;
        if (q.iconObject != 0) return q.iconObject == objectId;
        return !q.shownObjectMissing && q.shownObject == objectId;
    });
    if (running) {
        const auto referred = referredObject(*running);
        if ((referred != 0 && referred == objectId) || interactionTarget == objectId) {
            running->iconObject = 0;
            running->shownObjectMissing = 1;
            running->objectLost = 1;
            interactionTarget = 0;
        }
    }
    return false;
}

} // namespace ts2::sim

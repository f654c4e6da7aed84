/*
 * Keeps the map from object id to station in step with attribute 11 of the screens: link writes 1,
 * unlink a value that depends on the station's settings. changeCount rises with each link added or
 * removed, so relinking a screen raises it by two.
 */
#include "sim/tv_links.hpp"

#include "platform/lowercase.hpp"
#include "sim/world.hpp"

#include <vector>

namespace ts2::sim {

namespace {

// The screen's state word; screens with 11 attributes or fewer carry none.
void setScreenState(SimObject& object, std::int16_t value) {
    if (object.attributes.size() > 11) object.attributes[11] = value;
}

} // namespace

void TvLinks::link(SimObject& object, std::string_view name) {
    // Comes before the name is checked, so a rejected name still ends the old link.
    unlink(object);
    std::string lowered = lowercase(name);
    if (lowered == "tvstation_none") return;
    if (!stationOf) return;
    const auto station = stationOf(lowered);
    if (!station) return;
    setScreenState(object, 1);
    links[object.id] = Link{std::move(lowered), *station};
    ++changeCount;
}

void TvLinks::unlink(SimObject& object) {
    const auto it = links.find(object.id);
    if (it == links.end()) return;
    setScreenState(object, it->second.settings.dontRestart ? -1 : 2);
    links.erase(it);
    ++changeCount;
}

void TvLinks::dropStation(std::string_view name, const std::function<SimObject*(std::int16_t)>& lookUp) {
    const std::string lowered = lowercase(name);
    // Collected first, because unlink erases from the map being walked.
    std::vector<std::int16_t> ids;
    for (const auto& [id, link] : links)
        if (link.station == lowered) ids.push_back(id);
    for (const auto id : ids) {
        SimObject* object = lookUp ? lookUp(id) : nullptr;
        if (object) {
            unlink(*object);
        } else if (links.erase(id) != 0) {
            // Without a live object only the link goes; no attribute is written.
            ++changeCount;
        }
    }
}

void TvLinks::forget(std::int16_t id) {
    if (links.erase(id) != 0) ++changeCount;
}

} // namespace ts2::sim

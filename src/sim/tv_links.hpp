#pragma once
// Which objects show which TV station.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ts2::sim {

class World;
struct SimObject;

struct TvLinks {
    struct Station {
        bool dontRestart = false; // the station's movie is not started again when it ends
    };
    struct Link {
        std::string station; // lower case
        Station settings;
    };

    // Installed by the game controller when it starts the TV stations.
    std::function<std::optional<Station>(std::string_view)> stationOf;
    std::map<std::int16_t, Link> links;
    std::uint64_t changeCount = 0;

    // Links the object to the station of that name (in any case); "tvstation_none" and a name
    // the broadcast configuration does not know leave it unlinked.
    void link(SimObject& object, std::string_view name);
    // Attribute 11 tells the screen's state: -1 when the station does not restart, else 2.
    void unlink(SimObject& object);
    // Unlinks every screen showing the station, in id order; the look-up finds live objects.
    void dropStation(std::string_view name, const std::function<SimObject*(std::int16_t)>& lookUp);
    void forget(std::int16_t id);
};

} // namespace ts2::sim

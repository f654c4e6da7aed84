#include "content/environment_time.hpp"

#include "platform/lowercase.hpp"

#include <string>

namespace ts2::content {

int environmentTimeOfDay(std::string_view name) {
    std::string n = lowercase(name);
    constexpr std::string_view suffix = "noportals";
    if (n.size() >= 10 && n.ends_with(suffix)) n.resize(n.size() - suffix.size());
    if (n == "night" || n == "demonight" || n == "neighborhoodnight" || n == "vacationnight") return 3;
    if (n == "morning") return 0;
    if (n == "evening") return 2;
    return 1;
}

} // namespace ts2::content

#pragma once
// The time of day that a lighting environment's name stands for.

#include <string_view>

namespace ts2::content {

// 0 morning, 1 day, 2 evening, 3 night, by name in any case; a trailing "NoPortals" on a name
// of 10 or more characters is passed over. Any name not known as another time is day.
int environmentTimeOfDay(std::string_view name);

} // namespace ts2::content

#pragma once
// The weather record of a neighborhood package (resource type 0xB21BE28B).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ts2::ngbh {

inline constexpr std::uint32_t kWeatherType = 0xB21BE28B;

struct Weather {
    // As read; a record that holds no weather leaves 1 and ten zeros.
    std::array<std::uint32_t, 11> values{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

Weather readWeather(std::span<const std::byte> bytes);

} // namespace ts2::ngbh

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "audio/bank.hpp"
#include "audio/shuffle.hpp"

// The sound bank's small readers: a sample list, a packed list file and a station settings file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto keys = ts2::audio::Bank::readSampleList(std::span(reinterpret_cast<const std::byte*>(data), size));
    if (keys.size() > ts2::audio::kMaxSampleListKeys || (size >= 8 && keys.size() > (size - 8) / 8)) __builtin_trap();
    const auto entries = ts2::audio::Bank::readPackedList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (entries.size() > ts2::audio::kMaxPackedListEntries) __builtin_trap();
    for (const auto& e : entries)
        if (e.empty() || e.front() == '/' || e.find("..") != std::string::npos) __builtin_trap();
    if (const auto settings = ts2::audio::parseStationSettings(std::span(data, size))) {
        // What reads must write back to a file that reads the same.
        if (ts2::audio::parseStationSettings(ts2::audio::encodeStationSettings(*settings)) != settings)
            __builtin_trap();
    }
    return 0;
}

/*
 * Reads a neighborhood's weather as eleven words; version 0 ends the record at once and leaves the
 * defaults.
 */
#include "formats/weather.hpp"

#include "formats/binary_reader.hpp"

namespace ts2::ngbh {

Weather readWeather(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    Weather w;
    const std::uint32_t version = r.readU32();
    if (version == 0) return w;
    // From version 3 a length-prefixed block precedes the values.
    if (version > 2) r.skip(r.readU32());
    for (std::size_t i = 0; i < 10; ++i) w.values[i] = r.readU32();
    w.values[10] = version >= 2 ? r.readU32() : 0;
    return w;
}

} // namespace ts2::ngbh

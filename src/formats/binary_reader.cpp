/*
 * Holds the cursor's count checks and text reads, which all report bad input by throwing
 * std::runtime_error.
 */
#include "formats/binary_reader.hpp"

#include <fmt/format.h>

namespace ts2 {

void BinaryReader::throwEnd() { throw std::runtime_error("BinaryReader: unexpected end of data"); }

std::uint32_t BinaryReader::readCount(std::uint64_t elementSize) {
    const std::uint32_t count = readU32();
    if (elementSize == 0) elementSize = 1;
    // Dividing can't overflow as multiplying could. With 10 bytes left and 4-byte elements, a
    // count of 3 is refused.
    if (count > remaining() / elementSize) throw std::runtime_error(fmt::format("BinaryReader: bad count {}", count));
    return count;
}

std::int64_t BinaryReader::checkCount(std::int64_t count, std::uint64_t itemSize) const {
    if (itemSize == 0) itemSize = 1;
    if (count >= 0 && static_cast<std::uint64_t>(count) <= remaining() / itemSize) return count;
    throw std::runtime_error(fmt::format("BinaryReader: bad count {}", count));
}

std::string BinaryReader::readString() {
    std::uint64_t length = 0;
    for (int i = 0;; ++i) {
        const std::uint8_t b = readU8();
        // Low group first: 0xAC 0x02 gives 44 + (2 << 7) = 300. A fifth byte that announces
        // another is refused, and readBytes checks the length against the data.
        length |= std::uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) break;
        if (i == 4) throw std::runtime_error("BinaryReader: bad string length");
    }
    return readBytes(length);
}

std::string BinaryReader::readZeroTerminated() {
    std::string out;
    for (;;) {
        const std::uint8_t b = readU8();
        if (b == 0) return out;
        out.push_back(static_cast<char>(b));
    }
}

} // namespace ts2

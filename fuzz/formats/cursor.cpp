// Cursor files: the first byte chooses the static or the animated reader.

#include "formats/cursor.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::byte> rest(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    if (data[0] & 1) {
        (void)ts2::cursor::readCursor(rest);
    } else if (auto a = ts2::cursor::readAnimatedCursor(rest)) {
        ts2::cursor::CursorAnimation play;
        for (int i = 0; i < 4; ++i) (void)play.advance(a->steps, i * 0.4);
    }
    return 0;
}

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "content/ui_data.hpp"
#include "platform/name_key.hpp"

// Texts of the game's lists come out as UTF-8 whatever bytes went in.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string out = ts2::content::validUtf8(in);
    // Once made UTF-8, a text stays as it is.
    if (ts2::content::validUtf8(out) != out) __builtin_trap();
    // A text that had to be converted is strict UTF-8 with one character per byte it had.
    if (out != in) {
        if (!ts2::paths::isUtf8(out)) __builtin_trap();
        std::size_t characters = 0;
        for (const char c : out) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (characters != in.size()) __builtin_trap();
    }
    return 0;
}

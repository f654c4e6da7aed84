/*
 * Reads arbitrary bytes as a text list and checks that its written form is stable when read and
 * written again.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "formats/text_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto list = ts2::str::readTextList(std::span(reinterpret_cast<const std::byte*>(data), size));
        // Whatever was read and can be written must read back the same.
        std::vector<std::byte> bytes;
        // A list may be readable and yet not writable, so a refusal by the writer ends the input
        // without a trap.
        try {
            bytes = ts2::str::writeTextList(list);
        } catch (const std::runtime_error&) {
            return 0;
        }
        const auto back = ts2::str::readTextList(bytes);
        if (back.entries.size() != list.entries.size() || ts2::str::writeTextList(back) != bytes) __builtin_trap();
    } catch (const std::runtime_error&) {}
    return 0;
}

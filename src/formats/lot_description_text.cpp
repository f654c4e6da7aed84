/*
 * Appends one text with its length in front, as a u32 or in 7-bit groups.
 */
#include "formats/lot_description_text.hpp"

#include <cstdint>
#include <stdexcept>

#include "formats/byte_append.hpp"

namespace ts2::lotdesc {

void writeText(std::vector<std::byte>& out, std::string_view text, bool longForm) {
    if (longForm) {
        if (text.size() > 0xFFFFFFFFull) throw std::runtime_error("lot description: a text is too long to write");
        appendU32(out, static_cast<std::uint32_t>(text.size()));
    } else {
        std::uint64_t n = text.size();
        // Runs at least once, so an empty text still gets its 0 byte. A length of 300 becomes 0xAC
        // 0x02.
        do {
            const auto group = static_cast<std::uint8_t>(n & 0x7F);
            n >>= 7;
            out.push_back(std::byte(n ? (group | 0x80) : group));
        } while (n);
    }
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    out.insert(out.end(), p, p + text.size());
}

} // namespace ts2::lotdesc

/*
 * Reduces a GUID text to its lower-case hex digits and tests such a key for the pattern of a
 * standard hair tone.
 */
#include "scene/guid_keys.hpp"

namespace ts2::scene {

std::string guidKey(std::string_view text) {
    std::string key;
    for (const char c : text) {
        if (c >= '0' && c <= '9') key += c;
        else if (c >= 'a' && c <= 'f') key += c;
        else if (c >= 'A' && c <= 'F') key += static_cast<char>(c - 'A' + 'a');
    }
    return key.empty() ? std::string("0") : key;
}

bool isHairToneGuid(std::string_view text) {
    const std::string key = guidKey(text);
    if (key.size() != 32 || key.compare(0, 7, "0000000") != 0) return false;
    // The eighth digit runs from 1 to 5, and only zeros may follow.
    if (key[7] < '1' || key[7] > '5') return false;
    return key.find_first_not_of('0', 8) == std::string::npos;
}

} // namespace ts2::scene

#pragma once
// GUID texts of the Sims' looks compared by their digits: hair tones, makeup and parts are named
// by texts such as "00000003-0000-0000-0000-000000000000", written with or without braces,
// dashes or capitals.

#include <string>
#include <string_view>

namespace ts2::scene {

// The hexadecimal digits of the text in lower case, every other character dropped; "0" when none
// is left.
std::string guidKey(std::string_view text);
// One of the five standard hair tones: 32 digits, "0000000", a digit 1 to 5, then 24 zeros.
bool isHairToneGuid(std::string_view text);

} // namespace ts2::scene

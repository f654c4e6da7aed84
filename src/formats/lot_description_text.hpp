#pragma once
// The length-prefixed texts of the lot description record.

#include <cstddef>
#include <string_view>
#include <vector>

namespace ts2::lotdesc {

// Short form: the length in 7-bit groups, least significant first; long form:
// the length as a u32. Throws for a long-form text over 0xFFFFFFFF bytes.
void writeText(std::vector<std::byte>& out, std::string_view text, bool longForm);

} // namespace ts2::lotdesc

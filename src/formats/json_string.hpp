#pragma once
// Taking one string value out of a small JSON answer without a full JSON reader.

#include <string>
#include <string_view>

namespace ts2 {

// The string value of the first occurrence of the key that is followed by a colon; empty when
// there is none, the value is no string or the text ends inside it. Escapes \b \f \n \r \t give
// their characters, \u gives characters up to 127 only, any other escaped character itself.
std::string jsonStringValue(std::string_view json, std::string_view key);

} // namespace ts2

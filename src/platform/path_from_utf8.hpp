#pragma once
// Paths from texts that arrive as UTF-8 (command-line values, settings, Steam's files).

#include <filesystem>

namespace app {

// The path made from a zero-terminated UTF-8 text; throws std::system_error
// (illegal_byte_sequence) when the text is not UTF-8.
std::filesystem::path pathFromUtf8(const char* text);

} // namespace app

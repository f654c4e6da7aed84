/*
 * Feeds the input to the lighting reader as a stream of lines, then checks the states it gathered.
 */
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "content/lighting.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A writable copy, because the loop below turns "include" into "inXlude".
    std::string text(reinterpret_cast<const char*>(data), size);
    // Includes would reach into the machine's own files; everything else runs as it is.
    for (std::size_t at = text.find("include"); at != std::string::npos; at = text.find("include", at + 1))
        text[at + 2] = 'X';
    ts2::content::LightingReader reader;
    std::istringstream in(text);
    reader.readLightingLines(in, "/nonexistent/Lighting.txt", 0);
    // A missing light map passes; one that is present must not be zero.
    for (const auto& [name, state] : reader.lighting.states)
        if (state.lightMap && *state.lightMap == 0) __builtin_trap();
    (void)ts2::content::settingFloat(reader.lighting, "x", 1.0f);
    return 0;
}

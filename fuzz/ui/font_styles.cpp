#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "ui/fonts.hpp"

// Hostile style files: any bytes read as the lines of a style file, then looked up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ts2::ui::Fonts fonts;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    fonts.readStyles(in);
    fonts.shareMetrics();
    for (const char* name : {"default", "0x1", "0xa85f1a83", "", "x"}) {
        const ts2::ui::FontStyle& s = fonts.style(name);
        (void)fonts.lineHeight(s);
        (void)fonts.textWidth(s, "text");
    }
    return 0;
}

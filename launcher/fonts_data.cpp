// The two Noto Sans fonts, linked into the program from the installed font files at build time.
#include "launcher/fonts_data.hpp"

// Links two font files into the program's read-only data and hands each out as a byte span. The
// assembly puts a start and an end label around each file's bytes, and the accessors subtract the
// two to get the length. The spans view static data, so they stay valid for the whole run and must
// not be freed or written to.
#define ORVANE_STR2(x) #x
// The second step makes the preprocessor expand the argument before quoting it. With one step,
// .incbin would get the text ORVANE_FONT_REGULAR instead of the path.
#define ORVANE_STR(x) ORVANE_STR2(x)

asm(".section .rodata\n"
    ".balign 16\n"
    ".global orvaneNotoSansRegular\n"
    "orvaneNotoSansRegular:\n"
    ".incbin \"" ORVANE_STR(ORVANE_FONT_REGULAR) "\"\n"
                                                 ".global orvaneNotoSansRegularEnd\n"
                                                 "orvaneNotoSansRegularEnd:\n"
                                                 ".balign 16\n"
                                                 ".global orvaneNotoSansBold\n"
                                                 "orvaneNotoSansBold:\n"
                                                 ".incbin \"" ORVANE_STR(
                                                     ORVANE_FONT_BOLD) "\"\n"
                                                                       ".global orvaneNotoSansBoldEnd\n"
                                                                       "orvaneNotoSansBoldEnd:\n"
                                                                       ".previous\n");

// C linkage keeps the names unmangled, so they match the assembly labels.
extern "C" const unsigned char orvaneNotoSansRegular[];
extern "C" const unsigned char orvaneNotoSansRegularEnd[];
extern "C" const unsigned char orvaneNotoSansBold[];
extern "C" const unsigned char orvaneNotoSansBoldEnd[];

namespace launcher {

std::span<const unsigned char> notoSansRegular() {
    return {orvaneNotoSansRegular, static_cast<std::size_t>(orvaneNotoSansRegularEnd - orvaneNotoSansRegular)};
}
std::span<const unsigned char> notoSansBold() {
    return {orvaneNotoSansBold, static_cast<std::size_t>(orvaneNotoSansBoldEnd - orvaneNotoSansBold)};
}

} // namespace launcher

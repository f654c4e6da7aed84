// The message box's text window and the paging of its text.

#include "app/widgets/text_window.hpp"

#include "ui/screen.hpp"

#include <fmt/format.h>

namespace app {

// Describes a text window as a script element. The area holds edges, not sizes: left 10 and width
// 200 give a right edge of 210. The id 0x0000b0d1 is set only when the font is kMessageTextFont
// and wrapId is true; otherwise it is 0.
ts2::uiscript::Element makeTextWindow(const std::string& font, const std::string& text, int left, int top, int width,
                                      int height, bool wrap, bool wrapId) {
    ts2::uiscript::Element e;
    e.attributes = {{"iid", "IGZWinText"},
                    {"id", font == kMessageTextFont && wrapId ? fmt::format("0x{:08x}", 0xB0D1u) : std::string("0")},
                    {"winflag_visible", "yes"},
                    {"area", fmt::format("({},{},{},{})", left, top, left + width, top + height)},
                    {"caption", text},
                    {"font", font},
                    {"forecolor", "(5,6,113)"},
                    {"gutters", "(5,5)"},
                    {"wrapped", wrap ? "yes" : "no"}};
    return e;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

// Finds where the first lines end in the original text by searching for their words in order, so
// differing spaces and line breaks do not matter. For "one  two\nthree" wrapped as "one two" and
// "three", one line gives position 8 and the parts "one  two" and "three".
std::pair<std::string, std::string> splitWrappedText(const std::vector<std::string>& wrapped, const std::string& text,
                                                     int lines) {
    std::size_t position = 0;
    bool lost = false;
    for (int l = 0; l < lines && static_cast<std::size_t>(l) < wrapped.size() && !lost; ++l) {
        const std::string& line = wrapped[static_cast<std::size_t>(l)];
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && line[i] == ' ') ++i;
            if (i >= line.size()) break;
            const std::size_t end = line.find(' ', i);
            const std::string word = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? line.size() : end;
            const std::size_t found = text.find(word, position);
            // A word that cannot be found ends the search, and the split falls after the last word
            // that was.
            if (found == std::string::npos) {
                lost = true;
                break;
            }
            position = found + word.size();
        }
    }
    // White space at the split goes to neither part, so the next page starts with a word.
    std::size_t rest = position;
    while (rest < text.size() && isSpace(text[rest])) ++rest;
    return {text.substr(0, position), text.substr(rest)};
}

std::pair<std::string, std::string> splitTextAtLines(const ts2::ui::Screen& screen, const std::string& text, int width,
                                                     int lines) {
    return splitWrappedText(screen.wrapTextIn(kMessageTextFont, text, width), text, lines);
}

} // namespace app

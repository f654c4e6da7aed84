#pragma once
// The text window that the game's message box builds in code, and the split of a long message
// into the lines that fit a page and the rest.

#include "formats/ui_script.hpp"

#include <string>
#include <utility>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

// The message font; its wrapped texts get the window id 0xB0D1 when asked.
inline constexpr const char* kMessageTextFont = "0x8d2a495c";

// A text window element: "iid", "id", "winflag_visible", "area", "caption", "font", "forecolor",
// "gutters", "wrapped" in that order, no children.
ts2::uiscript::Element makeTextWindow(const std::string& font, const std::string& text, int left, int top, int width,
                                      int height, bool wrap, bool wrapId);

// The text cut after its first `lines` lines wrapped at `width` in the message font: the head,
// and the rest without its leading white space.
std::pair<std::string, std::string> splitTextAtLines(const ts2::ui::Screen& screen, const std::string& text, int width,
                                                     int lines);
// The same over lines already wrapped.
std::pair<std::string, std::string> splitWrappedText(const std::vector<std::string>& wrapped, const std::string& text,
                                                     int lines);

} // namespace app

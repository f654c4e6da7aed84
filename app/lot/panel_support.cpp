/*
 * Reads pictures, texts and constants for the panels and cuts or centres pictures for them.
 * Whatever is missing comes back as an empty value, -1 or none, so a panel can be built without
 * checking each part. Only std::runtime_error is treated as missing data; other exceptions reach
 * the caller.
 */
#include "app/lot/panel_support.hpp"

#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "platform/platform_window.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace app {

std::uint64_t PanelClock::ns() const { return now ? now() : ts2::platform::ticksNs(); }

ts2::tga::Pixels panelPicture(ts2::ui::Screen& screen, std::uint32_t instance) {
    try {
        if (auto picture = screen.ui.image(kPanelPictures, instance)) return std::move(*picture);
    } catch (const std::runtime_error&) {
        // A picture that can't be read is a missing one: the window keeps its look.
    }
    return {};
}

std::string panelText(ts2::ui::Screen& screen, std::uint32_t list, std::uint32_t number, std::uint32_t group) {
    // The key holds the list in its upper and the number in its lower 16 bits: list 0x83 with
    // number 5 gives 0x00830005. A larger value would spill over and name another text.
    if (number == 0 || number > 0xFFFF || list > 0xFFFF) return {};
    try {
        return screen.ui.text(group, (list << 16) | number, 1);
    } catch (const std::runtime_error&) {
        return {};
    }
}

int directChild(const ts2::ui::Screen& screen, int window, std::uint32_t id) {
    if (window < 0) return -1;
    // Deeper descendants are not searched, and the first child wins when several share the id.
    for (const int c : screen.children(window))
        if (screen.id(c) == id) return c;
    return -1;
}

std::vector<std::string> elementCaptions(ts2::ui::Screen& screen, std::uint32_t instance) {
    std::vector<std::string> captions;
    try {
        const auto script = screen.ui.uiScript(kPanelScripts, instance);
        // Only the children of the script's first root element are read.
        if (script && !script->empty())
            for (const ts2::uiscript::Element& e : script->front().children) captions.push_back(e.text("caption"));
    } catch (const std::runtime_error&) {
        // A constants script that doesn't parse leaves every constant at its default.
    }
    return captions;
}

void setCaptionIfChanged(ts2::ui::Screen& screen, int window, const std::string& text) {
    if (window >= 0 && screen.caption(window) != text) screen.setCaption(window, text);
}

// `length` runs along the bar and `across` over its thickness, so the two swap places on the
// canvas when upward. There the offset is negative for a partial bar: with a 40 high picture and
// length 10 it is -30, which brings rows 30 to 39 into view.
ts2::tga::Pixels barPart(const ts2::tga::Pixels& bar, int length, int across, bool upward) {
    if (length <= 0 || across <= 0) return {};
    if (!upward)
        return ts2::tga::placeOnCanvas(bar, static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(across), 0,
                                       0);
    // Upward: the bottom rows of the picture, so a fuller bar grows from its foot.
    return ts2::tga::placeOnCanvas(bar, static_cast<std::uint32_t>(across), static_cast<std::uint32_t>(length), 0,
                                   length - static_cast<int>(bar.height));
}

ts2::tga::Pixels centredOn(const ts2::tga::Pixels& picture, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    // A picture larger than the canvas gets a negative offset and loses both edges: 50 wide on 30
    // starts at -10.
    return ts2::tga::placeOnCanvas(picture, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                   (width - static_cast<int>(picture.width)) / 2,
                                   (height - static_cast<int>(picture.height)) / 2);
}

std::optional<int> captionValue(const std::vector<std::string>& captions, std::string_view name) {
    for (const std::string& caption : captions) {
        const std::string_view c(caption);
        // The size test comes first so that the index of "=" exists. Requiring "=" right after the
        // name keeps "Size" from matching "SizeMax=3".
        if (c.size() <= name.size() || !c.starts_with(name) || c[name.size()] != '=') continue;
        const char* first = c.data() + name.size() + 1;
        const char* last = c.data() + c.size();
        int value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        // The first caption with the name decides, even if its value is bad: "12px", an empty
        // value or a number too large for int gives none, and later captions are not tried.
        if (error != std::errc() || end != last) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace app

/*
 * Parses the input as a UI script, builds its windows on a 640 by 480 screen and takes them
 * through four rounds of mouse, caption, caret, selection and drawing calls. Then the first window
 * is destroyed and the screen drawn once more. The data folder and fonts are static and shared by
 * all runs, while each run gets its own screen. A script the parser refuses ends the run early.
 */
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "content/ui_data.hpp"
#include "formats/ui_script.hpp"
#include "ui/fonts.hpp"
#include "ui/screen.hpp"

// Windows built from fuzzed scripts, then hit, hovered, clicked, captioned and drawn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path empty = [] {
        const auto p = std::filesystem::temp_directory_path() / "orvane-fuzz-screen";
        std::filesystem::create_directories(p);
        return p;
    }();
    static ts2::content::UiData ui(empty);
    // The fonts live on the heap and are never deleted, so no destructor runs for them at exit.
    static ts2::ui::Fonts& fonts = *[] {
        auto* f = new ts2::ui::Fonts;
        f->addFontBytes(ts2::ui::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        f->addFontFile("/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb",
                       "Default = Nimbus Sans, 12\nB = DejaVu Sans, 14\n");
        return f;
    }();
    std::vector<ts2::uiscript::Element> elements;
    try {
        elements = ts2::uiscript::parse(std::span(reinterpret_cast<const std::byte*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    ts2::ui::Screen screen(ui, fonts);
    screen.screenWidth = 640;
    screen.screenHeight = 480;
    const int first = screen.addWindows(elements, 3, 4, -1);
    std::vector<ts2::ui::Sprite> sprites;
    for (int step = 0; step < 4; ++step) {
        const int x = step * 37, y = step * 23;
        screen.handleMouse(x, y, step % 2 == 1, step * 0.5);
        (void)screen.windowAt(x, y);
        (void)screen.isOverUi(x, y);
        // The ids run from first to first + 3 however many elements were parsed, so these calls
        // must also bear ids that have no window.
        screen.setCaption(first + step, "caption\nwith two lines");
        screen.setCaret(first + step, 3);
        screen.setSelection(first + step, 0, 5);
        (void)screen.caretIndexAtPoint(first + step, x, y);
        screen.draw(step * 1.0, sprites);
    }
    screen.destroyWindow(first);
    screen.draw(5.0, sprites);
    return 0;
}

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/lot/pie_menu.hpp"
#include "content/ui_data.hpp"
#include "ui/fonts.hpp"
#include "ui/screen.hpp"
#include "ui/widgets.hpp"

// A pie menu of fuzzed entries: one entry a line, its first byte the greyed, extra-icon and mask
// bits, the rest its name. The tree is built, the layout and its hit test asked for fuzzed widths
// and points, and the menu opened, hovered, pressed, released and paged on a screen without a window.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path empty = [] {
        const auto p = std::filesystem::temp_directory_path() / "orvane-fuzz-pie";
        std::filesystem::create_directories(p);
        return p;
    }();
    static ts2::content::UiData ui(empty);
    static ts2::ui::Fonts& fonts = *[] {
        auto* f = new ts2::ui::Fonts;
        f->addFontBytes(ts2::ui::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        return f;
    }();
    std::vector<ts2::sim::PieMenuEntry> entries;
    std::vector<int> widths, icons;
    std::size_t at = 0;
    while (at < size && entries.size() < 20000) {
        ts2::sim::PieMenuEntry e;
        const std::uint8_t flags = data[at++];
        e.state = flags & 1;
        e.nested = (flags >> 1) & 1;
        e.extra = static_cast<std::uint16_t>(flags >> 2);
        while (at < size && data[at] != '\n') e.name += static_cast<char>(data[at++]);
        ++at;
        widths.push_back(static_cast<int>(flags) * 7 - 300);
        icons.push_back(static_cast<int>(e.name.size()) % 64);
        entries.push_back(std::move(e));
    }
    const auto tree = app::PieMenu::buildTree(entries);
    (void)tree;
    const int cx = size > 1 ? data[0] * 4 - 100 : 400, cy = size > 1 ? data[1] * 3 - 100 : 300;
    const auto layout = ts2::ui::layoutPie(cx, cy, widths, size % 40, 250, 370, 800, 600, icons);
    for (std::size_t i = 0; i + 1 < size && i < 64; i += 2)
        (void)ts2::ui::pieItemAt(layout, data[i] * 4, data[i + 1] * 3);
    (void)ts2::ui::piePage(entries.size(), size % 30);

    ts2::ui::Screen screen(ui, fonts);
    screen.screenWidth = 800;
    screen.screenHeight = 600;
    app::PieMenu menu(screen, ui);
    menu.open(entries, cx, cy, 800, 600);
    for (std::size_t i = 0; i + 2 < size && i < 96 && menu.isOpen(); i += 3) {
        const int kind = data[i + 2] % 5;
        if (kind == 4) menu.nextPage();
        else (void)menu.mouse(data[i] * 4, data[i + 1] * 3, kind);
    }
    menu.close();
    return 0;
}

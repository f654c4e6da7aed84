/*
 * Replays the input as a list of operations on one console and screen, which keep their state from
 * one operation to the next until the final close. The low three bits of a byte choose the
 * operation, and its upper bits or whole value serve as arguments, together with the following
 * byte. Fonts and UI data are made once and shared by all runs in the process.
 */
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/lot/cheat_console.hpp"
#include "content/ui_data.hpp"
#include "sim/world.hpp"
#include "ui/fonts.hpp"
#include "ui/screen.hpp"

// The cheat console fed fuzzed keys, typed text, presses, drags, wheel turns and ticks: each
// byte is an operation, texts take the bytes after their length. At most 1024 bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1024) return 0;
    static const std::filesystem::path empty = [] {
        const auto p = std::filesystem::temp_directory_path() / "orvane-fuzz-cheat-console";
        std::filesystem::create_directories(p);
        return p;
    }();
    static ts2::content::UiData ui(empty);
    static ts2::ui::Fonts& fonts = *[] {
        auto* f = new ts2::ui::Fonts;
        f->addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                       "CheatConsole \"DejaVu Sans Mono\" \"10\" \"\" 0x00000000");
        return f;
    }();
    using ts2::platform::Key;
    static constexpr Key kKeys[] = {Key::Escape, Key::Backspace, Key::Delete, Key::Return, Key::Home, Key::End,
                                    Key::Up,     Key::Down,      Key::Left,   Key::Right,  Key::A};
    ts2::ui::Screen screen(ui, fonts);
    ts2::sim::World world;
    std::int16_t globals[256] = {};
    app::CheatProps props;
    app::CheatConsole console;
    console.props = &props;
    std::uint64_t time = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t op = data[i];
        // Only text skips its argument bytes; elsewhere this byte is also the next operation. At
        // the end of the input it counts as 0.
        const int a = i + 1 < size ? data[i + 1] : 0;
        switch (op % 8) {
        case 0: console.open(screen, 64 + a * 4); break;
        case 1: console.key(screen, kKeys[(op / 8) % std::size(kKeys)], app::CheatContext{world, globals}); break;
        case 2: console.key(screen, kKeys[(op / 8) % std::size(kKeys)], std::nullopt); break;
        case 3: {
            // Cuts the length to the bytes left: with size 10, i 5 and a 200, 3 bytes are typed
            // and i ends at 9, so the loop stops.
            const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(a), size - std::min(size, i + 2));
            console.typeText(screen, std::string(reinterpret_cast<const char*>(data + i + 2), length));
            i += 1 + length;
            break;
        }
        case 4: console.mouse(screen, a * 3, op, (op & 8) != 0, time); break;
        case 5: console.dragHistory(screen, a, op); break;
        case 6: console.releaseHistory(screen, a); break;
        default:
            console.wheel(screen, a, op, static_cast<int>(op) - 128);
            // Time moves only here and never back, by at most 2550 a step.
            time += static_cast<std::uint64_t>(a) * 10;
            console.tick(screen, time);
            break;
        }
    }
    console.close(screen);
    return 0;
}

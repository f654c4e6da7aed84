// Builds one user-interface script of an install on a screen and writes the screen's sprite list
// composed on the CPU as a PNG picture, so that screens can be looked at without a GPU. The sprite
// list itself goes to the standard output, one sprite a line.

#include "app/widgets/text_edit.hpp"
#include "content/ui_data.hpp"
#include "formats/tga.hpp"
#include "platform/command_line.hpp"
#include "render/sprite_compositor.hpp"
#include "tools/lot_panels_shot.hpp"
#include "ui/fonts.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns an interface script, a sample set of lot panels or a pair of pictures into something that
// can be checked. main picks the form from the arguments that were filled in, trying --compare
// first, then --lot-panels, then the script form. The script form loads a window tree, sizes the
// screen to its root, dresses the text fields, draws and prints the sprite list and has it
// composed into pixels, which writePng stores. The exit code is 0 on success, 1 on failure or a
// mismatch, 2 when a picture to compare can't be read, and kUsageExit for wrong arguments.
constexpr const char* kAbout =
    "Builds one interface script on a screen. GROUP and INSTANCE are hexadecimal. The first form prints\n"
    "the screen's sprites and writes them composed as a picture; the second writes the lot-mode panels\n"
    "fed a sample household, paused, as an 800 x 600 picture; the third tells whether two pictures match\n"
    "within 1 per channel.";

// Reads up to eight hexadecimal digits of either case, after an optional 0x, so the value fits 32
// bits: 0x1F gives 1 * 16 + 15 = 31. Empty text, a ninth digit (even with a leading zero) or any
// other character gives nullopt.
std::optional<std::uint32_t> hexNumber(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

// Reads the whole file into memory and decodes it. A file that can't be opened gives nullopt;
// otherwise the decoder's own result is passed on.
std::optional<ts2::tga::Pixels> readPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ts2::tga::decodeImage(std::as_bytes(std::span(bytes.data(), bytes.size())), 16384);
}

// The screen's sprites as the compositor takes them; sprites without a picture of the screen's
// are left out.
std::vector<ts2::render::Sprite> composedSprites(const ts2::ui::Screen& screen,
                                                 const std::vector<ts2::ui::Sprite>& sprites) {
    std::vector<ts2::render::Sprite> out;
    out.reserve(sprites.size());
    for (const ts2::ui::Sprite& s : sprites) {
        if (s.picture < 0 || static_cast<std::size_t>(s.picture) >= screen.pictures().size()) continue;
        // The picture index is kept as it is, because main hands the compositor the same
        // screen.pictures() that it points into.
        out.push_back({s.x0, s.y0, s.x1, s.y1, s.tx0, s.ty0, s.tx1, s.ty1, s.picture, {s.r, s.g, s.b, s.a}});
    }
    return out;
}

// Expects w * h * 4 bytes, four per pixel with no padding between rows. The picture is written
// under a second name beside out and then renamed, so a failed write leaves an older picture at
// out untouched. Gives false when either step fails.
bool writePng(const std::string& out, int w, int h, const std::vector<std::uint8_t>& pixels) {
    const std::string temporary = out + ".writing";
    if (!stbi_write_png(temporary.c_str(), w, h, 4, pixels.data(), w * 4)) return false;
    std::error_code error;
    std::filesystem::rename(temporary, out, error);
    return !error;
}

// The lot-mode panels after four seconds of a paused lot, when the notifications have settled.
int lotPanels(const std::filesystem::path& install, const std::string& out) {
    constexpr int kWidth = 800, kHeight = 600;
    lotpanels::Shot shot(install, kWidth, kHeight);
    // 64 steps of 1/16 s make the 4 seconds; 1/16 is exact in binary, so no rounding error builds
    // up.
    for (int i = 0; i < 64; ++i) shot.frame(1.0 / 16, true);
    if (!writePng(out, kWidth, kHeight, shot.compose(0, 0, kWidth, kHeight))) {
        fmt::print(stderr, "orvane-ui-shot: {} can't be written\n", out);
        return 1;
    }
    fmt::print("the lot panels, {} x {}, written to {}\n", kWidth, kHeight, out);
    return 0;
}

// Gives 0 for a match, 1 for a difference in size or channel values and 2 when a picture can't be
// read, so a caller can tell a mismatch from an unreadable file.
int compare(const std::string& a, const std::string& b) {
    const auto pa = readPicture(a), pb = readPicture(b);
    if (!pa || !pb) {
        fmt::print(stderr, "orvane-ui-shot: {} can't be read\n", !pa ? a : b);
        return 2;
    }
    if (pa->width != pb->width || pa->height != pb->height) {
        fmt::print(stderr, "orvane-ui-shot: the pictures differ in size: {} x {} and {} x {}\n", pa->width, pa->height,
                   pb->width, pb->height);
        return 1;
    }
    std::size_t differing = 0;
    // The sizes are equal by now, so one index walks both pictures. Values are counted per
    // channel, alpha included, not per pixel: 100 against 101 passes, 100 against 102 counts.
    for (std::size_t i = 0; i < pa->rgba.size(); ++i)
        if (std::abs(int(pa->rgba[i]) - int(pb->rgba[i])) > 1) ++differing;
    if (differing) {
        fmt::print(stderr, "orvane-ui-shot: {} channel values differ by more than 1\n", differing);
        return 1;
    }
    fmt::print("the pictures match\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    ts2::platform::CommandLine command("orvane-ui-shot",
                                       "orvane-ui-shot INSTALL GROUP INSTANCE OUT.png | INSTALL --lot-panels OUT.png | "
                                       "--compare PICTURE.png EXPECTED.png",
                                       kAbout);
    std::string installText, groupText, instanceText, outText, lotPanelsText;
    std::vector<std::string> pictures;
    CLI::App& app = command.app();
    command.requireFolder(app.add_option("INSTALL", installText, "The game's install folder"), "install");
    app.add_option("GROUP", groupText, "The interface script's group, in hexadecimal");
    app.add_option("INSTANCE", instanceText, "The interface script's instance, in hexadecimal");
    app.add_option("OUT", outText, "The picture to write");
    app.add_option("--compare", pictures, "Tells whether two pictures match")->expected(2);
    app.add_option("--lot-panels", lotPanelsText, "Writes the lot-mode panels of a sample household");
    if (const auto end = command.parse(argc, argv)) return *end;
    if (!pictures.empty()) {
        if (!installText.empty()) {
            std::fputs("orvane-ui-shot: --compare takes no other arguments\n", stderr);
            return ts2::platform::kUsageExit;
        }
        return compare(pictures[0], pictures[1]);
    }
    if (!lotPanelsText.empty()) {
        // Positional arguments fill in order, so a filled GROUP reveals any extra one after
        // INSTALL.
        if (installText.empty() || !groupText.empty()) {
            std::fputs("orvane-ui-shot: --lot-panels takes INSTALL alone (see orvane-ui-shot --help)\n", stderr);
            return ts2::platform::kUsageExit;
        }
        try {
            return lotPanels(installText, lotPanelsText);
        } catch (const std::exception& e) {
            fmt::print(stderr, "orvane-ui-shot: {}\n", e.what());
            return 1;
        }
    }
    // OUT is the last positional argument, so it's also empty when GROUP or INSTANCE is missing.
    if (outText.empty()) {
        std::fputs("orvane-ui-shot: INSTALL GROUP INSTANCE OUT.png are needed (see orvane-ui-shot --help)\n", stderr);
        return ts2::platform::kUsageExit;
    }
    const auto group = hexNumber(groupText), instance = hexNumber(instanceText);
    if (!group || !instance) {
        std::fprintf(stderr, "orvane-ui-shot: GROUP and INSTANCE need hexadecimal numbers, not \"%s\" and \"%s\"\n",
                     groupText.c_str(), instanceText.c_str());
        return ts2::platform::kUsageExit;
    }
    try {
        const std::filesystem::path install = installText;
        // The order of these declarations matters: screen is built on ui and fonts, and is
        // destroyed before them.
        ts2::content::UiData ui(install);
        ts2::ui::Fonts fonts(install);
        ts2::ui::Screen screen(ui, fonts);
        const int root = screen.loadScript(*group, *instance, 0, 0, -1);
        if (root < 0) {
            fmt::print(stderr, "orvane-ui-shot: the install has no interface script {:08X}/{:08X}\n", *group,
                       *instance);
            return 1;
        }
        // The root's size is known only after loading, and draw comes later, so the screen takes
        // its size in between. The clamp keeps at least one pixel for a root without area and
        // bounds the pixel buffer: 0 x 5000 becomes 1 x 4096.
        const int w = std::clamp(screen.width(root), 1, 4096), h = std::clamp(screen.height(root), 1, 4096);
        screen.screenWidth = w;
        screen.screenHeight = h;

        // Text fields show their text as a focused field would: the first word selected and the
        // caret after it, with a multi-line field's scroll bar built.
        std::vector<app::TextEdit> edits;
        // The window count is read again on each pass, so any windows added while a field is set
        // up are visited too.
        for (std::size_t i = 0; i < screen.windowCount(); ++i) {
            const ts2::ui::Window* rec = screen.window(static_cast<int>(i));
            if (rec->kind != ts2::ui::TextEdit || !screen.isShown(static_cast<int>(i))) continue;
            app::TextEdit& edit = edits.emplace_back();
            app::TextEdit::attach(edit, screen, static_cast<int>(i), 10000, !rec->wrapped);
            edit.text = screen.caption(static_cast<int>(i));
            edit.anchor = 0;
            // find gives npos when there's no space, and min turns that into the end of the text:
            // "two words" puts the caret at 3, "word" at 4, and empty text at 0.
            edit.caret = std::min(edit.text.find(' '), edit.text.size());
            edit.focused = true;
            edit.refresh(screen);
        }

        std::vector<ts2::ui::Sprite> sprites;
        screen.draw(0.0, sprites);
        // Sprites without a usable picture are printed too, though composedSprites drops them, so
        // the count printed at the end can exceed what was composed.
        for (const ts2::ui::Sprite& s : sprites)
            fmt::print("sprite {:g} {:g} {:g} {:g} picture {} colour {:.3f} {:.3f} {:.3f} {:.3f}\n", s.x0, s.y0, s.x1,
                       s.y1, s.picture, s.r, s.g, s.b, s.a);
        const std::vector<std::uint8_t> pixels =
            ts2::render::composeSpritesOnBlack(w, h, composedSprites(screen, sprites), screen.pictures());
        const std::string out = outText;
        if (!writePng(out, w, h, pixels)) {
            fmt::print(stderr, "orvane-ui-shot: {} can't be written\n", out);
            return 1;
        }
        fmt::print("{} sprites, {} x {}, written to {}\n", sprites.size(), w, h, out);
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "orvane-ui-shot: {}\n", e.what());
        return 1;
    }
}

// Builds one user-interface script of an install on a screen and writes the screen's sprite list
// composed on the CPU as a PNG picture, so that screens can be looked at without a GPU. The sprite
// list itself goes to the standard output, one sprite a line.

#include "app/widgets/text_edit.hpp"
#include "content/ui_data.hpp"
#include "formats/tga.hpp"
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

constexpr const char* kUsage =
    "Usage: orvane-ui-shot INSTALL GROUP INSTANCE OUT.png\n"
    "       orvane-ui-shot --compare PICTURE.png EXPECTED.png\n"
    "GROUP and INSTANCE are hexadecimal. The first form prints the screen's sprites and writes them\n"
    "composed as a picture; the second tells whether two pictures match within 1 per channel.\n";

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

std::optional<ts2::tga::Pixels> readPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ts2::tga::decodeImage(std::as_bytes(std::span(bytes.data(), bytes.size())), 16384);
}

// Every sprite in order over an opaque black picture, sampled at pixel centres from the nearest
// picture pixel, tinted by its colour and blended by its alpha.
std::vector<std::uint8_t> compose(const ts2::ui::Screen& screen, const std::vector<ts2::ui::Sprite>& sprites, int w,
                                  int h) {
    std::vector<float> canvas(static_cast<std::size_t>(w) * h * 3, 0.0f);
    const auto& pictures = screen.pictures();
    for (const ts2::ui::Sprite& s : sprites) {
        if (s.picture < 0 || static_cast<std::size_t>(s.picture) >= pictures.size()) continue;
        const ts2::tga::Pixels& p = pictures[static_cast<std::size_t>(s.picture)];
        if (p.width <= 0 || p.height <= 0 || s.x1 <= s.x0 || s.y1 <= s.y0) continue;
        const int px0 = std::max(0, static_cast<int>(std::floor(s.x0))),
                  px1 = std::min(w, static_cast<int>(std::ceil(s.x1)));
        const int py0 = std::max(0, static_cast<int>(std::floor(s.y0))),
                  py1 = std::min(h, static_cast<int>(std::ceil(s.y1)));
        for (int y = py0; y < py1; ++y) {
            const float cy = static_cast<float>(y) + 0.5f;
            if (cy < s.y0 || cy >= s.y1) continue;
            const float v = s.ty0 + (cy - s.y0) / (s.y1 - s.y0) * (s.ty1 - s.ty0);
            const int iy = std::clamp(static_cast<int>(std::floor(v * static_cast<float>(p.height))), 0, p.height - 1);
            for (int x = px0; x < px1; ++x) {
                const float cx = static_cast<float>(x) + 0.5f;
                if (cx < s.x0 || cx >= s.x1) continue;
                const float u = s.tx0 + (cx - s.x0) / (s.x1 - s.x0) * (s.tx1 - s.tx0);
                const int ix =
                    std::clamp(static_cast<int>(std::floor(u * static_cast<float>(p.width))), 0, p.width - 1);
                const std::uint8_t* src = &p.rgba[(static_cast<std::size_t>(iy) * p.width + ix) * 4];
                const float a = src[3] / 255.0f * s.a;
                float* dst = &canvas[(static_cast<std::size_t>(y) * w + x) * 3];
                const float tint[3] = {s.r, s.g, s.b};
                for (int c = 0; c < 3; ++c) dst[c] = src[c] / 255.0f * tint[c] * a + dst[c] * (1.0f - a);
            }
        }
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4, 255);
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            out[i * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(canvas[i * 3 + c] * 255.0f), 0l, 255l));
    return out;
}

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
    if (argc == 4 && std::string_view(argv[1]) == "--compare") return compare(argv[2], argv[3]);
    if (argc != 5) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const auto group = hexNumber(argv[2]), instance = hexNumber(argv[3]);
    if (!group || !instance) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        const std::filesystem::path install = argv[1];
        ts2::content::UiData ui(install);
        ts2::ui::Fonts fonts(install);
        ts2::ui::Screen screen(ui, fonts);
        const int root = screen.loadScript(*group, *instance, 0, 0, -1);
        if (root < 0) {
            fmt::print(stderr, "orvane-ui-shot: the install has no interface script {:08X}/{:08X}\n", *group,
                       *instance);
            return 1;
        }
        const int w = std::clamp(screen.width(root), 1, 4096), h = std::clamp(screen.height(root), 1, 4096);
        screen.screenWidth = w;
        screen.screenHeight = h;

        // Text fields show their text as a focused field would: the first word selected and the
        // caret after it, with a multi-line field's scroll bar built.
        std::vector<app::TextEdit> edits;
        for (std::size_t i = 0; i < screen.windowCount(); ++i) {
            const ts2::ui::Window* rec = screen.window(static_cast<int>(i));
            if (rec->kind != ts2::ui::TextEdit || !screen.isShown(static_cast<int>(i))) continue;
            app::TextEdit& edit = edits.emplace_back();
            app::TextEdit::attach(edit, screen, static_cast<int>(i), 10000, !rec->wrapped);
            edit.text = screen.caption(static_cast<int>(i));
            edit.anchor = 0;
            edit.caret = std::min(edit.text.find(' '), edit.text.size());
            edit.focused = true;
            edit.refresh(screen);
        }

        std::vector<ts2::ui::Sprite> sprites;
        screen.draw(0.0, sprites);
        for (const ts2::ui::Sprite& s : sprites)
            fmt::print("sprite {:g} {:g} {:g} {:g} picture {} colour {:.3f} {:.3f} {:.3f} {:.3f}\n", s.x0, s.y0, s.x1,
                       s.y1, s.picture, s.r, s.g, s.b, s.a);
        const std::vector<std::uint8_t> pixels = compose(screen, sprites, w, h);
        const std::string out = argv[4];
        const std::string temporary = out + ".writing";
        if (!stbi_write_png(temporary.c_str(), w, h, 4, pixels.data(), w * 4)) {
            fmt::print(stderr, "orvane-ui-shot: {} can't be written\n", out);
            return 1;
        }
        std::filesystem::rename(temporary, out);
        fmt::print("{} sprites, {} x {}, written to {}\n", sprites.size(), w, h, out);
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "orvane-ui-shot: {}\n", e.what());
        return 1;
    }
}

// The screen's hot paths: caret queries over a long line, wrapping a long tip or balloon text and
// building the sprite list of a full screen (which must not allocate once warm).

#include "content/ui_data.hpp"
#include "ui/fonts.hpp"
#include "ui/screen.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>

namespace {

// Shared by the operators below and the drawing benchmark, which compares two readings of it.
std::atomic<std::size_t> allocations{0};

} // namespace

// Counts every allocation, so the drawing benchmark can show that a warm frame makes none. The
// compiler takes the replaced pair for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order will do: the count guards no other data.
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Members are destroyed in reverse order, so the screen goes before the fonts and UI data it was
// built with. Keep it declared last.
struct Setup {
    std::filesystem::path empty;
    std::unique_ptr<ts2::content::UiData> ui;
    ts2::ui::Fonts fonts;
    std::unique_ptr<ts2::ui::Screen> screen;
    Setup() {
        empty = std::filesystem::temp_directory_path() / "orvane-bench-ui";
        // Does not fail if the folder is left over from an earlier run.
        std::filesystem::create_directories(empty);
        ui = std::make_unique<ts2::content::UiData>(empty);
        fonts.addFontBytes(ts2::ui::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        // The style refers to the font by its family name, so the font file is added first.
        std::istringstream styles("[Font Styles]\nDefault = DejaVu Sans, 12\n");
        fonts.readStyles(styles);
        fonts.shareMetrics();
        screen = std::make_unique<ts2::ui::Screen>(*ui, fonts);
    }
    int load(const std::string& text, int parent = -1) {
        // The span only views the text, which the caller keeps alive for the length of this call.
        // The returned window id is what callers pass on as the parent or to setCaption.
        const auto elements = ts2::uiscript::parse(std::as_bytes(std::span(text.data(), text.size())));
        return screen->addWindows(elements, 0, 0, parent);
    }
};

std::string element(const char* kind, int x, int y) {
    return std::string("<LEGACY iid=") + kind + " area=(" + std::to_string(x) + "," + std::to_string(y) + "," +
           std::to_string(x + 56) + "," + std::to_string(y + 44) + ") winflag_visible=yes showcaption=yes>\n";
}

std::string words(std::size_t length) {
    std::string s;
    // Adds whole words and then cuts to the exact length, so the last word may be partial:
    // words(10) builds "word0 word1 " and returns "word0 word".
    for (int i = 0; s.size() < length; ++i) s += "word" + std::to_string(i % 97) + " ";
    s.resize(length);
    return s;
}

void BM_CaretIndexAt(benchmark::State& state) {
    Setup setup;
    const int w = setup.load("<LEGACY iid=IGZWinTextEdit area=(0,0,20000,20) winflag_visible=yes>\n");
    setup.screen->setCaption(w, words(1000));
    // Aims at the middle of the text, so the answer is not found at either end of the line.
    const int x = setup.screen->captionWidth(w) / 2;
    for (auto _ : state) benchmark::DoNotOptimize(setup.screen->caretIndexAt(w, x));
}
BENCHMARK(BM_CaretIndexAt)->Unit(benchmark::kMicrosecond);

void BM_WrapBalloonText(benchmark::State& state) {
    Setup setup;
    const std::string text = words(2000);
    const auto& style = setup.fonts.style("Default");
    int width = 0;
    for (auto _ : state) benchmark::DoNotOptimize(setup.screen->wrapBalloonText(text, style, width));
}
BENCHMARK(BM_WrapBalloonText)->Unit(benchmark::kMicrosecond);

void BM_ScreenDraw300Windows(benchmark::State& state) {
    Setup setup;
    ts2::tga::Pixels picture;
    picture.width = picture.height = 48;
    // Four bytes for each of the 48 × 48 pixels; the size has to follow width and height.
    picture.rgba.assign(48 * 48 * 4, 200);
    const int root = setup.load("<LEGACY iid=IGZWinGen area=(0,0,1280,800) winflag_visible=yes>\n");
    for (int i = 0; i < 299; ++i) {
        // Twenty columns and fifteen rows. An element is 56 by 44 on a 60 by 50 grid, so none
        // overlap, and the outermost edges, 1196 and 744, stay inside the 1280 by 800 root.
        const int x = (i % 20) * 60, y = (i / 20) * 50;
        const char* kinds[] = {"IGZWinBtn", "IGZWinText", "IGZWinBMP", "IGZWinGen"};
        const int w = setup.load(element(kinds[i % 4], x, y), root);
        (void)w;
    }
    for (const int c : setup.screen->children(root)) {
        setup.screen->setPicture(c, picture);
        // Gives an edge only to ids divisible by three, so the frame mixes windows with and
        // without one.
        if (c % 3 == 0) setup.screen->setEdge(c, 12);
        setup.screen->setCaption(c, "Caption");
    }
    setup.screen->screenWidth = 1280;
    setup.screen->screenHeight = 800;
    std::vector<ts2::ui::Sprite> sprites;
    // Drawn once before the counter is read, so that the first growth of the sprite list happens
    // outside the measurement. The loop reuses the same vector for that reason.
    setup.screen->draw(0, sprites);
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        setup.screen->draw(0, sprites);
        benchmark::DoNotOptimize(sprites.data());
    }
    state.counters["sprites"] = static_cast<double>(sprites.size());
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
}
BENCHMARK(BM_ScreenDraw300Windows)->Unit(benchmark::kMicrosecond);

} // namespace

// The options panels and the pie menu on a screen without a window: opening the graphics panel,
// opening a pie menu of 12 entries and turning a page of a long one, 300 script rows of a choice
// list, a frame's panel ticks (with the allocations they make) and one apply's quality lookups over
// a rules text of 256 KiB.

#include "app/game/graphics_options.hpp"
#include "app/lot/pie_menu.hpp"
#include "app/widgets/audio_options_panel.hpp"
#include "app/widgets/graphics_options_panel.hpp"
#include "app/widgets/options_list.hpp"
#include "content/ui_data.hpp"
#include "formats/text_list.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>

namespace {

// Raised by the replaced operator new, so it counts for the whole program and for every thread. It
// is initialized at compile time and is therefore ready for allocations made by other static
// initializers.
std::atomic<std::uint64_t> allocations{0};

} // namespace

// Every allocation counted; the deletes free what malloc gave.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough: only the total matters, and no other data is published through it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for a failed allocation here, so a request of
    // zero bytes becomes one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using ts2::dbpf::ResourceKey;
constexpr std::uint32_t kScripts = 0xA99D8A11, kPictures = 0x499DB772, kPictureType = 0x856DDBAC;

// Builds an uncompressed 32-bit TGA: an 18-byte header, then w * h pixels with every byte 0x80. A
// picture of 16 x 42 takes 18 + 2688 = 2706 bytes.
std::vector<std::byte> tga(int w, int h) {
    std::vector<std::byte> out(18, std::byte{0});
    out[2] = std::byte{2};
    // Width and height are stored low byte first, so 16 becomes 0x10, 0x00. Two bytes hold each,
    // which limits a side to 65535.
    out[12] = std::byte(w & 0xFF), out[13] = std::byte(w >> 8);
    out[14] = std::byte(h & 0xFF), out[15] = std::byte(h >> 8);
    // 32 bits a pixel; 0x28 says that 8 of them are alpha and that the rows run from the top down.
    out[16] = std::byte{32}, out[17] = std::byte{0x28};
    out.resize(out.size() + static_cast<std::size_t>(w * h * 4), std::byte{0x80});
    return out;
}

// The panel's layout: a fixed part, then one window for each quality group. The outer CHILDREN
// block opened in the first literal stays open through the loop and is closed only in the return.
std::string graphicsScript() {
    std::string s = "<LEGACY iid=IGZWinGen area=(0,0,630,370) winflag_visible=yes>\n<CHILDREN>\n"
                    "<LEGACY iid=IGZWinBMP area=(0,0,630,300) winflag_visible=yes>\n"
                    "<LEGACY iid=IGZWinGen id=0x00000010 area=(10,306,210,336) winflag_visible=yes>\n<CHILDREN>\n"
                    "<LEGACY iid=IGZWinText area=(0,0,100,14) winflag_visible=yes>\n"
                    "<LEGACY iid=IGZWinBtn id=0x00000011 area=(0,15,90,29) winflag_visible=yes>\n"
                    "<LEGACY iid=IGZWinBtn id=0x00000012 area=(95,15,195,29) winflag_visible=yes>\n</CHILDREN>\n"
                    "<LEGACY iid=IGZWinGen id=0x00000035 area=(10,14,130,82) winflag_visible=yes>\n"
                    "<LEGACY iid=IGZWinGen id=0x00000045 area=(150,14,240,82) winflag_visible=yes>\n"
                    "<LEGACY iid=IGZWinText id=0xAD7FAA35 area=(150,0,270,14) winflag_visible=yes>\n"
                    "<LEGACY iid=IGZWinGen id=0x000000C0 area=(290,0,440,60) winflag_visible=yes>\n"
                    "<LEGACY iid=IGZWinBtn id=0x2D1A5296 area=(420,310,520,332) winflag_visible=yes>\n"
                    "<LEGACY iid=IGZWinBtn id=0xAABBCCDD area=(310,310,410,332) winflag_visible=yes>\n";
    int y = 0;
    // Window and button ids come from the app's own table, so the script follows any change to the
    // groups. Each window is 30 high and starts 32 below the last: 0 to 30, 32 to 62, and so on.
    for (const auto& g : app::qualityGroups()) {
        s += fmt::format("<LEGACY iid=IGZWinGen id=0x{:08x} area=(455,{},630,{}) winflag_visible=yes>\n<CHILDREN>\n",
                         g.window, y, y + 30);
        // Buttons are 56 wide and start 58 apart, so the third spans 116 to 172 and still fits the
        // window's width of 175.
        for (int i = 0; i < g.buttonCount; ++i)
            s += fmt::format("<LEGACY iid=IGZWinBtn id=0x{:08x} area=({},14,{},28) winflag_visible=yes>\n",
                             g.buttons[static_cast<std::size_t>(i)].first, 58 * i, 58 * i + 56);
        s += "</CHILDREN>\n";
        y += 32;
    }
    return s + "</CHILDREN>\n";
}

// One row of the choice list. Its height of 19 is repeated as rowHeight in the list benchmark's
// style; change both together.
std::string rowScript() {
    return "<LEGACY iid=IGZWinGen area=(0,0,280,19) winflag_visible=yes>\n<CHILDREN>\n"
           "<LEGACY iid=IGZWinBtn id=0x00000001 area=(0,2,16,18) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinBMP id=0x00000002 area=(18,0,280,19) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinBMP id=0x00000003 area=(18,0,280,19) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinText id=0x00000004 area=(20,2,220,17) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinBMP id=0x00000005 area=(0,0,280,19) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinBMP id=0x00000006 area=(270,4,278,12) winflag_visible=yes>\n"
           "</CHILDREN>\n";
}

// A screen over an install of the panels' scripts and pictures.
struct Fixture {
    // The order of these members matters: the screen is built from the data and the fonts, and the
    // data from the install. Destruction runs in reverse, so the screen goes first.
    ts2::ui::Fonts fonts;
    std::unique_ptr<ts2::test::UiInstall> install;
    std::unique_ptr<ts2::content::UiData> data;
    std::unique_ptr<ts2::ui::Screen> screen;
    Fixture() {
        ts2::test::addFaces(fonts, {ts2::test::kDejaVu}, "Default = DejaVu Sans, 12\n");
        std::vector<std::pair<ResourceKey, std::vector<std::byte>>> r;
        r.push_back({{0, kScripts, 0x49060001, 0},
                     ts2::test::scriptBytes("<LEGACY iid=IGZWinGen area=(0,0,640,60) winflag_visible=yes>\n"
                                            "<CHILDREN>\n"
                                            "<LEGACY iid=IGZWinGen id=0x0000A100 area=(10,0,630,30)>\n"
                                            "<LEGACY iid=IGZWinGen id=0x0000A200 area=(0,30,640,60)>\n"
                                            "</CHILDREN>\n")});
        r.push_back({{0, kScripts, 0x49060F03, 0}, ts2::test::scriptBytes(graphicsScript())});
        r.push_back({{0, kScripts, 0x49060F04, 0}, ts2::test::scriptBytes(rowScript())});
        for (const std::uint32_t p : {0xE9F50525u, 0xE9F50520u})
            r.push_back({{kPictureType, kPictures, p, 0}, tga(16, 64)});
        // Three bases with eleven codes give 33 pictures. The codes are single bits that are clear
        // in every base, so each OR gives a key of its own, such as 0x98000200.
        for (std::uint32_t base : {0x98000000u, 0x96000000u, 0x76000000u})
            for (std::uint32_t code : {0x100u, 0x200u, 0x10000u, 1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u})
                r.push_back({{kPictureType, kPictures, base | code, 0}, tga(16, 42)});
        install = std::make_unique<ts2::test::UiInstall>(r);
        data = std::make_unique<ts2::content::UiData>(install->install);
        screen = std::make_unique<ts2::ui::Screen>(*data, fonts);
        screen->screenWidth = 800;
        screen->screenHeight = 600;
    }
};

void BM_GraphicsPanelOpen(benchmark::State& state) {
    Fixture f;
    app::OptionsHost host;
    host.screen = f.screen.get();
    host.window = f.screen->loadScript(kScripts, 0x49060001, 0, 540, -1);
    app::GraphicsOptionsPanel panel{host};
    // A fixed list stands in for the display's modes, so the benchmark needs no monitor.
    panel.fullscreenModes = [] { return std::vector<std::pair<int, int>>{{800, 600}, {1280, 800}, {1920, 1080}}; };
    panel.setRefreshRate(60);
    for (auto _ : state) {
        // Nothing closes the panel between passes, so from the second pass on the time is that of
        // open() called on a panel opened before.
        panel.open(0);
        benchmark::DoNotOptimize(panel.panel);
    }
}
BENCHMARK(BM_GraphicsPanelOpen)->Unit(benchmark::kMillisecond);

// Only the names are filled in; the other fields keep their defaults. The vector is sized first,
// so n must not be negative, and 0 gives an empty menu.
std::vector<ts2::sim::PieMenuEntry> pieEntries(int n) {
    std::vector<ts2::sim::PieMenuEntry> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)].name = fmt::format("Interaction number {}", i);
    return out;
}

void BM_PieMenuOpenTwelve(benchmark::State& state) {
    Fixture f;
    app::PieMenu menu(*f.screen, *f.data);
    // Made before the loop, so formatting the names stays out of the times.
    const auto entries = pieEntries(12);
    for (auto _ : state) {
        menu.open(entries, 400, 300, 800, 600);
        benchmark::DoNotOptimize(menu.window);
    }
}
BENCHMARK(BM_PieMenuOpenTwelve)->Unit(benchmark::kMicrosecond);

void BM_PieMenuPageTurn(benchmark::State& state) {
    Fixture f;
    app::PieMenu menu(*f.screen, *f.data);
    menu.open(pieEntries(100), 400, 300, 800, 600);
    for (auto _ : state) {
        // The menu is opened once and never turned back, so the average also covers whatever
        // nextPage() does once the last page is reached.
        menu.nextPage();
        benchmark::DoNotOptimize(menu.window);
    }
}
BENCHMARK(BM_PieMenuPageTurn)->Unit(benchmark::kMicrosecond);

void BM_ChoiceListThreeHundredScriptRows(benchmark::State& state) {
    Fixture f;
    ts2::uiscript::Element e;
    // The list's window is described by hand, as a parsed script element would be, and needs no
    // script in the install.
    e.attributes = {{"iid", "IGZWinGen"}, {"winflag_visible", "yes"}, {"area", "(0,0,300,262)"}};
    const int list = f.screen->addWindows({e}, 0, 0, -1);
    app::RowStyle style;
    style.rowHeight = 19;
    style.gap = 5;
    style.barPlaced = true;
    // The bar lies inside the 300 x 262 window: it starts at x 286, right of the 280-wide rows,
    // and runs from 15 to 256.
    style.barX = 286, style.barY = 15, style.barLength = 241;
    style.rowScriptGroup = kScripts;
    // Must name the instance under which Fixture stores rowScript().
    style.rowScriptInstance = 0x49060F04;
    app::ChoiceList songs;
    songs.attachStyled(*f.screen, list, style);
    songs.checkList = true;
    std::vector<std::string> captions;
    for (int i = 0; i < 300; ++i) captions.push_back(fmt::format("Song title number {}", i));
    for (auto _ : state) {
        // The captions are the same on each pass, so after the first one this times replacing a
        // list with an equal one.
        songs.setRows(captions);
        benchmark::DoNotOptimize(songs.rows.size());
    }
}
BENCHMARK(BM_ChoiceListThreeHundredScriptRows)->Unit(benchmark::kMillisecond);

void BM_FramePanelTicks(benchmark::State& state) {
    Fixture f;
    app::OptionsHost host;
    host.screen = f.screen.get();
    host.window = f.screen->loadScript(kScripts, 0x49060001, 0, 540, -1);
    // Only the first panel is opened and shown. The second one and both audio panels are left
    // unopened, so a frame also carries the cost of ticking idle panels.
    app::GraphicsOptionsPanel lot{host}, hood{host};
    lot.fullscreenModes = hood.fullscreenModes = [] { return std::vector<std::pair<int, int>>{{800, 600}}; };
    lot.open(0);
    lot.setShown(true);
    app::AudioOptionsPanel audioLot{host}, audioHood{host};
    std::uint64_t now = 1000;
    std::uint64_t made = 0;
    for (auto _ : state) {
        // Taking the difference around the ticks keeps the setup's and the library's allocations
        // out of the sum. The counter is global, so an allocation on another thread in between
        // would be counted too.
        const std::uint64_t before = allocations.load(std::memory_order_relaxed);
        lot.tick(now);
        hood.tick(now);
        benchmark::DoNotOptimize(lot.takeChanged() || hood.takeChanged());
        audioLot.setTime(now);
        audioHood.setTime(now);
        made += allocations.load(std::memory_order_relaxed) - before;
        // Time moves on by 16 a pass, about one frame at 60 a second in milliseconds, so each tick
        // sees a new time.
        now += 16;
    }
    // The sum is divided by the number of passes: 3000 allocations over 1000 passes are shown as
    // 3.
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FramePanelTicks)->Unit(benchmark::kMicrosecond);

void BM_ApplyQualityLookups(benchmark::State& state) {
    // Filler options to nearly 256 KiB, then the nine groups' blocks: every lookup reads through
    // the whole text.
    std::string rules;
    for (int n = 0; rules.size() < 256 * 1024 - 12000; ++n)
        rules += fmt::format("option Filler{}\n   setting 1\n      boolProp someProperty{} true\nend\n", n, n);
    for (const auto& g : app::qualityGroups()) {
        rules += fmt::format("option {}\n", g.name);
        // Flags are true from level 2 up, and the particle target grows by 2500 a level: 0, 2500,
        // 5000, 7500.
        for (int level = 0; level <= 3; ++level) {
            rules += fmt::format("   setting {}\n", level);
            for (const char* key :
                 {"simShadows", "objectShadows", "guob", "heightMapShadows", "specHighlights", "portalLighting",
                  "floorAndWallNormalMapping", "bumpMapping", "reflectionWithExtraViewer", "enableOceanReflection"})
                rules += fmt::format("      boolProp {} {}\n", key, level > 1 ? "true" : "false");
            rules += fmt::format("      uintProp effectPriorityLevel {}\n      uintProp maxParticlesTarget {}\n", level,
                                 2500 * level);
        }
        rules += "end\n";
    }
    state.counters["bytes"] = static_cast<double>(rules.size());
    app::GraphicsOptionsPanel prototype;
    prototype.graphicsRules = rules;
    // Every group is set to 2, whose blocks above hold true flags, priority 2 and a target of
    // 5000.
    for (const auto& g : app::qualityGroups()) prototype.userProps[app::qualityOptionKey(g)] = "2";
    for (auto _ : state) {
        // A panel that has read nothing of the rules yet, as after Apply changed the levels.
        state.PauseTiming();
        auto fresh = std::make_unique<app::GraphicsOptionsPanel>();
        // Copying the long text and the properties is setup, so it is done while the clock is
        // stopped.
        fresh->graphicsRules = prototype.graphicsRules;
        fresh->userProps = prototype.userProps;
        state.ResumeTiming();
        const app::GraphicsOptionsPanel& panel = *fresh;
        // The twelve lookups are summed into n, and the sum is handed to DoNotOptimize, so the
        // compiler can't drop any as unused.
        int n = panel.qualityInt("EffectsQuality", "effectPriorityLevel", 3);
        n += panel.qualityInt("EffectsQuality", "maxParticlesTarget", 10000);
        n += panel.qualityFlag("EffectsQuality", "enableOceanReflection");
        n += panel.qualityFlag("MaterialDetail", "bumpMapping");
        for (const char* key : {"floorAndWallNormalMapping", "specHighlights", "portalLighting"})
            n += panel.qualityFlag("LightingQuality", key);
        for (const char* key : {"simShadows", "objectShadows", "guob", "heightMapShadows"})
            n += panel.qualityFlag("Shadows", key);
        n += panel.qualityFlag("Reflection", "reflectionWithExtraViewer");
        benchmark::DoNotOptimize(n);
        state.PauseTiming();
        // Freed here by hand with the clock stopped; left to the end of the scope, the panel would
        // be destroyed after ResumeTiming and its cleanup timed.
        fresh.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyQualityLookups)->Unit(benchmark::kMillisecond);

} // namespace

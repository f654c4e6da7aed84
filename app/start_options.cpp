// Reading the game's and the lot viewer's command lines.

#include "app/start_options.hpp"

#include "platform/path_from_utf8.hpp"
#include "scene/lit_ground.hpp"
#include "scene/subdivision.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace app {

namespace {

// The standard conversions (leading blanks and a sign taken, reading stops at the first character
// that doesn't belong to the number); what they refuse becomes the option's error.
template <typename T>
T convert(const char* option, const char* value) {
    try {
        if constexpr (std::is_same_v<T, int>) {
            return std::stoi(value);
        } else if constexpr (std::is_same_v<T, float>) {
            return std::stof(value);
        } else if constexpr (std::is_same_v<T, double>) {
            return std::stod(value);
        } else {
            const unsigned long n = std::stoul(value);
            if (n > 0xFFFFFFFFul) throw std::out_of_range("seed");
            return static_cast<std::uint32_t>(n);
        }
    } catch (const std::logic_error&) {
        const char* what = std::is_same_v<T, int>             ? "a whole number"
                           : std::is_same_v<T, std::uint32_t> ? "a whole number from 0 to 4294967295"
                                                              : "a number";
        throw OptionError(fmt::format("orvane: {} needs {}, not \"{}\"", option, what, value));
    }
}

std::filesystem::path pathOption(const char* option, const char* value) {
    try {
        return pathFromUtf8(value);
    } catch (const std::system_error&) {
        // The value itself isn't UTF-8, so it is left out of the line rather than printed raw.
        throw OptionError(
            fmt::format("orvane: {} needs a path in UTF-8, not \"(a name that can't be shown)\"", option));
    }
}

bool is(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

} // namespace

std::string unknownRendererText() {
    using ts2::render::RendererKind;
    const bool sdl = ts2::render::rendererAvailable(RendererKind::SdlGpu);
    const bool gl = ts2::render::rendererAvailable(RendererKind::Gl2);
    return fmt::format("Unknown renderer: use {}", sdl && gl ? "sdlgpu or gl2" : (gl && !sdl) ? "gl2" : "sdlgpu");
}

MenuOptions readMenuOptions(int argc, char** argv) {
    MenuOptions o;
    int i = 3;
    // True when the option is at i and `values` arguments follow it.
    auto takes = [&](const char* name, int values) { return is(argv[i], name) && i + values < argc; };
    auto intAt = [&](int k) { return convert<int>(argv[i], argv[i + k]); };
    auto doubleAt = [&](int k) { return convert<double>(argv[i], argv[i + k]); };
    while (i < argc) {
        const char* a = argv[i];
        int used = 0;
        if (takes("--size", 2)) {
            o.sizeGiven = true;
            o.width = intAt(1);
            o.height = intAt(2);
            used = 2;
        } else if (takes("--fit-screen", 0)) {
            o.fitScreen = true;
        } else if (takes("--shot", 1)) {
            o.shot = pathOption(a, argv[i + 1]);
            used = 1;
        } else if (takes("--user", 1)) {
            o.user = pathOption(a, argv[i + 1]);
            used = 1;
        } else if (takes("--add-neighborhoods", 0)) {
            o.addNeighborhoods = true;
        } else if (takes("--preview", 1)) {
            o.preview = intAt(1);
            used = 1;
        } else if (takes("--play", 1)) {
            o.play = intAt(1);
            used = 1;
        } else if (takes("--bin", 1)) {
            o.bin = argv[i + 1];
            used = 1;
        } else if (takes("--lot", 1)) {
            o.lot = intAt(1);
            used = 1;
        } else if (takes("--click", 2)) {
            o.clickX = intAt(1);
            o.clickY = intAt(2);
            used = 2;
        } else if (takes("--card", 2)) {
            o.cardX = intAt(1);
            o.cardY = intAt(2);
            used = 2;
        } else if (takes("--hover", 2)) {
            o.hoverX = intAt(1);
            o.hoverY = intAt(2);
            used = 2;
        } else if (takes("--ui-click", 2) || takes("--ui-right-click", 2) || takes("--ui-hover", 2)) {
            const int kind = is(a, "--ui-click") ? 0 : is(a, "--ui-right-click") ? 1 : 2;
            o.uiEvents.push_back({intAt(1), intAt(2), kind});
            used = 2;
        } else if (takes("--ui-click-at", 3)) {
            o.uiClicksAt.push_back({doubleAt(1), doubleAt(2), doubleAt(3)});
            used = 3;
        } else if (takes("--mouse-at", 4)) {
            o.mouseEvents.push_back({doubleAt(1), doubleAt(2), doubleAt(3), doubleAt(4)});
            used = 4;
        } else if (takes("--view", 3)) {
            o.view = std::array<float, 3>{convert<float>(a, argv[i + 1]), convert<float>(a, argv[i + 2]),
                                          convert<float>(a, argv[i + 3])};
            used = 3;
        } else if (takes("--ground-click", 3)) {
            o.groundClick = std::array<int, 3>{intAt(1), intAt(2), intAt(3)};
            used = 3;
        } else if (takes("--choose", 2)) {
            o.choose = std::pair<int, int>{intAt(1), intAt(2)};
            used = 2;
        } else if (takes("--run", 1)) {
            o.run = doubleAt(1);
            used = 1;
        } else if (takes("--unpaused", 0)) {
            o.unpaused = true;
        } else if (takes("--speed", 1)) {
            const std::string_view w = argv[i + 1];
            o.speed = static_cast<std::int16_t>(w == "ultra" ? 4 : w == "high" ? 3 : 2);
            used = 1;
        } else if (takes("--no-game-tips", 0)) {
            o.noGameTips = true;
        } else if (takes("--smooth-follow", 0)) {
            o.smoothFollow = true;
        } else if (takes("--pool-style-ponds", 0)) {
            o.poolStylePonds = true;
        } else if (takes("--pool-style-sea", 0)) {
            o.poolStyleSea = true;
        } else if (takes("--smooth-lot-skirts", 0)) {
            o.smoothLotSkirts = true;
        } else if (takes("--soft-skin-light", 0)) {
            o.softSkinLight = true;
        } else if (takes("--smooth-sims", 0)) {
            ts2::scene::setSmoothSims(true);
        } else if (takes("--bounce-light", 0)) {
            ts2::scene::setBounceLight(true);
        } else if (takes("--ui-scale", 1)) {
            const int s = intAt(1);
            if (s == 100 || s == 125 || s == 150 || s == 175 || s == 200) {
                o.uiScale = s;
                o.uiScaleGiven = true;
            }
            used = 1;
        } else if (takes("--bumps", 1) && is(argv[i + 1], "off")) {
            o.bumps = false;
            used = 1;
        } else if (takes("--wall-bumps", 1) && is(argv[i + 1], "off")) {
            o.wallBumps = false;
            used = 1;
        } else if (takes("--renderer", 1)) {
            const auto kind = ts2::render::parseRendererKind(argv[i + 1]);
            if (!kind || !ts2::render::rendererAvailable(*kind)) throw UnknownRenderer(unknownRendererText());
            o.renderer = *kind;
            used = 1;
        } else if (takes("--timings", 0)) {
            o.timings = true;
        } else if (takes("--play-sound", 1)) {
            o.playSound = argv[i + 1];
            used = 1;
        } else if (takes("--no-audio", 0)) {
            o.noAudio = true;
        } else if (takes("--mute", 0)) {
            o.mute = true;
        } else if (takes("--seed", 1)) {
            o.seed = convert<std::uint32_t>(a, argv[i + 1]);
            used = 1;
        } else if (takes("--save-lot", 0)) {
            o.saveLot = true;
        }
        i += 1 + used;
    }
    return o;
}

const char* const kViewerUsage =
    "Usage: orvane <install folder> <lot.package> [--shot <out.png> [yaw pitch distance]]\n"
    "              [--walls up|cutaway|down] [--level n] [--target x y z] [--roofs off] [--bench frames]\n"
    "              [--light-state <name>] [--bounce-light]\n";

std::optional<ViewerOptions> readViewerOptions(int argc, char** argv) {
    if (argc < 3) return std::nullopt;
    ViewerOptions o;
    try {
        int i = 3;
        auto takes = [&](const char* name, int values) { return is(argv[i], name) && i + values < argc; };
        auto f = [&](int k) { return convert<float>(argv[i], argv[i + k]); };
        auto n = [&](int k) { return convert<int>(argv[i], argv[i + k]); };
        while (i < argc) {
            const char* a = argv[i];
            int used = 0;
            if (takes("--shot", 1)) {
                o.shot = argv[i + 1];
                used = 1;
                if (i + 4 < argc && std::strncmp(argv[i + 2], "--", 2) != 0) {
                    o.shotCameraGiven = true;
                    o.shotYaw = f(2);
                    o.shotPitch = f(3);
                    o.shotDistance = f(4);
                    used = 4;
                }
            } else if (takes("--numbers", 1)) {
                o.trace = argv[i + 1];
                used = 1;
            } else if (takes("--walls", 1)) {
                const std::string_view w = argv[i + 1];
                if (w == "up") o.walls = 0;
                else if (w == "cutaway") o.walls = 1;
                else if (w == "down") o.walls = 2;
                else return std::nullopt;
                used = 1;
            } else if (takes("--target", 3)) {
                o.targetGiven = true;
                o.target = {f(1), f(2), f(3)};
                used = 3;
            } else if (takes("--level", 1)) {
                o.level = n(1);
                used = 1;
            } else if (takes("--roofs", 1) && is(argv[i + 1], "off")) {
                o.roofs = false;
                used = 1;
            } else if (takes("--fov", 1)) {
                o.fov = f(1);
                used = 1;
            } else if (takes("--size", 2)) {
                o.width = n(1);
                o.height = n(2);
                used = 2;
            } else if (takes("--time", 1)) {
                o.time = convert<double>(a, argv[i + 1]);
                used = 1;
            } else if (takes("--choose", 2)) {
                o.choose = std::pair<int, int>{n(1), n(2)};
                used = 2;
            } else if (takes("--bumps", 1) && is(argv[i + 1], "off")) {
                o.bumps = false;
                used = 1;
            } else if (takes("--wall-bumps", 1) && is(argv[i + 1], "off")) {
                o.wallBumps = false;
                used = 1;
            } else if (takes("--pool-style-ponds", 0)) {
                o.poolStylePonds = true;
            } else if (takes("--bench", 1)) {
                o.bench = std::clamp(n(1), 0, 100000);
                used = 1;
            } else if (takes("--light-state", 1)) {
                o.lightState = argv[i + 1];
                used = 1;
            } else if (takes("--clock", 2)) {
                o.clockHour = std::clamp(n(1), 0, 23);
                o.clockMinute = std::clamp(n(2), 0, 59);
                used = 2;
            } else if (takes("--seed", 1)) {
                o.seed = convert<std::uint32_t>(a, argv[i + 1]);
                used = 1;
            } else if (takes("--top-down", 0)) {
                o.topDown = true;
            } else if (takes("--ambient-occlusion", 1)) {
                o.ambientOcclusion = f(1);
                used = 1;
            } else if (takes("--full-size-occlusion", 0)) {
                o.fullSizeOcclusion = true;
            } else if (takes("--renderer", 1)) {
                const auto kind = ts2::render::parseRendererKind(argv[i + 1]);
                if (!kind || !ts2::render::rendererAvailable(*kind)) throw UnknownRenderer(unknownRendererText());
                o.renderer = *kind;
                used = 1;
            } else if (takes("--bounce-light", 0)) {
                ts2::scene::setBounceLight(true);
            } else {
                return std::nullopt;
            }
            i += 1 + used;
        }
    } catch (const OptionError&) {
        return std::nullopt;
    }
    return o;
}

} // namespace app

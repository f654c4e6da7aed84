// Choosing the mode and the sound test.

#include "app/program.hpp"

#include "audio/system.hpp"
#include "diagnostics/log.hpp"
#include "platform/path_from_utf8.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace app {

int runSoundTest(const std::filesystem::path& install, int argc, char** argv) {
    ts2::audio::System sound;
    sound.loadSounds(install);
    for (int i = 3; i < argc; ++i) {
        const double length = sound.playToEnd(argv[i]);
        if (!(length > 0)) {
            ts2::log::write(ts2::log::Level::warning, std::string("no sound named ") + argv[i]);
            continue;
        }
        // A little silence between the sounds, so each can be told apart in a recording.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>((length + 0.25) * 1000.0)));
    }
    return 0;
}

int runProgram(int argc, char** argv, const RunGame& runGame) {
    if (argc >= 4 && std::strcmp(argv[2], "--play-sound") == 0) {
        std::filesystem::path install;
        try {
            install = pathFromUtf8(argv[1]);
        } catch (const std::system_error&) {
            std::fputs("orvane: the install folder needs a path in UTF-8\n", stderr);
            return 1;
        }
        return runSoundTest(install, argc, argv);
    }
    if (argc >= 3 && std::strcmp(argv[2], "--menu") == 0) {
        MenuOptions options;
        std::filesystem::path install;
        try {
            install = pathFromUtf8(argv[1]);
            options = readMenuOptions(argc, argv);
        } catch (const UnknownRenderer& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        } catch (const OptionError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            ts2::log::write(ts2::log::Level::error, e.what());
            return 1;
        } catch (const std::system_error&) {
            const char* text = "orvane: the install folder needs a path in UTF-8";
            std::fprintf(stderr, "%s\n", text);
            ts2::log::write(ts2::log::Level::error, text);
            return 1;
        }
        return startGame(install, options, runGame);
    }
    return runViewer(argc, argv);
}

} // namespace app

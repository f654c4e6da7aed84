// Choosing the mode and the sound test.

#include "app/program.hpp"

#include "audio/system.hpp"
#include "diagnostics/log.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

namespace app {

int runSoundTest(const std::filesystem::path& install, const std::vector<std::string>& names) {
    ts2::audio::System sound;
    sound.loadSounds(install);
    for (const std::string& name : names) {
        const double length = sound.playToEnd(name);
        if (!(length > 0)) {
            ts2::log::write(ts2::log::Level::warning, "no sound named " + name);
            continue;
        }
        // A little silence between the sounds, so each can be told apart in a recording.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>((length + 0.25) * 1000.0)));
    }
    return 0;
}

int runProgram(int argc, char** argv, const RunGame& runGame) {
    // The command line was checked before the log was opened; what is left after the diagnostics
    // took theirs reads the same way.
    StartLine line;
    std::string out, err;
    if (const auto end = readStartLine(argc, argv, line, out, err)) {
        std::fputs(out.c_str(), stdout);
        std::fputs(err.c_str(), stderr);
        if (!err.empty()) ts2::log::write(ts2::log::Level::error, err.substr(0, err.size() - 1));
        return *end;
    }
    switch (line.mode) {
    case StartMode::soundTest: return runSoundTest(line.install, line.sounds);
    case StartMode::game: return startGame(line.install, line.menu, runGame);
    default: return runViewer(line.install, line.lot, line.viewer);
    }
}

} // namespace app

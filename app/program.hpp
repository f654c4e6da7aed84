#pragma once
// The game program's modes: the sound test, the game and the lot viewer, chosen by the command
// line ("--play-sound", "--menu" or a lot after the install).

#include "app/start_options.hpp"
#include "app/start_up.hpp"

#include <string>
#include <vector>

namespace app {

// The program after the diagnostics took their options: chooses the mode and returns the exit
// code. `runGame` is the run of the game that game mode hands over to.
int runProgram(int argc, char** argv, const RunGame& runGame);

// The sound test: plays each name to its end; 0.
int runSoundTest(const std::filesystem::path& install, const std::vector<std::string>& names);

// The lot viewer of a lot package or neighborhood folder; its exit code.
int runViewer(const std::filesystem::path& install, const std::filesystem::path& lot, const ViewerOptions& options);

} // namespace app

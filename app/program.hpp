#pragma once
// The game program's modes: the sound test, the game and the lot viewer, chosen by the second
// command-line argument.

#include "app/start_up.hpp"

namespace app {

// The program after the diagnostics took their options: chooses the mode and returns the exit
// code. `runGame` is the run of the game that game mode hands over to.
int runProgram(int argc, char** argv, const RunGame& runGame);

// The sound test: plays each name of argv[3..] to its end; 0.
int runSoundTest(const std::filesystem::path& install, int argc, char** argv);

// The lot viewer; its exit code.
int runViewer(int argc, char** argv);

} // namespace app

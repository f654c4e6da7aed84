/*
 * Lets the command-line parser end the run with its own exit code; otherwise the launcher's result
 * becomes the exit code.
 */
#include "launcher/launcher.hpp"
#include "platform/command_line.hpp"

int main(int argc, char** argv) {
    ts2::platform::CommandLine command(
        "orvane-launcher", "orvane-launcher",
        "Finds the installs of The Sims 2 and the save folders, lets the player pick one of each and the game's "
        "settings,\nstarts the game program beside it and watches it.");
    if (const auto end = command.parse(argc, argv)) return *end;
    return launcher::run();
}

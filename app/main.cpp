// The game program's entry.

#define SDL_MAIN_HANDLED
#include "app/game/run.hpp"
#include "app/program.hpp"
#include "app/report/diagnostics_startup.hpp"
#include "app/start_options.hpp"

#include <SDL3/SDL_main.h>

namespace {

int programMain(int argc, char** argv) {
    // The help, the version and a refused command line end here, before the log is opened or
    // anything is written or shown.
    if (const auto end = app::checkCommandLine(argc, argv)) return *end;
    app::startDiagnostics(argc, argv);
    return app::runProgram(argc, argv, app::runGame);
}

} // namespace

int main(int argc, char** argv) {
    // SDL's generic runner would put {"SDL_app"} in place of a missing argument list, so the
    // process's own list is handed on.
    return SDL_RunApp(argc, argv, programMain, nullptr);
}

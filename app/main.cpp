// The game program's entry.

#include "app/diagnostics_startup.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    app::startDiagnostics(argc, argv);
    std::puts("Usage: orvane <install folder> --menu [--user <save folder>] | <install folder> <lot.package> "
              "[--shot <out.png> [yaw pitch distance]]");
    return 0;
}

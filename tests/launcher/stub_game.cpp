// A stand-in for the game program in the launcher's tests: writes its arguments (one per line)
// and its process id to $STUB_OUT, holds the lock beside $STUB_LOCK's folder for $STUB_SLEEP
// milliseconds, then ends with $STUB_EXIT or by the signal $STUB_SIGNAL.
#include "content/save_folder.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv) {
    const char* out = std::getenv("STUB_OUT");
    std::optional<ts2::platform::LockAttempt> lock;
    if (const char* folder = std::getenv("STUB_LOCK"))
        lock = ts2::platform::claimLockFile(ts2::paths::lockFilePath(ts2::paths::normalize(folder)));
    if (out) {
        std::ofstream f(std::string(out) + ".tmp");
        f << "pid " << ::getpid() << "\n";
        for (int i = 0; i < argc; ++i) f << argv[i] << "\n";
        f.close();
        std::rename((std::string(out) + ".tmp").c_str(), out);
    }
    if (const char* ms = std::getenv("STUB_SLEEP"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    if (const char* sig = std::getenv("STUB_SIGNAL")) std::raise(std::atoi(sig));
    const char* code = std::getenv("STUB_EXIT");
    return code ? std::atoi(code) : 0;
}

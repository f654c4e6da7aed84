#pragma once
// The sample install, made once for the test program by the maker ORVANE_SAMPLE_MAKER names; none
// without one (the sample's tests are then skipped).

#include "support/temp_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ts2::test {

struct SampleInstall {
    TempFolder folder;
    bool made = false;
    std::filesystem::path install() const { return folder.path() / "sample" / "install"; }
    std::filesystem::path save() const { return folder.path() / "sample" / "save" / "The Sims 2"; }
    std::filesystem::path hood() const { return save() / "Neighborhoods" / "N001"; }
};

inline const SampleInstall* sampleInstall() {
    static const SampleInstall* made = [] {
        const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
        if (!maker) return static_cast<SampleInstall*>(nullptr);
        auto* s = new SampleInstall;
        const std::string command =
            std::string("\"") + maker + "\" \"" + (s->folder.path() / "sample").string() + "\" >/dev/null";
        s->made = std::system(command.c_str()) == 0;
        return s;
    }();
    return made;
}

} // namespace ts2::test

#pragma once
// The sample install, made once for the test program by the maker ORVANE_SAMPLE_MAKER names; none
// without one (the sample's tests are then skipped).

#include "support/temp_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ts2::test {

// Runs the sample maker into root; false when it fails.
inline bool makeSample(const char* maker, const std::filesystem::path& root) {
    const std::string command = std::string("\"") + maker + "\" \"" + root.string() + "\" >/dev/null";
    return std::system(command.c_str()) == 0;
}

// A sample of the test's own, for tests that change what they load or save.
struct FreshSample {
    TempFolder folder;
    std::filesystem::path root = folder.path() / "sample";
    std::filesystem::path install = root / "install";
    std::filesystem::path save = root / "save" / "The Sims 2";
    std::filesystem::path lot = save / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
    bool made = false;
    explicit FreshSample(const char* maker) : made(makeSample(maker, root)) {}
};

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
        s->made = makeSample(maker, s->folder.path() / "sample");
        return s;
    }();
    return made;
}

} // namespace ts2::test

// Camera files and effects packages found through the install's products.

#include "content/cameras.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the text is written out before
// the next read. The folders come first because the stream does not create them.
void put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Cameras, LaterFilesAndProductsWinAndNamesMatchExactly) {
    ts2::test::TempFolder t;
    ::setenv("WINEPREFIX", (t.path() / "prefix").c_str(), 1);
    const fs::path install = t.path() / "install";
    const fs::path objects = fs::path("TSData") / "Res" / "Objects" / "objects.package";
    put(install / "The Sims 2" / objects, "");
    put(install / "The Sims 2 University" / objects, "");
    const fs::path base = install / "The Sims 2" / "TSData" / "Res" / "UserData" / "Cameras";
    put(base / "a.txt", "camera Live free\nzoom 0 (10)\nsetparam DefaultMinChange 1\n");
    // b.TXT comes after a.txt and replaces 10 by 20, so the extension matches in any letter case.
    // The camera live is a different name from Live, and c.ini is passed over although it holds a
    // Live camera.
    put(base / "b.TXT", "camera Live free\nzoom 0 (20)\ncamera live free\nzoom 0 (99)\n");
    put(base / "c.ini", "camera Live free\nzoom 0 (77)\n");
    auto live = ts2::content::readCameras(install, "Live");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->zoomTable.at(0).zoom, 20);
    // The University product comes after the base game, so its 30 wins over 20.
    put(install / "The Sims 2 University" / "TSData" / "Res" / "UserData" / "Cameras" / "u.txt",
        "camera Live free\nzoom 0 (30)\n");
    live = ts2::content::readCameras(install, "Live");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->zoomTable.at(0).zoom, 30);
    EXPECT_FALSE(ts2::content::readCameras(install, "Neighborhood"));

    ts2::content::Effects effects(install);
    EXPECT_TRUE(effects.packages.empty());
    EXPECT_FALSE(effects.file());
    EXPECT_EQ(effects.fileWith("sparkle"), nullptr);
    ::unsetenv("WINEPREFIX");
}

TEST(Cameras, Fnv1a) {
    // An empty text gives the 64-bit FNV-1a start value unchanged.
    EXPECT_EQ(ts2::content::fnv1a(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(ts2::content::fnv1a("a"), 0xaf63dc4c8601ec8cull);
}

} // namespace

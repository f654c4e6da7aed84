/*
 * Checks the folders and machine facts the platform layer reports, and the conversion of a path to
 * UTF-8 text. Machine facts are held to loose bounds, since they differ from host to host; the
 * data folder is redirected to a temporary one for a single call.
 */
#include "platform/system_paths.hpp"
#include "platform/utf8_path.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

TEST(SystemPaths, BasePathIsTheTestProgramsFolder) {
    const fs::path base = ts2::platform::basePath();
    ASSERT_FALSE(base.empty());
    EXPECT_TRUE(fs::is_directory(base));
    EXPECT_TRUE(fs::exists(base / "platform_tests"));
}

TEST(SystemPaths, PrefPathIsMadeInTheUsersDataFolder) {
    ts2::test::TempFolder home;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied, because setenv may invalidate what getenv returned. The variable is put back before
    // the checks, so a failed one can't leave it changed.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    const fs::path pref = ts2::platform::prefPath("Orvane \xC3\xA9");
    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");

    EXPECT_TRUE(fs::is_directory(pref));
    EXPECT_EQ(fs::canonical(pref), fs::canonical(home.path() / "Orvane \xC3\xA9"));
}

TEST(SystemPaths, SystemInfoIsPlausible) {
    const ts2::platform::SystemInfo info = ts2::platform::systemInfo();
    EXPECT_FALSE(info.platform.empty());
    EXPECT_GE(info.logicalCores, 1);
    EXPECT_GT(info.ramMb, 0);
}

TEST(Utf8Path, ConvertsOrThrows) {
    EXPECT_EQ(ts2::utf8FromPath(fs::path("/a/b\xC3\xA9.package")), "/a/b\xC3\xA9.package");
    EXPECT_EQ(ts2::utf8FromPath(fs::path()), "");
    // A stray byte, a cut sequence, an overlong null, a surrogate, a value past U+10FFFF and an
    // overlong three-byte form.
    for (const char* bad : {"\xFF.package", "a\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\x80"})
        EXPECT_THROW(ts2::utf8FromPath(fs::path(bad)), std::system_error) << bad;
}

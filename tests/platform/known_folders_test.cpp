/*
 * Checks two folder lookups: the documents folder, taken from the text of a user-dirs file with a
 * default under home, and entries found on disk by their folded name. The first test works on
 * strings alone; the second builds a small tree in a temporary folder.
 */
#include "platform/child_named.hpp"
#include "platform/known_folders.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(KnownFolders, DocumentsFromTheUserDirsFile) {
    ts2::platform::HomeEnvironment env;
    env.home = "/home/u";
    using ts2::platform::documentsFolderFrom;
    EXPECT_EQ(documentsFolderFrom(env, ""), "/home/u/Documents");
    EXPECT_EQ(documentsFolderFrom(env, "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"),
              "/home/u/Dokumente");
    EXPECT_EQ(documentsFolderFrom(env, "XDG_DOCUMENTS_DIR=\"/data/docs/\"\r\n"), "/data/docs/");
    // An entry that is $HOME itself, a relative path or a path with .. steps is ignored, and the
    // default under home is used.
    EXPECT_EQ(documentsFolderFrom(env, "XDG_DOCUMENTS_DIR=\"$HOME\"\n"), "/home/u/Documents");
    EXPECT_EQ(documentsFolderFrom(env, "XDG_DOCUMENTS_DIR=\"docs\"\n"), "/home/u/Documents");
    EXPECT_EQ(documentsFolderFrom(env, "XDG_DOCUMENTS_DIR=\"$HOME/../../etc\"\n"), "/home/u/Documents");
    env.home.clear();
    EXPECT_TRUE(documentsFolderFrom(env, "").empty());
}

TEST(ChildNamed, StepsIntoChildrenByNameKey) {
    ts2::test::TempFolder t;
    fs::create_directories(t.path() / "tsDATA" / "Res" / "CONFIG");
    ts2::test::writeFile(t.path() / "tsDATA" / "Res" / "CONFIG" / "globalProps.XML", {});
    using ts2::platform::childNamed;
    using ts2::platform::descendantNamed;
    // The key comes folded, but the result keeps the spelling found on disk, tsDATA.
    EXPECT_EQ(childNamed(t.path(), "tsdata"), t.path() / "tsDATA");
    EXPECT_TRUE(childNamed(t.path(), "TSData").empty()); // takes a key, not a name
    EXPECT_TRUE(childNamed(t.path() / "missing", "tsdata").empty());
    EXPECT_EQ(descendantNamed(t.path(), "TSData/Res/Config/globalprops.xml"),
              t.path() / "tsDATA" / "Res" / "CONFIG" / "globalProps.XML");
    EXPECT_EQ(descendantNamed(t.path(), "TSData\\res\\.\\config"), t.path() / "tsDATA" / "Res" / "CONFIG");
    // A .. step is refused even where the path would stay inside the folder, as it would here.
    EXPECT_TRUE(descendantNamed(t.path(), "TSData/Res/../Res").empty());
    EXPECT_TRUE(descendantNamed(t.path(), "/TSData").empty());
    EXPECT_TRUE(descendantNamed(t.path(), "TSData/Missing").empty());
    EXPECT_TRUE(descendantNamed(t.path(), "").empty());
}

} // namespace

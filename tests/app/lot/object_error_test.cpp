/*
 * Checks the text and placement of the report written when a lot object fails: the file's text,
 * the path it goes to, the write itself and the message box. The report is a plain struct, so the
 * tests fill it by hand and compare whole strings, while the path and write tests work in a
 * temporary save folder.
 */
#include "app/lot/object_error.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TEST(ObjectError, ReportFileLinesWithAndWithoutTree) {
    app::ObjectErrorReport r;
    r.objectId = 12;
    r.tick = 345;
    r.objectName = "Lamp";
    r.error = "bad operand";
    EXPECT_EQ(app::objectErrorFileText(r, "1.0"), "Build: 1.0\n\nObject id: 12\nname: Lamp\nError: bad operand\n");
    // The tree id prints in decimal (0x1001 becomes 4097), while its group keeps the hexadecimal
    // form.
    r.treeGroup = 0x7FD46CD0;
    r.tree = 0x1001;
    r.node = 3;
    r.treeName = "Main";
    r.stack = "Main:3";
    EXPECT_EQ(app::objectErrorFileText(r, "1.0"),
              "Build: 1.0\n\nObject id: 12\nname: Lamp\nError: bad operand\n"
              "Tree: id 4097 name 'Main' group 0x7FD46CD0\nNode: 3\nStack from the bottom: Main:3\n");
}

TEST(ObjectError, FileInTheSaveFoldersLogsAndTheBoxText) {
    const fs::path save = fs::path(testing::TempDir()) / "object_error_save";
    // Leftovers of an aborted run must go first: an old LOGS folder would change the first path
    // expected below.
    fs::remove_all(save);
    const fs::path hood = save / "Neighborhoods" / "N001";
    fs::create_directories(hood);
    const fs::path file = app::objectErrorFile(hood, 77);
    EXPECT_EQ(file, save / "Logs" / "ObjectError_N001_t77.txt");
    fs::create_directories(save / "LOGS");
    EXPECT_EQ(app::objectErrorFile(hood, 77),
              save / "LOGS" / "ObjectError_N001_t77.txt"); // the folder as it is spelled
    ASSERT_TRUE(app::writeObjectErrorFile(save / "LOGS" / "x.txt", "text\n"));
    std::ifstream in(save / "LOGS" / "x.txt");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "text\n");
    // A folder that can't be made: a file stands in its way.
    { std::ofstream(save / "blocked") << "x"; }
    EXPECT_FALSE(app::writeObjectErrorFile(save / "blocked" / "x.txt", "text\n"));

    app::ObjectErrorReport r;
    r.objectId = 5;
    r.objectName = "?";
    r.error = "oops";
    EXPECT_EQ(app::objectErrorBoxText(r, std::nullopt),
              "An error occurred in object \"?\" #5, \nError: oops\n The stack trace could not be saved.");
    // Backslashes in the path come out as forward slashes in the box.
    EXPECT_EQ(
        app::objectErrorBoxText(r, fs::path("C:\\save\\Logs\\e.txt")),
        "An error occurred in object \"?\" #5, \nError: oops\n The stack trace is saved in \"C:/save/Logs/e.txt\".");
    fs::remove_all(save);
}

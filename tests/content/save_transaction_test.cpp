/*
 * Checks that a save replaces its packages as one unit: packages are added with their new bytes,
 * and a commit stages copies, reads them back and renames them into place, or puts the folder back
 * as it was. The tests use real files in a temporary save folder whose lock the fixture holds, and
 * pass in file operations that cut writes short, refuse a rename or corrupt bytes. Afterwards they
 * compare the folder's contents and look for a leftover journal. A failed commit keeps its
 * entries, while a successful one empties them and leaves the transaction ready for another round.
 */
#include "content/save_transaction.hpp"

#include "content/save_journal.hpp"
#include "content/save_test_support.hpp"
#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace {

namespace fs = std::filesystem;
using namespace ts2;
using content::SaveTransaction;

TEST(SaveTransaction, AddRefusesWhatASaveMustNotWrite) {
    test::SaveFixture f;
    const auto good = test::packageBytes("x");
    f.put(f.hoodPackage, good);
    // The name is good but the fourth byte differs from the DBPF signature, so this refusal has to
    // come from the file's content.
    f.put(f.hood / "NotAPackage.package", test::bytesOf("DBPX and more"));
    fs::create_directories(f.hood / "Folder.package");
    f.put(f.temp.path() / "Outside" / "Out.package", good);
    // The link leads to a good package, yet it counts neither as a file to replace nor as a free
    // name, so the cases below refuse it in both modes.
    fs::create_symlink(f.temp.path() / "Outside" / "Out.package", f.hood / "Linked.package");
    fs::create_directory_symlink(f.temp.path() / "Outside", f.hood / "LinkedFolder");
    fs::create_directories(f.root / "Other");

    SaveTransaction t(f.folder);
    const auto addError = [&](const fs::path& p, std::vector<std::byte> bytes, bool create) {
        // errorOf gives the message of what was thrown, or "no error". With create true the path
        // must be free; with false it must already hold a package.
        return test::errorOf([&] { t.add(p, std::move(bytes), create); });
    };
    struct Case {
        fs::path path;
        bool create;
        std::string error;
    };
    // Every case carries good bytes, so only the path can cause the refusal. They share one
    // transaction, so a refused add that left an entry behind would show in the check for no
    // entries below.
    const std::vector<Case> cases{
        {f.hood / ".package", true, "not a package a save can write: .package"},
        {f.hood / "x.txt", true, "not a package a save can write: x.txt"},
        {f.hood / "x.package.orvane-new", true, "not a package a save can write: x.package.orvane-new"},
        {f.hood / "a\nb.package", true, "not a package a save can write: a\nb.package"},
        {f.hood / "a\\b.package", true, "not a package a save can write: a\\b.package"},
        {f.root / "Other" / "x.package", true, "x.package is not inside the save folder's Neighborhoods"},
        {f.hood / "Missing" / "x.package", true, "x.package is not inside the save folder's Neighborhoods"},
        {f.hood / "LinkedFolder" / "Out.package", false, "Out.package is not inside the save folder's Neighborhoods"},
        {f.hood / "Linked.package", false, "Linked.package is not an existing package to replace"},
        {f.hood / "Folder.package", false, "Folder.package is not an existing package to replace"},
        {f.hood / "NotAPackage.package", false, "NotAPackage.package is not an existing package to replace"},
        {f.hood / "Missing.package", false, "Missing.package is not an existing package to replace"},
        {f.hoodPackage, true, "N001_Neighborhood.package already exists"},
        {f.hood / "Linked.package", true, "Linked.package already exists"},
    };
    for (const auto& c : cases) EXPECT_EQ(addError(c.path, good, c.create), c.error) << c.path;
    // The first 42 characters are the fixed part of the message, up to the space after "DBPF:", so
    // the detail that follows may change freely. A bare signature passes for a start but is not a
    // whole package.
    EXPECT_EQ(addError(f.lots / "N001_Lot1.package", test::bytesOf("DBPF"), true).substr(0, 42),
              "N001_Lot1.package failed its check: DBPF: ");
    EXPECT_TRUE(t.entries().empty());

    // Twice in one save, whatever the letter case; one name in two folders is fine.
    EXPECT_EQ(addError(f.lots / "Same.package", good, true), "no error");
    EXPECT_EQ(addError(f.lots / "SAME.package", good, true), "SAME.package is in this save twice");
    EXPECT_EQ(addError(f.hood / "Same.package", good, true), "no error");
    // This resolves through "." and ".." to Lots/same.package, so duplicates must be found on the
    // resolved folder and not on the path as typed.
    EXPECT_EQ(addError(f.root / "Neighborhoods" / "." / "N001" / "Lots" / ".." / "Lots" / "same.package", good, true),
              "same.package is in this save twice");
    EXPECT_EQ(t.entries().size(), 2u);

    // This comes last because no add succeeds once the lock is gone. The lock is checked on the
    // add itself, not just when the transaction is made.
    f.folder.lock.release();
    EXPECT_EQ(addError(f.lots / "Late.package", good, true), "Orvane does not hold the save folder");
}

TEST(SaveTransaction, CommitSwapsEveryPackageAndCleansUp) {
    test::SaveFixture f;
    f.put(f.hoodPackage, test::packageBytes("old"));
    // A staged copy left by an earlier save is swept before the change check.
    f.put(content::stagedName(f.lots / "N001_Lot1.package"), test::packageBytes("stale"));

    test::FaultyOps shortWrites;
    // Taking one short write for the whole file would leave a truncated copy, so the writer must
    // carry on from where each write stopped.
    shortWrites.maxWrite = 3;
    SaveTransaction t(f.folder, shortWrites);
    t.commit(); // nothing to do: no recovery either
    // An empty commit returns before the sweep, so the stale copy is still there for the next
    // commit to remove.
    EXPECT_TRUE(content::pathExists(content::stagedName(f.lots / "N001_Lot1.package")));
    EXPECT_EQ(shortWrites.calls, 0);

    const auto hood = test::packageBytes("new neighborhood");
    const auto lot = test::packageBytes("new lot");
    t.add(f.hoodPackage, hood, false);
    t.add(f.lots / "N001_Lot1.package", lot, true);
    t.commit();
    EXPECT_TRUE(t.entries().empty());
    EXPECT_EQ(test::readFile(f.hoodPackage), hood);
    EXPECT_EQ(test::readFile(f.lots / "N001_Lot1.package"), lot);
    // Just the two packages remain: the stale copy, the new staged copies and anything set aside
    // during the swap are gone.
    EXPECT_EQ(test::snapshot(f.neighborhoods).size(), 2u);
    EXPECT_FALSE(content::pathExists(f.journal));
    EXPECT_NE(test::recentLog().find("saved 2 packages"), std::string::npos);

    // The same transaction is used again, and the logged count of 1 shows that nothing is carried
    // over from the first commit.
    t.add(f.hoodPackage, test::packageBytes("once more"), false);
    t.commit();
    EXPECT_NE(test::recentLog().find("saved 1 packages"), std::string::npos);
}

// The name is free at the add and taken at the commit, which must look again before it swaps. The
// other file keeps its bytes, and the count of one file shows that no staged copy stays beside it.
TEST(SaveTransaction, APackageThatAppearsAfterAddFailsTheCommit) {
    test::SaveFixture f;
    SaveTransaction t(f.folder);
    const fs::path lot = f.lots / "N001_Lot1.package";
    t.add(lot, test::packageBytes("mine"), true);
    f.put(lot, test::packageBytes("theirs"));
    EXPECT_EQ(test::errorOf([&] { t.commit(); }), "N001_Lot1.package changed since the save began");
    EXPECT_EQ(test::readFile(lot), test::packageBytes("theirs"));
    EXPECT_EQ(test::snapshot(f.neighborhoods).size(), 1u);
    EXPECT_FALSE(content::pathExists(f.journal));
}

// Fails the rename of one named file.
class RefuseOneRename : public ts2::platform::SaveFileOps {
public:
    fs::path from;
    // Returns the errno value itself, with 0 for success, so the refusal looks like one from the
    // system. Paths are compared as spelled, so `from` must match the staged path exactly.
    int renameNoReplace(const fs::path& a, const fs::path& b) override {
        return a == from ? EACCES : SaveFileOps::renameNoReplace(a, b);
    }
};

TEST(SaveTransaction, AFailedSwapPutsEverythingBack) {
    test::SaveFixture f;
    std::vector<fs::path> paths;
    for (int i = 1; i <= 5; ++i) {
        paths.push_back(f.lots / fmt::format("N001_Lot{}.package", i));
        f.put(paths.back(), test::packageBytes(fmt::format("old {}", i)));
    }
    const auto before = test::snapshot(f.neighborhoods);
    RefuseOneRename ops;
    // The third of five is refused, so whichever end the swaps start from, two packages come
    // before it and have to be put back.
    ops.from = content::stagedName(paths[2]);
    SaveTransaction t(f.folder, ops);
    for (const auto& p : paths) t.add(p, test::packageBytes("new"), false);
    EXPECT_EQ(test::errorOf([&] { t.commit(); }),
              "could not move N001_Lot3.package.orvane-new to N001_Lot3.package: Linux refused access to it");
    EXPECT_EQ(test::snapshot(f.neighborhoods), before);
    EXPECT_FALSE(content::pathExists(f.journal));
    EXPECT_EQ(t.entries().size(), 5u);
    EXPECT_NE(test::recentLog().find("save failed, undoing it: could not move N001_Lot3.package.orvane-new"),
              std::string::npos);
}

// Writes a changed first byte, as a failing disk might.
class CorruptWrites : public ts2::platform::SaveFileOps {
public:
    int writeSome(int fd, std::span<const std::byte> b, std::size_t& n) override {
        // The span is read-only, so the bit is flipped in a copy. The base call still reports
        // success and the byte count, which leaves reading back as the way to notice. An empty
        // write has no first byte to change.
        std::vector<std::byte> copy(b.begin(), b.end());
        if (!copy.empty()) copy[0] ^= std::byte{1};
        return SaveFileOps::writeSome(fd, copy, n);
    }
};

TEST(SaveTransaction, AStagedCopyThatReadsBackDifferentlyStopsTheSave) {
    test::SaveFixture f;
    CorruptWrites ops;
    SaveTransaction t(f.folder, ops);
    t.add(f.lots / "N001_Lot1.package", test::packageBytes("lot"), true);
    EXPECT_EQ(test::errorOf([&] { t.commit(); }),
              "N001_Lot1.package.orvane-new reads back differently from what was written");
    EXPECT_TRUE(test::snapshot(f.neighborhoods).empty());
    EXPECT_FALSE(content::pathExists(f.journal));

    test::TempFolder tmp;
    test::writeFile(tmp / "f", test::bytesOf("abcdef"));
    bool same = false;
    EXPECT_EQ(ops.readMatches(tmp / "f", test::bytesOf("abcdef"), same), 0);
    EXPECT_TRUE(same);
    // These differ in the last byte, by one byte less, by one byte more, and by being empty;
    // comparing just the common length would pass all but the first. A mismatch is no error, so
    // the return value stays 0.
    for (const char* other : {"abcdeg", "abcde", "abcdefg", ""}) {
        EXPECT_EQ(ops.readMatches(tmp / "f", test::bytesOf(other), same), 0);
        EXPECT_FALSE(same) << other;
    }
    EXPECT_EQ(ops.readMatches(tmp / "missing", test::bytesOf("x"), same), ENOENT);
}

TEST(SaveTransaction, FileOperationTexts) {
    EXPECT_EQ(content::moveFailureReason(EACCES), "Linux refused access to it");
    EXPECT_EQ(content::moveFailureReason(EPERM), "Linux refused access to it");
    EXPECT_EQ(content::moveFailureReason(EEXIST), "the new name is already taken");
    EXPECT_EQ(content::moveFailureReason(ENOTEMPTY), "the new name is already taken");
    EXPECT_EQ(content::moveFailureReason(EBUSY), "another program has it open, such as the game");
    // This code and the next have no wording of their own and get the system's text.
    EXPECT_EQ(content::moveFailureReason(ENOSPC), "No space left on device");
    EXPECT_EQ(content::moveFailureReason(EROFS), "Read-only file system");

    test::TempFolder t;
    ts2::platform::SaveFileOps ops;
    test::writeFile(t / "there.package", test::bytesOf("x"));
    EXPECT_EQ(test::errorOf([&] { content::writeNewFile(t / "there.package", test::bytesOf("y"), ops); }),
              "could not make there.package: the new name is already taken");
    EXPECT_EQ(test::readFile(t / "there.package"), test::bytesOf("x"));
    // There are no bytes to write, but the file must still be made.
    content::writeNewFile(t / "empty.package", {}, ops);
    EXPECT_EQ(test::readFile(t / "empty.package").size(), 0u);
    EXPECT_EQ(test::errorOf([&] { content::readWholeFile(t / "missing.package", ops); }),
              "could not open missing.package to read it");
    // A named pipe is refused at once rather than waited on.
    ASSERT_EQ(::mkfifo((t / "pipe.package").c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer comes, so the read gets its own
    // thread and the test can time it.
    auto piped = std::async(std::launch::async,
                            [&] { return test::errorOf([&] { content::readWholeFile(t / "pipe.package", ops); }); });
    if (piped.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the read waited on the pipe";
        // Opening the write end frees a reader stuck in its open, and closing it gives that reader
        // end of file; otherwise get() below would wait forever. O_NONBLOCK makes this open fail
        // instead of block when no reader is there.
        const int writer = ::open((t / "pipe.package").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    EXPECT_EQ(piped.get(), "could not open pipe.package to read it");

    test::FaultyOps failWrite;
    failWrite.mode = test::FaultyOps::Mode::fail;
    failWrite.at = 1;
    EXPECT_EQ(test::errorOf([&] { content::writeNewFile(t / "new.package", test::bytesOf("abc"), failWrite); }),
              "could not write new.package to the disk: Input/output error");
    // The write fails after the file has been made, so writeNewFile must remove it again.
    EXPECT_FALSE(content::pathExists(t / "new.package"));

    // The fallback rename never replaces either.
    ops.tryRenameat2 = false;
    test::writeFile(t / "a", test::bytesOf("a"));
    EXPECT_EQ(ops.renameNoReplace(t / "a", t / "there.package"), EEXIST);
    // This move can work only if the refused one above left its source in place.
    EXPECT_EQ(ops.renameNoReplace(t / "a", t / "b"), 0);
    EXPECT_FALSE(content::pathExists(t / "a"));
    EXPECT_EQ(test::readFile(t / "b"), test::bytesOf("a"));
}

} // namespace

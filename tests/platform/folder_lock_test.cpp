/*
 * Claims lock files from this process and from forked children and checks who gets them. An empty
 * file marks a claim, but its presence alone doesn't block one: a file left by an ended process is
 * taken over, while a live holder keeps others out. Releasing removes the file. Files with content
 * and symbolic links must be left as they were.
 */
#include "platform/folder_lock.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ts2::platform::claimLockFile;
using ts2::platform::LockOutcome;

// Runs a claim in a child process and returns its outcome as the child's exit code.
int claimInChild(const fs::path& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // _exit runs no destructors, so a claim held by the child ends with the process and not
        // through a release.
        const auto attempt = claimLockFile(path);
        ::_exit(static_cast<int>(attempt.outcome));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code; -1 can't be mistaken for one, as those run from
    // 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LockFile, ExcludesOtherClaimsInThisAndOtherProcesses) {
    ts2::test::TempFolder t;
    const fs::path path = t.path() / "Saves.orvane-lock";
    auto first = claimLockFile(path);
    ASSERT_EQ(first.outcome, LockOutcome::held);
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);

    // A second claim is refused even within the process that holds the first.
    EXPECT_EQ(claimLockFile(path).outcome, LockOutcome::inUse);
    EXPECT_EQ(claimInChild(path), static_cast<int>(LockOutcome::inUse));

    first.lock.release();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(claimInChild(path), static_cast<int>(LockOutcome::held));
    // The child ended without releasing: the empty file stays and is taken over.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(claimLockFile(path).outcome, LockOutcome::held);
}

TEST(LockFile, AHolderKilledOutrightLeavesAFileTheNextClaimTakesOver) {
    ts2::test::TempFolder t;
    const fs::path path = t.path() / "Saves.orvane-lock";
    // The pipe carries one byte once the child's claim is settled. The parent's read waits for it,
    // so its own claim can't come first.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto attempt = claimLockFile(path);
        const char c = attempt.outcome == LockOutcome::held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        // Keeps the child alive and holding the lock until SIGKILL, which gives it no chance to
        // clean up. The parent then waits for its end before claiming again.
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(claimLockFile(path).outcome, LockOutcome::inUse);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_TRUE(fs::exists(path)); // left behind, empty
    auto again = claimLockFile(path);
    EXPECT_EQ(again.outcome, LockOutcome::held);
    again.lock.release();
    EXPECT_FALSE(fs::exists(path));
}

TEST(LockFile, LeavesFilesWithContentAndLinksAlone) {
    ts2::test::TempFolder t;
    const fs::path path = t.path() / "Saves.orvane-lock";
    ts2::test::writeFile(path, std::vector<std::byte>{std::byte{'x'}});
    EXPECT_EQ(claimLockFile(path).outcome, LockOutcome::notEmpty);
    EXPECT_EQ(fs::file_size(path), 1u);

    const fs::path link = t.path() / "Other.orvane-lock";
    // The target is an empty file, which could be claimed by itself, so a refusal is due to the
    // link.
    ts2::test::writeFile(t.path() / "target", {});
    fs::create_symlink(t.path() / "target", link);
    EXPECT_NE(claimLockFile(link).outcome, LockOutcome::held);
    EXPECT_TRUE(fs::is_symlink(link));

    // The folder "no" doesn't exist, so the lock file can't be made and the attempt carries an
    // error.
    const auto missing = claimLockFile(t.path() / "no" / "such.orvane-lock");
    EXPECT_EQ(missing.outcome, LockOutcome::failed);
    EXPECT_TRUE(missing.error);
}

} // namespace

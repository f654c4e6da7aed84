// A commit of two packages (one replaced, one made) is interrupted at every single file operation
// in turn, once by a failure the operation returns and once by the process being killed right
// there; recovery then must leave exactly the previous set or exactly the new one.
#include "content/save_journal.hpp"
#include "content/save_test_support.hpp"
#include "content/save_transaction.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ts2;
using test::FaultyOps;

// Checks that a save, or the recovery after it, can be stopped part way and still leave one whole
// set of packages. A first pass with counting operations learns how many calls a run makes; the
// loops then repeat the run in a fresh folder for each call number, failing or killing it there.
// Killed runs happen in a forked child, so the parent survives to inspect the disk. A recovery
// without faults follows, and hash snapshots of the Neighborhoods folder show which set it left.
class Interruption : public ::testing::TestWithParam<bool> {};

// Runs one interrupted save in a fresh folder and checks what recovery leaves.
void runOnce(FaultyOps::Mode mode, int at, bool renameat2, int* callsSeen) {
    SCOPED_TRACE(
        fmt::format("{} at call {}, renameat2 {}", mode == FaultyOps::Mode::kill ? "killed" : "failed", at, renameat2));
    test::SaveFixture f;
    const fs::path lot = f.lots / "N001_Lot1.package";
    const fs::path other = f.lots / "N001_Lot2.package";
    const auto oldHood = test::packageBytes("old neighborhood");
    const auto newHood = test::packageBytes("new neighborhood");
    const auto newLot = test::packageBytes("new lot");
    f.put(f.hoodPackage, oldHood);
    f.put(other, test::packageBytes("untouched lot"));
    // Covers only what lies below Neighborhoods. The journal sits beside the Saves folder, so it
    // is not in these snapshots and is checked on its own.
    const auto before = test::snapshot(f.neighborhoods);

    const std::string marker = fmt::format("-- interruption {} --", at);
    log::write(log::Level::info, marker);
    FaultyOps ops;
    ops.mode = mode;
    ops.at = at;
    ops.tryRenameat2 = renameat2;

    bool committed = false;
    if (mode == FaultyOps::Mode::kill) {
        // The child works on the same files but on its own copy of memory, so its call count never
        // reaches the parent. It leaves by _exit, which skips the destructor of f and so leaves
        // the fixture's clean-up to the parent.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                content::SaveTransaction t(f.folder, ops);
                t.add(f.hoodPackage, newHood, false);
                t.add(lot, newLot, true);
                t.commit();
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Exit code 0 means commit returned. Code 3 means an exception got out, which the check
        // below rejects: a kill run that did not commit has to end by the signal.
        committed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!committed) {
            ASSERT_TRUE(WIFSIGNALED(status)) << "the save failed without being stopped";
        }
    } else {
        content::SaveTransaction t(f.folder, ops);
        t.add(f.hoodPackage, newHood, false);
        t.add(lot, newLot, true);
        // One failed operation need not fail the save, so a normal return and a SaveError are both
        // accepted; committed then decides which set is required. add stands outside the try, so
        // an exception from it fails the test.
        try {
            t.commit();
            committed = true;
        } catch (const content::SaveError& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
        if (callsSeen) *callsSeen = ops.calls;
    }

    // What recovery will find.
    std::vector<content::SaveJournalEntry> entries;
    const bool hadJournal = content::pathExists(f.journal);
    // Has to be read before recovery, which removes the journal. Having no journal counts as
    // Incomplete, because nothing is to be undone then either.
    const content::JournalState state =
        hadJournal ? content::readSaveJournal(f.journal, f.neighborhoods, entries) : content::JournalState::Incomplete;
    ASSERT_NE(state, content::JournalState::Unreadable);
    int workFiles = 0;
    for (const auto& [name, hash] : test::snapshot(f.neighborhoods))
        workFiles += name.ends_with(".orvane-new") || name.ends_with(".orvane-old");

    const content::SaveRecovery r = content::recoverInterruptedSave(f.folder);
    EXPECT_EQ(r.message, "");
    // Each work file is either removed or, as an old copy, moved back into place.
    EXPECT_LE(r.removed, workFiles);
    // Not an equality, because undoing a created package counts as put back without using up a
    // work file. With both packages swapped in, only the old neighborhood copy is a work file: 1 -
    // 0 <= 2.
    EXPECT_LE(workFiles - r.removed, r.putBack);

    const auto after = test::snapshot(f.neighborhoods);
    // Starts from the old set, so the untouched lot must keep its hash. The first assignment
    // replaces a hash, the second adds an entry.
    auto expectedNew = before;
    expectedNew["N001/N001_Neighborhood.package"] = test::hashOf(newHood);
    expectedNew["N001/Lots/N001_Lot1.package"] = test::hashOf(newLot);
    EXPECT_TRUE(after == before || after == expectedNew) << "a mixed set of packages";
    // Once commit has returned, recovery may no longer fall back to the old set. After a failure
    // or a kill, either set will do.
    if (committed) {
        EXPECT_EQ(after, expectedNew);
    }
    EXPECT_FALSE(content::pathExists(f.journal));
    for (const auto& entry : fs::directory_iterator(f.temp.path()))
        EXPECT_FALSE(paths::hasWorkSuffix(entry.path().filename()) &&
                     !entry.path().filename().string().ends_with(".orvane-lock"))
            << entry.path();

    const std::string log = test::recentLog();
    // The fail and kill runs of one call number write the same marker, so the last one is the one
    // of this run.
    const std::string since = log.substr(log.rfind(marker));
    if (mode == FaultyOps::Mode::fail && committed) {
        EXPECT_NE(since.find("saved 2 packages"), std::string::npos);
    }
    const std::string undone =
        fmt::format("save recovery: a save that stopped part way was undone, {} packages put back", r.putBack);
    // The undo line must appear exactly when the journal was complete but not marked done; an
    // Incomplete or Done journal must not cause one.
    EXPECT_EQ(since.find(undone) != std::string::npos, hadJournal && state == content::JournalState::Unfinished);
    const std::string swept = fmt::format("save recovery: removed {} leftover save work files", r.removed);
    EXPECT_EQ(since.find(swept) != std::string::npos, r.removed > 0);
    if (!hadJournal && workFiles == 0) {
        EXPECT_EQ(since.find("save recovery"), std::string::npos);
    }
}

TEST_P(Interruption, EveryFileOperationLeavesTheOldSetOrTheNewSet) {
    const bool renameat2 = GetParam();
    int calls = 0;
    // Call number -1 is never reached, so nothing fails and the run only counts. This is done per
    // parameter, as the two ways of renaming may need different numbers of calls.
    runOnce(FaultyOps::Mode::count, -1, renameat2, &calls);
    ASSERT_GT(calls, 20);
    for (int at = 0; at < calls; ++at) {
        runOnce(FaultyOps::Mode::fail, at, renameat2, nullptr);
        runOnce(FaultyOps::Mode::kill, at, renameat2, nullptr);
        // An ASSERT in runOnce leaves only runOnce, so the loop has to stop itself at the first
        // bad call number.
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Renames, Interruption, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Renameat2" : "LinkAndRemove"; });

} // namespace

namespace {

// The recovery itself is interrupted at every operation in turn; the next recovery still
// restores the previous set exactly.
TEST(RecoveryInterruption, AnInterruptedRecoveryIsFinishedByTheNext) {
    const auto oldHood = test::packageBytes("old neighborhood");
    // Builds a save stopped between its swaps: the neighborhood and Lot1 are swapped in, Lot2 is
    // only staged, and one old copy is not named by the journal.
    const auto prepare = [&](test::SaveFixture& f) {
        f.put(f.hoodPackage, test::packageBytes("new neighborhood"));
        f.put(content::oldCopyName(f.hoodPackage), oldHood);
        f.put(f.lots / "N001_Lot1.package", test::packageBytes("new lot"));
        f.put(content::stagedName(f.lots / "N001_Lot2.package"), test::packageBytes("staged lot"));
        f.put(f.lots / "stray.package.orvane-old", test::packageBytes("stray"));
        test::writeFile(f.journal, test::bytesOf("Orvane save journal 1\n"
                                                 "replace N001/N001_Neighborhood.package\n"
                                                 "create N001/Lots/N001_Lot1.package\n"
                                                 "create N001/Lots/N001_Lot2.package\n"
                                                 "end\n"));
    };
    int calls = 0;
    {
        test::SaveFixture f;
        prepare(f);
        FaultyOps counting;
        ASSERT_EQ(content::recoverInterruptedSave(f.folder, counting).message, "");
        calls = counting.calls;
    }
    ASSERT_GT(calls, 5);
    for (int at = 0; at < calls; ++at) {
        for (const auto mode : {FaultyOps::Mode::fail, FaultyOps::Mode::kill}) {
            SCOPED_TRACE(fmt::format("{} at call {}", mode == FaultyOps::Mode::kill ? "killed" : "failed", at));
            test::SaveFixture f;
            prepare(f);
            FaultyOps ops;
            ops.mode = mode;
            ops.at = at;
            if (mode == FaultyOps::Mode::kill) {
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    content::recoverInterruptedSave(f.folder, ops);
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status));
            } else {
                // The result is ignored on purpose, since the fault may strike at a step that
                // recovery reports or at one it doesn't. What counts is what the next recovery
                // makes of the folder.
                content::recoverInterruptedSave(f.folder, ops);
            }
            EXPECT_EQ(content::recoverInterruptedSave(f.folder).message, "");
            // Only the old neighborhood may remain. Lot1, the staged Lot2 and the stray old copy
            // must all be gone, whichever of the two recoveries removed them.
            const std::map<std::string, std::uint64_t> expected{
                {"N001/N001_Neighborhood.package", test::hashOf(oldHood)}};
            EXPECT_EQ(test::snapshot(f.neighborhoods), expected);
            EXPECT_FALSE(content::pathExists(f.journal));
            if (HasFailure()) return;
        }
    }
}

} // namespace

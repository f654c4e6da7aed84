/*
 * Pins down the journal's text format and what recovery does with each kind of journal. Texts go
 * through the parser directly or are written beside the Saves folder and recovered, after which
 * the tests compare the message, the counters, the log and the bytes on disk. The state decides
 * the outcome: an Unfinished journal is undone entry by entry, a Done one is just removed, and an
 * Unreadable one stops recovery before it touches a package. Each test builds its own claimed
 * folder, while the log is shared, so a test that expects silence first writes a marker.
 */
#include "content/save_journal.hpp"

#include "content/save_test_support.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

namespace fs = std::filesystem;
using namespace ts2;
using content::JournalState;

const std::string kHeader = "Orvane save journal 1\n";
// Compared as a whole with the recovery message, so a change of wording there has to be made here
// too.
const std::string kUnreadable =
    "A save that stopped part way left a journal Orvane can't read, so nothing was changed.";

// Parses text without a file, which lets the table below try endings cut at any byte. The entries
// are handed out whatever the state is.
JournalState stateOf(const std::string& text, const fs::path& neighborhoods,
                     std::vector<content::SaveJournalEntry>* out = nullptr) {
    std::vector<content::SaveJournalEntry> entries;
    const JournalState s = content::parseSaveJournal(test::bytesOf(text), neighborhoods, entries);
    if (out) *out = entries;
    return s;
}

TEST(SaveJournal, StatesOfJournalTexts) {
    test::SaveFixture f;
    const fs::path n = f.neighborhoods;
    const std::string one = kHeader + "replace N001/N001_Neighborhood.package\n";
    struct Case {
        std::string text;
        JournalState state;
    };
    // A journal is written front to back, so text cut short must be told from text that is wrong.
    // "Orvane sa" is a start of the header and gives Incomplete, but "Orvane  " differs at its
    // eighth byte and gives Unreadable. After "end", the tails "d", "do" and "done" without a line
    // break are a cut "done" line and stay Unfinished; only the full line gives Done, and anything
    // after it is refused. Paths must stay below Neighborhoods, with no "." or ".." part, and name
    // a package.
    const std::vector<Case> cases{
        {"", JournalState::Incomplete},
        {kHeader.substr(0, 9), JournalState::Incomplete},
        {kHeader, JournalState::Incomplete},
        {one, JournalState::Incomplete}, // no "end" yet
        {"Orvane save journal 1\r\nend\n", JournalState::Unreadable},
        {"Orvane save journal 2\nend\n", JournalState::Unreadable},
        {"Orvane  ", JournalState::Unreadable},
        {one + "end\n", JournalState::Unfinished},
        {one + "end\nd", JournalState::Unfinished},
        {one + "end\ndo", JournalState::Unfinished},
        {one + "end\ndone", JournalState::Unfinished},
        {one + "end\ndone\n", JournalState::Done},
        {one + "end\ndone\r\n", JournalState::Unreadable},
        {one + "end\ndone\nmore\n", JournalState::Unreadable},
        {one + "end\ndone\nx", JournalState::Unreadable},
        {one + "end\nxy", JournalState::Unreadable},
        {kHeader + "end\n", JournalState::Unfinished},
        {kHeader + "end\nreplace ../x.package\n", JournalState::Unreadable}, // after end: not an entry
        {kHeader + "end\nnonsense\nend\n", JournalState::Unreadable},
        {kHeader + "replace ../Saves/x.package\nend\n", JournalState::Unreadable},
        {kHeader + "replace N001/./x.package\nend\n", JournalState::Unreadable},
        {kHeader + "create /tmp/x.package\nend\n", JournalState::Unreadable},
        {kHeader + "create N001/x.txt\nend\n", JournalState::Unreadable},
        {kHeader + "create N001/.package\nend\n", JournalState::Unreadable},
        {kHeader + "replace \nend\n", JournalState::Unreadable},
        {kHeader + "replace N001/a\tb.package\nend\n", JournalState::Unreadable},
        {kHeader + "make N001/x.package\nend\n", JournalState::Unreadable},
        {kHeader + "create N001/Lots/a.PACKAGE\nreplace b.package\nend\n", JournalState::Unfinished},
    };
    for (const auto& c : cases) EXPECT_EQ(stateOf(c.text, n), c.state) << '"' << c.text << '"';
    // Bytes that aren't UTF-8 surface as an exception and not as a state, so a caller of the
    // parser has to handle both.
    EXPECT_THROW(stateOf(kHeader + "create N001/\xff.package\nend\n", n), std::system_error);
}

TEST(SaveJournal, WrittenJournalReadsBackWithFullPaths) {
    test::SaveFixture f;
    const std::vector<content::SaveJournalEntry> entries{{false, f.hoodPackage}, {true, f.lots / "N001_Lot3.package"}};
    // The text stores paths relative to Neighborhoods, with "/" between the parts, and the flag
    // picks the word: false gives "replace", true gives "create". It stops at "end", so it reads
    // as Unfinished until "done" is appended.
    const std::string text = content::writeSaveJournal(f.neighborhoods, entries);
    EXPECT_EQ(text, kHeader + "replace N001/N001_Neighborhood.package\n"
                              "create N001/Lots/N001_Lot3.package\n"
                              "end\n");
    std::vector<content::SaveJournalEntry> back;
    EXPECT_EQ(stateOf(text + "done\n", f.neighborhoods, &back), JournalState::Done);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].path, f.hoodPackage);
    EXPECT_FALSE(back[0].create);
    EXPECT_EQ(back[1].path, f.lots / "N001_Lot3.package");
    EXPECT_TRUE(back[1].create);
}

TEST(SaveJournal, AJournalLargerThanAnySaveWritesIsUnreadable) {
    test::SaveFixture f;
    std::string text = kHeader;
    while (text.size() <= content::kMaxJournalBytes - 4) text += "replace N001/N001_Neighborhood.package\n";
    // Leaves room for the four bytes of "end\n", so the file is exactly kMaxJournalBytes long, the
    // largest size that is still read.
    text.resize(content::kMaxJournalBytes - 4);
    text += "end\n";
    test::writeFile(f.journal, test::bytesOf(text));
    std::vector<content::SaveJournalEntry> entries;
    // Read (its cut last line runs into "end", so no "end" line stands alone)...
    EXPECT_EQ(content::readSaveJournal(f.journal, f.neighborhoods, entries), JournalState::Incomplete);
    // ...while one byte more is refused unread.
    text += "\n";
    test::writeFile(f.journal, test::bytesOf(text));
    EXPECT_EQ(content::readSaveJournal(f.journal, f.neighborhoods, entries), JournalState::Unreadable);
    // A missing file is Unreadable and not Incomplete, so a caller has to check first whether
    // there is a journal at all.
    EXPECT_EQ(content::readSaveJournal(f.temp.path() / "missing", f.neighborhoods, entries), JournalState::Unreadable);
}

// The extension matches in either case, but something must stand before it and the name must not
// start with a dot. A work file's name ends in its own suffix and so is no package. Unlike the
// parser, this check answers false for a name that isn't UTF-8 and doesn't throw.
TEST(SaveJournal, PackageNames) {
    EXPECT_TRUE(content::isSavePackageName("/a/x.package"));
    EXPECT_TRUE(content::isSavePackageName("/a/X.PACKAGE"));
    EXPECT_FALSE(content::isSavePackageName("/a/.package"));
    EXPECT_FALSE(content::isSavePackageName("/a/.x.package"));
    EXPECT_FALSE(content::isSavePackageName("/a/x.package.orvane-new"));
    EXPECT_FALSE(content::isSavePackageName("/a/\xff.package"));
}

// A link inside the Neighborhoods folder must not carry a save's renames and removals outside.
TEST(SaveJournal, LinksBelowNeighborhoodsAreRefused) {
    test::SaveFixture f;
    const fs::path outside = f.temp.path() / "Elsewhere";
    fs::create_directories(outside);
    const auto precious = test::packageBytes("not the save's");
    test::writeFile(outside / "x.package", precious);
    // Bait for recovery: if the link were followed, this old copy would be moved over x.package
    // and vanish from its own name.
    test::writeFile(outside / "x.package.orvane-old", precious);
    fs::create_directory_symlink(outside, f.neighborhoods / "Link");

    EXPECT_FALSE(content::isPlainlyInside(f.neighborhoods / "Link", f.neighborhoods));
    // Neither Sub nor the New folder below exists. A link anywhere on the way is enough to refuse
    // a path, while parts that are still to be made do not matter.
    EXPECT_FALSE(content::isPlainlyInside(f.neighborhoods / "Link" / "Sub", f.neighborhoods));
    EXPECT_FALSE(content::isPlainlyInside(f.temp.path(), f.neighborhoods));
    // The comparison respects case: this path differs from the real folder only in its first
    // letter and is refused.
    EXPECT_FALSE(content::isPlainlyInside(f.root / "neighborhoods", f.neighborhoods));
    EXPECT_TRUE(content::isPlainlyInside(f.lots, f.neighborhoods));
    EXPECT_TRUE(content::isPlainlyInside(f.hood / "New" / "Deeper", f.neighborhoods));

    // The entry is well formed as text, so only the link makes it unacceptable. One such entry
    // makes the whole journal unreadable.
    test::writeFile(f.journal, test::bytesOf(kHeader + "replace Link/x.package\nend\n"));
    const content::SaveRecovery r = content::recoverInterruptedSave(f.folder);
    EXPECT_EQ(r.message, kUnreadable);
    EXPECT_EQ(test::readFile(outside / "x.package.orvane-old"), precious);
    EXPECT_EQ(test::readFile(outside / "x.package"), precious);
}

TEST(SaveJournal, PuttingBackOnePackage) {
    test::SaveFixture f;
    ts2::platform::SaveFileOps ops;
    const auto bytes = test::packageBytes("a");
    // Both are running totals that putBackEntry adds to, so the values expected below build up
    // from call to call: 0 and 0, then 1 and 1, then 1 and 2.
    int putBack = 0, removed = 0;

    // A replaced package whose old copy is missing: nothing to move, still a success.
    f.put(f.hoodPackage, bytes);
    EXPECT_TRUE(content::putBackEntry({false, f.hoodPackage}, putBack, removed, ops));
    EXPECT_EQ(putBack, 0);
    EXPECT_EQ(test::readFile(f.hoodPackage), bytes);

    // The old copy goes back over the new package; the staged copy is removed.
    f.put(content::oldCopyName(f.hoodPackage), test::packageBytes("old"));
    f.put(content::stagedName(f.hoodPackage), bytes);
    EXPECT_TRUE(content::putBackEntry({false, f.hoodPackage}, putBack, removed, ops));
    EXPECT_EQ(test::readFile(f.hoodPackage), test::packageBytes("old"));
    EXPECT_EQ(putBack, 1);
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(content::pathExists(content::oldCopyName(f.hoodPackage)));

    // A new package whose staged copy still exists was never swapped in: left alone.
    const fs::path lot = f.lots / "N001_Lot1.package";
    f.put(lot, bytes);
    f.put(content::stagedName(lot), test::packageBytes("other"));
    // The staged copy and the package are two separate files here, so the package at the final
    // name is not this save's work. Only the staged copy goes: removed rises to 2 and putBack
    // stays at 1.
    EXPECT_TRUE(content::putBackEntry({true, lot}, putBack, removed, ops));
    EXPECT_TRUE(content::pathExists(lot));
    EXPECT_FALSE(content::pathExists(content::stagedName(lot)));
    EXPECT_EQ(putBack, 1);
    EXPECT_EQ(removed, 2);

    // Both names on one file (a link-and-remove rename that stopped half way): it was swapped.
    fs::create_hard_link(lot, content::stagedName(lot));
    EXPECT_TRUE(content::putBackEntry({true, lot}, putBack, removed, ops));
    EXPECT_FALSE(content::pathExists(lot));
    EXPECT_FALSE(content::pathExists(content::stagedName(lot)));
    EXPECT_EQ(putBack, 2);
}

TEST(SaveRecovery, NothingToDo) {
    test::SaveFixture f;
    log::write(log::Level::info, "-- quiet recovery --");
    EXPECT_EQ(content::recoverInterruptedSave(f.folder).message, "");
    const std::string log = test::recentLog();
    // Looks only at what was logged after the marker, since other tests in this process may have
    // logged recoveries.
    EXPECT_EQ(log.substr(log.rfind("-- quiet recovery --")).find("save recovery"), std::string::npos);

    // Without a Neighborhoods folder even a journal is left alone.
    test::SaveFixture g;
    fs::remove_all(g.neighborhoods);
    test::writeFile(g.journal, test::bytesOf("garbage"));
    EXPECT_EQ(content::recoverInterruptedSave(g.folder).message, "");
    EXPECT_TRUE(content::pathExists(g.journal));

    // A folder this program does not hold.
    test::SaveFixture h;
    // Once the lock is released, another program could be using the folder, so recovery has to
    // refuse before it changes anything.
    h.folder.lock.release();
    EXPECT_EQ(content::recoverInterruptedSave(h.folder).message, "Orvane does not hold the save folder.");
}

// An old copy may be the only copy of a previous package: while there is a journal that can't be
// read, or a journal whose presence can't be checked, nothing is swept.
TEST(SaveRecovery, AJournalThatCantBeReadStopsEverything) {
    const std::string oldText = "previous package";
    struct Case {
        const char* what;
        int failStatus;
        int failReads;
        bool linkJournal;
        std::string journal;
    };
    // The text "(none)" means that no journal is made, while "" makes an empty one. An empty
    // journal alone would be merely Incomplete, so in that case the failing status query must be
    // what stops recovery. With no journal, a failed query still can't prove its absence. The last
    // case has valid text but is reached through a link, which is refused whatever it holds.
    const std::vector<Case> cases{
        {"garbage", 0, 0, false, "not a journal"},
        {"status can't be read", EACCES, 0, false, ""},
        {"status can't be read, no journal", EIO, 0, false, "(none)"},
        {"can't be opened", 0, EACCES, false, kHeader + "replace N001/N001_Neighborhood.package\nend\n"},
        {"a link", 0, 0, true, kHeader + "end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::SaveFixture f;
        f.put(f.hoodPackage, test::packageBytes("new"));
        f.put(content::oldCopyName(f.hoodPackage), test::packageBytes(oldText));
        if (c.linkJournal) {
            test::writeFile(f.temp.path() / "real", test::bytesOf(c.journal));
            fs::create_symlink(f.temp.path() / "real", f.journal);
        } else if (c.journal != "(none)") {
            test::writeFile(f.journal, test::bytesOf(c.journal));
        }
        test::FaultyOps ops;
        ops.failStatus = c.failStatus;
        ops.failReads = c.failReads;
        const content::SaveRecovery r = content::recoverInterruptedSave(f.folder, ops);
        EXPECT_EQ(r.message, kUnreadable);
        // The old copy must still be under its work name: neither moved back nor swept as a
        // leftover.
        EXPECT_EQ(test::readFile(content::oldCopyName(f.hoodPackage)), test::packageBytes(oldText));
        EXPECT_NE(
            test::recentLog().find("save recovery: the journal Saves.orvane-journal can't be read, nothing changed"),
            std::string::npos);
    }
}

TEST(SaveRecovery, UnfinishedSaveIsUndone) {
    test::SaveFixture f;
    const fs::path lot = f.lots / "N001_Lot1.package";
    const auto oldHood = test::packageBytes("old");
    f.put(f.hoodPackage, test::packageBytes("new"));
    f.put(content::oldCopyName(f.hoodPackage), oldHood);
    f.put(lot, test::packageBytes("new lot"));
    // Named by no journal entry and written in capitals, so the sweep has to find it by its suffix
    // without regard to case.
    f.put(f.lots / "stray.package.ORVANE-NEW", test::packageBytes("stray"));
    test::writeFile(f.journal, test::bytesOf(kHeader + "replace N001/N001_Neighborhood.package\n"
                                                       "create N001/Lots/N001_Lot1.package\nend\ndo"));
    const content::SaveRecovery r = content::recoverInterruptedSave(f.folder);
    EXPECT_EQ(r.message, "");
    // The neighborhood's old copy moved back is one, and the created lot taken away is the other.
    // The stray file is counted in removed instead.
    EXPECT_EQ(r.putBack, 2);
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(test::readFile(f.hoodPackage), oldHood);
    EXPECT_FALSE(content::pathExists(lot));
    EXPECT_FALSE(content::pathExists(f.journal));
    const std::string log = test::recentLog();
    EXPECT_NE(log.find("save recovery: a save that stopped part way was undone, 2 packages put back"),
              std::string::npos);
    EXPECT_NE(log.find("save recovery: removed 1 leftover save work files"), std::string::npos);
}

TEST(SaveRecovery, WhatCantBePutBackKeepsTheJournal) {
    test::SaveFixture f;
    f.put(f.hoodPackage, test::packageBytes("new"));
    f.put(content::oldCopyName(f.hoodPackage), test::packageBytes("old"));
    const std::string text = kHeader + "replace N001/N001_Neighborhood.package\nend\n";
    test::writeFile(f.journal, test::bytesOf(text));
    test::FaultyOps ops;
    ops.mode = test::FaultyOps::Mode::fail;
    // Calls count from 0, so this number depends on the order in which recovery works. An
    // operation added before the removal would shift the fault to another step.
    ops.at = 1; // after reading the journal: removing the new package
    const content::SaveRecovery r = content::recoverInterruptedSave(f.folder, ops);
    EXPECT_EQ(r.message, "A save that stopped part way could not be fully undone. Its files were left as they are.");
    // The journal and the old copy must both survive a failed undo: without the journal, the next
    // recovery could not know that the old copy has to go back and is not a leftover.
    EXPECT_TRUE(content::pathExists(f.journal));
    EXPECT_TRUE(content::pathExists(content::oldCopyName(f.hoodPackage)));
    EXPECT_NE(test::recentLog().find("save recovery: could not put back N001_Neighborhood.package"), std::string::npos);
    // The next attempt finishes it.
    EXPECT_EQ(content::recoverInterruptedSave(f.folder).message, "");
    EXPECT_EQ(test::readFile(f.hoodPackage), test::packageBytes("old"));

    // A done journal that can't be removed.
    test::writeFile(f.journal, test::bytesOf(text + "done\n"));
    // Needs a new object, since the call counter of ops is already past 1 and is not reset between
    // recoveries.
    test::FaultyOps failRemove;
    failRemove.mode = test::FaultyOps::Mode::fail;
    failRemove.at = 1; // after reading the journal: removing it
    EXPECT_EQ(content::recoverInterruptedSave(f.folder, failRemove).message,
              "The journal of the last save could not be removed.");
}

TEST(SaveRecovery, StartUpRecoversOrRefusesTheFolder) {
    test::SaveFixture f;
    f.put(f.hoodPackage, test::packageBytes("new"));
    f.put(content::oldCopyName(f.hoodPackage), test::packageBytes("old"));
    test::writeFile(f.journal, test::bytesOf(kHeader + "replace N001/N001_Neighborhood.package\nend\n"));
    // On success the claim is kept: the folder stays held and has no problem text. The refusal
    // further down has to reverse all of that.
    const content::SaveRecovery r = content::recoverSaveFolderAtStartUp(f.folder);
    EXPECT_EQ(r.message, "");
    EXPECT_TRUE(f.folder.held);
    EXPECT_EQ(f.folder.problem, "");
    EXPECT_EQ(test::readFile(f.hoodPackage), test::packageBytes("old"));

    test::writeFile(f.journal, test::bytesOf("scribbled over"));
    // Copied before the refusal gives up the lock, so that the test can still check afterwards
    // that the lock file is gone.
    const fs::path lock = f.folder.lock.path();
    // The return value is dropped because the outcome is read from the folder itself: not held,
    // the message kept as its problem, and the lock closed. The journal stays for a later attempt.
    content::recoverSaveFolderAtStartUp(f.folder);
    EXPECT_FALSE(f.folder.held);
    EXPECT_EQ(f.folder.problem, kUnreadable);
    EXPECT_FALSE(f.folder.lock.isOpen());
    EXPECT_FALSE(content::pathExists(lock));
    EXPECT_TRUE(content::pathExists(f.journal));

    // A path in the journal that isn't UTF-8 refuses the folder too.
    test::SaveFixture g;
    // The parser throws on this path, as the table test shows. Start-up has to turn that into the
    // same refusal as any other unreadable journal and not let the exception out.
    test::writeFile(g.journal, test::bytesOf(kHeader + "create \xff.package\nend\n"));
    EXPECT_EQ(content::recoverSaveFolderAtStartUp(g.folder).message, kUnreadable);
    EXPECT_FALSE(g.folder.held);
}

} // namespace

/*
 * Checks the texts built for a crash report: single stack frames, names for exception codes, the
 * report of this run and the report of an earlier run. For an earlier run, readEventData turns the
 * XML of a Windows event into fields, and crashInfoFromEvent turns those into the same CrashInfo
 * that a crash in this run fills. The long expected strings fix headings, blank lines and order,
 * so a change in layout has to be made here too.
 */
#include "diagnostics/crash_text.hpp"

#include <gtest/gtest.h>

namespace ts2::crash {
namespace {

TEST(CrashText, FrameLines) {
    // A frame is module, offset, function and source place. A missing module shows as a question
    // mark, and the other empty parts vanish together with their spaces and brackets.
    EXPECT_EQ(frameText({}), "?+0x0");
    EXPECT_EQ(frameText({"", 0x1234, "", ""}), "?+0x1234");
    EXPECT_EQ(frameText({"orvane", 0xab, "ts2::run", ""}), "orvane+0xab  ts2::run");
    EXPECT_EQ(frameText({"orvane", 0xab, "", "main.cpp:3"}), "orvane+0xab  (main.cpp:3)");
    EXPECT_EQ(frameText({"orvane", 0xab, "f", "main.cpp:3"}), "orvane+0xab  f  (main.cpp:3)");
    // The short form cuts both the module and the source file to their last path part.
    EXPECT_EQ(shortFrameText({"/usr/lib/libc.so.6", 1, "f", "/src/a/b.cpp:9"}), "libc.so.6+0x1  f  (b.cpp:9)");
    // Both kinds of slash separate, even mixed in one path, so Windows paths are cut on other
    // platforms as well.
    EXPECT_EQ(baseName("C:\\a\\b/c.dll"), "c.dll");
    EXPECT_EQ(baseName("plain"), "plain");
    EXPECT_EQ(hexText(0), "0x0");
    EXPECT_EQ(hexText(0xC0000005), "0xc0000005");
}

TEST(CrashText, ExceptionNames) {
    EXPECT_EQ(exceptionName(0xC0000005), "access violation");
    EXPECT_EQ(exceptionName(0xC00000FD), "stack overflow");
    EXPECT_EQ(exceptionName(0xE0000001), "std::terminate");
    EXPECT_EQ(exceptionName(0xE0000005), "closing took too long");
    EXPECT_EQ(exceptionName(0xE06D7363), "C++ exception not caught");
    // A code without a name of its own still shows its number.
    EXPECT_EQ(exceptionName(0x80000003), "exception 0x80000003");
}

TEST(CrashText, ThisRunText) {
    CrashInfo info;
    info.version = "1.2";
    info.when = "2026-01-02 03:04:05";
    info.code = 0xC0000005;
    info.what = exceptionName(info.code);
    info.where = {"orvane", 0x10, "crashHere", "x.cpp:7"};
    info.stack = {info.where, {"", 0x99, "", ""}};
    const std::string text = crashText(info, {"one", "two"});
    // Only the start is compared, up to the heading of the closing notes; two details of those
    // notes are checked on their own below.
    EXPECT_TRUE(text.starts_with("Orvane crashed\n\nVersion: 1.2\nWhen: 2026-01-02 03:04:05\n"
                                 "What: access violation (0xc0000005)\n"
                                 "Where: orvane+0x10  crashHere  (x.cpp:7)\n\n"
                                 "Stack (most recent call first):\n"
                                 "  orvane+0x10  crashHere  (x.cpp:7)\n  ?+0x99\n\n"
                                 "Last log lines:\n  one\n  two\n\n"
                                 "What these files hold, for you to decide what to send:\n"))
        << text;
    EXPECT_NE(text.find("unless you choose to send the report"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n"));

    // Empty sections keep their headings.
    const std::string bare = crashText(CrashInfo{}, {});
    EXPECT_NE(bare.find("Stack (most recent call first):\n\nLast log lines:\n\nWhat these"), std::string::npos);

    // The signal's own name beside the code.
    info.signal = "SIGSEGV";
    // The signal is set only now, so the first report also shows that the brackets hold just the
    // code when there is none.
    EXPECT_NE(crashText(info, {}).find("\nWhat: access violation (0xc0000005, SIGSEGV)\n"), std::string::npos);
}

TEST(CrashText, EventFields) {
    const std::string xml = "<Event><EventData><Data Name=\"ExceptionCode\">c0000005</Data>"
                            "<Data Name='FaultingOffset'>00000000000a1b2c</Data>"
                            "<Data Name=\"ModuleName\">C:\\Games\\lib\\render.dll</Data>"
                            "<Data Name=\"Empty\"/><Data Name=x>bad</Data><Data Name=\"Amp\">a&amp;b</Data>"
                            "<Data Name=\"Amp\">again</Data></EventData></Event>";
    const auto fields = readEventData(xml);
    // The four are ExceptionCode, FaultingOffset, ModuleName and Amp. Either kind of quote works,
    // an element without content or with an unquoted name is passed over, and for a repeated name
    // the last value wins.
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields.at("FaultingOffset"), "00000000000a1b2c");
    EXPECT_EQ(fields.at("Amp"), "again");
    EXPECT_EQ(fields.count("Empty"), 0u);
    // Text that breaks off gives what was complete before the break, never an exception.
    EXPECT_TRUE(readEventData("<Data Name=").empty());
    EXPECT_EQ(readEventData("<Data Name='a'>1</Data><Data Name='b'>2").size(), 1u);

    EarlierRun run{"1.0", "2026-01-01 10:00:00", fields};
    CrashInfo c = crashInfoFromEvent(run);
    EXPECT_EQ(c.what, "access violation");
    // The event writes hex without a 0x prefix. The leading zeros of the offset go, and the module
    // loses its folders.
    EXPECT_EQ(frameText(c.where), "render.dll+0xa1b2c");
    EXPECT_EQ(c.when, "2026-01-01 10:00:00");

    run.eventData["ExceptionCode"] = "zzz";
    c = crashInfoFromEvent(run);
    EXPECT_EQ(c.what, "closed unexpectedly");
    // Without a readable code the offset stays 0, although FaultingOffset still holds a good
    // value; the module is kept.
    EXPECT_EQ(c.where.offset, 0u);
    EXPECT_EQ(c.where.module, "render.dll");

    run.eventData["ExceptionCode"] = "1c0000005"; // too large for 32 bits
    EXPECT_EQ(crashInfoFromEvent(run).what, "closed unexpectedly");
}

TEST(CrashText, EarlierRunText) {
    EarlierRun run{"1.0", "2026-01-01 10:00:00", {}};
    std::string text = earlierRunText(run, {"last"});
    EXPECT_TRUE(text.starts_with("Orvane closed unexpectedly\n\nThe run that started 2026-01-01 10:00:00 ended"));
    EXPECT_NE(text.find("\nVersion: 1.0\nWindows noted no crash for it (so it was most likely closed from "
                        "outside).\n\nLast lines of that run's log:\n  last\n"),
              std::string::npos);
    // With no event fields the section with Windows' note is left out altogether, heading
    // included.
    EXPECT_EQ(text.find("Windows' note:"), std::string::npos);

    run.eventData = {{"b", "2"}, {"ExceptionCode", "c0000094"}};
    text = earlierRunText(run, {});
    // The fields are listed in byte order, where upper case comes before lower case, so
    // ExceptionCode stands before b. No module or offset was noted, hence ?+0x0.
    EXPECT_NE(text.find("What (as Windows noted it): integer division by zero\nWhere: ?+0x0\n\n"
                        "Windows' note:\n  ExceptionCode: c0000094\n  b: 2\n"),
              std::string::npos);
}

} // namespace
} // namespace ts2::crash

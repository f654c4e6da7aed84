/*
 * Checks the address that opens a prefilled issue for a crash, and the two helpers for encoding
 * and wrapping text. The address must stay within 2000 characters, so the tests grow the frame
 * names step by step and watch what issueLink gives up: first stack frames from the end, then the
 * whole body, until only a shortened title is left.
 */
#include "diagnostics/crash_text.hpp"
#include "diagnostics/issue_link.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ts2::crash::CrashInfo;
using ts2::crash::StackFrame;

constexpr std::string_view kPage = "https://tracker.example/orvane/issues/new";

// Frame i is named f, its number and then nameLength letters n. Letters need no encoding, so
// nameLength adds exactly that many characters per frame to the address. The offsets start at
// 0x100, which framesIn relies on.
CrashInfo crashWithFrames(std::size_t count, std::size_t nameLength) {
    CrashInfo c;
    c.version = "0.3.1";
    c.what = "access violation";
    c.code = 0xC0000005;
    c.where = {"orvane", 0x1234, "ts2::crash", "x.cpp:1"};
    for (std::size_t i = 0; i < count; ++i)
        c.stack.push_back(
            {"orvane", 0x100 + i, std::string(1, 'f').append(std::to_string(i)).append(nameLength, 'n'), ""});
    return c;
}

// The number of frame lines in the decoded body of an issue address.
std::size_t framesIn(const std::string& address) {
    // Counting starts at the body because the title holds orvane+0x1234, which would match as
    // well. The search text fits offsets 0x100 to 0x1ff, enough for the 20 frames used here.
    std::size_t n = 0;
    const std::size_t body = address.find("&body=");
    if (body == std::string::npos) return 0;
    for (std::size_t at = body; (at = address.find("orvane%2B0x1", at)) != std::string::npos; ++at) ++n;
    return n;
}

TEST(PercentEncode, KeepsUnreservedAndEncodesEveryOtherByte) {
    EXPECT_EQ(ts2::crash::percentEncode("a Z-0._~"), "a%20Z-0._~");
    // The plus sign must be encoded, since a query commonly reads a bare one as a space. Each byte
    // of a UTF-8 character is encoded by itself.
    EXPECT_EQ(ts2::crash::percentEncode("1.0+beta\n\xC3\xA9"), "1.0%2Bbeta%0A%C3%A9");
    EXPECT_EQ(ts2::crash::percentEncode(""), "");
}

TEST(WrapText, WrapsLinesAtSpaces) {
    // A word longer than the width stays whole on its own line. The width counts characters, not
    // bytes: the accented case is 7 characters in 10 bytes and still fits into 7.
    const struct {
        std::string text;
        std::size_t width;
        std::string wrapped;
    } cases[] = {
        {"abc def ghi", 7, "abc def\nghi"},
        {"abcdefghij abc", 7, "abcdefghij\nabc"},
        {"abc abcdefghij", 7, "abc\nabcdefghij"},
        {"one\n\ntwo\n", 60, "one\n\ntwo\n"},
        {"  lead", 60, "lead"},
        {"a  b", 60, "a  b"},
        {"trail ", 60, "trail"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9 abc", 7, "\xC3\xA9\xC3\xA9\xC3\xA9 abc"},
        {"", 7, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ts2::crash::wrapText(c.text, c.width), c.wrapped) << c.text;
}

TEST(IssueLink, ShortStackKeepsEightFramesAndTheWholeBody) {
    const std::string link = ts2::crash::issueLink(crashWithFrames(20, 3), kPage);
    EXPECT_LE(link.size(), 2000u);
    EXPECT_EQ(link.rfind(std::string(kPage) + "?title=Crash%3A%20access%20violation%20at%20orvane%2B0x1234", 0), 0u);
    EXPECT_NE(link.find("%20%280.3.1%29&body=%2A%2AVersion%3A%2A%2A%200.3.1%0A"), std::string::npos);
    EXPECT_NE(link.find("access%20violation%20%280xc0000005%29"), std::string::npos);
    // The body's last sentence is there, so nothing was cut off its end.
    EXPECT_NE(link.find("end%20of%20crash.txt.%0A"), std::string::npos);
    EXPECT_EQ(framesIn(link), 8u);
}

TEST(IssueLink, LongFramesAreDroppedFromTheEndThenTheBody) {
    // Eight names of 250 letters alone fill 2000 characters, so some frames have to go; the first
    // one, f0, stays.
    const std::string some = ts2::crash::issueLink(crashWithFrames(20, 250), kPage);
    EXPECT_LE(some.size(), 2000u);
    EXPECT_GT(framesIn(some), 0u);
    EXPECT_LT(framesIn(some), 8u);
    EXPECT_NE(some.find("f0nnn"), std::string::npos);

    EXPECT_EQ(framesIn(ts2::crash::issueLink(crashWithFrames(20, 1500), kPage)), 0u);

    CrashInfo huge = crashWithFrames(1, 1);
    huge.what = std::string(1500, 'w');
    const std::string titleOnly = ts2::crash::issueLink(huge, kPage);
    const std::string title = "Crash: " + huge.what;
    // The title is cut to 200 characters before it is encoded: "Crash: " takes 7, which leaves 193
    // of the 1500 letters.
    EXPECT_EQ(titleOnly, std::string(kPage) + "?title=" + ts2::crash::percentEncode(title.substr(0, 200)));
}

TEST(IssueLink, NoPageNoLink) { EXPECT_EQ(ts2::crash::issueLink(crashWithFrames(1, 1), ""), ""); }

} // namespace

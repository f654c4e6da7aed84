/*
 * Checks how a user's profile path and names are taken out of text, raw bytes and whole files, and
 * how the names to look for are gathered. Text may change length, so a match there becomes a
 * placeholder such as %USERNAME%; bytes and files keep their size, so a matched name is
 * overwritten with underscores. Three tests share one Redaction for the user Jo. The tests that
 * change process-wide environment variables do it through a guard that puts them back.
 */
#include "diagnostics/redaction.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ts2::log::Redaction;

// The name is also the last folder of the profile, so the text cases can show that the whole
// profile is replaced before the name inside it.
Redaction joRedaction() {
    Redaction r;
    r.profile = "C:\\Users\\Jo";
    r.addName("Jo");
    return r;
}

std::vector<std::byte> bytesOf(std::string_view s) {
    std::vector<std::byte> out;
    for (char c : s) out.push_back(std::byte(static_cast<unsigned char>(c)));
    return out;
}

// UTF-16LE of ASCII text.
std::string wide(std::string_view s) {
    std::string out;
    for (char c : s) {
        out += c;
        out += '\0';
    }
    return out;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // A null value unsets the variable. The name pointer is kept, not copied, so it must outlive
    // the guard; the old value is copied because changing the environment may invalidate what
    // getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    // Stays empty when the variable was not set, which the destructor must tell apart from set but
    // empty.
    std::optional<std::string> old_;
};

bool hasName(const Redaction& r, std::string_view name) {
    return std::count(r.names.begin(), r.names.end(), std::string(name)) == 1;
}

// A single letter and names holding either separator are refused. Names that differ only in case
// count as one and the first spelling stays, while Joan is kept although it begins with Jo.
TEST(Redaction, AddNameKeepsOnlyUsableDistinctNames) {
    Redaction r;
    r.addName("J");
    r.addName("a/b");
    r.addName("a\\b");
    r.addName("Jo");
    r.addName("jO");
    r.addName("Joan");
    EXPECT_EQ(r.names, (std::vector<std::string>{"Jo", "Joan"}));
}

TEST(Redaction, CurrentUserFromHomeAndUser) {
    {
        ScopedEnv home("HOME", "/home/Jo/");
        ScopedEnv user("USER", "jo");
        const Redaction r = ts2::log::currentUserRedaction();
        EXPECT_EQ(r.profile, "/home/Jo/");
        // The home folder's own name is the user name again: one entry.
        EXPECT_EQ(
            std::count_if(r.names.begin(), r.names.end(), [](const std::string& n) { return n == "jo" || n == "Jo"; }),
            1);
        // USER goes in before the home folder's name, so its spelling is the one that stays.
        EXPECT_EQ(r.names.front(), "jo");
    }
    {
        ScopedEnv home("HOME", "/srv/homes/player2");
        ScopedEnv user("USER", "jo");
        const Redaction r = ts2::log::currentUserRedaction();
        EXPECT_TRUE(hasName(r, "jo"));
        EXPECT_TRUE(hasName(r, "player2"));
    }
    {
        ScopedEnv home("HOME", nullptr);
        ScopedEnv user("USER", nullptr);
        const Redaction r = ts2::log::currentUserRedaction();
        EXPECT_EQ(r.profile, "");
        EXPECT_LE(r.names.size(), 1u); // only the account's own entry
    }
}

TEST(Redaction, EnvironmentValues) {
    {
        ScopedEnv v("ORVANE_TEST_VALUE", nullptr);
        EXPECT_EQ(ts2::log::environmentUtf8("ORVANE_TEST_VALUE"), "");
    }
    {
        ScopedEnv v("ORVANE_TEST_VALUE", std::string(1023, 'a').c_str());
        EXPECT_EQ(ts2::log::environmentUtf8("ORVANE_TEST_VALUE").size(), 1023u);
    }
    {
        // One byte more than the longest accepted value gives an empty string, not a cut one.
        ScopedEnv v("ORVANE_TEST_VALUE", std::string(1024, 'a').c_str());
        EXPECT_EQ(ts2::log::environmentUtf8("ORVANE_TEST_VALUE"), "");
    }
    {
        ScopedEnv v("ORVANE_TEST_VALUE", "J\xC3\xB6rg\xFF");
        EXPECT_EQ(ts2::log::environmentUtf8("ORVANE_TEST_VALUE"), "J\xC3\xB6rg\xEF\xBF\xBD");
    }
}

TEST(Redaction, TextForm) {
    const Redaction r = joRedaction();
    struct Case {
        std::string in, out;
    };
    // Case and slash direction do not matter, but a match must end at a separator or at the end of
    // the text, so Joan and Jo.old stay. A lone name also needs a separator before it. In /Jo/Jo/
    // the middle slash serves both names: it ends the first and starts the second.
    const std::vector<Case> cases = {
        {"c:/users/JO/Saves", "%USERPROFILE%/Saves"},
        {"at C:\\Users\\Jo", "at %USERPROFILE%"},
        {"C:\\Users\\Joan\\Saves", "C:\\Users\\Joan\\Saves"},
        {"D:\\Jo\\Games", "D:\\%USERNAME%\\Games"},
        {"D:/jo", "D:/%USERNAME%"},
        {"D:\\Jo.old", "D:\\Jo.old"},
        {"Jo starts here", "Jo starts here"},
        {"x Jo/y", "x Jo/y"},
        {"/Jo/Jo/", "/%USERNAME%/%USERNAME%/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ts2::log::redact(c.in, r), c.out) << c.in;

    EXPECT_EQ(ts2::log::redact("C:\\Users\\Jo", Redaction{}), "C:\\Users\\Jo");
    // A profile too short after trimming is never replaced.
    EXPECT_EQ(ts2::log::redactProfile("C:\\x", "C:\\"), "C:\\x");
    EXPECT_EQ(ts2::log::redactProfile("/home/jo/x", "/home/jo/"), "%USERPROFILE%/x");
}

TEST(Redaction, ByteFormOverwritesInPlace) {
    const Redaction r = joRedaction();
    // The first piece is 9 bytes long, so the wide text starts at an odd offset and a search of
    // even offsets alone would miss it.
    std::vector<std::byte> dump = bytesOf("..\\Jo\\a.." + wide("x\\Jo\\y") + "..\\Joan\\" + wide("\\jo"));
    const std::size_t size = dump.size();
    EXPECT_TRUE(ts2::log::redactBytes(dump, r));
    EXPECT_EQ(dump.size(), size);
    EXPECT_EQ(dump, bytesOf("..\\__\\a.." + wide("x\\__\\y") + "..\\Joan\\" + wide("\\__")));

    std::vector<std::byte> clean = bytesOf("nothing here\\Jon");
    // The result tells whether a byte was changed, unlike that of redactFile, which is true even
    // with nothing to replace.
    EXPECT_FALSE(ts2::log::redactBytes(clean, r));
    EXPECT_FALSE(ts2::log::redactBytes(dump, Redaction{}));
}

TEST(Redaction, NameThatIsNotUtf8IsOnlyFoundInEightBitText) {
    Redaction r;
    r.addName("J\xFFo");
    EXPECT_TRUE(ts2::log::utf16FromUtf8("J\xFFo").empty());
    std::vector<std::byte> dump = bytesOf(std::string("/J\xFFo/") + wide("/J\xFFo/"));
    EXPECT_TRUE(ts2::log::redactBytes(dump, r));
    EXPECT_EQ(dump, bytesOf("/___/" + wide("/J\xFFo/")));
}

TEST(Redaction, Utf16AndWideMatch) {
    EXPECT_EQ(ts2::log::utf16FromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              std::u16string(u"a\u00e9\u20ac\U0001F600"));
    EXPECT_TRUE(ts2::log::utf16FromUtf8("\xC3").empty());
    EXPECT_TRUE(ts2::log::utf16FromUtf8("\xC3\x41").empty());
    EXPECT_TRUE(ts2::log::utf16FromUtf8("\x80").empty());

    const auto bytes = bytesOf(wide("/Jo"));
    EXPECT_TRUE(ts2::log::matchesWideName(bytes, 2, u"jo"));
    // The units of "/J" are there, but the letter o follows them, so the name does not end here.
    EXPECT_FALSE(ts2::log::matchesWideName(bytes, 0, u"/J"));
    EXPECT_FALSE(ts2::log::matchesWideName(bytes, 2, u"Jo!"));
    auto odd = bytesOf(wide("/Jo") + "x"); // one byte after the name counts as the end
    EXPECT_TRUE(ts2::log::matchesWideName(odd, 2, u"Jo"));
    EXPECT_FALSE(ts2::log::matchesWideName(bytesOf(wide("/Jo.")), 2, u"Jo"));
}

TEST(Redaction, WholeFile) {
    const fs::path dir = fs::temp_directory_path() / ("orvane-redact-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "dump.dmp";
    const std::string content = "path C:\\Users\\Jo\\x and \\Jo\\";
    std::ofstream(file, std::ios::binary) << content;
    const Redaction r = joRedaction();

    // The limit is inclusive: a file one byte larger is refused and left as it was, while a file
    // of exactly that size is processed.
    EXPECT_FALSE(ts2::log::redactFile(file, r, content.size() - 1));
    std::string text((std::istreambuf_iterator<char>(std::ifstream(file, std::ios::binary).rdbuf())), {});
    EXPECT_EQ(text, content);

    EXPECT_TRUE(ts2::log::redactFile(file, r, content.size()));
    text.assign(std::istreambuf_iterator<char>(std::ifstream(file, std::ios::binary).rdbuf()), {});
    EXPECT_EQ(text, "path C:\\Users\\__\\x and \\__\\");
    EXPECT_TRUE(ts2::log::redactFile(file, r, 1000)); // nothing left to change

    EXPECT_FALSE(ts2::log::redactFile(dir / "missing", r, 1000));
    fs::remove_all(dir);
}

} // namespace

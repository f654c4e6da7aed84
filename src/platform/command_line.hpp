#pragma once
// The command lines of every program, read through CLI11 with one set of conventions: "--help"
// and "-h" print the usage and end with 0; an unknown option, a missing or malformed value and a
// word that looks like an option where a value or path belongs are refused on one line that
// names the option ("orvane-packages: unknown option --hepl (did you mean --help?)") and end
// with 2. Whole numbers, numbers and texts are checked before CLI11 converts them, so that each
// refusal reads the same in every program.

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::platform {

// The exit code of a command line that was refused.
inline constexpr int kUsageExit = 2;

class CommandLine {
public:
    // `usage` is the line after "Usage: " ("orvane-packages FOLDER"); `about` one or two lines
    // that say what the program does.
    CommandLine(std::string program, std::string usage, std::string about);

    CLI::App& app() { return app_; }
    const std::string& program() const { return program_; }

    // Reads the command line. Nothing when the program goes on; otherwise the exit code, after
    // the usage went to `out` (--help, 0) or the refusal's one line to `err` (2).
    std::optional<int> parse(int argc, const char* const* argv);
    std::optional<int> parse(int argc, const char* const* argv, std::string& out, std::string& err);
    // The same for a list without the program's name.
    std::optional<int> parse(const std::vector<std::string>& args, std::string& out, std::string& err);

    // The whole usage text --help prints.
    std::string helpText();
    // A program whose help is made elsewhere (from its own table) hands it over here.
    void setHelp(std::function<std::string()> help) { help_ = std::move(help); }
    // The option's value, when given, must be a folder that exists: otherwise the line is refused
    // before the program starts its work, "PROGRAM: no WHAT at PATH: the folder does not exist".
    void requireFolder(CLI::Option* option, std::string what);

private:
    std::string refusalOf(const CLI::ParseError& e, const std::vector<std::string>& args);

    std::string program_;
    std::string usage_;
    std::function<std::string()> help_;
    std::vector<std::pair<CLI::Option*, std::string>> folders_;
    CLI::App app_;
};

// A check for a value from a fixed set: "needs one of up, cutaway, down, not "x"".
CLI::Validator oneOf(std::vector<std::string> values);

// The number of single-character insertions, removals and replacements between two words.
std::size_t editDistance(std::string_view a, std::string_view b);
// The name closest to `given` when it is close enough to be a slip of the keyboard; else empty.
std::string closestName(std::string_view given, const std::vector<std::string>& names);
// True for a word that reads as an option ("--x", "-x"), not a negative number or "-".
bool looksLikeOption(std::string_view word);
// "PROGRAM: unknown option --x", with " (did you mean --y?)" when one of `known` is close.
std::string unknownOptionText(std::string_view program, std::string_view option, const std::vector<std::string>& known);

// The conversions the programs use; nothing when the whole text isn't such a number.
std::optional<long long> wholeNumberOf(std::string_view text);
std::optional<double> numberOf(std::string_view text);

} // namespace ts2::platform

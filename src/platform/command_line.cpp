// The shared command-line set-up over CLI11.

#include "platform/command_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ts2::platform {

namespace {

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The checks that every option of a kind gets, so that each program refuses alike.
CLI::Validator wholeNumberCheck(bool unsignedOnly) {
    // CLI11 reads an empty string from a check as a pass and any other as the refusal, which
    // refusalOf later puts after the option's name.
    return CLI::Validator(
        [unsignedOnly](std::string& value) -> std::string {
            const auto n = wholeNumberOf(value);
            // "-3" passes for a signed option and is refused for an unsigned one.
            if (n && (!unsignedOnly || *n >= 0)) return {};
            return fmt::format("needs a whole number{}, not \"{}\"", unsignedOnly ? " from 0 up" : "", value);
        },
        "");
}

CLI::Validator numberCheck() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (numberOf(value)) return {};
            return fmt::format("needs a number, not \"{}\"", value);
        },
        "");
}

// A text value (a path, a name) that reads as an option is the player's slip: the option's own
// value is missing.
CLI::Validator notAnOptionCheck() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            // Negative numbers such as "-5" pass, because looksLikeOption takes a dash before a
            // digit as a value.
            if (!looksLikeOption(value)) return {};
            return fmt::format("needs a value, not the option {}", value);
        },
        "");
}

// CLI11 keeps names without their dashes; they are put back so that the names compare with the
// words as typed.
std::vector<std::string> longNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const auto& name : option->get_lnames()) names.push_back("--" + name);
        for (const auto& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// Leaves out the usage's own first line, which the set-up writes itself.
class Formatter : public CLI::Formatter {
public:
    // The description is blanked too, since helpText writes both before CLI11's part and they
    // would otherwise appear twice.
    std::string make_description(const CLI::App*) const override { return {}; }
    std::string make_usage(const CLI::App*, std::string) const override { return {}; }
};

// Empty when the path names a folder; else what it is instead.
std::string folderProblem(const std::string& path) {
    std::error_code ec;
    // Links are followed, so a link to a folder passes as a folder.
    const auto status = std::filesystem::status(std::filesystem::path(path), ec);
    if (!std::filesystem::exists(status)) return "the folder does not exist";
    if (!std::filesystem::is_directory(status)) return "it is a file, not a folder";
    return {};
}

} // namespace

// The number must fill the whole trimmed text: "12x" stops at the x and gives nothing, as does a
// value too large for long long.
std::optional<long long> wholeNumberOf(std::string_view text) {
    text = trimmed(text);
    // from_chars doesn't accept a leading plus, so it is taken off first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> numberOf(std::string_view text) {
    // strtod needs a terminated string, which a view doesn't promise, hence the copy.
    const std::string copy(trimmed(text));
    if (copy.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    // "1e999" is refused by ERANGE; "inf" and "nan" are read by strtod but refused as not finite.
    if (end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool looksLikeOption(std::string_view word) {
    // A lone "-" is no option, and neither is "--" with nothing after it.
    if (word.size() < 2 || word[0] != '-') return false;
    if (word[1] == '-') return word.size() > 2;
    // "-5" and "-.5" are values, "-x" is an option.
    return !(word[1] >= '0' && word[1] <= '9') && word[1] != '.';
}

// Fills a table in which d[i][j] is the fewest edits turning the first i letters of a into the
// first j of b, so the answer is the last cell.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // Two letters swapped count as one slip, as a single replacement does.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Against an empty text, each letter is one removal or one insertion.
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three choices are dropping a letter of a, adding one of b, and replacing one,
            // which is free when the letters match.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // "--hlep" against "--help" costs 1 through this step, where two replacements would
            // cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// Gives an empty string when no name is near enough, which unknownOptionText takes as having
// nothing to suggest.
std::string closestName(std::string_view given, const std::vector<std::string>& names) {
    // A slip is a letter or two; longer words may have a third.
    const std::size_t letters = given.size() > 2 ? given.size() - 2 : given.size();
    // The first two characters, usually the dashes, don't count: "--verbose" has 7 letters and
    // allows 2 slips, while "-x" gives 0 and is raised to 1. Nine letters or more allow 3.
    const std::size_t limit = std::clamp<std::size_t>(letters / 3, 1, 3);
    std::string best;
    std::size_t bestDistance = limit + 1;
    for (const auto& name : names) {
        const std::size_t d = editDistance(given, name);
        // Starting from limit + 1 shuts out names beyond the limit, and on a tie the earlier name
        // stays.
        if (d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

std::string unknownOptionText(std::string_view program, std::string_view option,
                              const std::vector<std::string>& known) {
    // Cuts off an attached value: in "--sze=300" only "--sze" is compared, or the value would add
    // to the distance.
    const std::string option_(option.substr(0, option.find('=')));
    const std::string close = closestName(option_, known);
    if (close.empty()) return fmt::format("{}: unknown option {}", program, option_);
    return fmt::format("{}: unknown option {} (did you mean {}?)", program, option_, close);
}

CLI::Validator oneOf(std::vector<std::string> values) {
    return CLI::Validator(
        [values](std::string& value) -> std::string {
            // Tested before the list, so a forgotten value is reported as such and not as a wrong
            // choice.
            if (looksLikeOption(value)) return fmt::format("needs a value, not the option {}", value);
            if (std::find(values.begin(), values.end(), value) != values.end()) return {};
            std::string list;
            for (const auto& v : values) list += (list.empty() ? "" : ", ") + v;
            return fmt::format("needs one of {}, not \"{}\"", list, value);
        },
        "");
}

CommandLine::CommandLine(std::string program, std::string usage, std::string about)
    : program_(std::move(program)), usage_(std::move(usage)), app_(std::move(about), program_) {
    app_.set_help_flag("-h,--help", "Prints this help and ends");
    // Unknown words are then gathered in remaining() instead of being thrown as CLI11's own error,
    // which lets parse suggest a close name.
    app_.allow_extras(true);
    app_.formatter(std::make_shared<Formatter>());
}

std::string CommandLine::helpText() {
    // A help function, when set, replaces the whole text, usage line included.
    if (help_) return help_();
    std::string text = "Usage: " + usage_ + "\n";
    if (!app_.get_description().empty()) text += app_.get_description() + "\n";
    return text + "\n" + app_.help();
}

// Turns a CLI11 exception into one line starting with the program's name. The args must be in
// typed order, as the search for an option short of values runs from the end; errors that no case
// handles keep CLI11's wording.
std::string CommandLine::refusalOf(const CLI::ParseError& e, const std::vector<std::string>& args) {
    const std::string what = e.what();
    if (dynamic_cast<const CLI::ValidationError*>(&e)) {
        // "NAME: text" from CLI11, the text ours.
        const auto colon = what.find(": ");
        if (colon != std::string::npos)
            return fmt::format("{}: {} {}", program_, what.substr(0, colon), what.substr(colon + 2));
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        if (const auto at = what.find(": At Most"); at != std::string::npos)
            return fmt::format("{}: {} is given more than once", program_, what.substr(0, at));
        // The values ran out: the last option given that wants more than follow it.
        for (std::size_t i = args.size(); i-- > 0;) {
            if (!looksLikeOption(args[i])) continue;
            const CLI::Option* option = nullptr;
            // get_option throws for a name it doesn't know; such a word is passed over and the
            // search goes on to the left.
            try {
                option = app_.get_option(args[i]);
            } catch (const CLI::Error&) {
                continue;
            }
            const int wanted = std::max(option->get_items_expected_min(), option->get_type_size_min());
            // A flag wants no value, so it can't be the option that ran short.
            if (wanted <= 0) continue;
            const std::string kinds = option->get_type_name();
            if (wanted == 1) return fmt::format("{}: {} needs a value ({})", program_, args[i], kinds);
            return fmt::format("{}: {} needs {} values ({})", program_, args[i], wanted, kinds);
        }
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e)) {
        const auto end = what.find(" is required");
        const std::string name = end == std::string::npos ? what : what.substr(0, end);
        return fmt::format("{}: {} is missing (see {} --help)", program_, name, program_);
    }
    return fmt::format("{}: {}", program_, what);
}

// Returns nothing when the program should go on, otherwise its exit code: 0 with the help in out,
// or kUsageExit with a refusal in err. The options must be declared before this call, because
// their checks are attached here according to their type names.
std::optional<int> CommandLine::parse(const std::vector<std::string>& args, std::string& out, std::string& err) {
    for (CLI::Option* option : app_.get_options()) {
        const std::string kind = option->get_type_name();
        // Flags and the help option take no value, so there is nothing to check.
        if (option->get_items_expected_max() == 0 || option->get_name() == "--help") continue;
        // An option of one value given twice keeps the last, as a later word overrides.
        if (option->get_items_expected_max() == 1) option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        // A list of a set length takes that many words and no more (CLI11's lists take every word up
        // to the next option unless told).
        if (option->get_items_expected_max() < CLI::detail::expected_max_vector_size) option->allow_extra_args(false);
        if (kind == "INT") option->check(wholeNumberCheck(false));
        else if (kind == "UINT") option->check(wholeNumberCheck(true));
        else if (kind == "FLOAT") option->check(numberCheck());
        else option->check(notAnOptionCheck());
    }
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app_.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out = helpText();
        return 0;
    } catch (const CLI::ParseError& e) {
        // A slip in an option's name is what the player most needs to hear about, even when it
        // also left a required argument missing.
        if (dynamic_cast<const CLI::RequiredError*>(&e)) {
            for (const std::string& extra : app_.remaining()) {
                if (!looksLikeOption(extra)) continue;
                err = unknownOptionText(program_, extra, longNames(app_)) + "\n";
                return kUsageExit;
            }
        }
        err = refusalOf(e, args) + "\n";
        return kUsageExit;
    }
    // Every leftover word is searched for an option before any is called unexpected: "--sze 3"
    // leaves both words, and the slip in the name is the one to report.
    for (const std::string& extra : app_.remaining()) {
        if (looksLikeOption(extra)) {
            err = unknownOptionText(program_, extra, longNames(app_)) + "\n";
            return kUsageExit;
        }
    }
    if (!app_.remaining().empty()) {
        err = fmt::format("{}: unexpected argument \"{}\" (see {} --help)\n", program_, app_.remaining().front(),
                          program_);
        return kUsageExit;
    }
    // Folders are looked at last, once the words themselves are accepted, and options not given
    // are skipped.
    for (const auto& [option, what] : folders_) {
        if (option->count() == 0) continue;
        for (const std::string& value : option->results()) {
            if (const std::string problem = folderProblem(value); !problem.empty()) {
                err = fmt::format("{}: no {} at {}: {}\n", program_, what, value, problem);
                return kUsageExit;
            }
        }
    }
    return std::nullopt;
}

// Only notes the option; the disk is looked at during parse, so this must be called before it. The
// text in what completes "no ... at" in the refusal.
void CommandLine::requireFolder(CLI::Option* option, std::string what) {
    folders_.emplace_back(option, std::move(what));
}

std::optional<int> CommandLine::parse(int argc, const char* const* argv, std::string& out, std::string& err) {
    std::vector<std::string> args;
    // Starts at 1 because argv[0] is the program's own name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parse(args, out, err);
}

// The form for a program's main: help goes to stdout and refusals to stderr. Both strings are
// empty when the program should go on, so nothing is printed then.
std::optional<int> CommandLine::parse(int argc, const char* const* argv) {
    std::string out, err;
    const auto result = parse(argc, argv, out, err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    std::fflush(stdout);
    return result;
}

} // namespace ts2::platform

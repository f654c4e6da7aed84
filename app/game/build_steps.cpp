// The scripted build's steps file: read whole, bounded, and refused at its first bad line with
// that line's number, so that a wrong script ends the run before the lot is even shown.

#include "app/game/build_steps.hpp"

#include "app/game/scripted_keys.hpp"
#include "platform/command_line.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace app {

namespace {

// Never returns, so callers go on to use the checked value without an else branch.
[[noreturn]] void refuse(int line, std::string_view what) {
    throw std::runtime_error(fmt::format("build steps: line {}: {}", line, what));
}

// The words are views into the given text, which must outlive them. A run of blanks separates once
// and yields no empty word.
std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

float coordinate(int line, std::string_view word) {
    const auto n = ts2::platform::numberOf(word);
    // The limits themselves are accepted, and the range is tested before the value is narrowed to
    // float.
    if (!n || std::fabs(*n) > kBuildStepsMaxCoordinate)
        refuse(line, fmt::format("needs a lot coordinate from -{0} to {0}, not \"{1}\"",
                                 static_cast<int>(kBuildStepsMaxCoordinate), word));
    return static_cast<float>(*n);
}

// Both ends of the range are allowed. Testing before the cast means that only values from least to
// most are turned into int.
int whole(int line, std::string_view word, int least, int most, std::string_view what) {
    const auto n = ts2::platform::wholeNumberOf(word);
    if (!n || *n < least || *n > most)
        refuse(line, fmt::format("needs {} from {} to {}, not \"{}\"", what, least, most, word));
    return static_cast<int>(*n);
}

std::uint32_t windowId(int line, std::string_view word) {
    std::uint64_t value = 0;
    std::string_view digits = word;
    int base = 10;
    // A bare "0x" is too short to count as a prefix; it is then read as decimal, stops at the x
    // and is refused.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    // from_chars takes no 0x prefix itself, hence the removal above. Reading into 64 bits lets
    // 0x100000000 parse and then fail the 32-bit limit, and the end test refuses leftovers such as
    // "161z".
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > 0xFFFFFFFFull)
        refuse(line, fmt::format("needs a window id such as 0xA1 or 161, not \"{}\"", word));
    return static_cast<std::uint32_t>(value);
}

// The text must hold at least one word, since words[0] is read unchecked; readBuildSteps skips
// blank rows before calling.
BuildStep stepOf(int line, std::string_view text) {
    const auto words = wordsOf(text);
    BuildStep step;
    step.line = line;
    step.text = std::string(text);
    const std::string_view name = words[0];
    // Counts the values after the step's name. It has to run before words[1] and later are
    // indexed: "press 10 20 1 shift" has 4 values, within the 3 to 5 allowed.
    const auto count = [&](std::size_t least, std::size_t most) {
        if (words.size() - 1 < least || words.size() - 1 > most) {
            const std::string wanted = least == most ? fmt::format("{}", least) : fmt::format("{} to {}", least, most);
            refuse(line, fmt::format("{} takes {} values, not {}", name, wanted, words.size() - 1));
        }
    };
    // The modifiers held through the step, the words from `first` on.
    const auto modifiers = [&](std::size_t first) {
        for (std::size_t k = first; k < words.size(); ++k) {
            if (words[k] != "shift" && words[k] != "ctrl")
                refuse(line, fmt::format("needs shift or ctrl, not \"{}\"", words[k]));
            // Keeps what earlier words set, so the two modifiers may come in either order and a
            // repeated one does no harm.
            step.shift = step.shift || words[k] == "shift";
            step.ctrl = step.ctrl || words[k] == "ctrl";
        }
    };
    if (name == "press" || name == "move" || name == "release") {
        count(3, 5);
        step.kind = name == "press"  ? BuildStep::Kind::press
                    : name == "move" ? BuildStep::Kind::move
                                     : BuildStep::Kind::release;
        step.x = coordinate(line, words[1]);
        step.y = coordinate(line, words[2]);
        step.level = whole(line, words[3], 1, kBuildStepsMaxLevel, "a storey");
        modifiers(4);
    } else if (name == "click") {
        // Valid forms have 2, 4 or 5 words: "click 0xA1", "click 0xA1 in 0xB2" and "click 0xA1 in
        // 0xB2 3". The size tests come first, so words[2] is read only when it exists.
        if (words.size() != 2 && ((words.size() != 4 && words.size() != 5) || words[2] != "in"))
            refuse(line, "click takes a window id, or a window id, in and the id of a window it lies in, and "
                         "which of those as they read");
        step.kind = BuildStep::Kind::click;
        step.id = windowId(line, words[1]);
        if (words.size() >= 4) step.within = windowId(line, words[3]);
        if (words.size() == 5) step.nth = whole(line, words[4], 1, kBuildStepsMaxNth, "which of them as they read");
    } else if (name == "key") {
        count(1, 3);
        step.kind = BuildStep::Kind::key;
        // Checked while reading so that a bad name ends the run early. The step keeps the name,
        // and runBuildStep looks it up again.
        if (!keyNamed(words[1]))
            refuse(line, fmt::format("needs a key name such as Return, Escape or Z, not \"{}\"", words[1]));
        step.key = std::string(words[1]);
        modifiers(2);
    } else if (name == "wait") {
        count(1, 1);
        step.kind = BuildStep::Kind::wait;
        // At least 1, because the step's own frame counts: runBuildStep stores frames - 1 as the
        // frames still to pass.
        step.frames = whole(line, words[1], 1, kBuildStepsMaxWait, "a number of frames");
    } else {
        refuse(line, fmt::format("no step is called \"{}\" (press, move, release, click, key, wait)", name));
    }
    return step;
}

} // namespace

// Each row is measured, stripped of its line ending, comment and outer blanks, then parsed. The
// first bad row throws, so no partial list is returned.
std::vector<BuildStep> readBuildSteps(std::string_view text) {
    if (text.size() > kBuildStepsMaxBytes)
        throw std::runtime_error(fmt::format("build steps: the file holds more than {} bytes", kBuildStepsMaxBytes));
    std::vector<BuildStep> steps;
    std::size_t start = 0;
    int line = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last row without a newline is still read, and a newline at the very end adds no
        // further row.
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(start, end - start);
        start = end + 1;
        // Blank and comment rows count too, so the number in a message matches the row's place in
        // the file.
        if (++line > static_cast<int>(kBuildStepsMaxLines))
            throw std::runtime_error(
                fmt::format("build steps: the file holds more than {} lines", kBuildStepsMaxLines));
        // Measured before any stripping, so a comment counts towards the length.
        if (row.size() > kBuildStepsMaxLineBytes)
            refuse(line, fmt::format("is longer than {} bytes", kBuildStepsMaxLineBytes));
        // Must come before the control character test, which would otherwise refuse rows with
        // Windows line endings.
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        // A "#" cuts the row wherever it stands, even in the middle of a word.
        if (const auto hash = row.find('#'); hash != std::string_view::npos) row = row.substr(0, hash);
        while (!row.empty() && (row.front() == ' ' || row.front() == '\t')) row.remove_prefix(1);
        while (!row.empty() && (row.back() == ' ' || row.back() == '\t')) row.remove_suffix(1);
        if (row.empty()) continue;
        // Runs after the cut, so control characters inside comments are let through.
        for (const char c : row)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') refuse(line, "holds a control character");
        steps.push_back(stepOf(line, row));
    }
    return steps;
}

std::vector<BuildStep> readBuildStepsFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("build steps: the file can't be read");
    // One byte over the limit: a larger file fills the buffer and readBuildSteps refuses its size.
    // With exactly the limit it would be cut short and pass as complete.
    std::string text(kBuildStepsMaxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Reaching the end early sets eof and fail, which is normal for a shorter file, so only bad is
    // tested; gcount then gives the bytes really read.
    if (in.bad()) throw std::runtime_error("build steps: the file can't be read");
    text.resize(static_cast<std::size_t>(in.gcount()));
    return readBuildSteps(text);
}

} // namespace app

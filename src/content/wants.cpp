/*
 * Finds the wants data of an install and turns it into definitions, tuning tables and trees that a
 * lot can share read-only. loadWants drives it: a folder walk picks each package, WantDefinitions
 * parses one property map per want, and the tuning text then passes through three independent text
 * readers that fill the same definitions object. Failures are graded: a bad want definition costs
 * only itself, while unreadable tuning or trees are logged and come back empty. A wants package
 * that can't be opened throws out of loadWants. influencePercent works later on the loaded curve
 * and relies on the axis swap done at loading.
 */
#include "content/wants.hpp"

#include "content/c_numbers.hpp"
#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "platform/name_key.hpp"
#include "platform/sorted_listing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ts2::content {
namespace {

// A walk deeper than this is not an install's folder tree.
inline constexpr int kMaxWalkDepth = 64;

// A missing key and an empty value look the same to callers. The result refers into the map or to
// the static empty string, so it stays valid only while the map entry does.
const std::string& textOf(const std::map<std::string, std::string>& properties, const std::string& key) {
    static const std::string empty;
    const auto it = properties.find(key);
    return it == properties.end() ? empty : it->second;
}

[[noreturn]] void badNumber(const std::string& key, const std::string& text) {
    throw std::runtime_error(fmt::format("\"{}\" is not a number that fits: \"{}\"", key, text));
}

// A field's number, or the fallback when its text is empty; throws when the text is no number of
// the field's range.
template <class T>
T numberOf(const std::map<std::string, std::string>& p, const std::string& key, T fallback,
           std::optional<T> (*parse)(std::string_view)) {
    // A field that is absent also takes the fallback, because textOf answers a missing key with
    // empty text. Only text that is present but doesn't parse throws.
    const std::string& text = textOf(p, key);
    if (text.empty()) return fallback;
    const auto v = parse(text);
    if (!v) badNumber(key, text);
    return *v;
}

std::int32_t signedOf(const std::map<std::string, std::string>& p, const std::string& key, std::int32_t fallback) {
    return numberOf<std::int32_t>(p, key, fallback, cInt32);
}

std::uint32_t unsignedOf(const std::map<std::string, std::string>& p, const std::string& key, std::uint32_t fallback) {
    return numberOf<std::uint32_t>(p, key, fallback, cUint32);
}

// The match is exact and case-sensitive. Missing text matches no name, not even "None", so a want
// without the field counts as having an unknown kind.
std::optional<WantSubject> subjectOf(const std::string& text) {
    static const std::pair<const char*, WantSubject> names[] = {
        {"None", WantSubject::None},         {"Sim", WantSubject::Sim},     {"Guid", WantSubject::Guid},
        {"Category", WantSubject::Category}, {"Skill", WantSubject::Skill}, {"Career", WantSubject::Career},
        {"Badge", WantSubject::Badge}};
    for (const auto& [name, value] : names)
        if (text == name) return value;
    return std::nullopt;
}

std::optional<WantOperator> operatorOf(const std::string& text) {
    // The spellings with "Then" are the texts compared against the property values; changing them
    // here would make those operators unknown.
    static const std::pair<const char*, WantOperator> names[] = {
        {"None", WantOperator::None},
        {"Equals", WantOperator::Equals},
        {"Less_Then", WantOperator::Less_Then},
        {"Greater_Then", WantOperator::Greater_Then},
        {"Less_Then_Or_Equals", WantOperator::Less_Then_Or_Equals},
        {"Greater_Then_Or_Equals", WantOperator::Greater_Then_Or_Equals}};
    for (const auto& [name, value] : names)
        if (text == name) return value;
    return std::nullopt;
}

// Depth-first search that keeps its running result in best and bestSize across all levels. Once
// stop is set, every level returns at its next child, and the best file found until then still
// stands.
void walkForWants(const fs::path& folder, const std::string& key, int depth, std::optional<fs::path>& best,
                  std::uintmax_t& bestSize, bool& stop) {
    std::error_code listError;
    const auto children = platform::sortedChildren(folder, &listError);
    for (const fs::path& child : children) {
        if (stop) return;
        std::error_code ec;
        const auto status = fs::symlink_status(child, ec);
        if (ec) {
            stop = true;
            return;
        }
        // The status is that of the entry itself, so a link to a folder is not a directory here
        // and is never entered, which keeps link cycles out of the walk. A link to a regular file
        // is still followed below and can be chosen.
        if (fs::is_directory(status)) {
            if (depth < kMaxWalkDepth) walkForWants(child, key, depth + 1, best, bestSize, stop);
            continue;
        }
        const auto target = fs::is_symlink(status) ? fs::status(child, ec) : status;
        if (ec || !fs::is_regular_file(target)) continue;
        // Both names are compared as keys, and only the direct parent has to be "wants"; a file
        // deeper inside such a folder doesn't count unless its own parent has that name too.
        if (paths::nameKey(child.filename()) != key || paths::nameKey(folder.filename()) != "wants") continue;
        const std::uintmax_t size = fs::file_size(child, ec);
        if (ec || size == 0) continue;
        // Strictly larger, so of two files of equal size the one met first in the sorted walk is
        // kept.
        if (!best || size > bestSize) {
            best = child;
            bestSize = size;
        }
    }
    if (listError) stop = true; // a folder that can't be listed ends the walk with what was found
}

// One float written whole: general form, no spaces, no plus sign.
std::optional<float> wholeFloat(std::string_view text) {
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character it can't use, so the end has to be checked
    // as well: "1.5x" parses as 1.5 but leaves the "x" and is refused.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

WantDefinition wantDefinitionOf(const std::map<std::string, std::string>& p, bool& unknownKind) {
    WantDefinition w;
    // The id is parsed directly instead of through unsignedOf, since it is the key of the
    // definitions map and has no sensible fallback.
    const auto id = cUint32(textOf(p, "id"));
    if (!id) badNumber("id", textOf(p, "id"));
    w.id = *id;
    w.nodeText = textOf(p, "nodeText");
    const auto subject = subjectOf(textOf(p, "objectType"));
    const auto op = operatorOf(textOf(p, "integerOperator"));
    // An unknown subject or operator doesn't throw. The want is completed with None in its place,
    // and the caller decides what to do with the flag.
    unknownKind = !subject || !op;
    w.objectType = subject.value_or(WantSubject::None);
    w.integerOperator = op.value_or(WantOperator::None);
    w.score = signedOf(p, "score", 0);
    w.simArrayTree = textOf(p, "simArrayTree");
    w.influence = signedOf(p, "influence", 0);
    w.integerMultiplier = signedOf(p, "integerMultiplier", 1);
    const std::string& level = textOf(p, "level");
    // Text other than the two names, including none at all, gives Transitory.
    w.level = level == "Memorable" ? WantLevel::Memorable : level == "Power" ? WantLevel::Power : WantLevel::Transitory;
    w.primaryIcon = unsignedOf(p, "primaryIcon", 0);
    w.secondaryIcon = unsignedOf(p, "secondaryIcon", 0);
    w.stringSet = unsignedOf(p, "stringSet", 0);
    const auto fear = p.find("isFear");
    // A written isFear decides alone, and only the exact text "True" makes a fear. Without the
    // field the sign of the score decides: a score of -500 gives a fear, but with isFear "False"
    // the same score gives a want.
    w.isFear = fear != p.end() ? fear->second == "True" : w.score < 0;
    w.checkTree = textOf(p, "checkTree");
    w.feedbackTree = textOf(p, "feedbackTree");
    w.gameVersionFlags = unsignedOf(p, "gameVersionFlags", 1);
    w.eventRequiresSim = textOf(p, "eventRequiresSim") == "True";
    w.eventRequiresObject = textOf(p, "eventRequiresObject") == "True";
    return w;
}

WantDefinitions::WantDefinitions(const fs::path& path) {
    // Opened outside the try block below, so a package that can't be opened throws out of the
    // constructor instead of ending up in errors.
    dbpf::Package package(path);
    for (const auto& entry : package.entries) {
        if (entry.key.type != kWantDefinitionType) continue;
        // The try block sits inside the loop so that one resource that fails to read or parse is
        // noted and the rest are still loaded.
        try {
            bool unknownKind = false;
            WantDefinition want = wantDefinitionOf(propertyset::textMap(package.read(entry)), unknownKind);
            if (unknownKind) errors.push_back(want.nodeText + ": unknown object type or operator");
            // A want of unknown kind is stored too, besides its line in errors. When two resources
            // carry the same id, the later one replaces the earlier.
            definitions[want.id] = std::move(want);
        } catch (const std::exception& e) {
            errors.push_back(fmt::format("want definition {}: {}", entry.key.instance, e.what()));
        }
    }
}

// The file name is folded to the same kind of key the walk makes of each entry, so the comparison
// there is like with like.
std::optional<fs::path> findWantsFile(const fs::path& installFolder, std::string_view fileName) {
    std::optional<fs::path> best;
    std::uintmax_t bestSize = 0;
    bool stop = false;
    walkForWants(installFolder, paths::nameKeyOf(fileName), 0, best, bestSize, stop);
    return best;
}

std::optional<fs::path> wantsPath(const fs::path& installFolder) {
    return findWantsFile(installFolder, "wants.package");
}
std::optional<fs::path> wantTuningPath(const fs::path& installFolder) {
    return findWantsFile(installFolder, "wanttuning.package");
}
std::optional<fs::path> wantTreesPath(const fs::path& installFolder) {
    return findWantsFile(installFolder, "wanttrees.package");
}

// Returns the first entry whose type, group and instance all match. Failure is reported as empty
// text, for which each of the three tuning readers returns its empty result, so callers need no
// separate check.
std::string readWantTuningFile(const fs::path& path) {
    try {
        dbpf::Package package(path);
        for (const auto& entry : package.entries) {
            if (entry.key.type != 0 || entry.key.group != kWantTuningGroup || entry.key.instance != kWantTuningInstance)
                continue;
            const auto bytes = package.read(entry);
            return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("wants: the tuning file can't be read and is left out: {}", e.what()), __FILE__,
                      __LINE__);
    }
    return {};
}

// The result is a view into the tag, so the text behind it must outlive it. For the tag <age
// name="Teen"> and "name" it gives Teen; an empty value gives an empty view, whereas a missing
// attribute or closing quote gives nothing.
std::optional<std::string_view> attributeText(std::string_view tag, std::string_view name) {
    const std::string pattern = fmt::format("{}=\"", name);
    const std::size_t at = tag.find(pattern);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + pattern.size();
    const std::size_t end = tag.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return tag.substr(start, end - start);
}

std::optional<std::uint32_t> attributeNumber(std::string_view tag, std::string_view name) {
    const auto text = attributeText(tag, name);
    if (!text || text->size() > 16) return std::nullopt;
    return cUint32(*text);
}

std::map<std::uint32_t, std::pair<std::uint32_t, std::int32_t>> readWantCategories(std::string_view text) {
    std::map<std::uint32_t, std::pair<std::uint32_t, std::int32_t>> out;
    // The opening searched for has ten characters, so shorter text can't hold a category.
    if (text.size() <= 9) return out;
    constexpr std::string_view opening = "<category ";
    for (std::size_t at = text.find(opening); at != std::string_view::npos; at = text.find(opening, at + 1)) {
        const std::size_t close = text.find('>', at);
        if (close == std::string_view::npos) break;
        const std::string_view tag = text.substr(at, close - at + 1);
        const auto id = attributeNumber(tag, "id");
        if (!id) continue;
        // A missing or unreadable icon becomes 0, but a category without an id was skipped above.
        // A repeated id overwrites the earlier entry. The secondary icon is read unsigned and then
        // stored signed, so 4294967295 becomes -1.
        out[*id] = {attributeNumber(tag, "primaryIcon").value_or(0),
                    static_cast<std::int32_t>(attributeNumber(tag, "secondaryIcon").value_or(0))};
    }
    return out;
}

std::map<std::int32_t, WantLevelRow> readWantLevels(std::string_view text) {
    std::map<std::int32_t, WantLevelRow> rows;
    const std::size_t open = text.find("<levels>");
    const std::size_t close = text.find("</levels>");
    // The last test also covers a closing tag that comes before the opening one; without it the
    // unsigned length computed next would wrap around. The 8 is the length of "<levels>".
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 8) return rows;
    const std::string_view region = text.substr(open + 8, close - open - 8);

    static const std::pair<std::string_view, std::int32_t> ages[] = {{"Baby", 13}, {"Toddler", 2}, {"Child", 1},
                                                                     {"Teen", 3},  {"Adult", 0},   {"Elder", 4}};
    static const std::string_view slots[] = {"rock bottom", "severe failure", "neutral", "bronze",
                                             "silver",      "gold",           "perfect"};
    // Points at the row being filled. Adding rows to a std::map leaves references to existing ones
    // valid, so the pointer survives later insertions.
    WantLevelRow* current = nullptr;
    std::size_t at = 0;
    while ((at = region.find('<', at)) != std::string_view::npos) {
        const std::size_t end = region.find('>', at);
        if (end == std::string_view::npos) break;
        const std::string_view tag = region.substr(at, end - at + 1);
        // Moved on before the tag is handled, so that the continue statements below can't loop on
        // the same tag forever.
        at = end + 1;
        if (tag.size() > 4 && tag.starts_with("<age ")) {
            const auto name = attributeText(tag, "name");
            // try_emplace starts a new row with zeros but keeps an existing one, so a second block
            // for the same age adds to the first instead of clearing it.
            for (const auto& [ageName, code] : ages)
                if (name && *name == ageName) current = &rows.try_emplace(code, WantLevelRow{}).first->second;
        } else if (tag.size() > 4 && tag.starts_with("</age")) {
            if (!current) continue;
            // Makes the row strictly increasing from left to right, raising each value that isn't
            // above its neighbour. For example -100, 0, 0, 50, 40, 0, 200 becomes -100, 0, 1, 50,
            // 51, 52, 200. This happens only at the closing tag, when the thresholds of the block
            // are in.
            for (std::size_t k = 1; k < current->size(); ++k)
                if ((*current)[k] <= (*current)[k - 1]) (*current)[k] = (*current)[k - 1] + 1;
        } else if (tag.size() > 10 && tag.starts_with("<threshold ")) {
            if (!current) continue;
            std::size_t slot = 0;
            if (const auto name = attributeText(tag, "name"))
                for (std::size_t k = 0; k < std::size(slots); ++k)
                    if (*name == slots[k]) slot = k;
            // A threshold without a score gets the lowest allowed value, while a score whose
            // closing quote is missing counts as 0. The value stays 64-bit until it is clamped, so
            // a huge number can't wrap when narrowed.
            std::int64_t value = kMinWantThreshold;
            if (tag.find("score=\"") != std::string_view::npos) {
                const auto score = attributeText(tag, "score");
                value = score ? strtollOf(*score, 0) : 0;
            }
            (*current)[slot] =
                static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kMinWantThreshold, kMaxWantThreshold));
        }
    }
    return rows;
}

std::optional<InfluenceCurve> readInfluenceTuning(std::string_view text) {
    if (text.size() <= 15) return std::nullopt;
    const std::size_t tag = text.find("<influenceTuning");
    if (tag == std::string_view::npos) return std::nullopt;
    // The first quoted value after the tag name is taken, whatever its attribute is called.
    const std::size_t quote = text.find('"', tag);
    if (quote == std::string_view::npos) return std::nullopt;
    const std::size_t endQuote = text.find('"', quote + 1);
    if (endQuote == std::string_view::npos) return std::nullopt;
    const std::string_view value = text.substr(quote + 1, endQuote - quote - 1);

    InfluenceCurve curve;
    for (std::size_t open = value.find('('); open != std::string_view::npos; open = value.find('(', open + 1)) {
        const std::size_t semi = value.find(';', open);
        const std::size_t close = value.find(')', open);
        // Each point needs its semicolon before its closing bracket. One malformed point drops the
        // whole curve, so a caller never gets part of one.
        if (semi == std::string_view::npos || close == std::string_view::npos || close < semi) return std::nullopt;
        const auto a = wholeFloat(value.substr(open + 1, semi - open - 1));
        const auto b = wholeFloat(value.substr(semi + 1, close - semi - 1));
        // The size is tested before adding, so 64 points are accepted and a 65th rejects the
        // curve.
        if (!a || !b || curve.size() == kMaxInfluencePoints) return std::nullopt;
        curve.push_back({*a, *b});
    }
    if (curve.empty()) return std::nullopt;
    return curve;
}

std::vector<want_trees::TreeFile> readWantTrees(const fs::path& path) {
    try {
        dbpf::Package package(path);
        // Local to the try block, so a failure on a later resource discards the trees already
        // read.
        std::vector<want_trees::TreeFile> trees;
        for (const auto& entry : package.entries) {
            if (entry.key.type != kWantTreeType) continue;
            auto tree = want_trees::readTrees(package.read(entry));
            if (!tree.trees.empty()) trees.push_back(std::move(tree));
        }
        return trees;
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("wants: the want trees can't be read and are left out: {}", e.what()), __FILE__,
                      __LINE__);
        return {};
    }
}

// Expects influence on the x axis with points in rising x order, and a y of 5 as full scale. With
// points (0, 0) and (100, 5), an influence of 50 gives y 2.5, then 0.5, then 50 percent. Without a
// curve, 75 is full scale.
int influencePercent(const InfluenceCurve* curve, std::int16_t influence) {
    double value = 0;
    if (curve && !curve->empty()) {
        const InfluenceCurve& c = *curve;
        const double x = influence;
        std::size_t last = c.size();
        // Finds the last point strictly below x; the size of the curve stands for none. Values
        // outside the curve's range take the y of the nearest end.
        for (std::size_t k = 0; k < c.size(); ++k)
            if (c[k].x < x) last = k;
        double y = 0;
        if (last == c.size()) {
            y = c.front().y;
        } else if (last + 1 == c.size()) {
            y = c.back().y;
        } else {
            const InfluencePoint& p = c[last];
            const InfluencePoint& q = c[last + 1];
            // The divisor can't be zero: p.x is below x, while q.x, coming after the last such
            // point, is not.
            y = p.y + (q.y - p.y) * (x - p.x) / (double(q.x) - p.x);
        }
        value = y * 0.2;
    } else {
        value = influence / 75.0;
    }
    // Written as a negated comparison because every comparison with NaN is false; a plain value <
    // 0 would let NaN through to the integer conversion, which is undefined for it.
    if (!(value >= 0)) value = 0; // NaN too
    if (value > 1) value = 1;
    // The conversion cuts off the fraction, so 100 appears only when full scale is reached.
    return static_cast<int>(value * 100);
}

LoadedWants loadWants(const fs::path& installFolder) {
    LoadedWants out;
    const auto wants = wantsPath(installFolder);
    // Without a wants package the tuning and trees aren't even looked for, so both pointers stay
    // null.
    if (!wants) return out;
    auto definitions = std::make_shared<WantDefinitions>(*wants);
    if (const auto tuning = wantTuningPath(installFolder)) {
        const std::string text = readWantTuningFile(*tuning);
        definitions->categories = readWantCategories(text);
        definitions->levels = readWantLevels(text);
        definitions->influenceCurve = readInfluenceTuning(text);
        // The text gives influence as the second number of a point, but influencePercent looks up
        // by x. A written (5;1200) is stored as x 1200, y 5.
        if (definitions->influenceCurve)
            for (auto& point : *definitions->influenceCurve) std::swap(point.x, point.y);
    }
    // The tuning has to be filled in before this point, since the definitions are const once they
    // are handed over.
    out.definitions = std::move(definitions);
    // The trees pointer is null only when no file was found; a file that can't be read gives a
    // pointer to an empty list.
    if (const auto trees = wantTreesPath(installFolder))
        out.trees = std::make_shared<const std::vector<want_trees::TreeFile>>(readWantTrees(*trees));
    return out;
}

} // namespace ts2::content

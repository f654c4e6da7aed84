/*
 * Scans want tree text once, tag by tag, and builds a flat list of nodes linked by index.
 * readTrees keeps a stack of open nodes, so a field tag lands in the innermost one through
 * setField, or in the file itself when none is open. The ad slot chosen by an ads tag receives the
 * bool and range tags after it until an ads or wantNode tag resets it. Malformed numbers become 0
 * and unknown tags are passed over, while an unterminated tag or comment ends the scan with what
 * was gathered so far.
 */
#include "formats/want_trees.hpp"

namespace ts2::want_trees {
namespace {

// Nodes beyond the depth or node limit are skipped together with their contents; surplus bools are
// dropped one by one.
constexpr std::size_t kMaxOpen = 64;
constexpr std::size_t kMaxNodes = 4096;
constexpr std::size_t kMaxBools = 32;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The 32-bit fields keep the low 32 bits of the signed magnitude.
std::int32_t number32(std::string_view text) {
    const auto n = parseNumber(text);
    // Both "-1" and "0xFFFFFFFF" end as -1. Text that parseNumber refuses, including a magnitude
    // above 32 bits, becomes 0.
    return n ? static_cast<std::int32_t>(static_cast<std::uint32_t>(*n)) : 0;
}

bool isTrue(std::string_view text) {
    const auto t = trim(text);
    return t == "True" || t == "true";
}

std::int32_t numberAttribute(std::string_view tag, std::string_view name) {
    const auto v = attributeValue(tag, name);
    return v ? number32(*v) : 0;
}

std::string_view tagName(std::string_view tag) {
    // Starting at 1 keeps the slash of a closing tag, so "/wantNode" comes back whole and differs
    // from "wantNode".
    for (std::size_t i = 1; i < tag.size(); ++i)
        if (isBlank(tag[i]) || tag[i] == '/') return tag.substr(0, i);
    return tag;
}

} // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::int64_t> parseNumber(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    unsigned base = 10;
    // A bare "0x" is too short for this test, stays decimal and is refused at the x. The sign
    // comes before the prefix, as in "-0x10", which gives -16.
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return std::nullopt;
        magnitude = magnitude * base + digit;
        // Testing after each digit keeps the magnitude within 32 bits before the next
        // multiplication, so the 64-bit arithmetic cannot wrap however long the text is.
        if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

std::optional<std::string_view> attributeValue(std::string_view tag, std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::size_t from = 1; // never at the very start
    for (;;) {
        const auto at = tag.find(name, from);
        if (at == std::string_view::npos) return std::nullopt;
        from = at + 1;
        const auto after = at + name.size();
        // A match counts as a name when a blank stands before it and =" directly after it. Looking
        // for "min" thus passes over minScore="3" and goes on to min="1". Blanks around the equals
        // sign or single quotes do not match.
        if (at == 0 || !isBlank(tag[at - 1])) continue;
        if (after + 1 >= tag.size() || tag[after] != '=' || tag[after + 1] != '"') continue;
        const auto close = tag.find('"', after + 2);
        if (close == std::string_view::npos) return std::nullopt;
        return tag.substr(after + 2, close - (after + 2));
    }
}

void setField(Tree& node, std::string_view key, std::string_view value) {
    // Keys are case-sensitive and an unknown one changes nothing. scoreOverride becomes set even
    // when its text is no number, holding 0, which differs from the key being absent.
    if (key == "wantId") node.wantId = number32(value);
    else if (key == "id") node.id = number32(value);
    else if (key == "lifetime") node.lifetime = number32(value);
    else if (key == "objectField") node.objectField = number32(value);
    else if (key == "integerField") node.integerField = number32(value);
    else if (key == "minScore") node.minScore = number32(value);
    else if (key == "maxScore") node.maxScore = number32(value);
    else if (key == "visible") node.visible = isTrue(value);
    else if (key == "regeneration") node.regeneration = isTrue(value);
    else if (key == "inheritSubject") node.inheritSubject = isTrue(value);
    else if (key == "scoreOverride") node.scoreOverride = number32(value);
}

TreeFile readTrees(std::span<const std::byte> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    TreeFile file;
    // Holds indexes rather than pointers, because adding to file.trees can move the nodes.
    std::vector<std::uint32_t> open;
    // Counts the wantNode tags opened since skipping began, so that their closing tags do not pop
    // a node that was kept.
    std::size_t skipDepth = 0;
    // Points inside file.trees, so it is cleared at a wantNode tag before push_back can move the
    // nodes.
    Ad* ad = nullptr; // the current ads slot of the open node

    std::size_t pos = 0;
    for (;;) {
        const auto lt = text.find('<', pos);
        if (lt == std::string_view::npos) break;
        // Comments are recognised before the search for '>', since a comment may itself contain
        // that character or whole tags.
        if (text.compare(lt, 4, "<!--") == 0) {
            const auto end = text.find("-->", lt + 4);
            if (end == std::string_view::npos) break;
            pos = end + 3;
            continue;
        }
        const auto gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) break;
        const auto tag = text.substr(lt + 1, gt - lt - 1);
        const auto name = tagName(tag);
        pos = gt + 1;

        if (name == "wantNode") {
            ad = nullptr;
            // The last condition admits a single root: once the first has closed, open is empty
            // but trees is not, and a further top-level node is skipped.
            if (skipDepth == 0 && open.size() < kMaxOpen && file.trees.size() < kMaxNodes &&
                (!open.empty() || file.trees.empty())) {
                const auto index = static_cast<std::uint32_t>(file.trees.size());
                Tree node;
                if (!open.empty()) {
                    node.parent = static_cast<std::int32_t>(open.back());
                    file.trees[open.back()].children.push_back(index);
                }
                file.trees.push_back(std::move(node));
                open.push_back(index);
            } else {
                ++skipDepth;
            }
            continue;
        }
        if (name == "/wantNode") {
            ad = nullptr;
            if (skipDepth > 0) --skipDepth;
            else if (!open.empty()) open.pop_back();
            continue;
        }
        // Without this, fields of a skipped node would overwrite those of the kept node around it.
        if (skipDepth > 0) continue;

        // The rest of the tag name is ignored; the key attribute alone decides how the text is
        // converted.
        if (name.size() >= 3 && name.substr(0, 3) == "Any") {
            const auto next = text.find('<', pos);
            if (next == std::string_view::npos) break;
            const auto value = text.substr(pos, next - pos);
            const auto key = attributeValue(tag, "key").value_or(std::string_view{});
            if (!open.empty()) {
                setField(file.trees[open.back()], key, value);
            } else if (key == "id") {
                file.id = number32(value);
            } else if (key == "folder") {
                file.folder = std::string(trim(value));
            }
            // Resumes at the '<' that ended the value, so the tag there is scanned in its turn.
            pos = next;
            continue;
        }
        if (name == "ads") {
            ad = nullptr;
            if (open.empty()) continue;
            const auto key = attributeValue(tag, "key");
            // A missing or unknown key leaves ad null, and the bool and range tags that follow are
            // then ignored.
            for (std::size_t i = 0; key && i < kAdKeys.size(); ++i) {
                if (*key != kAdKeys[i]) continue;
                ad = &file.trees[open.back()].ads[i];
                // A second ads tag with the same key replaces weight and superZero, but its bools
                // are added to those already in the slot.
                ad->weight = numberAttribute(tag, "weight");
                const auto superZero = attributeValue(tag, "superZero");
                ad->superZero = superZero && isTrue(*superZero);
                break;
            }
            continue;
        }
        if (name == "/ads") {
            ad = nullptr;
            continue;
        }
        if (name == "bool" && ad) {
            const auto value = attributeValue(tag, "value");
            if (value && isTrue(*value) && ad->bools.size() < kMaxBools)
                ad->bools.emplace_back(attributeValue(tag, "key").value_or(std::string_view{}));
            continue;
        }
        if (name == "range" && ad) {
            ad->min = numberAttribute(tag, "min");
            ad->max = numberAttribute(tag, "max");
            ad->index = numberAttribute(tag, "index");
        }
    }
    return file;
}

} // namespace ts2::want_trees

/*
 * Parses a UI script into a tree of elements and converts attribute values on request. The parser
 * moves one cursor through the text and keeps a stack of open child lists, so nesting needs no
 * recursion. Attribute values stay strings in the tree; the Element methods look them up by name
 * and turn them into flags, numbers or lists, with parseInteger doing the numeric work. Broken
 * structure throws, while a missing or malformed value gives an empty result.
 */
#include "formats/ui_script.hpp"

#include <fmt/format.h>

#include <limits>
#include <stdexcept>

#include "formats/xml_entities.hpp"

namespace ts2::uiscript {
namespace {

[[noreturn]] void fail(std::string_view detail) { throw std::runtime_error("ui script: " + std::string(detail)); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Holds only a view of the script, so the text must outlive the parser. The cursor i_ is shared by
// all methods, and each leaves it just after what it has consumed.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    std::vector<Element> run() {
        std::vector<Element> top;
        // The last pointer is the list that receives the next element. The pointers stay valid
        // because only that innermost list grows; an outer list gets no new elements until the
        // lists inside it are closed.
        std::vector<std::vector<Element>*> open{&top};
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (isBlank(c)) {
                ++i_;
            } else if (c == '#') {
                // A comment runs to the end of its line, and is recognised only between tags.
                const std::size_t nl = s_.find('\n', i_);
                i_ = nl == std::string_view::npos ? s_.size() : nl + 1;
            } else if (c != '<') {
                fail(fmt::format("unexpected text at {}", i_));
            } else {
                tag(open);
            }
        }
        // The top list is never popped, so any other size means a CHILDREN tag was left open.
        if (open.size() != 1) fail("unbalanced children");
        return top;
    }

private:
    void tag(std::vector<std::vector<Element>*>& open) {
        const std::size_t nameStart = ++i_;
        while (i_ < s_.size() && !isBlank(s_[i_]) && s_[i_] != '>') ++i_;
        const std::string_view name = s_.substr(nameStart, i_ - nameStart);
        if (name == "CHILDREN") {
            auto& list = *open.back();
            // The children belong to the element read last in the current list, so there has to be
            // one.
            if (list.empty()) fail("children without a window");
            // The stack starts with the top list, so this allows exactly kMaxNesting levels of
            // children.
            if (open.size() > kMaxNesting) fail("windows nested too deeply");
            open.push_back(&list.back().children);
        } else if (name == "/CHILDREN") {
            if (open.size() == 1) fail("unbalanced children");
            open.pop_back();
        } else if (name == "LEGACY") {
            Element element;
            attributes(element);
            open.back()->push_back(std::move(element));
        } else {
            fail("unknown tag " + std::string(name));
        }
        // For an element the cursor already stands at the '>' or at the end of the text. For the
        // CHILDREN tags this skips whatever follows the name.
        const std::size_t end = s_.find('>', i_);
        if (end == std::string_view::npos) fail("unterminated tag");
        i_ = end + 1;
    }

    void attributes(Element& element) {
        for (;;) {
            while (i_ < s_.size() && isBlank(s_[i_])) ++i_;
            if (i_ >= s_.size() || s_[i_] == '>') return;
            const std::size_t eq = s_.find('=', i_);
            if (eq == std::string_view::npos) fail("attribute without a value");
            std::string name(s_.substr(i_, eq - i_));
            i_ = eq + 1;
            std::string value;
            // At the end of the text the zero selects the unquoted branch, which then yields an
            // empty value.
            const char open = i_ < s_.size() ? s_[i_] : '\0';
            if (open == '"') {
                const std::size_t close = i_ + 1 < s_.size() ? s_.find('"', i_ + 1) : std::string_view::npos;
                if (close == std::string_view::npos) fail("unterminated string");
                // The quotes are dropped and entities decoded here only; the other two forms are
                // kept as written. A '>' or '=' inside quotes is plain text.
                value = unescapeXmlEntities(s_.substr(i_ + 1, close - i_ - 1));
                i_ = close + 1;
            } else if (open == '(' || open == '{') {
                const std::size_t close = s_.find(open == '(' ? ')' : '}', i_);
                if (close == std::string_view::npos) fail("unterminated list");
                // The brackets stay in the value because numbers() takes the base from the first
                // one. The first closing bracket ends the list, so lists don't nest.
                value = std::string(s_.substr(i_, close + 1 - i_));
                i_ = close + 1;
            } else {
                const std::size_t start = i_;
                while (i_ < s_.size() && !isBlank(s_[i_]) && s_[i_] != '>') ++i_;
                value = std::string(s_.substr(start, i_ - start));
            }
            // Repeated names are all kept in order; attribute() returns the first.
            element.attributes.emplace_back(std::move(name), std::move(value));
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

} // namespace

std::vector<Element> parse(std::span<const std::byte> script) {
    return Parser(std::string_view(reinterpret_cast<const char*>(script.data()), script.size())).run();
}

// Accepts surrounding blanks, a 0x prefix that overrides the base, and a minus sign. The whole
// text must be digits of the base, which has to lie between 2 and 16. Empty text, a lone sign and
// values outside 64 bits give no result.
std::optional<std::int64_t> parseInteger(std::string_view text, int base) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    // The prefix is looked for before the sign, so "0x-10" gives -16 while "-0x10" gives no
    // result.
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate the magnitude, which may reach 2^63 for the lowest number.
    const std::uint64_t limit =
        negative ? std::uint64_t(1) << 63 : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        if (d >= base) return std::nullopt;
        // Tested before multiplying, so the sum can't wrap. For a positive decimal the limit ends
        // in 807: after 922337203685477580 a digit 7 still fits, while 8 lowers the quotient to
        // ...579 and is refused.
        if (magnitude > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) return std::nullopt;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    // 2^63 has no positive signed counterpart, so the lowest number is returned directly and not
    // negated.
    if (negative)
        return magnitude == (std::uint64_t(1) << 63) ? std::numeric_limits<std::int64_t>::min()
                                                     : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// The view points into this element's own string, so it lasts only while that attribute is
// unchanged.
std::optional<std::string_view> Element::attribute(std::string_view name) const {
    for (const auto& [n, v] : attributes)
        if (n == name) return std::string_view(v);
    return std::nullopt;
}

// A missing attribute and an empty one look the same here; use attribute() to tell them apart.
std::string Element::text(std::string_view name) const {
    const auto v = attribute(name);
    return v ? std::string(*v) : std::string();
}

bool Element::flag(std::string_view name) const {
    const auto v = attribute(name);
    // The match is exact, so "Yes", "true" and "1" all count as false.
    return v && *v == "yes";
}

std::optional<std::uint32_t> Element::number(std::string_view name) const {
    const auto v = attribute(name);
    if (!v) return std::nullopt;
    const auto n = parseInteger(*v, 10);
    if (!n) return std::nullopt;
    // Keeps the low 32 bits: -1 becomes 0xFFFFFFFF, and 0x100000001 becomes 1.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*n));
}

// Reads a bracketed list, in hexadecimal for '{' and decimal otherwise: "{1F,2}" gives 31 and 2. A
// missing attribute, an empty list and a list with one bad item all give an empty result.
std::vector<std::int64_t> Element::numbers(std::string_view name) const {
    const auto v = attribute(name);
    if (!v || v->size() < 2) return {};
    const int base = v->front() == '{' ? 16 : 10;
    std::string_view inner = v->substr(1, v->size() - 2);
    std::vector<std::int64_t> out;
    if (inner.empty()) return out;
    for (;;) {
        const std::size_t comma = inner.find(',');
        // Without a comma the count is npos, so substr takes the rest as the last item. A trailing
        // comma leaves an empty item, which voids the list.
        const auto n = parseInteger(inner.substr(0, comma), base);
        if (!n) return {};
        out.push_back(*n);
        if (comma == std::string_view::npos) return out;
        inner.remove_prefix(comma + 1);
    }
}

} // namespace ts2::uiscript

/*
 * Parses nested text, in which each key is followed by a value or a block in braces, into a tree
 * of KeyValues, and reads install folders and library paths from it. parse moves a single Cursor
 * through the text and calls itself for each block; appManifestInstallDir and libraryFolders then
 * search the finished tree. Malformed text gives no tree at all, not the part read so far. Keys
 * are looked up without regard to ASCII letter case.
 */
#include "platform/key_values.hpp"

namespace ts2::platform {
namespace {

// Unlike std::isspace, this doesn't depend on the locale and accepts negative char values, such as
// UTF-8 bytes where char is signed.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

void skipBlanksAndComments(KeyValues::Cursor& c) {
    while (c.pos < c.text.size()) {
        if (isSpace(c.text[c.pos])) {
            ++c.pos;
        } else if (c.text[c.pos] == '/' && c.pos + 1 < c.text.size() && c.text[c.pos + 1] == '/') {
            const std::size_t end = c.text.find('\n', c.pos);
            // The cursor stops on the line end, which the next round skips as a blank.
            c.pos = end == std::string_view::npos ? c.text.size() : end;
        } else {
            return;
        }
    }
}

// Leaves the delimiter for the caller. Slashes don't end a word, so a//b is one token and starts
// no comment.
std::string readBare(KeyValues::Cursor& c) {
    const std::size_t start = c.pos;
    while (c.pos < c.text.size()) {
        const char ch = c.text[c.pos];
        if (isSpace(ch) || ch == '"' || ch == '{' || ch == '}') break;
        ++c.pos;
    }
    return std::string(c.text.substr(start, c.pos - start));
}

// A quoted or bare token at the cursor; false for an unclosed quote.
bool readToken(KeyValues::Cursor& c, std::string& out) {
    // The cursor must stand inside the text; parse checks that before both of its calls.
    if (c.text[c.pos] == '"') {
        ++c.pos;
        return KeyValues::readQuoted(c, out);
    }
    out = readBare(c);
    return true;
}

} // namespace

// Starts just after the opening quote and moves past the closing one. A backslash makes the next
// character literal, except for n and t: "C:\\Games" in the text becomes C:\Games, and \" doesn't
// end the token.
bool KeyValues::readQuoted(Cursor& c, std::string& out) {
    out.clear();
    while (c.pos < c.text.size()) {
        const char ch = c.text[c.pos++];
        if (ch == '"') return true;
        if (ch == '\\') {
            if (c.pos >= c.text.size()) {
                out.push_back('\\');
                return false;
            }
            const char next = c.text[c.pos++];
            out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
            continue;
        }
        out.push_back(ch);
    }
    return false;
}

// Reads entries up to the closing brace of the current block or, at depth 0, the end of the text;
// either one at the wrong level is refused. The depth check bounds the recursion, while `nodes` is
// shared by all levels, so that maxNodes limits the whole tree. For a { b c }, the outer call
// makes the block a and the inner one adds b with the value c to its children.
bool KeyValues::parse(Cursor& c, int depth, std::size_t& nodes, std::vector<KeyValues>& out) {
    if (depth > maxDepth) return false;
    for (;;) {
        skipBlanksAndComments(c);
        if (c.pos >= c.text.size()) return depth == 0;
        const char ch = c.text[c.pos];
        // A block needs a key before it.
        if (ch == '{') return false;
        if (ch == '}') {
            ++c.pos;
            return depth > 0;
        }
        KeyValues node;
        if (!readToken(c, node.key)) return false;
        if (++nodes > maxNodes) return false;
        skipBlanksAndComments(c);
        if (c.pos >= c.text.size()) return false;
        const char next = c.text[c.pos];
        if (next == '{') {
            ++c.pos;
            node.isBlock = true;
            if (!parse(c, depth + 1, nodes, node.children)) return false;
        } else if (next == '}') {
            return false;
        } else if (!readToken(c, node.value)) {
            return false;
        }
        out.push_back(std::move(node));
    }
}

std::optional<std::vector<KeyValues>> KeyValues::parseText(std::string_view text) {
    if (text.size() > maxTextBytes) return std::nullopt;
    Cursor c{text, 0};
    std::size_t nodes = 0;
    std::vector<KeyValues> out;
    if (!parse(c, 0, nodes, out)) return std::nullopt;
    return out;
}

// Plain values of that name are passed over, and the first matching block wins. The pointer goes
// into `list` and is valid only as long as that stays unchanged.
const KeyValues* KeyValues::find(const std::vector<KeyValues>& list, std::string_view name) {
    for (const auto& node : list)
        if (node.isBlock && equalsIgnoringCase(node.key, name)) return &node;
    return nullptr;
}

std::optional<std::string> appManifestInstallDir(std::string_view text) {
    const auto top = KeyValues::parseText(text);
    if (!top) return std::nullopt;
    const KeyValues* app = KeyValues::find(*top, "AppState");
    if (!app) return std::nullopt;
    for (const auto& child : app->children) {
        // The first plain installdir decides: when its value is refused, no later one is tried.
        if (child.isBlock || !equalsIgnoringCase(child.key, "installdir")) continue;
        const std::string& v = child.value;
        // A folder name below steamapps/common, never a way out of it.
        if (v.empty() || v == "." || v == ".." || v.find_first_of("/\\:") != std::string::npos) return std::nullopt;
        return v;
    }
    return std::nullopt;
}

std::vector<std::string> libraryFolders(std::string_view text) {
    std::vector<std::string> out;
    const auto top = KeyValues::parseText(text);
    if (!top) return out;
    const KeyValues* libs = KeyValues::find(*top, "libraryfolders");
    if (!libs) return out;
    for (const auto& child : libs->children) {
        // Libraries are entries with a number for a key, such as "0" or "1"; entries with other
        // names are skipped.
        if (child.key.empty() || child.key.find_first_not_of("0123456789") != std::string::npos) continue;
        // Two layouts are read: "1" "/games" gives the path directly, and "1" { "path" "/games" }
        // holds it in a block, where the first path field alone counts.
        if (!child.isBlock) {
            if (!child.value.empty()) out.push_back(child.value);
            continue;
        }
        for (const auto& field : child.children) {
            if (field.isBlock || !equalsIgnoringCase(field.key, "path")) continue;
            if (!field.value.empty()) out.push_back(field.value);
            break;
        }
    }
    return out;
}

} // namespace ts2::platform
